// Taskfile (Taskfile.yml, taskfile.yml, Taskfile.dist.yml, and .yaml),
// read as YAML (yaml-cpp):
//
//   file    := { "tasks": { NAME: task | [ cmd ] | SCRIPT } }
//   task    := { "cmds": [ cmd ], "cmd": SCRIPT, ... }
//   cmd     := SCRIPT | { "cmd": SCRIPT } | { "defer": SCRIPT } | { "task": NAME }
//
// "{{" ... "}}" (Go templates) is the tool's own syntax, replaced before the
// shell reads the script: an opaque word.
#include <array>
#include <string>

#include "readers.hpp"
#include "yaml_document.hpp"

namespace quorvane::scan {
namespace {

constexpr std::array<TemplateSyntax, 1> kTaskSyntax = {{{"{{", "}}", false}}};

void read_document(std::string_view file, const YAML::Node& document, SourceReading& reading) {
    const YAML::Node tasks = yaml_child(document, "tasks");
    if (!tasks.IsMap()) return;
    auto cmds = [&](const YAML::Node& list) {
        if (list.IsScalar()) add_yaml_scripts(file, list, kTaskSyntax, reading.commands);
        if (!list.IsSequence()) return;
        for (const YAML::Node& cmd : list) {
            if (cmd.IsScalar()) add_yaml_scripts(file, cmd, kTaskSyntax, reading.commands);
            for (const char* name : {"cmd", "defer"})
                if (yaml_child(cmd, name).IsScalar())
                    add_yaml_scripts(file, yaml_child(cmd, name), kTaskSyntax, reading.commands);
        }
    };
    for (auto it = tasks.begin(); it != tasks.end(); ++it) {
        const YAML::Node task = it->second;
        if (task.IsMap()) {
            cmds(yaml_child(task, "cmds"));
            add_yaml_scripts(file, yaml_child(task, "cmd"), kTaskSyntax, reading.commands);
        } else {
            cmds(task);
        }
    }
}

}  // namespace

SourceReading read_taskfile(std::string_view text) {
    SourceReading reading;
    for (const YAML::Node& document : load_yaml(text)) read_document(text, document, reading);
    sort_and_deduplicate(reading);
    return reading;
}

}  // namespace quorvane::scan
