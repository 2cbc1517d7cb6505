// Sets of characters that the scans of command text test for, by code point.
// A code point below zero (an ill-formed sequence, see text/utf8.hpp) is in
// none of them.
#pragma once

#include <cstdint>

namespace quorvane::text {

// The Unicode White_Space property: TAB, LF, VT, FF, CR, space, U+0085,
// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
constexpr bool is_white_space(std::int32_t c) noexcept {
    if (c < 0x80) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    return c == 0x0085 || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The characters that end a line: LF, VT, FF, CR, U+0085 (next line),
// U+2028 (line separator) and U+2029 (paragraph separator). Each has the
// White_Space property.
constexpr bool is_line_break(std::int32_t c) noexcept {
    return (c >= 0x0A && c <= 0x0D) || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

}  // namespace quorvane::text
