// The parse entry with its tree-sitter parse step passed in, so the path
// taken when tree-sitter yields no tree can be exercised.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "parser/parser.hpp"
#include "parser/trace.hpp"

// tree-sitter's opaque handles, as its C interface declares them.
struct TSParser;
struct TSTree;

namespace quorvane::parser {

// Parses the whole source with the given parser; returns the tree or null.
using ParseStep = TSTree* (*)(TSParser* parser, std::string_view source);

// The parse step parse_command uses.
TSTree* parse_whole_source(TSParser* parser, std::string_view source);

// The parse of parse_command with the given parse step (used again for every
// re-parse of the newline repair); trace, when given, learns which mends of
// the walk shaped the result.
ParsedCommand parse_command_with(std::string_view source, ParseStep parse, WalkTrace* trace = nullptr,
                                 const NestedRequest* nested = nullptr);

// The nested scripts (nested_scripts) of a tree of source, the one the walk
// went over.
std::vector<std::string_view> nested_scripts_of(TSTree* tree, std::string_view source);

// What the repairs of the text to parse did.
struct RepairFacts {
    bool newline = false;  // misplaced newlines were ended
    bool heredoc = false;  // heredoc start lines were rewritten
    bool coproc = false;   // coproc keywords were blanked
    bool prefix = false;   // ! or time before a compound command was blanked
    bool joined = false;   // a # that a line continuation joins to a word was made part of it
    bool unsettled = false;  // the rewrites did not settle within the round limit, or no rewrite reads the text as bash does
};

// The tree parse_command walks for source: the parse with its repairs, the
// node offsets valid in source. Owned by the caller; null when tree-sitter
// yields none.
TSTree* parse_repaired(std::string_view source, RepairFacts* facts = nullptr);

// How many commands of the tree that the parse of source is walked over (after
// the newline repair) still hold a misplaced newline; always 0 unless a
// re-parse yields no tree. For the fuzz invariants and the tests.
std::size_t misplaced_newlines_left(std::string_view source);

}  // namespace quorvane::parser
