// A JSONC reader: JSON (RFC 8259) with // and /* */ comments and trailing
// commas before ] and }, as VS Code and dev containers read their files.
// Strings are decoded (escapes, \u with surrogate pairs) and each run of
// plain characters keeps its place; an escape maps to where it is written.
#include "json_document.hpp"

#include <algorithm>
#include <cctype>

#include "text/utf8.hpp"

namespace quorvane::scan {
namespace {

// value() calls itself once per nested array or object, so this bounds the call stack on hostile
// nesting. The outermost value has depth 0: a value inside 64 containers is still read, one inside
// 65 fails.
constexpr int kMaxDepth = 64;

// Recursive descent over one text with a single cursor, i_, that moves only forward; a parser
// therefore serves one document. s_ is a view, so the text must outlive the parser.
class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {
        // The leading 0 keeps the list non-empty and ascending, which the binary search in at()
        // relies on.
        starts_.push_back(0);
        for (std::size_t k = 0; k < text.size(); ++k)
            if (text[k] == '\n') starts_.push_back(k + 1);
    }

    JsonNode document() {
        // Blanks and comments before the value are skipped by value() itself; those after it are
        // left to the caller, here and in the containers.
        JsonNode node = value(0);
        space();
        if (i_ < s_.size()) fail("text after the value");
        return node;
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;
    std::vector<std::size_t> starts_;  // of the lines

    SourcePosition at(std::size_t offset) const {
        const auto line = std::upper_bound(starts_.begin(), starts_.end(), offset) - 1;
        return {static_cast<std::size_t>(line - starts_.begin()) + 1, offset - *line + 1};
    }

    // Reports the cursor's place, so what a caller has already stepped over decides the column
    // shown.
    [[noreturn]] void fail(const std::string& what) const {
        const SourcePosition where = at(i_);
        throw SourceError("not valid JSON (line " + std::to_string(where.line) + ", column " +
                          std::to_string(where.column) + "): " + what);
    }

    void space() {
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++i_;
            } else if (s_.substr(i_, 2) == "//") {
                const std::size_t end = s_.find('\n', i_);
                // Stops on the line break itself, which the next round skips as a blank.
                i_ = end == std::string_view::npos ? s_.size() : end;
            } else if (s_.substr(i_, 2) == "/*") {
                const std::size_t end = s_.find("*/", i_ + 2);
                if (end == std::string_view::npos) fail("an unterminated comment");
                i_ = end + 2;
            } else {
                return;
            }
        }
    }

