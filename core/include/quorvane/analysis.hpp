// The analysis entry, and the stages that finish a result: overall score,
// level and decision, risk-factor merge, reason text and MITRE mappings.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/context.hpp"
#include "quorvane/model.hpp"
#include "quorvane/parser.hpp"
#include "quorvane/project_rules.hpp"

namespace quorvane {

// Never fails for any command text; context and rules may be null.
AnalysisResult analyze(std::string_view command, const AnalysisContext* context,
                       const ProjectRules* rules);
// The same analysis of a command string that parse_command has already
// parsed (the parse's texts are views into `command`).
AnalysisResult analyze(std::string_view command, const ParsedCommand& parsed, const AnalysisContext* context,
                       const ProjectRules* rules);

std::uint8_t aggregate_score(std::span<const SubCommandResult> subs,
                             const std::optional<PipelineFlow>& flow, ParseConfidence confidence) noexcept;
RiskLevel risk_level_for(std::uint8_t score) noexcept;
QuickDecision quick_decision_for(std::uint8_t score) noexcept;

// Union of the sub-commands' risk factors, sorted by spelling, no repeats.
std::vector<RiskFactor> merge_risk_factors(std::span<const SubCommandResult> subs);

std::string describe_sub_command(const SubCommandResult& sub);
std::string build_reason(std::span<const SubCommandResult> subs, const std::optional<PipelineFlow>& flow);

std::string lookup_technique_name(std::string_view technique_id);
std::string_view lookup_technique_tactic(std::string_view technique_id) noexcept;
std::vector<MitreMapping> build_mitre_mappings(std::span<const SubCommandResult> subs);

}  // namespace quorvane
