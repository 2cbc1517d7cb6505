// Byte and Unicode scans over one command text, shared by the injection and
// zsh rule tables. Texts are UTF-8 as far as they are well-formed (decoded by
// text/utf8.hpp); ill-formed bytes are never letters, and are never read
// past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "text/utf8.hpp"

namespace quorvane::text_scan {

inline bool contains(std::string_view text, std::string_view needle) noexcept {
    return text.find(needle) != std::string_view::npos;
}

inline bool contains(std::string_view text, char c) noexcept {
    return text.find(c) != std::string_view::npos;
}

inline bool contains_any(std::string_view text, std::initializer_list<std::string_view> needles) noexcept {
    for (std::string_view needle : needles) {
        if (contains(text, needle)) return true;
    }
    return false;
}

// A set of byte values, one bit each.
class ByteSet {
public:
    constexpr ByteSet() = default;
    constexpr explicit ByteSet(std::string_view bytes) {
        for (const char c : bytes) add(static_cast<unsigned char>(c));
    }
    constexpr void add(unsigned char byte) { words_[byte >> 6] |= std::uint64_t{1} << (byte & 63); }
    constexpr bool contains(unsigned char byte) const { return (words_[byte >> 6] >> (byte & 63)) & 1; }
    constexpr bool intersects(const ByteSet& other) const {
        return ((words_[0] & other.words_[0]) | (words_[1] & other.words_[1]) | (words_[2] & other.words_[2]) |
                (words_[3] & other.words_[3])) != 0;
    }

    // The bytes that occur in `text`.
    static ByteSet of_text(std::string_view text) noexcept {
        ByteSet present;
        for (const char c : text) present.add(static_cast<unsigned char>(c));
        return present;
    }

private:
    std::uint64_t words_[4] = {};
};

inline bool is_ascii(std::string_view text) noexcept { return text::skip_ascii(text, 0) == text.size(); }

// The Unicode Alphabetic property (ASCII letters without a library call).
bool is_alphabetic(int code_point) noexcept;

// The first bytes, at most `capacity`, of the lower-cased form of the text
// from byte `at` on, with every byte outside ASCII written as 0x80: what a
// comparison with ASCII spellings sees of to_lower(text.substr(at)). Nothing
// is allocated. Returns the number of bytes written to `out`.
std::size_t lower_ascii_prefix(std::string_view text, std::size_t at, char* out, std::size_t capacity) noexcept;

// Full Unicode lower-casing (root locale) of `text` into `out`, replacing
// its contents. Ill-formed sequences are copied unchanged. Long texts are
// converted in pieces of at most `piece_bytes` bytes, cut between
// characters.
void to_lower(std::string_view text, std::string& out, std::size_t piece_bytes = std::size_t{1} << 26);

}  // namespace quorvane::text_scan
