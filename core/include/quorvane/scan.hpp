// Scanning repositories: the shell commands inside the files of a repository
// (shell scripts, GitHub Actions workflows and composite actions, GitLab CI,
// Dockerfiles, Makefiles, package.json scripts), each with the file, line and
// column where it starts, analysed and decided with the repository as project
// root. Readers turn one file's text into commands; the walk finds the files;
// scan_paths runs both and hands each file's results to a sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/decision.hpp"
#include "quorvane/model.hpp"

namespace quorvane {

enum class SourceKind : std::uint8_t {
    ShellScript, GithubWorkflow, GithubAction, GitlabCi, Dockerfile, Makefile, PackageJson,
};

// "shell-script", "github-workflow", "github-action", "gitlab-ci",
// "dockerfile", "makefile", "package-json"
std::string_view to_string(SourceKind kind) noexcept;

// 1-based line; 1-based column counted in bytes of the line.
struct SourcePosition {
    std::size_t line = 1;
    std::size_t column = 1;
    bool operator==(const SourcePosition&) const = default;
};

// One command string as the shell receives it (expressions of the CI system
// and make variables replaced by an opaque word), and where it starts.
struct SourceCommand {
    std::string text;
    SourcePosition position;
    bool zsh = false;  // run by zsh: the zsh rules apply
    bool operator==(const SourceCommand&) const = default;
};

// An expression of a context an outsider controls, written into a script.
struct ScriptInjection {
    std::string expression;  // the whole ${{ ... }}
    std::string context;     // the outsider-controlled part, e.g. github.event.issue.title
    SourcePosition position;
    bool operator==(const ScriptInjection&) const = default;
};

struct SourceReading {
    std::vector<SourceCommand> commands;  // in file order, no repeats
    std::vector<ScriptInjection> injections;
};

// Text a reader cannot read (YAML or JSON that does not parse); the message
// names the place when it is known.
struct SourceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The kind of a file from its path (relative, '/'-separated) and, for files
// that only a shebang can tell, the start of its text (`head` may be empty
// when the caller has not read it; needs_head says whether it should).
std::optional<SourceKind> source_kind_of(std::string_view path, std::string_view head);
bool source_kind_needs_head(std::string_view path) noexcept;

// The commands of one file's text (the path tells a zsh script by its
// name); throws SourceError.
SourceReading read_source(SourceKind kind, std::string_view path, std::string_view text);

// What a finding is about: one rule of the SARIF output each.
enum class FindingKind : std::uint8_t {
    BlockedCommand, TaintFlow, Destructive, Exfiltration, CodeExecution, PrivilegeEscalation,
    PathBoundary, Obfuscation, ZshFeature, RiskyCommand, ScriptInjection,
};

struct FindingRule {
    FindingKind kind;
    std::string_view id;     // e.g. "blocked-command"
    std::string_view name;   // e.g. "BlockedCommand"
    std::string_view short_description;
    std::string_view help;
};

std::span<const FindingRule> finding_rules() noexcept;  // in FindingKind order
const FindingRule& finding_rule(FindingKind kind) noexcept;

// Results of a scan: positions with columns counted in Unicode characters
// (a readers' columns count bytes).
struct ScannedCommand {
    SourceCommand command;
    AnalysisResult analysis;
    DecisionResult decision;
    std::optional<FindingKind> finding;  // none: nothing to report
    std::string fingerprint;             // set for findings
};

struct ScannedInjection {
    ScriptInjection injection;
    std::string fingerprint;
};

struct ScannedFile {
    std::string path;  // as shown: the PATH argument joined with the walked part
    std::string root;  // the repository root it was analysed under (absolute)
    std::string relative_path;  // to the root, '/'-separated
    SourceKind kind = SourceKind::ShellScript;
    std::vector<ScannedCommand> commands;
    std::vector<ScannedInjection> injections;
};

struct ScanOptions {
    std::vector<std::string> include;  // globs; empty: every file
    std::vector<std::string> exclude;
    std::size_t max_file_size = 8u << 20;
    DecisionPolicy policy = {};
    bool load_rules = true;  // read each repository's rules files
};

class ScanSink {
public:
    virtual ~ScanSink() = default;
    virtual void file(const ScannedFile& file) = 0;
    // A file or directory that could not be scanned; the scan goes on.
    virtual void problem(std::string_view path, std::string_view message) = 0;
};

// The repository root of a path: the nearest of it (a directory) or its
// directory and their ancestors that holds ".git"; else that directory.
// Absolute and without "." or "..".
std::string repository_root_of(std::string_view path);

// Walks each path (files and directories) and scans every file of a known
// kind. Directories: ".git", "node_modules" and vendored directories are
// skipped, and where the repository has a ".git", what its .gitignore files
// and .git/info/exclude ignore. Returns false when a path does not exist.
bool scan_paths(std::span<const std::string> paths, const ScanOptions& options, ScanSink& sink);

// Whether a '/'-separated relative path matches a glob: "*" and "?" within a
// segment, "**" across segments, "[...]" classes; a pattern without "/"
// matches the last segment.
bool path_glob_match(std::string_view pattern, std::string_view path) noexcept;

}  // namespace quorvane
