// Parsing a command string into simple commands, the connectors between them
// and the anomalies of the input. Every text is an exact slice of the input:
// nothing is unquoted, expanded or normalised.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "quorvane/model.hpp"

namespace quorvane {

enum class ShellOperator : std::uint8_t { Pipe, And, Or, Sequence, Background };

// The parser's records are views into the command string handed to
// parse_command; the caller keeps that string alive while it uses them.
struct Argument {
    std::string_view text;
    bool operator==(const Argument&) const = default;
};

struct Redirection {
    std::string_view target;
    bool operator==(const Redirection&) const = default;
};

struct SimpleCommand {
    std::string_view text;
    std::optional<std::string_view> executable;
    std::vector<Argument> arguments;
    std::vector<Redirection> redirections;
    bool operator==(const SimpleCommand&) const = default;
};

enum class AnomalyKind : std::uint8_t { ControlCharacters, UnicodeWhitespace, AnsiCQuoting, ParseError };

struct ParseAnomaly {
    AnomalyKind kind;
    std::string_view message;  // ParseError only; a constant text
    bool operator==(const ParseAnomaly&) const = default;
};

inline constexpr std::string_view kErrorNodesMessage = "parse tree contains error nodes";
inline constexpr std::string_view kNoTreeMessage = "tree-sitter parse returned None";

struct ParsedCommand {
    std::vector<SimpleCommand> commands;  // never empty
    std::vector<ShellOperator> operators;
    std::vector<ParseAnomaly> anomalies;
};

// Never fails for any input. Throws std::runtime_error("failed to set
// tree-sitter-bash language") only when the grammar cannot be loaded, a
// defect of the build.
ParsedCommand parse_command(std::string_view source);

ParseConfidence parse_confidence(const ParsedCommand& parsed) noexcept;

// The script texts nested in a command string that the walk does not turn
// into commands: the insides of command and process substitutions, the
// statements in the bodies of compound constructs and subshells, statements
// the grammar nests in a heredoc redirect, and a pipeline or list wrapped by
// a redirection. Slices of the source in source order; code nested further
// inside one of them is not listed (it is found in that text).
std::vector<std::string_view> nested_scripts(std::string_view source);

// parse_command, and from the same parse the nested scripts when `wanted`
// holds for the source and its commands (`nested` stays empty otherwise).
struct NestedRequest {
    bool (*wanted)(std::string_view source, const ParsedCommand& parsed);
    std::vector<std::string_view>& nested;
};
ParsedCommand parse_command(std::string_view source, const NestedRequest& request);

}  // namespace quorvane
