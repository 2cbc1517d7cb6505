// Nested code: scripts handed to shells, eval, wrappers and find's -exec, and
// commands inside substitutions and groups, decided one level deeper.
#include <algorithm>

#include "analyzer/analyzer.hpp"
#include "decision/decider.hpp"
#include "decision/evaluated_words.hpp"
#include "parser/parser.hpp"

namespace quorvane::decision {

namespace {

// Shells whose -c operand is a script (su, runuser and script take one too).
constexpr std::string_view kShells[] = {"bash", "sh", "zsh", "dash", "ksh", "mksh", "ash", "yash",
                                        "fish", "csh", "tcsh", "su", "runuser", "script"};

}  // namespace

bool script_shell(std::string_view base) noexcept { return contains(kShells, base); }

// Scripts handed to a shell, eval, a wrapper or find's -exec.
void Decider::nested_in_words(Level& level, std::size_t i, const CommandView& view) {
    const std::vector<Argument>& arguments = view.simple.arguments;
    const std::vector<Unquoted>& words = view.words;
    if (script_shell(view.base)) {
        for (std::size_t k = 0; k < words.size(); ++k) {
            if (!is_short_cluster(words[k].text) || words[k].text.find('c', 1) == std::string::npos) continue;
            for (std::size_t s = k + 1; s < words.size(); ++s) {
                if (words[s].text.starts_with('-') || words[s].text.starts_with('+')) continue;
                nested(level, words[s].text, std::string(view.base) + " " + words[k].text);
                return;
            }
            return;
        }
        for (const Redirection& redirection : view.simple.redirections) {
            std::string_view target = redirection.target;
            if (target.starts_with("<<<")) {
                target.remove_prefix(3);
                nested(level, unquote(target).text, std::string(view.base) + " <<<");
            } else if (target.starts_with("<<")) {
                const std::size_t first = target.find('\n');
                const std::size_t last = target.rfind('\n');
                if (first != std::string_view::npos && last > first)
                    nested(level, target.substr(first + 1, last - first - 1), std::string(view.base) + " <<");
            }
        }
        return;
    }
    if (view.base == "eval") {
        std::string script;
        for (const Unquoted& w : words) {
            if (!script.empty()) script.push_back(' ');
            script.append(w.text);
        }
        nested(level, script, "eval");
        return;
    }
    if (view.base == "find" || view.base == "fd") {
        for (std::size_t k = 0; k < words.size(); ++k) {
            const std::string& w = words[k].text;
            const bool exec = view.base == "find" ? (w == "-exec" || w == "-execdir" || w == "-ok" || w == "-okdir")
                                                  : (w == "-x" || w == "-X" || w == "--exec" || w == "--exec-batch");
            if (!exec) continue;
            std::size_t end = k + 1;
            while (end < words.size() && words[end].text != ";" && words[end].text != "+") ++end;
            if (end > k + 1) {
                if (view.base == "find") note_find_matches(view);
                nested(level, slice(arguments, k + 1, end), std::string(view.base) + " " + w);
                paths_.find_matches.clear();
            }
            k = end;
        }
        return;
    }
    if (!is_wrapper_name(view.base)) return;
    const std::vector<std::string_view> texts = word_texts(words);
    const WrappedCommand wrapped = find_wrapped(view.base, texts);
    if (wrapped.wrapper == nullptr || wrapped.wrapper->remote) return;
    // command -v and -V only look the name up.
    if (view.base == "command" && !words.empty() && (words[0].text == "-v" || words[0].text == "-V")) return;
    const std::string origin(view.base);
    if (!wrapped.script.empty()) {
        level.wrapped[i] = nested(level, wrapped.script, origin);
    } else if (wrapped.at < words.size() && wrapped.wrapper->joins) {
        std::string script;
        for (std::size_t k = wrapped.at; k < words.size(); ++k) script.append(k > wrapped.at ? " " : "").append(words[k].text);
        level.wrapped[i] = nested(level, script, origin);
    } else if (wrapped.at < words.size()) {
        CarriedRule outer = carry_rule(view, wrapped.at, level.depth);
        level.wrapped[i] = nested(level, slice(arguments, wrapped.at, words.size()), origin);
        carried_ = std::move(outer);
    }
}

// Words bash evaluates as code (a subscript, arithmetic, a callback): what
// they run is decided as nested code, and a variable read there asks, since
// bash evaluates its value as code too.
void Decider::check_code_in_words(Level& level, const CommandView& view) {
    for (const CodeInWord& found : code_in_words(view.base, view.words)) {
        const std::string shown = std::string(view.base) + " " + brief(view.words[found.word].text);
        if (view.words[found.word].dynamic) {
            add(level, TraceKind::Guard, Decision::Ask, "guard:code-in-word",
                shown + ": its value is known only at run time, and " + std::string(found.reason));
            continue;
        }
        if (found.kind == CodeKind::Script) {
            nested(level, found.code, std::string(view.base));
            continue;
        }
        if (runs_substitution(found.code)) {
            add(level, TraceKind::Guard, Decision::Ask, "guard:code-in-word",
                shown + ": bash runs the command substitution in " + brief(found.code) + " (" + std::string(found.reason) + ")");
            nested(level, found.code, std::string(view.base) + " " + brief(found.code));
        } else if (found.kind == CodeKind::Arithmetic && reads_variables(found.code)) {
            add(level, TraceKind::Guard, Decision::Ask, "guard:code-in-word",
                shown + ": bash evaluates " + brief(found.code) + " as arithmetic, and a variable's value there runs as code (" +
                    std::string(found.reason) + ")");
        }
    }
}

// The source text from argument `from` to the end of argument `to - 1`.
std::string_view Decider::slice(const std::vector<Argument>& arguments, std::size_t from, std::size_t to) {
    const char* begin = arguments[from].text.data();
    const char* end = arguments[to - 1].text.data() + arguments[to - 1].text.size();
    return end > begin ? std::string_view(begin, static_cast<std::size_t>(end - begin)) : arguments[from].text;
}

Decider::CarriedRule Decider::carry_rule(const CommandView& view, std::size_t at, std::uint8_t depth) {
    CarriedRule carried;
    if (allowed_rule_ != nullptr) {
        const std::vector<std::string_view> pattern = command_tokens(allowed_rule_->pattern);
        const std::size_t spelled = pattern.size() - 1 - (pattern.back() == "*" ? 1 : 0);
        // The rule spells the runner's command by name, as written.
        if (spelled > at && at < view.simple.arguments.size() && view.simple.arguments[at].text == pattern[1 + at]) {
            std::string inner;
            for (std::size_t p = 1 + at; p < pattern.size(); ++p) inner.append(p > 1 + at ? " " : "").append(pattern[p]);
            carried.rule = PolicyRule{RuleAction::Allow, allowed_rule_->layer, std::move(inner), allowed_rule_->reason};
            carried.from = allowed_rule_->pattern;
            carried.depth = static_cast<std::uint8_t>(depth + 1);
        }
    }
    std::swap(carried, carried_);
    return carried;
}

// The words' texts, for the wrapper table.
std::vector<std::string_view> Decider::word_texts(const std::vector<Unquoted>& words) {
    std::vector<std::string_view> texts;
    texts.reserve(words.size());
    for (const Unquoted& word : words) texts.push_back(word.text);
    return texts;
}

// A subshell's body, decided with the paths as they stand where it runs; its
// cd stays in it.
void Decider::check_subshell(Level& level, const SimpleCommand& simple) {
    // Its statements run one after the other: a cd in one holds for the next.
    const PathState outer = paths_;
    for (const std::string_view script : nested_scripts(simple.text)) {
        const std::size_t entry = trace_.size();
        // An ask comes from the body's own commands (an allow rule for them
        // answers it), so they, not the subshell around them, decide it.
        if (nested(level, script, construct_of(simple.text, script), true) == Decision::Ask &&
            trace_[entry].kind == TraceKind::Nested)
            trace_[entry].effect = Decision::Allow;
    }
    paths_ = outer;
    level.subshells.push_back(simple.text);
}

// Commands inside compound constructs, subshells and substitutions.
// Whether a text may hold nested code the walk keeps out of its commands.
bool Decider::may_nest(std::string_view text, const ParsedCommand& parsed) {
    bool worth = text.find("$(") != std::string_view::npos || text.find('`') != std::string_view::npos ||
                 text.find("<(") != std::string_view::npos || text.find(">(") != std::string_view::npos ||
                 text.find("<<") != std::string_view::npos;
    // A command without a text is one whose text is not UTF-8: the parser
    // takes its nested code apart around such bytes.
    for (const SimpleCommand& simple : parsed.commands)
        worth = worth || !simple.executable || simple.text.starts_with('(') || simple.text.empty();
    return worth;
}

void Decider::check_nested_constructs(const Level& level) {
    const std::string_view text = level.text;
    const auto decided = [&](std::string_view script) {
        return std::any_of(level.subshells.begin(), level.subshells.end(), [&](std::string_view subshell) {
            return script.data() >= subshell.data() && script.data() + script.size() <= subshell.data() + subshell.size();
        });
    };
    for (const std::string_view script : level.nested_scripts)
        if (!decided(script)) nested(level, script, construct_of(text, script));
}

// How a script nested in a construct is written: the substitution around it,
// else the body of a compound command.
std::string Decider::construct_of(std::string_view text, std::string_view script) {
    const std::string_view before = text.substr(0, static_cast<std::size_t>(script.data() - text.data()));
    for (const std::string_view opening : {"$(", "<(", ">("})
        if (before.ends_with(opening)) return std::string(opening) + "...)";
    if (before.ends_with('`')) return "`...`";
    return "compound command";
}

// Analyses a nested script one level deeper; its answer counts here.
Decision Decider::nested(const Level& level, std::string_view script, std::string origin, bool carry_paths) {
    std::string shown = brief(script);
    if (level.depth >= kMaxNestingDepth) {
        add(level, TraceKind::Guard, Decision::Ask, "guard:nesting",
            "code nested deeper than " + std::to_string(kMaxNestingDepth) + " levels: " + shown);
        trace_.back().nested = NestedScript{std::move(shown), std::move(origin), std::nullopt, RiskLevel::Safe};
        return Decision::Ask;
    }
    const std::string owned(script);  // the trace may outlive a text built here
    const std::size_t entry = trace_.size();
    add(level, TraceKind::Nested, Decision::Allow, "nested", {});
    const PathState outer = paths_;  // a nested script's cd and links stay in it
    const Outcome outcome = run(owned, static_cast<std::uint8_t>(level.depth + 1));
    if (!carry_paths) paths_ = outer;
    Decision effect = outcome.decision;
    if (outcome.analysis.score >= policy_.deny_from && !outcome.deny_score_excused) effect = Decision::Deny;
    trace_[entry].effect = effect;
    trace_[entry].detail = "nested: " + shown +
                           (effect == Decision::Deny ? " is blocked" : effect == Decision::Ask ? " is not plainly harmless" : " is harmless");
    trace_[entry].nested = NestedScript{std::move(shown), std::move(origin), outcome.analysis.score, outcome.analysis.level};
    return effect;
}

}  // namespace quorvane::decision
