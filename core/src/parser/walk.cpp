#include "parser/walk.hpp"

#include <atomic>
#include <cstdint>
#include <vector>

#include "parser/language.hpp"
#include "text/utf8.hpp"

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

NodeKind kind_by_name(const char* type) noexcept {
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

// Node types that the grammar puts where a statement stands (its `_statement`
// supertype); on a heredoc's start line only these are walked.
constexpr std::string_view kStatementTypes[] = {
    "c_style_for_statement", "case_statement",     "command",          "compound_statement",
    "declaration_command",   "for_statement",      "function_definition", "if_statement",
    "list",                  "negated_command",    "pipeline",         "redirected_statement",
    "subshell",              "test_command",       "unset_command",    "variable_assignment",
    "variable_assignments",  "while_statement",
};

bool is_statement_name(const char* type) noexcept {
    if (type == nullptr) return false;
    const std::string_view name(type);
    for (const std::string_view statement : kStatementTypes)
        if (statement == name) return true;
    return false;
}

// The kind of every grammar symbol, looked up by name the first time a node
// of it is met (a process pays for the symbols it sees, not for all of
// them). A node's symbol (ts_node_symbol, aliases resolved) names the same
// type as ts_node_type, so indexing by it gives what the comparison of type
// names gives. Symbols past the table (the runtime's ERROR and its repeat)
// are of no kind. Threads that meet a symbol at once store the same row.
class SymbolKinds {
public:
    explicit SymbolKinds(const TSLanguage* language)
        : language_(language), rows_(ts_language_symbol_count(language)) {}
    NodeKind kind(TSNode node) const noexcept {
        const TSSymbol symbol = ts_node_symbol(node);
        return symbol < rows_.size() ? row(symbol).kind : kind_by_name(ts_node_type(node));
    }
    // A node type that stands where a statement stands (named nodes only).
    bool statement(TSNode node) const noexcept {
        if (!ts_node_is_named(node)) return false;
        const TSSymbol symbol = ts_node_symbol(node);
        return symbol < rows_.size() ? row(symbol).statement : is_statement_name(ts_node_type(node));
    }

private:
    struct Row {
        NodeKind kind = NodeKind::Other;
        bool statement = false;
    };
    static constexpr std::uint8_t kLooked = 0x80;  // set once the row is known
    static constexpr std::uint8_t kStatement = 0x40;
    static_assert(static_cast<std::uint8_t>(NodeKind::PipeToken) < kStatement, "a kind fits below the flags");

    Row row(TSSymbol symbol) const noexcept {
        std::uint8_t packed = rows_[symbol].load(std::memory_order_relaxed);
        if (packed == 0) {
            const char* name = ts_language_symbol_name(language_, symbol);
            packed = static_cast<std::uint8_t>(kLooked | (is_statement_name(name) ? kStatement : 0) |
                                               static_cast<std::uint8_t>(kind_by_name(name)));
            rows_[symbol].store(packed, std::memory_order_relaxed);
        }
        return Row{static_cast<NodeKind>(packed & 0x3f), (packed & kStatement) != 0};
    }

    const TSLanguage* language_;
    mutable std::vector<std::atomic<std::uint8_t>> rows_;
};

const SymbolKinds& symbol_kinds() {
    static const SymbolKinds kinds(bash_language());
    return kinds;
}

enum class FrameKind : std::uint8_t {
    Transparent,   // any other node: its named children are walked
    Program,
    List,
    Pipeline,
    RedirectWrap,  // a redirected statement whose body is a pipeline or a list
    RedirectTail,  // a redirected statement already recorded whose heredocs hold statements
    Heredoc,       // a heredoc redirect: the statements on its start line
};

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// A node whose walk is still going on: its children are being visited.
struct Frame {
    FrameKind kind;
    bool seen_named = false;   // program: a named child has been walked already
    bool check_added = false;  // program: put Sequence in front if the child being walked adds commands
    std::size_t commands_before = 0;
    std::size_t operators_before = 0;  // program: where that Sequence goes
    std::size_t body_last = kNone;     // redirect wrap: the body's last command, once a redirection is met
    bool body_empty = false;           // redirect wrap: the body gave no command; a record of its own holds the redirections
};

// Every helper starts and ends with the cursor on the same node; when it
// looks at children it goes down and comes back up.
class Walker {
public:
    Walker(TSTreeCursor& cursor, std::string_view source, std::vector<SimpleCommand>& commands,
           std::vector<ShellOperator>& operators, WalkTrace* trace)
        : cursor_(cursor), source_(source), commands_(commands), operators_(operators), trace_(trace) {}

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
            case FrameKind::List:
                switch (kind) {
                case NodeKind::AndToken: operators_.push_back(ShellOperator::And); break;
                case NodeKind::OrToken: operators_.push_back(ShellOperator::Or); break;
                case NodeKind::SemicolonToken: operators_.push_back(ShellOperator::Sequence); break;
                case NodeKind::AmpersandToken: operators_.push_back(ShellOperator::Background); break;
                default: descended = enter(node, kind); break;
                }
                break;
            case FrameKind::Pipeline:
                if (kind == NodeKind::PipeToken)
                    operators_.push_back(pipe_operator(node));
                else if (named)
                    descended = enter(node, kind);
                break;
            case FrameKind::Program:
                if (named) {
                    if (frame.seen_named) {
                        frame.check_added = true;
                        frame.commands_before = commands_.size();
                        frame.operators_before = operators_.size();
                    }
                    frame.seen_named = true;
                    descended = enter(node, kind);
                }
                break;
            case FrameKind::RedirectWrap:
                if (kind == NodeKind::Pipeline || kind == NodeKind::List) {
                    descended = enter(node, kind);
                } else if (is_redirect(kind)) {
                    attach_redirection(frame, node, kind);
                    if (kind == NodeKind::HeredocRedirect) descended = enter_heredoc(node);
                }
                break;
            case FrameKind::RedirectTail:
                if (kind == NodeKind::HeredocRedirect) descended = enter_heredoc(node);
                break;
            case FrameKind::Heredoc:
                switch (kind) {
                case NodeKind::AndToken: operators_.push_back(ShellOperator::And); break;
                case NodeKind::OrToken: operators_.push_back(ShellOperator::Or); break;
                case NodeKind::SemicolonToken: operators_.push_back(ShellOperator::Sequence); break;
                case NodeKind::AmpersandToken: operators_.push_back(ShellOperator::Background); break;
                case NodeKind::PipeToken: operators_.push_back(pipe_operator(node)); break;
                default:
                    if (is_statement(node)) descended = enter(node, kind);
                    break;
                }
                break;
            case FrameKind::Transparent:
                if (named) descended = enter(node, kind);
                break;
            }
            // A node entered as a container is finished when its frame is popped.
            if (!descended) finish_child_and_advance();
        }
    }

