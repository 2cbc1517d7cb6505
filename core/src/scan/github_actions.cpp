// GitHub Actions: workflows (.github/workflows/*.yml, *.yaml) and composite
// actions (action.yml, action.yaml), read as YAML (yaml-cpp):
//
//   workflow   := { "on": EVENT | [ EVENT ] | { EVENT: ... },
//                   "defaults": { "run": { "shell": SHELL } },
//                   "jobs": { JOB-ID: job } }
//   job        := { "runs-on": LABELS, "defaults": { "run": { "shell": SHELL } },
//                   "steps": [ step ], "uses": ACTION }
//   action     := { "runs": { "using": "composite", "steps": [ step ] } }
//   step       := { "run": SCRIPT, "shell": SHELL, "uses": ACTION,
//                   "with": { "ref": TEXT, ... } }
//   ACTION     := "./" PATH | "docker://" IMAGE | OWNER "/" REPO [ "/" PATH ] "@" REF
//
// A step's shell is its own, else the job's default, else the workflow's,
// else bash (pwsh when runs-on names a Windows runner). SCRIPT runs when
// SHELL is bash, sh or zsh, alone or with arguments ("bash -e {0}"); other
// shells (pwsh, python, cmd) run no shell commands. Every ${{ ... }} of
// SCRIPT is an expression the runner replaces with its value before the
// shell reads it: the analysis sees an opaque word in its place, and an
// expression that reads a context an outsider controls is a script
// injection whatever the shell (injection_contexts.cpp), of a severity set by
// the events of "on": an error where outsiders start the workflow, a warning
// otherwise (and in composite actions, whose events are their callers'); an
// input (inputs.NAME) has the severity its callers in the repository give it
// (a step or job "uses: ./PATH" whose "with: NAME:" holds a context others
// control, under the caller's events), and is a note when none passes one. An ACTION of an owner other than
// GitHub's own (actions, github) whose REF is not a 40-digit commit is
// unpinned. A workflow started by pull_request_target, workflow_run or
// issue_comment whose checkout step's ref names a pull request's head checks
// out untrusted code with the base repository's secrets.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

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

// Events whose payload outsiders write and whose runs hold the base
// repository's token and secrets (GitHub's documentation of the events that
// trigger workflows).
constexpr std::array<std::string_view, 9> kOutsiderEvents = {
    "discussion", "discussion_comment", "gollum", "issue_comment", "issues", "pull_request_review",
    "pull_request_review_comment", "pull_request_target", "workflow_run",
};

// What names the head of a pull request in a checkout's ref.
constexpr std::array<std::string_view, 4> kPullRequestHeads = {
    "github.event.pull_request.head", "github.head_ref", "github.event.workflow_run.head_", "refs/pull/",
};

std::vector<std::string> events_of(const YAML::Node& on) {
    std::vector<std::string> out;
    if (on.IsScalar()) out.push_back(on.Scalar());
    if (on.IsSequence())
        for (const YAML::Node& event : on)
            if (event.IsScalar()) out.push_back(event.Scalar());
    if (on.IsMap())
        for (auto it = on.begin(); it != on.end(); ++it)
            if (it->first.IsScalar()) out.push_back(it->first.Scalar());
    return out;
}

SourcePosition place_of(const YAML::Node& node) {
    const YAML::Mark mark = node.Mark();
    if (mark.is_null()) return {};
    return {static_cast<std::size_t>(mark.line + 1), static_cast<std::size_t>(mark.column + 1)};
}

bool is_commit(std::string_view ref) {
    return ref.size() == 40 && std::all_of(ref.begin(), ref.end(), [](char c) {
               return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
           });
}

bool outsider_event(const std::string& event) {
    return std::find(kOutsiderEvents.begin(), kOutsiderEvents.end(), event) != kOutsiderEvents.end();
}

// The input an input context names (inputs.NAME, github.event.inputs.NAME),
// lower-cased.
std::string input_name(std::string_view context) {
    std::string out = lower(std::string(context));
    const std::size_t at = out.find("inputs.");
    out = at == std::string::npos ? std::string() : out.substr(at + 7);
    return out.substr(0, out.find('.'));
}

