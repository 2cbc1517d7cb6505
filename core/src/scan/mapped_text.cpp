// Offsets of assembled texts back to the file, and the statements of a
// mapped script as commands.
#include "mapped_text.hpp"

#include <algorithm>

namespace quorvane::scan {

namespace {

constexpr std::string_view kNameChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.-";
// Covers the characters of kOpaqueWord, so an opaque word does not by itself make a word need
// quotes in add_argv.
constexpr std::string_view kPlainWordChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./=:@%+,-";

}  // namespace

// Each anchor holds the text offset where its line begins: "ab\ncd" at 5:9, put on an empty text,
// gives offset 0 for 5:9 and offset 3 for 6:1. An empty piece adds no anchor. Text grows only at
// its end, so anchors stay sorted by offset, which the binary searches below need.
void MappedText::append(std::string_view piece, SourcePosition origin) {
    // One anchor per line, so that finding a position reads one line at most.
    std::size_t start = 0;
    while (start < piece.size()) {
        const std::size_t newline = piece.find('\n', start);
        const std::size_t end = newline == std::string_view::npos ? piece.size() : newline + 1;
        anchors_.push_back({text_.size(), origin, false});
        text_.append(piece.substr(start, end - start));
        start = end;
        origin = {origin.line + 1, 1};
    }
}

void MappedText::append_opaque(std::string_view original, SourcePosition origin) {
    // Recorded before append runs, while text_.size() is still the offset where the word will
    // start.
    opaque_.push_back({text_.size(), std::string(original)});
    append(kOpaqueWord, origin);
}

// A word counts by where it starts, so one that begins before `begin` and reaches into the range
// is left out.
std::vector<std::string> MappedText::originals(std::size_t begin, std::size_t end) const {
    std::vector<std::string> out;
    for (const Opaque& opaque : opaque_)
        if (opaque.offset >= begin && opaque.offset < end) out.push_back(opaque.original);
    return out;
}

SourceCommand MappedText::command(std::size_t begin, std::size_t length, bool zsh) const {
    SourceCommand out;
    out.text = text_.substr(begin, length);
    out.position = position_of(begin);
    out.zsh = zsh;
    out.values = originals(begin, begin + length);
    // One entry per line break, the place of the character after it. position_in_command needs
    // these because a later line of a command may start at any column, such as 2 after a removed
    // recipe prefix.
    for (std::size_t i = 0; i < out.text.size(); ++i)
        if (out.text[i] == '\n') out.line_starts.push_back(position_of(begin + i + 1));
    return out;
}

void MappedText::append_at(std::string_view piece, SourcePosition origin) {
    if (piece.empty()) return;
    // One synthetic anchor covers the whole piece, line breaks included, so position_of returns
    // `origin` for each offset in it without counting columns.
    anchors_.push_back({text_.size(), origin, true});
    text_.append(piece);
}

void MappedText::append_synthetic(std::string_view piece) {
    if (piece.empty()) return;
    // position_of runs before text_ grows, so it gives the place just past the last piece; on an
    // empty text it gives a default SourcePosition.
    anchors_.push_back({text_.size(), position_of(text_.size()), true});
    text_.append(piece);
}

void MappedText::append_from(const MappedText& source, std::size_t begin, std::size_t end) {
    end = std::min(end, source.text_.size());
    if (begin >= end) return;
    // Finds the first anchor after `begin`; the one before it covers `begin`, hence the step back.
    auto it = std::upper_bound(source.anchors_.begin(), source.anchors_.end(), begin,
                               [](std::size_t value, const Anchor& anchor) { return value < anchor.offset; });
    if (it != source.anchors_.begin()) --it;
    for (; it != source.anchors_.end() && it->offset < end; ++it) {
        const std::size_t from = std::max(begin, it->offset);
        const std::size_t next = it + 1 == source.anchors_.end() ? end : std::min(end, (it + 1)->offset);
        if (from >= next) continue;
        // The copy may begin in the middle of a line, so a mapped piece takes the position of its
        // first copied character, not the anchor's origin. A synthetic piece keeps its single
        // place.
        anchors_.push_back({text_.size(), it->synthetic ? it->origin : source.position_of(from), it->synthetic});
        text_.append(source.text_, from, next - from);
    }
    // After the copy, text_.size() corresponds to `end`, so offsets are counted back from there:
    // with [4, 20) copied and the text now 30 long, a word at 10 lands at 30 - (20 - 10) = 20.
    for (const Opaque& opaque : source.opaque_)
        if (opaque.offset >= begin && opaque.offset < end)
            opaque_.push_back({text_.size() - (end - opaque.offset), opaque.original});
}

SourcePosition MappedText::position_of(std::size_t offset) const noexcept {
    if (anchors_.empty()) return {};
    // Where two pieces meet, the offset belongs to the later one.
    auto it = std::upper_bound(anchors_.begin(), anchors_.end(), offset,
                               [](std::size_t value, const Anchor& anchor) { return value < anchor.offset; });
    if (it == anchors_.begin()) return anchors_.front().origin;
    const Anchor& anchor = *(it - 1);
    if (anchor.synthetic) return anchor.origin;
    SourcePosition at = anchor.origin;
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

// Columns count bytes, and each call walks from the start of the text; an offset past the end
// gives the position of the end.
SourcePosition position_in(std::string_view text, std::size_t offset) noexcept {
    SourcePosition at;
    const std::size_t end = std::min(offset, text.size());
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++at.line;
            at.column = 1;
        } else {
            ++at.column;
        }
    }
    return at;
}

