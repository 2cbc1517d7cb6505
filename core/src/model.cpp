/*
 * Turns the model's enum values into their fixed text spellings and strips the directory from an
 * executable path. Each to_string overload hands its own name table to one shared template, which
 * uses the enum's numeric value as the index. The tables therefore have to follow the declaration
 * order of their enums. Nothing here allocates: results view either static text or the caller's
 * own string.
 */
#include "quorvane/model.hpp"

#include <array>

namespace quorvane {
namespace {

// N is deduced from the table, so the bounds check follows its size when names are added.
template <typename Enum, std::size_t N>
std::string_view spelling(const std::array<std::string_view, N>& names, Enum value) noexcept {
    const auto index = static_cast<std::size_t>(value);
    // A value past the table gives an empty view and no out-of-range read: with the three
    // confidence names, index 2 gives "fallback" and index 3 gives nothing. A negative value
    // converts to a huge index and ends up empty too.
    return index < N ? names[index] : std::string_view{};
}

constexpr std::array<std::string_view, 12> kIntentNames{
    "read", "write", "delete", "execute", "network", "process_control", "privilege",
    "package_install", "git_mutation", "env_modify", "search", "info"};
constexpr std::array<std::string_view, 7> kScopeNames{
    "none", "single_file", "directory", "directory_recursive", "system", "home", "root"};
constexpr std::array<std::string_view, 5> kSensitivityNames{
    "normal", "config", "system", "secrets", "protected"};
constexpr std::array<std::string_view, 3> kReversibilityNames{
    "reversible", "hard_to_reverse", "irreversible"};
constexpr std::array<std::string_view, 5> kOperatorNames{"pipe", "and", "or", "sequence", "mixed"};
constexpr std::array<std::string_view, 4> kLevelNames{"safe", "caution", "danger", "critical"};
constexpr std::array<std::string_view, 3> kDecisionNames{"safe", "risky", "blocked"};
constexpr std::array<std::string_view, 3> kConfidenceNames{"full", "partial", "fallback"};
constexpr std::array<std::string_view, 10> kCapabilityNames{
    "shell", "command", "reverse_shell", "bind_shell", "file_read", "file_write",
    "upload", "download", "library_load", "privilege_escalation"};
// Inserting a name in the middle shifts the spelling of each later value, so a new name belongs at
// the position of its enumerator.
constexpr std::array<std::string_view, 20> kRiskFactorNames{
    "recursive_delete", "force_flag", "broad_scope", "secrets_exposure",
    "network_exfiltration", "pipe_to_execution", "command_substitution",
    "process_substitution", "untrusted_execution", "privilege_escalation",
    "path_injection", "git_history_destruction", "escapes_project_boundary",
    "shell_injection", "zsh_module_loading", "zsh_glob_execution", "obfuscated_command",
    "obfuscated_exfiltration", "command_execution", "write"};

}  // namespace

std::string_view to_string(Intent value) noexcept { return spelling(kIntentNames, value); }
std::string_view to_string(PathScope value) noexcept { return spelling(kScopeNames, value); }
std::string_view to_string(Sensitivity value) noexcept { return spelling(kSensitivityNames, value); }
std::string_view to_string(Reversibility value) noexcept { return spelling(kReversibilityNames, value); }
std::string_view to_string(CompoundOperator value) noexcept { return spelling(kOperatorNames, value); }
std::string_view to_string(RiskLevel value) noexcept { return spelling(kLevelNames, value); }
std::string_view to_string(QuickDecision value) noexcept { return spelling(kDecisionNames, value); }
std::string_view to_string(ParseConfidence value) noexcept { return spelling(kConfidenceNames, value); }
std::string_view to_string(Capability value) noexcept { return spelling(kCapabilityNames, value); }
std::string_view to_string(RiskFactor value) noexcept { return spelling(kRiskFactorNames, value); }

// The result is a view into the argument's characters, so it must not outlive them.
std::string_view command_basename(std::string_view executable) noexcept {
    const auto slash = executable.rfind('/');
    // For "/usr/bin/rm" the last slash is at 8 and the result starts at 9, "rm". A path ending in
    // a slash gives an empty name.
    return slash == std::string_view::npos ? executable : executable.substr(slash + 1);
}

}  // namespace quorvane
