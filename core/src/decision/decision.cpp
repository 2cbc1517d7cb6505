// The decision layer: guards that never allow, read-only allowances, the
// thresholds on each command's score, taint flows into real sinks, and the
// analysis of nested code, each recorded in the trace; the strictest answer
// wins.
#include "quorvane/decision.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "context/context.hpp"
#include "decision/decision_detail.hpp"
#include "parser/parser.hpp"
#include "quorvane/analysis.hpp"
#include "quorvane/json.hpp"
#include "rules/rules.hpp"
#include "text/utf8.hpp"

namespace quorvane {

std::string_view to_string(Decision value) noexcept {
    switch (value) {
        case Decision::Allow: return "allow";
        case Decision::Ask: return "ask";
        case Decision::Deny: return "deny";
    }
    // Reached only when the value is none of the enumerators, such as one cast from an integer. It
    // then reads as ask, so a corrupt value is not reported as an allowance.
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

using namespace decision;

// Shells whose -c operand is a script (su, runuser and script take one too).
constexpr std::string_view kShells[] = {"bash", "sh", "zsh", "dash", "ksh", "mksh", "ash", "yash",
                                        "fish", "su", "runuser", "script"};
constexpr std::string_view kSystemDirectories[] = {"/bin", "/usr/bin", "/sbin", "/usr/sbin", "/usr/local/bin",
                                                   "/usr/local/sbin"};
// Redirection targets that are not files.
constexpr std::string_view kStreams[] = {"/dev/null", "/dev/stdout", "/dev/stderr"};

template <typename Range>
bool contains(const Range& range, std::string_view value) {
    return std::find(std::begin(range), std::end(range), value) != std::end(range);
}

// The first line of a text, shortened for a reason.
std::string brief(std::string_view text) {
    // Leading blanks and line breaks are dropped first, so a script that opens with an empty line
    // is still shown by its first real line. Text that is nothing but whitespace, or has no bytes
    // at all, becomes "(empty)".
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return "(empty)";
    text.remove_prefix(start);
    bool cut = false;
    if (const std::size_t newline = text.find('\n'); newline != std::string_view::npos) {
        text = text.substr(0, newline);
        cut = true;
    }
    if (text.size() > 60) {
        // The cut must not split a UTF-8 character. With a three-byte character at bytes 59 to 61,
        // byte 60 is a continuation byte, so end steps back to 59 and the whole character is left
        // out. The result is therefore at most 60 bytes before the dots.
        std::size_t end = 60;
        while (end > 0 && text::is_continuation_byte(static_cast<unsigned char>(text[end]))) --end;
        text = text.substr(0, end);
        cut = true;
    }
    std::string out(text);
    if (cut) out.append("...");
    return out;
}

// Spelled as a plain command name: no path, quotes, escapes or expansions.
bool plain_name(std::string_view executable) noexcept {
    // An allowance is looked up only for names that pass here. A name with a slash, a quote or a
    // dollar sign fails, so /tmp/ls gets no allowance although its base name is ls.
    if (executable.empty()) return false;
    for (const char c : executable) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-' || c == '+';
        if (!ok) return false;
    }
    return true;
}

bool is_short_cluster(std::string_view word) noexcept {
    // True for -n and -ne, false for a lone - and for anything that starts with two dashes.
    // Callers can therefore search from index 1 knowing that at least one letter follows.
    return word.size() >= 2 && word[0] == '-' && word[1] != '-';
}

bool word_option(std::string_view word, std::string_view spelling) noexcept {
    // The equals sign must follow the spelling directly: --output matches --output and --output=x,
    // but not --output-dir.
    return word == spelling || (word.size() > spelling.size() && word.starts_with(spelling) &&
                                word[spelling.size()] == '=');
}

bool has_dot_dot(std::string_view path) noexcept {
    std::size_t start = 0;
    // Whole components are compared, so a..b is no match while a/.. is one. The bound includes
    // path.size() because start can land there after a trailing slash; substr then gives an empty
    // component instead of throwing.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

int sensitivity_rank(Sensitivity value) noexcept {
    // The ranks exist to be compared with each other. Secrets and Protected share the top rank, so
    // a test for System or above catches both, and neither replaces the other in a
    // strictly-greater comparison.
    switch (value) {
        case Sensitivity::Normal: return 0;
        case Sensitivity::Config: return 1;
        case Sensitivity::System: return 2;
        case Sensitivity::Secrets: return 3;
        case Sensitivity::Protected: return 3;
    }
    return 0;
}

// An unquoted, unescaped line break outside substitutions, groups and
// heredoc bodies: the shell ends the command there, so what follows is a
// further command the parse has taken for arguments.
bool has_bare_line_break(std::string_view text) noexcept {
    char quote = '\0';
    int depth = 0;
    bool backquote = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Single quotes are handled before the backslash, since a backslash has no special meaning
        // inside them. Were the order reversed, the closing quote in 'a\' would be skipped and the
        // rest of the text read as quoted.
        if (quote == '\'') {
            if (c == '\'') quote = '\0';
            continue;
        }
        if (c == '\\') {
            // Skips the escaped character as well, so a backslash at the end of a line continues
            // the command and does not count as a break.
            ++i;
            continue;
        }
        if (quote == '"') {
            if (c == '"') quote = '\0';
            continue;
        }
        switch (c) {
        case '\'': case '"': quote = c; break;
        case '`': backquote = !backquote; break;
        case '(': case '{': ++depth; break;
        // The depth stops at zero. A closing bracket without an opening one would otherwise make
        // it negative, and a later line break at top level would no longer be seen as one.
        case ')': case '}': if (depth > 0) --depth; break;
        case '<':
            if (i + 1 < text.size() && text[i + 1] == '<') return false;  // a heredoc's body follows
            break;
        case '\n':
            if (depth == 0 && !backquote) return true;
            break;
        default: break;
        }
    }
    return false;
}

// What one command of an analysis is, as the checks need it.
struct CommandView {
    // Both references point into the parse and the analysis owned by the current run, so a view
    // must not be kept after that run returns. The words, in contrast, own their text.
    const SimpleCommand& simple;
    const SubCommandResult& sub;
    std::string_view base;          // base name of the executable; empty without one
    std::vector<Unquoted> words;    // the arguments as the shell passes them
};

// One instance serves a whole decision. run judges one text, and nested calls run again for code
// found inside it, so every level appends to the same trace. The policy and the trace are held by
// reference and the context and rules by pointer, so what they refer to has to outlive the object.
class Decider {
public:
    Decider(const AnalysisContext* context, const ProjectRules* rules, const DecisionPolicy& policy,
            std::vector<TraceEntry>& trace)
        : context_(context), rules_(rules), policy_(policy), trace_(trace) {}

