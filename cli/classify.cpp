// The classifying mode: commands from the arguments, or JSON lines from
// standard input, each answered with its analysis.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <system_error>
#include <unordered_map>

#include "cli.hpp"
#include "quorvane/analysis.hpp"
#include "quorvane/decision.hpp"
#include "quorvane/json.hpp"
#include "quorvane/project_rules.hpp"

namespace quorvane::cli {
namespace {

// Turns shell command strings into analyses on standard output and folds their decisions into one
// exit status. run_classify scans the arguments into an optional context and a list of commands,
// then either analyses that list with rules loaded once or hands over to classify_lines, which
// reads requests from standard input and picks a context and rules for each. Both paths write
// through one Output, which collects answers in memory and has no destructor that writes them, so
// each path has to call flush before it returns.
constexpr std::string_view kUsage =
    "usage: quorvane [--cwd DIR] [--project-root DIR] [--home-dir DIR] [--protect PATH]...\n"
    "                [--shell SHELL] [--pretty] COMMAND...\n"
    "       quorvane [context options] [--pretty] --jsonl < LINES\n"
    "       quorvane decide [context options] [decision options] COMMAND...\n"
    "       quorvane hook [hook options] < EVENT\n"
    "       quorvane explain [context options] [decision options] COMMAND...\n"
    "       quorvane scan [options] PATH...\n"
    "       quorvane --help | --version\n";

// Written whole by --help. It states exit statuses and option behaviour that are coded in
// exit_status_for, classify_lines and run_classify, so a change there needs a matching change
// here.
constexpr std::string_view kHelp =
    "Static shell-command risk classifier: analyses shell command strings without\n"
    "running them.\n"
    "\n"
    "Classifying commands:\n"
    "  quorvane [options] COMMAND...\n"
    "    Analyses each COMMAND argument (one shell command string each) and\n"
    "    writes its analysis as one line of JSON text, in argument order.\n"
    "  quorvane [options] --jsonl\n"
    "    Reads JSON lines from standard input. Each line is a JSON string (a\n"
    "    command) or an object {\"command\": \"...\", \"context\": {...}}; each is\n"
    "    answered, in order and as soon as it is read, with one line: its\n"
    "    analysis, or {\"error\": \"line N: ...\"} for a line that is not one of\n"
    "    these (the stream goes on). A context object takes the keys cwd,\n"
    "    project_root, home_dir (strings), protected_paths (an array of strings;\n"
    "    anything else counts as empty) and shell (\"zsh\" turns the zsh rules on);\n"
    "    values of the wrong type are ignored; \"context\": null means no context.\n"
    "    Lines without a \"context\" key use the context of the options below.\n"
    "\n"
    "Options:\n"
    "  --cwd DIR            current directory of the command\n"
    "  --project-root DIR   root of the project the command runs in\n"
    "  --home-dir DIR       the user's home directory\n"
    "  --protect PATH       a further protected path (may be repeated)\n"
    "  --shell SHELL        the shell in use; exactly \"zsh\" turns the zsh rules on\n"
    "                       (a path such as /bin/zsh does not, with a warning;\n"
    "                       decide, explain and the hook take its base name)\n"
    "  --pretty             a form for people instead of JSON: level, score,\n"
    "                       decision and reason, then one line per sub-command\n"
    "                       (score, intent, targets, flags) and the taint flows,\n"
    "                       then, apart, the nested commands the decision\n"
    "                       analyses (score, level, where each came from);\n"
    "                       coloured when standard output is a terminal and\n"
    "                       NO_COLOR is not set\n"
    "  --jsonl              read JSON lines from standard input (see above)\n"
    "  --help, -h           this text; --version: the version\n"
    "  --                   the arguments after it are commands, even when they\n"
    "                       begin with '-'\n"
    "  Without any of the context options the analysis has no context at all;\n"
    "  with any of them it has a context made of the given ones. Options may be\n"
    "  written --name VALUE or --name=VALUE, before or after the commands.\n"
    "\n"
    "Project rules are loaded as the Python module's classify loads them: the\n"
    "first of PROJECT_ROOT/.quorvane.toml, CWD/.quorvane.toml and\n"
    "$HOME/.config/quorvane/rules.toml that exists, once per run (once per\n"
    "distinct context with --jsonl).\n"
    "\n"
    "Exit status:\n"
    "  0  every analysis is \"safe\"\n"
    "  1  at least one is \"risky\", none \"blocked\"\n"
    "  2  at least one is \"blocked\"\n"
    "  3  a usage error, unreadable input, a malformed input line, an output\n"
    "     error or an internal error (this wins over 1 and 2)\n"
    "\n"
    "Deciding for agents:\n"
    "  quorvane decide [options] COMMAND...\n"
    "    Allow, ask or deny for each COMMAND, as the agent hook answers; see\n"
    "    quorvane decide --help.\n"
    "\n"
    "Agent hooks:\n"
    "  quorvane hook [options] < EVENT\n"
    "    Answers one pre-tool-use event of a coding agent; see quorvane hook --help.\n"
    "  quorvane setup claude|gemini|codex [--project DIR | --user] [--headless]\n"
    "    Writes the hook into the agent client's settings; see quorvane setup --help.\n"
    "  quorvane doctor [--client NAME]\n"
    "    Checks, for each agent client set up here, that its hook would run.\n"
    "  quorvane rules suggest [--log FILE] [--min N] [--write]\n"
    "    Allow rules for what the audit log shows was asked most.\n"
    "    (quorvane -- NAME classifies the command text NAME of a subcommand; a\n"
    "    near miss of a subcommand's name is classified with a note.)\n"
    "\n"
    "Explaining:\n"
    "  quorvane explain [context options] [decision options] COMMAND...\n"
    "    For people: each sub-command with the parts of its score, the flows, the\n"
    "    overrides and the decision with every guard, allowance and rule that\n"
    "    matched; see quorvane explain --help.\n"
    "\n"
    "Scanning repositories:\n"
    "  quorvane scan [options] PATH...\n"
    "    The shell commands in scripts, CI workflows, Dockerfiles, Makefiles and\n"
    "    package.json scripts, for people, as JSON lines or as SARIF; see\n"
    "    quorvane scan --help.\n";

// The callers combine these values with std::max, so the numbers must rise with severity:
// decisions of risky, blocked and safe give max(1, 2, 0) = 2.
int exit_status_for(QuickDecision decision) {
    switch (decision) {
        case QuickDecision::Safe: return kExitSafe;
        case QuickDecision::Risky: return kExitRisky;
        case QuickDecision::Blocked: return kExitBlocked;
    }
    // Reached only by a value outside the three enumerators; it gives 3, which outranks the others
    // in the callers' std::max.
    return kExitError;
}

// Where analyses go: JSON lines or the human-readable form, collected and
// written in blocks.
class Output {
public:
    // The terminal and NO_COLOR are looked at only for the form for people, so colour_ is always
    // false for JSON.
    explicit Output(bool pretty) : pretty_(pretty), colour_(pretty && colour_wanted()) {}

