// The constructs the marker scripts are built from: every construct that
// changes where shell commands begin and end, each written once as a
// template. One table; rows in the order: leaves, statements (simple lists
// first, then line breaks and comments, quotes, substitutions, compound
// commands, heredocs), heredoc delimiter spellings, heredoc body lines.
//
// Holes in a template:
//   %n         the marker's number (leaf rows only)
//   %m         a marker command
//   %d         a marker command written where bash reads it as data only
//              (a heredoc body line, a quoted string)
//   %e         a marker command in a heredoc body's substitution: data when
//              the heredoc's delimiter is quoted
//   %J         the heredoc's end word split by a line continuation
//   %1 %2 %3   a statement: a leaf or another construct
//   %l         a statement on one line (no line break in it)
//   %b         a heredoc body line (a BodyLine row)
//   %D %E      the start delimiter word and the end line of a heredoc
//   %F %G      the same for a second heredoc on the line
//   %Q         the start delimiter 'EOF' (ended by %E), as agents write it
#pragma once

#include <cstdint>
#include <string_view>

namespace fuzz {

enum class ConstructKind : std::uint8_t {
    Leaf,       // a command: a marker when it holds %n
    Statement,  // a construct holding statements
    Delimiter,  // a heredoc delimiter word as written (`text`) and its end line (`end`)
    BodyLine,   // a line of a heredoc body
};

struct Construct {
    ConstructKind kind;
    std::string_view name;
    std::string_view text;
    std::string_view end = {};  // Delimiter rows: the line that ends the body
    bool quoted = false;        // Delimiter rows: the body is not expanded
};

inline constexpr Construct kConstructs[] = {
    // Leaves: the markers, and commands that do nothing.
    {ConstructKind::Leaf, "echo", "echo M%n"},
    {ConstructKind::Leaf, "printf", "printf 'M%s\\n' %n"},
    {ConstructKind::Leaf, "true", "true"},
    {ConstructKind::Leaf, "colon", ":"},

    // Lists and pipelines.
    {ConstructKind::Statement, "sequence", "%1; %2"},
    {ConstructKind::Statement, "and", "%1 && %2"},
    {ConstructKind::Statement, "or", "! %1 || %2"},
    {ConstructKind::Statement, "background", "%1 & %2"},
    {ConstructKind::Statement, "background-end", "%l &"},
    {ConstructKind::Statement, "pipe", "%1 | %2"},
    {ConstructKind::Statement, "pipe-stderr", "%1 |& %2"},
    {ConstructKind::Statement, "pipe-three", "%l | %l | %l"},
    {ConstructKind::Statement, "negated", "! %1"},
    {ConstructKind::Statement, "time", "time %1"},
    {ConstructKind::Statement, "time-p", "time -p %l"},
    {ConstructKind::Statement, "redirect-out", "%l > /dev/null"},
    {ConstructKind::Statement, "redirect-wrap", "%l | %l 2>/dev/null"},

    // Line breaks, continuations, comments, blank lines and CR.
    {ConstructKind::Statement, "newline", "%1\n%2"},
    {ConstructKind::Statement, "crlf", "%1\r\n%2"},
    {ConstructKind::Statement, "blank-lines", "%1\n\n\n%2"},
    {ConstructKind::Statement, "blank-cr-line", "%1\n\r\n%2"},
    {ConstructKind::Statement, "after-pipe-newline", "%l |\n%l"},
    {ConstructKind::Statement, "after-and-newline", "%l &&\n\n%l"},
    {ConstructKind::Statement, "continuation", "%l \\\n&& %l"},
    {ConstructKind::Statement, "continuation-crlf", "%l \\\r\n&& %l"},
    {ConstructKind::Statement, "continuation-args", "echo \\\nM%n\n%1"},
    {ConstructKind::Statement, "backslash-cr", "%l \\\r\n%l"},
    {ConstructKind::Statement, "comment-after-semicolon", "%l; # %m | x\n%2"},
    {ConstructKind::Statement, "comment-after-pipe", "%l | # note\n%l"},
    {ConstructKind::Statement, "comment-line", "# %m\n%1"},
    {ConstructKind::Statement, "comment-crlf", "%l # note\r\n%2"},
    {ConstructKind::Statement, "comment-in-substitution", "echo $(# note\n%1\n)"},
    {ConstructKind::Statement, "hash-in-word", "echo a#b; %1"},
    {ConstructKind::Statement, "hash-after-continuation", "echo\\\n#; %1"},
    {ConstructKind::Statement, "hash-after-continuation-word", "echo a\\\n#b; %1"},
    {ConstructKind::Statement, "escaped-newline-word", "echo ok\n\\%l"},

    // Quotes spanning lines, and ANSI-C quoting.
    {ConstructKind::Statement, "single-quote-lines", "echo 'a\n%d\nb'; %1"},
    {ConstructKind::Statement, "double-quote-lines", "echo \"a\n$(%1)\nb\""},
    {ConstructKind::Statement, "ansi-c-lines", "echo $'a\\n%d\n'; %1"},
    {ConstructKind::Statement, "ansi-c-escaped-quote", "echo $'it\\'s'; %1"},
    {ConstructKind::Statement, "ansi-c-then-heredoc", "echo $'x\\''\n%1"},
    {ConstructKind::Statement, "quote-then-comment", "echo \"#\" '#' # %m\n%1"},

    // Bytes that are not UTF-8.
    {ConstructKind::Statement, "invalid-after-semicolon", "echo $(%l;\xff)"},
    {ConstructKind::Statement, "invalid-in-subshell", "( %l; : \xff; %l )"},
    {ConstructKind::Statement, "invalid-in-word", "echo $(%l \xff)"},

    // Substitutions, arithmetic, arrays.
    {ConstructKind::Statement, "command-substitution", "echo $(%1)"},
    {ConstructKind::Statement, "substitution-lines", "x=$(\n%1\n)"},
    {ConstructKind::Statement, "backquote", "echo `%l`"},
    {ConstructKind::Statement, "process-substitution", "true <(%1) >(%1)"},
    {ConstructKind::Statement, "substitution-case", "echo $(case x in x) %1;; esac)"},
    {ConstructKind::Statement, "substitution-case-paren", "echo $(case x in (x) %1;; esac)"},
    {ConstructKind::Statement, "substitution-in-quotes", "echo \"$(%1)\" '$(%d)'"},
    {ConstructKind::Statement, "arithmetic", "echo $((1 + 2)); %1"},
    {ConstructKind::Statement, "arithmetic-substitution", "echo $(( $(%1 >/dev/null; echo 1) + 1 ))"},
    {ConstructKind::Statement, "arithmetic-command", "(( 1 )) && %1"},
    {ConstructKind::Statement, "parameter-default", "echo ${x:-$(%1)}"},
    {ConstructKind::Statement, "array", "a=(x $(%1) y)\n%2"},
    {ConstructKind::Statement, "array-lines", "a=(\n1\n2\n); %1"},
    {ConstructKind::Statement, "assignment-prefix", "x=1 %l"},
    {ConstructKind::Statement, "here-string", "cat <<< \"$(%1)\" >/dev/null"},

    // Compound commands and functions.
    {ConstructKind::Statement, "brace", "{ %1; %2; }"},
    {ConstructKind::Statement, "brace-lines", "{\n%1\n}"},
    {ConstructKind::Statement, "subshell", "( %1; %2 )"},
    {ConstructKind::Statement, "subshell-lines", "(\n%1\n)"},
    {ConstructKind::Statement, "function", "f() { %1; }\nf"},
    {ConstructKind::Statement, "function-keyword", "function g {\n%1\n}\ng"},
    {ConstructKind::Statement, "function-unused", "h() { %1; }"},
    {ConstructKind::Statement, "if", "if %1; then %2; else %3; fi"},
    {ConstructKind::Statement, "if-lines", "if %1\nthen\n%2\nfi"},
    {ConstructKind::Statement, "for", "for i in 1; do %1; done"},
    {ConstructKind::Statement, "for-arithmetic", "for ((i = 0; i < 1; i++)); do %1; done"},
    {ConstructKind::Statement, "while", "while ! true; do %1; done; %2"},
    {ConstructKind::Statement, "until", "until %1; do %2; break; done"},
    {ConstructKind::Statement, "case", "case x in x) %1;; *) %2;; esac"},
    {ConstructKind::Statement, "case-continue", "case x in x) %1;;& *) %2;; esac"},
    {ConstructKind::Statement, "case-fallthrough", "case x in x) %1;& y) %2;; esac"},
    {ConstructKind::Statement, "coproc", "coproc %l\nwait"},
    {ConstructKind::Statement, "coproc-named", "coproc NAME { %1; }\nwait"},
    {ConstructKind::Statement, "test-command", "[[ -n x ]] && %1"},

    // Heredocs.
    {ConstructKind::Statement, "heredoc", "cat <<%D\n%b\n%E\n%1"},
    {ConstructKind::Statement, "heredoc-dash", "cat <<-%D\n\t%b\n\t%E\n%1"},
    {ConstructKind::Statement, "heredoc-and", "cat <<%D && %l\n%b\n%E"},
    {ConstructKind::Statement, "heredoc-or", "! cat <<%D || %l\n%b\n%E"},
    {ConstructKind::Statement, "heredoc-semicolon", "cat <<%D ; %l\n%b\n%E"},
    {ConstructKind::Statement, "heredoc-ampersand", "cat <<%D & %l\n%b\n%E\nwait"},
    {ConstructKind::Statement, "heredoc-pipe", "cat <<%D | cat\n%b\n%E\n%1"},
    {ConstructKind::Statement, "heredoc-after-pipe", "%l | cat <<%D\n%b\n%E"},
    {ConstructKind::Statement, "heredoc-redirect-first", "cat > /dev/null <<%D\n%b\n%E\n%1"},
    {ConstructKind::Statement, "heredoc-two", "cat <<%D; cat <<%F\n%b\n%E\n%b\n%G\n%1"},
    {ConstructKind::Statement, "heredoc-two-one-command", "cat <<%D /dev/stdin <<%F\n%b\n%E\n%b\n%G\n%1"},
    {ConstructKind::Statement, "heredoc-substitution", "echo \"$(cat <<%D\n%b\n%E\n)\"; %1"},
    {ConstructKind::Statement, "heredoc-assignment", "x=$(cat <<%D\n%b\n%E\n)\n%1"},
    {ConstructKind::Statement, "heredoc-in-brace", "{ cat <<%D\n%b\n%E\n}; %1"},
    {ConstructKind::Statement, "heredoc-and-background", "cat > /dev/null <<%D && %l &\n%b\n%E\nwait"},
    {ConstructKind::Statement, "heredoc-and-semicolon", "cat <<%D && %l;\n%b\n%E"},
    {ConstructKind::Statement, "heredoc-pipe-background", "cat <<%D | %l &\n%b\n%E\nwait"},
    {ConstructKind::Statement, "heredoc-or-semicolon", "! cat <<%D || %l ;\n%b\n%E"},
    {ConstructKind::Statement, "heredoc-comment", "cat <<%D # %m\n%b\n%E\n%1"},
    {ConstructKind::Statement, "heredoc-semicolon-comment", "cat <<%D; %l # note\n%b\n%E"},
    {ConstructKind::Statement, "heredoc-continued", "cat <<%D && %l \\\n&& %l\n%b\n%E"},
    {ConstructKind::Statement, "heredoc-start-continued", "cat <<%D\\\n\n%b\n%E\n%1"},
    {ConstructKind::Statement, "heredoc-start-continued-list", "cat <<%D\\\n && %l\n%b\n%E"},
    // The multi-line forms agents send.
    {ConstructKind::Statement, "agent-write-file", "cat > /dev/null <<%Q\n%b\n%b\n%E\n%1"},
    {ConstructKind::Statement, "agent-write-file-and", "cat > /dev/null <<%Q && %l\n%b\n%b\n%E"},
    {ConstructKind::Statement, "agent-python-stdin", "python3 - <<%Q\n%b\n%b\n%E\n%1"},
    {ConstructKind::Statement, "agent-commit-message",
     "git --git-dir=/nonexistent commit -m \"$(cat <<%Q\n%b\n\n%b\n%E\n)\"\n%1"},

    // Heredoc delimiter spellings: the word as written, the line ending the body.
    {ConstructKind::Delimiter, "plain", "EOF", "EOF"},
    {ConstructKind::Delimiter, "single-quoted", "'EOF'", "EOF", true},
    {ConstructKind::Delimiter, "double-quoted", "\"EOF\"", "EOF", true},
    {ConstructKind::Delimiter, "double-quotes-inside", "E\"O\"F", "EOF", true},
    {ConstructKind::Delimiter, "single-quotes-inside", "E'O'F", "EOF", true},
    {ConstructKind::Delimiter, "quoted-tail", "EO\"F\"", "EOF", true},
    {ConstructKind::Delimiter, "quoted-head", "\"E\"OF", "EOF", true},
    {ConstructKind::Delimiter, "two-quotings", "'E'\"O\"F", "EOF", true},
    {ConstructKind::Delimiter, "quotes-in-name", "N\"O\"TE", "NOTE", true},
    {ConstructKind::Delimiter, "backslash-first", "\\EOF", "EOF", true},
    {ConstructKind::Delimiter, "backslash-inside", "E\\OF", "EOF", true},
    {ConstructKind::Delimiter, "backslashes", "\\E\\O\\F", "EOF", true},
    {ConstructKind::Delimiter, "spaced", " EOF", "EOF"},

    // Heredoc body lines.
    {ConstructKind::BodyLine, "text", "some text"},
    {ConstructKind::BodyLine, "command-text", "%d"},
    {ConstructKind::BodyLine, "command-text-continued", "%d \\\n%d"},
    {ConstructKind::BodyLine, "rm-text", "rm -rf ./never-there; %d"},
    {ConstructKind::BodyLine, "substitution", "$(%e)"},
    {ConstructKind::BodyLine, "backquote-in-body", "x `%e` y"},
    {ConstructKind::BodyLine, "delimiter-prefix", "EOFX"},
    {ConstructKind::BodyLine, "delimiter-spaced", "EOF "},
    {ConstructKind::BodyLine, "quoted-delimiter", "E\"O\"F"},
    {ConstructKind::BodyLine, "empty", ""},
    {ConstructKind::BodyLine, "joined-delimiter", "%J"},
    {ConstructKind::BodyLine, "continued-line", "x \\"},
};

}  // namespace fuzz