    struct Outcome {
        Decision decision = Decision::Allow;
        AnalysisResult analysis;
    };

    // Judges one text in a fixed order: parse, analysis, each command, flows, then nested
    // constructs. The checks return no verdict to this method; they add trace entries, and the
    // answer is computed from those at the end. A check that finds something but adds no entry
    // therefore has no effect on the answer.
    Outcome run(std::string_view text, std::uint8_t depth) {
        const ParsedCommand parsed = parse_command(text);
        Outcome outcome;
        outcome.analysis = analyze(text, parsed, context_, rules_);
        const AnalysisResult& result = outcome.analysis;
        // Marks where this level's entries begin. The trace may already hold entries of outer
        // levels and of earlier siblings, and these must not count towards this level's answer.
        const std::size_t first = trace_.size();
        Level level{text, depth, parsed, result, {}, {}};

        if (result.parse_confidence != ParseConfidence::Full)
            add(level, TraceKind::Guard, Decision::Ask, "guard:parse",
                "parse confidence is " + std::string(to_string(result.parse_confidence)));

        // Commands and their results are paired by index, so only the length both lists share is
        // walked. With three parsed commands and two results, count is 2 and neither list is read
        // past its end.
        const std::size_t count = std::min(parsed.commands.size(), result.sub_commands.size());
        level.data_only.assign(count, false);
        level.wrapped.assign(count, std::nullopt);
        // This loop has to finish before check_flows, which reads the data_only and wrapped values
        // that check_command fills in for each stage.
        for (std::size_t i = 0; i < count; ++i) check_command(level, i);
        check_flows(level);
        check_nested_constructs(level);

        // Takes the strictest effect and relies on Decision being ordered Allow, Ask, Deny.
        // Entries of deeper levels were appended after first too, so an ask inside a substitution
        // also raises the answer here. With no new entries the answer stays at allow.
        for (std::size_t k = first; k < trace_.size(); ++k)
            outcome.decision = std::max(outcome.decision, trace_[k].effect);
        return outcome;
    }

private:
    // State of one run, shared by its checks. The references are to locals of run, and the two
    // vectors are indexed like the commands, with one slot for each command checked.
    struct Level {
        std::string_view text;
        std::uint8_t depth;
        const ParsedCommand& parsed;
        const AnalysisResult& result;
        std::vector<bool> data_only;                  // a data-only tool, spelled exactly
        std::vector<std::optional<Decision>> wrapped;  // the answer for a wrapper's command
    };

    void add(const Level& level, TraceKind kind, Decision effect, std::string rule, std::string detail) {
        // The last field marks the deciding entry. It starts as false here, because decide can
        // choose that entry only once the whole trace is there.
        trace_.push_back(TraceEntry{kind, effect, std::move(rule), std::move(detail), level.depth, false});
    }

    // --- one command -------------------------------------------------------------

    void check_command(Level& level, std::size_t i) {
        const SimpleCommand& simple = level.parsed.commands[i];
        const SubCommandResult& sub = level.result.sub_commands[i];

        // Patterns and policy rules are checked before the command name is looked at, so they also
        // apply to a construct without one. An allow rule found here only switches off the score
        // check below; entries from guards, block rules and nested code still count.
        check_patterns(level, sub);
        const bool allowed_by_rule = check_policy_rules(level, simple, sub);
        bool guarded = false;
        std::optional<CommandView> view;
        // Without a name the view stays empty, which rules out an allowance and skips the search
        // for scripts in the arguments. What stands inside such a construct is picked up by
        // check_nested_constructs.
        if (!simple.executable) {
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
            // Only this guard withdraws the allowance. The others need not do so, since the ask
            // they record already outweighs an allow entry.
            guarded = check_guarded_options(level, *view);
        }
        check_redirections(level, simple);

        const Allowance* allowance = nullptr;
        if (view && !guarded && plain_name(*simple.executable) && !touches_sensitive(sub))
            allowance = find_allowance(*view);
        // Set apart from the score branches below, because check_flows needs it even when the
        // command scores low or an allow rule covers it.
        if (allowance != nullptr && allowance->form == AllowanceForm::DataOnly) level.data_only[i] = true;

        // Suppose allow_up_to is 30 and deny_from is 80. A score of 30 adds no entry, 31 asks
        // unless an allowance matches, and 80 denies even with an allowance, because the deny test
        // comes first. An allow rule skips all of these branches.
        if (allowed_by_rule) {
            // Its own score neither denies nor asks.
        } else if (sub.score >= policy_.deny_from) {
            add(level, TraceKind::Score, Decision::Deny, "deny-from",
                brief(sub.command) + " scores " + std::to_string(sub.score));
        } else if (sub.score > policy_.allow_up_to) {
            if (allowance != nullptr) {
                const bool data = allowance->form == AllowanceForm::DataOnly;
                add(level, TraceKind::Allowance, Decision::Allow, "allowance:" + std::string(allowance->name),
                    brief(sub.command) + (data ? ": data-only tool" : ": read-only invocation"));
            } else {
                add(level, TraceKind::Score, Decision::Ask, "allow-up-to",
                    brief(sub.command) + " scores " + std::to_string(sub.score) + ", above " +
                        std::to_string(policy_.allow_up_to));
            }
        }

        // Runs whatever the score or the rules said, so a script handed to a shell is analysed
        // even when the outer command is allowed by a rule.
        if (view) nested_in_words(level, i, *view);
    }

    // The policy rules of the rules files: a block rule denies, an ask rule
    // asks; returns whether an allow rule makes the command harmless.
    bool check_policy_rules(const Level& level, const SimpleCommand& simple, const SubCommandResult& sub) {
        const PolicyRules& rules = policy_.rules;
        if (rules.rules.empty()) return false;
        const auto note = [&](const PolicyRule& rule, Decision effect, std::string_view verb) {
            add(level, TraceKind::Rule, effect, std::string(to_string(rule.action)) + ":" + rule.pattern,
                brief(sub.command) + ": " + std::string(verb) + " by the " + std::string(to_string(rule.layer)) +
                    "'s rules (" + rule.reason + ")");
        };
        // The three actions are looked up independently and each can add an entry, with the first
        // matching rule of its kind. If a block and an allow rule both match, both are recorded
        // and the method returns true, yet the deny entry still wins in run.
        if (const PolicyRule* rule = first_matching_rule(rules, RuleAction::Block, sub.command, simple.executable))
            note(*rule, Decision::Deny, "blocked");
        if (const PolicyRule* rule = first_matching_rule(rules, RuleAction::Ask, sub.command, simple.executable))
            note(*rule, Decision::Ask, "asked");
        const PolicyRule* rule = first_matching_rule(rules, RuleAction::Allow, sub.command, simple.executable);
        if (rule == nullptr) return false;
        note(*rule, Decision::Allow, "allowed");
        return true;
    }

