#include "parser/misread.hpp"

#include <algorithm>
#include <optional>

#include "parser/newline.hpp"

namespace quorvane::parser {
namespace {

std::string_view type_of(TSNode node) noexcept {
    const char* type = ts_node_type(node);
    return type == nullptr ? std::string_view{} : std::string_view(type);
}

bool is_metacharacter(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == ';' || c == '&' || c == '|' || c == '<' || c == '>' ||
           c == '(' || c == ')';
}

struct Word {
    std::size_t end;         // where bash's word ends
    std::string delimiter;   // the word with its quotes removed, as bash ends the body at it
    bool usable;             // no $, no single quote or line break in the delimiter
    bool quoted = false;     // a quote or a backslash (not a line continuation) in the word: the body is not expanded
    bool continued = false;  // a line continuation in the word, which bash removes
};

// The delimiter word bash reads from `at`: up to the first unquoted
// metacharacter, quotes and backslashes removed, and line continuations
// (outside single quotes) removed, the start line going on after them.
Word bash_word(std::string_view text, std::size_t at) {
    Word word{at, {}, true};
    std::size_t i = at;
    while (i < text.size() && !is_metacharacter(text[i])) {
        const char c = text[i];
        if (c == '$') word.usable = false;
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
            word.continued = true;
            i += 2;
        } else if (c == '\\') {
            word.quoted = true;
            if (i + 1 < text.size()) word.delimiter += text[i + 1];
            i += 2;
        } else if (c == '\'' || c == '"') {
            word.quoted = true;
            const std::size_t close = text.find(c, i + 1);
            if (close == std::string_view::npos) {
                word.usable = false;
                i = text.size();
                break;
            }
            for (std::size_t k = i + 1; k < close; ++k) {
                if (c == '"' && text[k] == '\\' && k + 1 < close && text[k + 1] == '\n') {
                    word.continued = true;
                    ++k;
                    continue;
                }
                if (c == '"' && text[k] == '\\' && k + 1 < close &&
                    (text[k + 1] == '"' || text[k + 1] == '\\' || text[k + 1] == '$' || text[k + 1] == '`'))
                    ++k;
                word.delimiter += text[k];
            }
            i = close + 1;
        } else {
            word.delimiter += c;
            ++i;
        }
    }
    word.end = std::min(i, text.size());
    for (const char c : word.delimiter)
        if (c == '\'' || c == '\n' || c == '\r' || c == '$') word.usable = false;
    if (word.delimiter.empty()) word.usable = false;
    return word;
}

// The delimiter the grammar reads from the heredoc_start token at `at`: a
// quoted run when the word starts with a quote, else up to a blank; a
// backslash takes the next character as it is.
std::string grammar_delimiter(std::string_view text, std::size_t at, std::size_t end) {
    std::string out;
    std::size_t i = at;
    char quote = '\0';
    if (i < end && (text[i] == '\'' || text[i] == '"')) quote = text[i++];
    for (; i < end; ++i) {
        const char c = text[i];
        if (quote != '\0' ? (c == quote || c == '\r' || c == '\n') : (c == ' ' || c == '\t' || c == '\n' || c == '\r'))
            break;
        if (c == '\\') {
            if (++i >= end) break;
        }
        out += text[i];
    }
    return out;
}

bool is_blank(char c) noexcept { return c == ' ' || c == '\t'; }

// A word with an operator glued to it (`<<EOF;`, `<<E\OF&&`), which the
// grammar reads as part of the word: the word (and the << before it when no
// blank stands between them) moved one byte to the left over the blank
// before it, a blank after it.
std::optional<TextRepair> glued_word_repair(TSNode start, std::string_view text, std::size_t word_end) {
    const std::uint32_t from = ts_node_start_byte(start);
    std::size_t blank = from;
    if (from > 0 && is_blank(text[from - 1])) {
        blank = from - 1;
    } else {
        const TSNode operator_node = ts_node_prev_sibling(start);
        if (ts_node_is_null(operator_node)) return std::nullopt;
        const std::uint32_t operator_at = ts_node_start_byte(operator_node);
        if (operator_at == 0 || !is_blank(text[operator_at - 1])) return std::nullopt;
        blank = operator_at - 1;
    }
    std::string replacement(text.substr(blank + 1, word_end - blank - 1));
    replacement += ' ';
    return TextRepair{static_cast<std::uint32_t>(blank), std::move(replacement), RepairKind::HeredocDelimiter};
}

std::optional<TextRepair> delimiter_repair(TSNode start, std::string_view text) {
    const std::uint32_t from = ts_node_start_byte(start);
    const std::uint32_t to = ts_node_end_byte(start);
    if (from >= to || to > text.size()) return std::nullopt;
    const Word word = bash_word(text, from);
    if (!word.usable) return std::nullopt;
    if (word.end == to && grammar_delimiter(text, from, to) == word.delimiter) return std::nullopt;
    const bool glued = word.end < to && !word.continued;
    if (glued && !word.quoted) return glued_word_repair(start, text, word.end);
    const std::size_t length = word.end - from;
    // An unquoted word only continued on the next line stays unquoted (its
    // body is expanded); the blanks join the start line's two parts.
    const bool plain = !word.quoted && word.continued;
    if (word.delimiter.size() + (plain ? 0 : 2) > length)
        return glued ? glued_word_repair(start, text, word.end) : std::nullopt;
    std::string replacement = plain ? word.delimiter : "'" + word.delimiter + "'";
    replacement.append(length - replacement.size(), ' ');
    return TextRepair{from, std::move(replacement), RepairKind::HeredocDelimiter};
}

// The word of text that starts at `at`: up to a blank, a line break or ; & |.
std::string_view plain_word(std::string_view text, std::size_t at) noexcept {
    std::size_t end = at;
    while (end < text.size() && !is_blank(text[end]) && text[end] != '\n' && text[end] != ';' && text[end] != '&' &&
           text[end] != '|')
        ++end;
    return text.substr(at, end - at);
}

constexpr std::string_view kCompoundStarts[] = {"if", "for", "while", "until", "case", "select", "{", "function"};

// `coproc` at `at` (the start of a command), with a compound command after
// it or after the coprocess's name ({ }, ( ), if, for, while, until, case,
// select, [[ ]], (( ))): blanks over both, so the compound command is
// walked; true when so. A simple command after coproc is left as it is (the
// decision layer looks through coproc as through any wrapper).
bool coproc_at(std::size_t at, std::string_view text, std::vector<TextRepair>& repairs) {
    if (text.substr(at, 6) != "coproc" || (at + 6 < text.size() && !is_blank(text[at + 6]) && text[at + 6] != '('))
        return false;
    const auto compound_at = [&](std::size_t i) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i >= text.size()) return false;
        if (text[i] == '{' || text[i] == '(') return true;
        const std::string_view next = plain_word(text, i);
        return next == "[[" || std::find(std::begin(kCompoundStarts), std::end(kCompoundStarts), next) != std::end(kCompoundStarts);
    };
    std::size_t i = at + 6;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t word = i;
    while (i < text.size() && (text[i] == '_' || (text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z') ||
                               (i > word && text[i] >= '0' && text[i] <= '9')))
        ++i;
    const std::size_t word_end = i;
    // A keyword that starts a compound command is no name.
    const std::string_view name = text.substr(word, word_end - word);
    const bool keyword = std::find(std::begin(kCompoundStarts), std::end(kCompoundStarts), name) != std::end(kCompoundStarts);
    const bool named = !keyword && word_end > word && word_end < text.size() &&
                       (text[word_end] == ' ' || text[word_end] == '\t') && compound_at(word_end);
    if (!named && !compound_at(at + 6)) return false;
    repairs.push_back(TextRepair{static_cast<std::uint32_t>(at), std::string(6, ' '), RepairKind::Coproc});
    if (named)
        repairs.push_back(TextRepair{static_cast<std::uint32_t>(word), std::string(word_end - word, ' '), RepairKind::Coproc});
    return true;
}

