// Dev container configurations (.devcontainer.json, .devcontainer/devcontainer.json
// and .devcontainer/NAME/devcontainer.json), read as JSON with comments:
//
//   config  := { "initializeCommand": CMD, "onCreateCommand": CMD,
//                "updateContentCommand": CMD, "postCreateCommand": CMD,
//                "postStartCommand": CMD, "postAttachCommand": CMD, ... }
//   CMD     := STRING                  a script run by /bin/sh -c
//            | [ STRING ]              an argument vector, run with no shell
//            | { NAME: STRING | [ STRING ] }   commands run side by side
//
// initializeCommand runs on the host, when the container is built or
// opened; the others in the container. "${" NAME "}" of the dev container's
// own variables (localEnv:, containerEnv:, localWorkspaceFolder...,
// containerWorkspaceFolder..., devcontainerId) is replaced before the command
// runs: an opaque word.
#include <array>

#include "json_document.hpp"
#include "readers.hpp"

namespace quorvane::scan {
namespace {

constexpr std::array<std::string_view, 6> kCommandKeys = {
    "initializeCommand", "onCreateCommand", "updateContentCommand", "postCreateCommand", "postStartCommand",
    "postAttachCommand",
};

constexpr std::array<std::string_view, 5> kVariableHeads = {
    "localEnv:", "containerEnv:", "localWorkspaceFolder", "containerWorkspaceFolder", "devcontainerId",
};
constexpr std::array<TemplateSyntax, 1> kSyntax = {{{"${", "}", false, kVariableHeads}}};

void command(const JsonNode& node, SourceReading& reading, int depth) {
    if (node.is_string()) {
        add_statements(replace_templates(node.string, kSyntax), false, reading.commands);
    } else if (node.type == JsonNode::Type::Array) {
        std::vector<MappedText> words;
        for (const JsonNode& item : node.items)
            if (item.is_string()) words.push_back(item.string);
        add_argv(words, kSyntax, reading.commands);
    } else if (node.type == JsonNode::Type::Object && depth == 0) {
        for (const JsonNode& value : node.items) command(value, reading, depth + 1);
    }
}

}  // namespace

SourceReading read_devcontainer(std::string_view text) {
    const JsonNode document = load_jsonc(text);
    SourceReading reading;
    for (const std::string_view key : kCommandKeys)
        if (const JsonNode* value = document.member(key)) command(*value, reading, 0);
    sort_and_deduplicate(reading);
    return reading;
}

}  // namespace quorvane::scan
