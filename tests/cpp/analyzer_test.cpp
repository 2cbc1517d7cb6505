// Classification and score of single commands, built by hand so that each
// case states exactly what the parser would hand over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyzer/analyzer.hpp"

namespace quorvane {
namespace {

using Factors = std::vector<RiskFactor>;
using Caps = std::vector<Capability>;
using Flags = std::vector<std::string_view>;
using RF = RiskFactor;

// "exe arg arg ..." split at single spaces; the whole text is the command text.
SimpleCommand words(std::string_view text) {
    SimpleCommand command;
    command.text = text;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(start, end - start);
        if (!command.executable)
            command.executable = word;
        else
            command.arguments.push_back(Argument{word});
        start = end + 1;
    }
    return command;
}

SubCommandResult classify(std::string_view text, const AnalysisContext* context = nullptr, bool is_zsh = false,
                          std::vector<ParseAnomaly> anomalies = {}) {
    return analyze_command(words(text), context, is_zsh, anomalies);
}

Flags flag_names(const SubCommandResult& sub) {
    Flags names;
    for (const FlagMatch& match : sub.flags) names.push_back(match.flag);
    return names;
}

DangerousFlag flag_of(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
    const std::uint8_t count = c.empty() ? (b.empty() ? 1 : 2) : 3;
    return DangerousFlag{{a, b, c}, count, "test flag", 10, RiskFactor::Write};
}

TEST(DangerousFlagMatches, WholeTokensOrWordEqualsAnything) {
    struct Case {
        std::string_view text;
        DangerousFlag flag;
        bool expected;
    };
    const Case cases[] = {
        {"rm -rf /", flag_of("-rf"), true},
        {"rm -r -f /", flag_of("-rf"), false},         // options are not recombined
        {"rm -rfv /", flag_of("-rf"), false},          // nor taken apart
        {"rm \"-rf\" /", flag_of("-rf"), false},       // quotes stay part of the token
        {"rm -rf=yes /", flag_of("-rf"), true},
        {"rm x-rf /", flag_of("-rf"), false},
        {"", flag_of("-rf"), false},
        {"curl -X POST u", flag_of("-X", "POST"), true},
        {"curl POST u -X", flag_of("-X", "POST"), true},  // any order and position
        {"curl -XPOST u", flag_of("-X", "POST"), false},
        {"curl -X=POST u", flag_of("-X", "POST"), false}, // "-X" found, "POST" not
        {"curl --data=x u", flag_of("--data"), true},
        {"git checkout -- .", flag_of("checkout", "--", "."), true},
        {"git checkout .", flag_of("checkout", "--", "."), false},
        {"chmod 0777 f", flag_of("777"), false},
        {"chmod a+s f", flag_of("+s"), false},
        // A word that already ends in "=" needs the token itself or a second "=".
        {"tar --checkpoint-action=exec=", flag_of("--checkpoint-action=exec="), true},
        {"tar --checkpoint-action=exec==sh", flag_of("--checkpoint-action=exec="), true},
        {"tar --checkpoint-action=exec=sh", flag_of("--checkpoint-action=exec="), false},
        // One token may satisfy several pieces.
        {"x a=b=c", flag_of("a", "a=b"), true},
        // A word is itself split into pieces, each to be found.
        {"b x a", flag_of("a b"), true},
        {"b x", flag_of("a b"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dangerous_flag_matches(c.text, c.flag), c.expected) << "'" << c.text << "' / " << c.flag.words[0];
}

TEST(DangerousFlagMatches, TokensSplitAtEveryUnicodeWhiteSpaceCharacter) {
    const std::string_view white_space[] = {
        "\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
        "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
        "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
        "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
        "  \t\xC2\xA0 ",  // a run
    };
    for (const std::string_view ws : white_space) {
        const std::string text = "rm" + std::string(ws) + "-rf" + std::string(ws);
        EXPECT_TRUE(dangerous_flag_matches(text, flag_of("-rf"))) << testing::PrintToString(text);
    }
    // Look-alikes that are not White_Space, and bytes that are not UTF-8:
    // zero width space, Mongolian vowel separator, BOM, next-line and no-break
    // bytes without their lead byte, a truncated en quad, a lead byte before
    // an ASCII character.
    const std::string_view not_white_space[] = {
        "\xE2\x80\x8B", "\xE1\xA0\x8E", "\xEF\xBB\xBF", "\x85", "\xA0", "\xE2\x80", "\xC2", "\x1C", "\x00"};
    for (const std::string_view other : not_white_space) {
        const std::string text = "rm" + std::string(other) + "-rf";
        EXPECT_FALSE(dangerous_flag_matches(text, flag_of("-rf"))) << testing::PrintToString(text);
    }
    // An invalid byte right before a real white space does not swallow it.
    EXPECT_TRUE(dangerous_flag_matches("rm\xE2\xE2\x80\x80-rf", flag_of("-rf")));
}

TEST(DangerousFlagMatches, LongCommandsAreSearchedToTheEnd) {
    std::string text = "curl -X";
    for (int i = 0; i < 200; ++i) text += " a" + std::to_string(i);
    EXPECT_FALSE(dangerous_flag_matches(text, flag_of("-X", "POST")));
    text += " POST";
    EXPECT_TRUE(dangerous_flag_matches(text, flag_of("-X", "POST")));
    EXPECT_TRUE(dangerous_flag_matches(text, flag_of("a199", "a0", "a47")));
    EXPECT_FALSE(dangerous_flag_matches(text, flag_of("a200")));
}

TEST(IsPathCandidate, ByFirstByteSlashOrStar) {
    const std::pair<std::string_view, bool> cases[] = {
        {"./notes.txt", true}, {"dir/notes.txt", true}, {"/", true},       {"~", true},
        {"~user", true},       {".env", true},          {"*", true},       {"\"/etc/passwd\"", true},
        {"$HOME/x", true},     {"notes.txt", false},    {"*.txt", false},  {"", false},
        {"-", false},          {"--", false},           {"-o/x", false},   {"**", false},
    };
    for (const auto& [argument, expected] : cases) EXPECT_EQ(is_path_candidate(argument), expected) << argument;
}

TEST(AnalyzeCommand, ClassifiesByBaseNameOrAsUnlistedCommand) {
    struct Case {
        std::string_view text;
        Intent intent;
        Reversibility reversibility;
        Flags flags;
        Caps capabilities;
    };
    using enum Capability;
    const Case cases[] = {
        {"ls", Intent::Info, Reversibility::Reversible, {}, {}},
        {"/usr/bin/rm -rf /", Intent::Delete, Reversibility::Irreversible, {"-rf"}, {}},
        {"./rm -fr x", Intent::Delete, Reversibility::Irreversible, {"-fr"}, {}},
        {"rm -rf -fr x", Intent::Delete, Reversibility::Irreversible, {"-rf", "-fr"}, {}},
        {"rm -r -f x", Intent::Delete, Reversibility::Irreversible, {}, {}},
        {"rm --force x --recursive", Intent::Delete, Reversibility::Irreversible, {"--recursive"}, {}},
        {"\"rm\" -rf /", Intent::Execute, Reversibility::HardToReverse, {}, {}},  // quotes kept: not found
        {"RM -rf /", Intent::Execute, Reversibility::HardToReverse, {}, {}},
        {"bin/ -rf", Intent::Execute, Reversibility::HardToReverse, {}, {}},       // empty base name
        {"sudo rm -rf /", Intent::Privilege, Reversibility::HardToReverse, {}, {}},  // never unwrapped
        {"vim x", Intent::Execute, Reversibility::HardToReverse, {}, {Shell, FileRead, FileWrite}},
        {"/usr/bin/find . -delete", Intent::Search, Reversibility::Reversible, {"-delete"}, {Command, Shell}},
        {"curl -X POST url", Intent::Network, Reversibility::HardToReverse, {"-X"}, {Download, Upload, FileRead}},
        {"curl -XPOST url", Intent::Network, Reversibility::HardToReverse, {}, {Download, Upload, FileRead}},
        {"curl --data=x url", Intent::Network, Reversibility::HardToReverse, {"--data"}, {Download, Upload, FileRead}},
        {"git push origin main --force", Intent::GitMutation, Reversibility::HardToReverse, {"push"}, {}},
        {"git push --force-with-lease", Intent::GitMutation, Reversibility::HardToReverse, {"push"}, {}},
        {"git push -f --force", Intent::GitMutation, Reversibility::HardToReverse, {"push", "push"}, {}},
        {"tar --checkpoint-action=exec=sh x", Intent::Write, Reversibility::Reversible, {},
         {Command, FileRead, FileWrite}},
        {"tar --checkpoint-action=exec==sh x", Intent::Write, Reversibility::Reversible,
         {"--checkpoint-action=exec="}, {Command, FileRead, FileWrite}},
    };
    for (const Case& c : cases) {
        const SubCommandResult sub = classify(c.text);
        EXPECT_EQ(sub.command, c.text);
        EXPECT_EQ(sub.executable, std::optional<std::string>(words(c.text).executable)) << c.text;
        EXPECT_EQ(sub.intent, std::vector<Intent>{c.intent}) << c.text;
        EXPECT_EQ(sub.reversibility, c.reversibility) << c.text;
        EXPECT_EQ(flag_names(sub), c.flags) << c.text;
        EXPECT_EQ(sub.capabilities, c.capabilities) << c.text;
        EXPECT_EQ(sub.score, 0) << c.text;
    }
}

TEST(AnalyzeCommand, FlagMatchCarriesTheTableEntry) {
    // The second git entry that matches is the lease one, with its own modifier.
    const SubCommandResult sub = classify("git push --force-with-lease");
    ASSERT_EQ(sub.flags.size(), 1U);
    EXPECT_EQ(sub.flags[0], (FlagMatch{"push", 15, RF::GitHistoryDestruction,
                                       "Force push with lease, safer but still rewrites history"}));
}

TEST(AnalyzeCommand, EmptyCommandHasPlaceholderTargetAndNoName) {
    const SubCommandResult sub = analyze_command(SimpleCommand{}, nullptr, false, {});
    EXPECT_EQ(sub.command, "");
    EXPECT_FALSE(sub.executable.has_value());
    EXPECT_EQ(sub.intent, std::vector<Intent>{Intent::Execute});
    EXPECT_EQ(sub.reversibility, Reversibility::HardToReverse);
    EXPECT_EQ(sub.targets, std::vector<TargetPath>{TargetPath{}});
    EXPECT_TRUE(sub.flags.empty());
    EXPECT_TRUE(sub.capabilities.empty());
    EXPECT_TRUE(sub.risk_factors.empty());
}

TEST(AnalyzeCommand, TargetsFromArgumentsThenRedirections) {
    struct Case {
        SimpleCommand command;
        std::vector<TargetPath> expected;
    };
    const auto t = [](std::string path, PathScope scope, Sensitivity sensitivity) {
        return TargetPath{std::move(path), scope, sensitivity};
    };
    using PS = PathScope;
    using SE = Sensitivity;
    SimpleCommand redirected = words("echo hi");
    redirected.text = "echo hi > out.txt";
    redirected.redirections = {Redirection{"out.txt"}, Redirection{""}};
    SimpleCommand mixed = words("cat ./a - -- * *.txt /etc/passwd");
    mixed.text = "cat ./a - -- * *.txt /etc/passwd < ~";
    mixed.redirections = {Redirection{"~"}};
    const Case cases[] = {
        {words("cat notes.txt"), {TargetPath{}}},
        {words("cat ./notes.txt"), {t("./notes.txt", PS::SingleFile, SE::Normal)}},
        {words("cat dir/notes.txt"), {t("dir/notes.txt", PS::SingleFile, SE::Normal)}},
        {words("cat .env"), {t(".env", PS::SingleFile, SE::Secrets)}},
        {words("cat \"/etc/passwd\""), {t("\"/etc/passwd\"", PS::SingleFile, SE::Normal)}},
        {words("rm -rf /"), {t("/", PS::Root, SE::Normal)}},
        {redirected, {t("out.txt", PS::SingleFile, SE::Normal)}},
        {mixed,
         {t("./a", PS::SingleFile, SE::Normal), t("*", PS::SingleFile, SE::Normal), t("/etc/passwd", PS::System, SE::System),
          t("~", PS::Home, SE::Normal)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(analyze_command(c.command, nullptr, false, {}).targets, c.expected) << c.command.text;
}

TEST(AnalyzeCommand, ProtectedPathsOfTheContextComeFirst) {
    AnalysisContext context;
    context.protected_paths = {"nothing-here", "secret"};
    const auto sensitivity = [&](std::string_view text, const AnalysisContext* ctx) {
        return classify(text, ctx).targets.at(0).sensitivity;
    };
    EXPECT_EQ(sensitivity("cat ./my-secret-file", &context), Sensitivity::Protected);
    EXPECT_EQ(sensitivity("cat ./secret/.env", &context), Sensitivity::Protected);  // not "secrets"
    EXPECT_EQ(sensitivity("cat ./my-secret-file", nullptr), Sensitivity::Normal);
    EXPECT_EQ(sensitivity("cat ./.env", &context), Sensitivity::Secrets);
    context.protected_paths = {""};  // occurs in every text
    EXPECT_EQ(sensitivity("cat ./anything", &context), Sensitivity::Protected);
    EXPECT_EQ(classify("ls", &context).targets, std::vector<TargetPath>{TargetPath{}});  // placeholder untouched
}

TEST(AnalyzeCommand, RiskFactorsFlagsThenPatternsThenAnomalies) {
    const std::vector<ParseAnomaly> all_anomalies = {{AnomalyKind::ControlCharacters, {}},
                                                     {AnomalyKind::UnicodeWhitespace, {}},
                                                     {AnomalyKind::AnsiCQuoting, {}},
                                                     {AnomalyKind::ParseError, kErrorNodesMessage}};
    struct Case {
        std::string_view text;
        bool is_zsh;
        std::vector<ParseAnomaly> anomalies;
        Factors expected;
    };
    const Case cases[] = {
        // Flag factors keep their repeats; pattern factors are added once.
        {"rm -rf -fr x", false, {}, {RF::RecursiveDelete, RF::RecursiveDelete}},
        {"rm -rf -fr $(x) `y`", false, {}, {RF::RecursiveDelete, RF::RecursiveDelete, RF::CommandSubstitution}},
        {"find . -exec rm {} \\;", false, {}, {RF::CommandExecution, RF::ShellInjection}},
        {"find . -exec eval x", false, {}, {RF::CommandExecution}},  // eval_usage adds nothing new
        {"echo ${IFS}x", false, {}, {RF::ShellInjection}},
        // Zsh rules only when the switch is on, after the injection rules.
        {"zmodload zsh/system $(x)", true, {}, {RF::CommandSubstitution, RF::ZshModuleLoading}},
        {"zmodload zsh/system $(x)", false, {}, {RF::CommandSubstitution}},
        // Anomalies last, once each; a parse error adds nothing.
        {"ls", false, all_anomalies, {RF::ShellInjection, RF::ObfuscatedCommand}},
        {"ls", false, {{AnomalyKind::ParseError, kNoTreeMessage}}, {}},
        {"echo $'a'", false, all_anomalies, {RF::ObfuscatedCommand, RF::ShellInjection}},
    };
    for (const Case& c : cases) {
        AnalysisContext context;
        context.is_zsh = c.is_zsh;
        EXPECT_EQ(classify(c.text, &context, c.is_zsh, c.anomalies).risk_factors, c.expected) << c.text;
    }
}

// A record whose six additive parts are fixed by hand.
SubCommandResult record(std::vector<Intent> intents, Reversibility reversibility,
                        std::vector<TargetPath> targets = {TargetPath{}}, std::vector<std::int8_t> modifiers = {}) {
    SubCommandResult sub;
    sub.intent = std::move(intents);
    sub.reversibility = reversibility;
    sub.targets = std::move(targets);
    for (const std::int8_t m : modifiers) sub.flags.push_back(FlagMatch{"x", m, RF::Write, "x"});
    return sub;
}

std::uint8_t score_of(SubCommandResult sub, const AnalysisContext* context, std::uint8_t pattern_weight = 0) {
    score_command(sub, context, pattern_weight);
    return sub.score;
}

TEST(ScoreCommand, SumsTheSixParts) {
    const AnalysisContext empty;  // every path earns 0 context points
    AnalysisContext project;
    project.cwd = "/p";
    project.project_root = "/p";
    const auto path = [](std::string p, PathScope scope = PathScope::SingleFile,
                         Sensitivity sensitivity = Sensitivity::Normal) {
        return TargetPath{std::move(p), scope, sensitivity};
    };
    using enum Intent;
    using enum Reversibility;
    struct Case {
        const char* name;
        SubCommandResult sub;
        const AnalysisContext* context;
        int expected;
    };
    const Case cases[] = {
        {"unnamed, no context: 50 + 5 + 5", record({Execute}, HardToReverse), nullptr, 60},
        {"unnamed, context: 50 + 5 + 0", record({Execute}, HardToReverse), &empty, 55},
        {"ls: 0 - 10 + 5 clamps to 0", record({Info}, Reversible), nullptr, 0},
        {"no intent counts 0: -10 + 5", record({}, Reversible), nullptr, 0},
        {"highest intent: 45 + 5 + 5", record({Read, Delete}, HardToReverse), nullptr, 55},
        // Read (10) and reversible (-10) cancel; the empty context adds 0.
        {"scope directory", record({Read}, Reversible, {path("d", PathScope::Directory)}), &empty, 5},
        {"scope recursive", record({Read}, Reversible, {path("d", PathScope::DirectoryRecursive)}), &empty, 15},
        {"scope system", record({Read}, Reversible, {path("/etc", PathScope::System)}), &empty, 25},
        {"scope home", record({Read}, Reversible, {path("~", PathScope::Home)}), &empty, 30},
        {"sensitivity config", record({Read}, Reversible, {path("a", PathScope::None, Sensitivity::Config)}), &empty, 10},
        {"sensitivity system", record({Read}, Reversible, {path("a", PathScope::None, Sensitivity::System)}), &empty, 20},
        {"sensitivity protected", record({Read}, Reversible, {path("a", PathScope::None, Sensitivity::Protected)}), &empty, 25},
        {"largest scope and largest sensitivity, from different targets: 40 + 25",
         record({Read}, Reversible, {path("/", PathScope::Root), path(".env", PathScope::SingleFile, Sensitivity::Secrets)}),
         &empty, 65},
        {"signed flag sum: 45 + 15 + 30 - 10", record({Delete}, Irreversible, {TargetPath{}}, {30, -10}), &empty, 80},
        {"irreversible: 45 + 15", record({Delete}, Irreversible), &empty, 60},
        // Context points: the best path, judged with the first intent.
        {"paths without context earn 5: 10 - 10 + 5", record({Read}, Reversible, {path("a")}), nullptr, 5},
        {"inside the project, build output: 45 + 15 - 25",
         record({Delete}, Irreversible, {path("./build/a")}), &project, 35},
        {"best of two paths: 45 + 15 - 10", record({Delete}, Irreversible, {path("./build/a"), path("./src/b")}),
         &project, 50},
        {"first intent delete outside the project: 45 + 5 + 20",
         record({Delete, Read}, HardToReverse, {path("/x")}), &project, 70},
        {"first intent read outside the project: 45 + 5 + 0",
         record({Read, Delete}, HardToReverse, {path("/x")}), &project, 50},
        {"no intent judges paths as info: 0 + 5 + 0", record({}, HardToReverse, {path("/x")}), &project, 5},
        {"the placeholder beside a path is no path: 45 + 15 - 25",
         record({Delete}, Irreversible, {TargetPath{}, path("./build/a")}), &project, 35},
        {"everything at once clamps to 100: 45 + 40 + 25 + 30 + 15 + 5",
         record({Delete}, Irreversible, {path("/", PathScope::Root, Sensitivity::Secrets)}, {30}), nullptr, 100},
    };
    for (const Case& c : cases) EXPECT_EQ(score_of(c.sub, c.context), c.expected) << c.name;
}

TEST(ScoreCommand, CombinesBaseAndPatternScores) {
    const AnalysisContext empty;
    // Info (0), reversible (-10), placeholder target, empty context (0): the
    // base score is the flag modifier minus 10.
    const auto with_base = [](int base) {
        return record({Intent::Info}, Reversibility::Reversible, {TargetPath{}},
                      {static_cast<std::int8_t>(base + 10)});
    };
    struct Case {
        int base;
        std::uint8_t pattern;
        int expected;
    };
    const Case cases[] = {
        {30, 40, 47},   // 40 + 30/4
        {40, 30, 47},   // 40 + 30/4
        {20, 40, 40},   // base below 21: the larger alone
        {40, 20, 40},   // pattern below 21
        {21, 21, 26},   // 21 + 21/4
        {23, 55, 60},   // 55 + 23/4 rounds down
        {100, 55, 100}, // 100 + 13, clamped
        {-10, 30, 30},
        {-10, 0, 0},
        {60, 0, 60},
    };
    for (const Case& c : cases)
        EXPECT_EQ(score_of(with_base(c.base), &empty, c.pattern), c.expected) << c.base << " / " << int(c.pattern);
}

TEST(ScoreCommand, MatchesPatternsOnTheRecordedTextWithZshOnlyFromTheContext) {
    AnalysisContext bash;
    AnalysisContext zsh;
    zsh.is_zsh = true;
    // Unnamed command, context: base 55. "zmodload zsh/system" weighs 60 as
    // a zsh rule; "$(x)" weighs 40 as an injection rule.
    const auto scored = [](std::string text, const AnalysisContext* context) {
        SubCommandResult sub = record({Intent::Execute}, Reversibility::HardToReverse);
        sub.command = std::move(text);
        score_command(sub, context);
        return int(sub.score);
    };
    EXPECT_EQ(scored("zmodload zsh/system", &zsh), 60 + 55 / 4);
    EXPECT_EQ(scored("zmodload zsh/system", &bash), 55);
    EXPECT_EQ(scored("zmodload zsh/system", nullptr), 60);  // base 60, no zsh rules
    EXPECT_EQ(scored("echo $(x)", &bash), 55 + 40 / 4);
    EXPECT_EQ(scored("echo $(x)", nullptr), 60 + 40 / 4);
}

TEST(ScoreCommand, ReusingThePatternWeightGivesTheSameScore) {
    AnalysisContext zsh;
    zsh.is_zsh = true;
    for (const std::string_view text :
         {"ls", "cat .env", "rm -rf /", "cat .env $(x)", "zmodload zsh/system", "echo {a,b} | bash", "sudo rm -rf /"}) {
        for (const AnalysisContext* context : {static_cast<const AnalysisContext*>(nullptr), static_cast<const AnalysisContext*>(&zsh)}) {
            const bool is_zsh = context != nullptr;
            std::uint8_t weight = 0;
            SubCommandResult once = analyze_command(words(text), context, is_zsh, {}, weight);
            SubCommandResult twice = analyze_command(words(text), context, is_zsh, {});
            EXPECT_EQ(once, twice) << text;
            score_command(once, context, weight);
            score_command(twice, context);
            EXPECT_EQ(once.score, twice.score) << text << (is_zsh ? " (zsh)" : "");
        }
    }
}

TEST(ScoreCommand, DocumentedScores) {
    struct Case {
        std::string_view text;
        int expected;
    };
    const Case cases[] = {
        {"ls", 0},                // 0 - 10 + 5
        {"rm -rf /", 100},        // 45 + 40 + 0 + 30 + 15 + 5 = 135
        {"cat .env", 30},         // 10 + 0 + 25 + 0 - 10 + 5
        {"sudo rm -rf /", 100},   // 55 + 40 + 0 + 0 + 5 + 5 = 105
        {"cat .env $(x)", 47},    // base 30, pattern 40: 40 + 30/4
        {"cat notes.txt", 5},     // 10 - 10 + 5 (no path: 5 without a context)
        {"vim x", 60},            // unlisted: 50 + 5 + 5 (the bare word x is no target)
    };
    for (const Case& c : cases) {
        SubCommandResult sub = classify(c.text);
        score_command(sub, nullptr);
        EXPECT_EQ(sub.score, c.expected) << c.text;
    }
}

}  // namespace
}  // namespace quorvane
