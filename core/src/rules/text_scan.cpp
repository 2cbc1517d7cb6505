#include "rules/text_scan.hpp"

#include <unicode/casemap.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "text/utf8.hpp"

namespace quorvane::text_scan {

bool is_alphabetic(int code_point) noexcept {
    if (code_point < 0) return false;
    if (code_point < 0x80) {
        return (code_point >= 'a' && code_point <= 'z') || (code_point >= 'A' && code_point <= 'Z');
    }
    return u_hasBinaryProperty(code_point, UCHAR_ALPHABETIC) != 0;
}

std::size_t lower_ascii_prefix(std::string_view text, std::size_t at, char* out, std::size_t capacity) noexcept {
    constexpr char kOutsideAscii = '\x80';
    std::size_t written = 0;
    while (at < text.size() && written < capacity) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            out[written++] = static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
            ++at;
            continue;
        }
        const text::Decoded c = text::decode_multibyte(text, at);
        // An ill-formed sequence passes through unchanged, and none of its
        // bytes is ASCII. A character is lower-cased on its own: the only
        // mapping that depends on the neighbours (final sigma) gives a
        // two-byte Greek letter either way.
        char lowered[16];
        std::int32_t length = 0;
        if (c.well_formed()) {
            UErrorCode status = U_ZERO_ERROR;
            length = icu::CaseMap::utf8ToLower("", 0, text.data() + at, static_cast<std::int32_t>(c.length), lowered,
                                               static_cast<std::int32_t>(sizeof lowered), nullptr, status);
            if (U_FAILURE(status)) length = 0;
        }
        if (length == 0) {
            std::memcpy(lowered, text.data() + at, c.length);
            length = static_cast<std::int32_t>(c.length);
        }
        for (std::int32_t k = 0; k < length && written < capacity; ++k) {
            const auto b = static_cast<unsigned char>(lowered[k]);
            out[written++] = b < 0x80 ? static_cast<char>(b) : kOutsideAscii;
        }
        at += c.length;
    }
    return written;
}

namespace {

// Appends the lower-cased form of `piece` (at most INT32_MAX / 2 bytes) to `out`.
void append_lower(std::string_view piece, std::string& out) {
    const std::size_t start = out.size();
    const auto source_length = static_cast<std::int32_t>(piece.size());
    // Lower-casing grows a character by at most half its length (U+0130
    // becomes "i" and U+0307); the second attempt covers anything larger.
    std::int32_t capacity = source_length + source_length / 2 + 4;
    for (int attempt = 0; attempt < 2; ++attempt) {
        out.resize(start + static_cast<std::size_t>(capacity));
        UErrorCode status = U_ZERO_ERROR;
        const std::int32_t length = icu::CaseMap::utf8ToLower(
            "", 0, piece.data(), source_length, out.data() + start, capacity, nullptr, status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            capacity = length;
            continue;
        }
        if (U_FAILURE(status)) {
            // Nothing sensible to compare against: keep the text as it was.
            out.resize(start);
            out.append(piece);
            return;
        }
        out.resize(start + static_cast<std::size_t>(length));
        return;
    }
}

}  // namespace

void to_lower(std::string_view text, std::string& out, std::size_t piece_bytes) {
    piece_bytes = std::clamp<std::size_t>(piece_bytes, 4, INT32_MAX / 2);
    out.clear();
    out.reserve(text.size() + text.size() / 2 + 4);
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.size();
        if (end - begin > piece_bytes) {
            end = begin + piece_bytes;
            // Cut before a lead byte so no character is split; a long run of
            // stray continuation bytes is ill-formed anyway and may be cut.
            for (int back = 0; back < 3 && text::is_continuation_byte(static_cast<unsigned char>(text[end])); ++back) {
                --end;
            }
        }
        append_lower(text.substr(begin, end - begin), out);
        begin = end;
    }
}

}  // namespace quorvane::text_scan
