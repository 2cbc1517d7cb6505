// YAML through yaml-cpp, for the workflow and GitLab readers: loading with
// errors as SourceError, looking up keys without changing a node, and the
// text of a scalar mapped back to the lines of the file.
#pragma once

#include <string_view>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "mapped_text.hpp"

namespace quorvane::scan {

std::vector<YAML::Node> load_yaml(std::string_view text);

// The value of a mapping's key, or an undefined node (also when `node` is not
// a mapping).
YAML::Node yaml_child(const YAML::Node& node, std::string_view key);

// The scalar's value, every run of it that appears in the file tied to its
// line and column: block scalars (| and >, with their indicators), plain
// and quoted scalars over one or more lines. Where the value and the file
// part ways (escapes of a quoted scalar) the rest maps to the last place
// found, or wholly to the scalar's own place when nothing was found.
MappedText mapped_scalar(std::string_view file, const YAML::Node& scalar);

// The scripts a node holds: a scalar is one script, a sequence holds
// scripts (nested sequences flattened, to a depth of eight; a list tagged
// !reference names other keys and holds none). Each script's template syntax
// is made opaque and its statements become commands.
void add_yaml_scripts(std::string_view file, const YAML::Node& node, std::span<const TemplateSyntax> syntax,
                      std::vector<SourceCommand>& out, int depth = 0);

// Calls visit(key, value) for every key of every mapping in the node and
// below it (sequence items included), to a depth of `depth`.
template <typename Visit>
void visit_yaml_keys(const YAML::Node& node, Visit&& visit, int depth = 12) {
    if (depth <= 0) return;
    if (node.IsMap()) {
        for (auto it = node.begin(); it != node.end(); ++it) {
            const YAML::Node value = it->second;
            if (it->first.IsScalar()) visit(it->first.Scalar(), value);
            visit_yaml_keys(value, visit, depth - 1);
        }
    } else if (node.IsSequence()) {
        for (const YAML::Node& item : node) visit_yaml_keys(item, visit, depth - 1);
    }
}

}  // namespace quorvane::scan
