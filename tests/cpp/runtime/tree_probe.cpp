/*
 * Parses a text with the tree-sitter runtime this unit is built against, and returns either a
 * line-per-node dump of the tree or a count of allocator calls. Both exported probes build and
 * delete their own parser; the dump walks the tree with a cursor and leaves each line to
 * append_node. The count swaps the runtime's process-wide allocator for the length of the call, so
 * no other tree-sitter work may run meanwhile.
 */
#include "tree_probe.hpp"

#include <tree_sitter/api.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifndef QUORVANE_TREE_PROBE_RUNTIME
#error "QUORVANE_TREE_PROBE_RUNTIME names the runtime: patched or upstream"
#endif
#define QUORVANE_PROBE_JOIN2(a, b) quorvane_##a##_##b
// The extra level lets the runtime macro expand before ## pastes it: with patched,
// QUORVANE_PROBE(dump_tree) becomes quorvane_patched_dump_tree.
#define QUORVANE_PROBE_JOIN(a, b) QUORVANE_PROBE_JOIN2(a, b)
#define QUORVANE_PROBE(name) QUORVANE_PROBE_JOIN(QUORVANE_TREE_PROBE_RUNTIME, name)
#define QUORVANE_PROBE_EXPORT extern "C" __attribute__((visibility("default")))

// The engine parses with the grammar's language as it builds it (its actions
// in one row per state); the released runtime with the grammar's own.
#ifdef QUORVANE_TREE_PROBE_ENGINE_LANGUAGE
#include "parser/language.hpp"
#define QUORVANE_PROBE_LANGUAGE() quorvane::parser::bash_language()
#else
extern "C" const TSLanguage* tree_sitter_bash(void);
#define QUORVANE_PROBE_LANGUAGE() tree_sitter_bash()
#endif

namespace {

TSParser* new_parser() {
    TSParser* parser = ts_parser_new();
    // The call returns false for a language whose ABI version the runtime does not support; a
    // parser without a language would give no tree.
    if (!ts_parser_set_language(parser, QUORVANE_PROBE_LANGUAGE())) std::abort();
    return parser;
}

void append_node(std::string& out, const TSTreeCursor& cursor, unsigned depth) {
    const TSNode node = ts_tree_cursor_current_node(&cursor);
    const char* field = ts_tree_cursor_current_field_name(&cursor);
    const TSPoint start = ts_node_start_point(node);
    const TSPoint end = ts_node_end_point(node);
    char line[160];
    std::snprintf(line, sizeof line, "%u %u %s%s%s%s%s %u-%u %u:%u-%u:%u %u %s ", depth, ts_node_symbol(node),
                  ts_node_is_named(node) ? "n" : "a", ts_node_is_missing(node) ? "M" : "",
                  ts_node_is_extra(node) ? "X" : "", ts_node_has_error(node) ? "E" : "",
                  ts_node_is_error(node) ? "R" : "", ts_node_start_byte(node), ts_node_end_byte(node), start.row,
                  start.column, end.row, end.column, ts_node_child_count(node), field != nullptr ? field : "-");
    out += line;
    out += ts_node_type(node);
    out += '\n';
}

}  // namespace

QUORVANE_PROBE_EXPORT char* QUORVANE_PROBE(dump_tree)(const char* text, std::size_t size, std::size_t* dump_size) {
    std::string out;
    TSParser* parser = new_parser();
    TSTree* tree = ts_parser_parse_string(parser, nullptr, text, static_cast<uint32_t>(size));
    if (tree == nullptr) {
        out = "no tree\n";
    } else {
        TSTreeCursor cursor = ts_tree_cursor_new(ts_tree_root_node(tree));
        unsigned depth = 0;
        // Pre-order: go down first, else climb until an ancestor has a next sibling. For a root
        // with children A (one leaf) and B, the depths written are 0, 1, 2, 1.
        for (;;) {
            append_node(out, cursor, depth);
            if (ts_tree_cursor_goto_first_child(&cursor)) {
                ++depth;
                continue;
            }
            bool more = false;
            do {
                if (ts_tree_cursor_goto_next_sibling(&cursor)) {
                    more = true;
                    break;
                }
                // Back at the root the walk is over; this must precede the decrement, which would
                // wrap the unsigned depth.
                if (depth == 0) break;
                --depth;
            } while (ts_tree_cursor_goto_parent(&cursor));
            if (!more) break;
        }
        ts_tree_cursor_delete(&cursor);
        ts_tree_delete(tree);
    }
    ts_parser_delete(parser);
    // The copy keeps the terminating zero, which dump_size leaves out.
    char* copy = static_cast<char*>(std::malloc(out.size() + 1));
    if (copy == nullptr) std::abort();
    std::memcpy(copy, out.c_str(), out.size() + 1);
    *dump_size = out.size();
    return copy;
}

namespace {
std::size_t g_allocations = 0;
void* counting_malloc(std::size_t size) {
    ++g_allocations;
    return std::malloc(size);
}
void* counting_calloc(std::size_t count, std::size_t size) {
    ++g_allocations;
    return std::calloc(count, size);
}
void* counting_realloc(void* old, std::size_t size) {
    ++g_allocations;
    return std::realloc(old, size);
}
}  // namespace

QUORVANE_PROBE_EXPORT std::size_t QUORVANE_PROBE(allocations)(const char* text, std::size_t size) {
    // Set before the parser exists and reset after it is deleted, so every block is released by
    // the allocator family that made it. Creating the parser is counted too; frees are not.
    ts_set_allocator(counting_malloc, counting_calloc, counting_realloc, std::free);
    g_allocations = 0;
    TSParser* parser = new_parser();
    TSTree* tree = ts_parser_parse_string(parser, nullptr, text, static_cast<uint32_t>(size));
    if (tree != nullptr) ts_tree_delete(tree);
    ts_parser_delete(parser);
    ts_set_allocator(nullptr, nullptr, nullptr, nullptr);
    return g_allocations;
}
