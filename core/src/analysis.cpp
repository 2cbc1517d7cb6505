// The analysis entry: the stages in their fixed order.
#include "quorvane/analysis.hpp"

#include "analyzer/analyzer.hpp"
#include "mitre/mitre.hpp"
#include "parser/parser.hpp"
#include "pipeline/pipeline.hpp"
#include "quorvane/project_rules.hpp"
#include "reason/reason.hpp"
#include "scoring/scoring.hpp"

namespace quorvane {

// Parses the text and hands both on: the other overload takes all its findings from the parse and
// only copies the text into result.command, so the two arguments must belong together.
AnalysisResult analyze(std::string_view command, const AnalysisContext* context, const ProjectRules* rules) {
    return analyze(command, parse_command(command), context, rules);
}

AnalysisResult analyze(std::string_view command, const ParsedCommand& parsed, const AnalysisContext* context,
                       const ProjectRules* rules) {
    AnalysisResult result;
    result.parse_confidence = parse_confidence(parsed);
    const bool is_zsh = context != nullptr && context->is_zsh;

    // Classifying and scoring are pure per command, so each command is scored
    // right after it is classified, with the pattern weight its
    // classification already found.
    result.sub_commands.reserve(parsed.commands.size());
    for (const SimpleCommand& simple : parsed.commands) {
        std::uint8_t pattern_weight = 0;
        // The anomalies belong to the whole parse, so every sub-command is given the same list.
        // The reference stays valid while it is scored, as nothing is appended before the next
        // round.
        SubCommandResult& sub = result.sub_commands.emplace_back(
            analyze_command(simple, context, is_zsh, parsed.anomalies, pattern_weight));
        score_command(sub, context, pattern_weight);
    }
    // Must follow the loop, because score_command assigns the score and would wipe out a raised
    // one, and must precede aggregate_score, so that overrides reach the total, the level and the
    // quick decision.
    if (rules != nullptr) apply_score_overrides(result.sub_commands, *rules);

    result.pipeline_flow = analyze_pipeline(result.sub_commands, parsed.operators);

    // Needs the flow found above; level and quick decision are both derived from this one number.
    result.score = aggregate_score(result.sub_commands, result.pipeline_flow, result.parse_confidence);
    result.level = risk_level_for(result.score);
    result.quick_decision = quick_decision_for(result.score);

    result.risk_factors = merge_risk_factors(result.sub_commands);
    result.mitre_mappings = build_mitre_mappings(result.sub_commands);
    result.reason = build_reason(result.sub_commands, result.pipeline_flow);
    result.command.assign(command);
    return result;
}

}  // namespace quorvane