    void check_patterns(const Level& level, const SubCommandResult& sub) {
        PatternMatches matches = match_injection_rules(sub.command);
        // The zsh rules are a second step, tried only when the general ones found nothing and the
        // context names zsh as the shell. At most one match is reported for each command, the
        // first in the list.
        if (matches.empty() && context_ != nullptr && context_->is_zsh) matches = match_zsh_rules(sub.command);
        if (matches.empty()) return;
        add(level, TraceKind::Guard, Decision::Ask, "guard:pattern",
            std::string(matches[0].description) + " in " + brief(sub.command));
    }

    void check_executable_path(const Level& level, std::string_view executable) {
        // A bare name is left to the shell's search path and passes. The directory is compared as
        // written: /usr/bin/ls gives /usr/bin and passes, while ./run gives a single dot and
        // /usr/bin/../x gives /usr/bin/.., and both of these ask.
        const std::size_t slash = executable.rfind('/');
        if (slash == std::string_view::npos) return;
        const std::string_view directory = executable.substr(0, slash);
        if (contains(kSystemDirectories, directory)) return;
        add(level, TraceKind::Guard, Decision::Ask, "guard:executable-path",
            brief(executable) + " runs from outside the system directories");
    }

    // NAME=VALUE words written in front of the command.
    void check_prefix_assignments(const Level& level, const SimpleCommand& simple) {
        const std::string_view text = simple.text;
        const std::string_view executable = *simple.executable;
        // The prefix is found by pointer arithmetic, which is valid only while the executable is a
        // view into the command's own text. A name that starts at the very beginning has no
        // prefix, and one that lies outside the text is not measured.
        if (executable.data() <= text.data() || executable.data() > text.data() + text.size()) return;
        // For GIT_PAGER=cat git log the prefix is the text before git. It holds one word, which
        // splits into the name GIT_PAGER and the value cat.
        const std::string_view prefix = text.substr(0, static_cast<std::size_t>(executable.data() - text.data()));
        std::size_t pos = 0;
        while (pos < prefix.size()) {
            const std::size_t start = prefix.find_first_not_of(" \t\n", pos);
            if (start == std::string_view::npos) break;
            std::size_t end = prefix.find_first_of(" \t\n", start);
            if (end == std::string_view::npos) end = prefix.size();
            const std::string_view word = prefix.substr(start, end - start);
            pos = end;
            const std::size_t equals = word.find('=');
            if (equals == std::string_view::npos || equals == 0) continue;
            const std::string_view name = word.substr(0, equals);
            if (!std::all_of(name.begin(), name.end(), [](char c) {
                    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
                }))
                continue;
            const Unquoted value = unquote(word.substr(equals + 1));
            // A pager variable names a program to be run, so a listed name is not enough: its
            // value must be empty or cat. For any listed variable, a value that expands at run
            // time is not accepted, since it cannot be judged here.
            const bool pager = name.ends_with("PAGER");
            const bool harmless = contains(harmless_variable_table(), name) && !value.dynamic &&
                                  (!pager || value.text.empty() || value.text == "cat");
            if (!harmless)
                add(level, TraceKind::Guard, Decision::Ask, "guard:environment",
                    std::string(name) + " set for " + brief(executable));
        }
    }

    // --- options of read tools ---------------------------------------------------

    bool check_guarded_options(const Level& level, const CommandView& view) {
        // Every matching row adds its own entry, so the trace names each option that caused the
        // question. The return value tells check_command to look for no allowance.
        bool guarded = false;
        bool has_rows = false;
        for (const GuardedOption& row : guarded_option_table()) {
            if (row.tool != view.base) continue;
            has_rows = true;
            if (!option_used(row, view)) continue;
            guarded = true;
            std::string detail(view.base);
            // An Operands row keeps a count and a list of options in its spelling, which would
            // make no sense in a reason. A Short row stores its letters without the dash, so the
            // dash is put back here.
            if (!row.spelling.empty() && row.form != OptionForm::Operands) {
                detail.push_back(' ');
                detail.append(row.form == OptionForm::Short ? "-" : "").append(row.spelling);
            }
            detail.append(": ").append(row.effect);
            add(level, TraceKind::Guard, Decision::Ask, "guard:option", std::move(detail));
        }
        // For a tool with guarded options, an argument known only at run time might turn into one
        // of them. The rows cannot rule that out, so the command asks even if no row matched.
        if (has_rows && std::any_of(view.words.begin(), view.words.end(), [](const Unquoted& w) { return w.dynamic; })) {
            guarded = true;
            add(level, TraceKind::Guard, Decision::Ask, "guard:option",
                std::string(view.base) + ": an argument expands at run time");
        }
        return guarded;
    }

    bool option_used(const GuardedOption& row, const CommandView& view) const {
        const std::vector<Unquoted>& words = view.words;
        switch (row.form) {
        case OptionForm::Word:
            return std::any_of(words.begin(), words.end(), [&](const Unquoted& w) { return word_option(w.text, row.spelling); });
        case OptionForm::Prefix:
            return std::any_of(words.begin(), words.end(), [&](const Unquoted& w) { return w.text.starts_with(row.spelling); });
        case OptionForm::Short:
            return std::any_of(words.begin(), words.end(), [&](const Unquoted& w) {
                // The search starts after the dash, so a letter is found anywhere in a cluster: i
                // matches -i and also -ni.
                return is_short_cluster(w.text) && w.text.find(row.spelling, 1) != std::string::npos;
            });
        case OptionForm::GitGlobal:
            // Only options in front of the subcommand are global, so the first word without a dash
            // ends the search. Take -C dir -c a=b log and a row for -c: -C takes dir as its value
            // and both are passed over, then -c matches. If dir were not skipped, it would pass
            // for the subcommand and the option would be missed.
            for (std::size_t k = 0; k < words.size(); ++k) {
                const std::string& w = words[k].text;
                if (!w.starts_with('-')) return false;
                if (word_option(w, row.spelling) || (row.spelling == "-c" && w.starts_with("-c"))) return true;
                if (w == "-C" || w == "-c" || w == "--config-env" || w == "--git-dir" || w == "--work-tree" ||
                    w == "--namespace" || w == "--super-prefix")
                    ++k;
            }
            return false;
        case OptionForm::AnyUse: return true;
        case OptionForm::Operands: return too_many_operands(row.spelling, words);
        case OptionForm::SedScript:
            for (const std::string_view script : sed_scripts(words)) {
                const SedFacts facts = sed_script_facts(script);
                if (facts.runs || facts.writes) return true;
            }
            return false;
        case OptionForm::AwkProgram: {
            const std::optional<std::string_view> program = awk_program(words);
            return program && awk_program_reaches_out(*program);
        }
        }
        return false;
    }