    // Analyses the command and writes its analysis; the form for people also
    // lists the scripts nested in it that the decision analyses.
    AnalysisResult analysis(std::string_view command, const AnalysisContext* context, const ProjectRules* rules) {
        // The result is returned as well as written because the callers take the exit status from
        // its quick_decision.
        AnalysisResult result = analyze(command, context, rules);
        if (pretty_) {
            buffer_.append(pretty_form(result, colour_));
            // A second pass over the same command, with the default policy, made only for its
            // trace. The decision it reaches is dropped, so --pretty does not change the exit
            // status.
            buffer_.append(nested_form(decide(command, context, rules, DecisionPolicy{}).trace, colour_));
        } else {
            buffer_.append(result_to_json(result));
            buffer_.push_back('\n');
        }
        // Tested only after a whole answer is in the buffer, so a block never ends inside an
        // answer and can exceed the limit: 65,000 bytes held plus an answer of 1,000 go out as
        // 66,000.
        if (buffer_.size() >= 65536) flush();
        return result;
    }

    // The message can carry text from the input, so each form escapes it in its own way before it
    // joins the answers, which keeps errors in order with the analyses around them.
    void error(std::string_view message) {
        if (pretty_) {
            // The colour codes go in directly and only the message passes through terminal_safe,
            // which would turn these control characters into visible escapes too.
            buffer_.append(colour_ ? "\x1b[1;31merror\x1b[0m: " : "error: ");
            buffer_.append(terminal_safe(message));
            buffer_.push_back('\n');
        } else {
            buffer_.append("{\"error\":");
            append_json_string(buffer_, message);
            buffer_.append("}\n");
        }
        if (buffer_.size() >= 65536) flush();
    }

