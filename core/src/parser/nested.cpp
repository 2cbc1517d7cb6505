// The code nested inside a command string that the walk keeps out of the
// command list: substitutions, bodies of compound constructs and subshells,
// statements the grammar tucks into a heredoc redirect, and a pipeline or
// list wrapped by a redirection.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <tree_sitter/api.h>

#include "parser/entry.hpp"
#include "text/utf8.hpp"

namespace quorvane {
namespace {

enum class Role : std::uint8_t { Other, Substitution, Body, Statement, Group, Heredoc, HeredocBody, Redirected };

struct TypeRole {
    std::string_view type;
    Role role;
};

// Statements are what a body consists of; a body construct's statements are
// nested code. A brace group inside a body is looked through.
constexpr TypeRole kRoles[] = {
    {"command_substitution", Role::Substitution},
    {"process_substitution", Role::Substitution},
    {"if_statement", Role::Body},
    {"for_statement", Role::Body},
    {"while_statement", Role::Body},
    {"case_statement", Role::Body},
    {"compound_statement", Role::Body},
    {"function_definition", Role::Body},
    {"negated_command", Role::Body},
    {"subshell", Role::Body},
    {"command", Role::Statement},
    {"pipeline", Role::Statement},
    {"list", Role::Statement},
    {"redirected_statement", Role::Redirected},
    {"variable_assignment", Role::Statement},
    {"declaration_command", Role::Statement},
    {"unset_command", Role::Statement},
    {"test_command", Role::Statement},
    {"c_style_for_statement", Role::Statement},
    {"heredoc_redirect", Role::Heredoc},
    {"heredoc_body", Role::HeredocBody},
};

Role role_of(TSNode node) noexcept {
    const std::string_view type = ts_node_type(node);
    for (const TypeRole& row : kRoles)
        if (row.type == type) return row.role;
    return Role::Other;
}

bool is_statement(Role role) noexcept {
    return role == Role::Statement || role == Role::Body || role == Role::Redirected;
}

struct Pending {
    TSNode node;
    bool in_body;  // inside a body construct: statements are nested code
};

class Finder {
public:
    explicit Finder(std::string_view source) : source_(source) {}

    std::vector<std::string_view> run(TSNode root) {
        push_children(root, false);
        while (!stack_.empty()) {
            const Pending item = stack_.back();
            stack_.pop_back();
            visit(item.node, item.in_body);
        }
        return std::move(found_);
    }

private:
    void visit(TSNode node, bool in_body) {
        const Role role = role_of(node);
        // A text holding a byte that is not UTF-8 is taken apart
        // (add_statement).
        if (role == Role::Substitution) {
            if (well_formed(node)) add(inner_of_substitution(text_of(node)));
            else push_children(node, true);
            return;
        }
        if (in_body && is_statement(role) && !(role == Role::Body && is_brace_group(node))) {
            add_statement(node);
            return;
        }
        switch (role) {
        case Role::Body: push_children(node, true); return;
        case Role::HeredocBody:
            // bash expands the body unless the delimiter word is quoted; the
            // grammar finds no backquotes there and misses some $( ), so the
            // body is scanned as bash scans it.
            if (!is_quoted_heredoc(ts_node_parent(node))) add_body_substitutions(node);
            return;
        case Role::Heredoc:
            // Statements after the start delimiter run after the command.
            push_heredoc_statements(node);
            return;
        case Role::Redirected:
            if (!in_body) {
                const TSNode body = ts_node_named_child(node, 0);
                const Role body_role = ts_node_is_null(body) ? Role::Other : role_of(body);
                if (body_role == Role::Statement && !is_simple_command(body)) {
                    add_statement(body);
                    push_redirects_only(node);
                    return;
                }
            }
            break;
        default: break;
        }
        push_children(node, in_body);
    }

    // A heredoc whose start delimiter word holds a quote or a backslash (a
    // line continuation, which bash removes, quotes nothing).
    bool is_quoted_heredoc(TSNode redirect) const noexcept {
        const std::uint32_t count = ts_node_child_count(redirect);
        for (std::uint32_t i = 0; i < count; ++i) {
            const TSNode child = ts_node_child(redirect, i);
            if (std::string_view(ts_node_type(child)) != "heredoc_start") continue;
            const std::string_view word = text_of(child);
            for (std::size_t at = word.find_first_of("'\"\\"); at != std::string_view::npos;
                 at = word.find_first_of("'\"\\", at + 2)) {
                if (word[at] != '\\' || at + 1 >= word.size() || word[at + 1] != '\n') return true;
            }
            return false;
        }
        return false;
    }