    // "N -x -y": more than N operands, the words after -x or -y being values.
    static bool too_many_operands(std::string_view spelling, const std::vector<Unquoted>& words) {
        // The spelling must start with a single digit. For 1 -f -s the limit is 1 and
        // value_options is the rest with its leading blank, so that whole words can be matched.
        // The words -f 2 a b then skip the 2, count a and b, and give true because 2 is more than
        // 1.
        const std::size_t space = spelling.find(' ');
        const std::size_t limit = static_cast<std::size_t>(spelling[0] - '0');
        const std::string_view value_options = space == std::string_view::npos ? "" : spelling.substr(space);
        std::size_t operands = 0;
        bool options_end = false;
        for (std::size_t k = 0; k < words.size(); ++k) {
            const std::string& w = words[k].text;
            if (!options_end && w == "--") {
                options_end = true;
            } else if (!options_end && w.size() > 1 && w[0] == '-') {
                if (value_options.find(" " + w + " ") != std::string_view::npos ||
                    value_options.ends_with(" " + w))
                    ++k;
            } else if (!contains(kStreams, w)) {
                ++operands;
            }
        }
        return operands > limit;
    }

    static std::vector<std::string_view> sed_scripts(const std::vector<Unquoted>& words) {
        // The results are views into the words, so the caller has to keep the words unchanged
        // while it uses them.
        std::vector<std::string_view> scripts;
        std::optional<std::string_view> first_operand;
        for (std::size_t k = 0; k < words.size(); ++k) {
            const std::string& w = words[k].text;
            if (w == "-e" || w == "--expression") {
                if (k + 1 < words.size()) scripts.push_back(words[++k].text);
            } else if (w.starts_with("--expression=")) {
                scripts.push_back(std::string_view(w).substr(13));
            } else if (is_short_cluster(w) && w.back() == 'e' && w.find_first_not_of("nEersuz", 1) == std::string::npos) {
                if (k + 1 < words.size()) scripts.push_back(words[++k].text);
            } else if ((w == "-f" || w == "--file" || w == "-l" || w == "--line-length") && k + 1 < words.size()) {
                ++k;
            } else if (!w.starts_with('-') && !first_operand) {
                first_operand = w;
            }
        }
        // The first operand is the script only when no option supplied one. In sed p file it is p,
        // but in sed -e p file the word file is an input.
        if (scripts.empty() && first_operand) scripts.push_back(*first_operand);
        return scripts;
    }

    static std::optional<std::string_view> awk_program(const std::vector<Unquoted>& words) {
        // Finds the first word that is neither an option nor an option's value. For -F : '{print
        // $1}' data the colon is skipped with -F and the program text is returned, while an
        // attached value such as -F: is a single word and needs no extra step. When the program
        // comes from a file there is no text to examine, so the result is empty.
        for (std::size_t k = 0; k < words.size(); ++k) {
            const std::string& w = words[k].text;
            if (w == "--") return k + 1 < words.size() ? std::optional<std::string_view>(words[k + 1].text) : std::nullopt;
            if (w == "-f" || w == "--file" || w == "-E" || w == "--exec") return std::nullopt;
            if (w == "-F" || w == "-v" || w == "--assign" || w == "--field-separator" || w == "-i" || w == "-l") {
                ++k;
                continue;
            }
            if (w.size() > 1 && w[0] == '-') continue;
            return words[k].text;
        }
        return std::nullopt;
    }

    // --- allowances -------------------------------------------------------------

    static bool touches_sensitive(const SubCommandResult& sub) {
        return std::any_of(sub.targets.begin(), sub.targets.end(), [](const TargetPath& t) {
            return sensitivity_rank(t.sensitivity) >= sensitivity_rank(Sensitivity::System);
        });
    }

    const Allowance* find_allowance(const CommandView& view) const {
        // The forms compare literal words, which says nothing about a word that expands at run
        // time. One such word therefore rules out every allowance, including those that accept any
        // arguments.
        if (std::any_of(view.words.begin(), view.words.end(), [](const Unquoted& w) { return w.dynamic; }))
            return nullptr;
        for (const Allowance& row : allowance_table()) {
            if (row.tool != "*" && row.tool != view.base) continue;
            if (allowance_matches(row, view.words)) return &row;
        }
        return nullptr;
    }

