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

constexpr std::string_view kDecideHelp =
    "usage: quorvane decide [--cwd DIR] [--project-root DIR] [--home-dir DIR] [--protect PATH]...\n"
    "                       [--shell SHELL] [--allow-up-to N] [--deny-from N] COMMAND...\n"
    "\n"
    "Decides for each COMMAND whether an agent may run it, and writes one line of\n"
    "JSON text per command, in argument order:\n"
    "  {\"command\": ..., \"decision\": \"allow\"|\"ask\"|\"deny\", \"reason\": ..., \"rule\": ...,\n"
    "   \"score\": N, \"level\": ...}\n"
    "The context options are those of the classifying mode. A command is allowed\n"
    "when every command in it scores at most --allow-up-to (default 20) or is a\n"
    "built-in read-only invocation, and no guard holds; it is denied when a\n"
    "command in it, nested ones included, scores at least --deny-from (default\n"
    "81; 101 never denies), when a flow into a real sink reaches it, or when a\n"
    "redirection writes a sensitive, shell start-up or credential file.\n"
    "The allow, ask and block rules of $HOME/.config/quorvane/rules.toml and of\n"
    "the project's .quorvane.toml apply as in quorvane hook (see its --help).\n"
    "\n"
    "Exit status: 0 every command is allowed, 1 at least one is asked about and\n"
    "none denied, 2 at least one is denied, 3 a usage or output error.\n";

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
            std::string value;
            if (options_ended || arg.size() < 2 || arg[0] != '-') {
                commands.push_back(arg);
            } else if (arg == "--") {
                options_ended = true;
            } else if (arg == "--help" || arg == "-h") {
                return write_stdout(kDecideHelp) ? kExitSafe : kExitError;
            } else if (take_option_value("--allow-up-to", i, argc, argv, value)) {
                policy.allow_up_to = static_cast<std::uint8_t>(parse_count("--allow-up-to", value, kMaxScore));
            } else if (take_option_value("--deny-from", i, argc, argv, value)) {
                policy.deny_from = static_cast<std::uint8_t>(parse_count("--deny-from", value, kBeyondMaxScore));
            } else if (!options.take(i, argc, argv)) {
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
    if (options.given) context = options.build();
    const AnalysisContext* context_ptr = context ? &*context : nullptr;
    DecisionRules rules = load_decision_rules(context_ptr);
    policy.rules = std::move(rules.policy);
    std::string out;
    int status = kExitSafe;
    for (const std::string_view command : commands) {
        const DecisionResult result = decide(command, context_ptr, rules.analysis ? &*rules.analysis : nullptr, policy);
        out.append("{\"command\":");
        append_json_string(out, command);
        out.push_back(',');
        out.append(decision_to_json(result), 1);
        out.push_back('\n');
        status = std::max(status, exit_status_for(result.decision));
    }
    if (!write_stdout(out)) return kExitError;
    return status;
}

}  // namespace quorvane::cli
