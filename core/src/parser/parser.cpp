// Placeholder until the tree-sitter walk lands: the whole input as one command.
#include "quorvane/parser.hpp"

namespace quorvane {

ParsedCommand parse_command(std::string_view source) {
    ParsedCommand parsed;
    parsed.commands.push_back(SimpleCommand{source, std::nullopt, {}, {}});
    return parsed;
}

ParseConfidence parse_confidence(const ParsedCommand&) noexcept { return ParseConfidence::Full; }

}  // namespace quorvane
