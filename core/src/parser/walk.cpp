#include "parser/walk.hpp"

#include <cstdint>

#include "parser/scan.hpp"

namespace quorvane::parser {
namespace {

// What the walk and the builders need to know about a node type.
enum class NodeKind : std::uint8_t {
    Other,
    Program,
    List,
    Pipeline,
    Command,
    RedirectedStatement,
    VariableAssignment,
    Subshell,
    Opaque,  // a construct kept whole, its inside not walked
    CommandName,
    FileRedirect,
    HeredocRedirect,
    HerestringRedirect,
    FileDescriptor,
    AndToken,
    OrToken,
    SemicolonToken,
    AmpersandToken,
    PipeToken,
};

struct NodeKindName {
    std::string_view type;
    NodeKind kind;
};

// Node types are the grammar's type names, compared exactly.
constexpr NodeKindName kNodeKinds[] = {
    {"program", NodeKind::Program},
    {"list", NodeKind::List},
    {"pipeline", NodeKind::Pipeline},
    {"command", NodeKind::Command},
    {"redirected_statement", NodeKind::RedirectedStatement},
    {"variable_assignment", NodeKind::VariableAssignment},
    {"subshell", NodeKind::Subshell},
    {"if_statement", NodeKind::Opaque},
    {"for_statement", NodeKind::Opaque},
    {"while_statement", NodeKind::Opaque},
    {"case_statement", NodeKind::Opaque},
    {"compound_statement", NodeKind::Opaque},
    {"function_definition", NodeKind::Opaque},
    {"negated_command", NodeKind::Opaque},
    {"command_name", NodeKind::CommandName},
    {"file_redirect", NodeKind::FileRedirect},
    {"heredoc_redirect", NodeKind::HeredocRedirect},
    {"herestring_redirect", NodeKind::HerestringRedirect},
    {"file_descriptor", NodeKind::FileDescriptor},
    {"&&", NodeKind::AndToken},
    {"||", NodeKind::OrToken},
    {";", NodeKind::SemicolonToken},
    {"&", NodeKind::AmpersandToken},
    {"|", NodeKind::PipeToken},
    {"|&", NodeKind::PipeToken},
};

NodeKind kind_of(TSNode node) noexcept {
    const char* type = ts_node_type(node);
    if (type == nullptr) return NodeKind::Other;
    const std::string_view name(type);
    for (const NodeKindName& row : kNodeKinds)
        if (row.type == name) return row.kind;
    return NodeKind::Other;
}

bool is_redirect(NodeKind kind) noexcept {
    return kind == NodeKind::FileRedirect || kind == NodeKind::HeredocRedirect ||
           kind == NodeKind::HerestringRedirect;
}

// A node whose walk is still going on: its children are being visited.
struct Frame {
    NodeKind kind;             // Program, List, Pipeline, or Other (transparent)
    bool seen_named = false;   // program: a named child has been walked already
    bool check_added = false;  // program: append Sequence if the child being walked adds commands
    std::size_t commands_before = 0;
};

// Every helper starts and ends with the cursor on the same node; when it
// looks at children it goes down and comes back up.
class Walker {
public:
    Walker(TSTreeCursor& cursor, std::string_view source, std::vector<SimpleCommand>& commands,
           std::vector<ShellOperator>& operators)
        : cursor_(cursor), source_(source), commands_(commands), operators_(operators) {}

