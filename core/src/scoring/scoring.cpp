// The overall score: the highest of the sub-commands and the pipeline,
// raised for a parse the grammar did not fully understand; its level and
// quick decision; and the risk factors of the whole string.
#include "scoring/scoring.hpp"

#include <algorithm>
#include <array>

namespace quorvane {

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
    return static_cast<std::uint8_t>(std::clamp(score, 0, int{kMaxScore}));
}

RiskLevel risk_level_for(std::uint8_t score) noexcept {
    if (score <= kSafeUpTo) return RiskLevel::Safe;
    if (score <= kCautionUpTo) return RiskLevel::Caution;
    if (score <= kDangerUpTo) return RiskLevel::Danger;
    return RiskLevel::Critical;
}

QuickDecision quick_decision_for(std::uint8_t score) noexcept {
    if (score <= kSafeUpTo) return QuickDecision::Safe;
    if (score <= kDangerUpTo) return QuickDecision::Risky;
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
