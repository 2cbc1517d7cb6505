// Placeholder until the taint-flow analysis lands.
#include "quorvane/pipeline.hpp"

#include <algorithm>

namespace quorvane {

std::span<const FlowRule> flow_rule_table() noexcept { return {}; }
const FlowRule* select_flow_rule(SourceKind, SinkKind, bool) noexcept { return nullptr; }

std::optional<PipelineFlow> analyze_pipeline(std::span<const SubCommandResult> subs,
                                             std::span<const ShellOperator>) {
    if (subs.size() < 2) return std::nullopt;
    PipelineFlow flow;
    for (const auto& sub : subs) flow.composite_score = std::max(flow.composite_score, sub.score);
    return flow;
}

}  // namespace quorvane
