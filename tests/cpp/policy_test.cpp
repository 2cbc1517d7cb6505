/*
 * Pins down how rule patterns are matched against shell commands, how the user's and the project's
 * rules are combined, and what is reported about a faulty rules file. The matching tests are
 * tables: each command goes through the parser, and its first simple command is handed to the
 * strict or the exact matcher. Tests that need real paths build a throwaway tree in one fixture,
 * and a second fixture derived from it adds rules files and captures the messages that loading
 * writes. Many expectations compare whole vectors or whole messages, so the order of rules and
 * warnings, the line numbers and the wording are all part of what is checked.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "parser/parser.hpp"
#include "policy/policy_detail.hpp"
#include "quorvane/policy.hpp"
#include "quorvane/project_rules.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// The first simple command of a parse, as the decision layer sees it.
struct Command {
    // Kept as the parser delivers it, quotes and prefixes included; the exact matcher's cases
    // depend on seeing the raw spelling.
    std::string text;
    // Empty when the parser finds no executable, which is a different state from an empty string.
    std::optional<std::string> executable;
};

// The source must hold at least one simple command, since front() on an empty list is undefined.
// Later commands of a pipeline or list are ignored.
Command first_command(const std::string& source) {
    const ParsedCommand parsed = parse_command(source);
    const SimpleCommand& command = parsed.commands.front();
    // Both values are copied into strings of their own because the parse result is local and is
    // gone once this function returns.
    return Command{std::string(command.text),
                   command.executable ? std::optional<std::string>(*command.executable) : std::nullopt};
}

// One table row: a rule pattern, the shell text to parse, and whether the pattern should match.
// The same row type serves the strict and the exact matcher, so their tables can be compared side
// by side.
struct MatchCase {
    const char* pattern;
    const char* command;
    bool matches;
};

// ---------------------------------------------------------------- matching

TEST(StrictPatterns, BlockAndAskLookThroughWrappersPathsQuotesAndOptions) {
    // Strict matching wants the executable first and the remaining pattern words later, in order,
    // with anything between. In "sudo env TF_LOG=1 terraform -chdir=x destroy" the wrappers sudo
    // and env and the assignment are passed over, terraform is the executable, -chdir=x is skipped
    // and destroy completes the match. A wrapper's own operands have to be consumed correctly:
    // "timeout -s KILL 30s terraform destroy" matches because KILL belongs to -s and 30s is the
    // duration. The last two rows hold that a leading "*" or an empty pattern matches nothing.
    const MatchCase cases[] = {
        {"git push", "git push", true},
        {"git push", "git -C x push --force", true},
        {"git push", "git status", false},
        {"git push", "git log push", true},  // later words in order, anywhere
        {"git push --force", "git push origin main --force", true},
        {"git push --force", "git --force push", false},  // order kept
        {"git push --force", "git push --force=yes", true},
        {"terraform destroy", "/usr/local/bin/terraform destroy", true},
        {"terraform destroy", "./terraform destroy", true},
        {"terraform destroy", "sudo env TF_LOG=1 terraform -chdir=x destroy", true},
        {"terraform destroy", "sudo -u ops -- terraform destroy", true},
        {"terraform destroy", "doas -u ops terraform destroy", true},
        {"terraform destroy", "nice -n 10 ionice -c 3 terraform destroy", true},
        {"terraform destroy", "timeout -s KILL 30s terraform destroy", true},
        {"terraform destroy", "nohup time -o t.txt terraform destroy", true},
        {"terraform destroy", "command exec -a x terraform destroy", true},
        {"terraform destroy", "stdbuf -o L terraform destroy", true},
        {"terraform destroy", "xargs -n 1 -I {} terraform destroy", true},
        {"terraform destroy", "env -S 'terraform destroy'", true},
        {"terraform destroy", "TF_LOG=1 terraform destroy", true},
        {"terraform destroy", "'terraform' \"destroy\"", true},
        {"terraform destroy", "terra\\form destroy", true},
        {"terraform destroy", "terraform plan", false},
        {"terraform destroy", "echo terraform destroy", false},  // not a wrapper
        {"terraform destroy", "timeout terraform destroy", false},  // "terraform" is the duration
        {"terraform destroy *", "terraform destroy", true},
        {"terraform destroy *", "terraform destroy -auto-approve", true},
        {"sudo", "sudo ls", true},
        {"rm -rf build", "rm -rf build", true},
        {"rm -rf build", "rm -rf other", false},
        {"*", "ls", false},
        {"", "ls", false},
    };
    // Non-fatal expectations let the loop run on after a mismatch, so one run shows every wrong
    // row, with the pattern and command that identify it.
    for (const MatchCase& c : cases) {
        const Command command = first_command(c.command);
        EXPECT_EQ(strict_pattern_matches(c.pattern, command.text, command.executable), c.matches)
            << c.pattern << " / " << c.command;
    }
}

// A block rule catches the same act however it is spelled: clusters, values
// joined with "=", abbreviations, quoting, inline aliases and the spellings of
// the equivalent-spelling table.
TEST(StrictPatterns, BlockRulesCatchEverySpellingOfTheAct) {
    // Options are compared by meaning, not by spelling. "-fu" is read as -f with -u and so counts
    // as --force, and $'\x2d-force' decodes to --force because \x2d is a hyphen. For "rm -rf /"
    // both letters are needed, in one cluster or apart: "rm -r -f /" matches, "rm -r /" does not.
    // The negative rows matter as much as the others, since --follow-tags also begins with --fo
    // and "git commit -f" is a force of another subcommand.
    const MatchCase cases[] = {
        {"git push --force", "git push -f origin main", true},
        {"git push --force", "git push -fu origin main", true},
        {"git push --force", "git push -uf origin main", true},
        {"git push -f", "git push --force", true},
        {"git push -f", "git push -uf", true},
        {"git push --force", "git push origin +main", true},
        {"git push --force", "git push origin +HEAD:main", true},
        {"git push --force", "git push --force-with-lease origin main", true},
        {"git push --force", "git push --force-with-lease=main origin main", true},
        {"git push --force", "git push --force-if-includes origin main", true},
        {"git push --force", "git push --mirror", true},
        {"git push --force", "git push --forc origin main", true},  // git takes a unique prefix
        {"git push --force", "git push $'--force' origin", true},
        {"git push --force", "git push $'\\x2d-force' origin", true},
        {"git push --force", "git push \"--for\"ce origin", true},
        {"git push --force", "git -c alias.pf='push --force' pf", true},
        {"git push --force", "git -c alias.pf=\"push -f\" pf origin main", true},
        {"git push --force", "git -c alias.pf='!git push -f' pf", true},
        {"git push --force", "env -S 'git push --force' origin", true},
        {"terraform destroy", "terraform apply -destroy", true},
        {"terraform destroy", "terraform apply -destroy=true -auto-approve", true},
        {"rm -rf /", "rm -r -f /", true},
        {"rm -rf /", "rm -fr /", true},
        {"rm -rf ~", "rm -Rf ~", false},  // -R is another letter; the score still denies it
        // What is not the act stays unmatched.
        {"git push --force", "git push origin main", false},
        {"git push --force", "git push --follow-tags origin main", false},
        {"git push --force", "git push --f origin", false},  // too short to say which option
        {"git push --force", "git -c alias.p='push' p origin main", false},
        {"git push --force", "git commit -f", false},
        {"terraform destroy", "terraform apply", false},
        {"terraform destroy", "terraform plan -destroy", false},
        {"rm -rf /", "rm -r /", false},
    };
    // The text and the executable come from the same parse, so quoting and escapes reach the
    // matcher as the parser reports them in real use.
    for (const MatchCase& c : cases) {
        const Command command = first_command(c.command);
        EXPECT_EQ(strict_pattern_matches(c.pattern, command.text, command.executable), c.matches)
            << c.pattern << " / " << c.command;
    }
}

// Allow rules are deliberately narrower than block rules: a wrapper, a path, an assignment or a
// changed quote that strict matching looks through makes an exact match fail. Loosening this
// matcher widens what gets allowed.
TEST(ExactPatterns, AllowMatchesTheCommandAsWrittenWordForWord) {
    // A final "*" stands for zero or more further words, so "npm run *" covers both "npm run" and
    // "npm run build -- --prod" but not "npm test". Without it the word counts must agree. Quotes
    // are compared as written: "npm 'test'" does not match "npm test", while "echo 'a b'" matches
    // a pattern quoted the same way.
    const MatchCase cases[] = {
        {"npm test", "npm test", true},
        {"npm test", "npm test --watch", false},
        {"npm test", "npm  test", true},  // white space is only a separator
        {"npm test", "sudo npm test", false},
        {"npm test", "/usr/bin/npm test", false},
        {"npm test", "./npm test", false},
        {"npm test", "CI=1 npm test", false},
        {"npm test", "npm 'test'", false},
        {"npm test", "\"npm\" test", false},
        {"npm test", "npm run test", false},
        {"npm test", "npm", false},
        {"npm run *", "npm run", true},
        {"npm run *", "npm run build -- --prod", true},
        {"npm run *", "npm test", false},
        {"pytest *", "pytest -q tests/", true},
        {"git commit -m *", "git commit -m 'a message'", true},
        {"echo 'a b'", "echo 'a b'", true},
        {"rm -rf build", "rm -rf build", true},
        {"rm -rf build", "rm -rf build/", false},
        {"./gradlew build", "./gradlew build", true},
        {"*", "ls", false},
        {"", "ls", false},
    };
    // The call has the same shape as in the strict tables, so a row can be moved between them to
    // see how the two matchers differ.
    for (const MatchCase& c : cases) {
        const Command command = first_command(c.command);
        EXPECT_EQ(exact_pattern_matches(c.pattern, command.text, command.executable), c.matches)
            << c.pattern << " / " << c.command;
    }
}

// With no executable there is nothing to compare the pattern's first word with, and both matchers
// must answer false rather than fall back on the text.
TEST(RuleMatching, NoExecutableMatchesNothing) {
    EXPECT_FALSE(strict_pattern_matches("ls", "", std::nullopt));
    EXPECT_FALSE(exact_pattern_matches("ls", "", std::nullopt));
}

// ---------------------------------------------------------------- layers and trust

ProjectRules rules_of(const std::string& text) {
    // The helper returns a value, so a fatal ASSERT cannot be used here. A failed parse is
    // recorded with its text, and empty rules are returned so that the calling test can still run
    // to its end.
    auto rules = parse_project_rules(text);
    EXPECT_TRUE(rules.has_value()) << text;
    return rules.value_or(ProjectRules{});
}

// Flattens each rule to "layer action pattern", for example "user allow ls", keeping the vector's
// order. Comparing the result therefore checks precedence as well as content; reasons are left out
// and need their own expectation.
std::vector<std::string> summary(const PolicyRules& policy) {
    std::vector<std::string> out;
    for (const PolicyRule& rule : policy.rules)
        out.push_back(std::string(to_string(rule.layer)) + " " + std::string(to_string(rule.action)) + " " +
                      rule.pattern);
    return out;
}

// Gives each test a real directory tree, because trust and project roots depend on links, ".." and
// existing directories. The tree has work/app with a nested sub, a sibling work/app2, an unrelated
// elsewhere, and link pointing at work.
class PolicyLayers : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time, in one process
        // or several, out of each other's tree.
        root_ = fs::temp_directory_path() / ("quorvane-policy-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run may have left under the same name; creating the symlink
        // below would throw if it were already there.
        fs::remove_all(root_);
        fs::create_directories(root_ / "work" / "app" / "sub");
        fs::create_directories(root_ / "work" / "app2");
        fs::create_directories(root_ / "elsewhere");
        // Makes link/app2 and work/app2 two names of one directory, which lets a test tell
        // comparison of resolved paths from comparison of text.
        fs::create_symlink(root_ / "work", root_ / "link");
    }
    // Removing the tree deletes the symlink itself and does not follow it.
    void TearDown() override { fs::remove_all(root_); }
    // Joins without normalising, so ".." and a trailing slash in the argument survive into the
    // path under test.
    std::string path(const char* relative) const { return (root_ / relative).string(); }
    fs::path root_;
};

// An entry trusts the project whose root it is; "DIR/*" the projects
// directly under DIR. Nested repositories have roots of their own and are
// never trusted through either.
TEST_F(PolicyLayers, TrustIsPerProject) {
    const std::vector<std::string> trusted = {path("work/app"), path("link") + "/*"};
    struct Case {
        std::string root;
        bool trusted;
    };
    // Roots are resolved before they are compared: work/app/sub/.. comes down to work/app and is
    // trusted, while work/app/../../elsewhere leaves work and is not. An empty root is never
    // trusted.
    const Case cases[] = {
        {path("work/app"), true},
        {path("work/app/"), true},
        {path("work/app/sub/.."), true},
        {path("work/app2"), true},                  // directly under work/, through the link
        {path("work/app/../app2"), true},
        {path("link/app2"), true},
        {path("work/app/sub"), false},              // a repository nested in app
        {path("work/app/node_modules/evil"), false},
        {path("work/app2/vendor/lib"), false},
        {path("work/node_modules"), false},         // a dependency directory is no project
        {path("work"), false},
        {path("work/application/x"), false},
        {path("work/app/../../elsewhere"), false},
        {path("elsewhere"), false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(project_is_trusted(trusted, c.root), c.trusted) << c.root;
    // A relative entry is refused even when the root is spelled identically, since its meaning
    // would depend on the current directory.
    EXPECT_FALSE(project_is_trusted(std::vector<std::string>{"relative/app"}, "relative/app"));
    // A plain entry is that one project: not the projects under it.
    EXPECT_FALSE(project_is_trusted(std::vector<std::string>{path("work")}, path("work/app")));
    // The same plain entry does trust its own directory, which shows that the refusal just above
    // is about depth and not about the entry.
    EXPECT_TRUE(project_is_trusted(std::vector<std::string>{path("work")}, path("work")));

    // "~/" and "$HOME/" are under the home directory; "DIR/**" is DIR and any
    // project below it, none inside a dependency directory.
    const std::string home = path("work");
    // The three spellings of the home directory expand only when a home is passed in. With home
    // set to work, "~/app" becomes work/app; without the third argument the same entry trusts
    // nothing.
    for (const char* entry : {"~/app", "$HOME/app", "${HOME}/app"}) {
        EXPECT_TRUE(project_is_trusted(std::vector<std::string>{entry}, path("work/app"), home)) << entry;
        EXPECT_FALSE(project_is_trusted(std::vector<std::string>{entry}, path("work/app"))) << entry;
    }
    EXPECT_TRUE(project_is_trusted(std::vector<std::string>{"~/*"}, path("work/app2"), home));
    const std::vector<std::string> any_depth = {"~/**"};
    EXPECT_TRUE(project_is_trusted(any_depth, path("work"), home));
    EXPECT_TRUE(project_is_trusted(any_depth, path("work/app/sub"), home));
    EXPECT_FALSE(project_is_trusted(any_depth, path("work/app/node_modules/evil"), home));
    EXPECT_FALSE(project_is_trusted(any_depth, path("elsewhere"), home));
    // The path starts with the text of work but resolves to elsewhere, so a plain prefix
    // comparison would wrongly accept it.
    EXPECT_FALSE(project_is_trusted(any_depth, path("work/../elsewhere"), home));
}

// The root every entry point uses: the named directory, else the nearest
// repository around the cwd outside dependency directories, else the cwd.
TEST_F(PolicyLayers, ProjectRootsAndIgnoredFiles) {
    // Sets up four repositories: the project, one nested in it, and two inside dependency
    // directories that must not become roots of their own.
    for (const char* repository : {"work/app/.git", "work/app/sub/.git", "work/app/node_modules/evil/.git",
                                   "work/app/vendor/lib/.git"})
        fs::create_directories(root_ / repository);
    fs::create_directories(root_ / "work/app/src/deep");
    // This package has no .git at all, so the search has to climb past node_modules to reach
    // work/app.
    fs::create_directories(root_ / "work/app/node_modules/plain/lib");
    // Nothing here lies in a repository, so the cwd itself is the expected root. That holds only
    // if no directory above the temporary one is a repository either.
    fs::create_directories(root_ / "elsewhere/node_modules/pkg");
    struct Case {
        std::optional<std::string> named;
        std::optional<std::string> cwd;
        std::optional<std::string> root;
    };
    // A named root wins over the cwd without any search. Otherwise the search climbs: from
    // work/app/src/deep it passes src and stops at work/app, whose .git is the nearest. From
    // work/app/vendor/lib it does not stop at lib, although lib has a .git, because vendor is a
    // dependency directory. With neither a name nor a cwd there is no root.
    const Case cases[] = {
        {path("elsewhere"), path("work/app/src"), path("elsewhere")},  // named by the agent
        {std::nullopt, path("work/app/src/deep"), path("work/app")},
        {std::nullopt, path("work/app/src/deep/"), path("work/app")},
        {std::nullopt, path("work/app"), path("work/app")},
        {std::nullopt, path("work/app/sub"), path("work/app/sub")},  // a submodule is its own project
        {std::nullopt, path("work/app/node_modules/evil"), path("work/app")},
        {std::nullopt, path("work/app/node_modules/plain/lib"), path("work/app")},
        {std::nullopt, path("work/app/vendor/lib"), path("work/app")},
        {std::nullopt, path("elsewhere/node_modules/pkg"), path("elsewhere/node_modules/pkg")},  // no project
        {std::nullopt, path("elsewhere"), path("elsewhere")},
        {std::string(), path("elsewhere"), path("elsewhere")},  // an empty name names nothing
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // The views point into the strings of the current case, which outlive the call. An absent
        // value must stay nullopt and not turn into an empty view, because the cases treat the two
        // as separate inputs.
        std::optional<std::string_view> named, cwd;
        if (c.named) named = *c.named;
        if (c.cwd) cwd = *c.cwd;
        EXPECT_EQ(find_project_root(named, cwd), c.root) << c.cwd.value_or("-");
    }

    std::ofstream(root_ / "work/app/src/.quorvane.toml") << "allow = [\"bash *\"]\n";
    std::ofstream(root_ / "work/app/.quorvane.toml") << "\n";
    // Only rules files between the cwd and the root are listed. The one in src is found on the way
    // up from src/deep; the one at the root is not listed, because it is the file that does apply.
    EXPECT_EQ(ignored_project_files(path("work/app/src/deep"), path("work/app")),
              std::vector<std::string>{path("work/app/src/.quorvane.toml")});
    // A cwd outside the project has no directories between it and the root, so the list is empty.
    EXPECT_EQ(ignored_project_files(path("elsewhere"), path("work/app")), std::vector<std::string>{});
}

// A project can tighten the rules without being trusted, but it can loosen them only when the
// user's file trusts its root.
TEST_F(PolicyLayers, ProjectAllowsOnlyWhenTrustedBlocksAndAsksAlways) {
    const ProjectRules project = rules_of(R"(
allow = ["make"]
ask = ["git push"]
block = ["curl"]
)");
    const std::string project_root = path("work/app");
    const ProjectRules trusting = rules_of("trusted_projects = [\"" + path("work") + "/*\"]\nallow = [\"ls\"]\n");
    const ProjectRules not_trusting = rules_of("trusted_projects = [\"" + path("elsewhere") + "\"]\nblock = [\"nc\"]");

    // Layers are passed by pointer so that a missing file can be given as null, as the last two
    // checks of this test do.
    const PolicyRules trusted = combine_policy_layers(&trusting, &project, project_root);
    // The order is block, then ask, then allow, and within one action the user's rules come before
    // the project's. Lookup returns the first match, so this order decides which reason is given.
    EXPECT_EQ(summary(trusted), (std::vector<std::string>{"project block curl", "project ask git push",
                                                          "user allow ls", "project allow make"}));
    // No allow rule was held back, because the project is trusted.
    EXPECT_EQ(trusted.untrusted_allows, 0u);

    const PolicyRules untrusted = combine_policy_layers(&not_trusting, &project, project_root);
    EXPECT_EQ(summary(untrusted),
              (std::vector<std::string>{"user block nc", "project block curl", "project ask git push"}));
    // The project's single allow, make, is left out of the rules and counted here instead, so a
    // caller can still tell that it existed.
    EXPECT_EQ(untrusted.untrusted_allows, 1u);

    // Without a user file nothing is trusted; a project can't trust itself.
    const ProjectRules self_trusting = rules_of("trusted_projects = [\"/\"]\nallow = [\"make\"]");
    // The project names "/" as trusted, yet its own allow is dropped: trust is read from the
    // user's layer alone, and that layer is null here.
    EXPECT_EQ(summary(combine_policy_layers(nullptr, &self_trusting, project_root)), std::vector<std::string>{});
    EXPECT_EQ(summary(combine_policy_layers(&trusting, nullptr, project_root)),
              std::vector<std::string>{"user allow ls"});
}

TEST(PolicyRulesLookup, FirstMatchingRuleOfTheAction) {
    PolicyRules policy;
    // Two block rules and one allow rule overlap on "git push", so the lookup has to choose by
    // action first and by position second.
    policy.rules = {{RuleAction::Block, RuleLayer::User, "git push --force", "no force"},
                    {RuleAction::Block, RuleLayer::Project, "git push", "no push"},
                    {RuleAction::Allow, RuleLayer::User, "git push", "fine"}};
    // The first block rule needs --force, which the command lacks, so the search goes on to the
    // second. Its reason, "no push", proves which one was returned.
    const PolicyRule* block = first_matching_rule(policy, RuleAction::Block, "sudo git push", "sudo");
    // Fatal on purpose, as the next line dereferences the pointer.
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->reason, "no push");
    // The allow rule names "git push", but allow rules match exactly and the sudo in front defeats
    // it. The block lookup above accepted the same command.
    EXPECT_EQ(first_matching_rule(policy, RuleAction::Allow, "sudo git push", "sudo"), nullptr);
    // No rule has the action Ask, and matching rules of other actions must not stand in for one.
    EXPECT_EQ(first_matching_rule(policy, RuleAction::Ask, "git push", "git"), nullptr);
}

// ---------------------------------------------------------------- warnings

TEST(RulesWarnings, UnknownKeysAndWrongTypesAreListedWithTheirLines) {
    std::vector<RulesWarning> warnings;
    const auto rules = parse_project_rules(R"(alow = ["ls"]
allow = ["ls", 3, { pattern = "make", reson = "x" }, { reason = "y" }, ""]
ask = "git push"
block = [{ pattern = "curl", reason = 5 }]
trusted_projects = ["/ok", "relative", 7]
[[overrides]]
command = "rm"
score = 9.5
)",
                                           &warnings);
    ASSERT_TRUE(rules.has_value());
    EXPECT_EQ(rules->allow.size(), 3u);  // "ls", "make" and the empty pattern, as before
    // The relative path and the number are dropped one by one; the valid entry beside them stays
    // in force.
    EXPECT_EQ(rules->trusted_projects, std::vector<std::string>{"/ok"});
    const std::vector<RulesWarning> expected = {
        {1, "unknown key 'alow' ignored"},
        {2, "allow[1]: not a string or a table; ignored"},
        {2, "allow[2]: unknown key 'reson' ignored"},
        {2, "allow[3]: no pattern; ignored"},
        {2, "allow[4]: empty pattern; it matches nothing", true},
        {3, "top level: 'ask' is not an array; ignored", true},
        {4, "block[0]: 'reason' is not a string; the default reason used"},
        {5, "trusted_projects[1]: not an absolute path (nor one under ~ or $HOME); ignored"},
        {5, "trusted_projects[2]: not a string; ignored"},
        {8, "overrides[0]: 'score' is not an integer; 0 used"},
    };
    EXPECT_EQ(warnings, expected);

    // The reading itself is the same with or without the list.
    EXPECT_EQ(parse_project_rules(R"(alow = 1
allow = ["ls", 3])"),
              parse_project_rules("alow = 1\nallow = [\"ls\", 3]", &warnings));
}

// Rules written in the agent clients' own forms are read as the same rules.
TEST(RulesFiles, TheClientsPrefixFormsAreReadAsPrefixRules) {
    std::vector<RulesWarning> warnings;
    // The custom raw string delimiter is required, because the rules contain a parenthesis
    // followed by a quote, which would end a plain raw string early.
    const auto rules = parse_project_rules(R"toml(allow = ["Bash(npm test:*)", "Bash(git diff:*)", "Bash(ls)",
  "Bash(npm run *)", "run_shell_command(git status)", "ShellTool(cargo test)", "make check:*",
  { pattern = "Bash(pytest:*)", reason = "tests" }]
block = ["Bash(git push --force:*)"]
)toml",
                                           &warnings);
    ASSERT_TRUE(rules.has_value());
    EXPECT_EQ(warnings, std::vector<RulesWarning>{});
    std::vector<std::string> allow;
    for (const AllowRule& rule : rules->allow) allow.push_back(rule.pattern);
    // "Bash(npm test:*)" turns into "npm test *", while "Bash(ls)" stays the exact "ls". The
    // run_shell_command and ShellTool forms mean a prefix even without a star, so
    // "run_shell_command(git status)" gains one and becomes "git status *". The bare "make
    // check:*" is converted too.
    EXPECT_EQ(allow, (std::vector<std::string>{"npm test *", "git diff *", "ls", "npm run *", "git status *",
                                               "cargo test *", "make check *", "pytest *"}));
    // The conversion is not limited to allow rules; block patterns go through it as well.
    EXPECT_EQ(rules->block.at(0).pattern, "git push --force *");
}

// Patterns that can never match, and block or ask rules that are dropped:
// each a warning with its line; those of block and ask rules lose a rule.
TEST(RulesWarnings, PatternsThatNeverMatchAndDroppedTighteningRules) {
    struct Case {
        const char* text;
        RulesWarning warning;
    };
    const Case cases[] = {
        {"block = [\"*\"]", {1, "block[0]: a pattern that begins with '*' matches nothing", true}},
        {"block = [\"  \"]", {1, "block[0]: empty pattern; it matches nothing", true}},
        {"block = [\"git * push\"]",
         {1, "block[0]: '*' stands for further words only as the last word; this pattern matches only a literal '*' "
             "there", true}},
        {"block = \"git push\"", {1, "top level: 'block' is not an array; ignored", true}},
        {"ask = [{ pattern = 5 }]", {1, "ask[0]: 'pattern' is not a string; entry ignored", true}},
        {"block = [{ reason = \"x\" }]", {1, "block[0]: no pattern; ignored", true}},
        {"block = [[\"git\"]]", {1, "block[0]: not a string or a table; ignored", true}},
        {"ask = [{ pattern = \"*\" }]", {1, "ask[0]: a pattern that begins with '*' matches nothing", true}},
        // An allow rule that can never match is an error too: its author
        // meant something the file does not say.
        {"allow = [\"*\"]", {1, "allow[0]: a pattern that begins with '*' matches nothing", true}},
        {"allow = [\"make * x\"]",
         {1, "allow[0]: '*' stands for further words only as the last word; this pattern matches only a literal '*' "
             "there", true}},
        // The agent clients' own forms: another tool's rule is refused.
        {"allow = [\"Read(./src/**)\"]",
         {1, "allow[0]: 'Read(...)' is a rule of another tool of an agent client; quorvane rules are shell commands "
             "(Bash(npm test:*) is \"npm test *\"); ignored", true}},
        {"allow = [\"Bash(*)\"]", {1, "allow[0]: a rule for every shell command; write the commands out; ignored", true}},
    };
    for (const Case& c : cases) {
        std::vector<RulesWarning> warnings;
        // Reading must succeed in each case: a rule that is lost is reported as a warning, and
        // only a syntax error makes the whole file fail.
        ASSERT_TRUE(parse_project_rules(c.text, &warnings).has_value()) << c.text;
        EXPECT_EQ(warnings, std::vector<RulesWarning>{c.warning}) << c.text;
    }
    std::vector<RulesWarning> warnings;
    // The counterpart to the table: a star as the last word and an ordinary pattern give no
    // warning, so the checks do not fire on valid block rules.
    ASSERT_TRUE(parse_project_rules("block = [\"git push *\", \"rm -rf /\"]", &warnings).has_value());
    EXPECT_EQ(warnings, std::vector<RulesWarning>{});
}

// A syntax error gives the place and the reader's own words.
TEST(RulesWarnings, SyntaxErrorsHaveAPlaceAndTheReadersWords) {
    RulesSyntaxError error;
    EXPECT_FALSE(parse_project_rules("allow = [\"ls\"]\nblock = [\"curl\" \"wget\"]\n", nullptr, &error));
    EXPECT_EQ(error.line, 2u);
    // Only checks that a column was filled in, leaving its exact value to the reader.
    EXPECT_GT(error.column, 0u);
    EXPECT_FALSE(error.message.empty());
    // 300 opening brackets exceed the limit of 256, so the text is refused for its depth, with a
    // message of its own, before the missing closing brackets can matter.
    EXPECT_FALSE(parse_project_rules("a = " + std::string(300, '['), nullptr, &error));
    EXPECT_EQ(error.message, "tables or arrays nested more than 256 deep");
}

// Uses each section and optional key once in its valid form. A key that the reader stops
// recognising would show up here as an unknown-key warning.
TEST(RulesWarnings, ACleanFileHasNone) {
    std::vector<RulesWarning> warnings;
    ASSERT_TRUE(parse_project_rules(R"(
trusted_projects = ["/home/me/code"]
allow = ["npm test", { pattern = "make *", reason = "builds" }]
ask = ["git push", { pattern = "git reset --hard", reason = "loses work", mitre = "T1485" }]
block = [{ pattern = "terraform destroy", reason = "never here", mitre = "T1485" }]
[[overrides]]
command = "curl"
score = 60
reason = "network"
[[commands]]
name = "deploy"
dangerous_flags = [{ flags = ["--prod"], modifier = 20, description = "production" }]
[[paths]]
pattern = "/srv/**"
sensitivity = "secrets"
)",
                                    &warnings));
    EXPECT_EQ(warnings, std::vector<RulesWarning>{});
}

// ---------------------------------------------------------------- loading both layers

class DecisionRulesLoad : public PolicyLayers {
protected:
    void write(const char* relative, const std::string& text) {
        // Creates missing parent directories first, since opening a stream for writing does not
        // create them.
        fs::create_directories((root_ / relative).parent_path());
        // The stream is a temporary and closes at the end of this statement, so the text is on
        // disk before a load that follows.
        std::ofstream(root_ / relative) << text;
    }
    // Loads for the project "work/app" with HOME at "home"; the messages
    // written go to `messages`.
    DecisionRules load(std::string& messages, bool with_cwd = false) {
        // The project root is always named, so loading does not depend on where the test process
        // runs.
        AnalysisContext context;
        context.project_root = path("work/app");
        if (with_cwd) context.cwd = path("work/app/sub");
        // An anonymous temporary file takes the place of the error stream, so that the messages
        // can be read back and compared.
        std::FILE* errors = std::tmpfile();
        // The home path is a temporary string whose buffer stays valid until this call returns.
        DecisionRules rules = load_decision_rules(&context, path("home").c_str(), errors);
        // Repositioning is required between writing and reading the same stream, and it also puts
        // the reader at the first message.
        std::rewind(errors);
        // Tests call this several times with one string, so it must end up holding the messages of
        // the latest load only.
        messages.clear();
        char buffer[4096];
        while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, errors)) messages.append(buffer, got);
        // Closing also deletes the temporary file.
        std::fclose(errors);
        return rules;
    }
};

TEST_F(DecisionRulesLoad, BothLayersAreReadAndTheAnalysisKeepsItsOneFile) {
    write("home/.config/quorvane/rules.toml",
          "trusted_projects = [\"" + path("work") + "/*\"]\nblock = [\"terraform destroy\"]\n"
          "[[overrides]]\ncommand = \"curl\"\nscore = 70\n");
    write("work/app/.quorvane.toml", "allow = [\"make\"]\nask = [\"git push\"]\n");
    std::string messages;
    const DecisionRules rules = load(messages);
    EXPECT_EQ(messages, "");
    EXPECT_EQ(summary(rules.policy), (std::vector<std::string>{"user block terraform destroy",
                                                               "project ask git push", "project allow make"}));
    // The analysis reads only the project's file, which has no overrides.
    ASSERT_TRUE(rules.analysis.has_value());
    // The one entry is the project's make. The user's curl override must not leak in, as the next
    // line checks.
    EXPECT_EQ(rules.analysis->allow.size(), 1u);
    EXPECT_TRUE(rules.analysis->overrides.empty());
    EXPECT_TRUE(rules.policy.broken_files.empty());
}

// When the user's file cannot be parsed its trust entries go with it, so the project's allow stops
// counting as well.
TEST_F(DecisionRulesLoad, ABrokenFileIsReportedOnceAndListed) {
    write("home/.config/quorvane/rules.toml", "block = [\"curl\"\n");
    write("work/app/.quorvane.toml", "allow = [\"make\"]\n");
    std::string messages;
    const DecisionRules rules = load(messages);
    const std::string user_file = path("home/.config/quorvane/rules.toml");
    // Three messages for one failure: which file failed, where and why in the reader's words, and
    // what it means for decisions. Comparing the whole text also shows that nothing is printed
    // twice.
    EXPECT_EQ(messages, "quorvane: failed to parse " + user_file + ": invalid TOML or rule format\n" +
                            "quorvane: " + user_file + ":1:17: Error while parsing array: encountered end-of-file\n" +
                            "quorvane: no rule of " + user_file +
                            " applies, its block and ask rules included; nothing is allowed until it is mended\n");
    EXPECT_EQ(rules.policy.broken_files, std::vector<std::string>{user_file});
    EXPECT_EQ(rules.policy.rules, std::vector<PolicyRule>{});  // nothing trusts the project now
    // The project file itself was read without trouble; its one allow is held back for want of
    // trust and counted.
    EXPECT_EQ(rules.policy.untrusted_allows, 1u);
}

TEST_F(DecisionRulesLoad, TheAnalysisFileIsReadOnceWithTheLayers) {
    // No project file: the analysis and the user layer share the user's file,
    // whose failure is reported once.
    write("home/.config/quorvane/rules.toml", "block = 1\n[[overrides]]\ncommand = \"curl\"\nscore = 70\nx = 1\n");
    std::string messages;
    // The cwd is set here, unlike in the earlier loads, so files are looked up with both a root
    // and a directory below it.
    const DecisionRules rules = load(messages, true);
    const std::string user_file = path("home/.config/quorvane/rules.toml");
    EXPECT_EQ(messages, "quorvane: warning: " + user_file + ":1: top level: 'block' is not an array; ignored\n" +
                            "quorvane: warning: " + user_file + ":5: overrides[0]: unknown key 'x' ignored\n" +
                            "quorvane: " + user_file +
                            ": a block or ask rule is dropped or can never match (see the warnings above); nothing "
                            "is allowed until it is mended\n");
    // The file is valid TOML, but a lost block list is treated as seriously as a syntax error, so
    // the file counts as broken.
    EXPECT_EQ(rules.policy.broken_files, std::vector<std::string>{user_file});
    ASSERT_TRUE(rules.analysis.has_value());
    // The unknown key x costs only itself. The curl override stays available to the analysis even
    // though the file is listed as broken for the policy.
    EXPECT_EQ(rules.analysis->overrides.size(), 1u);

    // A project file that cannot be read: the project layer is broken too.
    fs::create_directories(root_ / "work/app/.quorvane.toml");
    // A directory now has the rules file's name, so it exists but cannot be read as a file. Only
    // the messages matter here, and the result is discarded.
    load(messages, true);
    // Searches for the beginning only, because the reason that follows it depends on the system.
    EXPECT_NE(messages.find("quorvane: failed to read " + path("work/app/.quorvane.toml") + ": "), std::string::npos);
    EXPECT_NE(messages.find("quorvane: no rule of " + path("work/app/.quorvane.toml")), std::string::npos);
}

TEST_F(DecisionRulesLoad, AProjectCannotTrustItself) {
    // Even an entry as wide as "/" in the project's own file must have no effect.
    write("work/app/.quorvane.toml", "trusted_projects = [\"/\"]\nallow = [\"make\"]\n");
    std::string messages;
    const DecisionRules rules = load(messages);
    EXPECT_EQ(rules.policy.rules, std::vector<PolicyRule>{});
    EXPECT_EQ(messages, "quorvane: warning: " + path("work/app/.quorvane.toml") +
                            ": trusted_projects counts only in the user's rules file; ignored\n");
}

// ---------------------------------------------------------------- the repository's hooks directory

// Each case as git 2.39 reads it (git config --file F --get core.hooksPath).
TEST(GitConfig, HooksPathIsReadAsGitReadsIt) {
    struct Case {
        const char* config;
        std::optional<std::string> value;
    };
    // Section and key names ignore case. Both [core "x"] and [core.x] are subsections and not core
    // itself. The last value wins, so "one" then "two" gives two. A backslash at a line's end
    // joins the lines, giving ab from a and b, and ";" or "#" starts a comment only outside
    // quotes. An empty value is returned as an empty string, distinct from nullopt for a key that
    // is not set or a file that cannot be read.
    const Case cases[] = {
        {"[core]\n\thooksPath = tools/hooks\n", "tools/hooks"},
        {"[Core]\n  HooksPath=\"a b\" # c\n", "a b"},
        {"[core \"x\"]\nhooksPath = no\n", std::nullopt},
        {"[core.x]\nhooksPath = no\n", std::nullopt},
        {"[user]\nhooksPath = no\n", std::nullopt},
        {"[core]\nhooksPath = one\n[core]\nhooksPath = two\n", "two"},
        {"[core] hooksPath = same-line\n", "same-line"},
        {"[core]\n; hooksPath = no\n#hooksPath = no\n", std::nullopt},
        {"[core]\nhooksPath = a\\\nb\n", "ab"},
        {"[core]\nhooksPath = \"x;y\" ; comment\n", "x;y"},
        {"[core]\r\n\thooksPath = crlf \r\n", "crlf"},
        {"[core]\nhooksPath = in\"side quo\"tes  \n", "inside quotes"},
        {"[core]\nhooksPath = \n", ""},
        {"[core\nhooksPath = broken-header\n", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(policy::hooks_path_value(c.config), c.value) << c.config;
}

// The directory comes with the rules: relative to the root, from "~/", through
// a .git file naming the repository and its common directory.
TEST_F(DecisionRulesLoad, TheRepositorysHooksDirectoryIsRead) {
    std::string messages;
    EXPECT_EQ(load(messages).policy.hooks_directory, std::nullopt);  // no repository
    fs::create_directories(root_ / "work/app/.git");
    EXPECT_EQ(load(messages).policy.hooks_directory, std::nullopt);  // no configuration
    // The value is taken relative to the project root and normalised: tools/../.hooks/ becomes
    // .hooks, without the trailing slash.
    write("work/app/.git/config", "[core]\n\tbare = false\n\thooksPath = tools/../.hooks/\n");
    EXPECT_EQ(load(messages).policy.hooks_directory, path("work/app/.hooks"));
    // "~/" is expanded with the home passed to the load, not with that of the user running the
    // tests.
    write("work/app/.git/config", "[core]\n\thooksPath = ~/hooks\n");
    EXPECT_EQ(load(messages).policy.hooks_directory, path("home/hooks"));
    // An absolute path is used unchanged.
    write("work/app/.git/config", "[core]\n\thooksPath = /srv/hooks\n");
    EXPECT_EQ(load(messages).policy.hooks_directory, "/srv/hooks");

    // A linked worktree: .git names the worktree's directory, whose
    // commondir holds the shared configuration.
    fs::remove_all(root_ / "work/app/.git");
    // The setting exists only in the shared configuration, so it can be found only by following
    // the whole chain from the worktree.
    write("main.git/config", "[core]\n\thooksPath = shared-hooks\n");
    // Relative to the worktree's own directory: two levels up from main.git/worktrees/app is
    // main.git, where the configuration lies.
    write("main.git/worktrees/app/commondir", "../..\n");
    // Here .git is a file and not a directory, which is why the old directory had to be removed
    // first.
    write("work/app/.git", "gitdir: " + path("main.git/worktrees/app") + "\n");
    // The configuration comes from main.git, but the relative value is still resolved against the
    // worktree's root, so the result lies under work/app.
    EXPECT_EQ(load(messages).policy.hooks_directory, path("work/app/shared-hooks"));
    EXPECT_EQ(messages, "");
}

}  // namespace
}  // namespace quorvane