    // The insides of the $( ) and backquote substitutions of a heredoc body,
    // as bash finds them: a backslash quotes the next character, quotes are
    // plain characters, $(( opens arithmetic (whose substitutions are found
    // too). An unclosed substitution runs to the end of the body.
    void add_body_substitutions(TSNode body) {
        std::string_view text = slice_of(body);
        // An end the grammar places inside a line (error recovery) is body
        // text to bash.
        const TSNode end = ts_node_next_sibling(body);
        if (!ts_node_is_null(end) && std::string_view(ts_node_type(end)) == "heredoc_end" &&
            ts_node_start_byte(end) == ts_node_end_byte(body) && ts_node_start_byte(end) > 0 &&
            ts_node_start_byte(end) <= source_.size() && source_[ts_node_start_byte(end) - 1] != '\n' &&
            ts_node_end_byte(end) <= source_.size())
            text = source_.substr(ts_node_start_byte(body), ts_node_end_byte(end) - ts_node_start_byte(body));
        std::size_t i = 0;
        while (i < text.size()) {
            const char c = text[i];
            if (c == '\\') {
                i += 2;
            } else if (c == '$' && i + 1 < text.size() && text[i + 1] == '(') {
                if (i + 2 < text.size() && text[i + 2] == '(') {
                    i += 3;
                    continue;
                }
                std::size_t close = closing_paren(text, i + 2);
                // A ) of the inside that closes no ( (a case pattern's) ends
                // no substitution the grammar reads on to its end.
                const std::size_t grammar_close = grammar_substitution_end(body, i);
                if (grammar_close != std::string_view::npos && grammar_close > close && grammar_close < text.size() &&
                    text[grammar_close] == ')')
                    close = grammar_close;
                add_script(text.substr(i + 2, close - (i + 2)));
                i = close + 1;
            } else if (c == '`') {
                std::size_t close = i + 1;
                while (close < text.size() && text[close] != '`') close += text[close] == '\\' ? 2 : 1;
                close = std::min(close, text.size());
                add_script(text.substr(i + 1, close - (i + 1)));
                i = close + 1;
            } else {
                ++i;
            }
        }
    }

    // Where the ) of a $( the grammar reads at offset `at` of the body stands
    // (an offset of the body); npos when it reads none there.
    static std::size_t grammar_substitution_end(TSNode body, std::size_t at) noexcept {
        const std::uint32_t body_start = ts_node_start_byte(body);
        const auto start = static_cast<std::uint32_t>(body_start + at);
        for (TSNode node = ts_node_descendant_for_byte_range(body, start, start + 2);
             !ts_node_is_null(node) && !ts_node_eq(node, body); node = ts_node_parent(node)) {
            if (ts_node_start_byte(node) != start) break;
            if (std::string_view(ts_node_type(node)) != "command_substitution") continue;
            const std::uint32_t end = ts_node_end_byte(node);
            return end > body_start ? end - body_start - 1 : std::string_view::npos;
        }
        return std::string_view::npos;
    }

    // The ) that closes a $( whose inside starts at `from` (quotes and
    // backslashes of the inside skipped); the text's end when there is none.
    static std::size_t closing_paren(std::string_view text, std::size_t from) noexcept {
        int depth = 1;
        std::size_t i = from;
        while (i < text.size()) {
            const char c = text[i];
            if (c == '\\') {
                i += 2;
                continue;
            }
            if (c == '\'' || c == '"') {
                const std::size_t close = text.find(c, i + 1);
                if (close == std::string_view::npos) return text.size();
                i = close + 1;
                continue;
            }
            if (c == '(') ++depth;
            if (c == ')' && --depth == 0) return i;
            ++i;
        }
        return text.size();
    }

    static bool is_brace_group(TSNode node) noexcept { return std::string_view(ts_node_type(node)) == "compound_statement"; }
    static bool is_simple_command(TSNode node) noexcept { return std::string_view(ts_node_type(node)) == "command"; }

    // The redirects of a wrapped pipeline or list, for the substitutions in them.
    void push_redirects_only(TSNode node) {
        const std::uint32_t count = ts_node_named_child_count(node);
        for (std::uint32_t i = count; i > 1; --i) stack_.push_back({ts_node_named_child(node, i - 1), false});
    }

    // The children of a heredoc redirect, the statement after a | on its start
    // line in place of the pipeline the grammar wraps it in (whose text starts
    // with the |).
    void push_heredoc_statements(TSNode node) {
        const std::size_t mark = stack_.size();
        const std::uint32_t count = ts_node_child_count(node);
        for (std::uint32_t i = 0; i < count; ++i) {
            const TSNode child = ts_node_child(node, i);
            if (!ts_node_is_named(child)) continue;
            const TSNode first = ts_node_child(child, 0);
            const bool piped = std::string_view(ts_node_type(child)) == "pipeline" && !ts_node_is_null(first) &&
                               !ts_node_is_named(first);
            if (!piped) {
                stack_.push_back({child, true});
                continue;
            }
            for (std::uint32_t k = 0; k < ts_node_child_count(child); ++k) {
                const TSNode stage = ts_node_child(child, k);
                if (ts_node_is_named(stage)) stack_.push_back({stage, true});
            }
        }
        std::reverse(stack_.begin() + static_cast<std::ptrdiff_t>(mark), stack_.end());
    }

