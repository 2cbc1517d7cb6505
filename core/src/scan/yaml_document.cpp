// YAML loading and scalar positions for the readers of CI files.
#include "yaml_document.hpp"

#include <string>

namespace quorvane::scan {

namespace {

// Where a document opens with ",", or npos. yaml-cpp (0.7) loops for ever on
// such a document, and it is not YAML: "," cannot start a node outside a flow
// collection. A document opens after the start of the text and after each
// "---" or "..." line, past blank, comment and directive lines, the "---"
// itself and the node's properties (&anchor, !tag).
std::size_t comma_opening_a_document(std::string_view text) {
    bool opening = true;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        std::string_view line = text.substr(start, end - start);
        const std::size_t line_start = start;
        start = end + 1;
        const bool marker = line.starts_with("---") || line.starts_with("...");
        if (marker && (line.size() == 3 || line[3] == ' ' || line[3] == '\t' || line[3] == '\r')) {
            opening = true;
            if (line.starts_with("...")) continue;
            line.remove_prefix(3);
        } else if (!opening) {
            continue;
        }
        std::size_t i = 0;
        for (;;) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
            if (i < line.size() && (line[i] == '&' || line[i] == '!')) {
                while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
                continue;
            }
            break;
        }
        if (i >= line.size() || line[i] == '#' || (line[i] == '%' && !marker)) continue;
        if (line[i] == ',') return line_start + static_cast<std::size_t>(line.data() - text.data() - line_start) + i;
        opening = false;
    }
    return std::string_view::npos;
}

}  // namespace

std::vector<YAML::Node> load_yaml(std::string_view text) {
    if (const std::size_t comma = comma_opening_a_document(text); comma != std::string_view::npos) {
        const SourcePosition at = position_in(text, comma);
        throw SourceError("not valid YAML (line " + std::to_string(at.line) + ", column " + std::to_string(at.column) +
                          "): a document starts with ','");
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

YAML::Node yaml_child(const YAML::Node& node, std::string_view key) {
    if (!node.IsMap()) return YAML::Node(YAML::NodeType::Undefined);
    for (auto it = node.begin(); it != node.end(); ++it)
        if (it->first.IsScalar() && it->first.Scalar() == key) return it->second;
    return YAML::Node(YAML::NodeType::Undefined);
}

namespace {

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
        out.append(value, node_origin);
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
            out.append(value, node_origin);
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
            if (out.empty()) out.append(std::string_view(value).substr(cursor, gap - cursor), node_origin);
            else out.append_synthetic(std::string_view(value).substr(cursor, gap - cursor));
        }
        const std::size_t line_start = begin == 0 ? 0 : file.rfind('\n', begin - 1) + 1;
        out.append(std::string_view(value).substr(gap, common), {line, begin - line_start + 1});
        cursor = gap + common;
    }
    if (cursor < value.size()) {
        if (out.empty()) out.append(std::string_view(value).substr(cursor), node_origin);
        else out.append_synthetic(std::string_view(value).substr(cursor));
    }
    return out;
}

}  // namespace quorvane::scan
