// The policy rules: the allow, ask and block rules of the user's and the
// project's rules files, matched against each command.
#include "decision/decider.hpp"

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
bool Decider::check_policy_rules(const Level& level, const SimpleCommand& simple, const SubCommandResult& sub) {
    const PolicyRules& rules = policy_.rules;
    if (rules.rules.empty()) return false;
    const auto note = [&](const PolicyRule& rule, Decision effect, std::string_view verb) {
        add(level, TraceKind::Rule, effect, std::string(to_string(rule.action)) + ":" + rule.pattern,
            brief(sub.command) + ": " + std::string(verb) + " by the " + std::string(to_string(rule.layer)) +
                "'s rules (" + rule.reason + ")");
    };
    if (const PolicyRule* rule = first_matching_rule(rules, RuleAction::Block, sub.command, simple.executable))
        note(*rule, Decision::Deny, "blocked");
    if (const PolicyRule* rule = first_matching_rule(rules, RuleAction::Ask, sub.command, simple.executable))
        note(*rule, Decision::Ask, "asked");
    const PolicyRule* rule = first_matching_rule(rules, RuleAction::Allow, sub.command, simple.executable);
    if (rule == nullptr) return false;
    note(*rule, Decision::Allow, "allowed");
    return true;
}

}  // namespace quorvane::decision
