// UTF-8: decoding one character, encoding one, validating a text, and
// visiting a text's characters. Well-formed means what Unicode means: no overlong forms, no
// encoded surrogates, nothing above U+10FFFF, no truncated sequence. Every
// function is inline or small, so that scans over whole commands pay no call
// per byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quorvane::text {

// The code point of a byte sequence that is not well-formed UTF-8.
inline constexpr std::int32_t kIllFormed = -1;

// One character of a text: its code point and its length in bytes. An
// ill-formed sequence has the code point kIllFormed and spans its maximal
// ill-formed part: a lead byte with the continuation bytes that could still
// have completed it (1 to 3 bytes), or one byte that can start nothing.
struct Decoded {
    std::int32_t code_point;
    std::size_t length;

    constexpr bool well_formed() const noexcept { return code_point >= 0; }
};

constexpr bool is_ascii(unsigned char byte) noexcept { return byte < 0x80; }

// A byte that can only continue a sequence (10xxxxxx).
constexpr bool is_continuation_byte(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

// Decodes the character that starts with a byte outside ASCII at text[at].
inline Decoded decode_multibyte(std::string_view text, std::size_t at) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
    const std::size_t left = text.size() - at;
    const unsigned lead = p[0];
    std::size_t length = 0;
    unsigned low = 0x80;  // the range the second byte must lie in
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;        // no overlong forms
        else if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;        // no overlong forms
        else if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return {kIllFormed, 1};
    }
    if (left < 2 || p[1] < low || p[1] > high) return {kIllFormed, 1};
    std::int32_t value = static_cast<std::int32_t>(((lead & (0x7Fu >> length)) << 6) | (p[1] & 0x3Fu));
    for (std::size_t i = 2; i < length; ++i) {
        if (i >= left || !is_continuation_byte(p[i])) return {kIllFormed, i};
        value = (value << 6) | static_cast<std::int32_t>(p[i] & 0x3Fu);
    }
    return {value, length};
}

// Decodes the character at text[at] (at < text.size()).
inline Decoded decode(std::string_view text, std::size_t at) noexcept {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (is_ascii(byte)) return {byte, 1};
    return decode_multibyte(text, at);
}

// The offset of the first byte outside ASCII at or after `at`, or
// text.size(); plain ASCII is passed eight bytes at a time.
inline std::size_t skip_ascii(std::string_view text, std::size_t at) noexcept {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    while (text.size() - at >= 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, sizeof word);
        if ((word & kHighBits) != 0) break;
        at += 8;
    }
    while (at < text.size() && is_ascii(static_cast<unsigned char>(text[at]))) ++at;
    return at;
}

// Hands each character of `text` in order to visit(Decoded, offset), an
// ill-formed part as one Decoded, until visit returns true; returns whether
// it did.
template <typename Visit>
bool visit_chars(std::string_view text, Visit&& visit) {
    for (std::size_t at = 0; at < text.size();) {
        const Decoded c = decode(text, at);
        if (visit(c, at)) return true;
        at += c.length;
    }
    return false;
}

// As visit_chars, for the characters outside ASCII and the ill-formed parts
// only: ASCII is skipped unseen.
template <typename Visit>
bool visit_non_ascii(std::string_view text, Visit&& visit) {
    for (std::size_t at = skip_ascii(text, 0); at < text.size(); at = skip_ascii(text, at)) {
        const Decoded c = decode_multibyte(text, at);
        if (visit(c, at)) return true;
        at += c.length;
    }
    return false;
}

// Whether the whole text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text) noexcept;

// Appends the UTF-8 form of a code point (at most U+10FFFF).
inline void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

}  // namespace quorvane::text
