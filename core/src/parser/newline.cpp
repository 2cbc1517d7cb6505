#include "parser/newline.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quorvane::parser {
namespace {

// What an LF lying directly inside a node (in no child of it) belongs to.
enum class Role : std::uint8_t {
    Free,     // no command around it: a statement separator, a line of a block
    Exempt,   // inside a quote, body, substitution, group, array or expansion
    Command,  // inside a command (or a redirection) and outside all the above
};

constexpr std::string_view kExemptTypes[] = {
    "string",        "raw_string",           "ansi_c_string",     "translated_string",
    "heredoc_body",  "command_substitution", "process_substitution", "subshell",
    "compound_statement", "array",           "arithmetic_expansion", "expansion",
};

constexpr std::string_view kCommandTypes[] = {
    "command", "declaration_command", "unset_command", "file_redirect", "heredoc_redirect", "herestring_redirect",
};

template <std::size_t N>
bool type_in(std::string_view type, const std::string_view (&types)[N]) noexcept {
    return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

std::string_view type_of(TSNode node) noexcept {
    const char* type = ts_node_type(node);
    return type == nullptr ? std::string_view{} : std::string_view(type);
}

struct State {
    Role role = Role::Free;
    const void* owner = nullptr;  // the command node, for Role::Command
};

State enter(State outer, TSNode node) noexcept {
    if (!ts_node_is_named(node)) return outer;
    const std::string_view type = type_of(node);
    if (type_in(type, kCommandTypes)) return {Role::Command, node.id};
    if (type_in(type, kExemptTypes)) return {Role::Exempt, nullptr};
    return outer;
}

struct Level {
    State state;
    std::uint32_t end;
    bool heredoc;  // a heredoc redirect: the line end before its body is part of the body
};

}  // namespace

bool is_continuation(std::string_view text, std::size_t at) noexcept {
    std::size_t i = at;
    std::size_t backslashes = 0;
    while (i > 0 && text[i - 1] == '\\') {
        ++backslashes;
        --i;
    }
    return backslashes % 2 == 1;
}

std::vector<MisplacedNewline> misplaced_newlines(TSNode root, std::string_view text) {
    std::vector<std::uint32_t> newlines;
    const char* const data = text.data();
    for (const char* p = data; (p = static_cast<const char*>(std::memchr(p, '\n', text.size() - (p - data))));
         ++p) {
        const auto at = static_cast<std::size_t>(p - data);
        if (!is_continuation(text, at)) newlines.push_back(static_cast<std::uint32_t>(at));
        if (at + 1 >= text.size()) break;
    }
    if (newlines.empty()) return {};

    std::vector<std::pair<const void*, MisplacedNewline>> found;  // (command, LF)
    std::size_t next = 0;                                         // the first LF not yet placed
    std::uint32_t comment_start = 0, comment_end = 0;             // the last comment met
    const auto place = [&](std::uint32_t below, State state) {
        for (; next < newlines.size() && newlines[next] < below; ++next) {
            if (state.role != Role::Command) continue;
            const std::uint32_t at = newlines[next];
            const bool ends_comment =
                comment_end != 0 && (comment_end == at || (comment_end + 1 == at && text[comment_end] == '\r'));
            found.emplace_back(state.owner, MisplacedNewline{at, ends_comment ? comment_start : at});
        }
    };

    const std::uint32_t root_start = ts_node_start_byte(root);
    while (next < newlines.size() && newlines[next] < root_start) ++next;
    TSTreeCursor cursor = ts_tree_cursor_new(root);
    std::vector<Level> levels;
    levels.push_back({enter({}, root), ts_node_end_byte(root), type_of(root) == "heredoc_redirect"});
    bool more = ts_tree_cursor_goto_first_child(&cursor);
    while (!levels.empty()) {
        if (more) {
            const Level& level = levels.back();
            const TSNode child = ts_tree_cursor_current_node(&cursor);
            const std::uint32_t start = ts_node_start_byte(child);
            const std::uint32_t end = ts_node_end_byte(child);
            State gap = level.state;
            if (level.heredoc) {
                const std::string_view type = type_of(child);
                if (type == "heredoc_body" || type == "heredoc_end") gap = {Role::Exempt, nullptr};
            }
            place(start, gap);
            if (type_of(child) == "comment") {
                comment_start = start;
                comment_end = end;
            }
            if (next < newlines.size() && newlines[next] < end) {
                // The child holds an LF: look inside it.
                const State inside = enter(level.state, child);
                const bool heredoc = type_of(child) == "heredoc_redirect";
                if (ts_tree_cursor_goto_first_child(&cursor)) {
                    levels.push_back({inside, end, heredoc});
                    continue;
                }
                place(end, inside);  // a token that holds the LF itself
            }
            more = ts_tree_cursor_goto_next_sibling(&cursor);
            continue;
        }
        // Every child of the innermost level is done: the LFs after the last
        // one lie directly inside it.
        place(levels.back().end, levels.back().state);
        levels.pop_back();
        if (levels.empty()) break;
        ts_tree_cursor_goto_parent(&cursor);
        more = ts_tree_cursor_goto_next_sibling(&cursor);
    }
    ts_tree_cursor_delete(&cursor);
    if (found.empty()) return {};

    // The first LF of each command; the LFs were found in ascending order.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return std::less<const void*>()(a.first, b.first); });
    std::vector<MisplacedNewline> first;
    for (std::size_t i = 0; i < found.size(); ++i)
        if (i == 0 || found[i].first != found[i - 1].first) first.push_back(found[i].second);
    std::sort(first.begin(), first.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
    return first;
}

}  // namespace quorvane::parser
