// The Bash language the engine parses with.
#pragma once

#include <tree_sitter/api.h>

namespace quorvane::parser {

// The grammar's language with the actions of every parse state in one row
// indexed by symbol, written at build time: the same action for every state
// and symbol as the grammar's own tables, so the same trees, found without
// searching a compressed row. Static: nothing is built at run time.
const TSLanguage* bash_language();

}  // namespace quorvane::parser
