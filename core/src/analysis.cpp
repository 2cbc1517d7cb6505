// The analysis entry: the stages in their fixed order.
#include "quorvane/analysis.hpp"

#include <algorithm>
#include <array>

#include "quorvane/analyzer.hpp"
#include "quorvane/parser.hpp"
#include "quorvane/pipeline.hpp"

namespace quorvane {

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
        SubCommandResult& sub = result.sub_commands.emplace_back(
            analyze_command(simple, context, is_zsh, parsed.anomalies, pattern_weight));
        score_command(sub, context, pattern_weight);
    }
    if (rules != nullptr) apply_score_overrides(result.sub_commands, *rules);

    result.pipeline_flow = analyze_pipeline(result.sub_commands, parsed.operators);

    result.score = aggregate_score(result.sub_commands, result.pipeline_flow, result.parse_confidence);
    result.level = risk_level_for(result.score);
    result.quick_decision = quick_decision_for(result.score);

    result.risk_factors = merge_risk_factors(result.sub_commands);
    result.mitre_mappings = build_mitre_mappings(result.sub_commands);
    result.reason = build_reason(result.sub_commands, result.pipeline_flow);
    result.command.assign(command);
    return result;
}

std::uint8_t aggregate_score(std::span<const SubCommandResult> subs, const std::optional<PipelineFlow>& flow,
                             ParseConfidence confidence) noexcept {
    int score = 0;
    for (const SubCommandResult& sub : subs) score = std::max<int>(score, sub.score);
    if (flow) score = std::max<int>(score, flow->composite_score);
    switch (confidence) {
        case ParseConfidence::Full: break;
        case ParseConfidence::Partial: score = std::min(score, 95) + 5; break;
        case ParseConfidence::Fallback: score = std::min(score, 90) + 10; break;
    }
    return static_cast<std::uint8_t>(std::clamp(score, 0, 100));
}

RiskLevel risk_level_for(std::uint8_t score) noexcept {
    if (score <= 20) return RiskLevel::Safe;
    if (score <= 50) return RiskLevel::Caution;
    if (score <= 80) return RiskLevel::Danger;
    return RiskLevel::Critical;
}

QuickDecision quick_decision_for(std::uint8_t score) noexcept {
    if (score <= 20) return QuickDecision::Safe;
    if (score <= 80) return QuickDecision::Risky;
    return QuickDecision::Blocked;
}

std::vector<RiskFactor> merge_risk_factors(std::span<const SubCommandResult> subs) {
    // Present-or-not per value, then the values in the byte order of their
    // spellings: the same as sorting the concatenation and dropping repeats.
    std::array<bool, 20> present{};
    for (const SubCommandResult& sub : subs)
        for (RiskFactor factor : sub.risk_factors) present[static_cast<std::size_t>(factor)] = true;

    static constexpr std::array<RiskFactor, 20> kBySpelling{
        RiskFactor::BroadScope, RiskFactor::CommandExecution, RiskFactor::CommandSubstitution,
        RiskFactor::EscapesProjectBoundary, RiskFactor::ForceFlag, RiskFactor::GitHistoryDestruction,
        RiskFactor::NetworkExfiltration, RiskFactor::ObfuscatedCommand, RiskFactor::ObfuscatedExfiltration,
        RiskFactor::PathInjection, RiskFactor::PipeToExecution, RiskFactor::PrivilegeEscalation,
        RiskFactor::ProcessSubstitution, RiskFactor::RecursiveDelete, RiskFactor::SecretsExposure,
        RiskFactor::ShellInjection, RiskFactor::UntrustedExecution, RiskFactor::Write,
        RiskFactor::ZshGlobExecution, RiskFactor::ZshModuleLoading};
    std::vector<RiskFactor> merged;
    for (RiskFactor factor : kBySpelling)
        if (present[static_cast<std::size_t>(factor)]) merged.push_back(factor);
    return merged;
}

}  // namespace quorvane
