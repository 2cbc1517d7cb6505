#include "parser/scan.hpp"

#include <cstdint>
#include <cstring>

namespace quorvane::parser {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// True when the 8 bytes at p are all ASCII.
bool ascii_word(const unsigned char* p) noexcept {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return (word & kHighBits) == 0;
}

// Decodes the non-ASCII sequence starting at p (p < end, *p >= 0x80).
// Returns its length and sets code_point, or returns 0 when the bytes there
// are not well-formed UTF-8.
std::size_t decode_multibyte(const unsigned char* p, const unsigned char* end, char32_t& code_point) noexcept {
    const unsigned lead = *p;
    std::size_t length = 0;
    unsigned low = 0x80;   // allowed range of the second byte
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead == 0xE0) {
        length = 3;
        low = 0xA0;  // no overlong forms
    } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
        length = 3;
    } else if (lead == 0xED) {
        length = 3;
        high = 0x9F;  // no surrogates
    } else if (lead == 0xF0) {
        length = 4;
        low = 0x90;  // no overlong forms
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        length = 4;
    } else if (lead == 0xF4) {
        length = 4;
        high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (static_cast<std::size_t>(end - p) < length) return 0;
    if (p[1] < low || p[1] > high) return 0;
    char32_t value = lead & (0x7F >> length);
    value = (value << 6) | (p[1] & 0x3F);
    for (std::size_t i = 2; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        value = (value << 6) | (p[i] & 0x3F);
    }
    code_point = value;
    return length;
}

bool is_control_byte(unsigned char byte) noexcept {
    return byte <= 0x08 || byte == 0x0B || byte == 0x0C || (byte >= 0x0E && byte <= 0x1F) || byte == 0x7F;
}

bool has_control_character(std::string_view source) noexcept {
    for (const char c : source)
        if (is_control_byte(static_cast<unsigned char>(c))) return true;
    return false;
}

// The characters outside ASCII with the Unicode White_Space property.
bool is_unicode_whitespace(char32_t c) noexcept {
    return c == 0x0085 || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the string; a byte that does not start a well-formed sequence is
// skipped on its own, so decoding resumes at the next byte.
bool has_unicode_whitespace(std::string_view source) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(source.data());
    const auto* end = p + source.size();
    while (p < end) {
        if (end - p >= 8 && ascii_word(p)) {
            p += 8;
            continue;
        }
        if (*p < 0x80) {
            ++p;
            continue;
        }
        char32_t code_point = 0;
        const std::size_t length = decode_multibyte(p, end, code_point);
        if (length == 0) {
            ++p;
            continue;
        }
        if (is_unicode_whitespace(code_point)) return true;
        p += length;
    }
    return false;
}

}  // namespace

bool is_valid_utf8(std::string_view text) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        if (end - p >= 8 && ascii_word(p)) {
            p += 8;
            continue;
        }
        if (*p < 0x80) {
            ++p;
            continue;
        }
        char32_t code_point = 0;
        const std::size_t length = decode_multibyte(p, end, code_point);
        if (length == 0) return false;
        p += length;
    }
    return true;
}

void scan_input(std::string_view source, std::vector<ParseAnomaly>& anomalies) {
    if (has_control_character(source)) anomalies.push_back({AnomalyKind::ControlCharacters, {}});
    if (has_unicode_whitespace(source)) anomalies.push_back({AnomalyKind::UnicodeWhitespace, {}});
    if (source.find("$'") != std::string_view::npos) anomalies.push_back({AnomalyKind::AnsiCQuoting, {}});
}

}  // namespace quorvane::parser