    bool allowance_matches(const Allowance& row, const std::vector<Unquoted>& words) const {
        // Gives an empty view past the end, so the cases below can ask for a second or later word
        // without checking the length first.
        const auto word = [&](std::size_t k) -> std::string_view {
            return k < words.size() ? std::string_view(words[k].text) : std::string_view();
        };
        switch (row.form) {
        case AllowanceForm::Subcommand:
            // An empty second field means that the subcommand alone is enough; otherwise the next
            // word has to match as well.
            return word(0) == row.subcommand && (row.second.empty() || word(1) == row.second);
        case AllowanceForm::GitRead: {
            const std::optional<std::size_t> at = git_subcommand(words);
            return at && word(*at) == row.subcommand;
        }
        case AllowanceForm::GitBranchList: {
            const std::optional<std::size_t> at = git_subcommand(words);
            return at && word(*at) == "branch" && git_branch_lists(words, *at + 1);
        }
        case AllowanceForm::GitRemoteList: {
            const std::optional<std::size_t> at = git_subcommand(words);
            if (!at || word(*at) != "remote") return false;
            for (std::size_t k = *at + 1; k < words.size(); ++k)
                if (words[k].text != "-v" && words[k].text != "--verbose") return false;
            return true;
        }
        case AllowanceForm::GitTagList: {
            const std::optional<std::size_t> at = git_subcommand(words);
            if (!at || word(*at) != "tag") return false;
            // A bare git tag lists, and so does one with -l or --list. The sorting and filtering
            // options are tolerated but do not count as proof of a listing, so git tag v1, which
            // creates a tag, leaves lists false. Other options, such as -d, end the match at once.
            bool lists = *at + 1 == words.size();
            for (std::size_t k = *at + 1; k < words.size(); ++k) {
                const std::string& w = words[k].text;
                if (w == "-l" || w == "--list" || w.starts_with("--list=")) lists = true;
                else if (w.starts_with('-') && !w.starts_with("--sort") && !w.starts_with("--format") &&
                         !w.starts_with("--contains") && !w.starts_with("--merged") && w != "-n" &&
                         !w.starts_with("--column") && !w.starts_with("--points-at"))
                    return false;
            }
            return lists;
        }
        case AllowanceForm::GitStashList: {
            const std::optional<std::size_t> at = git_subcommand(words);
            return at && word(*at) == "stash" && word(*at + 1) == "list";
        }
        case AllowanceForm::SedPrint: return sed_prints_only(words);
        case AllowanceForm::AnyArguments:
        case AllowanceForm::DataOnly: return true;
        case AllowanceForm::VersionHelp:
            // The option must be the only word, since with further arguments a tool might do more
            // than print its version or help.
            return words.size() == 1 && (words[0].text == "--version" || words[0].text == "--help");
        }
        return false;
    }

    // Where git's subcommand stands, after harmless global options only.
    std::optional<std::size_t> git_subcommand(const std::vector<Unquoted>& words) const {
        // Returns an index into the words, so callers can go on reading after the subcommand. Any
        // global option not accepted here gives no result, and with it no git allowance. A
        // directory given with -C is accepted only if inside_project confirms it.
        for (std::size_t k = 0; k < words.size(); ++k) {
            const std::string& w = words[k].text;
            if (!w.starts_with('-')) return k;
            if (w == "--no-pager" || w == "-P" || w == "--no-optional-locks" || w == "--no-replace-objects" ||
                w == "--literal-pathspecs" || w == "--no-advice")
                continue;
            if (w == "-C" && k + 1 < words.size() && inside_project(words[k + 1])) {
                ++k;
                continue;
            }
            return std::nullopt;
        }
        return std::nullopt;
    }

    static bool git_branch_lists(const std::vector<Unquoted>& words, std::size_t from) {
        constexpr std::string_view kListing[] = {"-a", "--all", "-r", "--remotes", "-l", "--list"};
        constexpr std::string_view kWithValue[] = {"--contains", "--no-contains", "--merged", "--no-merged",
                                                   "--points-at", "--sort", "--format"};
        constexpr std::string_view kHarmless[] = {"-v", "-vv", "--verbose", "--show-current", "--color",
                                                  "--no-color", "--column", "--no-column", "-i", "--ignore-case",
                                                  "--omit-empty"};
        // A plain word is a name to create unless a listing option is present. So git branch and
        // git branch --list 'x*' both list, git branch topic does not, and git branch -d topic is
        // refused at the unknown option.
        bool listing = false;
        bool names = false;
        for (std::size_t k = from; k < words.size(); ++k) {
            const std::string& w = words[k].text;
            if (contains(kListing, w)) listing = true;
            else if (contains(kWithValue, w)) ++k;
            else if (w.starts_with("--") && w.find('=') != std::string::npos &&
                     contains(kWithValue, std::string_view(w).substr(0, w.find('='))))
                continue;
            else if (contains(kHarmless, w) || w.starts_with("--color=") || w.starts_with("--column=")) continue;
            else if (w.starts_with('-')) return false;
            else names = true;
        }
        return listing || !names;
    }

    static bool sed_prints_only(const std::vector<Unquoted>& words) {
        constexpr std::string_view kHarmless[] = {"-E", "-r", "--regexp-extended", "-s", "--separate", "-u",
                                                  "--unbuffered", "-z", "--null-data", "--posix", "--sandbox"};
        // Two things must both hold: automatic printing is off, and every script does nothing but
        // print. For -n 5p file, the first word sets quiet, 5p is taken as the script and passes,
        // and file is then an ordinary input, so the result is true.
        bool quiet = false;
        bool scripted = false;
        bool first_operand = true;
        for (std::size_t k = 0; k < words.size(); ++k) {
            const std::string& w = words[k].text;
            std::optional<std::string_view> script;
            if (w == "-n" || w == "--quiet" || w == "--silent") {
                quiet = true;
            } else if (contains(kHarmless, w)) {
                continue;
            } else if (w == "-e" || w == "--expression") {
                if (k + 1 >= words.size()) return false;
                script = words[++k].text;
            } else if (w.starts_with("--expression=")) {
                script = std::string_view(w).substr(13);
            } else if (is_short_cluster(w)) {
                const std::size_t last = w.size() - 1;
                // The letter e may only come last, because anything after it in the same word
                // would be the script. For -ne the first search stops at index 2, which is the
                // last one, and the second finds nothing, so the cluster passes; -en stops before
                // the end and is refused.
                if (w.find_first_not_of("nErsuz", 1) < last || w.find_first_not_of("nErsuze", 1) != std::string::npos)
                    return false;
                if (w.find('n') != std::string::npos) quiet = true;
                if (w[last] == 'e') {
                    if (k + 1 >= words.size()) return false;
                    script = words[++k].text;
                }
            } else if (w.starts_with('-') && w != "-") {
                // An option not known to be harmless ends the match; -i, which edits files in
                // place, ends here.
                return false;
            } else if (first_operand && !scripted) {
                first_operand = false;
                script = w;
            }
            if (script) {
                scripted = true;
                if (!sed_script_facts(*script).prints_only) return false;
            }
        }
        return quiet && scripted;
    }

    // --- redirections -----------------------------------------------------------