// A command node named coproc.
void coproc_repairs(TSNode command, std::string_view text, std::vector<TextRepair>& repairs) {
    const TSNode name = ts_node_named_child(command, 0);
    if (ts_node_is_null(name) || type_of(name) != "command_name") return;
    const std::uint32_t at = ts_node_start_byte(name);
    if (ts_node_end_byte(name) != at + 6) return;
    coproc_at(at, text, repairs);
}

// `!` and `time` (with -p and --) in front of a pipeline, at `at`: when a
// compound command follows them, which the grammar then reads as a command
// named after the keyword, they are blanked so the compound command is
// walked (nothing but the exit status and a timing is lost). After ! the
// pipeline may start on a later line, after a comment.
void prefix_repairs(std::uint32_t at, std::string_view text, std::vector<TextRepair>& repairs) {
    std::vector<std::pair<std::size_t, std::size_t>> prefixes;
    std::size_t i = at;
    bool after_time = false;
    for (;;) {
        while (i < text.size() && is_blank(text[i])) ++i;
        const std::string_view word = plain_word(text, i);
        const bool prefix = word == "!" || word == "time" || (after_time && (word == "-p" || word == "--"));
        if (!prefix) break;
        if (word == "time") after_time = true;
        prefixes.emplace_back(i, word.size());
        i += word.size();
        if (word != "!") continue;
        for (;;) {
            while (i < text.size() && is_blank(text[i])) ++i;
            if (i < text.size() && text[i] == '#') i = std::min(text.find('\n', i), text.size());
            if (i >= text.size() || text[i] != '\n') break;
            ++i;
        }
    }
    if (prefixes.empty() || i >= text.size()) return;
    const std::string_view next = plain_word(text, i);
    // A coproc of a compound command after them: blanked with it.
    if (next == "coproc" && !coproc_at(i, text, repairs)) return;
    const bool compound = next == "coproc" ||
                          std::find(std::begin(kCompoundStarts), std::end(kCompoundStarts), next) != std::end(kCompoundStarts) ||
                          (text[i] == '(' && text.substr(i, 2) == "((");
    if (!compound) return;
    for (const auto& [from, size] : prefixes)
        repairs.push_back(TextRepair{static_cast<std::uint32_t>(from), std::string(size, ' '), RepairKind::Prefix});
}

