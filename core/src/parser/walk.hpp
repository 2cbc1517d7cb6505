// The walk of a tree-sitter-bash syntax tree into simple commands and the
// connectors between them.
#pragma once

#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "parser/parser.hpp"
#include "parser/trace.hpp"

namespace quorvane::parser {

// Walks the node under the cursor (normally the root) and appends what it
// finds. The walk keeps its own stack, so no nesting depth exhausts the call
// stack. The cursor is left on the node it started from. The node texts are
// sliced from source, which must have the length of the parsed text.
void walk(TSTreeCursor& cursor, std::string_view source, std::vector<SimpleCommand>& commands,
          std::vector<ShellOperator>& operators, WalkTrace* trace = nullptr);

}  // namespace quorvane::parser
