// The verdict and its trace: each command of a string through every stage,
// the strictest answer of all, and the one trace entry that decided it.
#include "quorvane/decision.hpp"

#include <algorithm>
#include <optional>

#include "decision/decider.hpp"
#include "parser/parser.hpp"
#include "quorvane/analysis.hpp"
#include "quorvane/json.hpp"
#include "text/utf8.hpp"

namespace quorvane::decision {

// The first line of a text, shortened for a reason.
std::string brief(std::string_view text) {
    // Leading blanks and newlines go first; otherwise a text that starts with a newline would give
    // an empty first line.
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    // This also covers a text of blanks alone, and it must come before remove_prefix, which may
    // not be given npos.
    if (start == std::string_view::npos) return "(empty)";
    text.remove_prefix(start);
    bool cut = false;
    if (const std::size_t newline = text.find('\n'); newline != std::string_view::npos) {
        text = text.substr(0, newline);
        cut = true;
    }
    if (text.size() > 60) {
        // The cut steps back to the start of a character, so a UTF-8 sequence is not split. With a
        // three-byte character at bytes 58 to 60, text[60] and text[59] are continuation bytes and
        // the cut falls at 58.
        std::size_t end = 60;
        while (end > 0 && text::is_continuation_byte(static_cast<unsigned char>(text[end]))) --end;
        text = text.substr(0, end);
        cut = true;
    }
    std::string out(text);
    if (cut) out.append("...");
    return out;
}

std::string_view assigned_name(std::string_view text) noexcept {
    const std::size_t end = text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
    if (end == 0 || end == std::string_view::npos || (text[0] >= '0' && text[0] <= '9')) return {};
    const std::string_view rest = text.substr(end);
    return rest.starts_with('=') || rest.starts_with("+=") ? text.substr(0, end) : std::string_view();
}

namespace {

// A variable of the shell's own: a lowercase name no program reads from the
// environment (export's and local's operands are parsed as plain
// assignments, so an exported one counts too). The proxies and npm's
// settings are lowercase variables programs read.
bool shell_variable(std::string_view name) noexcept {
    const bool lowercase = std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    return lowercase && !name.ends_with("_proxy") && !name.starts_with("npm_config_") && !name.starts_with("yarn_");
}

// Whether an assignment word stands where the shell reads it as a plain
// assignment: at the start of a statement, after other assignments, or after
// export, local or readonly without options (declare -n makes a name stand
// for another variable, -i evaluates the value as arithmetic; the parse
// drops those words, so they are looked for in the text).
bool plain_assignment(std::string_view text, std::string_view word) noexcept {
    if (word.data() < text.data() || word.data() > text.data() + text.size()) return false;
    if (word.find('[') != std::string_view::npos) return false;  // a subscript evaluates arithmetic
    std::size_t at = static_cast<std::size_t>(word.data() - text.data());
    while (true) {
        while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t')) --at;
        if (at == 0 || std::string_view(";&|(){\n").find(text[at - 1]) != std::string_view::npos) return true;
        const std::size_t start = text.find_last_of(" \t;&|(){\n", at - 1);
        const std::size_t from = start == std::string_view::npos ? 0 : start + 1;
        const std::string_view previous = text.substr(from, at - from);
        if (previous != "export" && previous != "local" && previous != "readonly" && assigned_name(previous).empty())
            return false;
        at = from;
    }
}

// How a person lifts an ask that an allow rule answers: the rule naming the
// command, when its text is plain words the rule matches as written.
std::string lifting_rule(std::string_view command) {
    const std::string shown = brief(command);
    const bool plain = shown == command && !command.empty() &&
                       command.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ._/:=@+,-") ==
                           std::string_view::npos;
    if (!plain) return "; an allow rule for it in ~/.config/quorvane/rules.toml lifts the ask";
    return "; to run it without asking, add allow = [\"" + shown + "\"] to ~/.config/quorvane/rules.toml";
}

}  // namespace

// A wrapper with no model of its own whose words change nothing about the
// command it runs (see transparent_wrappers.cpp).
bool Decider::transparent_wrapper(const CommandView& view) {
    const TransparentWrapper* row = lookup_transparent_wrapper(view.base);
    if (row == nullptr || find_tool_model(view.base) != nullptr) return false;
    const WrappedCommand wrapped = find_wrapped(view.base, word_texts(view.words));
    if (wrapped.wrapper == nullptr || !wrapped.script.empty()) return false;
    const std::size_t at = wrapped.at;
    if (at >= view.words.size()) return false;
    for (std::size_t k = 0; k < at; ++k) {
        if (view.words[k].dynamic) return false;
        const std::string& w = view.words[k].text;
        if (!row->only.empty() && w.starts_with('-') && row->only.find("," + w + ",") == std::string_view::npos)
            return false;
    }
    return true;
}

// Whether the output of the command substitutions in a command is only
// data: a shell variable's value, echo's words (split or not, they are
// printed), or, in a command its model understands, words held whole in
// double quotes (the model took them as an option's value or printed text;
// never split into options) or a <(...) the model reads as a file (a pipe's
// name, one word). test, [ and printf read a word split from the output as an
// option (-v NAME evaluates a subscript), so only the first two forms hold there.
bool Decider::substitutions_are_data(const SimpleCommand& simple, std::string_view base, bool understood) {
    if (!simple.executable) return shell_variable(assigned_name(simple.text));
    if (base == "echo") return true;
    if (!understood || base == "test" || base == "[" || base == "printf") return false;
    return std::none_of(simple.arguments.begin(), simple.arguments.end(),
                        [](const Argument& argument) { return unquote(argument.text).splits; });
}

Decider::Outcome Decider::run(std::string_view text, std::uint8_t depth) {
    std::vector<std::string_view> nested_scripts;
    const ParsedCommand parsed = parse_command(text, NestedRequest{may_nest, nested_scripts});
    Outcome outcome;
    outcome.analysis = analyze(text, parsed, context_, rules_);
    const AnalysisResult& result = outcome.analysis;
    const std::size_t first = trace_.size();
    Level level{text, depth, parsed, result, nested_scripts, {}, {}, {}, {}};

    if (result.parse_confidence != ParseConfidence::Full)
        add(level, TraceKind::Guard, Decision::Ask, "guard:parse",
            "parse confidence is " + std::string(to_string(result.parse_confidence)));

    const std::size_t count = std::min(parsed.commands.size(), result.sub_commands.size());
    level.data_only.assign(count, false);
    level.wrapped.assign(count, std::nullopt);
    level.reads.assign(count, {});
    if (depth == 0) {
        paths_ = initial_path_state(context_);
        paths_.hooks_directory = policy_.rules.hooks_directory;
    }
    const std::size_t excused = excused_;
    const std::size_t unexcused = unexcused_;
    for (std::size_t i = 0; i < count; ++i) check_command(level, i);
    std::uint8_t highest = 0;
    for (std::size_t i = 0; i < count; ++i) highest = std::max(highest, result.sub_commands[i].score);
    outcome.deny_score_excused = excused_ != excused && unexcused_ == unexcused && highest >= result.score;
    check_flows(level);
    check_emptied_reads(level);
    check_nested_constructs(level);

    for (std::size_t k = first; k < trace_.size(); ++k)
        outcome.decision = std::max(outcome.decision, trace_[k].effect);
    outcome.unknown_risky = unknown_risky_;
    return outcome;
}

// Entries start as not decided; decide() marks the deciding one once the whole trace is known.
void Decider::add(const Level& level, TraceKind kind, Decision effect, std::string rule, std::string detail) {
    trace_.push_back(TraceEntry{kind, effect, std::move(rule), std::move(detail), level.depth, false, {}});
}

void Decider::check_command(Level& level, std::size_t i) {
    // The words as bash reads them, where the parse split one.
    const std::optional<SimpleCommand> joined = joined_words(level.parsed.commands[i]);
    const SimpleCommand& simple = joined ? *joined : level.parsed.commands[i];
    const SubCommandResult& sub = level.result.sub_commands[i];
    // A subshell stands for its body, decided where it runs; the words of
    // the leading commands inside are no command of its own.
    const bool subshell = simple.text.starts_with('(');
    const std::size_t first = trace_.size();

    const std::string substitution = check_patterns(level, simple, sub);
    std::optional<TraceEntry> stretched;
    const bool allowed_by_rule = check_policy_rules(level, simple, sub, stretched);
    bool guarded = false;
    std::optional<CommandView> view;
    const bool shell_assignment = !simple.executable && !subshell && shell_variable(assigned_name(simple.text)) &&
                                  plain_assignment(level.text, simple.text);
    if (shell_assignment) {
        add(level, TraceKind::Allowance, Decision::Allow, "allowance:assignment",
            brief(sub.command) + ": sets a shell variable");
    } else if (!simple.executable) {
        add(level, TraceKind::Guard, Decision::Ask, "guard:opaque",
            brief(sub.command) + ": no command name (a compound or unparsed construct)");
    } else {
        if (has_bare_line_break(simple.text))
            add(level, TraceKind::Guard, Decision::Ask, "guard:line-break",
                brief(sub.command) + ": a line break inside one command (the shell runs what follows as another)");
        view.emplace(CommandView{simple, sub, command_basename(*simple.executable), {}});
        view->words.reserve(simple.arguments.size());
        for (const Argument& argument : simple.arguments) view->words.push_back(unquote(argument.text));
        check_executable_path(level, *simple.executable);
        check_prefix_assignments(level, simple);
        guarded = check_guarded_options(level, *view);
    }
    paths_first_ = trace_.size();
    score_denies_ = !allowed_by_rule && sub.score >= policy_.deny_from;
    check_redirections(level, simple);
    if (view) {
        check_paths(level, *view);
        check_environment_dump(level, *view);
    }

    std::optional<Understanding> understanding;
    if (view && !guarded && !subshell) understanding = understand(*view);
    bool wrapper_pending = false;
    if (understanding) {
        check_named_paths(level, *view, *understanding);
        check_searched_trees(level, *view, *understanding);
    }
    const bool understood = understanding && understanding->understood;
    if (understood && understanding->data_only) level.data_only[i] = true;
    if (understanding)
        for (const NamedPath& path : understanding->paths)
            if (path.kind == Value::PathRead) level.reads[i].push_back(path.value);
    // The substitutions themselves are decided as nested code.
    if (!substitution.empty() && !substitutions_are_data(simple, view ? view->base : std::string_view(), understood))
        add(level, TraceKind::Guard, Decision::Ask, "guard:pattern", substitution);

    // The user's own override floors hold even where the analysis read the
    // project's file.
    std::uint8_t score = sub.score;
    std::string scored = " scores " + std::to_string(sub.score);
    if (const std::optional<std::uint8_t> floor = user_floor(sub); floor && *floor > score) {
        score = *floor;
        scored += ", the user's override floor " + std::to_string(*floor);
    }
    // cd, pushd and popd run nothing: the resolver follows them and their
    // model judges the directory, so their score ("cd ~") decides nothing.
    const bool by_score =
        !(view && understanding && (view->base == "cd" || view->base == "pushd" || view->base == "popd"));
    if (allowed_by_rule) {
        // Its own score neither denies nor asks.
    } else if (by_score && score >= policy_.deny_from && view && deletes_inside_project(*view)) {
        ++excused_;
        add(level, TraceKind::Guard, Decision::Ask, "guard:delete-inside",
            brief(sub.command) + " deletes inside the project (the command" + scored + ")");
    } else if (by_score && score >= policy_.deny_from) {
        ++unexcused_;
        add(level, TraceKind::Score, Decision::Deny, "deny-from", brief(sub.command) + scored);
    } else if (by_score && policy_.allow_up_to && score <= *policy_.allow_up_to) {
        // The score threshold the caller opted into: harmless by its score.
    } else if (understood && understanding->writes && (policy_.project_writes_ask || policy_.rules.project_writes_ask)) {
        add(level, TraceKind::Guard, Decision::Ask, "guard:project-write",
            brief(sub.command) + ": writes inside the project (project writes ask)");
    } else if (understood) {
        add(level, TraceKind::Allowance, Decision::Allow, "allowance:" + understanding->name,
            brief(sub.command) + (understanding->data_only ? ": data-only tool"
                                  : understanding->writes ? ": understood, writes inside the project and loses nothing"
                                                          : ": understood, only reads"));
    } else if (stretched) {
        // An allow rule matched but cannot cover what its "*" would: the rule
        // asks, and names what it would have stretched to.
        trace_.push_back(std::move(*stretched));
    } else if (view && !guarded && !subshell && transparent_wrapper(*view)) {
        wrapper_pending = true;  // the command it wraps decides, below
    } else if (view && !guarded && !subshell) {
        // Unknown is not risky, unless what the analysis sees of it is; a
        // rule is proposed only for the first.
        const bool risky = std::any_of(sub.intent.begin(), sub.intent.end(), [](Intent intent) {
            return intent == Intent::Network || intent == Intent::Delete || intent == Intent::Privilege;
        });
        if (risky) unknown_risky_ = true;
        const bool known = understanding.has_value() && !understanding->name.empty();
        add(level, TraceKind::Guard, Decision::Ask, known ? "guard:not-understood" : "guard:unknown-tool",
            (known                      ? understanding->refusal
             : understanding.has_value() ? brief(sub.command) + ": " + std::string(view->base) + " has no model here"
                                         : brief(sub.command) + ": the command name is not spelled plainly") +
                (risky ? std::string() : lifting_rule(sub.command)));
    }

    // A rule spelling this command out answers its guards' asks.
    if (allowed_by_rule && allowed_rule_ != nullptr && spells_out(*allowed_rule_, sub.command))
        lift_reviewed_asks(trace_, first, *allowed_rule_);
    if (view) {
        const std::size_t before_nested = trace_.size();
        nested_in_words(level, i, *view);
        if (wrapper_pending && level.wrapped[i] == Decision::Allow) {
            add(level, TraceKind::Allowance, Decision::Allow, "allowance:" + std::string(view->base),
                brief(sub.command) + ": understood, runs a command that only reads");
        } else if (wrapper_pending) {
            trace_.insert(trace_.begin() + static_cast<std::ptrdiff_t>(before_nested),
                          TraceEntry{TraceKind::Guard, Decision::Ask, "guard:unknown-tool",
                                     brief(sub.command) + ": " + std::string(view->base) + " has no model here",
                                     level.depth, false, {}});
        }
        check_code_in_words(level, *view);
        if (!subshell) follow_paths(*view);
    }
    if (subshell) check_subshell(level, simple);
}

}  // namespace quorvane::decision

