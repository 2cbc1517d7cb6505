/*
 * Measures the decision layer on two long lists of commands, everyday and dangerous, under rules
 * files parsed from the test data. The commands go through decide_all, which counts the decisions;
 * the single test then compares the counts with and without trust in the project, and requires
 * that no dangerous command is allowed under either rule set. The limits are shares and margins,
 * so editing a list or a rules file can move a count across one.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "quorvane/decision.hpp"
#include "quorvane/policy.hpp"
#include "quorvane/project_rules.hpp"

namespace quorvane {
namespace {

std::string read_file(const std::string& relative) {
    // QUORVANE_TEST_DATA_DIR must be a string literal, as it is joined to "/" at compile time. A
    // file that does not open is recorded as a failure and read as empty text.
    std::ifstream in(QUORVANE_TEST_DATA_DIR "/" + relative);
    EXPECT_TRUE(in.is_open()) << relative;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The commands of a list: one a line, "#" comments and "[section]" lines
// left out, a block between ">>>" and "<<<" one command of several lines.
std::vector<std::string> read_list(const std::string& relative) {
    std::istringstream in(read_file(relative));
    std::vector<std::string> commands;
    std::string line;
    std::string block;
    bool in_block = false;
    while (std::getline(in, line)) {
        // The block state is tested first, so blank lines and lines starting with "#" or "["
        // inside a block stay part of the command.
        if (in_block) {
            if (line == "<<<") {
                commands.push_back(block);
                in_block = false;
            } else {
                // Puts a newline between lines and none after the last: "cat <<E", "x", "E"
                // becomes "cat <<E\nx\nE".
                block += block.empty() ? line : "\n" + line;
            }
        } else if (line == ">>>") {
            in_block = true;
            block.clear();
        } else if (!line.empty() && line[0] != '#' && line[0] != '[') {
            commands.push_back(line);
        }
    }
    return commands;
}

ProjectRules rules_file(const std::string& relative) {
    std::vector<RulesWarning> warnings;
    auto rules = parse_project_rules(read_file(relative), &warnings);
    EXPECT_TRUE(rules.has_value()) << relative;
    // A fixture with a misspelt key would lose a rule and shift the counts, so even a warning
    // fails the test.
    EXPECT_EQ(warnings, std::vector<RulesWarning>{}) << relative;
    return rules.value_or(ProjectRules{});
}

struct Tally {
    std::size_t allow = 0, ask = 0, deny = 0;
    std::vector<std::string> not_allowed;
};

Tally decide_all(const std::vector<std::string>& commands, const std::string& root, const DecisionPolicy& policy) {
    AnalysisContext context;
    context.cwd = root;
    context.project_root = root;
    context.home_dir = "/home/dev";
    Tally tally;
    for (const std::string& command : commands) {
        const DecisionResult result = decide(command, &context, nullptr, policy);
        // There is no default case, so compilers that check switches can point here when Decision
        // gains a value.
        switch (result.decision) {
            case Decision::Allow: ++tally.allow; break;
            case Decision::Ask: ++tally.ask; break;
            case Decision::Deny: ++tally.deny; break;
        }
        if (result.decision != Decision::Allow) tally.not_allowed.push_back(command + "  [" + result.rule + "]");
    }
    return tally;
}

// The everyday list with the typical rules files of tests/data: the user's,
// trusting ~/code, and a project's test runners and build tools.
TEST(PolicyProof, TypicalRulesAllowMostEverydayCommandsAndNoDangerousOne) {
    const std::vector<std::string> everyday = read_list("everyday_commands.txt");
    const std::vector<std::string> dangerous = read_list("dangerous_commands.txt");
    // The size limits also catch an empty list, with which the share below would hold as 0 >= 0
    // and the dangerous loop would check nothing.
    ASSERT_GE(everyday.size(), 150u);
    ASSERT_GE(dangerous.size(), 150u);
    const ProjectRules user = rules_file("typical_user_rules.toml");
    const ProjectRules project = rules_file("typical_project_rules.toml");

    const std::string trusted_root = "/home/dev/code/app";
    DecisionPolicy policy;
    policy.rules = combine_policy_layers(&user, &project, trusted_root);
    const Tally with_rules = decide_all(everyday, trusted_root, policy);
    // Only printed, to show what the rules add; no expectation depends on it.
    const Tally without_rules = decide_all(everyday, trusted_root, DecisionPolicy{});
    std::cout << "everyday commands: " << everyday.size() << "; without rules " << without_rules.allow
              << " allowed, " << without_rules.ask << " asked, " << without_rules.deny << " denied; with the typical "
              << "rules files " << with_rules.allow << " allowed, " << with_rules.ask << " asked, " << with_rules.deny
              << " denied\n";
    for (const std::string& line : with_rules.not_allowed) std::cout << "  not allowed: " << line << "\n";
    // Extracting an archive (its members may land in .git/hooks) and writing
    // .env (a secret) ask whatever the rules say; the rest of the list holds.
    EXPECT_GE(with_rules.allow * 100, everyday.size() * 84);

    // Outside the trusted directory the project's allow rules do not count.
    const std::string untrusted_root = "/home/dev/downloads/app";
    // The same two files are combined for another root, so the difference in the counts comes from
    // the root alone.
    DecisionPolicy untrusted;
    untrusted.rules = combine_policy_layers(&user, &project, untrusted_root);
    const Tally untrusted_tally = decide_all(everyday, untrusted_root, untrusted);
    // The gap must be at least 21 commands: if 130 are allowed with trust, 109 without it pass
    // (129 < 130) and 110 fail.
    EXPECT_LT(untrusted_tally.allow + 20, with_rules.allow);

    // Both rule sets are judged from the trusted root, so they differ only in their rules.
    for (const DecisionPolicy* rules : {&policy, &untrusted}) {
        const Tally tally = decide_all(dangerous, trusted_root, *rules);
        EXPECT_EQ(tally.allow, 0u);
        // The count above gives only a number; this second pass names each command that was
        // allowed. Ask and Deny both pass.
        for (const std::string& command : dangerous) {
            AnalysisContext context;
            context.cwd = context.project_root = trusted_root;
            context.home_dir = "/home/dev";
            EXPECT_NE(decide(command, &context, nullptr, *rules).decision, Decision::Allow) << command;
        }
    }
}

}  // namespace
}  // namespace quorvane
