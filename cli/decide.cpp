// The deciding mode: allow, ask or deny for each command, as the hook would
// answer it.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <system_error>

#include "cli.hpp"
#include "quorvane/decision.hpp"
#include "quorvane/json.hpp"
#include "quorvane/policy.hpp"
#include "quorvane/project_rules.hpp"

namespace quorvane::cli {
namespace {

// Turns the commands, taken from the arguments or with --jsonl from a stream of JSON lines, into
// one answer line apiece and an exit status that reflects the most severe decision. run_decide
// sorts the arguments into a ContextOptions, a DecisionPolicy and the commands, then builds the
// context and loads the rules, which have to be in the policy before decide is called. Argument
// commands are answered into one string that is written at the end; decide_lines instead flushes
// as it goes and keeps one Setting per cwd. Both ways share append_answer and exit_status_for.
constexpr std::string_view kDecideHelp =
    "usage: quorvane decide [--cwd DIR] [--project-root DIR] [--home-dir DIR] [--protect PATH]...\n"
    "                       [--shell SHELL] [--allow-up-to N] [--deny-from N] [--max-bytes N]\n"
    "                       [--project-writes ask|allow]\n"
    "                       COMMAND...\n"
    "       quorvane decide [the same options] --jsonl < LINES\n"
    "\n"
    "Decides for each COMMAND whether an agent may run it, and writes one line of\n"
    "JSON text per command, in argument order:\n"
    "  {\"command\": ..., \"decision\": \"allow\"|\"ask\"|\"deny\", \"reason\": ..., \"rule\": ...,\n"
    "   \"score\": N, \"level\": ...}\n"
    "The context options are those of the classifying mode, except that --shell\n"
    "counts by its base name: --shell \"$SHELL\" (/bin/zsh) turns the zsh rules on.\n"
    "The context is the hook's for an event in the same directory: the cwd is\n"
    "--cwd, else the working directory; the project root is --project-root, else\n"
    "the agent's project directory (CLAUDE_PROJECT_DIR, GEMINI_PROJECT_DIR), else\n"
    "found from the cwd as the hook finds it; a relative --cwd or --project-root\n"
    "counts from the working directory; without --home-dir the home directory is\n"
    "$HOME (an empty or relative HOME: the user database's home directory).\n"
    "A command is allowed when every command in it is understood by its tool's\n"
    "model and only reads (or an allow rule matches it), and no guard holds;\n"
    "A write inside the project that loses nothing (mkdir -p, touch, chmod +x,\n"
    "git add, git stash, a redirection into the project) is allowed unless\n"
    "--project-writes ask makes it ask.\n"
    "--allow-up-to N opts into the weaker score threshold (a command scoring at\n"
    "most N counts as harmless, understood or not). It is denied when a command\n"
    "in it, nested ones included, scores at least --deny-from (default 81; 101\n"
    "never denies), when a flow into a real sink reaches it, or when a\n"
    "redirection writes a sensitive, shell start-up or credential file. A command\n"
    "longer than --max-bytes (default 65536) is not analysed and never allowed:\n"
    "it is asked about, or denied when --deny-from is 80 or lower, as in the hook.\n"
    "The allow, ask and block rules of $HOME/.config/quorvane/rules.toml and of\n"
    "the project's .quorvane.toml apply as in quorvane hook (see its --help).\n"
    "\n"
    "--jsonl reads the commands from standard input instead, one JSON line each,\n"
    "and answers each line, in order and as soon as it is read, with its line\n"
    "as above: a JSON string is a command decided as a COMMAND argument is; an\n"
    "object {\"command\": \"...\", \"cwd\": \"...\"} is decided as the hook decides\n"
    "an event with that cwd (the project root is --project-root, else found from\n"
    "the cwd; --home-dir, --protect and --shell add to the context; a missing or\n"
    "null cwd: as a JSON string). The rules files are read once per cwd. A line\n"
    "that is neither is answered {\"error\": \"line N: ...\"} and the stream goes on.\n"
    "\n"
    "Exit status: 0 every command is allowed, 1 at least one is asked about and\n"
    "none denied, 2 at least one is denied, 3 a usage or output error, or with\n"
    "--jsonl a line that is not a command.\n";

// Callers keep the largest status seen, so the constants must rise from allow over ask to deny: an
// allow, a deny and an ask together yield the deny's status. The return after the switch serves a
// value outside the three enumerators.
int exit_status_for(Decision decision) {
    switch (decision) {
        case Decision::Allow: return kExitSafe;
        case Decision::Ask: return kExitRisky;
        case Decision::Deny: return kExitBlocked;
    }
    return kExitError;
}

// One line of the decision's answer: the command, then the decision's keys.
void append_answer(std::string& out, std::string_view command, const DecisionResult& result) {
    out.append("{\"command\":");
    append_json_string(out, command);
    out.push_back(',');
    // The 1 is a start position that skips the opening brace, because the brace written above
    // already opened the object: {"decision":"ask"} adds only "decision":"ask"} after the comma.
    out.append(decision_to_json(result), 1);
    out.push_back('\n');
}

// One request of --jsonl: a command, with the cwd of the hook's events.
struct LineRequest {
    std::string command;
    // Unset for a plain JSON string and for an object whose cwd is missing or null. An empty
    // string is still a value and gets a setting of its own.
    std::optional<std::string> cwd;
};

// Why a line is not a request, or nothing when it is one.
std::optional<std::string> read_line_request(const std::string& line, LineRequest& request) {
    nlohmann::json value;
    // Fills in both the command and the parsed value. An error text goes up unchanged, and
    // decide_lines puts the line number in front of it.
    if (std::optional<std::string> error = read_command_line(line, request.command, value)) return error;
    if (value.is_string()) return std::nullopt;
    // A null cwd counts as a missing one, while {"command":"ls","cwd":5} makes the whole line an
    // error instead of falling back to the shared setting.
    if (const auto cwd = value.find("cwd"); cwd != value.end() && !cwd->is_null()) {
        if (!cwd->is_string()) return "\"cwd\" must be a string or null";
        request.cwd = cwd->get<std::string>();
    }
    return std::nullopt;
}

// A context and the rules read for it.
struct Setting {
    std::optional<AnalysisContext> context;
    DecisionRules rules;
};

// decide --jsonl: lines without a cwd share the setting of the COMMAND
// arguments; a cwd gets the hook's context, read once per cwd.
int decide_lines(const ContextOptions& options, const AnalysisContext& context, const DecisionPolicy& base) {
    // Loaded once, before the first line is read, and used for all lines without a cwd.
    Setting plain{context, load_decision_rules(&context)};
    // The key is the cwd text as received, so "/p" and "/p/" are two entries that each load their
    // rules. Entries last for the whole run: a rules file edited meanwhile has no effect on a cwd
    // already seen.
    std::map<std::string, Setting, std::less<>> by_cwd;
    std::string out;
    // Throws instead of returning a status, because the reader is handed this callback and has no
    // use for a result; run_decide catches the exception. Clearing the string afterwards keeps
    // answers from being written twice.
    const auto flush = [&out] {
        if (!write_stdout(out)) throw std::system_error(errno, std::generic_category(), "cannot write standard output");
        out.clear();
    };
    LineReader reader(flush);
    std::string line;
    int status = kExitSafe;
    bool any_error = false;
    // Counts each line the reader returns, malformed ones included, so the number in an error
    // matches the input, starting at 1.
    for (std::size_t number = 1; reader.next(line); ++number) {
        LineRequest request;
        if (const auto problem = read_line_request(line, request)) {
            out.append("{\"error\":");
            append_json_string(out, "line " + std::to_string(number) + ": " + *problem);
            out.append("}\n");
            any_error = true;
            continue;
        }
        const Setting* setting = &plain;
        if (request.cwd) {
            auto found = by_cwd.find(*request.cwd);
            if (found == by_cwd.end()) {
                // Starts from the options again, since the shared context stands for the directory
                // of the COMMAND arguments. The cwd and project root must be set before the rules
                // are loaded, because loading takes this context.
                AnalysisContext hook = options.build(ContextOptions::Shell::BaseName);
                home_from_environment(hook);
                hook.cwd = request.cwd;
                hook.project_root = hook_project_root(options.project_root, nullptr, request.cwd);
                DecisionRules rules = load_decision_rules(&hook);
                // The context is moved away only here, after the rules have been loaded from it.
                found = by_cwd.emplace(*request.cwd, Setting{std::move(hook), std::move(rules)}).first;
            }
            setting = &found->second;
        }
        // A fresh copy for each line: the thresholds from the options stay as in base, while the
        // rules are replaced by those of the line's setting and cannot carry over from the
        // previous cwd.
        DecisionPolicy policy = base;
        policy.rules = setting->rules.policy;
        const AnalysisContext* context_ptr = setting->context ? &*setting->context : nullptr;
        const DecisionResult result = decide(request.command, context_ptr,
                                             setting->rules.analysis ? &*setting->rules.analysis : nullptr, policy);
        append_answer(out, request.command, result);
        status = std::max(status, exit_status_for(result.decision));
        // Bounds the pending text when many commands are decided between two flushes.
        if (out.size() >= 65536) flush();
    }
    flush();
    // A malformed line outranks the decisions: after a deny and one bad line the result is
    // kExitError.
    return any_error ? kExitError : status;
}

}  // namespace

int run_decide(int argc, char** argv) {
    ContextOptions options;
    DecisionPolicy policy;
    std::vector<std::string_view> commands;
    bool options_ended = false;
    bool jsonl = false;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            // An empty argument and a lone "-" are shorter than two characters and so count as
            // commands; after "--" everything does.
            if (options_ended || arg.size() < 2 || arg[0] != '-') {
                commands.push_back(arg);
            } else if (arg == "--") {
                options_ended = true;
            } else if (arg == "--help" || arg == "-h") {
                return write_stdout(kDecideHelp) ? kExitSafe : kExitError;
            } else if (arg == "--jsonl") {
                jsonl = true;
            } else if (take_decision_option(i, argc, argv, policy)) {
            } else if (!options.take(i, argc, argv)) {
                throw UsageError("unknown option '" + printable_message(arg, 60) +
                                 "' (put -- before a command that begins with '-')");
            }
        }
        // Checked after the loop because --jsonl may stand before or after a command.
        if (jsonl && !commands.empty()) throw UsageError("--jsonl reads commands from standard input only");
        if (!jsonl && commands.empty()) throw UsageError("no command given");
    } catch (const UsageError& error) {
        std::fprintf(stderr, "quorvane decide: %s\n", error.what());
        return kExitError;
    }

    const AnalysisContext context = decision_context(options);
    if (jsonl) {
        try {
            return decide_lines(options, context, policy);
        } catch (const std::system_error& error) {
            std::fprintf(stderr, "quorvane decide: %s\n", error.what());
            return kExitError;
        }
    }
    DecisionRules rules = load_decision_rules(&context);
    // Only the policy part is moved out. The analysis part stays in rules, and decide receives a
    // pointer to it, so rules must outlive the loop.
    policy.rules = std::move(rules.policy);
    std::string out;
    int status = kExitSafe;
    for (const std::string_view command : commands) {
        const DecisionResult result = decide(command, &context, rules.analysis ? &*rules.analysis : nullptr, policy);
        append_answer(out, command, result);
        status = std::max(status, exit_status_for(result.decision));
    }
    // A failed write replaces the decisions' status, so a caller never takes an exit status of
    // "allowed" for answers it did not get.
    if (!write_stdout(out)) return kExitError;
    return status;
}

}  // namespace quorvane::cli
