// The hook mode: answers one pre-tool-use event of a coding agent.
//
// The command-hook protocols read exit status 2 as "block the tool call" and
// most read any other non-zero status as "let it run", so this mode exits
// with 0 (an answer, or no answer for a tool it does not judge) or 2 (deny:
// the event could not be understood, or something went wrong), never
// anything else: exceptions, fatal signals and a closed standard output all
// end in 2. (Cline reads no exit status: the script setup writes for it
// turns a failure into a cancel.)
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <nlohmann/json.hpp>

#include "cli.hpp"
#include "quorvane/decision.hpp"
#include "quorvane/json.hpp"
#include "quorvane/policy.hpp"
#include "quorvane/project_rules.hpp"

namespace quorvane::cli {
namespace {

// Also the status when nothing is written: silence with this status leaves the tool call to the
// agent.
constexpr int kHookAnswered = 0;
constexpr int kHookDeny = 2;

// Printed whole by --help. Defaults named in the text, such as 81 and 65536, are plain words, so a
// changed default has to be changed here too.
constexpr std::string_view kHookHelp =
    "usage: quorvane hook [--format pretooluse|gemini|codex|qwen|cline|auggie|crush|cursor]\n"
    "                     [--ask-as deny|defer] [--allow-up-to N] [--deny-from N]\n"
    "                     [--never-allow] [--observe] [--max-bytes N] [--log FILE]\n"
    "                     [--project-writes ask|allow] [--unknown ask|pass]\n"
    "                     [--project-root DIR] [--home-dir DIR] [--protect PATH]...\n"
    "                     [--shell SHELL] < EVENT\n"
    "\n"
    "Reads one pre-tool-use event of a coding agent as JSON on standard input and\n"
    "answers whether the shell command in it may run. The command is analysed\n"
    "with the event's cwd as the current directory and with the project root:\n"
    "--project-root; else the project directory the agent passes in its\n"
    "environment (CLAUDE_PROJECT_DIR for pretooluse, GEMINI_PROJECT_DIR for\n"
    "gemini, QWEN_PROJECT_DIR for qwen); else the nearest of the cwd and its parents holding .git, never a\n"
    "directory inside a project's node_modules, vendor, .venv, site-packages or\n"
    "third_party; else the cwd. --home-dir, --protect and --shell add to that\n"
    "context as in the classifying mode; without --home-dir the home directory\n"
    "is $HOME (an empty or relative HOME: the user database's home directory).\n"
    "--shell counts by its base name: --shell \"$SHELL\" (/bin/zsh) is zsh.\n"
    "\n"
    "Formats:\n"
    "  pretooluse (default)  event {\"hook_event_name\": \"PreToolUse\", \"tool_name\":\n"
    "      \"Bash\", \"tool_input\": {\"command\": ...}, \"cwd\": ...}; answer\n"
    "      {\"hookSpecificOutput\": {\"hookEventName\": \"PreToolUse\",\n"
    "      \"permissionDecision\": \"allow\"|\"ask\"|\"deny\",\n"
    "      \"permissionDecisionReason\": \"<reason> (score N, level)\"}}\n"
    "  gemini  event {\"tool_name\": \"run_shell_command\", \"tool_input\": {\"command\":\n"
    "      ...}, \"cwd\": ...} (a hook_event_name, when present, must be\n"
    "      \"BeforeTool\"); answer {\"decision\": \"allow\"|\"ask\"|\"deny\", \"reason\": R,\n"
    "      \"systemMessage\": R}, without systemMessage for allow. --ask-as deny\n"
    "      answers an ask with a deny whose reason tells the agent to get the\n"
    "      person's approval: for headless runs, which cannot confirm\n"
    "  codex  events as pretooluse, and PermissionRequest events (same fields,\n"
    "      \"hook_event_name\": \"PermissionRequest\"). PreToolUse: deny is answered\n"
    "      as in pretooluse; allow gets no output; an ask because the command is\n"
    "      not understood (guard:unknown-tool, guard:not-understood) gets no\n"
    "      output, Codex's own approval and sandbox decide; any other ask is a\n"
    "      deny whose reason tells the agent to get the person's approval.\n"
    "      --ask-as deny: every ask is that deny; --ask-as defer: no ask gets\n"
    "      output. PermissionRequest:\n"
    "      {\"hookSpecificOutput\": {\"hookEventName\": \"PermissionRequest\",\n"
    "      \"decision\": {\"behavior\": \"allow\"}}}, or \"behavior\": \"deny\" with a\n"
    "      \"message\"; no output for ask (the person is asked).\n"
    "  qwen  events and answers as pretooluse, for the tool \"run_shell_command\"\n"
    "  auggie  as pretooluse, for the tool \"launch-process\", the cwd taken from\n"
    "      tool_input.cwd or the first of workspace_roots when the event has none\n"
    "  crush  as pretooluse, for the tool \"bash\"; a hook_event_name, when present,\n"
    "      must be \"PreToolUse\" (Crush names it under \"event\"; CRUSH_PROJECT_DIR)\n"
    "  cursor  event {\"hook_event_name\": \"beforeShellExecution\", \"command\": ...,\n"
    "      \"cwd\": ...}; answer {\"permission\": \"allow\"|\"ask\"|\"deny\",\n"
    "      \"user_message\": R, \"agent_message\": R}\n"
    "  cline  event {\"tool_call\": {\"name\": \"run_commands\", \"input\": {\"commands\":\n"
    "      [...]}}, \"workspaceRoots\": [DIR]}, the commands decided together in DIR;\n"
    "      answer {\"cancel\": false} for allow, else {\"cancel\": true,\n"
    "      \"errorMessage\": R} (Cline has no ask: a cancel stops its whole run)\n"
    "  Events for any other tool get no answer at all: empty output, exit 0.\n"
    "\n"
    "Rules files: the allow, ask and block rules of the user's file\n"
    "($HOME/.config/quorvane/rules.toml) and of the project's\n"
    "(PROJECT_ROOT/.quorvane.toml). Any block match denies; an allow match\n"
    "makes a command harmless whatever its score (guards, flows and nested code\n"
    "still count); any ask match asks. The project's allow rules count only when\n"
    "the user's trusted_projects lists the project. While a rules file cannot\n"
    "be read or parsed, nothing is allowed. quorvane explain shows what matched.\n"
    "\n"
    "Audit log: --log FILE (or the environment variable QUORVANE_LOG) appends\n"
    "one JSON line per answered event: time, format, cwd, project_root, command,\n"
    "decision, rule, score and micros. A log that cannot be written costs a\n"
    "message on standard error, never the answer.\n"
    "\n"
    "Decisions (the same as quorvane decide):\n"
    "  deny   a command in the string, nested ones included, scores at least\n"
    "         --deny-from (default 81, the \"blocked\" range; 101 never denies);\n"
    "         a taint flow into a network send, a file write or a program that\n"
    "         runs code reaches it; or a redirection writes a sensitive, shell\n"
    "         start-up or credential file\n"
    "  ask    a guard holds (partial parse, injection pattern, a construct\n"
    "         without a command name, a program outside the system\n"
    "         directories, a redirection outside the project, an option that\n"
    "         runs programs or writes files, ...), or a command is not\n"
    "         understood by its tool's model as only reading (an unknown tool\n"
    "         or option, a program, a host, a write); --allow-up-to N opts\n"
    "         into the weaker score threshold\n"
    "  allow  otherwise\n"
    "  Code in substitutions, compound commands, subshells, sh -c strings,\n"
    "  eval, wrapped commands (sudo, timeout, xargs, ...) and the commands of\n"
    "  runners (uv run, npx, pnpm exec, docker compose exec, ...) is analysed\n"
    "  too, three levels deep.\n"
    "  --project-writes ask  ask about writes inside the project that lose\n"
    "                    nothing (mkdir -p, touch, git add, a redirection into\n"
    "                    the project), which are allowed by default\n"
    "  --unknown pass    give no answer (empty output, exit 0) when the only\n"
    "                    asks are commands nothing here understands (no model\n"
    "                    of the tool or its subcommand): the agent's own\n"
    "                    permission rules and prompts decide them; an ask for\n"
    "                    something risky is always given (not with --format\n"
    "                    cline: Cline runs a command the hook leaves)\n"
    "  --never-allow     instead of allowing, give no answer (empty output,\n"
    "                    exit 0): the agent's own permission rules decide\n"
    "  --observe         give no answer to any event (empty output, exit 0,\n"
    "                    an event it cannot read included) and log what it would\n"
    "                    have answered: for trying quorvane out (quorvane report)\n"
    "  --max-bytes N     commands longer than N bytes (default 65536) are not\n"
    "                    analysed: they are never allowed; they get \"ask\", or\n"
    "                    \"deny\" when --deny-from is 80 or lower (they count as\n"
    "                    the highest \"risky\" score, 80)\n"
    "\n"
    "Exit status: 0 with the answer (or with no answer, see above); 2 when the\n"
    "event cannot be read or has an unknown shape, on a usage error and on any\n"
    "internal error, with the message on standard error: the agents block the\n"
    "tool call on exit status 2 with a reason on standard error.\n";

using Format = HookFormat;

// What the command line asks for. The optional fields keep "not given" apart from a chosen value,
// because their defaults depend on the format, the environment or the rules file.
struct HookOptions {
    Format format = Format::PreToolUse;
    std::optional<AskAs> ask_as;  // default: see effective_ask_as
    std::optional<std::string> log;  // --log, else QUORVANE_LOG
    DecisionPolicy policy;  // the thresholds and the length limit; rules come with the event
    bool never_allow = false;
    bool observe = false;  // log the decision, answer nothing
    std::optional<bool> unknown_passes;  // --unknown pass|ask; unset: the user's rules file (unknown = "pass")
    ContextOptions context;
    bool help = false;
};

// Without --ask-as, gemini leaves every ask to its confirmation, and codex
// denies a risky ask with its reason but leaves one quorvane asks only
// because it does not understand the command to Codex's own approval and
// sandbox.
AskAs effective_ask_as(const HookOptions& options, bool only_unknown) {
    // An explicit --ask-as wins for every format and every kind of ask. The result is only a wish:
    // hook_answer receives it together with the format and the event's kind.
    if (options.ask_as) return *options.ask_as;
    if (options.format == Format::BeforeTool) return AskAs::Defer;
    return only_unknown ? AskAs::Defer : AskAs::Deny;
}

// Why the tool call is denied with exit status 2.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads the arguments from left to right into one HookOptions; a repeated option replaces its
// earlier value. Anything wrong throws UsageError, which run_hook turns into a deny, so a mistyped
// hook setup blocks instead of letting commands through.
HookOptions parse_hook_options(int argc, char** argv) {
    HookOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::string value;
        if (arg == "--help" || arg == "-h") {
            // Only noted, not acted on: the loop goes on, so a bad argument after --help is still
            // a usage error.
            options.help = true;
        } else if (arg == "--never-allow") {
            options.never_allow = true;
        } else if (arg == "--observe") {
            options.observe = true;
        } else if (take_option_value("--unknown", i, argc, argv, value)) {
            if (value != "ask" && value != "pass")
                throw UsageError("unknown --unknown '" + printable_message(value, 40) + "' (ask or pass)");
            // Storing false for "ask" matters: a set value overrides unknown = "pass" in the
            // user's rules file, while an unset one lets the file decide.
            options.unknown_passes = value == "pass";
        } else if (take_option_value("--format", i, argc, argv, value)) {
            if (value == "pretooluse") options.format = Format::PreToolUse;
            else if (value == "gemini") options.format = Format::BeforeTool;
            else if (value == "codex") options.format = Format::Codex;
            else if (value == "qwen") options.format = Format::Qwen;
            else if (value == "cline") options.format = Format::Cline;
            else if (value == "auggie") options.format = Format::Auggie;
            else if (value == "crush") options.format = Format::Crush;
            else if (value == "cursor") options.format = Format::Cursor;
            else throw UsageError("unknown --format '" + printable_message(value, 40) +
                                  "' (pretooluse, gemini, codex, qwen, cline, auggie, crush or cursor)");
        } else if (take_option_value("--ask-as", i, argc, argv, value)) {
            if (value == "deny") options.ask_as = AskAs::Deny;
            else if (value == "defer") options.ask_as = AskAs::Defer;
            else throw UsageError("unknown --ask-as '" + printable_message(value, 40) + "' (deny or defer)");
        } else if (take_option_value("--log", i, argc, argv, value)) {
            options.log = std::move(value);
        } else if (take_decision_option(i, argc, argv, options.policy)) {
        } else if (options.context.take(i, argc, argv)) {
            // The shared context options include --cwd, which is checked after it has been taken.
            // The directory has to come from the event, because answer_event overwrites
            // context.cwd with it.
            if (options.context.cwd) throw UsageError("hook takes the current directory from the event, not --cwd");
        } else {
            throw UsageError("unknown hook argument '" + printable_message(arg, 60) + "'");
        }
    }
    return options;
}

// What the hook reads from an event.
struct HookEvent {
    // Passed on to hook_answer, since one format can have events that are answered in different
    // shapes.
    HookEventKind kind = HookEventKind::PreToolUse;
    // Stays false until a reader has found a complete shell command, so that an early return means
    // "no answer".
    bool judged = false;  // a shell command tool; other tools get no answer
    std::string command;
    // Empty when the event names no directory; the project root and the analysis then have to do
    // without it.
    std::optional<std::string> cwd;
};

// Cline's event: {"hookName": "tool_call", "tool_call": {"name":
// "run_commands", "input": {"commands": [...]}}, "workspaceRoots": [DIR]};
// its commands are decided together, one per line, in the first workspace
// root (the directory Cline runs them in).
HookEvent read_cline_event(const nlohmann::json& event) {
    // Expects JSON that read_event has already found to be an object. A missing or misshapen part
    // throws Refusal, which ends in a deny, whereas another tool's event returns unjudged.
    HookEvent read;
    read.kind = HookEventKind::PreToolUse;
    const auto call = event.find("tool_call");
    if (call == event.end() || !call->is_object()) throw Refusal("the event has no tool_call object");
    const auto tool = call->find("name");
    if (tool == call->end() || !tool->is_string()) throw Refusal("the event's tool_call has no name string");
    // Checked before the input, so that other tools may have any input shape without being
    // refused.
    if (tool->get_ref<const std::string&>() != shell_tool_name(Format::Cline)) return read;
    const auto input = call->find("input");
    // Points into the event, which the caller keeps alive, so the array is not copied.
    const nlohmann::json* commands = nullptr;
    if (input != call->end() && input->is_object())
        if (const auto found = input->find("commands"); found != input->end()) commands = &*found;
    // An empty array is refused too: there would be no command to decide about.
    if (commands == nullptr || !commands->is_array() || commands->empty())
        throw Refusal("the event's tool_call input has no commands array");
    for (const auto& command : *commands) {
        if (!command.is_string()) throw Refusal("a command of the event's tool_call is not a string");
        // The line break makes the strings separate commands: ["cd a", "ls"] is decided as "cd a",
        // then "ls" on its own line. One risky command thereby counts for the whole list.
        if (!read.command.empty()) read.command.push_back('\n');
        read.command.append(command.get_ref<const std::string&>());
    }
    // Set only after every command proved to be a string.
    read.judged = true;
    // Missing or empty roots leave the directory unknown, but a first root that is no string is
    // refused.
    if (const auto roots = event.find("workspaceRoots"); roots != event.end() && roots->is_array() && !roots->empty()) {
        if (!roots->front().is_string()) throw Refusal("the event's workspaceRoots are not strings");
        read.cwd = roots->front().get<std::string>();
    }
    return read;
}

// Cursor's beforeShellExecution event: {"hook_event_name":
// "beforeShellExecution", "command": ..., "cwd": ..., "workspace_roots":
// [...]}, for the shell only.
HookEvent read_cursor_event(const nlohmann::json& event) {
    // This event exists for shell commands alone and carries no tool name to compare, so once its
    // name and its command string are there it is judged.
    HookEvent read;
    read.kind = HookEventKind::PreToolUse;
    const auto name = event.find("hook_event_name");
    if (name == event.end() || !name->is_string() || name->get_ref<const std::string&>() != "beforeShellExecution")
        throw Refusal("not a beforeShellExecution event (hook_event_name)");
    const auto command = event.find("command");
    if (command == event.end() || !command->is_string()) throw Refusal("the event has no command string");
    read.command = command->get<std::string>();
    read.judged = true;
    // A cwd that is missing or not a string falls back to the first workspace root. If that is no
    // string either, the directory stays unknown and the event is still judged.
    if (const auto cwd = event.find("cwd"); cwd != event.end() && cwd->is_string()) read.cwd = cwd->get<std::string>();
    else if (const auto roots = event.find("workspace_roots");
             roots != event.end() && roots->is_array() && !roots->empty() && roots->front().is_string())
        read.cwd = roots->front().get<std::string>();
    return read;
}

// The event's fields, checked against the format's protocol.
HookEvent read_event(const std::string& input, Format format) {
    using Kind = EventField::Kind;
    // Works in this order: read the JSON, check the event name the format expects, check the tool,
    // then take the command and its directory. The order decides what is refused and what is
    // merely left unanswered, so a check moved up or down changes which events are blocked.
    EventFields event;
    try {
        event = read_event_fields(input);
    } catch (const EventSyntaxError& error) {
        // Turned into a Refusal so that bad input is reported as the event's problem, not as an
        // internal error.
        throw Refusal("the event is not valid JSON: " + printable_message(error.what()));
    }
    // Valid JSON such as [] or 5 gets this far and is stopped here.
    if (!event.is_object) throw Refusal("the event is not a JSON object");

    // Cline's and Cursor's events keep their commands where the one-pass
    // reader does not look: they are read again whole (valid JSON, checked
    // above).
    if (format == Format::Cline) return read_cline_event(nlohmann::json::parse(input));
    // Handed over before the checks below, which expect fields this event does not have.
    if (format == Format::Cursor) return read_cursor_event(nlohmann::json::parse(input));

    HookEvent read;
    const bool named = event.hook_event_name.kind == Kind::String;
    // A view into event, which lives to the end of the function. A name that is missing or not a
    // string becomes "", which equals none of the expected names.
    const std::string_view event_name = named ? std::string_view(event.hook_event_name.text) : "";
    switch (format) {
        case Format::PreToolUse:
        case Format::Qwen:
        case Format::Cline:
        case Format::Auggie:
        case Format::Cursor:
            if (event_name != "PreToolUse") throw Refusal("not a PreToolUse event (hook_event_name)");
            read.kind = HookEventKind::PreToolUse;
            break;
        case Format::Crush:
            // Crush names its event under "event", which is not read.
            if (event.hook_event_name.kind != Kind::Missing && event_name != "PreToolUse")
                throw Refusal("not a PreToolUse event (hook_event_name)");
            // A missing name is accepted, but one that is present must match; a name that is not a
            // string counts as present and is refused.
            read.kind = HookEventKind::PreToolUse;
            break;
        // The event name is optional here as well. The kind differs from the other formats so that
        // the answer can take its own shape.
        case Format::BeforeTool:
            if (event.hook_event_name.kind != Kind::Missing && event_name != "BeforeTool")
                throw Refusal("not a BeforeTool event (hook_event_name)");
            read.kind = HookEventKind::BeforeTool;
            break;
        case Format::Codex:
            // Two events are possible, and the kind remembers which one: a permission request is
            // answered with other fields than a tool call.
            if (event_name == "PreToolUse") read.kind = HookEventKind::PreToolUse;
            else if (event_name == "PermissionRequest") read.kind = HookEventKind::PermissionRequest;
            else throw Refusal("not a PreToolUse or PermissionRequest event (hook_event_name)");
            break;
    }

    // Without a tool name it cannot be told whether this is a shell command, so the event is
    // refused rather than ignored.
    if (event.tool_name.kind != Kind::String) throw Refusal("the event has no tool_name string");
    // Returns before tool_input is looked at: another tool's input may lack a command, and that
    // must not block the tool.
    if (event.tool_name.text != shell_tool_name(format)) return read;

    if (event.tool_input.kind != Kind::Object) throw Refusal("the event has no tool_input object");
    if (event.command.kind != Kind::String) throw Refusal("the event's tool_input has no command string");
    // Moved, not copied; event.command is not read again after this.
    read.command = std::move(event.command.text);
    read.judged = true;

    // A null cwd is treated like a missing one. Any other value that is not a string is refused,
    // since the command would be judged for the wrong directory.
    if (event.cwd.kind != Kind::Missing && event.cwd.kind != Kind::Null) {
        if (event.cwd.kind != Kind::String) throw Refusal("the event's cwd is not a string");
        read.cwd = std::move(event.cwd.text);
    } else if (format == Format::Auggie) {
        // Auggie sends the command's directory in the tool's input, and the
        // workspace roots, where the one-pass reader does not look: the event
        // is read again whole (it is valid JSON, checked above).
        const auto whole = nlohmann::json::parse(input);
        // The const operator[] requires the key to exist; tool_input was found to be an object
        // above.
        const auto& tool_input = whole["tool_input"];
        const auto in_tool = tool_input.find("cwd");
        const auto roots = whole.find("workspace_roots");
        // The tool's own directory goes first, because it is where the command runs; the first
        // workspace root is only a fallback. If neither is a string, cwd stays empty.
        if (in_tool != tool_input.end() && in_tool->is_string()) read.cwd = in_tool->get<std::string>();
        else if (roots != whole.end() && roots->is_array() && !roots->empty() && roots->front().is_string())
            read.cwd = roots->front().get<std::string>();
    }
    return read;
}

// The answer for one event, empty for a tool this hook does not judge or a
// decision the protocol answers with silence. The audit record is filled
// with what was decided.
std::string answer_event(const std::string& input, const HookOptions& options, AuditRecord& audit) {
    // Throws Refusal for an event that cannot be judged; run_hook logs it and denies.
    const HookEvent event = read_event(input, options.format);
    // audit.decision is still empty here, which is how write_audit knows that there is nothing to
    // log.
    if (!event.judged) return {};
    const std::string& command = event.command;

    // BaseName makes a shell given by its path count by its last part: /bin/zsh is zsh.
    AnalysisContext context = options.context.build(ContextOptions::Shell::BaseName);
    // The home directory, the cwd and the project root must all be in the context before the rules
    // are loaded, because they determine which rules files are read.
    home_from_environment(context);
    context.cwd = event.cwd;
    context.project_root =
        hook_project_root(options.context.project_root, agent_project_directory(options.format), event.cwd);
    // Recorded before rules are loaded and the command is decided, so that a log line for a
    // failure in those steps still names the command and its directories.
    audit.cwd = context.cwd;
    audit.project_root = context.project_root;
    audit.command = command;

    DecisionRules rules = load_decision_rules(&context);
    DecisionPolicy policy = options.policy;
    // Only the policy part is moved out; rules.analysis stays usable and is passed by pointer
    // below, so rules has to live until decide returns.
    policy.rules = std::move(rules.policy);
    const DecisionResult result = decide(command, &context, rules.analysis ? &*rules.analysis : nullptr, policy);
    // Filled in before the silent returns below, so that --observe and --never-allow leave a log
    // line although the agent gets no answer.
    audit.decision = std::string(to_string(result.decision));
    audit.rule = result.rule;
    if (result.rule != "max-bytes") audit.score = result.score;  // a command too long has no analysis
    // Observing silences every decision, denials included; --never-allow silences only an allow,
    // so asks and denials still reach the agent.
    if (options.observe || (result.decision == Decision::Allow && options.never_allow)) return {};
    // No answer leaves the command to the client's own permission flow;
    // Cline has none (it approves every tool by default), so there the ask
    // stands.
    const bool client_prompts = options.format != HookFormat::Cline;
    // The command line's --unknown goes before the rules file. only_unknown has to hold as well,
    // so an ask with a more serious cause is always answered.
    if (result.only_unknown && client_prompts && options.unknown_passes.value_or(policy.rules.unknown_passes)) return {};
    // The effective --ask-as depends on this result: in the codex format without the option, an
    // ask about an unknown tool is deferred and a risky one becomes a deny.
    return hook_answer(options.format, event.kind, result.decision, result.reason, effective_ask_as(options, result.only_unknown));
}

// Appends the audit line when a log is asked for; a log that cannot be
// written costs a message, never the answer.
void write_audit(const HookOptions& options, AuditRecord& audit, std::chrono::steady_clock::time_point start) {
    // --log goes before the environment variable, and a variable set to an empty string counts as
    // not set.
    const char* from_environment = std::getenv("QUORVANE_LOG");
    const std::optional<std::string> path =
        options.log ? options.log
                    : (from_environment != nullptr && *from_environment != '\0' ? std::optional<std::string>(from_environment)
                                                                                 : std::nullopt);
    // An empty decision means the event was for a tool the hook does not judge, which is not
    // logged.
    if (!path || audit.decision.empty()) return;
    // Measured from after standard input was read, so the time spent waiting for the agent is not
    // counted. The steady clock keeps changes of the system time out of the figure.
    audit.micros = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
    if (auto failure = append_audit_line(*path, audit_line(audit))) {
        // Built as one string and sent with one write, which keeps the message in one piece when
        // other processes share standard error.
        const std::string line = "quorvane hook: cannot write the log " + printable_message(*path) + ": " +
                                 printable_message(*failure) + "\n";
        // The result is stored and dropped because nothing more can be done if standard error
        // fails as well; the answer must go out regardless.
        const ssize_t ignored = ::write(2, line.data(), line.size());
        static_cast<void>(ignored);
    }
}

// Fatal signals deny too; the handler runs on its own stack so that a stack
// overflow reaches it.
extern "C" void on_fatal_signal(int) {
    // A signal handler may call only async-signal-safe functions, so it uses write and _exit with
    // a fixed text: no strings, no stdio and no destructors. sizeof counts the terminating zero,
    // hence the - 1.
    static constexpr char kMessage[] = "quorvane hook: internal error (fatal signal); denying\n";
    const ssize_t ignored = ::write(2, kMessage, sizeof kMessage - 1);
    static_cast<void>(ignored);
    ::_exit(kHookDeny);
}

// Has to run before anything that could crash, since a signal that arrives earlier would end the
// process with a status other than 2.
void install_signal_handlers() {
    // Static, because the kernel uses this memory long after the function has returned. It holds
    // 65536 bytes.
    static char alternate_stack[1 << 16];
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    // Without this flag the handler would run on the normal stack and could not start once that
    // has overflowed.
    action.sa_flags = SA_ONSTACK;
    ::sigemptyset(&action.sa_mask);
    // SIGABRT also covers std::terminate, for instance an exception that nothing catches. SIGTERM
    // is listed so that being stopped from outside is a deny as well.
    for (const int signal_number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTERM})
        ::sigaction(signal_number, &action, nullptr);
    // A closed standard output is reported by write, then denied.
    ::signal(SIGPIPE, SIG_IGN);
}

