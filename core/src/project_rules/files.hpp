// Reading one rules file, shared by the analysis's search for its one file
// and by the decision layer's reading of both rule layers.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/project_rules.hpp"

namespace quorvane::rules_files {

inline constexpr std::string_view kProjectFile = ".quorvane.toml";
inline constexpr std::string_view kUserFile = ".config/quorvane/rules.toml";

// The name appended as a relative component; an empty base gives the bare
// name, resolved against the process's working directory.
std::string join_path(std::string_view base, std::string_view name);

// Whether the file system has an entry of any kind at the path.
bool entry_exists(const std::string& path) noexcept;

// Reads the whole regular file at `path` (UTF-8) into `text`; on failure
// returns the reason to show. A FIFO or device is refused without blocking.
std::optional<std::string> read_whole_file(const std::string& path, std::string& text);

enum class FileStatus { Missing, Failed, Loaded };

struct LoadedFile {
    FileStatus status = FileStatus::Missing;
    std::optional<ProjectRules> rules;  // only when Loaded
    std::vector<RulesWarning> warnings;
    std::optional<RulesSyntaxError> syntax_error;  // when it is not valid TOML
};

// Reads and parses the file at `path`. A missing file is silent; a file
// that cannot be read or parsed writes the "quorvane: failed to read ..." or
// "quorvane: failed to parse ..." line to `errors` (when not null). The
// warnings are collected only when `with_warnings` is set.
LoadedFile load_rules_file(const std::string& path, std::FILE* errors, bool with_warnings);

}  // namespace quorvane::rules_files
