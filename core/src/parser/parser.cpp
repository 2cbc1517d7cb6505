#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>

#include "parser/entry.hpp"
#include "parser/scan.hpp"
#include "parser/walk.hpp"

extern "C" const TSLanguage* tree_sitter_bash(void);

namespace quorvane {
namespace parser {
namespace {

struct ParserDeleter {
    void operator()(TSParser* parser) const noexcept { ts_parser_delete(parser); }
};
struct TreeDeleter {
    void operator()(TSTree* tree) const noexcept { ts_tree_delete(tree); }
};
using ParserHandle = std::unique_ptr<TSParser, ParserDeleter>;
using TreeHandle = std::unique_ptr<TSTree, TreeDeleter>;

class CursorHandle {
public:
    explicit CursorHandle(TSNode node) noexcept : cursor_(ts_tree_cursor_new(node)) {}
    ~CursorHandle() { ts_tree_cursor_delete(&cursor_); }
    CursorHandle(const CursorHandle&) = delete;
    CursorHandle& operator=(const CursorHandle&) = delete;
    TSTreeCursor& get() noexcept { return cursor_; }

private:
    TSTreeCursor cursor_;
};

}  // namespace

TSTree* parse_whole_source(TSParser* parser, std::string_view source) {
    // tree-sitter addresses the source with 32-bit byte offsets.
    if (source.size() > std::numeric_limits<std::uint32_t>::max()) return nullptr;
    const char* data = source.empty() ? "" : source.data();
    return ts_parser_parse_string(parser, nullptr, data, static_cast<std::uint32_t>(source.size()));
}

ParsedCommand parse_command_with(std::string_view source, ParseStep parse) {
    ParsedCommand parsed;
    scan_input(source, parsed.anomalies);

    const ParserHandle parser(ts_parser_new());
    if (!ts_parser_set_language(parser.get(), tree_sitter_bash()))
        throw std::runtime_error("failed to set tree-sitter-bash language");

    const TreeHandle tree(parse(parser.get(), source));
    if (!tree) {
        // No tree: the whole input becomes one command without a name.
        parsed.anomalies.push_back({AnomalyKind::ParseError, kNoTreeMessage});
        parsed.commands.push_back(SimpleCommand{source, std::nullopt, {}, {}});
        return parsed;
    }

    const TSNode root = ts_tree_root_node(tree.get());
    if (ts_node_has_error(root)) parsed.anomalies.push_back({AnomalyKind::ParseError, kErrorNodesMessage});

    CursorHandle cursor(root);
    walk(cursor.get(), source, parsed.commands, parsed.operators);
    if (parsed.commands.empty()) parsed.commands.emplace_back();
    return parsed;
}

}  // namespace parser

ParsedCommand parse_command(std::string_view source) {
    return parser::parse_command_with(source, parser::parse_whole_source);
}

ParseConfidence parse_confidence(const ParsedCommand& parsed) noexcept {
    bool has_parse_error = false;
    for (const ParseAnomaly& anomaly : parsed.anomalies)
        if (anomaly.kind == AnomalyKind::ParseError) has_parse_error = true;
    if (!has_parse_error) return ParseConfidence::Full;
    if (parsed.commands.size() >= 2) return ParseConfidence::Partial;
    if (parsed.commands.size() == 1 && parsed.commands.front().executable) return ParseConfidence::Partial;
    return ParseConfidence::Fallback;
}

}  // namespace quorvane
