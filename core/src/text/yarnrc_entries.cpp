// Reading yarn 1's .yarnrc into its keys and values, line by line: the
// settings yarn takes from the directory it runs in and its parents.
#include <string>
#include <string_view>

#include "text/config_entries.hpp"
#include "text/config_lines.hpp"

namespace quorvane::text {

using namespace config_lines;

std::vector<ConfigEntry> yarnrc_entries(std::string_view text) {
    std::vector<ConfigEntry> out;
    each_line(text, [&](std::string_view line) {
        const std::string_view content = trim(line);
        if (content.empty() || content.front() == '#') return;
        std::size_t end = 0;
        if (content.front() == '"') {
            end = content.find('"', 1);
            end = end == std::string_view::npos ? content.size() : end + 1;
        } else {
            while (end < content.size() && !blank(content[end]) && content[end] != ':') ++end;
        }
        std::string_view rest = content.substr(end);
        if (rest.starts_with(':')) rest.remove_prefix(1);
        out.push_back(ConfigEntry{lower(unquoted(content.substr(0, end))), std::string(unquoted(trim(rest)))});
    });
    return out;
}

}  // namespace quorvane::text
