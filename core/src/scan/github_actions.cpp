// GitHub Actions: workflows (.github/workflows/*.yml, *.yaml) and composite
// actions (action.yml, action.yaml), read as YAML (yaml-cpp):
//
//   workflow   := { "defaults": { "run": { "shell": SHELL } },
//                   "jobs": { JOB-ID: job } }
//   job        := { "runs-on": LABELS, "defaults": { "run": { "shell": SHELL } },
//                   "steps": [ step ] }
//   action     := { "runs": { "using": "composite", "steps": [ step ] } }
//   step       := { "run": SCRIPT, "shell": SHELL }
//
// A step's shell is its own, else the job's default, else the workflow's,
// else bash (pwsh when runs-on names a Windows runner). SCRIPT runs when
// SHELL is bash, sh or zsh, alone or with arguments ("bash -e {0}"); other
// shells (pwsh, python, cmd) run no shell commands. Every ${{ ... }} of
// SCRIPT is an expression the runner replaces with its value before the
// shell reads it: the analysis sees an opaque word in its place, and an
// expression that reads a context an outsider controls is a script
// injection whatever the shell (injection_contexts.cpp).
#include <algorithm>
#include <cctype>
#include <string>

#include "readers.hpp"
#include "yaml_document.hpp"

namespace quorvane::scan {
namespace {

std::string scalar_or_empty(const YAML::Node& node) { return node.IsScalar() ? node.Scalar() : std::string(); }

std::string default_shell(const YAML::Node& owner) {
    return scalar_or_empty(yaml_child(yaml_child(yaml_child(owner, "defaults"), "run"), "shell"));
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool names_windows(const YAML::Node& runs_on) {
    if (runs_on.IsScalar()) return lower(runs_on.Scalar()).find("windows") != std::string::npos;
    if (runs_on.IsSequence())
        for (const YAML::Node& label : runs_on)
            if (names_windows(label)) return true;
    if (runs_on.IsMap()) return names_windows(yaml_child(runs_on, "labels"));
    return false;
}

// The shell program of a shell setting: "" when none is set.
std::string shell_program(const std::string& shell) {
    const std::size_t start = shell.find_first_not_of(" \t");
    if (start == std::string::npos) return {};
    const std::size_t end = shell.find_first_of(" \t", start);
    std::string program = shell.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::size_t slash = program.rfind('/');
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

struct Reader {
    std::string_view file;
    SourceReading& reading;

    void steps(const YAML::Node& list, const std::string& inherited_shell) {
        if (!list.IsSequence()) return;
        for (const YAML::Node& step : list) {
            const YAML::Node run = yaml_child(step, "run");
            if (!run.IsScalar()) continue;
            std::string shell = scalar_or_empty(yaml_child(step, "shell"));
            if (shell.empty()) shell = inherited_shell;
            const MappedText script = replace_expressions(mapped_scalar(file, run), &reading.injections);
            const std::string program = shell_program(shell);
            if (program == "bash" || program == "sh" || program == "zsh")
                add_statements(script, program == "zsh", reading.commands);
        }
    }
};

}  // namespace

SourceReading read_github_workflow(std::string_view text, bool composite_action) {
    SourceReading reading;
    Reader reader{text, reading};
    for (const YAML::Node& document : load_yaml(text)) {
        if (!document.IsMap()) continue;
        if (composite_action) {
            // A composite step must name its shell; one that does not is read
            // as bash rather than skipped.
            reader.steps(yaml_child(yaml_child(document, "runs"), "steps"), "bash");
            continue;
        }
        const std::string workflow_shell = default_shell(document);
        const YAML::Node jobs = yaml_child(document, "jobs");
        if (!jobs.IsMap()) continue;
        for (auto it = jobs.begin(); it != jobs.end(); ++it) {
            const YAML::Node job = it->second;  // a copy: the iterator's pair is a temporary
            if (!job.IsMap()) continue;
            std::string shell = default_shell(job);
            if (shell.empty()) shell = workflow_shell;
            if (shell.empty()) shell = names_windows(yaml_child(job, "runs-on")) ? "pwsh" : "bash";
            reader.steps(yaml_child(job, "steps"), shell);
        }
    }
    sort_and_deduplicate(reading);
    return reading;
}

}  // namespace quorvane::scan
