// YAML loading and scalar positions for the readers of CI files.
#include "yaml_document.hpp"

#include <cctype>
#include <string>

#include "text/utf8.hpp"

namespace quorvane::scan {

namespace {

// Where a "," stands outside flow collections and outside plain scalars, or
// npos: where a token may start (at the start of a line's content, after an
// indicator, a quoted scalar, a flow collection, an alias or a property).
// That is not YAML ("," separates the entries of flow collections only), and
// yaml-cpp (0.7) loops for ever on many such texts. Quotes, comments and
// block scalars are followed as far as it takes to tell; a "," inside a
// plain scalar ("a, b") is text.
std::size_t stray_comma(std::string_view text) {
    enum class After { Boundary, Plain, Closed };  // what the last token was
    int flow = 0;    // depth of [ and {
    char quote = 0;  // ' or " while inside a quoted scalar
    std::size_t block_indent = std::string_view::npos;  // inside a block scalar: the indentation it is deeper than
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        const std::string_view line = text.substr(start, end - start);
        const std::size_t line_start = start;
        start = end + 1;
        std::size_t indent = 0;
        while (indent < line.size() && line[indent] == ' ') ++indent;
        if (block_indent != std::string_view::npos) {
            if (line.find_first_not_of(" \t\r") == std::string_view::npos || indent > block_indent) continue;
            block_indent = std::string_view::npos;
        }
        std::size_t from = quote == 0 ? indent : 0;
        if ((line.starts_with("---") || line.starts_with("...")) && (line.size() == 3 || blank(line[3]))) {
            flow = 0;  // a document marker: the next node starts a document
            quote = 0;
            from = 3;
        }
        After after = After::Boundary;
        char last = 0;  // the last character outside quotes and blanks
        for (std::size_t i = from; i < line.size(); ++i) {
            const char c = line[i];
            if (quote != 0) {
                if (quote == '\'' && c == '\'' && i + 1 < line.size() && line[i + 1] == '\'') ++i;
                else if (quote == '"' && c == '\\') ++i;
                else if (c == quote) quote = 0, after = After::Closed, last = c;
                continue;
            }
            if (blank(c)) continue;
            if (c == '#' && (i == 0 || blank(line[i - 1]))) break;
            const bool token = after != After::Plain || flow > 0;  // a token may start here
            const bool spaced = i + 1 == line.size() || blank(line[i + 1]);
            if (c == ',') {
                if (flow == 0 && after != After::Plain) return line_start + i;
                after = flow > 0 ? After::Boundary : After::Plain;
            } else if ((c == '\'' || c == '"') && after != After::Plain) {
                quote = c;
            } else if ((c == '[' || c == '{') && token) {
                ++flow;
                after = After::Boundary;
            } else if ((c == ']' || c == '}') && flow > 0) {
                --flow;
                after = After::Closed;
            } else if (c == ':' && (spaced || (flow > 0 && i + 1 < line.size() && line[i + 1] == ','))) {
                after = After::Boundary;  // a key ends
            } else if ((c == '-' || c == '?') && spaced && after != After::Plain) {
                after = After::Boundary;
            } else if ((c == '&' || c == '!' || c == '*') && after != After::Plain) {
                // A property (&anchor, !tag) or an alias (*anchor, a whole
                // node): its name ends at a blank or a flow indicator.
                while (i + 1 < line.size() && std::string_view(" \t\r,[]{}").find(line[i + 1]) == std::string_view::npos)
                    ++i;
                after = c == '*' ? After::Closed : After::Boundary;
            } else if (flow > 0 && (c == ']' || c == '}')) {
                after = After::Closed;
            } else {
                after = After::Plain;
            }
            last = line[i];
        }
        const std::size_t bar = line.find_last_of("|>");
        if (quote == 0 && flow == 0 && bar != std::string_view::npos &&
            (last == '|' || last == '>' ||
             ((std::isdigit(static_cast<unsigned char>(last)) || last == '+' || last == '-') &&
              bar + 3 >= line.find_last_not_of(" \t\r"))))
            block_indent = indent;
    }
    return std::string_view::npos;
}

}  // namespace

