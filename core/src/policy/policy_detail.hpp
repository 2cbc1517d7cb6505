// Internals of the policy rules shared by their source files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/config_entries.hpp"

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

// Every setting of a git configuration text, as git reads it.
std::vector<text::ConfigEntry> git_config_entries(std::string_view config);

// The last core.hooksPath value of a git configuration text, as git reads it.
std::optional<std::string> hooks_path_value(std::string_view config);

// A configuration file of at most 1 MiB: missing, there but not a regular
// file of UTF-8 text of that size, or read.
struct SmallFile {
    enum Status : std::uint8_t { Missing, Unreadable, Read } status = Missing;
    std::string text;
};
SmallFile read_small_file(const std::string& path);

// Where a repository keeps its files.
struct GitRepository {
    std::string top;         // the top of its working tree; empty for a bare repository
    std::string git_dir;     // the .git directory, or the one a .git file names
    std::string common_dir;  // where the shared configuration is (a linked worktree's commondir)
};

// The repository whose working tree's top is `top` (absolute), through its
// .git entry; nothing when it has none git would take.
std::optional<GitRepository> repository_at(const std::string& top);

// Whether a directory is itself a repository's directory (HEAD, objects/,
// refs/): a bare repository, or a .git directory entered.
bool is_git_directory(const std::string& directory);

// One entry of a repository's index: its path (relative to the top of the
// working tree) and mode (0160000: a gitlink, a commit of another repository).
struct GitIndexEntry {
    std::string path;
    std::uint32_t mode = 0;
    // The file's status when it was staged, as git compares it to tell an
    // unchanged file: modification time and size (the low 32 bits).
    std::uint32_t mtime_seconds = 0;
    std::uint32_t mtime_nanoseconds = 0;
    std::uint32_t size = 0;
};
inline constexpr std::uint32_t kGitlinkMode = 0160000;

// The entries of the index file at `index_path` (the object names being
// `hash_size` bytes: 20 for SHA-1, 32 for SHA-256), only those of
// `mode_wanted` when given; nothing when it is missing, too large or not an
// index of versions 2 to 4.
std::optional<std::vector<GitIndexEntry>> git_index_entries(const std::string& index_path, std::size_t hash_size,
                                                            std::optional<std::uint32_t> mode_wanted = std::nullopt);

// The repository git finds for a command run in `directory` (absolute): the
// nearest of it and its parents that has a .git entry or is itself a
// repository's directory; the search ends at `last` when `directory` lies
// below it (a repository above the project root is the person's own).
std::optional<GitRepository> discover_repository(const std::string& directory, const std::optional<std::string>& last);

// The hooks directory the configuration of the repository at `project_root`
// names in core.hooksPath: absolute, "." and ".." resolved ("~/" from
// `home`, a relative value from the root). Nothing when the root holds no
// repository, its configuration cannot be read or names none.
std::optional<std::string> configured_hooks_directory(const std::string& project_root,
                                                      const std::optional<std::string>& home);

// Whether the repository at `project_root` has a hook that runs when the
// index or a ref changes (post-index-change, reference-transaction,
// post-checkout, post-rewrite, pre-auto-gc) in its own hooks directory.
bool index_hooks_installed(const std::string& project_root);

}  // namespace quorvane::policy
