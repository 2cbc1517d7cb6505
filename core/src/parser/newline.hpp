// Misplaced newlines: where tree-sitter-bash parses through an unquoted
// newline that ends a simple command in bash.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

namespace quorvane::parser {

// The replacement that ends a command at a misplaced newline: one byte, so
// every offset of the text stays valid.
inline constexpr char kNewlineRepair = ';';

// True when the LF at position `at` of text is a line continuation: an odd
// number of backslashes stands right before it. A backslash before CR LF
// quotes the CR, and bash ends the line at the LF.
bool is_continuation(std::string_view text, std::size_t at) noexcept;

// One misplaced newline to end: the LF at `at`, and where the comment that
// the LF ends starts (`at` when no comment ends there). The comment is
// blanked with the LF replaced, or the ";" would be commented out.
struct MisplacedNewline {
    std::uint32_t at;
    std::uint32_t comment_start;
};

// The misplaced newlines of a tree parsed from text: LF bytes inside the span
// of a command (also a declaration or unset command, and a redirection) that
// lie outside every quote, heredoc body (with the line end before it),
// substitution, subshell, brace group, array and $((...)) or ${...}
// expansion inside it and are no line continuation. Returns the first such
// LF of each command that holds one, in ascending order; empty when there is
// none. Costs one pass over the nodes that hold an LF, nothing when text
// holds no LF.
std::vector<MisplacedNewline> misplaced_newlines(TSNode root, std::string_view text);

}  // namespace quorvane::parser
