// Taint flows: data from a source reaching an execution, network or file
// sink further down a pipeline, unless only data-only tools receive it.
#include <algorithm>

#include "decision/decider.hpp"

namespace quorvane::decision {

void Decider::check_flows(const Level& level) {
    const std::optional<PipelineFlow>& flow = level.result.pipeline_flow;
    if (!flow) return;
    const std::vector<SubCommandResult>& subs = level.result.sub_commands;
    int highest = 0;
    for (const SubCommandResult& sub : subs) highest = std::max<int>(highest, sub.score);
    const std::vector<ShellOperator>& operators = level.parsed.operators;
    for (const TaintFlow& taint : flow->taint_flows) {
        if (taint.sink.type == TaintSinkType::Execution) {
            bool all_data_only = true;
            bool all_harmless = true;
            bool any = false;
            for (std::size_t j = 1; j < subs.size() && j < level.data_only.size(); ++j) {
                if (j - 1 < operators.size() && operators[j - 1] != ShellOperator::Pipe) continue;
                if (std::find(subs[j].intent.begin(), subs[j].intent.end(), Intent::Execute) == subs[j].intent.end())
                    continue;
                any = true;
                if (level.data_only[j]) continue;
                all_data_only = false;
                if (level.wrapped[j] == Decision::Allow) continue;
                all_harmless = false;
            }
            if (any && all_data_only) continue;
            if (any && all_harmless) {
                add(level, TraceKind::Flow, Decision::Ask, "flow", "taint flow into a wrapper of a harmless command");
                continue;
            }
        }
        const int composite = std::min(100, highest + taint.escalation);
        const std::string_view sink = taint.sink.type == TaintSinkType::Execution     ? "execution"
                                      : taint.sink.type == TaintSinkType::NetworkSend ? "a network send"
                                                                                      : "a file write";
        add(level, TraceKind::Flow, composite >= policy_.deny_from ? Decision::Deny : Decision::Ask, "flow",
            "taint flow into " + std::string(sink) + " reaches " + std::to_string(composite));
    }
}

}  // namespace quorvane::decision
