// The policy rules: the allow, ask and block rules of the user's and the
// project's rules files, matched against each command; and what an allow
// rule's trailing "*" cannot cover.
#include <sys/stat.h>

#include <algorithm>

#include "analyzer/analyzer.hpp"
#include "decision/decider.hpp"
#include "decision/paths.hpp"
#include "decision/tool_model.hpp"

namespace quorvane::decision {

// The floor the user's own score overrides set for the command, when the
// analysis read another file.
std::optional<std::uint8_t> Decider::user_floor(const SubCommandResult& sub) const {
    if (!sub.executable || policy_.rules.user_floors.empty()) return std::nullopt;
    const std::string_view name = command_basename(*sub.executable);
    for (const ScoreOverride& entry : policy_.rules.user_floors)
        if (entry.command == name) return std::min<std::uint8_t>(entry.score, 100);
    return std::nullopt;
}

// The policy rules of the rules files: a block rule denies, an ask rule
// asks; returns whether an allow rule makes the command harmless.
bool Decider::check_policy_rules(const Level& level, const SimpleCommand& simple, const SubCommandResult& sub,
                                 std::optional<TraceEntry>& stretched) {
    const PolicyRules& rules = policy_.rules;
    allowed_rule_ = nullptr;
    if (rules.rules.empty()) return false;
    const PolicyRule* carried = carried_.rule && carried_.depth == level.depth ? &*carried_.rule : nullptr;
    // A carried rule is shown as the whole rule it comes from.
    const auto shown = [&](const PolicyRule& rule) { return &rule == carried ? carried_.from : rule.pattern; };
    const auto note = [&](const PolicyRule& rule, Decision effect, std::string_view verb) {
        add(level, TraceKind::Rule, effect, std::string(to_string(rule.action)) + ":" + shown(rule),
            brief(sub.command) + ": " + std::string(verb) + " by the " + std::string(to_string(rule.layer)) +
                "'s rules (" + rule.reason + ")");
    };
    if (const PolicyRule* rule = first_matching_rule(rules, RuleAction::Block, sub.command, simple.executable))
        note(*rule, Decision::Deny, "blocked");
    if (const PolicyRule* rule = first_matching_rule(rules, RuleAction::Ask, sub.command, simple.executable))
        note(*rule, Decision::Ask, "asked");
    // The allow rule that matches and covers every word, the one spelling
    // the most words when several do (for a runner, the rule that names the
    // command it runs); else the first that matches, stretched.
    const PolicyRule* stretched_rule = nullptr;
    std::size_t spelled = 0;
    std::string why;
    const auto consider = [&](const PolicyRule& rule) {
        if (rule.action != RuleAction::Allow || !rule_matches(rule, sub.command, simple.executable)) return;
        std::optional<std::string> beyond = allow_stretched(rule, simple);
        if (!beyond) {
            const std::size_t words = command_tokens(rule.pattern).size();
            if (allowed_rule_ == nullptr || words > spelled) {
                allowed_rule_ = &rule;
                spelled = words;
            }
            return;
        }
        if (stretched_rule == nullptr) {
            stretched_rule = &rule;
            why = std::move(*beyond);
        }
    };
    for (const PolicyRule& rule : rules.rules) consider(rule);
    if (carried != nullptr) consider(*carried);
    if (allowed_rule_ != nullptr) {
        note(*allowed_rule_, Decision::Allow, "allowed");
        return true;
    }
    if (stretched_rule == nullptr) return false;
    stretched.emplace();
    stretched->kind = TraceKind::Rule;
    stretched->effect = Decision::Ask;
    stretched->rule = "allow-stretched:" + shown(*stretched_rule);
    stretched->detail = brief(sub.command) + ": beyond the " + std::string(to_string(stretched_rule->layer)) +
                        "'s rule \"" + shown(*stretched_rule) + "\": " + why +
                        " (a rule covers that only by spelling it out)";
    stretched->depth = level.depth;
    return false;
}

bool spells_out(const PolicyRule& rule, std::string_view text) {
    // A project's file comes with the repository: its rules never answer a guard.
    if (rule.action != RuleAction::Allow || rule.layer != RuleLayer::User) return false;
    const std::vector<std::string_view> pattern = command_tokens(rule.pattern);
    return !pattern.empty() && pattern.back() != "*" && pattern == command_tokens(text);
}

const PolicyRule* spelling_rule(const PolicyRules& rules, std::string_view text) {
    for (const PolicyRule& rule : rules.rules)
        if (spells_out(rule, text)) return &rule;
    return nullptr;
}

void lift_reviewed_asks(std::vector<TraceEntry>& trace, std::size_t first, const PolicyRule& rule) {
    const auto liftable = [](const TraceEntry& entry) {
        return entry.kind == TraceKind::Guard || entry.kind == TraceKind::Nested ||
               (entry.kind == TraceKind::Rule && entry.rule.starts_with("allow-stretched:"));
    };
    for (std::size_t k = first; k < trace.size(); ++k)
        if (trace[k].effect == Decision::Ask && !liftable(trace[k])) return;
    for (std::size_t k = first; k < trace.size(); ++k) {
        if (trace[k].effect != Decision::Ask) continue;
        trace[k].effect = Decision::Allow;
        trace[k].detail += " (answered by the " + std::string(to_string(rule.layer)) + "'s rule \"" + rule.pattern +
                           "\", which spells the command out)";
    }
}

namespace {

// Calls `each` with every spelling of a space-separated list; stops when it
// returns true.
template <typename Each>
bool any_spelling(std::string_view names, Each each) {
    while (!names.empty()) {
        const std::size_t space = names.find(' ');
        if (each(names.substr(0, space))) return true;
        if (space == std::string_view::npos) break;
        names.remove_prefix(space + 1);
    }
    return false;
}

// An option found among a covered word's spellings: what its value is.
struct FoundOption {
    Stretch kind = Stretch::Path;
    Arg arg = Arg::None;
    std::string_view effect;
    std::string_view harmless;
};

FoundOption from_model(const OptionRow& row) {
    FoundOption found{Stretch::Path, row.arg, to_string(row.effect), {}};
    if (row.effect == Effect::Runs || row.effect == Effect::Loads || row.effect == Effect::Reaches ||
        row.effect == Effect::Secrets) {
        found.kind = Stretch::Runs;
        return found;
    }
    switch (row.value) {
        case Value::Plain: found.kind = Stretch::Plain; break;
        case Value::Repository: found.kind = Stretch::Repository; break;
        case Value::PathRead:
        case Value::Archive:
        case Value::PathWritten:
        case Value::Directory: found.kind = Stretch::Path; break;
        case Value::Program:
        case Value::Script:
        case Value::Filter:
            found.kind = Stretch::Runs;
            found.effect = to_string(Effect::Runs);
            break;
        case Value::Host:
            found.kind = Stretch::Runs;
            found.effect = to_string(Effect::Reaches);
            break;
    }
    return found;
}

// The option rows that apply to the words an allow rule covers: the stretch
// table's rows for the tool, then its model's (the tool's own rows, and the
// rule's subcommand's).
class CoveredOptions {
public:
    CoveredOptions(std::string_view tool, std::string_view subcommand, bool subcommand_spelled)
        : tool_(tool), subcommand_(subcommand) {
        model_ = find_tool_model(tool);
        if (model_ != nullptr) {
            if (!model_->globals_first || !subcommand_spelled) own_ = model_->options;
            for (const SubcommandModel& sub : model_->subcommands)
                if (subcommand_spelled && sub.words == subcommand) sub_ = sub.options;
        }
        abbreviates_ = stretch_abbreviates(tool) || (model_ != nullptr && model_->style == Style::Gnu);
        single_dash_ = stretch_single_dash(tool) || (model_ != nullptr && model_->style == Style::SingleDash);
    }

