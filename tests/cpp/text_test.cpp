// The text layer against an independent reference: ICU's character
// properties and its UTF-8 macros, over every code point and every shape of
// ill-formed sequence.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/char_sets.hpp"
#include "text/utf8.hpp"

namespace {

using quorvane::text::Decoded;
namespace text = quorvane::text;

bool icu_line_break(UChar32 c) {
    switch (u_getIntPropertyValue(c, UCHAR_LINE_BREAK)) {
        case U_LB_MANDATORY_BREAK: case U_LB_CARRIAGE_RETURN: case U_LB_LINE_FEED: case U_LB_NEXT_LINE:
            return true;
        default:
            return false;
    }
}

TEST(CharSets, AgreeWithTheUnicodePropertiesAtEveryCodePoint) {
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        ASSERT_EQ(text::is_white_space(c), u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) != 0) << std::hex << c;
        ASSERT_EQ(text::is_line_break(c), icu_line_break(c)) << std::hex << c;
    }
    EXPECT_FALSE(text::is_white_space(text::kIllFormed));
    EXPECT_FALSE(text::is_line_break(text::kIllFormed));
}

// What ICU makes of the first character of `bytes`.
Decoded icu_decode(std::string_view bytes) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::int32_t offset = 0;
    UChar32 c = 0;
    U8_NEXT(s, offset, static_cast<std::int32_t>(bytes.size()), c);
    return {c < 0 ? text::kIllFormed : c, static_cast<std::size_t>(offset)};
}

bool icu_valid(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const Decoded c = icu_decode(bytes.substr(at));
        if (!c.well_formed()) return false;
        at += c.length;
    }
    return true;
}

TEST(Utf8, DecodesEveryCodePointAsIcuEncodesIt) {
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        if (U_IS_SURROGATE(c)) continue;
        char bytes[8] = "";
        std::int32_t length = 0;
        U8_APPEND_UNSAFE(bytes, length, c);
        // Alone, and followed by a byte that could continue a sequence.
        bytes[length] = '\x80';
        const std::string_view alone(bytes, static_cast<std::size_t>(length));
        const std::string_view followed(bytes, alone.size() + 1);
        for (std::string_view text : {alone, followed}) {
            const Decoded got = text::decode(text, 0);
            ASSERT_EQ(got.code_point, c) << std::hex << c;
            ASSERT_EQ(got.length, alone.size()) << std::hex << c;
        }
        ASSERT_TRUE(text::is_valid_utf8(alone)) << std::hex << c;
    }
}

// Every sequence of one to four bytes drawn from the bytes at the edges of
// the UTF-8 byte classes: stray continuation bytes, overlong forms,
// surrogates, code points above U+10FFFF, truncated and interrupted
// sequences among them.
TEST(Utf8, SplitsIllFormedBytesAsIcuDoes) {
    constexpr unsigned char kEdges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                                        0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
    constexpr std::size_t kCount = sizeof kEdges;
    const std::string ascii_run = "0123456789abcdef";
    for (std::size_t length = 1; length <= 4; ++length) {
        std::size_t total = 1;
        for (std::size_t k = 0; k < length; ++k) total *= kCount;
        for (std::size_t n = 0; n < total; ++n) {
            std::string bytes;
            for (std::size_t k = 0, rest = n; k < length; ++k, rest /= kCount) {
                bytes.push_back(static_cast<char>(kEdges[rest % kCount]));
            }
            const Decoded want = icu_decode(bytes);
            const Decoded got = text::decode(bytes, 0);
            ASSERT_EQ(got.code_point, want.code_point) << testing::PrintToString(bytes);
            ASSERT_EQ(got.length, want.length) << testing::PrintToString(bytes);
            // Inside a longer text, past the stretch read a word at a time.
            const std::string inside = ascii_run + bytes;
            const Decoded got_inside = text::decode(inside, ascii_run.size());
            ASSERT_EQ(got_inside.code_point, want.code_point) << testing::PrintToString(bytes);
            ASSERT_EQ(got_inside.length, want.length) << testing::PrintToString(bytes);
            const bool valid = icu_valid(bytes);
            ASSERT_EQ(text::is_valid_utf8(bytes), valid) << testing::PrintToString(bytes);
            ASSERT_EQ(text::is_valid_utf8(inside), valid) << testing::PrintToString(bytes);
        }
    }
}

TEST(Utf8, AcceptsWellFormedTextOnly) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain ascii text, longer than one word", true},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
        {"\xEF\xBF\xBF", true},       // U+FFFF
        {"\x80", false},              // stray continuation byte
        {"\xC0\xAF", false},          // overlong
        {"\xC1\xBF", false},          // overlong
        {"\xE0\x80\xAF", false},      // overlong
        {"\xF0\x80\x80\xAF", false},  // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xFF", false},
        {"\xE2\x82", false},          // truncated
        {"\xE2\x28\xA1", false},      // bad continuation
        {"0123456789abcdef\xC3", false},  // after the word-at-a-time stretch
        {"01234567\xC3\xA9" "89abcdef", true},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(text::is_valid_utf8(text), valid) << testing::PrintToString(text);
}

TEST(Utf8, VisitsEachCharacterOnceAndStopsWhenAsked) {
    // "a", U+00E9, a truncated sequence, U+2028, a stray continuation byte,
    // eight ASCII bytes, U+1F600.
    const std::string_view text = "a\xC3\xA9\xE2\x82\xE2\x80\xA8\x80" "01234567\xF0\x9F\x98\x80";
    using Seen = std::pair<std::int32_t, std::size_t>;  // code point, offset
    const std::vector<Seen> all = {{'a', 0}, {0xE9, 1}, {text::kIllFormed, 3}, {0x2028, 5}, {text::kIllFormed, 8},
                                   {'0', 9}, {'1', 10}, {'2', 11}, {'3', 12}, {'4', 13}, {'5', 14}, {'6', 15},
                                   {'7', 16}, {0x1F600, 17}};
    std::vector<Seen> seen;
    std::size_t next = 0;  // each character starts where the one before ended
    EXPECT_FALSE(text::visit_chars(text, [&](const Decoded& c, std::size_t at) {
        EXPECT_EQ(at, next);
        next = at + c.length;
        seen.emplace_back(c.code_point, at);
        return false;
    }));
    EXPECT_EQ(next, text.size());
    EXPECT_EQ(seen, all);

    seen.clear();
    EXPECT_FALSE(text::visit_non_ascii(text, [&](const Decoded& c, std::size_t at) {
        seen.emplace_back(c.code_point, at);
        return false;
    }));
    EXPECT_EQ(seen, (std::vector<Seen>{{0xE9, 1}, {text::kIllFormed, 3}, {0x2028, 5}, {text::kIllFormed, 8},
                                       {0x1F600, 17}}));

    seen.clear();
    EXPECT_TRUE(text::visit_chars(text, [&](const Decoded& c, std::size_t at) {
        seen.emplace_back(c.code_point, at);
        return text::is_white_space(c.code_point);
    }));
    EXPECT_EQ(seen, (std::vector<Seen>{all.begin(), all.begin() + 4}));
}

}  // namespace