void add_statements(const MappedText& script, bool zsh, std::vector<SourceCommand>& out) {
    const std::string& text = script.text();
    for (const Statement& statement : split_statements(text))
        out.push_back(script.command(statement.offset, statement.length, zsh));
}

// At each offset the forms are tried in order and the first that passes its checks wins. With "$("
// and ")" and names_only, "a $(X) b" matches at 2 and closes at 5, so [2, 6) becomes the opaque
// word; "$(ls -l)" stays, as a space is no name character.
MappedText replace_templates(const MappedText& script, std::span<const TemplateSyntax> syntax) {
    const std::string& text = script.text();
    MappedText out;
    std::size_t done = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        for (const TemplateSyntax& form : syntax) {
            if (text.compare(at, form.open.size(), form.open) != 0) continue;
            const std::size_t close = text.find(form.close, at + form.open.size());
            if (close == std::string::npos) continue;
            const std::size_t inside = at + form.open.size();
            const std::string_view inner = std::string_view(text).substr(inside, close - inside);
            auto heads = [inner](std::string_view head) { return inner.starts_with(head); };
            if (!form.heads.empty() && std::none_of(form.heads.begin(), form.heads.end(), heads)) continue;
            if (form.names_only &&
                (inner.empty() || inner.find_first_not_of(kNameChars) != std::string_view::npos))
                continue;
            const std::size_t end = close + form.close.size();
            out.append_from(script, done, at);
            out.append_opaque(std::string_view(text).substr(at, end - at), script.position_of(at));
            done = end;
            // The loop's ++at then lands on `end`, so nothing inside the replaced text is matched
            // again.
            at = end - 1;
            break;
        }
    }
    out.append_from(script, done, text.size());
    return out;
}

