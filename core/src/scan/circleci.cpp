// CircleCI (.circleci/config.yml), read as YAML (yaml-cpp):
//
//   config  := { "jobs": { NAME: { "steps": [ step ] } },
//                "commands": { NAME: { "steps": [ step ] } }, ... }
//   step    := { "run": SCRIPT | { "command": SCRIPT, "shell": SHELL } } | ...
//
// Every "steps" list anywhere in the document is read (jobs, reusable
// commands, orbs written inline). "<<" ... ">>" (parameters, pipeline
// values) is CircleCI's own syntax, replaced before the shell reads the
// script: an opaque word. A run whose SHELL is not sh, bash or zsh runs no
// shell commands.
#include <array>
#include <string>

#include "readers.hpp"
#include "yaml_document.hpp"

namespace quorvane::scan {
namespace {

constexpr std::array<TemplateSyntax, 1> kCircleSyntax = {{{"<<", ">>", false}}};

bool posix_shell(const std::string& shell) {
    if (shell.empty()) return true;
    const std::size_t end = shell.find(' ');
    std::string program = shell.substr(0, end);
    const std::size_t slash = program.rfind('/');
    if (slash != std::string::npos) program = program.substr(slash + 1);
    return program == "sh" || program == "bash" || program == "zsh";
}

std::string scalar_of(const YAML::Node& node) { return node.IsScalar() ? node.Scalar() : std::string(); }

void read_document(std::string_view file, const YAML::Node& document, SourceReading& reading) {
    visit_yaml_keys(document, [&](const std::string& key, const YAML::Node& value) {
        if (key != "steps" || !value.IsSequence()) return;
        for (const YAML::Node& step : value) {
            const YAML::Node run = yaml_child(step, "run");
            if (run.IsScalar()) add_yaml_scripts(file, run, kCircleSyntax, reading.commands);
            else if (run.IsMap() && posix_shell(scalar_of(yaml_child(run, "shell"))))
                add_yaml_scripts(file, yaml_child(run, "command"), kCircleSyntax, reading.commands);
        }
    });
}

}  // namespace

SourceReading read_circleci(std::string_view text) {
    SourceReading reading;
    for (const YAML::Node& document : load_yaml(text)) read_document(text, document, reading);
    sort_and_deduplicate(reading);
    return reading;
}

}  // namespace quorvane::scan