// Inside $( ), a body line that is the delimiter followed by `)` ends the
// body and the substitution in bash; the grammar reads the body on.
bool inside_substitution(TSNode node) {
    for (node = ts_node_parent(node); !ts_node_is_null(node); node = ts_node_parent(node))
        if (type_of(node) == "command_substitution" || type_of(node) == "process_substitution") return true;
    return false;
}

bool closes_substitution_line(std::string_view line, std::string_view delimiter) {
    return line.starts_with(delimiter) && line.substr(delimiter.size()).starts_with(')');
}

// Whether a body line before the grammar's end is such a line.
bool closes_substitution(TSNode start, TSNode end, TSNode redirect, std::string_view delimiter, bool strip_tabs,
                         std::string_view text) {
    std::size_t line_start = text.find('\n', ts_node_end_byte(start));
    const bool ended = !ts_node_is_null(end) && ts_node_end_byte(end) > ts_node_start_byte(end);
    const std::size_t body_end = std::min<std::size_t>(ended ? ts_node_start_byte(end) : ts_node_end_byte(redirect), text.size());
    while (line_start != std::string_view::npos && line_start + 1 < body_end) {
        ++line_start;
        std::size_t line_end = text.find('\n', line_start);
        if (line_end == std::string_view::npos) line_end = text.size();
        std::string_view line = text.substr(line_start, line_end - line_start);
        if (strip_tabs) line.remove_prefix(std::min(line.find_first_not_of('\t'), line.size()));
        if (closes_substitution_line(line, delimiter)) return true;
        line_start = line_end < text.size() ? line_end : std::string_view::npos;
    }
    return false;
}

