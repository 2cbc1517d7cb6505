// Paths as the shell hands them to a command: an argument word unquoted, its
// braces, ~ and $HOME expanded, made absolute against the directory earlier
// cd/pushd left, normalised through the links made earlier in the string.
// Then where the path lies, the table patterns it may name, and what reading
// or writing it asks for (secrets, files that run later, outside writes).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decision/kernel_paths.hpp"
#include "decision/pattern_pairs.hpp"
#include "quorvane/context.hpp"
#include "quorvane/decision.hpp"

namespace quorvane::decision {

// A path a word names. `path` is absolute and normalised, or starts with "~"
// when the home directory is unknown; when `pattern` it is a glob pattern in
// which "\" makes the next character literal, and a location that is not
// known starts it with "**/". `known` is false when an expansion ($VAR,
// $(...), `...`) decides the path at run time.
struct ResolvedPath {
    std::string path;
    bool pattern = false;
    bool known = true;
    bool through_link = false;  // passed a link made earlier in the string or on disk
    bool climbs = false;        // ".." above a location that is not known
    // The file the kernel reaches through links on disk, beside the path as
    // named (which comes first among a word's paths).
    bool reached = false;
    // Why the file the kernel reaches is not known here (another process's
    // directory, a descriptor the process holds); empty when it is.
    std::string_view unreachable = {};
};

// Where the shell stands at one command of a string.
struct PathState {
    std::optional<std::string> cwd;  // absolute; empty optional: unknown (cd to a word that expands)
    std::optional<std::string> home;
    std::optional<std::string> project_root;
    struct Link {
        std::string path;    // absolute, normalised
        std::string target;  // absolute, normalised; empty: unknown
    };
    std::vector<Link> links;  // made earlier in the string (ln, ln -s)
    // The hooks directory the repository's configuration names
    // (core.hooksPath; absolute, normalised): a file that runs later.
    std::optional<std::string> hooks_directory;
    // What "{}" stands for in the command find's -exec runs: the paths find
    // may pass. Empty outside such a command.
    std::vector<ResolvedPath> find_matches;
    // The file system's answers so far, shared by every copy of the state
    // within one decision.
    std::shared_ptr<DiskLookups> disk;
};

// The state at the start of a string: cwd, home and project root of the
// context (the cwd falls back to the project root).
PathState initial_path_state(const AnalysisContext* context);


// The paths a raw argument word (source text, quotes included) names; one
// per brace alternative, each as named and, where links on disk lead
// elsewhere, also as reached. The kernel's aliases (/proc/self/root,
// /proc/self/cwd, /dev/fd/N) are resolved in both. `tilde`: a leading ~
// expands (false for values after "--opt=", which the shell passes as written).
std::vector<ResolvedPath> resolve_word(std::string_view raw, const PathState& state, bool tilde = true);

// How many words brace expansion makes of a raw word (1: none; braces inside
// quotes or escaped expand nothing).
std::size_t brace_alternatives(std::string_view raw);

// Where a path lies against the project root.
enum class Place : std::uint8_t {
    Inside,        // strictly below the root and not in .git
    Root,          // the root itself, or a pattern naming every entry of it
    GitDirectory,  // .git or below, or a pattern that may name it
    Outside,
    Unknown,       // no root known, or the path is not known
};
Place place_of(const ResolvedPath& path, const PathState& state);

// Whether a path the word names may be named by a table pattern, or lie
// below what the pattern names. Table patterns: "~/..." the home directory
// (the context's, any /home/USER or /root), "**" any run of directories,
// "*", "?" and "[...]" within one name.
bool may_name(const ResolvedPath& path, std::string_view table_pattern, const PathState& state);

// Glob patterns as the shell reads them ("*" and "?" stop at "/", "**" does
// not): whether one text, or any text, matches both.
bool glob_matches(std::string_view text, std::string_view pattern);
std::string escape_glob(std::string_view text);  // every pattern character made literal
std::string unescape_glob(std::string_view pattern);  // the text a pattern without pattern characters names
bool has_unescaped_glob(std::string_view part) noexcept;  // holds a "*", "?" or "[" not made literal
bool globs_intersect(std::string_view a, std::string_view b);

// --- what a command does with a path --------------------------------------------

enum class PathUse : std::uint8_t {
    Read,             // read, listed or searched
    Written,          // created, written, replaced or removed
    WrittenInto,      // a directory that receives files of names not known here
    DirectoryChange,  // becomes the working directory
};

struct PathJudgement {
    Decision effect = Decision::Allow;
    std::string rule;    // "guard:secret", "guard:runs-later", "guard:start-up-write", "guard:outside-write"
    std::string detail;  // what and why, e.g. ".git/hooks/pre-commit: git runs its hooks ..."
};

// The strictest judgement of a path used so: a secret, credential or
// protected file named is ask (written: deny); a file that runs later
// written is deny or ask by its row; a write outside the project is ask.
// Allow with an empty rule when nothing holds.
PathJudgement judge_path(const ResolvedPath& path, PathUse use, const PathState& state,
                         const AnalysisContext* context);

// After a command ran: cd/pushd/popd move the working directory, ln records
// its links. `words` are the raw argument words.
void follow_command(PathState& state, std::string_view base, const std::vector<std::string_view>& words);

// --- tables -------------------------------------------------------------------

// Secret, credential and protected files: named by any command, ask.
struct SecretFile {
    std::string_view pattern;  // table pattern (may_name)
    std::string_view what;     // e.g. "GitHub CLI token"
    bool secret;               // false: a row that exempts (an example .env) and is checked first
    std::uint64_t pairs = literal_pairs(pattern);
};
std::span<const SecretFile> secret_file_table() noexcept;

// Files a tool executes or loads later: writing one is deny or ask.
struct RunLaterFile {
    std::string_view pattern;  // table pattern (may_name)
    Decision effect;           // Deny or Ask
    std::string_view reason;
    std::uint64_t pairs = literal_pairs(pattern);
};
std::span<const RunLaterFile> run_later_file_table() noexcept;

// Whether a path is, or lies below, the hooks directory of the state, and why
// writing there counts as writing a file that runs later.
bool in_hooks_directory(const ResolvedPath& path, const PathState& state);
inline constexpr std::string_view kHooksDirectoryReason =
    "the repository's core.hooksPath names this directory; git runs its hooks at the next commit, merge or checkout";

// Tools that write what their operands or options name.
enum class WriteForm : std::uint8_t {
    OptionsOnly,   // only the values of the written and into options
    Target,        // the last operand (or the into option's directory) receives the other operands
    Move,          // as Target, and the sources are removed
    Every,         // every operand is created, changed or removed
    AfterFirst,    // every operand after the first (a mode, an owner)
    FirstOperand,  // the first operand (patch's file)
    InPlace,       // the file operands, when an in-place option is given (sed -i, perl -i)
};
struct WritingTool {
    std::string_view tool;
    WriteForm form;
    std::string_view valued;   // ",-S,--suffix,": further options that take a value
    std::string_view written;  // options whose value is a path written
    std::string_view into;     // options whose value is a directory receiving files
    bool clusters;             // short options cluster (-sSo FILE) as getopt reads them
};
std::span<const WritingTool> writing_tool_table() noexcept;
const WritingTool* lookup_writing_tool(std::string_view name) noexcept;

}  // namespace quorvane::decision
