#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <cstring>
#include <stdexcept>
#include <string>

#include "parser/entry.hpp"
#include "parser/misread.hpp"
#include "parser/language.hpp"
#include "parser/newline.hpp"
#include "parser/scan.hpp"
#include "parser/walk.hpp"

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

// One tree-sitter parser per thread, kept for the thread's life: creating a
// parser and setting its language costs more than parsing a short command.
// A lease resets it before handing it out, so a parse that threw or stopped
// half-way leaves nothing behind, and a lease taken while the thread's parser
// is already lent (a parse inside a parse) gets a parser of its own. A kept
// parser holds the buffers of the largest input it parsed, and nothing more.
class ParserLease {
public:
    ParserLease() {
        Slot& slot = thread_slot();
        if (!slot.lent) {
            if (!slot.parser) slot.parser = new_bash_parser();
            slot.lent = true;
            slot_ = &slot;
            parser_ = slot.parser.get();
        } else {
            own_ = new_bash_parser();
            parser_ = own_.get();
        }
        ts_parser_reset(parser_);
    }
    ~ParserLease() {
        if (slot_ != nullptr) slot_->lent = false;
    }
    ParserLease(const ParserLease&) = delete;
    ParserLease& operator=(const ParserLease&) = delete;

    TSParser* get() const noexcept { return parser_; }

private:
    struct Slot {
        ParserHandle parser;
        bool lent = false;
    };
    static Slot& thread_slot() noexcept {
        thread_local Slot slot;
        return slot;
    }
    static ParserHandle new_bash_parser() {
        ParserHandle parser(ts_parser_new());
        if (!ts_parser_set_language(parser.get(), bash_language()))
            throw std::runtime_error("failed to set tree-sitter-bash language");
        return parser;
    }

    Slot* slot_ = nullptr;
    ParserHandle own_;
    TSParser* parser_ = nullptr;
};

// A coproc's compound command, starting at one of `starts` in the tree
// parsed after the rewrite, that bash refuses: the grammar finds an error in
// it or reads a case terminator (;; ;& ;;&) outside a case in it. Such a
// coproc is read as it was.
bool refused_compound(TSNode root, const std::vector<std::uint32_t>& starts) {
    for (const std::uint32_t start : starts) {
        TSNode node = ts_node_descendant_for_byte_range(root, start, start + 1);
        for (TSNode parent = ts_node_parent(node); !ts_node_is_null(parent) && ts_node_start_byte(parent) == start &&
                                                   std::string_view(ts_node_type(parent)) != "program";
             parent = ts_node_parent(parent))
            node = parent;
        if (ts_node_is_null(node) || ts_node_has_error(node)) return true;
        TSTreeCursor cursor = ts_tree_cursor_new(node);
        bool refused = false;
        for (bool more = true; more && !refused;) {
            const TSNode inner = ts_tree_cursor_current_node(&cursor);
            const std::string_view type = ts_node_type(inner);
            if (!ts_node_is_named(inner) && (type == ";;" || type == ";&" || type == ";;&")) {
                const TSNode parent = ts_node_parent(inner);
                refused = ts_node_is_null(parent) || std::string_view(ts_node_type(parent)) != "case_item";
            }
            if (ts_tree_cursor_goto_first_child(&cursor)) continue;
            while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
                if (!ts_tree_cursor_goto_parent(&cursor) ||
                    ts_node_eq(ts_tree_cursor_current_node(&cursor), node)) {
                    more = false;
                    break;
                }
            }
        }
        ts_tree_cursor_delete(&cursor);
        if (refused) return true;
    }
    return false;
}