    // An empty buffer writes nothing. On failure errno is read straight after the write, and the
    // exception leaves run_classify, whose only handler is for UsageError while arguments are
    // scanned.
    void flush() {
        if (!buffer_.empty() && !write_stdout(buffer_))
            throw std::system_error(errno, std::generic_category(), "cannot write standard output");
        buffer_.clear();
    }

private:
    bool pretty_;
    bool colour_;
    std::string buffer_;
};

// The rules of each distinct context (or of no context), loaded on first use.
class RulesCache {
public:
    // Null means that loading found no rules. The pointer aims into the cached entry and stays
    // valid as the map grows, since unordered_map does not move its elements on a rehash; it must
    // not outlive the cache.
    const ProjectRules* rules_for(const AnalysisContext* context) {
        std::string key = key_of(context);
        auto it = cache_.find(key);
        // An empty result is stored as well, so a context without rules is not looked up again for
        // each later line.
        if (it == cache_.end()) it = cache_.emplace(std::move(key), load_project_rules(context)).first;
        return it->second ? &*it->second : nullptr;
    }

private:
    // The length in front keeps neighbouring texts apart: "a" then "bc" gives "1:a2:bc", while
    // "ab" then "c" gives "2:ab1:c".
    static void add_text(std::string& key, std::string_view text) {
        key.append(std::to_string(text.size()));
        key.push_back(':');
        key.append(text);
    }
    static void add(std::string& key, const std::optional<std::string>& text) {
        // The sign separates a missing text, "-", from an empty one, "+0:".
        key.push_back(text ? '+' : '-');
        if (text) add_text(key, *text);
    }
    // Two contexts share rules exactly when their keys match, so a field left out here would let
    // contexts that differ in it share an entry. With only the cwd "/a" set and no zsh the key is
    // "context+2:/a--b". Protected paths count in their given order, so reordering them makes
    // another entry.
    static std::string key_of(const AnalysisContext* context) {
        if (context == nullptr) return "none";
        std::string key = "context";
        add(key, context->cwd);
        add(key, context->project_root);
        add(key, context->home_dir);
        key.push_back(context->is_zsh ? 'z' : 'b');
        for (const std::string& path : context->protected_paths) add_text(key, path);
        return key;
    }

