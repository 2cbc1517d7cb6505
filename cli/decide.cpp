// The deciding mode: allow, ask or deny for each command, as the hook would
// answer it.
#include <algorithm>
#include <cstdio>

#include "cli.hpp"
#include "quorvane/decision.hpp"
#include "quorvane/json.hpp"
#include "quorvane/policy.hpp"
#include "quorvane/project_rules.hpp"

namespace quorvane::cli {
namespace {

// Decides for each command argument whether it is allowed, asked about or denied, and prints one
// JSON line for each. run_decide scans all arguments first, so a usage error is reported before
// any command is decided; it then builds the contexts, loads the rules and takes the commands in
// order. Two contexts are in play: the one from the options goes to the decision, the one from
// rules_context serves only to load the rules. Output is collected in one string and written at
// the end, and the strictest decision sets the exit status.
constexpr std::string_view kDecideHelp =
    "usage: quorvane decide [--cwd DIR] [--project-root DIR] [--home-dir DIR] [--protect PATH]...\n"
    "                       [--shell SHELL] [--allow-up-to N] [--deny-from N] [--max-bytes N]\n"
    "                       COMMAND...\n"
    "\n"
    "Decides for each COMMAND whether an agent may run it, and writes one line of\n"
    "JSON text per command, in argument order:\n"
    "  {\"command\": ..., \"decision\": \"allow\"|\"ask\"|\"deny\", \"reason\": ..., \"rule\": ...,\n"
    "   \"score\": N, \"level\": ...}\n"
    "The context options are those of the classifying mode, except that --shell\n"
    "counts by its base name: --shell \"$SHELL\" (/bin/zsh) turns the zsh rules on;\n"
    "with any context option and no --home-dir, the home directory is $HOME (an\n"
    "empty or relative HOME: the user database's home directory).\n"
    "A command is allowed when every command in it is understood by its tool's\n"
    "model and only reads (or an allow rule matches it), and no guard holds;\n"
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
    "Exit status: 0 every command is allowed, 1 at least one is asked about and\n"
    "none denied, 2 at least one is denied, 3 a usage or output error.\n";

// Allow, Ask and Deny map to 0, 1 and 2, so std::max keeps the strictest: allow, deny, ask gives
// 2. A value outside the enumerators gives kExitError.
int exit_status_for(Decision decision) {
    switch (decision) {
        case Decision::Allow: return kExitSafe;
        case Decision::Ask: return kExitRisky;
        case Decision::Deny: return kExitBlocked;
    }
    return kExitError;
}

}  // namespace

int run_decide(int argc, char** argv) {
    ContextOptions options;
    DecisionPolicy policy;
    std::vector<std::string_view> commands;
    bool options_ended = false;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            if (options_ended || arg.size() < 2 || arg[0] != '-') {
                commands.push_back(arg);
            } else if (arg == "--") {
                options_ended = true;
            } else if (arg == "--help" || arg == "-h") {
                return write_stdout(kDecideHelp) ? kExitSafe : kExitError;
            } else if (take_decision_option(i, argc, argv, policy)) {
            } else if (!options.take(i, argc, argv)) {
                // Reached when neither option parser took the argument. The branch above has no
                // body because take_decision_option has by then stored the value and moved i past
                // it.
                throw UsageError("unknown option '" + printable_message(arg, 60) +
                                 "' (put -- before a command that begins with '-')");
            }
        }
        if (commands.empty()) throw UsageError("no command given");
    } catch (const UsageError& error) {
        std::fprintf(stderr, "quorvane decide: %s\n", error.what());
        return kExitError;
    }

    std::optional<AnalysisContext> context;
    if (options.given) {
        context = options.build(ContextOptions::Shell::BaseName);
        // Filled in only when a context option was given; without one the decision gets no context
        // at all, not one holding just a home directory.
        home_from_environment(*context);
    }
    const AnalysisContext* context_ptr = context ? &*context : nullptr;
    const AnalysisContext for_rules = rules_context(context);
    DecisionRules rules = load_decision_rules(&for_rules);
    // Moves out only the policy part; rules.analysis stays in place and is used in the loop below.
    // The thresholds set by the options are other members of `policy` and are kept.
    policy.rules = std::move(rules.policy);
    std::string out;
    int status = kExitSafe;
    for (const std::string_view command : commands) {
        const DecisionResult result = decide(command, context_ptr, rules.analysis ? &*rules.analysis : nullptr, policy);
        out.append("{\"command\":");
        append_json_string(out, command);
        out.push_back(',');
        // The 1 is a start position: it skips the opening brace, so the object begun above goes on
        // and {"decision":...} becomes {"command":"ls","decision":...}. This relies on
        // decision_to_json returning a std::string that starts with the brace; for a const char*
        // the same call would append just one character.
        out.append(decision_to_json(result), 1);
        out.push_back('\n');
        status = std::max(status, exit_status_for(result.decision));
    }
    // A failed write outranks the decisions, since the caller may not have received them.
    if (!write_stdout(out)) return kExitError;
    return status;
}

}  // namespace quorvane::cli