struct Reader {
    std::string_view file;
    SourceReading& reading;
    std::span<const InputPass> callers;
    std::vector<std::string> events;  // empty: a composite action, started by its callers
    bool outsider_events = false;
    bool privileged_events = false;   // pull_request_target, workflow_run or issue_comment

    void uses(const YAML::Node& node) {
        if (!node.IsScalar()) return;
        const std::string& action = node.Scalar();
        if (action.starts_with("./") || action.starts_with("docker://")) return;
        const std::size_t at = action.rfind('@');
        const std::size_t slash = action.find('/');
        if (slash == std::string::npos) return;
        const std::string owner = lower(action.substr(0, slash));
        if (owner == "actions" || owner == "github") return;
        const std::string ref = at == std::string::npos ? std::string() : action.substr(at + 1);
        if (is_commit(ref)) return;
        const std::string name = action.substr(0, at);
        reading.findings.push_back(
            {FindingKind::UnpinnedAction, Severity::Note, place_of(node),
             name + (ref.empty() ? " is used without a ref" : " is used at " + ref + ", a tag or branch that can move"),
             action, {}});
    }

    void checkout(const YAML::Node& step) {
        if (!privileged_events) return;
        const YAML::Node action = yaml_child(step, "uses");
        if (!action.IsScalar() || !lower(action.Scalar()).starts_with("actions/checkout@")) return;
        const YAML::Node ref = yaml_child(yaml_child(step, "with"), "ref");
        if (!ref.IsScalar()) return;
        const std::string value = lower(ref.Scalar());
        for (const std::string_view head : kPullRequestHeads)
            if (value.find(head) != std::string::npos) {
                reading.findings.push_back({FindingKind::UntrustedCheckout, Severity::Error, place_of(ref),
                                            "the pull request's code is checked out in a workflow started by " +
                                                privileged_event_names(),
                                            ref.Scalar(), {}});
                return;
            }
    }

    std::string privileged_event_names() const {
        std::string out;
        for (const std::string& event : events)
            if (event == "pull_request_target" || event == "workflow_run" || event == "issue_comment")
                out += (out.empty() ? "" : ", ") + event;
        return out;
    }

    void injection(const ContextUse& use) {
        Severity severity = Severity::Warning;
        std::string message = use.context + " is written into the script before the shell reads it, and ";
        if (is_input_context(use.context)) {
            const std::string name = input_name(use.context);
            const InputPass* pass = nullptr;
            for (const InputPass& candidate : callers)
                if (candidate.input == name && (pass == nullptr || candidate.severity < pass->severity))
                    pass = &candidate;
            if (pass != nullptr) {
                severity = pass->severity;
                message += pass->caller + " passes it " + pass->context +
                           (severity == Severity::Error ? ", which outsiders set" : "") + ": they can run commands";
            } else {
                severity = Severity::Note;
                message += "whoever calls the workflow or action sets it (a caller passing data others control lets "
                           "them run commands)";
            }
        } else if (outsider_events) {
            severity = Severity::Error;
            message += "whoever sets it can run commands (the workflow runs on ";
            bool first = true;
            for (const std::string& event : events)
                if (std::find(kOutsiderEvents.begin(), kOutsiderEvents.end(), event) != kOutsiderEvents.end()) {
                    message += (first ? "" : ", ") + event;
                    first = false;
                }
            message += ")";
        } else {
            message += "whoever sets it can run commands";
        }
        reading.findings.push_back(
            {FindingKind::ScriptInjection, severity, use.position, std::move(message), use.expression, {}});
    }

