// Configuration a tool loads from the directory it runs in, the project, its
// parents or its repository: the files, the keys that run a program or
// choose a host, and where each fact comes from.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace quorvane::decision {

// How a configuration file is read (text/config_entries.hpp).
enum class ConfigFormat : std::uint8_t {
    GitConfig,   // git's configuration syntax
    Ini,         // configparser's INI
    Npmrc,       // npm's INI (only "=" ends a key: "@scope:registry=URL")
    Yarnrc,      // yarn 1's "key value" lines
    YamlTop,     // the top-level keys of a YAML mapping
    Toml,
    Exists,      // the file is code the tool loads: its existence is enough
    WholeText,   // the whole text is the value of key "" (a legacy rust-toolchain)
    GitIndex,    // git's index: each gitlink's path is a value of key ""
    Committed,   // the place itself: the project's repository tracks files below it
};

// Where the tool looks for the file.
enum class ConfigPlace : std::uint8_t {
    Upward,       // the directory it runs in and each parent up to the project root
    Repository,   // the repository's directory (.git, or a linked worktree's): config, config.worktree
    WorkingTree,  // the top of the repository's working tree (.gitmodules)
    Environment,  // the project's virtual environments (.venv, venv: a directory with pyvenv.cfg)
};

// Which values of a matching key count.
enum class ConfigTrigger : std::uint8_t {
    Set,             // any value
    NotFalse,        // any value but false, no, off or 0
    RunningOptions,  // a value holding an option that runs or loads code (the stretch table's rows of the tool)
    PathValue,       // a value naming a path (holding "/")
    Populated,       // a path (the value) below the working tree's top holding .git
    Credentials,     // a URL holding a password or token (scheme://user:secret@host, scheme://token@host)
};

struct LoadedConfiguration {
    std::string_view tools;  // base names, one space between
    std::string_view file;   // relative to the place
    ConfigFormat format;
    ConfigPlace place;
    std::string_view key;    // the key, "*" any run of characters; "" for Exists and WholeText
    ConfigTrigger trigger;
    std::string_view does;   // what the setting makes the tool do
    std::string_view source; // where the fact comes from
    // The uses it applies to, by model name ("git status,git diff"); after a
    // leading "!" the uses it does not apply to; empty: every use.
    std::string_view only = {};
};
std::span<const LoadedConfiguration> loaded_configuration_table() noexcept;

// Whether a value of the tool's options (pytest's addopts) holds one that
// the stretch table says runs a program or loads code or configuration.
bool holds_running_option(std::string_view tool, std::string_view options);

}  // namespace quorvane::decision