    void run() {
        const TSNode root = current();
        if (!enter(root, kind_of(root))) return;
        while (!frames_.empty()) {
            const TSNode node = current();
            const NodeKind kind = kind_of(node);
            const bool named = ts_node_is_named(node);
            bool descended = false;
            Frame& frame = frames_.back();
            switch (frame.kind) {
            case NodeKind::List:
                switch (kind) {
                case NodeKind::AndToken: operators_.push_back(ShellOperator::And); break;
                case NodeKind::OrToken: operators_.push_back(ShellOperator::Or); break;
                case NodeKind::SemicolonToken: operators_.push_back(ShellOperator::Sequence); break;
                case NodeKind::AmpersandToken: operators_.push_back(ShellOperator::Background); break;
                default: descended = enter(node, kind); break;
                }
                break;
            case NodeKind::Pipeline:
                if (kind == NodeKind::PipeToken)
                    operators_.push_back(ShellOperator::Pipe);
                else if (named)
                    descended = enter(node, kind);
                break;
            case NodeKind::Program:
                if (named) {
                    if (frame.seen_named) {
                        frame.check_added = true;
                        frame.commands_before = commands_.size();
                    }
                    frame.seen_named = true;
                    descended = enter(node, kind);
                }
                break;
            default:
                if (named) descended = enter(node, kind);
                break;
            }
            // A node entered as a container is finished when its frame is popped.
            if (!descended) finish_child_and_advance();
        }
    }

private:
    TSNode current() const noexcept { return ts_tree_cursor_current_node(&cursor_); }
    bool down() noexcept { return ts_tree_cursor_goto_first_child(&cursor_); }
    bool next() noexcept { return ts_tree_cursor_goto_next_sibling(&cursor_); }
    void up() noexcept { ts_tree_cursor_goto_parent(&cursor_); }

    // The node's source slice, or the empty text when that slice is not UTF-8.
    std::string_view text_of(TSNode node) const noexcept {
        const std::uint32_t start = ts_node_start_byte(node);
        const std::uint32_t end = ts_node_end_byte(node);
        if (start > end || end > source_.size()) return {};
        const std::string_view text = source_.substr(start, end - start);
        return is_valid_utf8(text) ? text : std::string_view{};
    }

    // Walks the node under the cursor. Nodes that become commands are
    // appended at once; a container gets a frame and the cursor moves to its
    // first child, and then the result is true.
    bool enter(TSNode node, NodeKind kind) {
        switch (kind) {
        case NodeKind::Command: {
            SimpleCommand command = build_command();
            command.text = text_of(node);
            commands_.push_back(std::move(command));
            return false;
        }
        case NodeKind::RedirectedStatement: {
            TSNode text_node = node;
            SimpleCommand command = build_redirected_statement(text_node);
            command.text = text_of(text_node);
            commands_.push_back(std::move(command));
            return false;
        }
        case NodeKind::Subshell: commands_.push_back(build_subshell(node)); return false;
        case NodeKind::VariableAssignment:
        case NodeKind::Opaque: commands_.push_back(SimpleCommand{text_of(node), std::nullopt, {}, {}}); return false;
        case NodeKind::Program:
        case NodeKind::List:
        case NodeKind::Pipeline: break;
        default: kind = NodeKind::Other; break;
        }
        if (!down()) return false;
        frames_.push_back(Frame{kind});
        return true;
    }

    // The child under the cursor has been walked completely: let its parent
    // react, then move to the next child, finishing every parent that has no
    // more children.
    void finish_child_and_advance() {
        for (;;) {
            Frame& parent = frames_.back();
            if (parent.check_added) {
                parent.check_added = false;
                if (parent.commands_before != 0 && commands_.size() > parent.commands_before)
                    operators_.push_back(ShellOperator::Sequence);
            }
            if (next()) return;
            up();
            frames_.pop_back();
            if (frames_.empty()) return;
        }
    }

    // A `command` node: its name, arguments and redirections; the text is
    // left to the caller.
    SimpleCommand build_command() {
        SimpleCommand command;
        const std::uint32_t named = ts_node_named_child_count(current());
        if (named > 1) command.arguments.reserve(named - 1);  // one of them is usually the name
        if (!down()) return command;
        do {
            const TSNode child = current();
            const NodeKind kind = kind_of(child);
            if (kind == NodeKind::CommandName) {
                command.executable = text_of(child);
            } else if (is_redirect(kind)) {
                command.redirections.push_back(Redirection{redirection_target(child, kind)});
            } else if (kind == NodeKind::VariableAssignment) {
                // a prefix assignment is neither an argument nor a redirection
            } else if (ts_node_is_named(child)) {
                command.arguments.push_back(Argument{text_of(child)});
            }
        } while (next());
        up();
        return command;
    }

