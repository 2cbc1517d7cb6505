// The overall score of an analysis and its risk factors, from the finished
// sub-commands and the pipeline flow; the level and quick decision of a score
// are declared with their boundaries (quorvane/levels.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quorvane/levels.hpp"
#include "quorvane/model.hpp"

namespace quorvane {

std::uint8_t aggregate_score(std::span<const SubCommandResult> subs,
                             const std::optional<PipelineFlow>& flow, ParseConfidence confidence) noexcept;

// Union of the sub-commands' risk factors, sorted by spelling, no repeats.
std::vector<RiskFactor> merge_risk_factors(std::span<const SubCommandResult> subs);

}  // namespace quorvane
