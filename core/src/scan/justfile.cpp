// justfiles (justfile, Justfile, .justfile, *.just), read line by line:
//
//   file       := { line }
//   line       := comment | attribute | setting | assignment | recipe | other
//   comment    := blanks? "#" ...                   (at the left margin)
//   attribute  := "[" ... "]"
//   assignment := ["export"] NAME ":=" VALUE; each "`" TEXT "`" of VALUE is a
//                 command whose output becomes the value
//   recipe     := ["@"] NAME { PARAMETER } ":" [ DEPENDENCIES ] line-end
//                 { body-line }
//   body-line  := INDENT ["@" | "-"] TEXT, INDENT spaces or tabs; blank lines
//                 inside the body belong to it; a line ending in "\" goes on
//                 to the next (the two are one command)
//
// "{{" ... "}}" is just's own interpolation, replaced before the shell reads
// the line: an opaque word ("{{{{" is a literal "{{"). Each body line is one
// command (just runs every line in a shell of its own), unless the body's
// first line is a shebang: then the body is one script, read when the
// shebang runs a POSIX shell and left out otherwise.
#include <array>
#include <cctype>
#include <string>

#include "mapped_text.hpp"
#include "readers.hpp"

namespace quorvane::scan {
namespace {

constexpr std::array<TemplateSyntax, 1> kSyntax = {{{"{{", "}}", false}}};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool is_name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

class Reader {
public:
    explicit Reader(std::string_view text) : lines_(split_lines(text)) {}

    SourceReading run() {
        std::size_t n = 0;
        while (n < lines_.size()) n = line(n);
        sort_and_deduplicate(reading_);
        return std::move(reading_);
    }

private:
    std::vector<Line> lines_;
    SourceReading reading_;

    static std::size_t indent(std::string_view text) {
        std::size_t i = 0;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        return i;
    }

    std::size_t line(std::size_t n) {
        const std::string_view text = lines_[n].text;
        if (text.empty() || indent(text) > 0 || text[0] == '#' || text[0] == '[') return n + 1;
        std::size_t i = text[0] == '@' ? 1 : 0;
        if (text.substr(0, 7) == "export ") i = 7;
        if (i >= text.size() || !is_name_start(text[i])) return n + 1;
        while (i < text.size() && is_name_char(text[i])) ++i;
        std::size_t j = i;
        while (j < text.size() && is_blank(text[j])) ++j;
        if (text.substr(j, 2) == ":=") {
            backticks(lines_[n], j + 2);
            return n + 1;
        }
        // A recipe: its header ends in ":" that is not ":=".
        const std::size_t colon = text.find(':', i);
        if (colon == std::string_view::npos || text.substr(colon, 2) == ":=") return n + 1;
        return body(n + 1);
    }

    void backticks(const Line& line, std::size_t from) {
        const std::string_view text = line.text;
        for (std::size_t open = text.find('`', from); open != std::string_view::npos;) {
            const std::size_t close = text.find('`', open + 1);
            if (close == std::string_view::npos) return;
            MappedText script;
            script.append(text.substr(open + 1, close - open - 1), {line.number, open + 2});
            add_statements(replace_templates(script, kSyntax), false, reading_.commands);
            open = text.find('`', close + 1);
        }
    }

    // The recipe body from line n; returns the line after it.
    std::size_t body(std::size_t n) {
        std::size_t end = n;
        while (end < lines_.size() && (lines_[end].text.find_first_not_of(" \t\r") == std::string_view::npos ||
                                       indent(lines_[end].text) > 0))
            ++end;
        std::size_t first = n;
        while (first < end && lines_[first].text.find_first_not_of(" \t\r") == std::string_view::npos) ++first;
        if (first == end) return end;
        const std::string_view head = lines_[first].text.substr(indent(lines_[first].text));
        if (head.starts_with("#!")) {
            const std::string_view shell = shebang_shell(head);
            if (shell.empty()) return end;
            MappedText script;
            for (std::size_t k = first + 1; k < end; ++k) {
                const std::string_view text = lines_[k].text;
                const std::size_t in = std::min(indent(text), indent(lines_[first].text));
                script.append(text.substr(in), {lines_[k].number, in + 1});
                script.append_synthetic("\n");
            }
            add_statements(replace_templates(script, kSyntax), shell == "zsh", reading_.commands);
            return end;
        }
        for (std::size_t k = first; k < end; ++k) {
            std::string_view text = lines_[k].text;
            std::size_t column = indent(text);
            if (column == text.size()) continue;
            while (column < text.size() && (text[column] == '@' || text[column] == '-')) ++column;
            if (column < text.size() && text[column] == '#') continue;  // a comment line of the recipe
            MappedText command;
            command.append(text.substr(column), {lines_[k].number, column + 1});
            while (!text.empty() && text.back() == '\\' && k + 1 < end) {
                command.append_synthetic("\n");
                text = lines_[++k].text;
                const std::size_t in = indent(text);
                command.append(text.substr(in), {lines_[k].number, in + 1});
            }
            const MappedText replaced = replace_templates(command, kSyntax);
            if (!replaced.empty()) reading_.commands.push_back(replaced.command(0, replaced.text().size(), false));
        }
        return end;
    }
};

}  // namespace

SourceReading read_justfile(std::string_view text) { return Reader(text).run(); }

}  // namespace quorvane::scan
