// The test of whether a text is safe to give the TOML reader: how deep its
// tree may be, and no non-ASCII character outside strings and comments.
#include <algorithm>
#include <string_view>
#include <vector>

#include "text/toml_mended.hpp"

namespace quorvane::text {
namespace {

// Index just past the string that starts at `i` (at its first quote).
std::size_t skip_string(std::string_view text, std::size_t i) noexcept {
    const std::size_t n = text.size();
    const char quote = text[i];
    const bool escapes = quote == '"';
    const std::string_view triple = escapes ? std::string_view("\"\"\"") : std::string_view("'''");
    if (text.substr(i, 3) == triple) {
        for (i += 3; i < n;) {
            if (escapes && text[i] == '\\') {
                i += 2;
            } else if (text.substr(i, 3) == triple) {
                i += 3;
                // Up to two quotes of the content may precede the closing three.
                for (int extra = 0; extra < 2 && i < n && text[i] == quote; ++extra) ++i;
                return i;
            } else {
                ++i;
            }
        }
        return n;
    }
    for (++i; i < n && text[i] != '\n';) {
        if (escapes && text[i] == '\\') {
            i += 2;
        } else if (text[i] == quote) {
            return i + 1;
        } else {
            ++i;
        }
    }
    return std::min(i, n);
}

}  // namespace

// Whether the TOML reader can safely be given the text. Refused are texts
// whose tree could be deeper than `limit` (an upper bound: table headers,
// keys and open arrays and inline tables each add their parts to the depth
// they stand at; dots count only inside keys, never in values such as floats
// or times) and texts with a non-ASCII character outside strings and
// comments, where TOML allows none (the reader would take some of them as
// parts of keys).
bool toml_reader_can_take(std::string_view text, std::size_t limit) {
    struct Open {
        char kind;  // '{' or '['
        std::size_t depth;
    };
    const std::size_t n = text.size();
    std::vector<Open> open;       // the arrays and inline tables being read
    std::size_t header = 0;       // depth of the current table
    std::size_t key_parts = 0;    // parts of the key being read
    std::size_t value_depth = 0;  // where the next value stands
    bool in_key = false;
    bool line_start = true;
    std::size_t deepest = 0;
    const auto reach = [&deepest](std::size_t depth) { deepest = std::max(deepest, depth); };

    // A byte-order mark may open the text.
    for (std::size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0; i < n && deepest <= limit;) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) >= 0x80) return false;
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '\n') {
            ++i;
            line_start = open.empty();
        } else if (c == '#') {
            while (i < n && text[i] != '\n') ++i;
        } else if (line_start && c == '[') {
            // A table header. Every part may stand for an array of tables
            // and its last table, two levels.
            line_start = false;
            std::size_t parts = 1;
            for (i += text.substr(i, 2) == "[[" ? 2 : 1; i < n && text[i] != ']' && text[i] != '\n';) {
                if (text[i] == '"' || text[i] == '\'') {
                    i = skip_string(text, i);
                } else if (static_cast<unsigned char>(text[i]) >= 0x80) {
                    return false;
                } else {
                    parts += text[i] == '.' ? 1 : 0;
                    ++i;
                }
            }
            header = 2 * parts;
            reach(header);
            while (i < n && text[i] == ']') ++i;
        } else {
            if (line_start) {
                line_start = false;
                in_key = true;
                key_parts = 1;
            }
            if (c == '"' || c == '\'') {
                i = skip_string(text, i);
                continue;
            }
            switch (c) {
                case '.':
                    key_parts += in_key ? 1 : 0;
                    break;
                case '=':
                    if (in_key) {
                        value_depth = (open.empty() ? header : open.back().depth) + key_parts;
                        reach(value_depth);
                    }
                    in_key = false;
                    break;
                case '{':
                case '[':
                    open.push_back(Open{c, value_depth});
                    reach(value_depth);
                    in_key = c == '{';
                    key_parts = 1;
                    value_depth += 1;  // the elements of an array
                    break;
                case '}':
                case ']':
                    if (!open.empty()) open.pop_back();
                    in_key = false;
                    break;
                case ',':
                    if (!open.empty() && open.back().kind == '{') {
                        in_key = true;
                        key_parts = 1;
                    } else if (!open.empty()) {
                        value_depth = open.back().depth + 1;
                    }
                    break;
                default:
                    break;
            }
            ++i;
        }
    }
    return deepest <= limit;
}

}  // namespace quorvane::text
