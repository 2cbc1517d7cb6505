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
// found.
MappedText mapped_scalar(std::string_view file, const YAML::Node& scalar);

}  // namespace quorvane::scan
