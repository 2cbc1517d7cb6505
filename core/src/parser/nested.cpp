// The code nested inside a command string that the walk keeps out of the
// command list: substitutions, bodies of compound constructs and subshells,
// statements the grammar tucks into a heredoc redirect, and a pipeline or
// list wrapped by a redirection.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include <tree_sitter/api.h>

#include "parser/entry.hpp"
#include "parser/language.hpp"
#include "text/utf8.hpp"

namespace quorvane {
namespace {

enum class Role : std::uint8_t { Other, Substitution, Body, Statement, Group, Heredoc, Redirected };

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
        if (role == Role::Substitution) {
            add(inner_of_substitution(text_of(node)));
            return;
        }
        if (in_body && is_statement(role) && !(role == Role::Body && is_brace_group(node))) {
            add(text_of(node));
            return;
        }
        switch (role) {
        case Role::Body: push_children(node, true); return;
        case Role::Heredoc:
            // Statements after the start delimiter run after the command.
            push_children(node, true);
            return;
        case Role::Redirected:
            if (!in_body) {
                const TSNode body = ts_node_named_child(node, 0);
                const Role body_role = ts_node_is_null(body) ? Role::Other : role_of(body);
                if (body_role == Role::Statement && !is_simple_command(body)) {
                    add(text_of(body));
                    push_redirects_only(node);
                    return;
                }
            }
            break;
        default: break;
        }
        push_children(node, in_body);
    }

    static bool is_brace_group(TSNode node) noexcept { return std::string_view(ts_node_type(node)) == "compound_statement"; }
    static bool is_simple_command(TSNode node) noexcept { return std::string_view(ts_node_type(node)) == "command"; }

    // The redirects of a wrapped pipeline or list, for the substitutions in them.
    void push_redirects_only(TSNode node) {
        const std::uint32_t count = ts_node_named_child_count(node);
        for (std::uint32_t i = count; i > 1; --i) stack_.push_back({ts_node_named_child(node, i - 1), false});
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

    std::string_view text_of(TSNode node) const noexcept {
        const std::uint32_t start = ts_node_start_byte(node);
        const std::uint32_t end = ts_node_end_byte(node);
        if (start > end || end > source_.size()) return {};
        const std::string_view text = source_.substr(start, end - start);
        return text::is_valid_utf8(text) ? text : std::string_view{};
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
    TSParser* parser = ts_parser_new();
    const std::unique_ptr<TSParser, void (*)(TSParser*)> parser_handle(parser, ts_parser_delete);
    if (!ts_parser_set_language(parser, parser::bash_language()))
        throw std::runtime_error("failed to set tree-sitter-bash language");
    TSTree* tree = parser::parse_whole_source(parser, source);
    if (tree == nullptr) return {};
    const std::unique_ptr<TSTree, void (*)(TSTree*)> tree_handle(tree, ts_tree_delete);
    return Finder(source).run(ts_tree_root_node(tree));
}

}  // namespace quorvane