    void push_children(TSNode node, bool in_body) {
        TSTreeCursor cursor = ts_tree_cursor_new(node);
        const std::size_t mark = stack_.size();
        if (ts_tree_cursor_goto_first_child(&cursor)) {
            do {
                const TSNode child = ts_tree_cursor_current_node(&cursor);
                if (ts_node_is_named(child)) stack_.push_back({child, in_body});
            } while (ts_tree_cursor_goto_next_sibling(&cursor));
        }
        ts_tree_cursor_delete(&cursor);
        std::reverse(stack_.begin() + static_cast<std::ptrdiff_t>(mark), stack_.end());
    }

    // The node's source slice, or the empty text when that slice is not UTF-8.
    std::string_view text_of(TSNode node) const noexcept {
        const std::string_view text = slice_of(node);
        return text::is_valid_utf8(text) ? text : std::string_view{};
    }

    bool well_formed(TSNode node) const noexcept { return text::is_valid_utf8(slice_of(node)); }

    std::string_view slice_of(TSNode node) const noexcept {
        const std::uint32_t start = ts_node_start_byte(node);
        const std::uint32_t end = ts_node_end_byte(node);
        if (start > end || end > source_.size()) return {};
        return source_.substr(start, end - start);
    }

    // A statement as nested code: its text, or, when that holds a byte that
    // is not UTF-8, its statements each, or the parts of a simple command
    // around its words holding one and the substitutions in it.
    void add_statement(TSNode node) {
        if (well_formed(node)) {
            add(text_of(node));
        } else if (!is_simple_command(node) && holds_statements(node)) {
            push_children(node, true);
        } else {
            add_well_formed_children(node);
            push_children(node, false);
        }
    }

    // The parts of a simple command's text between its words (and
    // redirections) that hold a byte that is not UTF-8, the quotes of every
    // word kept whole.
    void add_well_formed_children(TSNode node) {
        std::uint32_t part = ts_node_start_byte(node);
        const std::uint32_t count = ts_node_named_child_count(node);
        for (std::uint32_t i = 0; i < count; ++i) {
            const TSNode child = ts_node_named_child(node, i);
            if (well_formed(child)) continue;
            if (ts_node_start_byte(child) > part) add(source_.substr(part, ts_node_start_byte(child) - part));
            part = std::max(part, ts_node_end_byte(child));
        }
        if (ts_node_end_byte(node) > part && ts_node_end_byte(node) <= source_.size())
            add_script(source_.substr(part, ts_node_end_byte(node) - part));
    }

    // A script found in a body (or a command's tail): whole when it is
    // UTF-8, else its parts.
    void add_script(std::string_view text) {
        if (text::is_valid_utf8(text)) add(text);
        else add_well_formed_parts(text);
    }

    // The parts of a text between its words that hold a byte that is not
    // UTF-8: runs of bytes other than blanks and the shell's operator
    // characters, so the words and operators around such a run stay.
    void add_well_formed_parts(std::string_view text) {
        const auto separates = [](char c) {
            return c == ' ' || c == '\t' || c == '\n' || c == ';' || c == '&' || c == '|' || c == '(' || c == ')' ||
                   c == '<' || c == '>';
        };
        std::size_t part = 0;
        for (std::size_t at = 0; at <= text.size();) {
            std::size_t end = at;
            while (end < text.size() && !separates(text[end])) ++end;
            if (!text::is_valid_utf8(text.substr(at, end - at))) {
                add(text.substr(part, at - part));
                part = end;
            }
            at = end + 1;
        }
        if (part < text.size()) add(text.substr(part));
    }

    static bool holds_statements(TSNode node) noexcept {
        const std::uint32_t count = ts_node_named_child_count(node);
        for (std::uint32_t i = 0; i < count; ++i)
            if (is_statement(role_of(ts_node_named_child(node, i)))) return true;
        return false;
    }

    static std::string_view inner_of_substitution(std::string_view text) noexcept {
        if (text.starts_with("$(") || text.starts_with("<(") || text.starts_with(">(")) {
            text.remove_prefix(2);
            if (text.ends_with(')')) text.remove_suffix(1);
        } else if (text.starts_with('`')) {
            text.remove_prefix(1);
            if (text.ends_with('`')) text.remove_suffix(1);
        }
        return text;
    }

    void add(std::string_view text) {
        if (text.find_first_not_of(" \t\r\n") != std::string_view::npos) found_.push_back(text);
    }

    std::string_view source_;
    std::vector<Pending> stack_;
    std::vector<std::string_view> found_;
};

}  // namespace

std::vector<std::string_view> nested_scripts(std::string_view source) {
    // The tree the walk sees, with its repairs: code a misread heredoc start
    // line hid is found here as it is walked there.
    TSTree* tree = parser::parse_repaired(source);
    if (tree == nullptr) return {};
    const std::unique_ptr<TSTree, void (*)(TSTree*)> tree_handle(tree, ts_tree_delete);
    return parser::nested_scripts_of(tree, source);
}

std::vector<std::string_view> parser::nested_scripts_of(TSTree* tree, std::string_view source) {
    return Finder(source).run(ts_tree_root_node(tree));
}

}  // namespace quorvane
