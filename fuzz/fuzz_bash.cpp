// Marker scripts built from the fuzzer's bytes (each byte one choice of the
// generator) are run under bash; every marker bash ran must be held by the
// analysis. For long runs outside the test suite: each input starts bash once.
// A miss prints the script and aborts, so that the fuzzer keeps the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "marker_scripts.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ByteChoices choices(data, size);
    const fuzz::MarkerScript script = fuzz::generate_marker_script(choices);
    const std::vector<fuzz::BashRun> runs = fuzz::run_in_bash({script.text}, 1);
    const fuzz::Comparison comparison =
        fuzz::compare_markers(runs.front().markers, fuzz::analysed_markers(script.text));
    if (comparison.missing.empty()) return 0;
    std::string missing;
    for (const int marker : comparison.missing) missing += " M" + std::to_string(marker);
    std::fprintf(stderr, "bash ran%s and the analysis does not hold them:\n%s\n", missing.c_str(),
                 fuzz::as_cpp_literal(script.text).c_str());
    std::abort();
}
