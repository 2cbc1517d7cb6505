// pre-commit (.pre-commit-config.yaml), read as YAML (yaml-cpp):
//
//   config  := { "repos": [ { "repo": URL | "local", "hooks": [ hook ] } ] }
//   hook    := { "id": ID, "entry": COMMAND, "language": ..., ... }
//
// COMMAND runs as its words (no shell reads it) on every commit of whoever
// installed the hooks; it is checked as one command.
#include <array>
#include <string>

#include "readers.hpp"
#include "yaml_document.hpp"

namespace quorvane::scan {
namespace {

void read_document(std::string_view file, const YAML::Node& document, SourceReading& reading) {
    const YAML::Node repos = yaml_child(document, "repos");
    if (!repos.IsSequence()) return;
    for (const YAML::Node& repo : repos) {
        const YAML::Node hooks = yaml_child(repo, "hooks");
        if (!hooks.IsSequence()) continue;
        for (const YAML::Node& hook : hooks) {
            const YAML::Node entry = yaml_child(hook, "entry");
            if (!entry.IsScalar()) continue;
            const MappedText text = mapped_scalar(file, entry);
            reading.commands.push_back(text.command(0, text.text().size(), false));
        }
    }
}

}  // namespace

SourceReading read_pre_commit(std::string_view text) {
    SourceReading reading;
    for (const YAML::Node& document : load_yaml(text)) read_document(text, document, reading);
    sort_and_deduplicate(reading);
    return reading;
}

}  // namespace quorvane::scan
