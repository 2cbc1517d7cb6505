#include "parser/language.hpp"

#include <tree_sitter/parser.h>

#include <cstdint>
#include <cstring>

#include "parser/parse_rows_format.hpp"

extern "C" const TSLanguage* tree_sitter_bash(void);

// The grammar's parse-action rows, one per state, written at build time
// (core/gen/parse_rows.cpp) and embedded read-only: the pages of the rows a
// parse never reaches are never read.
__asm__(".pushsection .rodata.quorvane_parse_rows,\"a\",@progbits\n"
        ".balign 64\n"
        ".globl quorvane_parse_rows\n"
        ".hidden quorvane_parse_rows\n"
        ".type quorvane_parse_rows, @object\n"
        "quorvane_parse_rows:\n"
        ".incbin \"" QUORVANE_PARSE_ROWS_FILE "\"\n"
        "quorvane_parse_rows_end:\n"
        ".globl quorvane_parse_rows_end\n"
        ".hidden quorvane_parse_rows_end\n"
        ".size quorvane_parse_rows, quorvane_parse_rows_end - quorvane_parse_rows\n"
        ".popsection\n");
extern "C" {
extern const unsigned char quorvane_parse_rows[];
extern const unsigned char quorvane_parse_rows_end[];
}

namespace quorvane::parser {
namespace {

// The grammar's language with every state's row; the grammar's own when the
// embedded rows are not of this grammar (they are written from it by the same
// build, so that means a broken build: the parse stays right, only slower).
const TSLanguage* with_rows(const TSLanguage* grammar) {
    static TSLanguage language;
    std::uint32_t header[kParseRowsHeaderWords];
    std::memcpy(header, quorvane_parse_rows, sizeof header);
    const std::size_t rows_size =
        static_cast<std::size_t>(grammar->state_count) * grammar->symbol_count * sizeof(std::uint16_t);
    const auto size = static_cast<std::size_t>(quorvane_parse_rows_end - quorvane_parse_rows);
    if (header[0] != kParseRowsMagic || header[1] != kParseRowsVersion || header[2] != grammar->state_count ||
        header[3] != grammar->symbol_count || size != sizeof header + rows_size)
        return grammar;
    language = *grammar;
    language.parse_table = reinterpret_cast<const std::uint16_t*>(quorvane_parse_rows + sizeof header);
    language.large_state_count = grammar->state_count;
    return &language;
}

}  // namespace

const TSLanguage* bash_language() {
    static const TSLanguage* const language = with_rows(tree_sitter_bash());
    return language;
}

}  // namespace quorvane::parser
