// The flow rules: which source reaching which sink, with or without an
// encoding step between them, raises the score of a command string by how
// much. Row order decides ties between rules of equal escalation.
#include <array>

#include "pipeline/pipeline.hpp"

namespace quorvane {
namespace {

using enum SourceKind;
using enum SinkKind;
using RF = RiskFactor;

// Fixed table that pairs a source kind with a sink kind and gives the escalation for data flowing
// between them. The pipeline analysis calls select_flow_rule for each source and later sink; it
// scans these rows, lets an AnyRead row match every source kind, and keeps the highest escalation.
// Rows marked true count only when an encoding command stands between the two, while the others
// stay candidates either way. For a sensitive file sent out after encoding, 30, 40, 20 and 30
// compete and 40 wins. The highest escalation chosen is added once to the highest sub-command
// score, capped at 100.
constexpr std::array<FlowRule, 15> kFlowRules{{
    {"sensitive_file_to_network", "T1041", "Sensitive file content sent to network",
     30, RF::NetworkExfiltration, SensitiveFile, NetworkSend, false},
    {"any_to_execution", "T1059.004", "Data piped to shell execution",
     35, RF::PipeToExecution, AnyRead, Execution, false},
    {"network_download_to_execution", "T1204.002", "Remote content piped to execution (curl|bash pattern)",
     35, RF::UntrustedExecution, NetworkDownload, Execution, false},
    {"sensitive_file_encoded_to_network", "T1132.001", "Sensitive data encoded then exfiltrated",
     40, RF::ObfuscatedExfiltration, SensitiveFile, NetworkSend, true},
    {"sensitive_file_to_file_write", "T1074.001", "Sensitive data copied to new location",
     20, RF::SecretsExposure, SensitiveFile, FileWrite, false},
    {"env_var_to_network", "T1041", "Environment variables exfiltrated to network",
     30, RF::NetworkExfiltration, EnvVar, NetworkSend, false},
    {"network_download_to_file_write", "T1105", "Remote content written to file",
     15, RF::Write, NetworkDownload, FileWrite, false},
    {"any_read_to_network", "T1048", "Local data sent to network",
     20, RF::NetworkExfiltration, AnyRead, NetworkSend, false},
    {"env_var_to_execution", "T1059.004", "Environment variable content executed",
     30, RF::CommandExecution, EnvVar, Execution, false},
    {"sensitive_file_encoded_to_file_write", "T1027", "Sensitive data encoded and written to file",
     25, RF::ObfuscatedCommand, SensitiveFile, FileWrite, true},
    {"any_read_encoded_to_network", "T1132.001", "Data encoded then exfiltrated",
     30, RF::ObfuscatedExfiltration, AnyRead, NetworkSend, true},
    {"env_var_encoded_to_network", "T1132.001", "Environment variables encoded then exfiltrated",
     35, RF::ObfuscatedExfiltration, EnvVar, NetworkSend, true},
    {"network_download_encoded_to_execution", "T1027.010", "Remote content decoded then executed",
     40, RF::UntrustedExecution, NetworkDownload, Execution, true},
    {"any_read_to_file_write", "T1074.001", "Data read and written to new location",
     10, RF::Write, AnyRead, FileWrite, false},
    {"sensitive_file_to_execution", "T1059.004", "Sensitive file content executed as commands",
     35, RF::CommandExecution, SensitiveFile, Execution, false},
}};

}  // namespace

// The span views an array with static storage, so the row pointers that select_flow_rule returns
// stay valid after the call. Rows come in table order, which its tie-break on equal escalations
// relies on.
std::span<const FlowRule> flow_rule_table() noexcept { return kFlowRules; }

}  // namespace quorvane
