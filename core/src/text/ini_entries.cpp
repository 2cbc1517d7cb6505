// Reading INI files (setup.cfg, tox.ini, pytest.ini, pip.conf, .npmrc) into
// their keys and values, line by line, as configparser and npm read them.
#include <string>
#include <string_view>

#include "text/config_entries.hpp"
#include "text/config_lines.hpp"

namespace quorvane::text {

using namespace config_lines;

std::vector<ConfigEntry> ini_entries(std::string_view text, bool equals_only) {
    std::vector<ConfigEntry> out;
    std::string section;
    bool continuable = false;  // the last line was a key whose value an indented line continues
    each_line(text, [&](std::string_view line) {
        const std::string_view content = trim(line);
        if (content.empty()) return;
        if (content.front() == '#' || content.front() == ';') return;
        if (continuable && blank(line.front())) {
            std::string& value = out.back().value;
            if (!value.empty()) value.push_back(' ');
            value.append(content);
            return;
        }
        continuable = false;
        if (content.front() == '[') {
            const std::size_t close = content.find(']');
            section = std::string(trim(content.substr(1, close == std::string_view::npos ? content.size() : close - 1)));
            return;
        }
        const std::size_t delimiter = content.find_first_of(equals_only ? "=" : "=:");
        std::string key = lower(trim(content.substr(0, delimiter)));
        if (key.ends_with("[]")) key.resize(key.size() - 2);  // npm's "key[] = value" lists
        const std::string_view value =
            delimiter == std::string_view::npos ? std::string_view() : trim(content.substr(delimiter + 1));
        out.push_back(ConfigEntry{section.empty() ? key : section + "." + key, std::string(unquoted(value))});
        continuable = true;
    });
    return out;
}

}  // namespace quorvane::text
