// The explaining mode: for people, how a command string is scored and
// decided. Each sub-command with the parts of its score, the flows between
// the commands, the overrides of the rules file, and the decision with every
// guard, allowance and rule that matched.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli.hpp"
#include "quorvane/analysis.hpp"
#include "quorvane/decision.hpp"
#include "quorvane/policy.hpp"
#include "quorvane/project_rules.hpp"
#include "quorvane/score_parts.hpp"

namespace quorvane::cli {
namespace {

// Printed whole by --help. Defaults and option names are plain words in this text, so a changed
// option has to be changed here as well.
constexpr std::string_view kExplainHelp =
    "usage: quorvane explain [--cwd DIR] [--project-root DIR] [--home-dir DIR] [--protect PATH]...\n"
    "                        [--shell SHELL] [--allow-up-to N] [--deny-from N] [--max-bytes N]\n"
    "                        [--project-writes ask|allow]\n"
    "                        COMMAND...\n"
    "\n"
    "Explains for people how each COMMAND is scored and decided: every\n"
    "sub-command with the parts of its score (intent, scope, sensitivity, flags,\n"
    "reversibility, context, then their sum, the pattern rules and the clamp to\n"
    "0..100), the flows between the commands with their escalation, the score\n"
    "overrides of the rules file, and the decision with each guard, allowance\n"
    "and policy rule that matched and the one that decided. Rules files are\n"
    "read as the hook reads them; the decision options are those of quorvane\n"
    "decide, and --shell, the working directory, the project root and the home\n"
    "directory are taken as there. What reading the rules files reported\n"
    "(warnings an agent client would not show) comes first, under \"rules\n"
    "files:\". Coloured when standard output is a terminal and NO_COLOR is not\n"
    "set.\n"
    "\n"
    "Exit status: 0 after the explanation, 3 on a usage or output error.\n";

// "  intent          45  delete"
void append_part(std::string& out, std::string_view name, int value, std::string_view note) {
    // Columns line up by padding: the name fills 15 places and the number is right-aligned in 4.
    // "intent" with 45 gets nine spaces after the name and two before the number, so notes start
    // in the same column on every row.
    std::string line = "      ";
    line.append(name);
    // The subtraction is unsigned, so a name must not be longer than 15 characters. The longest
    // one passed here, "reversibility", has 13 and gets two spaces.
    line.append(std::max<std::size_t>(1, 15 - name.size()), ' ');
    const std::string number = std::to_string(value);
    // A number of four or more characters gets no padding; the test keeps the unsigned subtraction
    // from wrapping around.
    line.append(number.size() < 4 ? 4 - number.size() : 0, ' ');
    line.append(number);
    if (!note.empty()) {
        line.append("  ");
        line.append(note);
    }
    out.append(line);
    out.push_back('\n');
}

// Joins the intents with commas and no spaces, in the order the analysis lists them. A sub-command
// without intents gives an empty string, and append_part then leaves the note out.
std::string intents_of(const SubCommandResult& sub) {
    std::string text;
    for (const Intent intent : sub.intent) {
        if (!text.empty()) text.push_back(',');
        text.append(to_string(intent));
    }
    return text;
}

// The target that gives the largest weight, as "path (scope)".
std::string targets_of(const SubCommandResult& sub, bool sensitivity) {
    std::string text;
    for (const TargetPath& target : sub.targets) {
        // Targets without a known path have nothing to print; their weight can still be in the
        // number beside the note.
        if (!target.path) continue;
        // For the sensitivity row, ordinary targets are left out, so the note names just the paths
        // that can explain the number. The scope row lists every target that has a path.
        if (sensitivity && target.sensitivity == Sensitivity::Normal) continue;
        if (!text.empty()) text.append(", ");
        text.append(terminal_safe(*target.path));
        text.append(" (");
        text.append(sensitivity ? to_string(target.sensitivity) : to_string(target.scope));
        text.push_back(')');
    }
    return text;
}

// Lists each flag as its text, its signed modifier and its risk factor, separated by commas.
std::string flags_of(const SubCommandResult& sub) {
    std::string text;
    for (const FlagMatch& flag : sub.flags) {
        if (!text.empty()) text.append(", ");
        text.append(terminal_safe(flag.flag));
        // A negative number brings its own minus sign from to_string, so only zero and above get a
        // plus: 10 prints as " +10", -5 as " -5".
        text.append(flag.modifier >= 0 ? " +" : " ");
        text.append(std::to_string(flag.modifier));
        text.push_back(' ');
        text.append(to_string(flag.risk_factor));
    }
    return text;
}

// Prints one numbered sub-command: a heading with its final score, one row for each part from
// score_parts, and a last row when the rules file changed the result. The context must be the one
// analyze() was given, or the parts would not match sub.score.
void append_sub_command(std::string& out, std::size_t index, const SubCommandResult& sub,
                        const AnalysisContext* context, const ProjectRules* rules, bool colour) {
    const ScoreParts parts = score_parts(sub, context);
    out.append("  ");
    out.append(std::to_string(index));
    out.append(". ");
    out.append(terminal_safe(sub.command));
    out.append("  ");
    // The heading shows the final score, after any override; the "score" row below shows the score
    // from the parts alone. The two differ when an override applied.
    out.append(paint("[" + std::to_string(sub.score) + "]", risk_level_for(sub.score), colour));
    out.push_back('\n');
    append_part(out, "intent", parts.intent, intents_of(sub));
    append_part(out, "scope", parts.scope, targets_of(sub, false));
    append_part(out, "sensitivity", parts.sensitivity, targets_of(sub, true));
    append_part(out, "flags", parts.flags, flags_of(sub));
    append_part(out, "reversibility", parts.reversibility, to_string(sub.reversibility));
    append_part(out, "context", parts.context, "");
    append_part(out, "sum", parts.base, "");
    // Zero means no pattern weight was counted, so the row stays but carries no note.
    append_part(out, "patterns", parts.patterns, parts.patterns > 0 ? "best injection or zsh rule weight" : "");
    // This only words how the two numbers were combined; the value itself is parts.score. With a
    // sum of 60 and patterns of 20 the note says the larger one counts, while 60 and 21 select the
    // formula that adds a quarter of the smaller. The threshold has to agree with the one
    // score_parts uses.
    std::string combined = parts.base >= 21 && parts.patterns >= 21 ? "larger + smaller / 4" : "larger of sum and patterns";
    // raw is the combined value before the clamp, so 112 against a score of 100 adds ", clamped
    // from 112".
    if (parts.raw != parts.score) combined += ", clamped from " + std::to_string(parts.raw);
    append_part(out, "score", parts.score, combined);

    // A score above its parts was raised by an override of the rules file.
    if (sub.score != parts.score && rules != nullptr && sub.executable) {
        // Overrides are looked up by base name, so /usr/bin/foo is found under "foo".
        const std::string_view name = command_basename(*sub.executable);
        const auto entry = std::find_if(rules->overrides.begin(), rules->overrides.end(),
                                        [name](const ScoreOverride& o) { return o.command == name; });
        // The row is printed even when no entry is found under this name; only the reason is then
        // missing.
        std::string note = "override \"" + terminal_safe(name) + "\" raises it";
        if (entry != rules->overrides.end() && entry->reason) note += ": " + terminal_safe(*entry->reason);
        append_part(out, "override", sub.score, note);
    }
}

// Used for colour alone: it lends a decision the colour of a risk level and has no part in
// deciding.
RiskLevel level_of(Decision decision) {
    switch (decision) {
        case Decision::Allow: return RiskLevel::Safe;
        case Decision::Ask: return RiskLevel::Caution;
        case Decision::Deny: return RiskLevel::Critical;
    }
    // Reached only for a value outside the enumerators. Without a default label in the switch,
    // compilers can warn when a new Decision has no case.
    return RiskLevel::Caution;
}

// The policy rules in force, the decision and its trace: every guard,
// allowance, threshold, flow, nested analysis and rule that matched, nested
// ones indented under the entry that names them; "<-" marks the one that
// decided.
void append_decision(std::string& out, std::string_view command, const AnalysisContext* context,
                     const DecisionRules& rules, const DecisionPolicy& thresholds, bool colour) {
    const PolicyRules& policy_rules = rules.policy;
    // Indexed by layer and action through their enum values. The printing below reads the columns
    // as allow, ask and block, so the order of the RuleAction values and the sizes 2 and 3 must be
    // kept in step with the enums.
    std::size_t counts[2][3] = {};
    for (const PolicyRule& rule : policy_rules.rules)
        ++counts[static_cast<int>(rule.layer)][static_cast<int>(rule.action)];
    out.append("  policy rules: ");
    for (const RuleLayer layer : {RuleLayer::User, RuleLayer::Project}) {
        const auto* n = counts[static_cast<int>(layer)];
        out.append(to_string(layer));
        out.append(" " + std::to_string(n[0]) + " allow, " + std::to_string(n[1]) + " ask, " + std::to_string(n[2]) +
                   " block");
        out.append(layer == RuleLayer::User ? "; " : "");
    }
    if (policy_rules.untrusted_allows > 0)
        out.append("; " + std::to_string(policy_rules.untrusted_allows) +
                   " project allow rules left out (project not trusted)");
    // A broken file is named here because nothing is allowed while a rules file cannot be read,
    // which would otherwise look odd next to harmless parts.
    for (const std::string& file : policy_rules.broken_files) out.append("; broken: " + terminal_safe(file));
    out.push_back('\n');
    if (rules.project_root) out.append("  project root: " + terminal_safe(*rules.project_root) + "\n");
    if (policy_rules.hooks_directory)
        out.append("  hooks directory (core.hooksPath): " + terminal_safe(*policy_rules.hooks_directory) + "\n");
    for (const std::string& file : rules.ignored_files)
        out.append("  ignored: " + terminal_safe(file) + " (below the project root; only the root's file is read)\n");
    if (!policy_rules.user_floors.empty()) {
        out.append("  user's override floors (the analysis read another file):");
        for (const ScoreOverride& floor : policy_rules.user_floors)
            out.append(" " + terminal_safe(floor.command) + " " + std::to_string(floor.score));
        out.push_back('\n');
    }

    // A copy for each command: the caller passes the same thresholds again for the next one, so
    // they must not pick up rules here.
    DecisionPolicy policy = thresholds;
    policy.rules = policy_rules;
    // Points into rules, which has to outlive the call; null tells decide that there are no
    // analysis rules.
    const ProjectRules* analysis_rules = rules.analysis ? &*rules.analysis : nullptr;
    // The same call with the same kinds of arguments as in the hook's answer_event, so the
    // explanation shows the decision the hook would reach with equal options and context.
    const DecisionResult result = decide(command, context, analysis_rules, policy);
    out.append("  decision: ");
    out.append(paint(to_string(result.decision), level_of(result.decision), colour));
    out.append(" (");
    out.append(terminal_safe(result.rule));
    out.append("): ");
    out.append(terminal_safe(result.reason));
    out.push_back('\n');
    for (const TraceEntry& entry : result.trace) {
        // Two more spaces for each level of nesting: depth 0 starts at column 4, depth 2 at column
        // 8.
        out.append(4 + 2 * static_cast<std::size_t>(entry.depth), ' ');
        std::string effect(to_string(entry.effect));
        // Padded before it is painted, so that colour codes do not count towards the width: "ask"
        // becomes "ask   " and the rules after it line up.
        effect.resize(6, ' ');
        out.append(paint(effect, level_of(entry.effect), colour));
        out.append(terminal_safe(entry.rule));
        out.append("  ");
        out.append(terminal_safe(entry.detail));
        if (entry.decided) out.append("  <- decides");
        out.push_back('\n');
    }
}

std::string explanation(std::string_view command, const AnalysisContext* context, const DecisionRules& rules,
                        const DecisionPolicy& thresholds, bool colour) {
    // The same analysis rules go to analyze() and to the rows of each sub-command, so that an
    // override named there is one the score was made with.
    const ProjectRules* analysis_rules = rules.analysis ? &*rules.analysis : nullptr;
    const AnalysisResult result = analyze(command, context, analysis_rules);
    std::string out = terminal_safe(command);
    out.push_back('\n');
    out.append("  analysis: ");
    out.append(paint(to_string(result.level), result.level, colour));
    out.append(" (score ");
    out.append(std::to_string(result.score));
    out.append(", ");
    out.append(to_string(result.quick_decision));
    out.append(", parse ");
    out.append(to_string(result.parse_confidence));
    out.append("): ");
    out.append(terminal_safe(result.reason));
    out.push_back('\n');
    // Sub-commands are numbered from 1 for the reader, while the vector counts from 0.
    for (std::size_t i = 0; i < result.sub_commands.size(); ++i)
        append_sub_command(out, i + 1, result.sub_commands[i], context, analysis_rules, colour);
    if (result.pipeline_flow) {
        out.append("  flows (");
        out.append(to_string(result.pipeline_flow->flow_type));
        out.append(", composite score ");
        out.append(std::to_string(result.pipeline_flow->composite_score));
        out.append(")\n");
        for (const TaintFlow& flow : result.pipeline_flow->taint_flows) out.append("    " + flow_text(flow) + "\n");
        // A flow result without taint flows still prints its type and composite score, so the
        // empty list is said in words.
        if (result.pipeline_flow->taint_flows.empty()) out.append("    none\n");
    }
    // The decision comes last and is worked out from the command string again, not from the result
    // printed above.
    append_decision(out, command, context, rules, thresholds, colour);
    return out;
}

}  // namespace

int run_explain(int argc, char** argv) {
    ContextOptions options;
    DecisionPolicy thresholds;
    std::vector<std::string_view> commands;
    bool options_ended = false;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            // An empty argument and a lone "-" count as commands, as does everything after "--".
            // Each remaining argument is one whole command string, so a command with spaces has to
            // be quoted in the shell.
            if (options_ended || arg.size() < 2 || arg[0] != '-') {
                commands.push_back(arg);
            } else if (arg == "--") {
                options_ended = true;
            } else if (arg == "--help" || arg == "-h") {
                // Answers at once, so arguments after --help are not checked.
                return write_stdout(kExplainHelp) ? kExitSafe : kExitError;
            } else if (take_decision_option(i, argc, argv, thresholds)) {
            } else if (!options.take(i, argc, argv)) {
                throw UsageError("unknown option '" + printable_message(arg, 60) +
                                 "' (put -- before a command that begins with '-')");
            }
        }
        // Thrown inside the try so that it is reported in the same way as a bad option.
        if (commands.empty()) throw UsageError("no command given");
    } catch (const UsageError& error) {
        std::fprintf(stderr, "quorvane explain: %s\n", error.what());
        return kExitError;
    }

    const AnalysisContext context = decision_context(options);
    // What reading the rules files reports, which an agent client would
    // swallow from the hook's standard error, is part of the explanation.
    char* buffer = nullptr;
    // open_memstream fills in buffer and size when the stream is flushed or closed, so both may be
    // read only after the fclose below.
    std::size_t size = 0;
    std::FILE* messages = ::open_memstream(&buffer, &size);
    // Loaded once and shared by all the commands. If the memory stream could not be opened, the
    // messages go to standard error instead and the "rules files:" part is left out.
    const DecisionRules rules = load_decision_rules(&context, std::getenv("HOME"), messages != nullptr ? messages : stderr);
    if (messages != nullptr) std::fclose(messages);
    const std::string reported = buffer != nullptr ? std::string(buffer, size) : std::string();
    // The buffer of open_memstream belongs to the caller; its text was copied above, and free
    // accepts the null left by a failed open.
    std::free(buffer);
    const bool colour = colour_wanted();
    std::string out;
    if (!reported.empty()) {
        out.append("rules files:\n");
        std::string_view rest = reported;
        while (!rest.empty()) {
            // Each message line is indented and cleaned by itself, so the line breaks between them
            // survive terminal_safe.
            const std::size_t end = rest.find('\n');
            out.append("  " + terminal_safe(rest.substr(0, end)) + "\n");
            // A last line without a line break ends the loop here. Going on would add 1 to npos,
            // which wraps to 0, removes nothing and repeats the line forever.
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
        out.push_back('\n');
    }
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (i > 0) out.push_back('\n');
        out.append(explanation(commands[i], &context, rules, thresholds, colour));
    }
    // All text is gathered first and written in one call. The exit status tells only whether that
    // worked; a denied command still gives the status for success.
    return write_stdout(out) ? kExitSafe : kExitError;
}

}  // namespace quorvane::cli
