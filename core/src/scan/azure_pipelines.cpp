// Azure Pipelines (azure-pipelines.yml, azure-pipelines.yaml, and .yml files
// under .azure-pipelines/ or .pipelines/), read as YAML (yaml-cpp):
//
//   steps   := [ { "script": SCRIPT } | { "bash": SCRIPT }
//              | { "task": "Bash@N" | "ShellScript@N" | "CmdLine@N",
//                  "inputs": { "script": SCRIPT } } | ... ]
//
// Every "steps" list anywhere in the document is read (stages, jobs,
// deployment strategies, templates). "${{" ... "}}" (template expressions),
// "$[" ... "]" (runtime expressions) and "$(" NAME ")" (macros, NAME of
// letters, digits, "_", "." and "-") are Azure's own syntax, replaced before
// the shell reads the script: each an opaque word. pwsh and powershell steps
// run no shell commands.
#include <array>
#include <string>

#include "readers.hpp"
#include "yaml_document.hpp"

namespace quorvane::scan {
namespace {

constexpr std::array<TemplateSyntax, 3> kAzureSyntax = {{{"${{", "}}", false}, {"$[", "]", false}, {"$(", ")", true}}};

std::string scalar_of(const YAML::Node& node) { return node.IsScalar() ? node.Scalar() : std::string(); }

void read_document(std::string_view file, const YAML::Node& document, SourceReading& reading) {
    visit_yaml_keys(document, [&](const std::string& key, const YAML::Node& value) {
        if (key != "steps" || !value.IsSequence()) return;
        for (const YAML::Node& step : value) {
            for (const char* name : {"script", "bash"})
                add_yaml_scripts(file, yaml_child(step, name), kAzureSyntax, reading.commands);
            const std::string task = scalar_of(yaml_child(step, "task"));
            if (task.starts_with("Bash@") || task.starts_with("ShellScript@") || task.starts_with("CmdLine@"))
                add_yaml_scripts(file, yaml_child(yaml_child(step, "inputs"), "script"), kAzureSyntax,
                                 reading.commands);
        }
    });
}

}  // namespace

SourceReading read_azure_pipelines(std::string_view text) {
    SourceReading reading;
    for (const YAML::Node& document : load_yaml(text)) read_document(text, document, reading);
    sort_and_deduplicate(reading);
    return reading;
}

}  // namespace quorvane::scan
