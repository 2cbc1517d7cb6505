// Reading the top-level keys of a YAML mapping (.yarnrc.yml) line by line:
// a line in the first column is a key of the document's own mapping.
#include <string>
#include <string_view>

#include "text/config_entries.hpp"
#include "text/config_lines.hpp"

namespace quorvane::text {

using namespace config_lines;

std::vector<ConfigEntry> yaml_top_level_entries(std::string_view text) {
    std::vector<ConfigEntry> out;
    each_line(text, [&](std::string_view line) {
        if (line.empty() || blank(line.front()) || line.front() == '#' || line.front() == '-') return;
        std::size_t colon = std::string_view::npos;
        if (line.front() == '"' || line.front() == '\'') {
            const std::size_t close = line.find(line.front(), 1);
            if (close != std::string_view::npos) colon = line.find(':', close);
        } else {
            colon = line.find(':');
        }
        if (colon == std::string_view::npos) return;
        std::string_view value = trim(line.substr(colon + 1));
        if (const std::size_t comment = value.find(" #"); comment != std::string_view::npos && !value.starts_with('"') &&
                                                          !value.starts_with('\''))
            value = trim(value.substr(0, comment));
        if (value.starts_with('#') || value == "|" || value == ">" || value.starts_with('{') || value.starts_with('['))
            value = {};
        out.push_back(ConfigEntry{std::string(unquoted(trim(line.substr(0, colon)))), std::string(unquoted(value))});
    });
    return out;
}

}  // namespace quorvane::text
