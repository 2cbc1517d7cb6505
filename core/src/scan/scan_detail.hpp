// The scan's internal steps: the findings of a command and the tables they
// read, stable fingerprints, and the walk over files.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/scan.hpp"

namespace quorvane {
struct ParsedCommand;
}

namespace quorvane::scan {

// The findings of one command and of the scripts nested in it, at their
// places in the file (command_findings.cpp). `parsed` is the parse of
// command.text with its nested scripts in `nested`.
std::vector<Finding> command_findings(const SourceCommand& command, const ParsedCommand& parsed,
                                      const std::vector<std::string_view>& nested);

// What a program does with a download (code_tools.cpp).
enum class CodeRole : std::uint8_t { Downloader, Shell, Interpreter, Evaluator };
struct CodeTool {
    std::string_view name;
    CodeRole role;
    std::string_view code_options;  // short options whose argument is the program (-c, -e)
    std::string_view source;
};
const CodeTool* code_tool(std::string_view name) noexcept;

// Spellings that turn TLS checks off (tls_switches.cpp).
enum class TlsForm : std::uint8_t {
    Option,         // the argument is the spelling, or starts with it and "="
    ShortLetter,    // a single-dash cluster holding the letter
    ConfigFalse,    // the key set to false/0/no/off: "-c KEY=false", "config [set] KEY false", "--KEY=false"
    Variable,       // an assignment of the variable to any non-empty value
    VariableFalse,  // an assignment of the variable to 0 or false
};
struct TlsSwitch {
    std::string_view tool;
    TlsForm form;
    std::string_view spelling;
    std::string_view source;
};
std::span<const TlsSwitch> tls_switches() noexcept;

// Parts of variable names that mark secrets (secret_names.cpp).
struct SecretPart {
    std::string_view part;
    std::string_view reason;
};
bool is_secret_name(std::string_view name);

// 16 hexadecimal digits over the rule, the file's path in the repository,
// the text with its white space runs made one space, and how many equal ones
// came before it in the file: no line number, so that edits elsewhere leave it
// alone.
std::string fingerprint(std::string_view rule_id, std::string_view relative_path, std::string_view text,
                        std::size_t occurrence);

// The text with runs of white space made one space and the ends trimmed.
std::string normalized_text(std::string_view text);

struct WalkedFile {
    std::string path;           // to open and to show
    std::string relative_path;  // to the repository root
};

struct WalkCallbacks {
    std::function<void(const WalkedFile&)> file;
    std::function<void(std::string_view path, std::string_view message)> problem;
};

// The path made absolute, "." and ".." resolved in its text.
std::string absolute_path(std::string_view path);

// Walks one path (a file or a directory) under its repository root.
void walk_path(const std::string& path, const std::string& root, const ScanOptions& options,
               const WalkCallbacks& callbacks);

}  // namespace quorvane::scan
