// Writes the parse-action rows of the Bash grammar: for every parse state, the
// action index of every symbol, in one row of `symbol_count` entries. The
// grammar stores most states ("small" states) as groups of symbols sharing one
// action index, which the runtime searches from the start on every lookup;
// a row gives the same index directly: the value of the first group naming
// the symbol, or 0 (no action) where no group does, as that search finds.
// The file's layout is in src/parser/parse_rows_format.hpp; the engine
// embeds it at build time (src/parser/language.cpp).
#include <tree_sitter/parser.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "parser/parse_rows_format.hpp"

extern "C" const TSLanguage* tree_sitter_bash(void);

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    const TSLanguage& grammar = *tree_sitter_bash();
    const std::size_t symbols = grammar.symbol_count;
    const std::size_t states = grammar.state_count;
    const std::size_t large = grammar.large_state_count;
    std::vector<std::uint16_t> rows(states * symbols, 0);
    for (std::size_t i = 0; i < large * symbols; ++i) rows[i] = grammar.parse_table[i];
    std::vector<bool> named(symbols);
    for (std::size_t state = large; state < states; ++state) {
        std::uint16_t* row = rows.data() + state * symbols;
        named.assign(symbols, false);
        const std::uint16_t* data = grammar.small_parse_table + grammar.small_parse_table_map[state - large];
        const unsigned group_count = *data++;
        for (unsigned group = 0; group < group_count; ++group) {
            const std::uint16_t value = *data++;
            const unsigned symbol_count = *data++;
            for (unsigned i = 0; i < symbol_count; ++i) {
                const std::uint16_t symbol = *data++;
                if (symbol >= symbols || named[symbol]) continue;
                named[symbol] = true;
                row[symbol] = value;
            }
        }
    }
    using namespace quorvane::parser;
    const std::uint32_t header[kParseRowsHeaderWords] = {kParseRowsMagic, kParseRowsVersion,
                                                         static_cast<std::uint32_t>(states),
                                                         static_cast<std::uint32_t>(symbols)};
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(header, sizeof header, 1, out) == 1 &&
                         std::fwrite(rows.data(), sizeof(std::uint16_t), rows.size(), out) == rows.size();
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "%s: write failed\n", argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
