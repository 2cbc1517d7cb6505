// Reading one rules file, shared by the analysis's search for its one file
// and by the decision layer's reading of both rule layers.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_cache.hpp"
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
// `opened` (when not null) receives the status of the file that was opened.
std::optional<std::string> read_whole_file(const std::string& path, std::string& text,
                                           EntryStatus* opened = nullptr);

enum class FileStatus { Missing, Failed, Loaded };

struct LoadedFile {
    FileStatus status = FileStatus::Missing;
    std::optional<ProjectRules> rules;  // only when Loaded
    std::vector<RulesWarning> warnings;
    std::optional<RulesSyntaxError> syntax_error;  // when it is not valid TOML
    // When Failed: the "quorvane: failed to read ..." or "quorvane: failed
    // to parse ..." line, for the caller to write on every call.
    std::string failure;
};

// The file at `path`, whose status the caller has just queried (one query
// per file and call), read and parsed with its warnings, or as it was read
// before under the same status. A missing file is Missing.
std::shared_ptr<const LoadedFile> cached_rules_file(const std::string& path, const EntryStatus& status);

// Writes a line to the message stream (when not null) in one piece.
void write_message(std::FILE* errors, std::string_view line);

}  // namespace quorvane::rules_files