// The lines of a heredoc body as bash reads them: in the body of an
// unquoted delimiter a line continuation is removed, so a line runs on to
// the next physical line.
struct BodyLines {
    std::string_view text;
    bool joined;  // the delimiter is unquoted: continuations join lines

    // Where the line that starts at `from` ends (its LF, or the text's end).
    std::size_t end_of(std::size_t from) const noexcept {
        std::size_t end = text.find('\n', from);
        while (joined && end != std::string_view::npos && is_continuation(text, end)) end = text.find('\n', end + 1);
        return end == std::string_view::npos ? text.size() : end;
    }
    // The start of bash's line that holds the physical line starting at `at`
    // (not before `floor`).
    std::size_t start_of(std::size_t at, std::size_t floor) const noexcept {
        while (joined && at > floor && at >= 2 && is_continuation(text, at - 1)) {
            const std::size_t before = text.rfind('\n', at - 2);
            at = before == std::string_view::npos || before < floor ? floor : before + 1;
        }
        return at;
    }
    // The line from `from` to `to` with its continuations removed.
    std::string content(std::size_t from, std::size_t to) const {
        std::string out;
        for (std::size_t i = from; i < to; ++i) {
            if (text[i] == '\\' && i + 1 < to && text[i + 1] == '\n' && joined && is_continuation(text, i + 1)) {
                ++i;
                continue;
            }
            out += text[i];
        }
        return out;
    }
};

// A line bash joins from several physical lines into the delimiter: written
// as the delimiter, a line break and blanks, so the grammar ends the body
// there too. `from` is where the delimiter starts (after tabs for <<-).
TextRepair joined_end_repair(std::size_t from, std::size_t to, std::string_view delimiter) {
    std::string replacement(delimiter);
    replacement += '\n';
    replacement.append(to - from - replacement.size(), ' ');
    return TextRepair{static_cast<std::uint32_t>(from), std::move(replacement), RepairKind::HeredocJoinedEnd};
}