private:
    NodeKind kind_of(TSNode node) const noexcept { return kinds_.kind(node); }
    bool is_statement(TSNode node) const noexcept { return kinds_.statement(node); }

    // A pipe token stands for the connector written in the source: a ; or &
    // after a heredoc's start delimiter is parsed as a pipe (heredoc.hpp).
    ShellOperator pipe_operator(TSNode node) const noexcept {
        const std::uint32_t at = ts_node_start_byte(node);
        if (at < source_.size()) {
            if (source_[at] == ';') return ShellOperator::Sequence;
            if (source_[at] == '&') return ShellOperator::Background;
        }
        return ShellOperator::Pipe;
    }

    TSNode current() const noexcept { return ts_tree_cursor_current_node(&cursor_); }
    bool down() noexcept { return ts_tree_cursor_goto_first_child(&cursor_); }
    bool next() noexcept { return ts_tree_cursor_goto_next_sibling(&cursor_); }
    void up() noexcept { ts_tree_cursor_goto_parent(&cursor_); }

    // The node's source slice, or the empty text when that slice is not UTF-8.
    std::string_view text_of(TSNode node) const noexcept { return slice(ts_node_start_byte(node), ts_node_end_byte(node)); }

    std::string_view slice(std::uint32_t start, std::uint32_t end) const noexcept {
        if (start > end || end > source_.size()) return {};
        const std::string_view text = source_.substr(start, end - start);
        return text::is_valid_utf8(text) ? text : std::string_view{};
    }

    bool push_frame(FrameKind kind) {
        if (!down()) return false;
        frames_.push_back(Frame{kind});
        frames_.back().commands_before = commands_.size();
        return true;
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
            const Shape shape = redirected_shape();
            if (shape.wraps_pipeline_or_list) {
                if (trace_ != nullptr) trace_->redirect_wrapper = true;
                return push_frame(FrameKind::RedirectWrap);
            }
            TSNode text_node = node;
            SimpleCommand command = build_redirected_statement(text_node);
            command.text = text_of(text_node);
            commands_.push_back(std::move(command));
            // Statements on a heredoc's start line come after the command
            // that carries the heredoc.
            return shape.heredoc_statements && push_frame(FrameKind::RedirectTail);
        }
        case NodeKind::Subshell: commands_.push_back(build_subshell(node)); return false;
        case NodeKind::VariableAssignment:
        case NodeKind::Opaque: commands_.push_back(SimpleCommand{text_of(node), std::nullopt, {}, {}}); return false;
        case NodeKind::Program: return push_frame(FrameKind::Program);
        case NodeKind::List: return push_frame(FrameKind::List);
        case NodeKind::Pipeline: return push_frame(FrameKind::Pipeline);
        default: return push_frame(FrameKind::Transparent);
        }
    }

    // A heredoc redirect under the cursor whose start line holds statements
    // gets a frame that walks them; any other gets none.
    bool enter_heredoc(TSNode node) {
        if (!holds_statements(node)) return false;
        if (trace_ != nullptr) trace_->heredoc_statements = true;
        return push_frame(FrameKind::Heredoc);
    }

    // True when a child of the node (under the cursor) is a statement.
    bool holds_statements(TSNode node) {
        if (ts_node_named_child_count(node) == 0 || !down()) return false;
        bool found = false;
        do {
            if (is_statement(current())) {
                found = true;
                break;
            }
        } while (next());
        up();
        return found;
    }

    // How the redirected statement under the cursor is to be walked.
    struct Shape {
        bool wraps_pipeline_or_list = false;
        bool heredoc_statements = false;
    };
    Shape redirected_shape() {
        Shape shape;
        if (!down()) return shape;
        bool body_seen = false;
        do {
            const TSNode child = current();
            if (!ts_node_is_named(child)) continue;
            const NodeKind kind = kind_of(child);
            if (kind == NodeKind::HeredocRedirect) {
                if (holds_statements(child)) shape.heredoc_statements = true;
            } else if (!is_redirect(kind) && !body_seen) {
                body_seen = true;
                shape.wraps_pipeline_or_list = kind == NodeKind::Pipeline || kind == NodeKind::List;
            }
        } while (next());
        up();
        return shape;
    }

    // A redirection of a wrapper around a pipeline or list goes to the last
    // command its body gave (bash applies it to that command).
    void attach_redirection(Frame& frame, TSNode node, NodeKind kind) {
        if (frame.body_last == kNone) {
            if (commands_.size() == frame.commands_before) {
                commands_.push_back(SimpleCommand{text_of(ts_node_parent(node)), std::nullopt, {}, {}});
                frame.body_empty = true;
            }
            frame.body_last = commands_.size() - 1;
        }
        commands_[frame.body_last].redirections.push_back(Redirection{redirection_target(node, kind)});
    }

    // The frame's node is under the cursor and all its children are walked.
    void finish_frame(const Frame& frame) {
        if (frame.kind != FrameKind::RedirectWrap || frame.body_last == kNone || frame.body_empty) return;
        // The command that took the redirections reaches to the end of the
        // wrapper, as a redirected command's text does.
        SimpleCommand& command = commands_[frame.body_last];
        if (command.text.empty()) return;  // not UTF-8: no longer slice is
        const auto start = static_cast<std::uint32_t>(command.text.data() - source_.data());
        command.text = slice(start, ts_node_end_byte(current()));
    }

    // The child under the cursor has been walked completely: let its parent
    // react, then move to the next child, finishing every parent that has no
    // more children.
    void finish_child_and_advance() {
        for (;;) {
            Frame& parent = frames_.back();
            if (parent.check_added) {
                parent.check_added = false;
                if (parent.commands_before != 0 && commands_.size() > parent.commands_before) {
                    // The separator stands in front of the statement's first
                    // command, so in front of its own connectors.
                    if (trace_ != nullptr && parent.operators_before != operators_.size())
                        trace_->sequence_moved = true;
                    operators_.insert(operators_.begin() + static_cast<std::ptrdiff_t>(parent.operators_before),
                                      ShellOperator::Sequence);
                }
            }
            if (next()) return;
            up();
            finish_frame(frames_.back());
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

    const SymbolKinds& kinds_ = symbol_kinds();
    TSTreeCursor& cursor_;
    std::string_view source_;
    std::vector<SimpleCommand>& commands_;
    std::vector<ShellOperator>& operators_;
    WalkTrace* trace_;
    std::vector<Frame> frames_;
};

}  // namespace

void walk(TSTreeCursor& cursor, std::string_view source, std::vector<SimpleCommand>& commands,
          std::vector<ShellOperator>& operators, WalkTrace* trace) {
    Walker(cursor, source, commands, operators, trace).run();
}

}  // namespace quorvane::parser