    JsonNode value(int depth) {
        if (depth > kMaxDepth) fail("nested too deeply");
        space();
        if (i_ >= s_.size()) fail("a value is missing");
        JsonNode node;
        const char c = s_[i_];
        if (c == '{') {
            node.type = JsonNode::Type::Object;
            ++i_;
            for (;;) {
                space();
                // Tested before each key, which admits both the empty object and a comma before
                // the brace; "{,}" still fails for want of a key.
                if (i_ < s_.size() && s_[i_] == '}') {
                    ++i_;
                    return node;
                }
                if (i_ >= s_.size() || s_[i_] != '"') fail("a key is missing");
                std::string key = string().text();
                space();
                if (i_ >= s_.size() || s_[i_] != ':') fail("':' is missing");
                ++i_;
                // keys and items grow in step, as member() pairs them by index. A repeated key is
                // stored again, not merged.
                node.keys.push_back(std::move(key));
                node.items.push_back(value(depth + 1));
                space();
                // Without a comma the next round must find the closing brace, so two members with
                // nothing between them fail here.
                if (i_ < s_.size() && s_[i_] == ',') ++i_;
                else if (i_ >= s_.size() || s_[i_] != '}') fail("',' or '}' is missing");
            }
        }
        if (c == '[') {
            node.type = JsonNode::Type::Array;
            ++i_;
            for (;;) {
                space();
                if (i_ < s_.size() && s_[i_] == ']') {
                    ++i_;
                    return node;
                }
                node.items.push_back(value(depth + 1));
                space();
                if (i_ < s_.size() && s_[i_] == ',') ++i_;
                else if (i_ >= s_.size() || s_[i_] != ']') fail("',' or ']' is missing");
            }
        }
        if (c == '"') {
            node.type = JsonNode::Type::String;
            node.string = string();
            return node;
        }
        // Only the start of the word is compared: in "truex" the "x" is left for the caller, which
        // fails on it. The node keeps the type alone, not which boolean it was.
        for (const auto& [word, type] : {std::pair<std::string_view, JsonNode::Type>{"true", JsonNode::Type::Boolean},
                                         {"false", JsonNode::Type::Boolean},
                                         {"null", JsonNode::Type::Null}})
            if (s_.substr(i_, word.size()) == word) {
                i_ += word.size();
                node.type = type;
                return node;
            }
        // Numbers are stepped over, and their value is not kept.
        const std::size_t start = i_;
        while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '-' || s_[i_] == '+' ||
                                  s_[i_] == '.' || s_[i_] == 'e' || s_[i_] == 'E'))
            ++i_;
        if (i_ == start) fail("an unexpected character");
        node.type = JsonNode::Type::Number;
        return node;
    }

    // Reads four hex digits at the cursor, which moves only once all are good, so an error points
    // at the first. "20AC" builds up as 0x2, 0x20, 0x20A, 0x20AC.
    std::uint32_t hex4() {
        if (i_ + 4 > s_.size()) fail("a short \\u escape");
        std::uint32_t code = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char h = s_[i_ + k];
            code <<= 4;
            if (h >= '0' && h <= '9') code |= static_cast<std::uint32_t>(h - '0');
            else if (h >= 'a' && h <= 'f') code |= static_cast<std::uint32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') code |= static_cast<std::uint32_t>(h - 'A' + 10);
            else fail("a bad \\u escape");
        }
        i_ += 4;
        return code;
    }

    // The string at s_[i_] == '"', decoded and mapped.
    MappedText string() {
        MappedText out;
        ++i_;
        std::size_t run = i_;  // start of the plain characters not yet appended
        while (i_ < s_.size() && s_[i_] != '"') {
            if (s_[i_] == '\n') fail("a line break in a string");
            if (s_[i_] != '\\') {
                ++i_;
                continue;
            }
            // The pending plain characters go out first, since they map one by one while the
            // escape maps as a whole to its backslash.
            out.append(s_.substr(run, i_ - run), at(run));
            const SourcePosition where = at(i_);
            if (i_ + 1 >= s_.size()) fail("an unterminated string");
            const char e = s_[i_ + 1];
            i_ += 2;
            std::string decoded;
            switch (e) {
                case '"': decoded = "\""; break;
                case '\\': decoded = "\\"; break;
                case '/': decoded = "/"; break;
                case 'b': decoded = "\b"; break;
                case 'f': decoded = "\f"; break;
                case 'n': decoded = "\n"; break;
                case 'r': decoded = "\r"; break;
                case 't': decoded = "\t"; break;
                case 'u': {
                    std::uint32_t code = hex4();
                    if (code >= 0xD800 && code < 0xDC00 && s_.substr(i_, 2) == "\\u") {
                        i_ += 2;
                        const std::uint32_t low = hex4();
                        const bool paired = low >= 0xDC00 && low < 0xE000;
                        code = paired ? 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00) : 0xFFFD;
                    } else if (code >= 0xD800 && code < 0xE000) {
                        code = 0xFFFD;
                    }
                    text::append_utf8(decoded, code);
                    break;
                }
                default: fail("a bad escape");
            }
            out.append(decoded, where);
            // Restarts the plain run behind the escape; otherwise its source characters would be
            // appended as well.
            run = i_;
        }
        if (i_ >= s_.size()) fail("an unterminated string");
        out.append(s_.substr(run, i_ - run), at(run));
        ++i_;
        return out;
    }
};

}  // namespace

// Null means absent; a member written as null yields a node of type Null instead. The pointer
// leads into items and lasts only while that vector is unchanged.
const JsonNode* JsonNode::member(std::string_view key) const noexcept {
    if (type != Type::Object) return nullptr;
    const JsonNode* found = nullptr;
    for (std::size_t i = 0; i < keys.size() && i < items.size(); ++i)
        if (keys[i] == key) found = &items[i];  // the last one counts, as in JavaScript
    return found;
}

JsonNode load_jsonc(std::string_view text) { return Parser(text).document(); }

}  // namespace quorvane::scan
