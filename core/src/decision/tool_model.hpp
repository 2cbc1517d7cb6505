// Tool models: what each option and operand of a known tool does, as data
// (one table file per tool family under decision/tools/), and reading a
// command's words through its model.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decision/decision_detail.hpp"

namespace quorvane::decision {

// Whether an option takes a value: none, always (attached or the next word),
// only attached (--opt=value, -oVALUE), or two next words (jq --arg NAME VALUE,
// the second being the row's value).
enum class Arg : std::uint8_t { None, Required, Optional, Pair };

// What an option's value or an operand is.
enum class Value : std::uint8_t {
    Plain,        // a number, a pattern, a format, a name
    PathRead,     // a file or directory the tool reads
    PathWritten,  // a file the tool writes
    Directory,    // a directory the tool changes into or treats as its repository
    Program,      // a program or code the tool runs or loads
    Script,       // the tool's own program text (sed -e, awk, jq), checked by its Special
    Host,         // a host, URL or server the tool reaches
    Repository,   // a repository, OWNER/REPO; naming a host (HOST/OWNER/REPO, a URL) it reaches that host
    Archive,      // an archive file read; HOST:FILE (a colon before any "/") is reached through a remote
                  // shell unless --force-local is given (GNU tar, cpio)
    Filter,       // a jq filter the tool applies to its output (gh --jq): checked as jq's programs are
};

// What using an option does. Only Reads is understood as harmless.
enum class Effect : std::uint8_t {
    Reads,    // reads, lists, formats, prints
    Runs,     // runs a program
    Loads,    // loads code or configuration that can run programs
    Reaches,  // reaches a host the command line chooses
    Writes,   // writes or deletes files or state
    Secrets,  // prints secrets
};

std::string_view to_string(Effect effect) noexcept;  // "runs a program", ...

struct OptionRow {
    // Spellings separated by one space: "-n" a short option, "--lines" a long
    // one; "-#" any -NUMBER (head -20); "-name" a single-dash long option of
    // a tool whose style is SingleDash.
    std::string_view names;
    Arg arg;
    Value value;
    Effect effect;
};

// How a tool reads its option words.
enum class Style : std::uint8_t {
    Gnu,         // getopt_long: clusters, attached values, unique long prefixes
    NoAbbrev,    // as Gnu, but long options only in full
    SingleDash,  // options are whole words only (find -name, go -json)
};

// What the operands are.
enum class Operands : std::uint8_t {
    None,       // no operands
    Text,       // printed or compared text: expansions in them are harmless
    Plain,      // names, patterns, revisions
    PathRead,   // files or directories read
    Directory,  // a directory changed into (cd): inside the project
    PatternThenPaths,  // a pattern (unless -e/-f gave one), then files read
    Program,    // the first operand is the tool's program (see Special), then files read
    Created,    // files or directories created or changed without losing content (mkdir, touch),
                // judged by the path guards as writes
};

// Checks beyond the option table.
enum class Special : std::uint8_t {
    None,
    SedScript,   // every script only prints (p, =, l)
    AwkProgram,  // the program runs nothing, opens no file, calls nothing indirectly
    JqProgram,   // the program reads no environment and imports nothing
    FindExpression,  // find's expression: ( ) ! , and operators are operands
    GitRepository,   // a repository chosen by --git-dir or -C outside the project is not this one
    KubectlResource, // never secrets
    GoPackages,      // a module query ("x@latest") fetches from a host the command line names
    PsWords,         // ps's BSD words: "e" prints every process's environment
    OldStyle,        // a first word without "-" is a cluster taking its values from the next words (tar xzf F)
    DateFormat,      // an operand other than +FORMAT sets the system clock (date MMDDhhmm)
    HostOperands,    // an operand that is a URL reaches the host it names (gh, npm package specs)
    ResponseFiles,   // an operand "@FILE" is more options read from FILE (binutils)
    AddedMode,       // the first operand is a mode that only adds permissions (chmod +x)
};

struct SubcommandModel {
    std::string_view words;  // "view", or "pr view" for two words
    std::span<const OptionRow> options;
    Operands operands;
    // Spellings of which one must be used for operands to be read so (git
    // branch NAME creates a branch, git branch --list NAME lists); empty: none.
    std::string_view operands_need = {};
    // Spellings of which one must be used, else the subcommand does more than
    // read (ruff format without --check rewrites files); empty: none.
    std::string_view needs = {};
    bool writes = false;  // changes the project without losing anything (git add)
};

struct ToolModel {
    std::string_view names;  // executables, one space between: "pip pip3"
    Style style;
    std::span<const OptionRow> options;  // the tool's own; before and after a subcommand
    Operands operands;                   // without subcommands
    std::span<const SubcommandModel> subcommands;  // empty: the tool takes none
    Special special;
    bool data_only;         // only transforms data: runs nothing, writes nothing
    bool globals_first;     // options only before the subcommand (git)
    // Spellings of which one must be used, else the tool does more than read
    // (tar without -t extracts); empty: none needed.
    std::string_view needs = {};
    std::uint8_t max_operands = 255;  // uniq's second operand is a file it writes
    bool writes = false;  // creates or changes its operands without losing anything (mkdir, touch)
};

// Every model of every family, in the order of the families' registry.
std::span<const std::span<const ToolModel>> tool_families() noexcept;
const ToolModel* find_tool_model(std::string_view tool) noexcept;

// A word whose meaning depends on a path: judged by the caller.
struct NamedPath {
    std::size_t word;  // index into the command's words
    std::string value; // the path (an option's value or the operand)
    Value kind;        // PathRead, PathWritten, Directory
};

// What a command's words mean under its tool's model.
struct Understanding {
    bool understood = false;    // every word is known and nothing but reading happens
    std::string name;           // "git log", "cat"; reported as the allowance
    std::string refusal;        // why not understood: "tar --to-command: runs a program"
    std::vector<NamedPath> paths; // paths read, and directories changed into
    bool data_only = false;
    bool writes = false;        // understood as a write inside the project that loses nothing
};

Understanding understand_command(const ToolModel& model, std::string_view tool, const std::vector<Unquoted>& words);

// --- what an allow rule's trailing "*" cannot cover -------------------------

// What an option of a tool's running subcommands (tests, builds, scripts)
// does with its value.
// Whether a word names a host: a URL (scheme://, git@host:), or where a
// repository is expected (`repository`) also HOST/OWNER/REPO.
bool names_host(std::string_view text, bool repository) noexcept;

enum class Stretch : std::uint8_t {
    Runs,        // runs a program, or loads code or configuration: never covered
    Repository,  // a repository: covered unless it names a host
    Code,        // reads instructions or configuration from the file its value names:
                 // standard input and paths outside the project are not covered
    Removes,     // empties or removes the directory its value names: covered only inside the project
    Path,        // a path, judged as every path (outside, secret, runs later, rules file)
    Input,       // data read from the file its value names; standard input is data
    Plain,       // not a path (a message, an expression): not judged as one
    Assignment,  // a NAME=VALUE operand setting a listed variable ("*": any, when its
                 // value is more than one plain word)
    Discards,    // discards uncommitted changes (checkout -f, reset --hard): never covered
    DiscardingOperands,  // a row without names: the operands are files whose changes it
                         // discards (arg Required: the first may be a commit to switch to,
                         // unless it names a file there or follows "--")
    Remote,      // a row without names: the first operand is a repository, and one
                 // naming a host (URL, HOST:PATH, TRANSPORT::ADDRESS) is not covered
};

struct StretchOption {
    std::string_view tool;        // base name ("pytest"; "python -m pytest" counts as pytest)
    std::string_view subcommand;  // the rule's word after the tool must be this; empty: any
    std::string_view names;       // spellings as OptionRow's; Assignment: variable names
    Arg arg;
    Stretch kind;
    std::string_view effect;      // what it does, for the trace
    std::string_view harmless = {};  // a value starting so does none of it (pytest -p no:NAME)
    // Options that change what the operands are: under them DiscardingOperands'
    // operands are no files (checkout -b NAME START), and each of Remote's is a
    // repository (fetch --multiple).
    std::string_view unless = {};
};
std::span<const StretchOption> stretch_option_table() noexcept;

// Tools whose long options may be shortened to a unique prefix, and tools
// whose options are single-dash words (go -toolexec, also --toolexec).
bool stretch_abbreviates(std::string_view tool) noexcept;
bool stretch_single_dash(std::string_view tool) noexcept;

// The short names the tool tables write their rows with: one
// `using namespace table_words;` in each table file.
namespace table_words {
using enum Value;
using enum Effect;
inline constexpr Arg None = Arg::None;
inline constexpr Arg Required = Arg::Required;
inline constexpr Arg Optional = Arg::Optional;
using O = Operands;
}  // namespace table_words

}  // namespace quorvane::decision
