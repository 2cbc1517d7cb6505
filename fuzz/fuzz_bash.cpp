// Marker scripts built from the fuzzer's bytes (each byte one choice of the
// generator) are run under bash; every marker bash ran must be held by the
// analysis, unless the parse holds errors and the decision layer does not
// allow the script (as in the bash differential test). For long runs outside
// the test suite: each input starts bash once. A miss prints the script and
// aborts, so that the fuzzer keeps the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <quorvane/decision.hpp>

#include "marker_scripts.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ByteChoices choices(data, size);
    const fuzz::MarkerScript script = fuzz::generate_marker_script(choices);
    const std::vector<fuzz::BashRun> runs = fuzz::run_in_bash({script.text}, 1);
    const fuzz::Comparison comparison =
        fuzz::compare_markers(runs.front().markers, fuzz::analysed_markers(script.text));
    if (comparison.missing.empty()) return 0;
    if (fuzz::parse_has_errors(script.text) &&
        quorvane::decide(script.text, nullptr, nullptr, quorvane::DecisionPolicy{}).decision != quorvane::Decision::Allow)
        return 0;
    std::string missing;
    for (const int marker : comparison.missing) missing += " M" + std::to_string(marker);
    std::fprintf(stderr, "bash ran%s and the analysis does not hold them:\n%s\n", missing.c_str(),
                 fuzz::as_cpp_literal(script.text).c_str());
    std::abort();
}