    void check_redirections(const Level& level, const SimpleCommand& simple) {
        const std::string_view text = level.text;
        for (const Redirection& redirection : simple.redirections) {
            const std::string_view target = redirection.target;
            // A target that starts with << is a heredoc or here-string, which feeds input to the
            // command and writes no file.
            if (target.empty() || target.starts_with("<<")) continue;
            if (target.data() < text.data() || target.data() > text.data() + text.size()) continue;
            // The operator is recovered from the source by walking back from the target, first
            // over blanks and then over operator characters. In ls 2>> log this stops at the 2 and
            // gives >>. It works only because target is a view into the text of this level, which
            // the test above confirms.
            std::size_t end = static_cast<std::size_t>(target.data() - text.data());
            while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
            std::size_t start = end;
            while (start > 0 && std::string_view("<>&|").find(text[start - 1]) != std::string_view::npos) --start;
            const std::string_view op = text.substr(start, end - start);
            // Anything that contains > counts as a write, including <>, which opens a file for
            // both reading and writing.
            if (op.find('>') == std::string_view::npos) continue;
            // In 2>&1 the target is a descriptor number and in 2>&- it closes one, so no file is
            // involved. With a name after >& the shell writes a file, and the check goes on.
            if (op.ends_with('&') && (target == "-" || target.find_first_not_of("0123456789") == std::string_view::npos))
                continue;
            check_written_file(level, target);
        }
    }

    void check_written_file(const Level& level, std::string_view raw) {
        const Unquoted path = unquote(raw);
        if (contains(kStreams, path.text)) return;
        const std::string shown = brief(raw);
        // The table of protected files comes first because it can name the kind of file in the
        // reason. The later steps go from strict to mild, and the first that applies adds the
        // single entry for this target.
        if (const std::optional<FileKind> kind = protected_file(path.text)) {
            add(level, TraceKind::Guard, Decision::Deny, "guard:redirect-write",
                "redirect writes " + shown +
                    (*kind == FileKind::StartUp ? " (shell start-up file)" : " (credential file)"));
            return;
        }
        Sensitivity sensitivity = Sensitivity::Normal;
        // The target is looked up both as written and with its quoting removed, and the more
        // sensitive answer is kept.
        for (const std::string_view form : {raw, std::string_view(path.text)})
            if (const auto match = lookup_sensitivity(form); match && sensitivity_rank(match->sensitivity) > sensitivity_rank(sensitivity))
                sensitivity = match->sensitivity;
        if (context_ != nullptr) {
            // The resolved path is compared too, so a relative spelling of a protected path is
            // also found. The assignment can be unconditional, since no sensitivity ranks above
            // Protected.
            const std::string resolved = resolve_path(path.text, *context_);
            for (const std::string& protected_path : context_->protected_paths)
                if (path.text.find(protected_path) != std::string::npos ||
                    resolved.find(protected_path) != std::string::npos)
                    sensitivity = Sensitivity::Protected;
        }
        if (sensitivity_rank(sensitivity) >= sensitivity_rank(Sensitivity::System)) {
            add(level, TraceKind::Guard, Decision::Deny, "guard:redirect-write",
                "redirect writes " + shown + " (" + std::string(to_string(sensitivity)) + ")");
        } else if (sensitivity == Sensitivity::Config) {
            add(level, TraceKind::Guard, Decision::Ask, "guard:redirect-write",
                "redirect writes " + shown + " (config)");
        } else if (!inside_project(path)) {
            add(level, TraceKind::Guard, Decision::Ask, "guard:redirect-write",
                "redirect writes " + shown + " outside the project");
        }
    }

    std::optional<FileKind> protected_file(std::string_view path) const {
        // The first form is the path as written, after normalizing and without a leading ./; the
        // second is a relative path resolved against the context. The second stays empty without a
        // context or for a path that starts with ~ or /, and empty forms are skipped.
        std::string forms[2];
        forms[0] = normalize_path(path);
        while (forms[0].starts_with("./")) forms[0].erase(0, 2);
        if (context_ != nullptr && !path.starts_with('~') && !path.starts_with('/'))
            forms[1] = resolve_path(path, *context_);
        for (const std::string& form : forms) {
            if (form.empty()) continue;
            for (const ProtectedFile& row : protected_file_table()) {
                // A row that starts with a slash is matched from the root, any other row at any
                // depth but only at a component boundary. For example, a row .bashrc would match
                // /home/u/.bashrc but not my.bashrc, and a row .ssh/ would match anything below a
                // directory of that name.
                const std::string_view p = row.path;
                const bool directory = p.ends_with('/');
                bool match;
                if (p.starts_with('/')) {
                    match = form == p || (directory ? form.starts_with(p) : form == p);
                } else if (directory) {
                    match = form.starts_with(p) || form.find("/" + std::string(p)) != std::string::npos;
                } else {
                    match = form == p || form.ends_with("/" + std::string(p));
                }
                if (match) return row.kind;
            }
        }
        return std::nullopt;
    }

    // Whether a path written by the command stays under the project root.
    bool inside_project(const Unquoted& path) const {
        // A path that is only known at run time, or may stand for several files, cannot be placed,
        // so the answer is no. Callers treat that as outside the project.
        if (path.dynamic || path.glob || path.text.empty()) return false;
        std::string p = path.text;
        if (p.starts_with('~')) {
            // Only the user's own home can be expanded, and only if the context gives it. With
            // /home/u as home, ~/x becomes /home/u/x, while a form such as ~other/x is refused.
            if (context_ == nullptr || !context_->home_dir || !(p == "~" || p.starts_with("~/"))) return false;
            p = *context_->home_dir + p.substr(1);
        }
        const std::optional<std::string>* root = nullptr;
        // The project root is preferred and the working directory stands in for it. If neither is
        // known, a relative path that does not climb with .. is taken to be inside.
        if (context_ != nullptr) root = context_->project_root ? &context_->project_root : &context_->cwd;
        if (root == nullptr || !*root) return !p.starts_with('/') && !has_dot_dot(p);
        const std::string resolved = p.starts_with('/') ? normalize_path(p) : resolve_path(p, *context_);
        // A .. still present after resolving means that the final place is unknown, so the prefix
        // comparison below would prove nothing.
        if (has_dot_dot(resolved)) return false;
        const std::string base = normalize_path(**root);
        // The root directory needs its own case, because its name already ends in the slash that
        // the next test looks for after the base.
        if (base == "/") return resolved.starts_with('/');
        // The character after the base must be a slash. With /srv/app as the base, /srv/app/x is
        // inside, but /srv/application is not, although it starts with the same text.
        return resolved == base || (resolved.size() > base.size() && resolved.starts_with(base) &&
                                    resolved[base.size()] == '/');
    }

    // --- taint flows ------------------------------------------------------------

