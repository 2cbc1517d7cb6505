// Taint flow across the sub-commands of one command string.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "parser/parser.hpp"
#include "quorvane/model.hpp"

namespace quorvane {

enum class SourceKind : std::uint8_t { SensitiveFile, EnvVar, AnyRead, NetworkDownload };
enum class SinkKind : std::uint8_t { NetworkSend, Execution, FileWrite };

struct FlowRule {
    std::string_view name;
    std::string_view technique_id;
    std::string_view description;
    std::uint8_t escalation;
    RiskFactor risk_factor;
    SourceKind source;  // AnyRead stands for any source kind
    SinkKind sink;
    bool requires_encoding;
};

std::span<const FlowRule> flow_rule_table() noexcept;

// Highest escalation among the candidate rows, the last row on a tie.
const FlowRule* select_flow_rule(SourceKind source, SinkKind sink, bool encoded) noexcept;

// Nothing for fewer than two sub-commands; otherwise always a flow record.
std::optional<PipelineFlow> analyze_pipeline(std::span<const SubCommandResult> subs,
                                             std::span<const ShellOperator> operators);

}  // namespace quorvane