    bool single_dash() const { return single_dash_; }
    const ToolModel* model() const { return model_; }

    // The option a spelling names exactly ("--config", "-p", "-toolexec").
    std::optional<FoundOption> exact(std::string_view spelling) const {
        return find([&](std::string_view name) {
            return name == spelling || (single_dash_ && spelling.starts_with("--") && name.size() > 2 &&
                                        name[1] != '-' && name.substr(1) == spelling.substr(2));
        });
    }

    // A long option by a unique prefix, for tools that take one: the
    // strictest of the options it may be (an ambiguous prefix the tool
    // refuses; it is not covered either way).
    std::optional<FoundOption> prefix(std::string_view spelling) const {
        if (!abbreviates_ || spelling.size() < 5 || !spelling.starts_with("--")) return std::nullopt;
        std::optional<FoundOption> found;
        const auto strict = [](const FoundOption& f) { return f.kind != Stretch::Plain && f.kind != Stretch::Path; };
        visit([&](std::string_view name, const FoundOption& option) {
            if (!name.starts_with(spelling)) return false;
            if (!found || (strict(option) && !strict(*found))) found = option;
            return false;
        });
        return found;
    }

    // The rows about the rule's subcommand's operands (DiscardingOperands, Remote).
    std::vector<const StretchOption*> operand_rows() const {
        std::vector<const StretchOption*> rows;
        for (const StretchOption& row : stretch_option_table())
            if (row.tool == tool_ && row.subcommand == subcommand_ && !subcommand_.empty() &&
                (row.kind == Stretch::DiscardingOperands || row.kind == Stretch::Remote))
                rows.push_back(&row);
        return rows;
    }