    void check_flows(const Level& level) {
        const std::optional<PipelineFlow>& flow = level.result.pipeline_flow;
        if (!flow) return;
        const std::vector<SubCommandResult>& subs = level.result.sub_commands;
        int highest = 0;
        for (const SubCommandResult& sub : subs) highest = std::max<int>(highest, sub.score);
        const std::vector<ShellOperator>& operators = level.parsed.operators;
        for (const TaintFlow& taint : flow->taint_flows) {
            if (taint.sink.type == TaintSinkType::Execution) {
                bool all_data_only = true;
                bool all_harmless = true;
                bool any = false;
                // Starts at 1, since the first command receives nothing through a pipe. The
                // operator at j - 1 joins commands j - 1 and j, so only stages actually fed by a
                // pipe are looked at, and of these only the ones that execute something.
                for (std::size_t j = 1; j < subs.size() && j < level.data_only.size(); ++j) {
                    if (j - 1 < operators.size() && operators[j - 1] != ShellOperator::Pipe) continue;
                    if (std::find(subs[j].intent.begin(), subs[j].intent.end(), Intent::Execute) == subs[j].intent.end())
                        continue;
                    any = true;
                    if (level.data_only[j]) continue;
                    all_data_only = false;
                    // An empty wrapped value is not equal to Allow, so a stage counts as harmless
                    // only if its wrapped command was analysed and allowed.
                    if (level.wrapped[j] == Decision::Allow) continue;
                    all_harmless = false;
                }
                // Both flags start as true, so any is needed to tell that an executing stage was
                // found at all; without it, a flow with no such stage would be dropped. Data-only
                // stages alone remove the flow, while a harmless wrapped command lowers it to a
                // question.
                if (any && all_data_only) continue;
                if (any && all_harmless) {
                    add(level, TraceKind::Flow, Decision::Ask, "flow", "taint flow into a wrapper of a harmless command");
                    continue;
                }
            }
            // The flow's escalation is added to the highest single score. With 60 and 25 the
            // composite is 85, and with 90 and 25 it is capped at 100. Falling short of deny_from
            // still leaves an ask.
            const int composite = std::min(100, highest + taint.escalation);
            const std::string_view sink = taint.sink.type == TaintSinkType::Execution     ? "execution"
                                          : taint.sink.type == TaintSinkType::NetworkSend ? "a network send"
                                                                                          : "a file write";
            add(level, TraceKind::Flow, composite >= policy_.deny_from ? Decision::Deny : Decision::Ask, "flow",
                "taint flow into " + std::string(sink) + " reaches " + std::to_string(composite));
        }
    }

    // --- nested code ------------------------------------------------------------

    // Scripts handed to a shell, eval, a wrapper or find's -exec.
    void nested_in_words(Level& level, std::size_t i, const CommandView& view) {
        const std::vector<Argument>& arguments = view.simple.arguments;
        const std::vector<Unquoted>& words = view.words;
        if (contains(kShells, view.base)) {
            for (std::size_t k = 0; k < words.size(); ++k) {
                // The c may stand anywhere in a cluster, as in -lc. The script is the next word
                // that is not itself an option: in bash -c -e 'ls' x it is ls, and x is only a
                // parameter of that script.
                if (!is_short_cluster(words[k].text) || words[k].text.find('c', 1) == std::string::npos) continue;
                for (std::size_t s = k + 1; s < words.size(); ++s) {
                    if (words[s].text.starts_with('-') || words[s].text.starts_with('+')) continue;
                    nested(level, words[s].text);
                    return;
                }
                return;
            }
            for (const Redirection& redirection : view.simple.redirections) {
                std::string_view target = redirection.target;
                // Without a -c option the script may come in through standard input. The
                // here-string has to be tested first, because <<< also starts with <<.
                if (target.starts_with("<<<")) {
                    target.remove_prefix(3);
                    nested(level, unquote(target).text);
                } else if (target.starts_with("<<")) {
                    // The target holds the delimiter line, the body and the closing line. In
                    // <<EOF, ls, EOF on three lines, the line breaks are at 5 and 8, so the two
                    // characters from index 6, ls, are taken. An empty body leaves a single line
                    // break, and nothing is analysed.
                    const std::size_t first = target.find('\n');
                    const std::size_t last = target.rfind('\n');
                    if (first != std::string_view::npos && last > first) nested(level, target.substr(first + 1, last - first - 1));
                }
            }
            return;
        }
        if (view.base == "eval") {
            // eval joins its arguments with blanks and parses the result again, so the parts must
            // be judged together: eval 'ls' '-a' runs ls -a.
            std::string script;
            for (const Unquoted& w : words) {
                if (!script.empty()) script.push_back(' ');
                script.append(w.text);
            }
            nested(level, script);
            return;
        }
        if (view.base == "find" || view.base == "fd") {
            for (std::size_t k = 0; k < words.size(); ++k) {
                const std::string& w = words[k].text;
                const bool exec = view.base == "find" ? (w == "-exec" || w == "-execdir" || w == "-ok" || w == "-okdir")
                                                      : (w == "-x" || w == "-X" || w == "--exec" || w == "--exec-batch");
                if (!exec) continue;
                // The words are already unquoted, so an escaped semicolon compares equal to a
                // plain one. Without a terminator the command runs to the last word.
                std::size_t end = k + 1;
                while (end < words.size() && words[end].text != ";" && words[end].text != "+") ++end;
                if (end > k + 1) nested(level, slice(arguments, k + 1, end));
                // Continues after the terminator, so that several -exec parts in one call are each
                // analysed.
                k = end;
            }
            return;
        }
        if (const Wrapper* wrapper = lookup_wrapper(view.base)) {
            const std::size_t at = wrapped_command(*wrapper, words);
            // The answer is kept for check_flows, which treats a pipe into a wrapper more mildly
            // when the wrapped command is allowed. If no command follows the options, the slot
            // stays empty.
            if (at < words.size()) level.wrapped[i] = nested(level, slice(arguments, at, words.size()));
        }
    }

    // The source text from argument `from` to the end of argument `to - 1`.
    static std::string_view slice(const std::vector<Argument>& arguments, std::size_t from, std::size_t to) {
        // Takes the source text, not the unquoted words, so that quotes survive and the nested
        // parse finds the same word boundaries. The range must not be empty, and the arguments are
        // expected to be views into one text; if the end does not lie after the beginning, only
        // the first argument is returned.
        const char* begin = arguments[from].text.data();
        const char* end = arguments[to - 1].text.data() + arguments[to - 1].text.size();
        return end > begin ? std::string_view(begin, static_cast<std::size_t>(end - begin)) : arguments[from].text;
    }