    // Heredoc and herestring: the whole redirection. File redirection: the
    // last named child that is not the file descriptor before the operator.
    std::string_view redirection_target(TSNode node, NodeKind kind) {
        if (kind != NodeKind::FileRedirect) return text_of(node);
        if (!down()) return {};
        TSNode target{};
        bool found = false;
        do {
            const TSNode child = current();
            if (ts_node_is_named(child) && kind_of(child) != NodeKind::FileDescriptor) {
                target = child;
                found = true;
            }
        } while (next());
        up();
        return found ? text_of(target) : std::string_view{};
    }

    // A `redirected_statement` node. text_node starts as the statement and
    // becomes its pipeline when it holds one; the caller takes the text from it.
    SimpleCommand build_redirected_statement(TSNode& text_node) {
        SimpleCommand command;
        if (!down()) return command;
        do {
            const TSNode child = current();
            const NodeKind kind = kind_of(child);
            if (kind == NodeKind::Command) {
                SimpleCommand inner = build_command();
                command.executable = inner.executable;
                command.arguments = std::move(inner.arguments);
                command.redirections.insert(command.redirections.end(), inner.redirections.begin(),
                                            inner.redirections.end());
            } else if (kind == NodeKind::Pipeline) {
                text_node = child;
            } else if (is_redirect(kind)) {
                command.redirections.push_back(Redirection{redirection_target(child, kind)});
            }
        } while (next());
        up();
        return command;
    }

    // The leading command of a subshell statement, without its text (the
    // subshell merge drops it). Its depth is bounded: a list leads to a
    // non-list node, a pipeline or redirected statement to a command.
    SimpleCommand first_command_of(NodeKind kind) {
        switch (kind) {
        case NodeKind::Command: return build_command();
        case NodeKind::RedirectedStatement: {
            TSNode unused = current();
            return build_redirected_statement(unused);
        }
        case NodeKind::Pipeline:
        case NodeKind::List: {
            SimpleCommand command;
            if (!down()) return command;
            do {
                const TSNode child = current();
                if (!ts_node_is_named(child)) continue;
                const NodeKind child_kind = kind_of(child);
                const bool leads = kind == NodeKind::Pipeline
                                       ? child_kind == NodeKind::Command
                                       : (child_kind == NodeKind::RedirectedStatement ||
                                          child_kind == NodeKind::Pipeline || child_kind == NodeKind::Command);
                if (leads) {
                    command = first_command_of(child_kind);
                    break;
                }
            } while (next());
            up();
            return command;
        }
        default: return {};
        }
    }

    // A `subshell` node: its whole text, with the executable, arguments and
    // redirections of the leading command of each statement inside.
    SimpleCommand build_subshell(TSNode node) {
        SimpleCommand command{text_of(node), std::nullopt, {}, {}};
        if (!down()) return command;
        do {
            const TSNode child = current();
            if (!ts_node_is_named(child)) continue;
            const NodeKind kind = kind_of(child);
            if (kind != NodeKind::List && kind != NodeKind::Command && kind != NodeKind::Pipeline &&
                kind != NodeKind::RedirectedStatement)
                continue;
            SimpleCommand part = first_command_of(kind);
            if (!command.executable) command.executable = part.executable;
            command.arguments.insert(command.arguments.end(), part.arguments.begin(), part.arguments.end());
            command.redirections.insert(command.redirections.end(), part.redirections.begin(),
                                        part.redirections.end());
        } while (next());
        up();
        return command;
    }

    TSTreeCursor& cursor_;
    std::string_view source_;
    std::vector<SimpleCommand>& commands_;
    std::vector<ShellOperator>& operators_;
    std::vector<Frame> frames_;
};

}  // namespace

void walk(TSTreeCursor& cursor, std::string_view source, std::vector<SimpleCommand>& commands,
          std::vector<ShellOperator>& operators) {
    Walker(cursor, source, commands, operators).run();
}

}  // namespace quorvane::parser
