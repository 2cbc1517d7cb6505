// analyze on arbitrary bytes: the whole input is the command string. Each
// input is analysed without a context, with one of a few contexts, and with
// that context plus score overrides for the commands it names; every result
// must satisfy the invariants, and the overrides may raise the named scores
// and change nothing else.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "invariants.hpp"
#include "quorvane/analysis.hpp"
#include "quorvane/json.hpp"
#include "quorvane/project_rules.hpp"

namespace {

using namespace quorvane;

// Three shapes of context: an ordinary project, nothing set, and edge values such as an empty
// project root, a home directory with a trailing slash and an empty protected path.
std::vector<AnalysisContext> make_contexts() {
    std::vector<AnalysisContext> contexts(3);
    contexts[0].cwd = "/home/u/proj";
    contexts[0].project_root = "/home/u/proj";
    contexts[0].home_dir = "/home/u";
    contexts[0].protected_paths = {"/srv", "secret"};
    contexts[0].is_zsh = true;
    // contexts[1]: every field absent.
    contexts[2].cwd = "/home/u";
    contexts[2].project_root = "";
    contexts[2].home_dir = "/home/u/";
    contexts[2].protected_paths = {""};
    return contexts;
}

// A path ending in "/" gives an empty name, which overrides_for skips.
std::string_view basename_of(std::string_view executable) {
    const std::size_t slash = executable.rfind('/');
    return slash == std::string_view::npos ? executable : executable.substr(slash + 1);
}

// Overrides for the commands of a result: the first entry per name counts,
// so a later entry with 100 and entries whose name holds "/" must never apply.
ProjectRules overrides_for(const AnalysisResult& r, std::size_t seed) {
    ProjectRules rules;
    for (const SubCommandResult& sub : r.sub_commands) {
        if (!sub.executable) continue;
        const std::string name(basename_of(*sub.executable));
        if (name.empty()) continue;
        // The remainder keeps the score in 0 to 100: a sum of 205 gives 3. It ignores the
        // command's own score, so an override may also lie below it and must then change nothing.
        const auto score = static_cast<std::uint8_t>((std::hash<std::string>{}(name) + seed) % 101);
        rules.overrides.push_back({name, score, std::nullopt});
        rules.overrides.push_back({name, 100, std::nullopt});
        rules.overrides.push_back({"/" + name, 100, std::nullopt});
        // Three entries are added per command, so the loop ends at 63 entries, after the 21st.
        // Commands past that may have no override, and the check then expects their scores
        // unchanged.
        if (rules.overrides.size() > 60) break;
    }
    return rules;
}

// Restates the first-entry-wins rule as the expectation to hold analyze to. The pointer refers
// into rules and is null when no entry has the name.
const ScoreOverride* first_override(const ProjectRules& rules, std::string_view name) {
    for (const ScoreOverride& o : rules.overrides)
        if (o.command == name) return &o;
    return nullptr;
}

void check_overrides_applied(std::string_view input, const AnalysisResult& plain, const AnalysisResult& raised,
                             const ProjectRules& rules) {
    // Comes before the loop, which indexes raised with the count of plain.
    FUZZ_CHECK(raised.sub_commands.size() == plain.sub_commands.size(), input);
    for (std::size_t i = 0; i < plain.sub_commands.size(); ++i) {
        const SubCommandResult& before = plain.sub_commands[i];
        SubCommandResult after = raised.sub_commands[i];
        // An override can only raise: a score of 40 stays 40 under an override of 25 and becomes
        // 70 under one of 70.
        std::uint8_t expected = before.score;
        if (before.executable)
            if (const ScoreOverride* o = first_override(rules, basename_of(*before.executable)))
                expected = std::max(expected, o->score);
        FUZZ_CHECK(after.score == expected, input);
        // With the score put back, one comparison of the whole sub-command catches a change in its
        // other fields.
        after.score = before.score;
        FUZZ_CHECK(after == before, input);
    }
    // Not a strict increase, because the overall score is a maximum: raising a lower sub-command
    // need not move it.
    FUZZ_CHECK(raised.score >= plain.score, input);
    FUZZ_CHECK(raised.reason == plain.reason, input);
    FUZZ_CHECK(raised.risk_factors == plain.risk_factors, input);
    FUZZ_CHECK(raised.mitre_mappings == plain.mitre_mappings, input);
    FUZZ_CHECK(raised.parse_confidence == plain.parse_confidence, input);
    // Both must have a flow or both lack one, since the block below reads raised's flow after
    // testing only plain's.
    FUZZ_CHECK(raised.pipeline_flow.has_value() == plain.pipeline_flow.has_value(), input);
    if (plain.pipeline_flow) {
        FUZZ_CHECK(raised.pipeline_flow->flow_type == plain.pipeline_flow->flow_type, input);
        FUZZ_CHECK(raised.pipeline_flow->taint_flows == plain.pipeline_flow->taint_flows, input);
        FUZZ_CHECK(raised.pipeline_flow->composite_score >= plain.pipeline_flow->composite_score, input);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built once and shared by all runs, which only read it.
    static const std::vector<AnalysisContext> contexts = make_contexts();
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const AnalysisResult bare = analyze(input, nullptr, nullptr);
    fuzz::check_result(input, bare);
    fuzz::check_newlines_ended(input);
    fuzz::check_json(input, bare);

    // The input's length picks the context, so a given input meets the same one each time: 7 bytes
    // give 7 % 3 = 1, the context with nothing set.
    const AnalysisContext& context = contexts[size % contexts.size()];
    const AnalysisResult with_context = analyze(input, &context, nullptr);
    fuzz::check_result(input, with_context);

    // The names come from the result under the same context, so with_context and with_rules differ
    // only by the overrides.
    const ProjectRules rules = overrides_for(with_context, size);
    const AnalysisResult with_rules = analyze(input, &context, &rules);
    fuzz::check_result(input, with_rules);
    fuzz::check_json(input, with_rules);
    check_overrides_applied(input, with_context, with_rules, rules);

    // The array form must be exactly the single results joined by a comma inside brackets, with no
    // added white space.
    const AnalysisResult both[] = {bare, with_rules};
    FUZZ_CHECK(results_to_json(both) == "[" + result_to_json(bare) + "," + result_to_json(with_rules) + "]", input);
    return 0;
}
