// The JSON text of a hook event, read in one pass: the whole text is checked
// as JSON is (RFC 8259, strings of UTF-8) and only the fields the hook reads
// are kept; the long strings of an event are scanned eight bytes at a time.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli.hpp"
#include "text/utf8.hpp"

namespace quorvane::cli {
namespace {

using Kind = EventField::Kind;

class EventReader {
public:
    explicit EventReader(std::string_view text) : text_(text) {}

    EventFields read() {
        EventFields fields;
        // A byte order mark before the text is skipped, as JSON readers do.
        if (text_.starts_with("\xEF\xBB\xBF")) i_ = 3;
        skip_blanks();
        if (peek() == '{') {
            fields.is_object = true;
            members([&](std::string_view key) {
                if (key == "hook_event_name") field(fields.hook_event_name);
                else if (key == "tool_name") field(fields.tool_name);
                else if (key == "cwd") field(fields.cwd);
                else if (key == "tool_input") tool_input(fields);
                else skip_value();
            });
        } else {
            skip_value();
        }
        skip_blanks();
        if (i_ != text_.size()) fail("unexpected text after the value");
        return fields;
    }

private:
    char peek() const noexcept { return i_ < text_.size() ? text_[i_] : '\0'; }
    bool at_end() const noexcept { return i_ >= text_.size(); }

    [[noreturn]] void fail(std::string_view what) const {
        throw EventSyntaxError("at byte " + std::to_string(i_ + 1) + ": " + std::string(what));
    }

    void skip_blanks() {
        while (i_ < text_.size() &&
               (text_[i_] == ' ' || text_[i_] == '\t' || text_[i_] == '\n' || text_[i_] == '\r'))
            ++i_;
    }

    void expect(char c) {
        if (at_end() || text_[i_] != c) fail(std::string("expected '") + c + "'");
        ++i_;
    }

    // The members of the object at the cursor, each key handed to `member`,
    // which reads or skips its value.
    template <typename Member>
    void members(Member&& member) {
        expect('{');
        skip_blanks();
        if (peek() == '}') {
            ++i_;
            return;
        }
        std::string key;
        for (;;) {
            skip_blanks();
            if (peek() != '"') fail("expected a string as the key");
            key.clear();
            string(&key);
            skip_blanks();
            expect(':');
            skip_blanks();
            member(std::string_view(key));
            skip_blanks();
            if (peek() == ',') {
                ++i_;
                continue;
            }
            expect('}');
            return;
        }
    }

    // A field the hook reads: a later member of the same name replaces an
    // earlier one, as the event's other readers take it.
    void field(EventField& out) {
        out = EventField{};
        switch (peek()) {
            case '"':
                out.kind = Kind::String;
                string(&out.text);
                return;
            case 'n':
                literal("null");
                out.kind = Kind::Null;
                return;
            case '{': out.kind = Kind::Object; break;
            default: out.kind = Kind::Other; break;
        }
        skip_value();
    }

    void tool_input(EventFields& fields) {
        fields.command = EventField{};
        if (peek() != '{') {
            field(fields.tool_input);
            return;
        }
        fields.tool_input = EventField{Kind::Object, {}};
        members([&](std::string_view key) {
            if (key == "command") field(fields.command);
            else skip_value();
        });
    }

    void literal(std::string_view word) {
        if (text_.substr(i_, word.size()) != word) fail("invalid literal");
        i_ += word.size();
    }

    void digits() {
        if (at_end() || text_[i_] < '0' || text_[i_] > '9') fail("expected a digit");
        while (i_ < text_.size() && text_[i_] >= '0' && text_[i_] <= '9') ++i_;
    }

    // A number; one beyond the range of a double is refused, as the JSON
    // library of the command's other modes refuses it.
    void number() {
        const std::size_t start = i_;
        if (peek() == '-') ++i_;
        if (peek() == '0') ++i_;
        else digits();
        if (peek() == '.') {
            ++i_;
            digits();
        }
        if (peek() == 'e' || peek() == 'E') {
            ++i_;
            if (peek() == '+' || peek() == '-') ++i_;
            digits();
        }
        const std::string token(text_.substr(start, i_ - start));
        const bool may_overflow = token.size() > 18 || token.find_first_of(".eE") != std::string::npos;
        if (may_overflow && !std::isfinite(std::strtod(token.c_str(), nullptr))) fail("number out of range");
    }

    unsigned hex4() {
        if (text_.size() - i_ < 4) fail("incomplete \\u escape");
        unsigned value = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text_[i_++];
            value <<= 4;
            if (c >= '0' && c <= '9') value |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') value |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') value |= static_cast<unsigned>(c - 'A' + 10);
            else fail("invalid \\u escape");
        }
        return value;
    }

