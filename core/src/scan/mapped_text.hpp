// A text put together from pieces of a file, each piece remembering where in
// the file it came from, so that an offset of the text maps back to a line
// and column of the file; and the readers' shared steps over such texts.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/scan.hpp"

namespace quorvane::scan {

class MappedText {
public:
    // Appends text that starts at `origin` in the file; its later lines, if
    // any, start at column 1 of the following lines.
    void append(std::string_view piece, SourcePosition origin);
    // Appends text that stands for something in the file without being it
    // (a replacement word); it maps to where the last piece ended.
    void append_synthetic(std::string_view piece);
    // Appends text that all maps to one place of the file (text read from
    // there that cannot be followed through the file character by character).
    void append_at(std::string_view piece, SourcePosition origin);
    void push_back(char c, SourcePosition origin) { append(std::string_view(&c, 1), origin); }
    // Appends the opaque word in place of `original` (a CI expression, a
    // make reference) written at `origin`.
    void append_opaque(std::string_view original, SourcePosition origin);
    // Appends source.text()[begin, end) with the places it has in `source`.
    void append_from(const MappedText& source, std::size_t begin, std::size_t end);

    const std::string& text() const noexcept { return text_; }
    bool empty() const noexcept { return text_.empty(); }
    SourcePosition position_of(std::size_t offset) const noexcept;

private:
    struct Anchor {
        std::size_t offset;
        SourcePosition origin;
        bool synthetic;
    };
    struct Opaque {
        std::size_t offset;
        std::string original;
    };
    std::string text_;
    std::vector<Anchor> anchors_;
    std::vector<Opaque> opaque_;

public:
    // The originals of the opaque words in [begin, end), in order.
    std::vector<std::string> originals(std::size_t begin, std::size_t end) const;
    // The command of text()[begin, begin + length) at its place.
    SourceCommand command(std::size_t begin, std::size_t length, bool zsh) const;
};

// The position of a byte offset of a file's text.
SourcePosition position_in(std::string_view text, std::size_t offset) noexcept;

// One complete command of a script: a statement that begins on its own line
// and ends at a line break outside every quote, compound command, here
// document and continuation (statements.cpp).
struct Statement {
    std::size_t offset;
    std::size_t length;
};
std::vector<Statement> split_statements(std::string_view script);

// The statements of a script, each as a command at its place in the file.
void add_statements(const MappedText& script, bool zsh, std::vector<SourceCommand>& out);

// The word that replaces an expression of the CI system or a make variable:
// a plain word, so that the command around it keeps its shape and nothing is
// read into the value.
inline constexpr std::string_view kOpaqueWord = "QUORVANE_OPAQUE";

// An expression of a context others control, written into a script.
struct ContextUse {
    std::string expression;  // the whole ${{ ... }}
    std::string context;     // the part others control, e.g. github.event.issue.title
    SourcePosition position;
};

// Replaces each ${{ ... }} of a workflow script by the opaque word, keeping
// the mapping; lists the expressions that read a context others control
// (injection_contexts.cpp).
MappedText replace_expressions(const MappedText& script, std::vector<ContextUse>* uses);

// The template syntax of a CI system: text from `open` to the first `close`
// after it is the system's own, replaced before the shell reads the script.
// `names_only`: only when what lies between is a name ([A-Za-z0-9_.-],
// Azure's $(name) macros, which would otherwise be command substitutions).
// `heads`: only when what lies between starts with one of them (when any).
struct TemplateSyntax {
    std::string_view open;
    std::string_view close;
    bool names_only = false;
    std::span<const std::string_view> heads = {};
};

// Replaces each piece of template syntax by the opaque word, keeping the
// mapping.
MappedText replace_templates(const MappedText& script, std::span<const TemplateSyntax> syntax);

// The command an argument vector runs with no shell: its words joined by
// spaces, each word that holds more than letters, digits and _./=:@%+,- in
// single quotes; the script itself when the words are a shell with -c. The
// command starts where the first word does.
void add_argv(std::span<const MappedText> words, std::span<const TemplateSyntax> syntax,
              std::vector<SourceCommand>& out);

// One line of a file read line by line.
struct Line {
    std::string_view text;  // without the line break (and a trailing \r)
    std::size_t number;     // 1-based
};
std::vector<Line> split_lines(std::string_view text);

// The context others control that an expression reads, or empty.
std::string outsider_context_of(std::string_view expression);

// Whether a context others control is one only a caller sets (inputs.*,
// github.event.inputs.*).
bool is_input_context(std::string_view context) noexcept;

}  // namespace quorvane::scan
