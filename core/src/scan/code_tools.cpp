// Programs by what they do with a download: fetch it to standard output, or
// run code they read from standard input or from a -c/-e argument.
#include <array>

#include "scan_detail.hpp"

namespace quorvane::scan {
namespace {

// Each row: the program's base name, its role, the options that give it its
// program as an argument (then standard input is data), and where the fact
// comes from.
constexpr std::array<CodeTool, 21> kCodeTools = {{
    {"curl", CodeRole::Downloader, "", "writes the body to standard output unless -o/-O is given (curl(1))"},
    {"wget", CodeRole::Downloader, "", "writes to standard output with -O- or -O - (wget(1))"},
    {"sh", CodeRole::Shell, "c", "reads its script from standard input without operands or with -s (sh(1p))"},
    {"bash", CodeRole::Shell, "c", "as sh (bash(1), INVOCATION)"},
    {"dash", CodeRole::Shell, "c", "as sh (dash(1))"},
    {"zsh", CodeRole::Shell, "c", "as sh (zshoptions(1), SHIN_STDIN)"},
    {"ksh", CodeRole::Shell, "c", "as sh (ksh(1))"},
    {"ash", CodeRole::Shell, "c", "as sh (busybox ash)"},
    {"fish", CodeRole::Shell, "c", "reads commands from standard input without operands (fish(1))"},
    {"python", CodeRole::Interpreter, "cm", "runs standard input without operands or with - (python(1))"},
    {"python2", CodeRole::Interpreter, "cm", "as python"},
    {"python3", CodeRole::Interpreter, "cm", "as python"},
    {"perl", CodeRole::Interpreter, "eE", "runs the program on standard input without operands (perlrun(1))"},
    {"ruby", CodeRole::Interpreter, "e", "runs the program on standard input without operands (ruby(1))"},
    {"node", CodeRole::Interpreter, "ep", "runs the program on standard input without operands (node(1))"},
    {"php", CodeRole::Interpreter, "r", "runs the program on standard input without operands (php(1))"},
    {"pwsh", CodeRole::Interpreter, "c", "runs commands from standard input with -Command - (pwsh -?)"},
    {"eval", CodeRole::Evaluator, "", "runs its arguments as shell code (bash(1), SHELL BUILTIN COMMANDS)"},
    {"source", CodeRole::Evaluator, "", "runs the file it names in the current shell (bash(1))"},
    {".", CodeRole::Evaluator, "", "as source (sh(1p), dot)"},
    {"iex", CodeRole::Evaluator, "", "PowerShell's Invoke-Expression alias"},
}};

}  // namespace

const CodeTool* code_tool(std::string_view name) noexcept {
    for (const CodeTool& tool : kCodeTools)
        if (tool.name == name) return &tool;
    return nullptr;
}

}  // namespace quorvane::scan