// Prints the reason and returns the denying status, so callers write "return refuse(...)". The
// message "x" comes out as "quorvane hook: x; denying". The agent reads the reason from standard
// error; standard output gets nothing.
int refuse(std::string_view message) {
    std::string line = "quorvane hook: ";
    line.append(message);
    line.append("; denying\n");
    // A failed write changes nothing: the exit status alone still blocks the call.
    const ssize_t ignored = ::write(2, line.data(), line.size());
    static_cast<void>(ignored);
    return kHookDeny;
}

}  // namespace

int run_hook(int argc, char** argv) {
    // First of all, so that a crash while reading the options denies too.
    install_signal_handlers();
    try {
        HookOptions options;
        // Has its own try so that the message can point to the help; the outer handlers would call
        // it an internal error.
        try {
            options = parse_hook_options(argc, argv);
        } catch (const UsageError& error) {
            return refuse(std::string(error.what()) + " (see quorvane hook --help)");
        }
        if (options.help) return write_stdout(kHookHelp) ? kHookAnswered : refuse("cannot write standard output");

        std::string input;
        try {
            input = read_all_stdin();
        } catch (const std::exception& error) {
            // No audit record exists yet, so a failure to read the input is reported but not
            // logged.
            return refuse(error.what());
        }
        // Two clocks: this one measures how long the decision takes, the system clock below gives
        // the log line its time of day.
        const auto start = std::chrono::steady_clock::now();
        AuditRecord audit;
        audit.time = std::chrono::system_clock::now();
        // Time and format are set before the event is read, so the log line of a refused event has
        // them too.
        audit.format = to_string(options.format);
        std::string answer;
        try {
            answer = answer_event(input, options, audit);
        } catch (const std::exception& error) {
            // Refused events are logged as the denials they are; observing,
            // the hook blocks nothing.
            audit.decision = "deny";
            // Replaces whatever answer_event may have recorded before it failed, since what the
            // agent gets now is a deny.
            audit.rule = "hook-error";
            write_audit(options, audit, start);
            if (options.observe) return kHookAnswered;
            // Rethrown so that the handlers below choose the message: a Refusal gives its own
            // text, other errors are called internal.
            throw;
        }
        // Logged before the answer is written, so the line is there even if the agent has closed
        // its end.
        write_audit(options, audit, start);
        // An answer that did not get out must not end in 0, which the agent would read as no
        // objection. The answer may be empty, which is the silent case.
        if (!write_stdout(answer)) return refuse(std::string("cannot write the answer: ") + std::strerror(errno));
        return kHookAnswered;
    } catch (const Refusal& refusal) {
        // Must stand before the handler for std::exception, from which Refusal is derived;
        // otherwise this one would not be reached.
        return refuse(refusal.what());
    } catch (const std::exception& error) {
        return refuse(std::string("internal error: ") + printable_message(error.what()));
    } catch (...) {
        // Catches what is not derived from std::exception, so that it ends in an ordinary refusal
        // instead of std::terminate and the signal handler.
        return refuse("internal error");
    }
}

}  // namespace quorvane::cli