    std::unordered_map<std::string, std::optional<ProjectRules>> cache_;
};

// One analysis request read from a line.
struct Request {
    std::string command;
    std::optional<AnalysisContext> context;  // nothing: no context
    // Needed because a null context and a missing "context" key both leave the field above empty,
    // yet only the missing key falls back to the default context.
    bool has_own_context = false;
};

// Why a line is not a request, or nothing when it is one.
std::optional<std::string> read_request(const std::string& line, Request& request) {
    nlohmann::json value;
    if (std::optional<std::string> error = read_command_line(line, request.command, value)) return error;
    // A bare JSON string has no keys, so it takes the default context.
    if (value.is_string()) return std::nullopt;
    const auto context = value.find("context");
    if (context == value.end()) return std::nullopt;
    // Set before the null test, so that an explicit null switches the default context off.
    request.has_own_context = true;
    if (context->is_null()) return std::nullopt;
    if (!context->is_object()) return "\"context\" must be an object or null";
    request.context = context_from_json(*context);
    return std::nullopt;
}

// A malformed line is answered and remembered but does not stop the loop; the status of the good
// lines is kept apart until the end.
int classify_lines(const std::optional<AnalysisContext>& default_context, Output& output) {
    RulesCache rules;
    // The reader calls this before it waits for input, so answers do not sit in the buffer while a
    // caller waits for them. The lambda refers to output, which has to outlive the reader.
    LineReader reader([&output] { output.flush(); });
    std::string line;
    int status = kExitSafe;
    bool any_error = false;
    for (std::size_t number = 1; reader.next(line); ++number) {
        // Made anew for each line, so no context carries over from the line before.
        Request request;
        if (const auto problem = read_request(line, request)) {
            output.error("line " + std::to_string(number) + ": " + *problem);
            any_error = true;
            continue;
        }
        const std::optional<AnalysisContext>& context = request.has_own_context ? request.context : default_context;
        const AnalysisContext* context_ptr = context ? &*context : nullptr;
        const AnalysisResult result = output.analysis(request.command, context_ptr, rules.rules_for(context_ptr));
        status = std::max(status, exit_status_for(result.quick_decision));
    }
    output.flush();
    // One malformed line outweighs every decision: risky, malformed, blocked leaves status at 2
    // but returns 3.
    return any_error ? kExitError : status;
}

}  // namespace

int run_classify(int argc, char** argv) {
    ContextOptions options;
    bool pretty = false;
    bool jsonl = false;
    bool options_ended = false;
    // Views into argv, not copies.
    std::vector<std::string_view> commands;
    try {
        // Options and commands may be mixed. The index is passed to options.take by reference,
        // which moves it past a value given as a separate argument.
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            // An empty argument and a lone "-" are shorter than two characters and count as
            // commands; after "--" everything does, so "-- --pretty" analyses the text "--pretty".
            if (options_ended || arg.size() < 2 || arg[0] != '-') {
                commands.push_back(arg);
            } else if (arg == "--") {
                options_ended = true;
            } else if (arg == "--help" || arg == "-h") {
                // Answers at once, so later arguments are not examined, while a bad option before
                // it has already thrown. The flush brings out a failed write in time to return 3.
                std::fwrite(kHelp.data(), 1, kHelp.size(), stdout);
                return std::fflush(stdout) == 0 ? kExitSafe : kExitError;
            } else if (arg == "--version") {
                std::fputs("quorvane " QUORVANE_VERSION "\n", stdout);
                return std::fflush(stdout) == 0 ? kExitSafe : kExitError;
            } else if (arg == "--pretty") {
                pretty = true;
            } else if (arg == "--jsonl") {
                jsonl = true;
            } else if (!options.take(i, argc, argv)) {
                throw UsageError("unknown option '" + printable_message(arg, 60) +
                                 "' (put -- before a command that begins with '-')");
            }
        }
        // Tested after the loop so that the order of --jsonl and the commands does not matter.
        if (jsonl && !commands.empty()) throw UsageError("--jsonl reads commands from standard input only");
        if (!jsonl && commands.empty()) throw UsageError("no command given");
    } catch (const UsageError& error) {
        // A string_view carries no promise of a closing null, hence the explicit length for
        // kUsage.
        std::fprintf(stderr, "quorvane: %s\n%.*s", error.what(), static_cast<int>(kUsage.size()), kUsage.data());
        return kExitError;
    }

    // Only a warning on standard error; the run goes on and its exit status is unaffected.
    if (options.shell_is_zsh_path())
        std::fprintf(stderr,
                     "quorvane: --shell '%s' is a path: the analysis turns the zsh rules on only for exactly "
                     "\"zsh\" (quorvane decide and the hook take the base name)\n",
                     printable_message(*options.shell, 80).c_str());
    std::optional<AnalysisContext> context;
    // Stays empty when no context option was given, which becomes a null pointer further down,
    // distinct from a context whose fields are all missing.
    if (options.given) context = options.build(ContextOptions::Shell::Exact);
    Output output(pretty);
    if (jsonl) return classify_lines(context, output);

    const AnalysisContext* context_ptr = context ? &*context : nullptr;
    // Loaded once before the loop because every command argument shares the same context; the
    // pointers handed to analysis refer to this local.
    const std::optional<ProjectRules> rules = load_project_rules(context_ptr);
    int status = kExitSafe;
    for (const std::string_view command : commands) {
        const AnalysisResult result = output.analysis(command, context_ptr, rules ? &*rules : nullptr);
        status = std::max(status, exit_status_for(result.quick_decision));
    }
    // Writes what is still below the block limit; without it a short run would print nothing.
    output.flush();
    return status;
}

}  // namespace quorvane::cli
