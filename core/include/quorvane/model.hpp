// The result model of an analysis: enumerations with their serialised
// spellings, and the plain records an analysis is made of.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// Declaration order is the ordinal: weight tables are indexed by it.
enum class Intent : std::uint8_t {
    Read, Write, Delete, Execute, Network, ProcessControl, Privilege,
    PackageInstall, GitMutation, EnvModify, Search, Info,
};
enum class PathScope : std::uint8_t {
    None, SingleFile, Directory, DirectoryRecursive, System, Home, Root,
};
enum class Sensitivity : std::uint8_t { Normal, Config, System, Secrets, Protected };
enum class Reversibility : std::uint8_t { Reversible, HardToReverse, Irreversible };
enum class CompoundOperator : std::uint8_t { Pipe, And, Or, Sequence, Mixed };
enum class RiskLevel : std::uint8_t { Safe, Caution, Danger, Critical };
enum class QuickDecision : std::uint8_t { Safe, Risky, Blocked };
enum class ParseConfidence : std::uint8_t { Full, Partial, Fallback };
enum class Capability : std::uint8_t {
    Shell, Command, ReverseShell, BindShell, FileRead, FileWrite, Upload,
    Download, LibraryLoad, PrivilegeEscalation,
};
enum class RiskFactor : std::uint8_t {
    RecursiveDelete, ForceFlag, BroadScope, SecretsExposure, NetworkExfiltration,
    PipeToExecution, CommandSubstitution, ProcessSubstitution, UntrustedExecution,
    PrivilegeEscalation, PathInjection, GitHistoryDestruction, EscapesProjectBoundary,
    ShellInjection, ZshModuleLoading, ZshGlobExecution, ObfuscatedCommand,
    ObfuscatedExfiltration, CommandExecution, Write,
};

// Serialised (lower-case) spellings.
std::string_view to_string(Intent value) noexcept;
std::string_view to_string(PathScope value) noexcept;
std::string_view to_string(Sensitivity value) noexcept;
std::string_view to_string(Reversibility value) noexcept;
std::string_view to_string(CompoundOperator value) noexcept;
std::string_view to_string(RiskLevel value) noexcept;
std::string_view to_string(QuickDecision value) noexcept;
std::string_view to_string(ParseConfidence value) noexcept;
std::string_view to_string(Capability value) noexcept;
std::string_view to_string(RiskFactor value) noexcept;

struct TargetPath {
    std::optional<std::string> path;  // absent only in the placeholder target
    PathScope scope = PathScope::None;
    Sensitivity sensitivity = Sensitivity::Normal;

    bool operator==(const TargetPath&) const = default;
};

// Texts of a flag match come from the built-in command table, which lives as
// long as the program; they are views into it.
struct FlagMatch {
    std::string_view flag;
    std::int8_t modifier = 0;
    RiskFactor risk_factor = RiskFactor::Write;
    std::string_view description;

    bool operator==(const FlagMatch&) const = default;
};

struct MitreMapping {
    std::string technique_id;
    std::string technique_name;
    std::string tactic;

    bool operator==(const MitreMapping&) const = default;
};

enum class TaintSourceType : std::uint8_t { SensitiveFile, EnvironmentVar, CommandOutput, Stdin };
enum class TaintSinkType : std::uint8_t { NetworkSend, FileWrite, Execution, Display };
enum class PropagatorType : std::uint8_t { Passthrough, Encoding, Filtering, Aggregation };

struct TaintSource {
    TaintSourceType type = TaintSourceType::Stdin;
    std::string path;  // written only for SensitiveFile

    bool operator==(const TaintSource&) const = default;
};

struct TaintSink {
    TaintSinkType type = TaintSinkType::Display;
    std::string path;  // written only for FileWrite

    bool operator==(const TaintSink&) const = default;
};

struct Propagator {
    PropagatorType type = PropagatorType::Passthrough;
    std::string_view method;  // written only for Encoding

    bool operator==(const Propagator&) const = default;
};

struct TaintFlow {
    TaintSource source;
    std::vector<Propagator> propagators;
    TaintSink sink;
    std::uint8_t escalation = 0;
    std::string_view escalation_reason;  // a flow rule's description

    bool operator==(const TaintFlow&) const = default;
};

struct PipelineFlow {
    CompoundOperator flow_type = CompoundOperator::Pipe;
    std::vector<TaintFlow> taint_flows;
    std::uint8_t composite_score = 0;

    bool operator==(const PipelineFlow&) const = default;
};

struct SubCommandResult {
    std::string command;
    std::optional<std::string> executable;
    std::vector<Intent> intent;
    std::vector<TargetPath> targets;
    std::vector<FlagMatch> flags;
    std::uint8_t score = 0;
    std::vector<RiskFactor> risk_factors;  // in the order built; may repeat
    Reversibility reversibility = Reversibility::Reversible;
    std::vector<Capability> capabilities;

    bool operator==(const SubCommandResult&) const = default;
};

struct AnalysisResult {
    std::string command;
    std::uint8_t score = 0;
    RiskLevel level = RiskLevel::Safe;
    QuickDecision quick_decision = QuickDecision::Safe;
    std::string reason;
    std::vector<RiskFactor> risk_factors;  // sorted by spelling, no repeats
    std::vector<SubCommandResult> sub_commands;
    std::optional<PipelineFlow> pipeline_flow;
    std::vector<MitreMapping> mitre_mappings;
    ParseConfidence parse_confidence = ParseConfidence::Full;

    bool operator==(const AnalysisResult&) const = default;
};

// The text after the last "/" of an executable, the whole text when it has
// none, empty when it ends in "/". Every by-name lookup goes through it.
std::string_view command_basename(std::string_view executable) noexcept;

}  // namespace quorvane
