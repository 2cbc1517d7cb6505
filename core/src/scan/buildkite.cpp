// Buildkite (.buildkite/pipeline.yml and the other .yml files under
// .buildkite/), read as YAML (yaml-cpp):
//
//   pipeline := { "steps": [ step ] } | [ step ]
//   step     := { "command": SCRIPT | [ SCRIPT ], "commands": SCRIPT | [ SCRIPT ] }
//             | { "group": NAME, "steps": [ step ] } | ...
//
// Every "steps" list anywhere in the document is read.
#include <array>
#include <string>

#include "readers.hpp"
#include "yaml_document.hpp"

namespace quorvane::scan {
namespace {

void read_document(std::string_view file, const YAML::Node& document, SourceReading& reading) {
    auto steps = [&](const YAML::Node& list) {
        if (!list.IsSequence()) return;
        for (const YAML::Node& step : list)
            for (const char* name : {"command", "commands"})
                add_yaml_scripts(file, yaml_child(step, name), {}, reading.commands);
    };
    if (document.IsSequence()) steps(document);
    visit_yaml_keys(document, [&](const std::string& key, const YAML::Node& value) {
        if (key == "steps") steps(value);
    });
}

}  // namespace

SourceReading read_buildkite(std::string_view text) {
    SourceReading reading;
    for (const YAML::Node& document : load_yaml(text)) read_document(text, document, reading);
    sort_and_deduplicate(reading);
    return reading;
}

}  // namespace quorvane::scan
