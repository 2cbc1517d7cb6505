// The parse entry with its tree-sitter parse step passed in, so the path
// taken when tree-sitter yields no tree can be exercised.
#pragma once

#include <string_view>

#include "quorvane/parser.hpp"

// tree-sitter's opaque handles, as its C interface declares them.
struct TSParser;
struct TSTree;

namespace quorvane::parser {

// Parses the whole source with the given parser; returns the tree or null.
using ParseStep = TSTree* (*)(TSParser* parser, std::string_view source);

// The parse step parse_command uses.
TSTree* parse_whole_source(TSParser* parser, std::string_view source);

ParsedCommand parse_command_with(std::string_view source, ParseStep parse);

}  // namespace quorvane::parser