    // The Assignment rows for a variable name: a listed name first, then "*".
    std::optional<FoundOption> assignment(std::string_view variable) const {
        std::optional<FoundOption> any;
        for (const StretchOption& row : stretch_option_table()) {
            if (row.tool != tool_ || row.kind != Stretch::Assignment) continue;
            if (any_spelling(row.names, [&](std::string_view name) { return name == variable; }))
                return FoundOption{row.kind, row.arg, row.effect, row.harmless};
            if (row.names == "*" && !any) any = FoundOption{Stretch::Plain, row.arg, row.effect, row.harmless};
        }
        return any;
    }

private:
    template <typename Match>
    std::optional<FoundOption> find(Match match) const {
        std::optional<FoundOption> found;
        visit([&](std::string_view name, const FoundOption& option) {
            if (!match(name)) return false;
            found = option;
            return true;
        });
        return found;
    }

    // Calls `each(name, option)` for every spelling of every row that
    // applies, stretch rows first; stops when it returns true.
    template <typename Each>
    void visit(Each each) const {
        for (const StretchOption& row : stretch_option_table()) {
            if (row.tool != tool_ || row.kind == Stretch::Assignment) continue;
            if (!row.subcommand.empty() && row.subcommand != subcommand_) continue;
            const FoundOption option{row.kind, row.arg, row.effect, row.harmless};
            if (any_spelling(row.names, [&](std::string_view name) { return each(name, option); })) return;
        }
        for (const std::span<const OptionRow> rows : {sub_, own_})
            for (const OptionRow& row : rows) {
                const FoundOption option = from_model(row);
                if (any_spelling(row.names, [&](std::string_view name) { return each(name, option); })) return;
            }
    }

    std::string_view tool_;
    std::string_view subcommand_;
    const ToolModel* model_ = nullptr;
    std::span<const OptionRow> own_;
    std::span<const OptionRow> sub_;
    bool abbreviates_ = false;
    bool single_dash_ = false;
};

// A word where git expects a repository that names a host: a URL,
// [user@]host:path (a ":" before any "/"), or transport::address.
bool names_remote(std::string_view word, bool repository) {
    if (names_host(word, false) || word.find("::") != std::string_view::npos) return true;
    if (!repository) return false;
    const std::size_t colon = word.find(':');
    return colon != std::string_view::npos && colon > 0 && colon < word.find('/');
}

bool is_standard_input(std::string_view path) {
    return path == "-" || path == "/dev/stdin" || path == "/dev/fd/0" || path == "/proc/self/fd/0";
}

// A here-document or here-string on the command.
bool has_here_input(const SimpleCommand& simple) {
    for (const Redirection& redirection : simple.redirections) {
        std::string_view target = redirection.target;
        while (!target.empty() && target.front() >= '0' && target.front() <= '9') target.remove_prefix(1);
        if (target.starts_with("<<")) return true;
    }
    return false;
}

// A value of make's NAME=VALUE that is one plain word (VERBOSE=1, CC=clang).
bool plain_value(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("._-+,:=").find(c) != std::string_view::npos;
    });
}