    // The length of the well-formed UTF-8 sequence of a byte outside ASCII
    // at the cursor (no overlong forms, no surrogates, nothing above
    // U+10FFFF), or 0.
    std::size_t multibyte() const noexcept {
        const auto* p = reinterpret_cast<const unsigned char*>(text_.data()) + i_;
        const std::size_t left = text_.size() - i_;
        const unsigned lead = p[0];
        std::size_t length = 0;
        unsigned low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            else if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            else if (lead == 0xF4) high = 0x8F;
        } else {
            return 0;
        }
        if (left < length || p[1] < low || p[1] > high) return 0;
        for (std::size_t k = 2; k < length; ++k)
            if (p[k] < 0x80 || p[k] > 0xBF) return 0;
        return length;
    }

    // Whether any of the eight bytes of `word` needs more than passing: a
    // control byte, a quote, a backslash or a byte outside ASCII.
    static constexpr bool word_needs_care(std::uint64_t word) noexcept {
        constexpr std::uint64_t kOnes = 0x0101010101010101;
        constexpr std::uint64_t kHighs = 0x8080808080808080;
        const auto zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
        return ((word & kHighs) | ((word - kOnes * 0x20) & ~word & kHighs) | zero_byte(word ^ (kOnes * '"')) |
                zero_byte(word ^ (kOnes * '\\'))) != 0;
    }

    // A string at the cursor, its text appended to `out` when not null.
    void string(std::string* out) {
        expect('"');
        std::size_t plain = i_;
        const auto flush = [&] {
            if (out != nullptr) out->append(text_, plain, i_ - plain);
        };
        for (;;) {
            // Plain ASCII passes eight bytes at a time.
            while (text_.size() - i_ >= 8) {
                std::uint64_t word;
                std::memcpy(&word, text_.data() + i_, sizeof word);
                if (word_needs_care(word)) break;
                i_ += 8;
            }
            if (at_end()) fail("unterminated string");
            const auto c = static_cast<unsigned char>(text_[i_]);
            if (c == '"') {
                flush();
                ++i_;
                return;
            }
            if (c == '\\') {
                flush();
                ++i_;
                escape(out);
                plain = i_;
                continue;
            }
            if (c < 0x20) fail("control character in a string");
            if (c < 0x80) {
                ++i_;
                continue;
            }
            const std::size_t length = multibyte();
            if (length == 0) fail("ill-formed UTF-8 in a string");
            i_ += length;
        }
    }

    // The escape after a backslash.
    void escape(std::string* out) {
        if (at_end()) fail("unterminated string");
        const char e = text_[i_++];
        char plain = 0;
        switch (e) {
            case '"': plain = '"'; break;
            case '\\': plain = '\\'; break;
            case '/': plain = '/'; break;
            case 'b': plain = '\b'; break;
            case 'f': plain = '\f'; break;
            case 'n': plain = '\n'; break;
            case 'r': plain = '\r'; break;
            case 't': plain = '\t'; break;
            case 'u': {
                unsigned code = hex4();
                if (code >= 0xDC00 && code <= 0xDFFF) fail("a low surrogate without a high one");
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (text_.substr(i_, 2) != "\\u") fail("a high surrogate without a low one");
                    i_ += 2;
                    const unsigned low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF) fail("a high surrogate without a low one");
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                if (out != nullptr) text::append_utf8(*out, code);
                return;
            }
            default: fail("invalid escape");
        }
        if (out != nullptr) out->push_back(plain);
    }

    // Any value, checked and passed over without recursion: a nesting of
    // any depth costs one byte of `open` per level.
    void skip_value() {
        std::vector<char> open;  // the closing bracket of each open container
        for (;;) {
            skip_blanks();
            // A value.
            const char c = peek();
            if (c == '{' || c == '[') {
                ++i_;
                skip_blanks();
                const char close = c == '{' ? '}' : ']';
                if (peek() == close) {
                    ++i_;
                } else {
                    open.push_back(close);
                    if (close == '}') key_and_colon();
                    continue;
                }
            } else if (c == '"') {
                string(nullptr);
            } else if (c == 't') {
                literal("true");
            } else if (c == 'f') {
                literal("false");
            } else if (c == 'n') {
                literal("null");
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                number();
            } else {
                fail(at_end() ? "unexpected end of the text" : "expected a value");
            }
            // After a value: the next member or element, or the ends of the
            // containers it closes.
            for (;;) {
                if (open.empty()) return;
                skip_blanks();
                if (peek() == ',') {
                    ++i_;
                    if (open.back() == '}') key_and_colon();
                    break;
                }
                expect(open.back());
                open.pop_back();
            }
        }
    }

    void key_and_colon() {
        skip_blanks();
        if (peek() != '"') fail("expected a string as the key");
        string(nullptr);
        skip_blanks();
        expect(':');
    }

    std::string_view text_;
    std::size_t i_ = 0;
};

}  // namespace

EventFields read_event_fields(std::string_view text) { return EventReader(text).read(); }

}  // namespace quorvane::cli
