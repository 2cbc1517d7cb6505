// A text put together from pieces of a file, each piece remembering where in
// the file it came from, so that an offset of the text maps back to a line
// and column of the file; and the readers' shared steps over such texts.
#pragma once

#include <cstddef>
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
    void push_back(char c, SourcePosition origin) { append(std::string_view(&c, 1), origin); }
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
    std::string text_;
    std::vector<Anchor> anchors_;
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

// Replaces each ${{ ... }} of a workflow script by the opaque word, keeping
// the mapping; lists the expressions that read an outsider-controlled context
// (injection_contexts.cpp).
MappedText replace_expressions(const MappedText& script, std::vector<ScriptInjection>* injections);

// One line of a file read line by line.
struct Line {
    std::string_view text;  // without the line break (and a trailing \r)
    std::size_t number;     // 1-based
};
std::vector<Line> split_lines(std::string_view text);

// The outsider-controlled context an expression reads, or empty.
std::string outsider_context_of(std::string_view expression);

}  // namespace quorvane::scan
