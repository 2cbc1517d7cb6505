// Cirrus CI (.cirrus.yml), read as YAML (yaml-cpp):
//
//   config  := { NAME "_task": task | "task": task | ... }
//   task    := { "script": SCRIPT | [ SCRIPT ], NAME "_script": ...,
//                NAME "_background_script": ..., "matrix": ... }
//
// Any key "script" or ending in "_script", anywhere in the document, holds
// scripts.
#include <array>
#include <string>

#include "readers.hpp"
#include "yaml_document.hpp"

namespace quorvane::scan {
namespace {

void read_document(std::string_view file, const YAML::Node& document, SourceReading& reading) {
    visit_yaml_keys(document, [&](const std::string& key, const YAML::Node& value) {
        if (key == "script" || key.ends_with("_script")) add_yaml_scripts(file, value, {}, reading.commands);
    });
}

}  // namespace

SourceReading read_cirrus_ci(std::string_view text) {
    SourceReading reading;
    for (const YAML::Node& document : load_yaml(text)) read_document(text, document, reading);
    sort_and_deduplicate(reading);
    return reading;
}

}  // namespace quorvane::scan