bool variable_name(std::string_view name) {
    return !name.empty() && !(name[0] >= '0' && name[0] <= '9') && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    });
}

// An operand among the words an allow rule covers.
struct Operand {
    std::string_view raw;
    std::string text;
    bool after_dashes;  // after "--"
};

bool used_one_of(std::string_view spellings, const std::vector<std::string>& used) {
    return any_spelling(spellings, [&](std::string_view name) {
        return std::find(used.begin(), used.end(), name) != used.end();
    });
}

// Whether an operand names a file or directory there (a status query), or
// is a pathspec git matches against the files (a pattern, ":" magic).
bool names_existing_file(const Operand& operand, const PathState& state) {
    if (operand.text.starts_with(':') || operand.text.find_first_of("*?[") != std::string::npos) return true;
    for (const ResolvedPath& path : resolve_word(operand.raw, state, true)) {
        if (path.pattern || !path.known) return true;
        struct stat info {};
        if (::lstat(path.path.c_str(), &info) == 0) return true;
    }
    return false;
}

// Why the covered operands go beyond the rule: files whose changes a
// checkout or restore discards, a repository a fetch names on a host.
std::optional<std::string> covered_operands(const std::vector<const StretchOption*>& rows,
                                            const std::vector<Operand>& operands, const std::vector<std::string>& used,
                                            const PathState& state) {
    for (const StretchOption* row : rows) {
        const bool changed = !row->unless.empty() && used_one_of(row->unless, used);
        for (std::size_t k = 0; k < operands.size(); ++k) {
            const Operand& operand = operands[k];
            if (row->kind == Stretch::Remote) {
                if (names_remote(operand.text, k == 0 || changed))
                    return brief(operand.text) + ": " + std::string(row->effect);
                continue;
            }
            if (changed) break;
            const bool may_be_commit = row->arg == Arg::Required && k == 0 && !operand.after_dashes;
            if (!may_be_commit || names_existing_file(operand, state))
                return brief(operand.text) + ": " + std::string(row->effect);
        }
    }
    return std::nullopt;
}

}  // namespace

// Why a path a covered word names goes beyond an allow rule: outside the
// project, a secret, a file that runs later or a rules file; nothing when none.
std::optional<std::string> Decider::covered_path(std::string_view raw, bool tilde) const {
    for (const ResolvedPath& path : resolve_word(raw, paths_, tilde)) {
        if (!path.known) return "'" + brief(raw) + "' expands at run time";
        if (!path.pattern && contains(kStreams, path.path)) continue;
        if (const PathJudgement judgement = judge_path(path, PathUse::Read, paths_, context_);
            judgement.effect != Decision::Allow)
            return judgement.detail;
        const Place place = place_of(path, paths_);
        if (place == Place::Outside)
            return path.path + (path.through_link ? " (through a link)" : "") + " lies outside the project";
        // Without a project directory only a path relative to where the
        // command runs stays there.
        if (place == Place::Unknown && (path.climbs || path.path.starts_with('~') ||
                                        (path.path.starts_with('/') && !path.path.starts_with("/**/"))))
            return path.path + " may lie outside the project (no project directory is known)";
        for (const RunLaterFile& later : run_later_file_table())
            if (may_name(path, later.pattern, paths_)) return path.path + ": " + std::string(later.reason);
        if (in_hooks_directory(path, paths_)) return path.path + ": " + std::string(kHooksDirectoryReason);
    }
    return std::nullopt;
}

