// The benchmark corpus, and the parse floor: what every analysis pays before
// the engine does anything of its own.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corpus_rows.hpp"

namespace bench {

// Where a command belongs: no "|" byte at all; a "|" but no pipeline in the
// tree (an "||" list, a quoted bar); pipelines of two stages at most; a
// pipeline of three or more stages somewhere in the tree; and, apart from the
// corpus file, the short commands of interactive use (short.txt).
enum class Group : std::size_t { NoPipe = 0, Other = 1, Pipeline = 2, LongPipeline = 3, Short = 4 };
inline constexpr std::size_t kGroups = 5;
inline constexpr std::size_t kCorpusGroups = 4;  // the groups of corpus.txt: "all"

struct Corpus {
    std::vector<std::string> commands;              // grouped: NoPipe rows, Other rows, ..., Short rows
    std::array<std::size_t, kGroups + 1> bounds{};  // group g is [bounds[g], bounds[g + 1])
    std::string groups_in_file_order;               // one of 'n', 'o', 'p', 'l' per row of the corpus file

    std::size_t size(Group g) const {
        return bounds[static_cast<std::size_t>(g) + 1] - bounds[static_cast<std::size_t>(g)];
    }
    std::size_t corpus_size() const { return bounds[kCorpusGroups]; }
};

// The corpus file's rows in their groups, then the rows of `short_path`.
Corpus load_corpus(const std::string& path, const std::string& short_path);

struct NamedCommand {
    std::string name;
    std::string command;
};
std::vector<NamedCommand> load_pathological(const std::string& path);

// New parser, Bash language, parse of the whole string, a cursor walk that
// reads every node's symbol and byte range, tree and parser released.
// Returns a value derived from the walk so that nothing is optimised away.
std::size_t parse_floor(std::string_view command);

bool has_pipeline_node(std::string_view command);

// The most stages of any pipeline in the tree (0 without a pipeline).
std::size_t pipeline_stages(std::string_view command);

// The group of a row of the corpus file.
Group group_of(std::string_view command);

}  // namespace bench