// The line a heredoc_end node stands on must be the delimiter itself (after
// leading tabs for <<-): the grammar ends the body at the first line that
// starts with it, blanks allowed before. Such a line, and each later one up
// to the line bash ends the body at, gets the byte where the delimiter starts
// changed, so the body goes on as in bash. An end the grammar places inside
// a line (error recovery) is no body line and is left alone. Where bash ends
// the body at a line it joins from continued lines before the grammar's end,
// that line is rewritten to end it there.
void heredoc_end_repair(TSNode redirect, std::string_view text, std::vector<TextRepair>& repairs) {
    TSNode start{};
    TSNode body{};
    TSNode end{};
    bool strip_tabs = false;
    const std::uint32_t count = ts_node_child_count(redirect);
    for (std::uint32_t k = 0; k < count; ++k) {
        const TSNode child = ts_node_child(redirect, k);
        const std::string_view type = type_of(child);
        if (type == "heredoc_start") start = child;
        else if (type == "heredoc_body") body = child;
        else if (type == "heredoc_end") end = child;
        else if (type == "<<-") strip_tabs = true;
    }
    if (ts_node_is_null(start) || delimiter_repair(start, text)) return;
    const Word word = bash_word(text, ts_node_start_byte(start));
    if (!word.usable) return;
    const bool in_substitution = inside_substitution(redirect);
    if (in_substitution && closes_substitution(start, end, redirect, word.delimiter, strip_tabs, text)) {
        repairs.push_back(TextRepair{ts_node_start_byte(start), {}, RepairKind::Unreadable});
        return;
    }
    const BodyLines lines{text, !word.quoted};
    const auto tabs_after = [&](std::size_t from, std::size_t to) {
        if (strip_tabs)
            while (from < to && text[from] == '\t') ++from;
        return from;
    };
    const auto bash_ends_at = [&](std::size_t from, std::size_t to) {
        const std::string line = lines.content(tabs_after(from, to), to);
        return line == word.delimiter || (in_substitution && closes_substitution_line(line, word.delimiter));
    };
    const auto spans_lines = [&](std::size_t from, std::size_t to) {
        return text.substr(from, to - from).find('\n') != std::string_view::npos;
    };
    const bool ended = !ts_node_is_null(end) && ts_node_end_byte(end) > ts_node_start_byte(end);
    std::size_t end_line = text.size();  // the start of the line the grammar ends the body at
    if (ended && ts_node_start_byte(end) < text.size()) {
        const std::size_t before = text.rfind('\n', ts_node_start_byte(end));
        end_line = before == std::string_view::npos ? 0 : before + 1;
    }
    // Joined lines before the grammar's end: the first that bash ends at.
    if (lines.joined) {
        const std::size_t body_start = !ts_node_is_null(body) ? ts_node_start_byte(body) : end_line;
        for (std::size_t from = body_start; from < end_line && from < text.size();) {
            const std::size_t to = lines.end_of(from);
            if (ended && to >= end_line) break;  // the line the grammar ends at, looked at below
            if (spans_lines(from, to) && bash_ends_at(from, to)) {
                repairs.push_back(joined_end_repair(tabs_after(from, to), to, word.delimiter));
                return;
            }
            from = to + 1;
        }
    }
    // A missing end (zero width) is no line; a delimiter rewritten this round
    // changes the end, which the next round looks at.
    if (!ended) return;
    const std::uint32_t at = ts_node_start_byte(end);
    if (at >= text.size()) return;
    for (std::size_t i = end_line; i < at; ++i)
        if (!is_blank(text[i])) return;
    const std::size_t body_start = !ts_node_is_null(body) ? ts_node_start_byte(body) : end_line;
    std::size_t line_start = lines.start_of(end_line, std::min(body_start, end_line));
    while (line_start < text.size()) {
        const std::size_t line_end = lines.end_of(line_start);
        if (bash_ends_at(line_start, line_end)) {
            if (spans_lines(line_start, line_end))
                repairs.push_back(joined_end_repair(tabs_after(line_start, line_end), line_end, word.delimiter));
            return;
        }
        // Every physical line of it the grammar could end the body at.
        for (std::size_t physical = line_start; physical <= line_end;) {
            std::size_t physical_end = text.find('\n', physical);
            if (physical_end == std::string_view::npos || physical_end > line_end) physical_end = line_end;
            std::size_t first = physical;
            while (first < physical_end && is_blank(text[first])) ++first;
            if (text.substr(first, physical_end - first).starts_with(word.delimiter))
                repairs.push_back(TextRepair{static_cast<std::uint32_t>(first), std::string(1, text[first] == 'x' ? 'y' : 'x'),
                                             RepairKind::HeredocEnd});
            physical = physical_end + 1;
        }
        line_start = line_end + 1;
    }
}

// A comment the grammar starts after a line continuation that bash removes
// from inside a word (`echo\<LF>#;cmd`): the `#` is no word's start, so bash
// reads no comment there. The LF becomes `#`, which the backslash before it
// quotes: the grammar reads one word on, and the commands after it.
void joined_comment_repair(TSNode comment, std::string_view text, std::vector<TextRepair>& repairs) {
    const std::uint32_t at = ts_node_start_byte(comment);
    std::size_t i = at;
    while (i >= 2 && text[i - 1] == '\n' && text[i - 2] == '\\' && is_continuation(text, i - 1)) i -= 2;
    if (i == at || i == 0 || is_metacharacter(text[i - 1]) || text[i - 1] == '\r') return;
    repairs.push_back(TextRepair{at - 1, "#", RepairKind::JoinedWord});
}

// A ; or & that ends a heredoc's start line (only blanks or a comment after
// it): bash ends the statement there and the body starts on the next line.
bool ends_start_line(std::string_view text, std::size_t after, std::size_t line_end) noexcept {
    while (after < line_end && is_blank(text[after])) ++after;
    return after >= line_end || text[after] == '#' || (text[after] == '\r' && after + 1 == line_end);
}

}  // namespace

bool may_misread(std::string_view text) noexcept {
    return text.find("<<") != std::string_view::npos || text.find("coproc") != std::string_view::npos ||
           text.find("time") != std::string_view::npos || text.find('!') != std::string_view::npos ||
           text.find("\\\n#") != std::string_view::npos;
}