namespace quorvane {

// There is no default label, so a compiler that warns about switches can point out a new
// enumerator without a case. A value outside the enumeration reads as ask rather than allow.
std::string_view to_string(Decision value) noexcept {
    switch (value) {
        case Decision::Allow: return "allow";
        case Decision::Ask: return "ask";
        case Decision::Deny: return "deny";
    }
    return "ask";
}

std::string_view to_string(TraceKind value) noexcept {
    switch (value) {
        case TraceKind::Guard: return "guard";
        case TraceKind::Allowance: return "allowance";
        case TraceKind::Score: return "score";
        case TraceKind::Flow: return "flow";
        case TraceKind::Nested: return "nested";
        case TraceKind::Rule: return "rule";
    }
    return "guard";
}

namespace {

// A command string over the policy's max_bytes: not analysed, never allowed.
DecisionResult too_long(std::size_t size, const DecisionPolicy& policy) {
    // Nothing is parsed here; the score is set to kDangerUpTo, and the policy's deny threshold
    // decides between deny and ask.
    DecisionResult result;
    result.decision = kDangerUpTo >= policy.deny_from ? Decision::Deny : Decision::Ask;
    result.rule = "max-bytes";
    result.reason = "command too long to analyse (" + std::to_string(size) + " bytes, more than " +
                    std::to_string(policy.max_bytes) + ")";
    result.score = kDangerUpTo;
    result.level = risk_level_for(kDangerUpTo);
    // The entry is marked as decided at once, because decide() returns this result without its
    // search for the deciding entry.
    result.trace.push_back(TraceEntry{TraceKind::Guard, result.decision, result.rule, result.reason, 0, true, {}});
    return result;
}

}  // namespace

DecisionResult decide(std::string_view command, const AnalysisContext* context, const ProjectRules* rules,
                      const DecisionPolicy& policy) {
    if (command.size() > policy.max_bytes) return too_long(command.size(), policy);
    DecisionResult result;
    decision::Decider decider(context, rules, policy, result.trace);
    const decision::Decider::Outcome outcome = decider.run(command, 0);
    result.decision = outcome.decision;
    // A rule spelling the whole text out answers the asks of what it reviewed.
    if (result.decision == Decision::Ask)
        if (const PolicyRule* rule = decision::spelling_rule(policy.rules, command)) {
            decision::lift_reviewed_asks(result.trace, 0, *rule);
            result.trace.push_back(TraceEntry{TraceKind::Rule, Decision::Allow, "allow:" + rule->pattern,
                                              decision::brief(command) + ": allowed by the user's rules (" +
                                                  rule->reason + ")",
                                              0, false, {}});
            result.decision = Decision::Allow;
            for (const TraceEntry& entry : result.trace) result.decision = std::max(result.decision, entry.effect);
        }
    for (const std::string& file : policy.rules.broken_files) {
        result.trace.push_back(TraceEntry{TraceKind::Guard, Decision::Ask, "guard:broken-rules",
                                          "the rules file " + file +
                                              " could not be read; none of its rules apply, its block rules included",
                                          0, false, {}});
        result.decision = std::max(result.decision, Decision::Ask);
    }
    result.score = outcome.analysis.score;
    result.level = outcome.analysis.level;

    // The deciding entry: the first with the answer's effect; an allowance
    // or allow rule rather than a nested harmless analysis when the answer is
    // allow; a policy rule first when one gives the answer.
    TraceEntry* decided = nullptr;
    for (TraceEntry& entry : result.trace) {
        if (entry.effect != result.decision) continue;
        if (result.decision == Decision::Allow && entry.kind != TraceKind::Allowance && entry.kind != TraceKind::Rule)
            continue;
        if (decided == nullptr) decided = &entry;
        if (entry.kind == TraceKind::Rule && decided->kind != TraceKind::Rule) decided = &entry;
        if (decided->kind == TraceKind::Rule) break;
    }
    if (decided == nullptr && policy.allow_up_to) {
        result.trace.push_back(TraceEntry{TraceKind::Score, Decision::Allow, "allow-up-to",
                                          "every command scores at most " + std::to_string(*policy.allow_up_to), 0,
                                          false, {}});
        decided = &result.trace.back();
    } else if (decided == nullptr) {
        result.trace.push_back(TraceEntry{TraceKind::Allowance, Decision::Allow, "allowance:nothing",
                                          "no command of its own runs", 0, false, {}});
        decided = &result.trace.back();
    }
    decided->decided = true;
    // Nested entries stand for the entries of their scripts, which are in the trace too.
    result.only_unknown =
        result.decision == Decision::Ask && !outcome.unknown_risky && std::all_of(result.trace.begin(), result.trace.end(), [](const TraceEntry& entry) {
            return entry.effect != Decision::Ask || entry.kind == TraceKind::Nested || entry.rule == "guard:unknown-tool" ||
                   (entry.rule == "guard:not-understood" && entry.detail.find(": subcommand not known") != std::string::npos);
        });
    result.rule = decided->rule;
    result.reason = decided->detail;
    // An allow says what the decision understood; an ask or a deny also
    // what the analysis found.
    if (result.decision == Decision::Allow) return result;
    result.reason.append("; ");
    result.reason.append(outcome.analysis.reason);
    result.reason.append(" (score ");
    result.reason.append(std::to_string(result.score));
    result.reason.append(", ");
    result.reason.append(to_string(result.level));
    result.reason.push_back(')');
    // An ask a rule of the untrusted project would have answered says so.
    if (result.decision == Decision::Ask && !policy.rules.untrusted_allow_rules.empty() && context != nullptr &&
        context->project_root) {
        DecisionPolicy trusting = policy;
        trusting.rules.rules.insert(trusting.rules.rules.end(), policy.rules.untrusted_allow_rules.begin(),
                                    policy.rules.untrusted_allow_rules.end());
        trusting.rules.untrusted_allow_rules.clear();
        const DecisionResult trusted = decide(command, context, rules, trusting);
        if (trusted.decision == Decision::Allow && trusted.rule.starts_with("allow:"))
            result.reason += "; the project's rule \"" + trusted.rule.substr(6) +
                             "\" would allow this once the project is trusted: quorvane trust " + *context->project_root;
    }
    return result;
}

// The trace is not written. Free text goes through append_json_string for escaping, while the
// decision and level names are fixed words that are appended as they are.
std::string decision_to_json(const DecisionResult& result) {
    std::string out = "{\"decision\":\"";
    out.append(to_string(result.decision));
    out.append("\",\"reason\":");
    append_json_string(out, result.reason);
    out.append(",\"rule\":");
    append_json_string(out, result.rule);
    out.append(",\"score\":");
    out.append(std::to_string(result.score));
    out.append(",\"level\":\"");
    out.append(to_string(result.level));
    out.append("\"}");
    return out;
}

}  // namespace quorvane
