/*
 * Loads the command files for the benchmarks and measures commands by their tree-sitter parse.
 * Loading sends each corpus row through the grouping, which parses a row only if it holds a bar,
 * then lays the groups end to end in one vector with their bounds beside it. The stage count and
 * the parse floor share one tree walk, which builds and releases its own parser on each call, so
 * no parser state passes from one command to the next.
 */
#include "corpus.hpp"

#include <tree_sitter/api.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

extern "C" const TSLanguage* tree_sitter_bash(void);

namespace bench {
namespace {

template <typename Visit>
void walk_tree(std::string_view command, Visit visit) {
    TSParser* parser = ts_parser_new();
    if (!ts_parser_set_language(parser, tree_sitter_bash())) {
        ts_parser_delete(parser);
        throw std::runtime_error("failed to set tree-sitter-bash language");
    }
    TSTree* tree = ts_parser_parse_string(parser, nullptr, command.data(), static_cast<uint32_t>(command.size()));
    if (tree != nullptr) {
        TSTreeCursor cursor = ts_tree_cursor_new(ts_tree_root_node(tree));
        // Preorder walk without recursion: go down while there is a child, else climb until some
        // ancestor has a next sibling. The cursor cannot climb above the node it started on, so a
        // failed climb at the root ends the walk.
        for (;;) {
            visit(ts_tree_cursor_current_node(&cursor));
            if (ts_tree_cursor_goto_first_child(&cursor)) continue;
            bool more = false;
            do {
                if (ts_tree_cursor_goto_next_sibling(&cursor)) {
                    more = true;
                    break;
                }
            } while (ts_tree_cursor_goto_parent(&cursor));
            if (!more) break;
        }
        ts_tree_cursor_delete(&cursor);
        ts_tree_delete(tree);
    }
    ts_parser_delete(parser);
}

}  // namespace

Group group_of(std::string_view command) {
    if (command.find('|') == std::string_view::npos) return Group::NoPipe;
    const std::size_t stages = pipeline_stages(command);
    // `a || b` has bars but 0 stages and is Other; `a | b` has 2 stages and `a | b | c` has 3.
    return stages == 0 ? Group::Other : stages < 3 ? Group::Pipeline : Group::LongPipeline;
}

Corpus load_corpus(const std::string& path, const std::string& short_path) {
    std::array<std::vector<std::string>, kGroups> grouped;
    Corpus corpus;
    for (std::string& row : read_rows(path)) {
        const Group group = group_of(row);
        // group_of() never returns Short, so the index stays within the four letters.
        corpus.groups_in_file_order.push_back("nopl"[static_cast<std::size_t>(group)]);
        grouped[static_cast<std::size_t>(group)].push_back(std::move(row));
    }
    grouped[static_cast<std::size_t>(Group::Short)] = read_rows(short_path);
    for (std::size_t g = 0; g < kGroups; ++g) {
        // Group sizes 3, 2, 4, 1 and 5 give the bounds 0, 3, 5, 9, 10, 15.
        corpus.bounds[g] = corpus.commands.size();
        for (std::string& row : grouped[g]) corpus.commands.push_back(std::move(row));
    }
    corpus.bounds[kGroups] = corpus.commands.size();
    return corpus;
}

std::vector<NamedCommand> load_pathological(const std::string& path) {
    std::vector<NamedCommand> rows;
    for (const std::string& row : read_rows(path)) {
        const std::size_t tab = row.find('\t');
        if (tab == std::string::npos) continue;
        // Only the first tab separates; later ones stay in the command.
        rows.push_back({row.substr(0, tab), row.substr(tab + 1)});
    }
    return rows;
}

std::size_t parse_floor(std::string_view command) {
    std::size_t sum = 0;
    walk_tree(command,
              [&](TSNode node) { sum += ts_node_symbol(node) + ts_node_start_byte(node) + ts_node_end_byte(node); });
    return sum;
}

bool has_pipeline_node(std::string_view command) { return pipeline_stages(command) > 0; }

std::size_t pipeline_stages(std::string_view command) {
    std::size_t stages = 0;
    walk_tree(command, [&](TSNode node) {
        if (std::strcmp(ts_node_type(node), "pipeline") == 0)
            stages = std::max<std::size_t>(stages, ts_node_named_child_count(node));
    });
    return stages;
}

}  // namespace bench