// Repairs of the text to parse, each the same length as what it replaces,
// so every offset of the text stays valid and the walk still slices every
// text from the source; each round parses the repaired copy again.
// - Text the grammar reads otherwise than bash (misread.hpp: heredoc start
//   lines and bodies, a # joined to a word, coproc): rewritten first, alone
//   in their round, as what is left of a heredoc body may change. A round
//   whose coproc rewrite bash would refuse (refused_compound) is taken back
//   and done again without coproc rewrites.
// - Misplaced newlines: an unquoted LF always ends a simple command in bash,
//   but the grammar sometimes parses through one. A round ends the first
//   misplaced LF of every command that holds one (";" in its place, and
//   blanks over a comment it ends); each round removes at least one LF.
// Returns true when the tree was replaced; `repaired` is then the text it was
// parsed from.
bool repair_source(TSParser* parser, TreeHandle& tree, std::string_view source, ParseStep parse,
                   std::string& repaired, RepairFacts& facts) {
    const bool has_newline = !source.empty() && std::memchr(source.data(), '\n', source.size()) != nullptr;
    const bool has_misread = may_misread(source);
    if (!has_newline && !has_misread) return false;
    bool replaced = false;
    bool coproc_refused = false;
    // Each round's rewrites can show the grammar the next misreading (a body
    // that ends later ends the next heredoc elsewhere); a text that has not
    // settled after this many parses is left as a parse error.
    constexpr int kMaxRounds = 12;
    std::vector<std::uint32_t> ends_rewritten;  // a body line is rewritten once, never back
    for (int round = 0;; ++round) {
        if (round == kMaxRounds) {
            facts.unsettled = true;
            break;
        }
        const std::string_view text = replaced ? std::string_view(repaired) : source;
        const TSNode root = ts_tree_root_node(tree.get());
        std::vector<TextRepair> misread = has_misread ? misread_repairs(root, text) : std::vector<TextRepair>{};
        // Rewrites already made are no rewrites; a coproc rewrite goes alone
        // in its round, so a refused one takes no other rewrite back with it.
        std::erase_if(misread, [&](const TextRepair& repair) {
            if (repair.kind == RepairKind::Unreadable) return false;
            if (text.compare(repair.at, repair.text.size(), repair.text) == 0) return true;
            return repair.kind == RepairKind::HeredocEnd &&
                   std::find(ends_rewritten.begin(), ends_rewritten.end(), repair.at) != ends_rewritten.end();
        });
        const bool others = std::any_of(misread.begin(), misread.end(), [](const TextRepair& repair) {
            return repair.kind != RepairKind::Coproc && repair.kind != RepairKind::Unreadable;
        });
        if (coproc_refused || others)
            std::erase_if(misread, [](const TextRepair& repair) { return repair.kind == RepairKind::Coproc; });
        bool changed = false;
        std::vector<RepairKind> applied;
        std::vector<std::uint32_t> compounds;  // where the compound commands of blanked coprocs start
        std::string before;                    // the text before a coproc rewrite, to take it back
        if (!misread.empty()) {
            if (!replaced) repaired.assign(source);
            for (const TextRepair& repair : misread) {
                if (repair.kind == RepairKind::Unreadable) {
                    facts.unsettled = true;
                    continue;
                }
                if (repaired.compare(repair.at, repair.text.size(), repair.text) == 0) continue;
                if (repair.kind == RepairKind::HeredocEnd) {
                    if (std::find(ends_rewritten.begin(), ends_rewritten.end(), repair.at) != ends_rewritten.end())
                        continue;
                    ends_rewritten.push_back(repair.at);
                }
                if (repair.kind == RepairKind::Coproc && compounds.empty()) before = text;
                repaired.replace(repair.at, repair.text.size(), repair.text);
                if (repair.kind == RepairKind::Coproc) compounds.push_back(repair.at);
                applied.push_back(repair.kind);
                changed = true;
            }
        }
        if (!changed && has_newline) {
            const std::vector<MisplacedNewline> misplaced = misplaced_newlines(root, text);
            if (!misplaced.empty()) {
                if (!replaced) repaired.assign(source);
                for (const MisplacedNewline& newline : misplaced) {
                    // A comment that the LF ends is blanked, so the ";" stays code.
                    for (std::uint32_t i = newline.comment_start; i < newline.at; ++i) repaired[i] = ' ';
                    const std::uint32_t at = newline.at;
                    if (at >= 2 && repaired[at - 1] == '\r' && repaired[at - 2] == '\\') {
                        // A backslash quoting the CR, which the grammar takes
                        // for a line continuation: the command ends there.
                        repaired[at - 2] = ' ';
                        repaired[at - 1] = kNewlineRepair;
                    } else {
                        repaired[at] = kNewlineRepair;
                    }
                }
                changed = true;
                facts.newline = true;
            }
        }
        if (!changed) break;
        TSTree* again = parse(parser, repaired);
        if (again == nullptr) break;  // keep the tree we have
        for (std::uint32_t& at : compounds)
            while (at < repaired.size() && (repaired[at] == ' ' || repaired[at] == '\t')) ++at;
        if (!compounds.empty() && refused_compound(ts_tree_root_node(again), compounds)) {
            ts_tree_delete(again);
            repaired = std::move(before);
            coproc_refused = true;
            continue;
        }
        for (const RepairKind kind : applied) {
            switch (kind) {
            case RepairKind::Coproc: facts.coproc = true; break;
            case RepairKind::Prefix: facts.prefix = true; break;
            case RepairKind::JoinedWord: facts.joined = true; break;
            default: facts.heredoc = true; break;
            }
        }
        tree.reset(again);
        replaced = true;
    }
    return replaced;
}

}  // namespace

