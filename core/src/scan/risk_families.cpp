// Risk factors grouped into the finding kinds a command is reported under.
// Rows in order of preference: a command with factors of several families is
// reported under the first row's family that it has.
#include <array>

#include "scan_detail.hpp"

namespace quorvane::scan {
namespace {

struct FamilyRow {
    RiskFactor factor;
    FindingKind kind;
};

// The declared size must match the rows: with fewer rows, the rest would be zero-initialised and
// could match whichever factor has the value 0. CodeExecution stands at both ends on purpose of
// rank: RecursiveDelete together with CommandSubstitution is reported as Destructive.
constexpr std::array<FamilyRow, 20> kFamilies = {{
    {RiskFactor::ShellInjection, FindingKind::CodeExecution},
    {RiskFactor::PipeToExecution, FindingKind::CodeExecution},
    {RiskFactor::UntrustedExecution, FindingKind::CodeExecution},
    {RiskFactor::SecretsExposure, FindingKind::Exfiltration},
    {RiskFactor::NetworkExfiltration, FindingKind::Exfiltration},
    {RiskFactor::ObfuscatedExfiltration, FindingKind::Exfiltration},
    {RiskFactor::ObfuscatedCommand, FindingKind::Obfuscation},
    {RiskFactor::PrivilegeEscalation, FindingKind::PrivilegeEscalation},
    {RiskFactor::RecursiveDelete, FindingKind::Destructive},
    {RiskFactor::GitHistoryDestruction, FindingKind::Destructive},
    {RiskFactor::BroadScope, FindingKind::Destructive},
    {RiskFactor::ForceFlag, FindingKind::Destructive},
    {RiskFactor::ZshModuleLoading, FindingKind::ZshFeature},
    {RiskFactor::ZshGlobExecution, FindingKind::ZshFeature},
    {RiskFactor::EscapesProjectBoundary, FindingKind::PathBoundary},
    {RiskFactor::PathInjection, FindingKind::PathBoundary},
    {RiskFactor::Write, FindingKind::PathBoundary},
    {RiskFactor::CommandSubstitution, FindingKind::CodeExecution},
    {RiskFactor::ProcessSubstitution, FindingKind::CodeExecution},
    {RiskFactor::CommandExecution, FindingKind::CodeExecution},
}};

}  // namespace

std::optional<FindingKind> finding_kind_of(const AnalysisResult& analysis, const DecisionResult& decision) {
    // Tested first, so a denied command is reported even when its quick decision is Safe.
    if (analysis.quick_decision == QuickDecision::Blocked || decision.decision == Decision::Deny)
        return FindingKind::BlockedCommand;
    // This is the one path that reports nothing.
    if (analysis.quick_decision == QuickDecision::Safe) return std::nullopt;
    // A taint flow outranks every row of the table; pipeline_flow may be unset, so it is tested
    // before use.
    if (analysis.pipeline_flow && !analysis.pipeline_flow->taint_flows.empty()) return FindingKind::TaintFlow;
    // Rows form the outer loop so that the table's order decides, not that of risk_factors:
    // {Write, RecursiveDelete} gives Destructive, where swapped loops would give PathBoundary.
    for (const FamilyRow& row : kFamilies)
        for (const RiskFactor factor : analysis.risk_factors)
            if (factor == row.factor) return row.kind;
    // Reached when no factor has a row, including an empty factor list.
    return FindingKind::RiskyCommand;
}

}  // namespace quorvane::scan