std::vector<YAML::Node> load_yaml(std::string_view text) {
    // YAML is Unicode text (the scan hands readers valid UTF-8; yaml-cpp
    // loops for ever on some ill-formed sequences), of printable characters
    // (YAML 1.2, c-printable): no C0 control but tab, line feed and carriage
    // return, and no DEL.
    if (!text::is_valid_utf8(text)) throw SourceError("not valid YAML: not UTF-8 text");
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) {
            const SourcePosition at = position_in(text, i);
            throw SourceError("not valid YAML (line " + std::to_string(at.line) + ", column " +
                              std::to_string(at.column) + "): a control character");
        }
    }
    if (const std::size_t comma = stray_comma(text); comma != std::string_view::npos) {
        const SourcePosition at = position_in(text, comma);
        throw SourceError("not valid YAML (line " + std::to_string(at.line) + ", column " + std::to_string(at.column) +
                          "): ',' outside a flow collection");
    }
    try {
        return YAML::LoadAll(std::string(text));
    } catch (const YAML::Exception& error) {
        std::string message = "not valid YAML";
        if (!error.mark.is_null())
            message += " (line " + std::to_string(error.mark.line + 1) + ", column " +
                       std::to_string(error.mark.column + 1) + ")";
        if (!error.msg.empty()) message += ": " + error.msg;
        throw SourceError(message);
    }
}

// Compares keys by their text, passing over keys that are sequences or maps; of duplicate keys the
// first wins.
YAML::Node yaml_child(const YAML::Node& node, std::string_view key) {
    if (!node.IsMap()) return YAML::Node(YAML::NodeType::Undefined);
    for (auto it = node.begin(); it != node.end(); ++it)
        if (it->first.IsScalar() && it->first.Scalar() == key) return it->second;
    return YAML::Node(YAML::NodeType::Undefined);
}

namespace {

// Newline is left out, so skipping indentation or the blanks after a tag never leaves the line.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

void add_yaml_scripts(std::string_view file, const YAML::Node& node, std::span<const TemplateSyntax> syntax,
                      std::vector<SourceCommand>& out, int depth) {
    if (depth > 8 || node.Tag() == "!reference") return;
    if (node.IsScalar()) {
        const MappedText script = mapped_scalar(file, node);
        add_statements(syntax.empty() ? script : replace_templates(script, syntax), false, out);
    } else if (node.IsSequence()) {
        for (const YAML::Node& item : node) add_yaml_scripts(file, item, syntax, out, depth + 1);
    }
}

MappedText mapped_scalar(std::string_view file, const YAML::Node& scalar) {
    const std::string& value = scalar.Scalar();
    const YAML::Mark mark = scalar.Mark();
    MappedText out;
    const SourcePosition node_origin{static_cast<std::size_t>(mark.line + 1), static_cast<std::size_t>(mark.column + 1)};
    if (mark.is_null() || mark.pos < 0 || static_cast<std::size_t>(mark.pos) >= file.size()) {
        out.append_at(value, node_origin);
        return out;
    }
    std::size_t p = static_cast<std::size_t>(mark.pos);
    std::size_t line = node_origin.line;
    // Properties before the value: an anchor (&name) or a tag (!tag).
    while (p < file.size() && (file[p] == '&' || file[p] == '!')) {
        while (p < file.size() && !is_separator(file[p])) ++p;
        while (p < file.size() && is_space(file[p])) ++p;
    }
    std::size_t content = p;
    bool inline_start = true;  // the value starts on the line of its key
    if (p < file.size() && (file[p] == '|' || file[p] == '>')) {
        inline_start = false;
        const std::size_t newline = file.find('\n', p);
        if (newline == std::string_view::npos) {
            out.append_at(value, node_origin);
            return out;
        }
        content = newline + 1;
        ++line;
    } else if (p < file.size() && (file[p] == '"' || file[p] == '\'')) {
        ++content;
    }
    std::size_t cursor = 0;  // in the value
    bool first = true;
    for (std::size_t at = content; at < file.size() && cursor < value.size(); ++line, first = false) {
        const std::size_t newline = file.find('\n', at);
        const std::size_t end = newline == std::string_view::npos ? file.size() : newline;
        std::size_t begin = at;
        if (!first || !inline_start)
            while (begin < end && is_space(file[begin])) ++begin;
        at = newline == std::string_view::npos ? file.size() : newline + 1;
        if (begin == end) continue;
        std::size_t gap = cursor;
        while (gap < value.size() && is_separator(value[gap])) ++gap;
        std::size_t common = 0;
        while (begin + common < end && gap + common < value.size() && file[begin + common] == value[gap + common])
            ++common;
        if (common == 0) break;
        if (gap > cursor) {
            if (out.empty()) out.append_at(std::string_view(value).substr(cursor, gap - cursor), node_origin);
            else out.append_synthetic(std::string_view(value).substr(cursor, gap - cursor));
        }
        const std::size_t line_start = begin == 0 ? 0 : file.rfind('\n', begin - 1) + 1;
        out.append(std::string_view(value).substr(gap, common), {line, begin - line_start + 1});
        cursor = gap + common;
    }
    if (cursor < value.size()) {
        if (out.empty()) out.append_at(std::string_view(value).substr(cursor), node_origin);
        else out.append_synthetic(std::string_view(value).substr(cursor));
    }
    return out;
}

}  // namespace quorvane::scan
