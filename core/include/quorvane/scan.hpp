// Scanning repositories: the shell commands inside the files of a repository
// (shell scripts, GitHub Actions workflows and composite actions, GitLab CI,
// Dockerfiles, Makefiles, package.json scripts), each with the file, line and
// column where it starts, and the findings of the scan's own rules: risks a
// maintainer would fix. Readers turn one file's text into commands and the
// findings of its structure; the walk finds the files; scan_paths runs both,
// checks each command (and, when asked, analyses and decides it with the
// repository as project root) and hands each file's results to a sink.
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
    CircleCi, AzurePipelines, Buildkite, Taskfile, CirrusCi, PreCommit, DevContainer, VscodeTasks,
    Jenkinsfile, Justfile, ToxIni,
};

// "shell-script", "github-workflow", "github-action", "gitlab-ci",
// "dockerfile", "makefile", "package-json", "circleci", "azure-pipelines",
// "buildkite", "taskfile", "cirrus-ci", "pre-commit", "devcontainer",
// "vscode-tasks", "jenkinsfile", "justfile", "tox-ini"
std::string_view to_string(SourceKind kind) noexcept;

// 1-based line; 1-based column counted in bytes of the line.
struct SourcePosition {
    std::size_t line = 1;
    std::size_t column = 1;
    bool operator==(const SourcePosition&) const = default;
};

// A finding's severity: an error is a risk to fix before merging, a warning
// one to look at, a note a hint.
enum class Severity : std::uint8_t { Error, Warning, Note };

// "error", "warning", "note"
std::string_view to_string(Severity severity) noexcept;

// What a finding is about: one rule of the SARIF output each.
enum class FindingKind : std::uint8_t {
    ScriptInjection, UntrustedCheckout, DownloadRun, SecretExposure, WorldWritable, UnguardedDelete,
    EvalVariable, TlsVerificationOff, UnpinnedAction,
};

struct FindingRule {
    FindingKind kind;
    std::string_view id;        // e.g. "script-injection"
    std::string_view name;      // e.g. "ScriptInjection"
    Severity severity;          // the default; a finding may be lower or higher
    std::string_view short_description;
    std::string_view help;
    std::string_view reference;  // a public page that explains the risk
};

std::span<const FindingRule> finding_rules() noexcept;  // in FindingKind order
const FindingRule& finding_rule(FindingKind kind) noexcept;

// One risk a maintainer would fix, at its place.
struct Finding {
    FindingKind kind = FindingKind::ScriptInjection;
    Severity severity = Severity::Warning;
    SourcePosition position;
    std::string message;      // what is wrong here, for people
    std::string snippet;      // the text it is about, as written in the file
    std::string fingerprint;  // set by the scan
    bool operator==(const Finding&) const = default;
};

// One command string as the shell receives it (expressions of the CI system
// and make references replaced by an opaque word), and where it starts.
struct SourceCommand {
    std::string text;
    SourcePosition position;
    bool zsh = false;  // run by zsh: the zsh rules apply
    // What each opaque word of `text` stands for, in order, as written.
    std::vector<std::string> values;
    // Where each later line of `text` starts in the file (one entry per line
    // break of `text`).
    std::vector<SourcePosition> line_starts;
    bool operator==(const SourceCommand&) const = default;
};

// The text of a command, or of its part [begin, end), as written in the
// file: every opaque word given back its value.
std::string shown_text(const SourceCommand& command, std::size_t begin = 0, std::size_t end = std::string::npos);

// The place in the file of a byte offset of a command's text.
SourcePosition position_in_command(const SourceCommand& command, std::size_t offset) noexcept;

struct SourceReading {
    std::vector<SourceCommand> commands;  // in file order, no repeats
    std::vector<Finding> findings;        // of the file's own structure (CI expressions, actions used)
    // Files of the repository this one includes as more of its own kind
    // (GitLab's include: local), '/'-separated globs relative to the root.
    std::vector<std::string> includes;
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

// A workflow of the repository passing a context others control to an input
// of a composite action or reusable workflow of the same repository
// (uses: ./PATH with: NAME: ${{ github.event.issue.title }}).
struct InputPass {
    std::string callee;   // the file called, relative to the root ('/'-separated)
    std::string input;    // the input's name, lower-cased
    std::string context;  // what the caller passes, e.g. github.event.issue.title
    std::string caller;   // the calling workflow, relative to the root
    Severity severity = Severity::Warning;  // of an injection of the input, from the caller's events
    bool operator==(const InputPass&) const = default;
};

// The input passes of one workflow's text (none when it does not parse).
std::vector<InputPass> input_passes(std::string_view path, std::string_view text);

// The commands of one file's text (the path tells a zsh script by its
// name); throws SourceError. `callers`: the input passes to this file, which
// give an injection of such an input the severity of its caller.
SourceReading read_source(SourceKind kind, std::string_view path, std::string_view text,
                          std::span<const InputPass> callers = {});

// Results of a scan: positions with columns counted in Unicode characters
// (a readers' columns count bytes).
struct ScannedCommand {
    SourceCommand command;
    std::string shown;  // shown_text(command)
    // With ScanOptions::analyse: the command's analysis and the agent's
    // decision on it under the repository's rules.
    std::optional<AnalysisResult> analysis;
    std::optional<DecisionResult> decision;
    std::vector<std::size_t> findings;  // indexes into ScannedFile::findings
};

struct ScannedFile {
    std::string path;  // as shown: the PATH argument joined with the walked part
    std::string root;  // the repository root it was analysed under (absolute)
    std::string relative_path;  // to the root, '/'-separated
    SourceKind kind = SourceKind::ShellScript;
    std::vector<ScannedCommand> commands;
    std::vector<Finding> findings;  // in file order
};

struct ScanOptions {
    std::vector<std::string> include;  // globs; empty: every file
    std::vector<std::string> exclude;
    std::size_t max_file_size = 8u << 20;
    DecisionPolicy policy = {};
    bool load_rules = true;  // read each repository's rules files
    bool analyse = false;    // analyse and decide every command as an agent's hook would
    std::size_t jobs = 0;    // threads that read and analyse files; 0: one per core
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
// kind, on ScanOptions::jobs threads; the sink is called on the calling
// thread, in walk order. Directories: ".git", "node_modules" and vendored directories are
// skipped, and where the repository has a ".git", what its .gitignore files
// and .git/info/exclude ignore. Returns false when a path does not exist.
bool scan_paths(std::span<const std::string> paths, const ScanOptions& options, ScanSink& sink);

// Whether a '/'-separated relative path matches a glob: "*" and "?" within a
// segment, "**" across segments, "[...]" classes; a pattern without "/"
// matches the last segment.
bool path_glob_match(std::string_view pattern, std::string_view path) noexcept;

}  // namespace quorvane