    void steps(const YAML::Node& list, const std::string& inherited_shell) {
        if (!list.IsSequence()) return;
        for (const YAML::Node& step : list) {
            uses(yaml_child(step, "uses"));
            checkout(step);
            const YAML::Node run = yaml_child(step, "run");
            if (!run.IsScalar()) continue;
            std::string shell = scalar_or_empty(yaml_child(step, "shell"));
            if (shell.empty()) shell = inherited_shell;
            std::vector<ContextUse> contexts;
            const MappedText script = replace_expressions(mapped_scalar(file, run), &contexts);
            for (const ContextUse& use : contexts) injection(use);
            const std::string program = shell_program(shell);
            if (program == "bash" || program == "sh" || program == "zsh")
                add_statements(script, program == "zsh", reading.commands);
        }
    }
};

}  // namespace

SourceReading read_github_workflow(std::string_view text, bool composite_action, std::span<const InputPass> callers) {
    SourceReading reading;
    Reader reader{text, reading, callers, {}, false, false};
    for (const YAML::Node& document : load_yaml(text)) {
        if (!document.IsMap()) continue;
        reader.events = events_of(yaml_child(document, "on"));
        reader.outsider_events = std::any_of(reader.events.begin(), reader.events.end(), [](const std::string& e) {
            return std::find(kOutsiderEvents.begin(), kOutsiderEvents.end(), e) != kOutsiderEvents.end();
        });
        reader.privileged_events = std::any_of(reader.events.begin(), reader.events.end(), [](const std::string& e) {
            return e == "pull_request_target" || e == "workflow_run" || e == "issue_comment";
        });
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
            reader.uses(yaml_child(job, "uses"));
            reader.steps(yaml_child(job, "steps"), shell);
        }
    }
    sort_and_deduplicate(reading);
    return reading;
}

}  // namespace quorvane::scan

namespace quorvane {

std::vector<InputPass> input_passes(std::string_view path, std::string_view text) {
    std::vector<InputPass> out;
    std::vector<YAML::Node> documents;
    try {
        documents = scan::load_yaml(text);
    } catch (const SourceError&) {
        return out;
    }
    for (const YAML::Node& document : documents) {
        if (!document.IsMap()) continue;
        const std::vector<std::string> events = scan::events_of(scan::yaml_child(document, "on"));
        const Severity severity =
            std::any_of(events.begin(), events.end(), scan::outsider_event) ? Severity::Error : Severity::Warning;
        auto call = [&](const YAML::Node& owner) {
            const YAML::Node uses = scan::yaml_child(owner, "uses");
            if (!uses.IsScalar() || !uses.Scalar().starts_with("./")) return;
            std::string callee = uses.Scalar().substr(2);
            while (!callee.empty() && callee.back() == '/') callee.pop_back();
            const YAML::Node with = scan::yaml_child(owner, "with");
            if (!with.IsMap()) return;
            for (auto it = with.begin(); it != with.end(); ++it) {
                if (!it->first.IsScalar() || !it->second.IsScalar()) continue;
                const std::string& value = it->second.Scalar();
                for (std::size_t at = value.find("${{"); at != std::string::npos; at = value.find("${{", at + 3)) {
                    const std::size_t close = value.find("}}", at + 3);
                    if (close == std::string::npos) break;
                    const std::string context =
                        scan::outsider_context_of(std::string_view(value).substr(at + 3, close - at - 3));
                    if (context.empty() || scan::is_input_context(context)) continue;
                    const std::string input = scan::lower(it->first.Scalar());
                    if (callee.ends_with(".yml") || callee.ends_with(".yaml")) {
                        out.push_back({callee, input, context, std::string(path), severity});
                    } else {
                        out.push_back({callee + "/action.yml", input, context, std::string(path), severity});
                        out.push_back({callee + "/action.yaml", input, context, std::string(path), severity});
                    }
                }
            }
        };
        const YAML::Node jobs = scan::yaml_child(document, "jobs");
        if (!jobs.IsMap()) continue;
        for (auto it = jobs.begin(); it != jobs.end(); ++it) {
            const YAML::Node job = it->second;
            call(job);
            const YAML::Node steps = scan::yaml_child(job, "steps");
            if (steps.IsSequence())
                for (const YAML::Node& step : steps) call(step);
        }
    }
    return out;
}

}  // namespace quorvane
