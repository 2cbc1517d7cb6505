// VS Code tasks (.vscode/tasks.json), read as JSON with comments:
//
//   file    := { "tasks": [ task ], "options": ..., "linux": ..., ... }
//   task    := { "label": TEXT, "type": "shell" | "process" | OTHER,
//                "command": STRING, "args": [ ARG ],
//                "linux": { "command": STRING, "args": [ ARG ] }, "osx": ..., "windows": ...,
//                "runOptions": { "runOn": "default" | "folderOpen" } }
//   ARG     := STRING | { "value": STRING, "quoting": ... }
//
// A shell task runs its command and arguments through the user's shell, a
// process task runs them as an argument vector; a task with runOn folderOpen
// runs as soon as the folder is opened. Each task's command is read, and its
// linux and osx variants (windows runs no POSIX shell); other types name
// tasks of extensions and are left out. "${" NAME "}" and "${" NAME ":" ... "}"
// (workspaceFolder, env:, config:, input:, command:) are the editor's
// variables, replaced before the task runs: an opaque word.
#include <array>

#include "json_document.hpp"
#include "readers.hpp"

namespace quorvane::scan {
namespace {

constexpr std::array<std::string_view, 18> kVariableHeads = {
    "workspaceFolder", "workspaceRoot", "userHome", "file", "relativeFile", "lineNumber", "selectedText",
    "execPath", "pathSeparator", "/", "cwd", "defaultBuildTask", "rootPath", "extensionInstallFolder",
    "env:", "config:", "input:", "command:",
};
constexpr std::array<TemplateSyntax, 1> kSyntax = {{{"${", "}", false, kVariableHeads}}};

void task_command(const JsonNode& task, bool shell, SourceReading& reading) {
    const JsonNode* command = task.member("command");
    if (command == nullptr || !command->is_string()) return;
    std::vector<MappedText> words{command->string};
    if (const JsonNode* args = task.member("args"); args && args->type == JsonNode::Type::Array)
        for (const JsonNode& arg : args->items) {
            if (arg.is_string()) words.push_back(arg.string);
            else if (const JsonNode* value = arg.member("value"); value && value->is_string())
                words.push_back(value->string);
        }
    if (shell && words.size() == 1) {
        // A shell task's command alone is a script line.
        add_statements(replace_templates(words[0], kSyntax), false, reading.commands);
        return;
    }
    add_argv(words, kSyntax, reading.commands);
}

}  // namespace

SourceReading read_vscode_tasks(std::string_view text) {
    const JsonNode document = load_jsonc(text);
    SourceReading reading;
    const JsonNode* tasks = document.member("tasks");
    if (tasks == nullptr || tasks->type != JsonNode::Type::Array) return reading;
    for (const JsonNode& task : tasks->items) {
        const JsonNode* type = task.member("type");
        const std::string kind = type && type->is_string() ? type->string.text() : std::string("process");
        if (kind != "shell" && kind != "process") continue;
        task_command(task, kind == "shell", reading);
        for (const char* platform : {"linux", "osx"})
            if (const JsonNode* variant = task.member(platform)) task_command(*variant, kind == "shell", reading);
    }
    sort_and_deduplicate(reading);
    return reading;
}

}  // namespace quorvane::scan
