// Internals of the policy rules shared by their source files.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvane::policy {

// Directory names that hold other projects' code (node_modules, vendor, ...).
std::span<const std::string_view> dependency_directory_table() noexcept;
bool is_dependency_directory(std::string_view name) noexcept;

// One other spelling of an option or subcommand a block or ask rule names.
struct EquivalentSpelling {
    std::string_view tool;        // base name of the executable
    std::string_view subcommand;  // a word the command must hold; empty: any
    std::string_view spelling;    // the word as written (after unquoting)
    bool prefix;                  // any word that starts with `spelling`
    std::string_view canonical;   // the word it also stands for
};
std::span<const EquivalentSpelling> equivalent_spelling_table() noexcept;

// Whether the tool takes a unique prefix of a long option for the option.
bool accepts_abbreviations(std::string_view tool) noexcept;

// The absolute path with "." and ".." resolved on its text, without a
// trailing separator.
std::filesystem::path lexical_form(std::string_view text);

// The last core.hooksPath value of a git configuration text, as git reads it.
std::optional<std::string> hooks_path_value(std::string_view config);

// The hooks directory the configuration of the repository at `project_root`
// names in core.hooksPath: absolute, "." and ".." resolved ("~/" from
// `home`, a relative value from the root). Nothing when the root holds no
// repository, its configuration cannot be read or names none.
std::optional<std::string> configured_hooks_directory(const std::string& project_root,
                                                      const std::optional<std::string>& home);

}  // namespace quorvane::policy