void add_argv(std::span<const MappedText> words, std::span<const TemplateSyntax> syntax,
              std::vector<SourceCommand>& out) {
    if (words.empty()) return;
    std::string_view program = words[0].text();
    if (const std::size_t slash = program.rfind('/'); slash != std::string_view::npos) program.remove_prefix(slash + 1);
    const bool shell = program == "sh" || program == "bash" || program == "zsh" || program == "dash";
    // The flag is looked for in the second word only: "-c", "-lc" and "-ec" pass. Words after the
    // script are its $0 and arguments and are not read.
    if (shell && words.size() >= 3 && words[1].text().size() >= 2 && words[1].text()[0] == '-' &&
        words[1].text().back() == 'c') {
        add_statements(replace_templates(words[2], syntax), program == "zsh", out);
        return;
    }
    MappedText line;
    for (std::size_t k = 0; k < words.size(); ++k) {
        if (k) line.append_synthetic(" ");
        const std::string& word = words[k].text();
        // An empty word is not plain and comes out as '', so it stays an argument: echo, "a b" and
        // "" give echo 'a b' ''.
        const bool plain = !word.empty() && word.find_first_not_of(kPlainWordChars) == std::string::npos;
        if (plain || word.find('\'') != std::string::npos) {
            line.append_from(words[k], 0, word.size());
        } else {
            line.append_synthetic("'");
            line.append_from(words[k], 0, word.size());
            line.append_synthetic("'");
        }
    }
    // Runs after the quoting, so a word quoted because of its template syntax keeps the quotes
    // around the opaque word.
    const MappedText command = replace_templates(line, syntax);
    if (!command.empty()) out.push_back(command.command(0, command.text().size(), false));
}

// The lines are views into `text`, which must outlive them. A final line break starts no further
// line: "a\n" gives one line, "a\n\nb" three.
std::vector<Line> split_lines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t start = 0;
    std::size_t number = 1;
    while (start < text.size()) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back({line, number++});
        start = newline == std::string_view::npos ? text.size() : newline + 1;
    }
    return lines;
}

}  // namespace quorvane::scan

namespace quorvane {

// The range is in offsets of command.text, so the result can be longer or shorter: with the value
// "$(SRC)", "cp QUORVANE_OPAQUE x" is shown as "cp $(SRC) x".
std::string shown_text(const SourceCommand& command, std::size_t begin, std::size_t end) {
    const std::string_view text = command.text;
    end = std::min(end, text.size());
    begin = std::min(begin, end);
    std::size_t index = 0;  // of the next opaque word's value
    // Values are matched to words by order alone, so the words before `begin` are counted to give
    // the first word in the range its own value.
    for (std::size_t at = text.find(scan::kOpaqueWord); at < begin; at = text.find(scan::kOpaqueWord, at + 1)) ++index;
    std::string out;
    std::size_t done = begin;
    for (std::size_t at = text.find(scan::kOpaqueWord, begin); at != std::string_view::npos && at < end;
         at = text.find(scan::kOpaqueWord, at + scan::kOpaqueWord.size())) {
        // A word that `end` cuts through is not replaced; its part in the range is shown as it
        // stands.
        if (at + scan::kOpaqueWord.size() > end) break;
        out.append(text.substr(done, at - done));
        out.append(index < command.values.size() ? std::string_view(command.values[index]) : std::string_view("..."));
        ++index;
        done = at + scan::kOpaqueWord.size();
    }
    out.append(text.substr(done, end - done));
    return out;
}

SourcePosition position_in_command(const SourceCommand& command, std::size_t offset) noexcept {
    const std::string_view text = command.text;
    offset = std::min(offset, text.size());
    // The search starts at offset - 1, so a line break at `offset` itself belongs to the line it
    // ends; the test for 0 keeps the subtraction from wrapping.
    const std::size_t line_start = offset == 0 ? 0 : text.rfind('\n', offset - 1);
    if (line_start == std::string_view::npos || offset == 0)
        return {command.position.line, command.position.column + offset};
    std::size_t line = 0;  // index into line_starts
    for (std::size_t i = 0; i < line_start; ++i)
        if (text[i] == '\n') ++line;
    // A command built with no line starts, as in read_package_json, gives its own place for
    // offsets on its later lines.
    if (line >= command.line_starts.size()) return command.position;
    const SourcePosition start = command.line_starts[line];
    return {start.line, start.column + (offset - line_start - 1)};
}

}  // namespace quorvane
