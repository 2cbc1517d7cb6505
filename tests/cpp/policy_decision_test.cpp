#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvane/decision.hpp"
#include "quorvane/policy.hpp"

namespace quorvane {
namespace {

PolicyRule rule(RuleAction action, const char* pattern, RuleLayer layer = RuleLayer::User) {
    return PolicyRule{action, layer, pattern, "because"};
}

struct DecideCase {
    const char* command;
    Decision decision;
    const char* rule;  // the deciding rule, or null when it does not matter
};

void expect_decisions(const DecisionPolicy& policy, const std::vector<DecideCase>& cases) {
    AnalysisContext context;
    context.cwd = "/home/dev/app";
    context.project_root = "/home/dev/app";
    context.home_dir = "/home/dev";
    for (const DecideCase& c : cases) {
        const DecisionResult result = decide(c.command, &context, nullptr, policy);
        EXPECT_EQ(to_string(result.decision), to_string(c.decision)) << c.command << "\n" << result.reason;
        if (c.rule != nullptr) {
            EXPECT_EQ(result.rule, c.rule) << c.command << "\n" << result.reason;
        }
    }
}

TEST(PolicyDecisions, BlockDeniesAllowMakesHarmlessAskTurnsAllowIntoAsk) {
    DecisionPolicy policy;
    policy.rules.rules = {
        rule(RuleAction::Block, "terraform destroy"),
        rule(RuleAction::Ask, "git push"),
        rule(RuleAction::Allow, "npm test *"),
        rule(RuleAction::Allow, "rm -rf build"),
        rule(RuleAction::Allow, "git *"),
        rule(RuleAction::Allow, "terraform *"),
        rule(RuleAction::Allow, "./gradlew build"),
    };
    expect_decisions(policy, {
        // block: wherever the command stands, whatever allows it
        {"terraform destroy", Decision::Deny, "block:terraform destroy"},
        {"sudo env TF_LOG=1 terraform -chdir=x destroy", Decision::Deny, "block:terraform destroy"},
        {"terraform plan && terraform destroy -auto-approve", Decision::Deny, "block:terraform destroy"},
        {"bash -c 'terraform destroy'", Decision::Deny, "block:terraform destroy"},
        {"echo $(terraform destroy)", Decision::Deny, "block:terraform destroy"},
        {"terraform plan", Decision::Allow, "allow:terraform *"},
        // allow: its own score no longer asks or denies
        {"npm test", Decision::Allow, "allow:npm test *"},
        {"npm test -- --watch=false", Decision::Allow, "allow:npm test *"},
        {"rm -rf build", Decision::Allow, "allow:rm -rf build"},
        {"rm -rf build && ls", Decision::Allow, "allow:rm -rf build"},
        {"git commit -m 'fix the build'", Decision::Allow, "allow:git *"},
        // ... but it is exact, and never overrides guards, flows, nested code
        {"sudo npm test", Decision::Ask, nullptr},
        {"CI=1 npm test", Decision::Ask, nullptr},
        {"rm -rf build/", Decision::Ask, nullptr},
        {"rm -rf build && rm -rf ~", Decision::Deny, nullptr},
        {"npm test > ~/.bashrc", Decision::Deny, nullptr},
        {"npm test $(rm -rf ~)", Decision::Deny, nullptr},
        {"./gradlew build", Decision::Ask, "guard:executable-path"},
        {"git -c core.pager='sh -c id' log", Decision::Ask, nullptr},
        {"cat ~/.ssh/id_rsa | git hash-object --stdin", Decision::Ask, nullptr},
        // ask: over any allow
        {"git push origin main", Decision::Ask, "ask:git push"},
        {"git -C repo push", Decision::Ask, "ask:git push"},
    });
}

TEST(PolicyDecisions, WithoutRulesTheLayerDecidesAlone) {
    const DecisionPolicy policy;
    expect_decisions(policy, {
        {"npm test", Decision::Ask, nullptr},
        {"terraform destroy", Decision::Ask, nullptr},
        {"git status", Decision::Allow, nullptr},
    });
}

TEST(PolicyDecisions, ABrokenRulesFileAllowsNothing) {
    DecisionPolicy policy;
    policy.rules.broken_files = {"/home/dev/.config/quorvane/rules.toml"};
    policy.rules.rules = {rule(RuleAction::Allow, "npm test", RuleLayer::Project)};
    expect_decisions(policy, {
        {"git status", Decision::Ask, "guard:broken-rules"},
        {"npm test", Decision::Ask, "guard:broken-rules"},
        {"rm -rf ~", Decision::Deny, nullptr},
    });
}

}  // namespace
}  // namespace quorvane
