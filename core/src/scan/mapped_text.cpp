// Offsets of assembled texts back to the file, and the statements of a
// mapped script as commands.
#include "mapped_text.hpp"

#include <algorithm>

namespace quorvane::scan {

void MappedText::append(std::string_view piece, SourcePosition origin) {
    // One anchor per line, so that finding a position reads one line at most.
    std::size_t start = 0;
    while (start < piece.size()) {
        const std::size_t newline = piece.find('\n', start);
        const std::size_t end = newline == std::string_view::npos ? piece.size() : newline + 1;
        // The offset is taken before the text grows, so it names the part's first byte and anchors
        // stay in ascending order, which the binary searches in position_of and append_from need.
        anchors_.push_back({text_.size(), origin, false});
        text_.append(piece.substr(start, end - start));
        start = end;
        origin = {origin.line + 1, 1};
    }
}

void MappedText::append_synthetic(std::string_view piece) {
    if (piece.empty()) return;
    // The position is worked out before this anchor is added, so it comes from the preceding
    // piece, or is a default SourcePosition when the text is still empty.
    anchors_.push_back({text_.size(), position_of(text_.size()), true});
    text_.append(piece);
}

// Source must be another object, because adding to its own anchors_ could invalidate the iterators
// used here.
void MappedText::append_from(const MappedText& source, std::size_t begin, std::size_t end) {
    end = std::min(end, source.text_.size());
    if (begin >= end) return;
    auto it = std::upper_bound(source.anchors_.begin(), source.anchors_.end(), begin,
                               [](std::size_t value, const Anchor& anchor) { return value < anchor.offset; });
    // Steps back to the piece that holds begin: with anchors at 0, 5 and 9 and begin 6, the search
    // lands on 9 and this returns to 5.
    if (it != source.anchors_.begin()) --it;
    for (; it != source.anchors_.end() && it->offset < end; ++it) {
        const std::size_t from = std::max(begin, it->offset);
        const std::size_t next = it + 1 == source.anchors_.end() ? end : std::min(end, (it + 1)->offset);
        if (from >= next) continue;
        // A real piece may be cut in its middle, so its origin is recomputed at the cut; a
        // synthetic one has a single origin for all its bytes.
        anchors_.push_back({text_.size(), it->synthetic ? it->origin : source.position_of(from), it->synthetic});
        text_.append(source.text_, from, next - from);
    }
}

SourcePosition MappedText::position_of(std::size_t offset) const noexcept {
    if (anchors_.empty()) return {};
    auto it = std::upper_bound(anchors_.begin(), anchors_.end(), offset,
                               [](std::size_t value, const Anchor& anchor) { return value < anchor.offset; });
    if (it == anchors_.begin()) return anchors_.front().origin;
    const Anchor& anchor = *(it - 1);
    if (anchor.synthetic) return anchor.origin;
    SourcePosition at = anchor.origin;
    // An offset past the end maps to the place just after the last byte.
    const std::size_t end = std::min(offset, text_.size());
    for (std::size_t i = anchor.offset; i < end; ++i) {
        if (text_[i] == '\n') {
            ++at.line;
            at.column = 1;
        } else {
            ++at.column;
        }
    }
    return at;
}

SourcePosition position_in(std::string_view text, std::size_t offset) noexcept {
    SourcePosition at;
    const std::size_t end = std::min(offset, text.size());
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++at.line;
            at.column = 1;
        } else {
            // Columns count bytes, so a two-byte UTF-8 character advances them by two.
            ++at.column;
        }
    }
    return at;
}

void add_statements(const MappedText& script, bool zsh, std::vector<SourceCommand>& out) {
    const std::string& text = script.text();
    for (const Statement& statement : split_statements(text))
        out.push_back({text.substr(statement.offset, statement.length), script.position_of(statement.offset), zsh});
}

std::vector<Line> split_lines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t start = 0;
    std::size_t number = 1;
    // A final line break adds no empty last line: "a\n\nb\n" gives three lines, the second empty.
    while (start < text.size()) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The line is a view into the caller's text, which must outlive the returned vector.
        lines.push_back({line, number++});
        start = newline == std::string_view::npos ? text.size() : newline + 1;
    }
    return lines;
}

}  // namespace quorvane::scan
