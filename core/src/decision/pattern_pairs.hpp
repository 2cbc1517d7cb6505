// A quick test that a literal path cannot be named by a table pattern: the
// pairs of adjacent characters in the pattern's literal runs, as bits of one
// word, computed with the table at compile time.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorvane::decision {

constexpr std::uint64_t pair_bit(char a, char b) noexcept {
    const std::uint32_t key = static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 8 |
                              static_cast<unsigned char>(b);
    return std::uint64_t{1} << ((key * 2654435761u) >> 26);
}

// The pairs every text holds that the pattern names, or that lies below what
// it names ("~/" counts from its "/": the home directory differs; "[...]"
// and "\x" end a run).
constexpr std::uint64_t literal_pairs(std::string_view pattern) noexcept {
    if (pattern.starts_with('~')) pattern.remove_prefix(1);
    std::uint64_t out = 0;
    bool run = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '*' || c == '?' || c == ']') {
            run = false;
        } else if (c == '\\') {
            ++i;
            run = false;
        } else if (c == '[') {
            // A set ends at the first "]" after its first member; unclosed,
            // the "[" is a character of its own.
            std::size_t k = i + 1;
            if (k < pattern.size() && (pattern[k] == '!' || pattern[k] == '^')) ++k;
            const std::size_t first = k;
            while (k < pattern.size() && !(pattern[k] == ']' && k > first)) {
                if (pattern[k] == '\\' && k + 1 < pattern.size()) ++k;
                k += k + 2 < pattern.size() && pattern[k + 1] == '-' && pattern[k + 2] != ']' ? 3 : 1;
            }
            if (k < pattern.size()) i = k;
            run = false;
        } else {
            if (run) out |= pair_bit(pattern[i - 1], c);
            run = true;
        }
    }
    return out;
}

// The pairs a literal text holds.
constexpr std::uint64_t text_pairs(std::string_view text) noexcept {
    std::uint64_t out = 0;
    for (std::size_t i = 1; i < text.size(); ++i) out |= pair_bit(text[i - 1], text[i]);
    return out;
}

// Whether a text of `have` pairs may be named by a pattern of `need` pairs.
constexpr bool pairs_allow(std::uint64_t need, std::uint64_t have) noexcept { return (need & ~have) == 0; }

}  // namespace quorvane::decision