std::vector<TextRepair> misread_repairs(TSNode root, std::string_view text) {
    const bool heredocs = text.find("<<") != std::string_view::npos;
    const bool coprocs = text.find("coproc") != std::string_view::npos;
    const bool prefixes = text.find("time") != std::string_view::npos || text.find('!') != std::string_view::npos;
    const bool joined = text.find("\\\n#") != std::string_view::npos;
    if (!heredocs && !coprocs && !prefixes && !joined) return {};
    std::vector<TextRepair> repairs;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> start_lines;  // after a start delimiter, to the line end
    std::vector<TSNode> errors;

    TSTreeCursor cursor = ts_tree_cursor_new(root);
    for (bool more = true; more;) {
        const TSNode node = ts_tree_cursor_current_node(&cursor);
        const std::string_view type = type_of(node);
        if (heredocs && type == "heredoc_start") {
            if (std::optional<TextRepair> repair = delimiter_repair(node, text)) repairs.push_back(std::move(*repair));
            const std::uint32_t end = ts_node_end_byte(node);
            const std::size_t line_end = text.find('\n', end);
            start_lines.emplace_back(end, static_cast<std::uint32_t>(line_end == std::string_view::npos ? text.size()
                                                                                                      : line_end));
        } else if (heredocs && type == "heredoc_redirect") {
            heredoc_end_repair(node, text, repairs);
        } else if (heredocs && type == "ERROR") {
            errors.push_back(node);
        } else if (type == "command") {
            if (coprocs) coproc_repairs(node, text, repairs);
            if (prefixes) {
                const TSNode name = ts_node_named_child(node, 0);
                if (!ts_node_is_null(name) && type_of(name) == "command_name" &&
                    text.substr(ts_node_start_byte(name), ts_node_end_byte(name) - ts_node_start_byte(name)) == "time")
                    prefix_repairs(ts_node_start_byte(name), text, repairs);
            }
        } else if (prefixes && type == "negated_command") {
            prefix_repairs(ts_node_start_byte(node), text, repairs);
        } else if (joined && type == "comment") {
            joined_comment_repair(node, text, repairs);
        }
        if (ts_tree_cursor_goto_first_child(&cursor)) continue;
        while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
            if (!ts_tree_cursor_goto_parent(&cursor)) {
                more = false;
                break;
            }
        }
    }
    ts_tree_cursor_delete(&cursor);

    // A lone ; or & on a heredoc's start line, where an error starts or right
    // after the delimiter word (the grammar's error may start before it; not
    // with another heredoc on the line): a pipe when a statement follows it
    // there, a blank when it ends the line.
    const auto separator_repair = [&](std::size_t at) {
        if (at >= text.size() || (text[at] != ';' && text[at] != '&')) return;
        const char after = at + 1 < text.size() ? text[at + 1] : '\0';
        if (after == ';' || after == '&' || after == '>' || after == '|') return;
        const auto line = std::find_if(start_lines.begin(), start_lines.end(), [&](const auto& start_line) {
            return at >= start_line.first && at < start_line.second;
        });
        if (line == start_lines.end()) return;
        const char repair = ends_start_line(text, at + 1, line->second) ? ' ' : kHeredocSeparatorRepair;
        if (std::none_of(repairs.begin(), repairs.end(), [&](const TextRepair& other) { return other.at == at; }))
            repairs.push_back(TextRepair{static_cast<std::uint32_t>(at), std::string(1, repair), RepairKind::HeredocSeparator});
    };
    for (const TSNode error : errors) separator_repair(ts_node_start_byte(error));
    for (const auto& [from, to] : start_lines) {
        std::size_t at = from;
        while (at < to && is_blank(text[at])) ++at;
        // The grammar reads no second heredoc of the line after a pipe either.
        if (text.substr(at, to - at).find("<<") == std::string_view::npos) separator_repair(at);
    }
    std::sort(repairs.begin(), repairs.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
    return repairs;
}

}  // namespace quorvane::parser
