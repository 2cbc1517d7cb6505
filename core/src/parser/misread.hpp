// Text that tree-sitter-bash reads otherwise than bash, and the rewrites of
// the same length that make the grammar read it as bash does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

namespace quorvane::parser {

enum class RepairKind : std::uint8_t {
    HeredocDelimiter,  // a delimiter word the grammar ends or unquotes otherwise
    HeredocSeparator,  // a ; or & after a heredoc's start delimiter
    HeredocEnd,        // a body line that only starts with the delimiter
    HeredocJoinedEnd,  // a body line that bash joins from continued lines into the delimiter
    JoinedWord,        // a # that a line continuation joins to the word before it
    Coproc,            // coproc (and the coprocess's name) before a compound command
    Prefix,            // ! and time in front of a compound command
    Unreadable,        // no rewrite: the text is read otherwise than bash reads it and stays a parse error
};

// `text` replaces the bytes of the text to parse from `at`.
struct TextRepair {
    std::uint32_t at;
    std::string text;
    RepairKind kind;
};

// The rewrites for a tree parsed from text, in ascending order:
// - HeredocDelimiter: a word with quotes inside (E"O"F, EO"F", "E"OF) that the
//   grammar ends elsewhere or unquotes otherwise: bash's delimiter (the word
//   with its quotes removed), single-quoted, padded with blanks to the word's
//   length. A word holding $, or a single quote or line break in its
//   delimiter, or too short for the two quotes, is left alone.
// - HeredocDelimiter also: an unquoted word holding a line continuation
//   (`<<EO\<LF>F`), which bash removes: the word without it, unquoted, padded
//   with blanks (the start line goes on after it, as in bash).
// - HeredocSeparator: a lone ; or & on a heredoc's start line where the
//   grammar finds an error (`cat <<EOF ; cmd`): `|`, which the grammar reads
//   there; the walk takes the connector from the source byte. A ; or & that
//   ends the line (blanks or a comment after it) becomes a blank, so the
//   body starts on the next line as in bash.
// - HeredocEnd: a line where the grammar ends a heredoc body that bash does
//   not end there (it only starts with the delimiter, or holds blanks before
//   it where bash allows none), and every later line of bash's body that the
//   grammar would end it at: the delimiter's first byte changed, so the body
//   goes on.
// - HeredocJoinedEnd: in the body of an unquoted delimiter, a line that bash
//   joins from continued lines (`EO\<LF>F`) into the delimiter, which ends the
//   body: the delimiter, a line break and blanks. A line bash joins to the
//   one before is no line start, and the grammar's end there is rewritten
//   as HeredocEnd.
// - JoinedWord: a comment the grammar starts right after a line
//   continuation inside a word (`echo\<LF>#;cmd`), where bash reads no comment:
//   the LF becomes `#` (quoted by the backslash), so the word goes on.
// - Coproc: `coproc` at the start of a command with a compound command after
//   it or after the coprocess's name, which the grammar reads as a command
//   named coproc and a stray `}`: blanks over coproc and the name, so the
//   compound command is walked (a simple command after coproc stays an
//   argument of coproc, which the decision layer looks through).
// - Prefix: `!` and `time` (with -p, --) in front of a compound command
//   (if, for, while, until, case, select, {, function, (( ), which the
//   grammar reads as a command named after the keyword: blanks, so the
//   compound command is walked.
// - Unreadable (empty text): a heredoc inside $( ) with a body line that is
//   the delimiter followed by `)`, where bash ends the body and the
//   substitution and the grammar reads on; no rewrite of the same length
//   says so, and the parse is kept as an error.
// Empty when nothing needs a rewrite; costs one pass over the tree, nothing
// when may_misread is false for the text.
std::vector<TextRepair> misread_repairs(TSNode root, std::string_view text);

// Whether the text holds anything misread_repairs looks for: "<<", "coproc",
// "time", "!" or a line continuation before "#".
bool may_misread(std::string_view text) noexcept;

inline constexpr char kHeredocSeparatorRepair = '|';

}  // namespace quorvane::parser