TSTree* parse_whole_source(TSParser* parser, std::string_view source) {
    // tree-sitter addresses the source with 32-bit byte offsets.
    if (source.size() > std::numeric_limits<std::uint32_t>::max()) return nullptr;
    const char* data = source.empty() ? "" : source.data();
    return ts_parser_parse_string(parser, nullptr, data, static_cast<std::uint32_t>(source.size()));
}

ParsedCommand parse_command_with(std::string_view source, ParseStep parse, WalkTrace* trace,
                                 const NestedRequest* nested) {
    ParsedCommand parsed;
    scan_input(source, parsed.anomalies);

    const ParserLease parser;

    TreeHandle tree(parse(parser.get(), source));
    if (!tree) {
        // No tree: the whole input becomes one command without a name.
        parsed.anomalies.push_back({AnomalyKind::ParseError, kNoTreeMessage});
        parsed.commands.push_back(SimpleCommand{source, std::nullopt, {}, {}});
        return parsed;
    }
    bool has_error = ts_node_has_error(ts_tree_root_node(tree.get()));

    std::string repaired;
    RepairFacts facts;
    const bool replaced = repair_source(parser.get(), tree, source, parse, repaired, facts);
    if (facts.unsettled) has_error = true;
    if (replaced) {
        if (trace != nullptr) {
            trace->newline_repair = facts.newline;
            trace->heredoc_repair = facts.heredoc;
            trace->coproc_repair = facts.coproc;
            trace->prefix_repair = facts.prefix;
            trace->joined_repair = facts.joined;
        }
        // An error of a heredoc start line, a coproc or a prefix the grammar
        // misread is gone with the repair; any other stays.
        const bool final_error = ts_node_has_error(ts_tree_root_node(tree.get()));
        has_error = facts.heredoc || facts.coproc || facts.prefix ? final_error : has_error || final_error;
        if (facts.unsettled) has_error = true;
    }

    const TSNode root = ts_tree_root_node(tree.get());
    if (has_error) parsed.anomalies.push_back({AnomalyKind::ParseError, kErrorNodesMessage});

    CursorHandle cursor(root);
    walk(cursor.get(), source, parsed.commands, parsed.operators, trace);
    if (parsed.commands.empty()) parsed.commands.emplace_back();
    if (nested != nullptr && nested->wanted(source, parsed)) nested->nested = nested_scripts_of(tree.get(), source);
    return parsed;
}

std::size_t misplaced_newlines_left(std::string_view source) {
    const ParserLease parser;
    TreeHandle tree(parse_whole_source(parser.get(), source));
    if (!tree) return 0;
    std::string repaired;
    RepairFacts facts;
    const bool replaced = repair_source(parser.get(), tree, source, parse_whole_source, repaired, facts);
    return misplaced_newlines(ts_tree_root_node(tree.get()), replaced ? std::string_view(repaired) : source).size();
}

TSTree* parse_repaired(std::string_view source, RepairFacts* facts) {
    const ParserLease parser;
    TreeHandle tree(parse_whole_source(parser.get(), source));
    if (!tree) return nullptr;
    std::string repaired;
    RepairFacts own;
    repair_source(parser.get(), tree, source, parse_whole_source, repaired, facts != nullptr ? *facts : own);
    return tree.release();
}

}  // namespace parser

ParsedCommand parse_command(std::string_view source) {
    return parser::parse_command_with(source, parser::parse_whole_source);
}

ParsedCommand parse_command(std::string_view source, const NestedRequest& request) {
    return parser::parse_command_with(source, parser::parse_whole_source, nullptr, &request);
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
