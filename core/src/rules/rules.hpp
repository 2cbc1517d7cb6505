// The built-in knowledge: command table, capability table, sensitive-path
// table, the injection and zsh pattern rules, the fixed name lists and the
// technique catalogue. All tables are constant data; lookups and matchers
// allocate nothing. Nothing here depends on another module but the result
// model.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "quorvane/model.hpp"

namespace quorvane {

struct DangerousFlag {
    std::array<std::string_view, 3> words;  // one to three; unused ones empty
    std::uint8_t word_count;
    std::string_view description;
    std::int8_t modifier;
    RiskFactor risk_factor;
};

struct CommandRule {
    std::string_view name;
    Intent intent;
    Reversibility reversibility;
    std::string_view technique_id;  // empty: no technique
    std::span<const DangerousFlag> dangerous_flags;
};

// One row of the sensitive-path table; the path matcher that reads it is the
// context's (lookup_sensitivity).
struct PathRule {
    std::string_view pattern;
    Sensitivity sensitivity;
    std::string_view description;
};

struct CapabilityRule {
    std::string_view name;
    std::span<const Capability> capabilities;
};

// The tables, in their fixed order.
std::span<const CommandRule> command_table() noexcept;
std::span<const CapabilityRule> capability_table() noexcept;
std::span<const PathRule> sensitive_path_table() noexcept;

// Exact, case-sensitive lookups by base name.
const CommandRule* lookup_command(std::string_view name) noexcept;
std::span<const Capability> lookup_capabilities(std::string_view name) noexcept;

std::uint8_t intent_base_weight(Intent intent) noexcept;

// One hit of an injection or zsh rule.
struct PatternMatch {
    std::string_view name;
    std::string_view description;
    std::uint8_t weight;
    RiskFactor risk_factor;
};

// The hits of one rule table on one text, in table order; fixed capacity,
// so matching allocates nothing.
class PatternMatches {
public:
    static constexpr std::size_t kCapacity = 32;
    void push_back(const PatternMatch& match) noexcept { items_[size_++] = match; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const PatternMatch& operator[](std::size_t i) const noexcept { return items_[i]; }
    const PatternMatch* begin() const noexcept { return items_.data(); }
    const PatternMatch* end() const noexcept { return items_.data() + size_; }
    std::uint8_t max_weight() const noexcept;

private:
    std::array<PatternMatch, kCapacity> items_;  // only the first size_ are set
    std::size_t size_ = 0;
};

PatternMatches match_injection_rules(std::string_view text);
PatternMatches match_zsh_rules(std::string_view text);

// One row of a fixed list of names.
struct NameRow {
    std::string_view name;
};

// The fixed name lists, each in its fixed order: the download, network-send
// and encoding commands of the taint-flow analysis (compared with a command's
// base name), the interpreters a pipe into which is injection (pipe_to_shell),
// and the directories below a project root whose contents are rebuilt or
// thrown away (compared as byte prefixes).
std::span<const NameRow> download_command_table() noexcept;
std::span<const NameRow> network_send_command_table() noexcept;
std::span<const NameRow> encoding_command_table() noexcept;
std::span<const NameRow> interpreter_table() noexcept;
std::span<const NameRow> disposable_directory_table() noexcept;

// The longest name of the interpreter table, in bytes.
inline constexpr std::size_t kLongestInterpreterName = 7;

// Whether a row of the list is exactly `name`.
inline bool names_contain(std::span<const NameRow> names, std::string_view name) noexcept {
    for (const NameRow& row : names) {
        if (row.name == name) return true;
    }
    return false;
}

// One row of the MITRE ATT&CK technique catalogue.
struct Technique {
    std::string_view id;
    std::string_view name;
    std::string_view tactic;
};

std::span<const Technique> technique_table() noexcept;
// Exact, case-sensitive lookup by id; null when the catalogue lacks it.
const Technique* lookup_technique(std::string_view id) noexcept;

}  // namespace quorvane
