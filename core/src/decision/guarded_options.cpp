// Options of read tools that make them run programs or write files. A
// command using one is never allowed, whatever its score.
#include "decision/decision_detail.hpp"

namespace quorvane::decision {
namespace {

using enum OptionForm;

// Lists, as constant data, the tool options that bar a plain allow, each with the reason to
// report. A row holds the tool's name, the form that says how its option text is to be read, that
// text and the reason. Short rows hold a bare letter, Word rows the option with its dashes, so
// sort needs both "o" and "--output". AnyUse, SedScript and AwkProgram rows leave the text empty,
// since no single option decides. Operands rows begin with a number: "0" for tee, which writes any
// file operand, "1" for uniq and xxd, which write their second.
constexpr GuardedOption kGuardedOptions[] = {
    {"rg", Word, "--pre", "runs a preprocessor program"},
    {"rg", Word, "--pre-glob", "runs a preprocessor program"},
    {"rg", Short, "z", "runs decompression programs"},
    {"rg", Word, "--search-zip", "runs decompression programs"},
    {"ag", Word, "--pager", "runs a pager program"},
    {"fd", Short, "x", "runs a command per match"},
    {"fd", Short, "X", "runs a command on the matches"},
    {"fd", Word, "--exec", "runs a command per match"},
    {"fd", Word, "--exec-batch", "runs a command on the matches"},
    {"find", Word, "-exec", "runs a command per match"},
    {"find", Word, "-execdir", "runs a command per match"},
    {"find", Word, "-ok", "runs a command per match"},
    {"find", Word, "-okdir", "runs a command per match"},
    {"find", Word, "-delete", "deletes the matches"},
    {"find", Word, "-fprint", "writes a file"},
    {"find", Word, "-fprint0", "writes a file"},
    {"find", Word, "-fprintf", "writes a file"},
    {"find", Word, "-fls", "writes a file"},
    {"sed", Short, "i", "edits files in place"},
    {"sed", Word, "--in-place", "edits files in place"},
    {"sed", Short, "f", "runs a script from a file"},
    {"sed", Word, "--file", "runs a script from a file"},
    {"sed", SedScript, "", "script runs commands or writes files"},
    {"awk", AwkProgram, "", "program runs commands or reaches files"},
    {"awk", Short, "f", "runs a program from a file"},
    {"gawk", AwkProgram, "", "program runs commands or reaches files"},
    {"gawk", Short, "f", "runs a program from a file"},
    {"gawk", Short, "E", "runs a program from a file"},
    {"gawk", Short, "i", "includes a program file"},
    {"gawk", Short, "l", "loads an extension library"},
    {"gawk", Word, "--file", "runs a program from a file"},
    {"gawk", Word, "--exec", "runs a program from a file"},
    {"gawk", Word, "--include", "includes a program file"},
    {"gawk", Word, "--load", "loads an extension library"},
    {"mawk", AwkProgram, "", "program runs commands or reaches files"},
    {"mawk", Short, "f", "runs a program from a file"},
    {"nawk", AwkProgram, "", "program runs commands or reaches files"},
    {"nawk", Short, "f", "runs a program from a file"},
    {"zip", Word, "-TT", "runs a test program"},
    {"zip", Word, "--unzip-command", "runs a test program"},
    {"base64", Short, "o", "writes a file"},
    {"base64", Word, "--output", "writes a file"},
    {"xxd", Operands, "1 -c -cols -g -groupsize -l -len -n -name -o -s -seek", "writes its second file operand"},
    {"sort", Short, "o", "writes a file"},
    {"sort", Word, "--output", "writes a file"},
    {"sort", Word, "--compress-program", "runs a compression program"},
    {"uniq", Operands, "1 -f -s -w --skip-fields --skip-chars --check-chars", "writes its second file operand"},
    {"tee", Operands, "0", "writes files"},
    {"tree", Short, "o", "writes a file"},
    {"git", GitGlobal, "-c", "sets configuration that can run programs"},
    {"git", GitGlobal, "--config-env", "sets configuration that can run programs"},
    {"git", GitGlobal, "-p", "runs the pager program"},
    {"git", GitGlobal, "--paginate", "runs the pager program"},
    {"git", GitGlobal, "--exec-path", "runs git programs from another directory"},
    {"git", Word, "--output", "writes a file"},
    {"git", Word, "--ext-diff", "runs an external diff program"},
    {"git", Word, "--textconv", "runs text conversion programs"},
    {"git", Word, "--open-files-in-pager", "runs the pager program"},
    {"less", AnyUse, "", "pager runs programs (shell escapes, input preprocessor)"},
    {"more", AnyUse, "", "pager runs programs (shell escapes)"},
    {"man", AnyUse, "", "pager runs programs (shell escapes, preprocessors)"},
    {"bat", Word, "--pager", "runs a pager program"},
    {"yq", Short, "i", "edits files in place"},
    {"yq", Word, "--inplace", "edits files in place"},
    {"go", Word, "-toolexec", "runs a program for each tool"},
    {"go", Word, "-exec", "runs a program"},
    {"go", Word, "-w", "writes the go configuration"},
    {"go", Word, "-u", "writes the go configuration"},
    {"gh", Word, "--web", "opens a browser program"},
    {"gh", Short, "w", "opens a browser program", "run list"},  // gh run list -w WORKFLOW
    // Linters and type checkers that load code the project's configuration
    // names (from their manuals): any use runs the project's code.
    {"mypy", AnyUse, "", "loads the plugins the project's configuration names (plugins = in mypy.ini, pyproject.toml)"},
    {"dmypy", AnyUse, "", "loads the plugins the project's configuration names (plugins = in mypy.ini, pyproject.toml)"},
    {"pylint", AnyUse, "", "loads the plugins and runs the init-hook the project's configuration names"},
    {"flake8", AnyUse, "", "loads the local plugins the project's configuration names ([flake8:local-plugins])"},
    {"pyright", AnyUse, "", "runs the project's Python interpreter to find its import paths"},
    {"eslint", AnyUse, "", "runs the project's configuration (eslint.config.js) and the plugins it loads"},
    {"prettier", AnyUse, "", "loads the plugins the project's configuration names (and runs prettier.config.js)"},
};

}  // namespace

// The span views the array itself, which lasts for the whole program, so callers may keep it and
// nothing is copied. Its length comes from the array, so a new row needs no count changed
// elsewhere. A tool may have several rows, and they need not agree in form: sort has three, git
// mixes GitGlobal and Word. A search by name must therefore go on past the first row that matches.
// Variants of a tool share nothing: gawk, mawk and nawk each repeat the awk rows they need, so a
// change to one has to be made in the others too.
std::span<const GuardedOption> guarded_option_table() noexcept { return kGuardedOptions; }

}  // namespace quorvane::decision
