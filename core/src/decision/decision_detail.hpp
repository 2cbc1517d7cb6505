// What the decision layer's files share: words as the shell will see them,
// and the built-in tables of guarded options, shell
// start-up and credential files, wrapper commands and harmless variables.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "decision/pattern_pairs.hpp"
#include "parser/parser.hpp"

namespace quorvane::decision {

// A word with its quotes and backslashes removed as the shell removes them.
// `dynamic`: it holds an expansion ($, backquote) whose value is unknown
// here; `glob`: it holds an unquoted pattern character.
struct Unquoted {
    std::string text;
    bool dynamic = false;
    bool glob = false;
    bool splits = false;  // an expansion outside double quotes: its value is split into words
};
Unquoted unquote(std::string_view raw);
// An option spelled out with its value attached (--author=...), where only
// the value expands, by command substitutions, and is never split: one word,
// that option's.
bool expands_in_value_only(const Unquoted& word) noexcept;

// A command whose words the parse split where bash does not (a word such as
// a[\$x] comes as "a[" and "\$x]", touching in the source), with each such
// run joined into the one word bash passes; nothing when none was split.
std::optional<SimpleCommand> joined_words(const SimpleCommand& simple);

// --- options of read tools that run programs or write files ---------------------

enum class OptionForm : std::uint8_t {
    Word,         // the argument is the spelling, or starts with it followed by "="
    Prefix,       // the argument starts with the spelling
    Short,        // a single-dash cluster holding the letter (-z, -uz, -ofile)
    GitGlobal,    // the spelling (as Word) before git's subcommand
    AnyUse,       // any use of the tool
    Operands,     // more file operands than the number in the spelling
    SedScript,    // a sed script with an e, w or W command or s///e, s///w
    AwkProgram,   // an awk program with system(), a pipe, getline or print >
};

struct GuardedOption {
    std::string_view tool;      // base name of the executable
    OptionForm form;
    std::string_view spelling;  // as `form` reads it
    std::string_view effect;    // e.g. "runs a preprocessor program"
    std::string_view unless = {};  // first words under which the spelling is another option ("run list")
};
std::span<const GuardedOption> guarded_option_table() noexcept;

// --- files a redirection must never write ----------------------------------------

enum class FileKind : std::uint8_t { StartUp, Credential };
struct ProtectedFile {
    std::string_view path;  // home-relative ("~/" stripped) or absolute; a trailing "/" covers a directory
    FileKind kind;
    std::uint64_t pairs = literal_pairs(path.ends_with('/') ? path.substr(0, path.size() - 1) : path);
};
std::span<const ProtectedFile> protected_file_table() noexcept;

// --- commands that run another command --------------------------------------------

// A wrapper or runner: a tool that runs the command written after its own
// words (sudo CMD, uv run CMD, docker compose exec SERVICE CMD).
struct Wrapper {
    std::string_view name;
    std::string_view short_with_value;   // letters of short options that take a value
    std::string_view long_with_value;    // ",--user,--group," style list of long options taking a value
    std::uint8_t operands;               // operands before the command (timeout's duration, docker's container)
    bool assignments;                    // NAME=VALUE words before the command (env)
    // A runner's subcommand, its words found past the tool's options ("run",
    // "compose exec"); empty: the tool itself runs the command.
    std::string_view words = {};
    // ",--,-c," words after which the command's words start (mise exec --,
    // nix develop -c); empty: after the options and operands.
    std::string_view command_after = {};
    // ",-S,--split-string," options whose value is a command line the tool
    // runs (env -S, flock -c).
    std::string_view script_options = {};
    bool joins = false;   // the command's words are joined into a shell script (watch)
    bool remote = false;  // the command runs on another host (ssh): never judged as if it ran here
    bool fetches = false; // fetches the package it runs from a registry (uvx, pnpm dlx)
};
std::span<const Wrapper> wrapper_table() noexcept;

// The command a wrapper or runner runs, found in a command's words (its
// arguments as the shell passes them, the tool's own name left out).
struct WrappedCommand {
    const Wrapper* wrapper = nullptr;  // null: the tool is no wrapper, or not its runner subcommand
    std::size_t at = 0;                // the command's first word; the words' size when none
    std::string_view script;           // a command line given as an option's value (env -S)
};
WrappedCommand find_wrapped(std::string_view tool, std::span<const std::string_view> words) noexcept;
// Whether any row is the tool's: a cheap test before the words are read.
bool is_wrapper_name(std::string_view tool) noexcept;

// --- programs that run their standard input as code or send it -------------------

// When a program runs what arrives on its standard input: always (a crontab
// installs it, parallel runs its lines), or unless its program is named by
// an option (python -c, node -e, perl -e) or an operand other than "-".
enum class StdinCode : std::uint8_t { Always, UnlessProgramNamed };
struct StdinProgram {
    std::string_view name;            // base name; with `versioned`, also NAME followed by digits and dots
    bool versioned;
    StdinCode when;
    std::string_view program_letters; // short options naming the program (in any cluster)
    std::string_view program_longs;   // ",--eval,--print," style list of long options naming it
    std::string_view reason;          // what it does with its input, and where that comes from
};
std::span<const StdinProgram> stdin_program_table() noexcept;

// Tools whose arguments are data whatever they say: no option of theirs runs
// a program (xargs may append any input to them).
struct DataArguments {
    std::string_view name;
    std::string_view reason;
};
std::span<const DataArguments> data_arguments_table() noexcept;

// Wrappers whose own words change nothing about what the wrapped command may
// do; `only` lists the options allowed before it (",-p,"; empty: any).
struct TransparentWrapper {
    std::string_view name;
    std::string_view only;
    std::string_view reason;
};
const TransparentWrapper* lookup_transparent_wrapper(std::string_view name) noexcept;

// Variables that change nothing about what a command runs or writes.
std::span<const std::string_view> harmless_variable_table() noexcept;

// --- scripts of sed and awk ---------------------------------------------------------

struct SedFacts {
    bool parsed = false;      // the whole script was understood
    bool prints_only = false; // every command is p, = or l, after addresses
    bool runs = false;        // an e command or s///e
    bool writes = false;      // a w or W command or s///w
};
SedFacts sed_script_facts(std::string_view script);

// An awk program that runs commands (system(), "|", "|&"), reads from a
// command or a file of its choosing (getline) or writes files (print >).
bool awk_program_reaches_out(std::string_view program);

}  // namespace quorvane::decision