// Why the words an allow rule's trailing "*" covers go beyond what it can
// mean: an option that runs programs or loads code or configuration, a path
// outside the project, to a secret, a file that runs later or a rules file,
// a word that expands at run time, a here-document or here-string feeding the
// command; nothing when none. Words the rule spells out are not judged.
std::optional<std::string> Decider::allow_stretched(const PolicyRule& rule, const SimpleCommand& simple) const {
    const std::vector<std::string_view> pattern = command_tokens(rule.pattern);
    if (pattern.size() < 2 || pattern.back() != "*" || !simple.executable) return std::nullopt;
    const std::vector<Argument>& arguments = simple.arguments;
    std::size_t fixed = 0;
    while (fixed + 2 < pattern.size() && fixed < arguments.size() && arguments[fixed].text == pattern[fixed + 1])
        ++fixed;
    if (fixed + 2 < pattern.size()) fixed = 0;  // the words do not line up: every word is judged

    // A wrapper's or runner's "*" covers its own words: the command it runs
    // is decided as nested code, under the rest of the rule when the rule
    // spells its name. A command that runs on another host is never covered.
    std::size_t end = arguments.size();
    if (is_wrapper_name(command_basename(*simple.executable))) {
        std::vector<Unquoted> unquoted_words;
        unquoted_words.reserve(arguments.size());
        for (const Argument& argument : arguments) unquoted_words.push_back(unquote(argument.text));
        const WrappedCommand wrapped = find_wrapped(command_basename(*simple.executable), word_texts(unquoted_words));
        if (wrapped.wrapper != nullptr && wrapped.script.empty() && wrapped.at < arguments.size()) {
            if (wrapped.wrapper->remote)
                return brief(slice(arguments, std::max(wrapped.at, fixed), arguments.size())) + " runs on another host";
            end = wrapped.at;
        }
    }

    // The tool whose options the words are: python -m TOOL runs TOOL.
    std::string_view tool = command_basename(*simple.executable);
    std::size_t first = 1;
    if ((tool == "python" || tool == "python3") && pattern.size() > 3 && pattern[1] == "-m") {
        tool = pattern[2];
        first = 3;
    }
    const bool subcommand_spelled = pattern.size() > first + 1;
    const CoveredOptions options(tool, subcommand_spelled ? pattern[first] : std::string_view(), subcommand_spelled);

    bool standard_input_is_data = false;
    bool options_end = false;
    std::vector<Operand> operands;
    std::vector<std::string> used;
    for (std::size_t k = fixed; k < end; ++k) {
        const std::string_view raw = arguments[k].text;
        const Unquoted word = unquote(raw);
        const std::string& w = word.text;
        if (!options_end && w == "--") {
            options_end = true;
            continue;
        }
        if (w.size() < 2 || w[0] != '-') {
            // An operand: make's NAME=VALUE, a module query of go, a path.
            const std::size_t equals = w.find('=');
            if (!options_end && equals != std::string::npos && variable_name(std::string_view(w).substr(0, equals))) {
                if (const std::optional<FoundOption> variable = options.assignment(std::string_view(w).substr(0, equals))) {
                    if (variable->kind == Stretch::Assignment || word.dynamic ||
                        !plain_value(std::string_view(w).substr(equals + 1)))
                        return brief(w) + " " + std::string(variable->effect);
                    continue;
                }
            }
            if (options.model() != nullptr && options.model()->special == Special::GoPackages &&
                w.find('@') != std::string::npos)
                return brief(w) + " fetches a module version from the network";
            if (std::optional<std::string> why = covered_path(raw, true)) return why;
            operands.push_back(Operand{raw, w, options_end});
            continue;
        }
        if (word.dynamic) return "'" + brief(raw) + "' expands at run time";

        // The option, and where its value is: attached, or the next word.
        std::optional<FoundOption> found;
        std::string name;
        std::optional<std::string_view> attached;  // raw text of an attached value
        const std::size_t equals = w.find('=');
        const std::size_t raw_equals = raw.find('=');
        if (!options_end && (w.starts_with("--") || options.single_dash())) {
            name = w.substr(0, equals);
            found = options.exact(name);
            if (!found) found = options.prefix(name);
            if (equals != std::string::npos && raw_equals != std::string_view::npos) attached = raw.substr(raw_equals + 1);
        } else if (!options_end) {
            name = w.substr(0, equals);
            found = options.exact(name);  // a single-dash word (-gs, -SP)
            if (found && equals != std::string::npos && raw_equals != std::string_view::npos)
                attached = raw.substr(raw_equals + 1);
            for (std::size_t c = 1; !found && c < w.size(); ++c) {
                const char spelling[3] = {'-', w[c], '\0'};
                found = options.exact(std::string_view(spelling, 2));
                if (!found) continue;
                name = std::string(spelling, 2);
                if (c + 1 < w.size()) attached = raw.substr(std::min(raw.size(), raw.size() - (w.size() - c - 1)));
            }
        }
        if (!found) {
            used.push_back(w.substr(0, equals));
            // Not an option of the tables: its value, when attached, is judged as a path.
            if (equals != std::string::npos && raw_equals != std::string_view::npos) {
                if (std::optional<std::string> why = covered_path(raw.substr(raw_equals + 1), false)) return why;
            } else if (!w.starts_with("--") && w.size() > 2 && w.find_first_of("/~", 2) != std::string::npos) {
                if (std::optional<std::string> why = covered_path(raw.substr(std::min(raw.size(), raw.size() - w.size() + 2)), false))
                    return why;
            }
            continue;
        }
        used.push_back(name);
        std::optional<std::string_view> value = attached;
        bool tilde = false;
        if (!value && found->arg == Arg::Required && k + 1 < end) {
            value = arguments[++k].text;
            tilde = true;
        }
        const Unquoted text = value ? unquote(*value) : Unquoted{};
        const std::string shown = value ? name + " " + brief(*value) : name;
        switch (found->kind) {
            case Stretch::Runs:
                if (!found->harmless.empty() && value && !text.dynamic && text.text.starts_with(found->harmless)) break;
                return shown + " " + std::string(found->effect);
            case Stretch::Code:
                if (!value) break;
                if (text.dynamic) return "'" + brief(*value) + "' expands at run time";
                if (is_standard_input(text.text))
                    return shown + " " + std::string(found->effect) + " from standard input";
                if (std::optional<std::string> why = covered_path(*value, tilde)) return shown + ": " + *why;
                break;
            case Stretch::Repository:
                if (value && (text.dynamic || names_host(text.text, true)))
                    return shown + " " + std::string(to_string(Effect::Reaches));
                break;
            case Stretch::Removes:
                if (!value) break;
                for (const ResolvedPath& path : resolve_word(*value, paths_, tilde))
                    if (place_of(path, paths_) != Place::Inside)
                        return shown + " " + std::string(found->effect) + ", and " +
                               (path.known ? path.path : std::string("its value")) + " is not a directory inside the project";
                break;
            case Stretch::Input:
                // "-F - <<EOF": the parse keeps no word "-" before a here-document.
                if ((value && !text.dynamic && is_standard_input(text.text)) || (!value && has_here_input(simple))) {
                    standard_input_is_data = true;
                    break;
                }
                [[fallthrough]];
            case Stretch::Path:
                if (value)
                    if (std::optional<std::string> why = covered_path(*value, tilde)) return why;
                break;
            case Stretch::Discards: return shown + " " + std::string(found->effect);
            case Stretch::Plain:
            case Stretch::Assignment:
            case Stretch::DiscardingOperands:
            case Stretch::Remote: break;
        }
    }
    if (std::optional<std::string> why = covered_operands(options.operand_rows(), operands, used, paths_)) return why;
    if (has_here_input(simple) && !standard_input_is_data)
        return std::string("a here-document or here-string gives it input that may be its instructions");
    return std::nullopt;
}

}  // namespace quorvane::decision
