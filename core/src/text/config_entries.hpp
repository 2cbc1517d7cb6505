// The keys and values of the configuration files tools read from a project
// directory, one reader per file format; the decision matches them by key.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::text {

// One setting: the key as its format spells a full path ("section.name",
// "build.rustc-wrapper", "tool.pytest.ini_options.addopts"; lower case where
// the format ignores case) and its value as text (a list's items joined by
// one space; "" for a key without a value).
struct ConfigEntry {
    std::string key;
    std::string value;
    bool operator==(const ConfigEntry&) const = default;
};

// INI as Python's configparser and npm read it: "[section]" headers, "key =
// value" lines ("key: value" too unless `equals_only`, as npm reads .npmrc),
// "#" and ";" comment lines, indented lines continuing the value before them.
// A key before any header has no section (.npmrc); keys are lower case,
// sections as written.
std::vector<ConfigEntry> ini_entries(std::string_view text, bool equals_only = false);

// .yarnrc of yarn 1: "key value" or "key: value" lines, the value quoted or
// bare, "#" comments; a line "--flag value" is kept with its dashes.
std::vector<ConfigEntry> yarnrc_entries(std::string_view text);

// The top-level "key: value" lines of a YAML mapping (.yarnrc.yml): keys of
// lines that start in the first column, their values unquoted; a key whose
// value is a nested block or flow collection has the value "".
std::vector<ConfigEntry> yaml_top_level_entries(std::string_view text);

// Every leaf of a TOML document with its dotted key (arrays of tables give
// their tables' keys without an index); nothing when the text is not TOML.
std::optional<std::vector<ConfigEntry>> toml_entries(std::string_view text);

}  // namespace quorvane::text
