// The file of parse-action rows, as the build writes it (core/gen/) and the
// engine embeds it (language.cpp): four 32-bit words (kParseRowsMagic,
// kParseRowsVersion, the state count, the symbol count), then one row of
// `symbol count` 16-bit action indexes per state, in native byte order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvane::parser {

inline constexpr std::uint32_t kParseRowsMagic = 0x57525051u;  // "QPRW" read as little-endian
inline constexpr std::uint32_t kParseRowsVersion = 1;
inline constexpr std::size_t kParseRowsHeaderWords = 4;

}  // namespace quorvane::parser