    // Where the wrapped command starts, past the wrapper's own options.
    static std::size_t wrapped_command(const Wrapper& wrapper, const std::vector<Unquoted>& words) {
        // Counts the words of the wrapper's own that precede the command. Take a wrapper with one
        // operand whose -s takes a value: in -s KILL 5 ls, the option steps over KILL, 5 uses up
        // the operand, and index 3, ls, is returned.
        std::size_t operands = wrapper.operands;
        std::size_t k = 0;
        while (k < words.size()) {
            const std::string& w = words[k].text;
            if (w == "--") return k + 1;
            if (wrapper.assignments && w.find('=') != std::string::npos && !w.starts_with('-')) {
                ++k;
            } else if (w.starts_with("--")) {
                const bool takes_value = w.find('=') == std::string::npos &&
                                         std::string_view(wrapper.long_with_value).find("," + w + ",") != std::string_view::npos;
                k += takes_value ? 2 : 1;
            } else if (w.size() > 1 && w[0] == '-') {
                std::size_t step = 1;
                for (std::size_t c = 1; c < w.size(); ++c) {
                    if (wrapper.short_with_value.find(w[c]) == std::string_view::npos) continue;
                    // If the letter that takes a value ends the word, the value is the next word
                    // and two are skipped. Otherwise the rest of the word is the value, as in
                    // -sKILL, and the letters after it must not be read as options.
                    if (c + 1 == w.size()) step = 2;
                    break;
                }
                k += step;
            } else if (operands > 0) {
                --operands;
                ++k;
            } else {
                return k;
            }
        }
        return words.size();
    }

    // Commands inside compound constructs, subshells and substitutions.
    void check_nested_constructs(const Level& level) {
        const std::string_view text = level.text;
        // A quick test that spares most simple commands the search for scripts. It may say yes too
        // often, for example for a $( inside single quotes, because nested_scripts decides what is
        // really there.
        bool worth = text.find("$(") != std::string_view::npos || text.find('`') != std::string_view::npos ||
                     text.find("<(") != std::string_view::npos || text.find(">(") != std::string_view::npos ||
                     text.find("<<") != std::string_view::npos;
        for (const SimpleCommand& simple : level.parsed.commands)
            worth = worth || !simple.executable || simple.text.starts_with('(');
        if (!worth) return;
        for (const std::string_view script : nested_scripts(text)) nested(level, script);
    }

    // Analyses a nested script one level deeper; its answer counts here.
    Decision nested(const Level& level, std::string_view script) {
        // This bounds the recursion between run and nested. Code below the limit is not analysed,
        // so it asks, and that answer is also returned to a caller that stores it.
        if (level.depth >= kMaxNestingDepth) {
            add(level, TraceKind::Guard, Decision::Ask, "guard:nesting",
                "code nested deeper than " + std::to_string(kMaxNestingDepth) + " levels: " + brief(script));
            return Decision::Ask;
        }
        const std::string owned(script);  // the trace may outlive a text built here
        // The entry is added before the analysis so that it stands ahead of the entries it sums
        // up, and is completed afterwards. An index is kept and not a reference, because the
        // nested run appends to the same vector and may move its elements.
        const std::size_t entry = trace_.size();
        add(level, TraceKind::Nested, Decision::Allow, "nested", {});
        const Outcome outcome = run(owned, static_cast<std::uint8_t>(level.depth + 1));
        Decision effect = outcome.decision;
        // The score of the nested text as a whole can deny by itself, even if none of its entries
        // did, for instance when an allow rule kept a command's score out of the trace.
        if (outcome.analysis.score >= policy_.deny_from) effect = Decision::Deny;
        trace_[entry].effect = effect;
        trace_[entry].detail = "nested: " + brief(owned) +
                               (effect == Decision::Deny ? " is blocked" : effect == Decision::Ask ? " is not plainly harmless" : " is harmless");
        return effect;
    }

    const AnalysisContext* context_;
    const ProjectRules* rules_;
    const DecisionPolicy& policy_;
    std::vector<TraceEntry>& trace_;
};

}  // namespace

DecisionResult decide(std::string_view command, const AnalysisContext* context, const ProjectRules* rules,
                      const DecisionPolicy& policy) {
    DecisionResult result;
    Decider decider(context, rules, policy, result.trace);
    const Decider::Outcome outcome = decider.run(command, 0);
    result.decision = outcome.decision;
    // A rules file that could not be read might have held a block rule, so an allow is raised to
    // ask here, while a deny stays as it is. This comes before the search for the deciding entry,
    // so that such a file can be named as the reason.
    for (const std::string& file : policy.rules.broken_files) {
        result.trace.push_back(TraceEntry{TraceKind::Guard, Decision::Ask, "guard:broken-rules",
                                          "the rules file " + file +
                                              " could not be read; none of its rules apply, its block rules included",
                                          0, false});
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
        // The first match is kept until a policy rule with the same effect turns up. That rule
        // then replaces it, and the search ends, so later rules do not displace it.
        if (entry.kind == TraceKind::Rule && decided->kind != TraceKind::Rule) decided = &entry;
        if (decided->kind == TraceKind::Rule) break;
    }
    // Happens only when the answer is allow, since an ask or deny is always taken from an entry
    // with that effect. The trace then gets an entry of its own, so that every result has a rule
    // and a reason.
    if (decided == nullptr) {
        result.trace.push_back(TraceEntry{TraceKind::Score, Decision::Allow, "allow-up-to",
                                          "every command scores at most " + std::to_string(policy.allow_up_to), 0,
                                          false});
        decided = &result.trace.back();
    }
    decided->decided = true;
    result.rule = decided->rule;
    result.reason = decided->detail;
    // The finished reason reads: detail of the deciding entry, semicolon, reason of the analysis,
    // then score and level in brackets. Score and level are those of the outermost text, so they
    // can look low beside a deny that came from nested code.
    result.reason.append("; ");
    result.reason.append(outcome.analysis.reason);
    result.reason.append(" (score ");
    result.reason.append(std::to_string(result.score));
    result.reason.append(", ");
    result.reason.append(to_string(result.level));
    result.reason.push_back(')');
    return result;
}

std::string decision_to_json(const DecisionResult& result) {
    std::string out = "{\"decision\":\"";
    out.append(to_string(result.decision));
    out.append("\",\"reason\":");
    // Reason and rule can contain parts of the command or a rule's pattern, so they go through the
    // JSON writer, which also has to supply the quotes, as none are written around them here.
    // Decision and level are words from to_string and are inserted directly.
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
