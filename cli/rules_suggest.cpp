// quorvane rules suggest: allow rules from the audit log. The commands the
// hook asked about for want of understanding or by score are grouped by
// tool and subcommand; each group becomes an allow pattern, ranked by how
// many of those asks it would have removed. A pattern is never proposed when
// it would cover a command the log shows denied or a spelling of the
// project's dangerous list; the exact spellings are proposed instead.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "agent_clients.hpp"
#include "cli.hpp"
#include "quorvane/analysis.hpp"
#include "quorvane/decision.hpp"
#include "quorvane/policy.hpp"

namespace quorvane::cli {
namespace {

// Turns an audit log of past decisions into proposed allow rules, and can add them to the user's
// rules file. run_rules hands over to run_suggest, which has read_log sort the log into a
// LogTally, suggest group the asks and test patterns against them, and suggestion_text print the
// outcome; write_rules follows when --write is given. One Decider serves the whole run: it keeps
// the rules loaded for each pair of cwd and project root, and candidate patterns are tried through
// it as extra rules before they are proposed. The groups refer to asks by their index in the
// tally, so its order must not change in between.
constexpr int kRulesDone = 0;
constexpr int kRulesFailed = 1;
constexpr int kRulesUsage = 2;

constexpr std::string_view kRulesHelp =
    "usage: quorvane rules suggest [--log FILE] [--min N] [--write]\n"
    "\n"
    "Reads the hook's audit log (--log; else QUORVANE_LOG; else\n"
    "$XDG_STATE_HOME/quorvane/audit.jsonl or ~/.local/state/quorvane/audit.jsonl)\n"
    "and proposes allow rules for the commands it asked about by score, grouped\n"
    "by tool and subcommand (\"npm test *\"), ranked by how many of those asks\n"
    "they would have removed (at least --min, default 2), as TOML with the\n"
    "counts as comments. Asks a guard made, and commands that were denied, get\n"
    "no rule; nor does a pattern that would also allow a command the log shows\n"
    "denied or a spelling of the project's list of dangerous commands (the\n"
    "exact spellings asked are proposed instead, as they are for interpreters,\n"
    "shells, wrappers and tools that copy, move, delete or fetch files, a tool\n"
    "used without its subcommand and a package manager's bare name). A runner\n"
    "gets a rule with the command it runs (\"uv run pytest *\", never \"uv run *\");\n"
    "a package fetched to run, a command line or one on another host only the\n"
    "exact spelling. Publishing and installing for the whole system get none.\n"
    "Each rule's comment shows what it would have allowed and names what its\n"
    "\"*\" never covers. Each command is decided again\n"
    "with its logged cwd and project root under the rules files as they are now.\n"
    "--write adds the rules to the allow list of the user's rules file\n"
    "(~/.config/quorvane/rules.toml), after printing the change as a diff; the\n"
    "old file is kept as rules.toml.quorvane-backup.\n"
    "Exit status: 0 done, 1 the log or the rules file could not be used, 2 a\n"
    "usage error.\n"
    "\n"
    "quorvane rules allow PATTERN [--project] adds one rule (see its --help).\n";

// The rules of an ask that an allow rule can answer: the score threshold and
// a tool without a model or a use its model does not understand. Other
// guards, flows and nested code ask for reasons an allow rule does not remove.
constexpr std::string_view kSuggestableAskRules[] = {"allow-up-to", "guard:unknown-tool", "guard:not-understood"};

// Applied at two points: read_log sorts logged asks by the rule the log names, and suggest checks
// the rule that each sub-command gets when it is decided again. An ask can pass the first test and
// fail the second if the rules files have changed since.
bool suggestable_ask(std::string_view rule) {
    return std::find(std::begin(kSuggestableAskRules), std::end(kSuggestableAskRules), rule) !=
           std::end(kSuggestableAskRules);
}

// Tools whose first words after the name choose what they do: the pattern
// keeps that many words ("npm test *", "gh pr view *"). Used without one
// (pnpm --filter web test), only the exact spelling is proposed, and so is
// the bare name of a package manager (pnpm alone installs; "pnpm *" would
// publish and install for the system too): its scripts get a rule each.
struct SubcommandTool {
    std::string_view name;
    unsigned words;
    bool bare_widens = false;  // "make *" for make alone
};
constexpr SubcommandTool kSubcommandTools[] = {
    {"apt", 1},     {"bun", 1},     {"bundle", 1},  {"cargo", 1},  {"composer", 1}, {"deno", 1},
    {"docker", 2},  {"dotnet", 1},  {"gh", 2},      {"git", 1},    {"go", 1},       {"gradle", 1, true},
    {"helm", 1},    {"kubectl", 1}, {"make", 1, true}, {"mvn", 1, true}, {"npm", 1}, {"npx", 1},
    {"pip", 1},     {"pip3", 1},    {"pnpm", 1},    {"poetry", 1}, {"rake", 1, true}, {"rustup", 1},
    {"terraform", 1}, {"uv", 1},    {"yarn", 1},
};

// Tools that run code, move or delete files, or reach hosts as their
// arguments say, without a subcommand to narrow that down: "python *" or
// "cp *" would allow anything they can do, so only the exact spellings
// asked are proposed for them.
constexpr std::string_view kExactOnlyTools[] = {
    "awk",   "bash",  "chmod", "chown",   "cp",     "curl",    "dash",   "dd",    "doas",   "env",
    "eval",  "exec",  "find",  "install", "kill",   "killall", "ksh",    "ln",    "lua",    "mv",
    "nc",    "nice",  "node",  "nohup",   "perl",   "php",     "pkill",  "python", "python2", "python3",
    "rm",    "rsync", "ruby",  "scp",     "sed",    "sh",      "source", "ssh",   "sudo",   "tee",
    "timeout", "truncate", "wget", "xargs", "zsh",
};

struct SuggestOptions {
    std::optional<std::string> log;
    std::size_t min = 2;
    bool write = false;
};

// The two paths stay empty when the log record lacks them or holds something other than a string.
// covers_any relies on a missing cwd to know that it must borrow another command's place.
struct LoggedCommand {
    std::string command;
    std::optional<std::string> cwd;
    std::optional<std::string> project_root;
};

// Each line that is not empty adds one to events and then lands in exactly one of the other five,
// so events equals unreadable, allowed and guarded_asks plus the sizes of asked and denied.
struct LogTally {
    std::size_t events = 0;
    std::size_t unreadable = 0;
    std::size_t allowed = 0;
    std::size_t guarded_asks = 0;
    std::vector<LoggedCommand> asked;   // by score
    std::vector<LoggedCommand> denied;
};

LogTally read_log(std::istream& in) {
    LogTally tally;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        ++tally.events;
        nlohmann::json record;
        try {
            record = nlohmann::json::parse(line);
        } catch (const nlohmann::json::exception&) {
            ++tally.unreadable;
            continue;
        }
        // One lookup covers three misses: a record that is not an object, a missing key, and a
        // value that is not a string. A line such as [1] is valid JSON but gives no command, so it
        // is counted as unreadable rather than ending the run.
        const auto text = [&](const char* key) -> std::optional<std::string> {
            const auto it = record.is_object() ? record.find(key) : record.end();
            if (it == record.end() || !it->is_string()) return std::nullopt;
            return it->get<std::string>();
        };
        const auto command = text("command");
        const auto decision = text("decision");
        if (!command || !decision) {
            ++tally.unreadable;
            continue;
        }
        LoggedCommand logged{*command, text("cwd"), text("project_root")};
        // An ask logged without a rule gets the empty string, which suggestable_ask does not
        // accept, so it is counted among the guarded asks and leads to no proposal.
        const std::string rule = text("rule").value_or("");
        if (*decision == "allow") {
            ++tally.allowed;
        } else if (*decision == "deny") {
            tally.denied.push_back(std::move(logged));
        } else if (suggestable_ask(rule)) {
            tally.asked.push_back(std::move(logged));
        } else {
            ++tally.guarded_asks;
        }
    }
    return tally;
}

// Splits at white space alone and knows nothing of shell quotes: echo "a b" becomes the three
// words echo, "a and b". Rejoining the words with join turns each run of spaces or line breaks
// into one space.
std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    std::istringstream in{std::string(text)};
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

// A count beyond the number of words is cut to it, so callers may pass words.size() to get the
// whole command.
std::string join(const std::vector<std::string>& words, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count && i < words.size(); ++i) {
        if (i > 0) out.push_back(' ');
        out.append(words[i]);
    }
    return out;
}

// A word that names a subcommand: lower-case letters, digits, '-', '_', ':'.
bool plain_word(std::string_view word) {
    // The first character has to be a letter, which keeps options such as --silent and numbers
    // such as 12 from being taken for a subcommand.
    return !word.empty() && word.front() >= 'a' && word.front() <= 'z' &&
           word.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_:") == std::string_view::npos;
}

// Uses no allow rule is ever proposed for, not even spelled out: they
// publish, install for the whole system, or remove what others installed.
// A row is the tool and its subcommand words; a spelling holding any of
// the words after "|" counts too (npm install -g).
struct NeverProposed {
    std::string_view words;   // "npm publish"; a tool alone: any of its subcommands with the flags below
    std::string_view flags;   // " -g --global " words that make it one; empty: the words alone do
    std::string_view reason;
};
constexpr NeverProposed kNeverProposed[] = {
    {"npm publish", "", "publishes a package"},      {"npm unpublish", "", "removes a published package"},
    {"pnpm publish", "", "publishes a package"},     {"yarn publish", "", "publishes a package"},
    {"yarn npm", "", "publishes or changes a registry's packages"},
    {"bun publish", "", "publishes a package"},      {"cargo publish", "", "publishes a crate"},
    {"cargo yank", "", "changes a published crate"}, {"poetry publish", "", "publishes a package"},
    {"uv publish", "", "publishes a package"},       {"twine upload", "", "publishes a package"},
    {"gem push", "", "publishes a gem"},             {"docker push", "", "publishes an image"},
    {"gh release", "", "publishes a release"},       {"yarn global", "", "installs for the whole system"},
    {"npm", " -g --global --location=global ", "installs for the whole system"},
    {"pnpm", " -g --global ", "installs for the whole system"},
    {"cargo install", "", "installs for the whole system"},
    {"uv tool", " install ", "installs for the whole system"},
    {"pip", " --user --break-system-packages ", "installs outside the project"},
    {"pip3", " --user --break-system-packages ", "installs outside the project"},
};

// Why no rule is proposed for the spelling, or nothing.
std::optional<std::string_view> never_proposed(const std::vector<std::string>& words) {
    for (const NeverProposed& row : kNeverProposed) {
        const std::vector<std::string> wanted = words_of(row.words);
        if (words.size() < wanted.size() || !std::equal(wanted.begin(), wanted.end(), words.begin())) continue;
        if (row.flags.empty()) return row.reason;
        for (std::size_t k = wanted.size(); k < words.size(); ++k)
            if (row.flags.find(" " + words[k] + " ") != std::string_view::npos) return row.reason;
    }
    return std::nullopt;
}

// The group pattern of a sub-command: the tool and its subcommand words
// ("npm test *"), python's -m module ("python3 -m pytest *"), a runner with
// the command it runs ("uv run pytest *", "pnpm exec vitest *"), else the
// tool ("pytest *"); the words as written for the tools of kExactOnlyTools,
// a tool with subcommands used without one (pnpm --filter x test), and a
// runner whose command is one of those; empty when the sub-command does not
// start with its executable as written (an allow rule can never match it)
// or is never proposed.
std::string group_pattern(const std::vector<std::string>& words, const std::optional<std::string>& executable) {
    if (words.empty() || !executable || words.front() != *executable) return {};
    if (never_proposed(words)) return {};
    const std::string& tool = words.front();
    if (tool.find('/') != std::string::npos || tool.find('=') != std::string::npos) return {};
    const bool exact_only =
        std::find(std::begin(kExactOnlyTools), std::end(kExactOnlyTools), tool) != std::end(kExactOnlyTools);
    if (exact_only) return join(words, words.size());
    // A runner: its words, then the pattern of the command it runs; a
    // command line, one on another host, a package fetched to run: as written.
    if (const std::optional<RunnerCommand> runner = runner_command(words)) {
        if (runner->spelled_out_only) return join(words, words.size());
        const std::vector<std::string> inner(words.begin() + static_cast<std::ptrdiff_t>(runner->first_word), words.end());
        const std::string pattern = group_pattern(inner, inner.front());
        if (pattern.empty()) return {};
        if (!pattern.ends_with(" *")) return join(words, words.size());
        return join(words, runner->first_word) + " " + pattern;
    }
    std::size_t keep = 1;
    bool exact_without_subcommand = false;
    for (const SubcommandTool& row : kSubcommandTools) {
        if (row.name != tool) continue;
        exact_without_subcommand = words.size() > 1 || !row.bare_widens;
        while (keep <= row.words && keep < words.size() && plain_word(words[keep])) ++keep;
    }
    if (tool.starts_with("python") && words.size() > 2 && words[1] == "-m" && plain_word(words[2])) keep = 3;
    else if (keep == 1 && exact_without_subcommand)
        return join(words, words.size());
    return join(words, keep) + " *";
}

// What a proposed pattern never allows, for its comment: the options its
// "*" does not cover that the stretch table names for the tool, and the
// rest in a word.
std::string never_allows(std::string_view pattern) {
    const std::vector<std::string> words = words_of(pattern);
    if (words.size() < 2 || words.back() != "*") return {};
    std::string tool = words.front();
    std::size_t first = 1;
    // The tool whose options the "*" covers: a runner's command, python -m's module.
    const std::vector<std::string> spelled(words.begin(), words.end() - 1);
    const std::optional<RunnerCommand> runner = runner_command(spelled);
    if (runner) {
        first = runner->first_word;
        tool = words[first];
        ++first;
    } else if (tool.starts_with("python") && words.size() > 3 && words[1] == "-m") {
        tool = words[2];
        first = 3;
    }
    const std::string subcommand = first + 1 < words.size() ? words[first] : std::string();
    std::string options;
    const std::vector<std::string_view> names = options_never_covered(tool, subcommand);
    for (std::size_t k = 0; k < names.size() && k < 4; ++k) options += (k > 0 ? ", " : "") + std::string(names[k]);
    if (names.size() > 4) options += ", ...";
    std::string text = "never ";
    if (runner) text += "another command than " + tool + ", ";
    if (!options.empty()) text += options + ", ";
    text += "options that run programs or load code, paths outside the project or to secrets";
    return text;
}

// A word that a pattern cannot hold: the pattern splits at white space and
// its last word "*" means any further words.
bool pattern_safe(const std::vector<std::string>& words) {
    return !words.empty() && words.back() != "*";
}

// Context and rules belong together, because the rules were loaded for this very context; pairing
// them with another place would decide a command under the wrong project's rules.
struct DecisionSetting {
    AnalysisContext context;
    DecisionRules rules;
};

// Decides and analyses commands as if they were run at the place where they were logged. Rules are
// loaded on the first use of a place and reused after that, so all candidates in a run are
// measured against the same rules.
class Decider {
public:
    explicit Decider(std::string home) : home_(std::move(home)) {}

    const DecisionSetting& setting(const LoggedCommand& logged) {
        // The NUL byte keeps the two paths apart, as a path cannot contain one. Without it, cwd
        // "/a" with root "/b/c" and cwd "/a/b" with root "/c" would share the key "/a/b/c" and so
        // the same rules.
        const std::string key = logged.cwd.value_or("") + '\0' + logged.project_root.value_or("");
        auto it = settings_.find(key);
        if (it == settings_.end()) {
            // The cwd and project root are filled in first because load_decision_rules is handed
            // this context.
            DecisionSetting setting;
            setting.context.cwd = logged.cwd;
            setting.context.project_root = logged.project_root;
            home_from_environment(setting.context);  // as the hook that logged it
            setting.rules = load_decision_rules(&setting.context, home_.empty() ? nullptr : home_.c_str(), nullptr);
            it = settings_.emplace(key, std::move(setting)).first;
        }
        // The reference stays valid when later places are added, since std::map does not move its
        // elements on insertion. A container that does would break callers that hold on to a
        // setting.
        return it->second;
    }

    DecisionResult decide_with(const LoggedCommand& logged, std::string_view command,
                               const std::vector<std::string>& extra_allows) {
        const DecisionSetting& place = setting(logged);
        DecisionPolicy policy;
        // Works on a copy, so the extra patterns last for this one call and the cached rules stay
        // as they were loaded. That lets suggest compare a decision with and without a pattern by
        // calling twice.
        policy.rules = place.rules.policy;
        for (const std::string& pattern : extra_allows)
            policy.rules.rules.push_back(PolicyRule{RuleAction::Allow, RuleLayer::User, pattern, "suggested"});
        return decide(command, &place.context, place.rules.analysis ? &*place.rules.analysis : nullptr, policy);
    }

    AnalysisResult analysis(const LoggedCommand& logged, std::string_view command) {
        const DecisionSetting& place = setting(logged);
        return analyze(command, &place.context, place.rules.analysis ? &*place.rules.analysis : nullptr);
    }

    // Covers just the places that have been used so far, so it has to be asked after suggest has
    // gone through the log. The set names a file once even when many places share it.
    std::set<std::string> broken_files() const {
        std::set<std::string> files;
        for (const auto& [key, place] : settings_)
            files.insert(place.rules.policy.broken_files.begin(), place.rules.policy.broken_files.end());
        return files;
    }

private:
    std::string home_;
    std::map<std::string, DecisionSetting> settings_;
};

struct Group {
    std::string pattern;
    // A set, so that a command holding the same tool twice still counts as one ask for the group.
    std::set<std::size_t> asks;  // indices into the asked commands
    std::map<std::string, std::size_t> spellings;  // sub-command text -> asks
    std::map<std::string, std::set<std::size_t>> spelling_asks;
    // Zero until suggest has decided all asks with every candidate in force. It can be lower than
    // asks.size(), as some commands still ask or are denied for another reason.
    std::size_t removed = 0;
    std::string note;
};

// Whether an allow of `pattern` would cover one of the commands: a
// sub-command it matches and does not stretch to, or a command it would
// turn into an allow.
bool covers_any(Decider& decider, const std::string& pattern, const std::vector<LoggedCommand>& commands,
                const LoggedCommand& place) {
    // The text up to the first space is the tool name, for patterns ending in " *" and for exact
    // spellings alike; a pattern of one word is used whole.
    const std::string tool = pattern.substr(0, pattern.find(' '));
    for (const LoggedCommand& logged : commands) {
        // A cheap test that spares the analysis of commands whose text does not contain the tool's
        // name at all.
        if (logged.command.find(tool) == std::string::npos) continue;
        // The dangerous list carries no cwd, so its commands are judged at the place of the ask
        // that first formed the group. Logged denials keep their own place when they have one.
        const LoggedCommand& where = logged.cwd ? logged : place;
        const std::string stretched = "allow-stretched:" + pattern;
        for (const SubCommandResult& sub : decider.analysis(where, logged.command).sub_commands) {
            if (!exact_pattern_matches(pattern, sub.command, sub.executable)) continue;
            // A match the rule cannot stretch to (an option that runs
            // programs, a path outside the project, ...) is not covered.
            const std::vector<TraceEntry> trace = decider.decide_with(where, sub.command, {pattern}).trace;
            if (std::none_of(trace.begin(), trace.end(), [&](const TraceEntry& e) { return e.rule == stretched; }))
                return true;
        }
        // Catches what the loop over sub-commands does not: a command that as a whole turns into
        // an allow because of the pattern. The second call is needed because a command already
        // allowed without the pattern says nothing against it.
        if (decider.decide_with(where, logged.command, {pattern}).decision == Decision::Allow &&
            decider.decide_with(where, logged.command, {}).decision != Decision::Allow)
            return true;
    }
    return false;
}

struct Suggestions {
    std::vector<Group> rules;  // ranked
    std::size_t removed = 0;   // asks all of them remove together
};

Suggestions suggest(const LogTally& tally, Decider& decider, std::size_t min) {
    std::vector<LoggedCommand> dangerous;
    for (std::string& command : commands_of_list(dangerous_commands_text()))
        dangerous.push_back(LoggedCommand{std::move(command), std::nullopt, std::nullopt});

    // Group the sub-commands that ask on their own.
    std::map<std::string, Group> groups;
    // Holds the first ask seen for each pattern; emplace leaves an existing entry alone, so later
    // asks from other directories do not replace it.
    std::map<std::string, LoggedCommand> group_place;
    for (std::size_t index = 0; index < tally.asked.size(); ++index) {
        const LoggedCommand& logged = tally.asked[index];
        for (const SubCommandResult& sub : decider.analysis(logged, logged.command).sub_commands) {
            // Each part is decided by itself, so in "cd src && npm test" a part that is allowed
            // already adds no group. Only the parts that ask on their own need a rule.
            const DecisionResult alone = decider.decide_with(logged, sub.command, {});
            if (alone.decision != Decision::Ask || !suggestable_ask(alone.rule)) continue;
            const std::string pattern = group_pattern(words_of(sub.command), sub.executable);
            if (pattern.empty()) continue;
            Group& group = groups[pattern];
            group.pattern = pattern;
            group_place.emplace(pattern, logged);
            // An ask adds to the spelling counts once per group, under the first of its spellings
            // met: "npm test a && npm test b" adds one to "npm test a". The counts therefore speak
            // of asks, not of sub-commands.
            if (group.asks.insert(index).second) ++group.spellings[sub.command];
            group.spelling_asks[sub.command].insert(index);
        }
    }

    // Refused patterns fall back to their exact spellings.
    std::vector<Group> candidates;
    for (auto& [pattern, group] : groups) {
        const LoggedCommand& place = group_place.at(pattern);
        if (!pattern.ends_with(" *") && !pattern_safe(words_of(pattern))) continue;
        // Denials from the log and the dangerous list are tested alike, and one hit in either
        // refuses the wide pattern. The exact spellings below go through the same two tests, so a
        // narrow pattern gets no exemption.
        const bool refused = covers_any(decider, pattern, tally.denied, place) ||
                             covers_any(decider, pattern, dangerous, place);
        if (!refused) {
            // The group is moved out whole, so nothing after this may read it; the continue keeps
            // the fallback below to refused groups.
            candidates.push_back(std::move(group));
            continue;
        }
        for (const auto& [spelling, count] : group.spellings) {
            const std::vector<std::string> words = words_of(spelling);
            const std::string exact = join(words, words.size());
            if (!pattern_safe(words) || covers_any(decider, exact, tally.denied, place) ||
                covers_any(decider, exact, dangerous, place))
                continue;
            Group narrow;
            narrow.pattern = exact;
            narrow.spellings[spelling] = count;
            // Each narrow rule takes over just the asks that contained its own spelling, so its
            // count later reflects that spelling and not the whole refused group.
            narrow.asks = group.spelling_asks[spelling];
            narrow.note = "\"" + pattern + "\" would also allow a denied or dangerous command";
            candidates.push_back(std::move(narrow));
        }
    }

    // Which asks all of them remove together, and each one's share.
    std::vector<std::string> all;
    // All candidates are tried together because a command may need several of them. "npm test &&
    // make lint" turns into an allow only with both "npm test *" and "make lint *" present; tried
    // one by one, neither would appear to remove the ask.
    for (const Group& group : candidates) all.push_back(group.pattern);
    std::vector<bool> removed(tally.asked.size(), false);
    Suggestions out;
    for (std::size_t index = 0; index < tally.asked.size(); ++index) {
        const LoggedCommand& logged = tally.asked[index];
        removed[index] = decider.decide_with(logged, logged.command, all).decision == Decision::Allow;
    }
    for (Group& group : candidates) {
        // An ask that needed two rules counts for both of them, so the counts of the rules can add
        // up to more than the total in Suggestions::removed, which counts each ask once.
        for (const std::size_t index : group.asks) group.removed += removed[index] ? 1 : 0;
        // The lower bound of 1 holds even for a minimum of 0: a rule that would remove no ask is
        // not worth proposing.
        if (group.removed >= std::max<std::size_t>(min, 1)) out.rules.push_back(std::move(group));
    }
    // Ties are broken by the pattern, which no two candidates from different groups need share, so
    // the same log and rules give the same order on every run.
    std::sort(out.rules.begin(), out.rules.end(), [](const Group& a, const Group& b) {
        if (a.removed != b.removed) return a.removed > b.removed;
        return a.pattern < b.pattern;
    });
    // The total with only the rules that are proposed.
    all.clear();
    for (const Group& group : out.rules) all.push_back(group.pattern);
    for (std::size_t index = 0; index < tally.asked.size(); ++index) {
        const LoggedCommand& logged = tally.asked[index];
        if (!out.rules.empty() && decider.decide_with(logged, logged.command, all).decision == Decision::Allow)
            ++out.removed;
    }
    return out;
}

// A JSON string literal also reads as a TOML basic string: quotes, backslashes and control
// characters below 0x20 are escaped in a form both share. The explicit std::string makes the text
// a JSON string value instead of having it parsed.
std::string toml_string(std::string_view text) {
    nlohmann::json value = std::string(text);
    return value.dump();
}

// The rule lines, one per rule with its counts as a comment.
std::string rule_lines(const Suggestions& suggestions) {
    std::string out;
    for (const Group& group : suggestions.rules) {
        std::string comment = std::to_string(group.removed) + (group.removed == 1 ? " ask" : " asks");
        std::vector<std::pair<std::size_t, std::string>> spellings;
        for (const auto& [spelling, count] : group.spellings) spellings.emplace_back(count, spelling);
        std::sort(spellings.begin(), spellings.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        std::string shown;
        for (std::size_t i = 0; i < spellings.size() && i < 3; ++i)
            shown += (i > 0 ? ", " : "") + printable_message(spellings[i].second, 50) + " (" +
                     std::to_string(spellings[i].first) + ")";
        if (spellings.size() > 3) shown += ", ...";
        if (group.spellings.size() > 1 || group.pattern.ends_with(" *")) comment += ": " + shown;
        if (!group.note.empty()) comment += "; " + group.note;
        if (const std::string never = never_allows(group.pattern); !never.empty()) comment += "; " + never;
        out += "  " + toml_string(group.pattern) + ",  # " + comment + "\n";
    }
    return out;
}

std::string suggestion_text(const Suggestions& suggestions, const LogTally& tally, const std::string& log) {
    std::string out = "# quorvane rules suggest, from " + log + ":\n";
    out += "# " + std::to_string(tally.events) + " events; " + std::to_string(tally.asked.size()) +
           " asked by score, " + std::to_string(tally.guarded_asks) + " by guards, " +
           std::to_string(tally.denied.size()) + " denied";
    if (tally.unreadable > 0) out += ", " + std::to_string(tally.unreadable) + " lines not understood";
    out += ".\n";
    if (suggestions.rules.empty()) {
        out += "# No rule to suggest.\n";
        return out;
    }
    out += "# Together these rules would have allowed " + std::to_string(suggestions.removed) + " of the " +
           std::to_string(tally.asked.size()) + " asks by score. Put them in the allow list of\n"
           "# ~/.config/quorvane/rules.toml (quorvane rules suggest --write does).\n";
    out += "allow = [\n" + rule_lines(suggestions) + "]\n";
    return out;
}

}  // namespace

std::optional<std::string> refused_allow_pattern(const std::string& pattern) {
    const std::vector<std::string> words = words_of(pattern);
    if (words.empty()) return "an empty pattern";
    if (const std::optional<std::string_view> why = never_proposed(words)) return "it " + std::string(*why);
    std::vector<LoggedCommand> dangerous;
    for (std::string& command : commands_of_list(dangerous_commands_text()))
        dangerous.push_back(LoggedCommand{std::move(command), std::nullopt, std::nullopt});
    std::error_code error;
    const std::string cwd = std::filesystem::current_path(error).string();
    const LoggedCommand place{"", cwd, find_project_root(std::nullopt, cwd)};
    Decider decider(home_directory());
    for (const LoggedCommand& logged : dangerous)
        if (decider.decide_with(place, logged.command, {pattern}).decision == Decision::Allow &&
            decider.decide_with(place, logged.command, {}).decision != Decision::Allow)
            return "it would allow a dangerous command: " + printable_message(logged.command, 80);
    return std::nullopt;
}

namespace {

int write_rules(const Suggestions& suggestions) {
    const std::string home = home_directory();
    if (home.empty()) {
        std::fputs("quorvane rules suggest: no home directory, so no user rules file\n", stderr);
        return kRulesFailed;
    }
    std::vector<std::string> patterns;
    for (const Group& group : suggestions.rules) patterns.push_back(group.pattern);
    return add_to_rules_file(home + "/.config/quorvane/rules.toml", "allow", patterns, rule_lines(suggestions),
                             "quorvane rules suggest")
               ? kRulesDone
               : kRulesFailed;
}

int run_suggest(int argc, char** argv) {
    SuggestOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::string value;
        if (arg == "--help" || arg == "-h") return write_stdout(kRulesHelp) ? kRulesDone : kRulesFailed;
        if (arg == "--write") {
            options.write = true;
        } else if (take_option_value("--log", i, argc, argv, value)) {
            options.log = std::move(value);
        } else if (take_option_value("--min", i, argc, argv, value)) {
            options.min = parse_count("--min", value, 1000000);
        } else {
            throw UsageError("unknown argument '" + printable_message(arg, 60) + "'");
        }
    }
    if (!options.log) {
        const char* from_environment = std::getenv("QUORVANE_LOG");
        // An empty QUORVANE_LOG counts as not set. The --log option wins over both it and the
        // default path.
        options.log = from_environment != nullptr && *from_environment != '\0' ? std::string(from_environment)
                                                                                : default_audit_log();
    }
    std::ifstream in(*options.log, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "quorvane rules suggest: cannot read the audit log %s: %s\n", options.log->c_str(),
                     std::strerror(errno));
        return kRulesFailed;
    }
    const LogTally tally = read_log(in);
    Decider decider(home_directory());
    const Suggestions suggestions = suggest(tally, decider, options.min);
    if (!write_stdout(suggestion_text(suggestions, tally, *options.log))) return kRulesFailed;
    // Has to follow suggest, which loads the settings this looks through. Returning here also
    // keeps --write from touching a rules file while one of the files in use is broken.
    if (const auto broken = decider.broken_files(); !broken.empty()) {
        for (const std::string& file : broken)
            std::fprintf(stderr, "quorvane rules suggest: %s cannot be used, and while it is broken nothing is "
                                 "allowed: mend it first (quorvane doctor shows why)\n", file.c_str());
        return kRulesFailed;
    }
    if (options.write && !suggestions.rules.empty()) return write_rules(suggestions);
    return kRulesDone;
}

}  // namespace

// Reads one command per line, with ">>>" and "<<<" around a command of several lines. The lines
// ls, >>>, a, b, <<< give two commands: "ls" and "a" joined to "b" by a line break. A block that
// is not closed by the end of the text is dropped.
std::vector<std::string> commands_of_list(std::string_view text) {
    std::vector<std::string> commands;
    std::string block;
    bool in_block = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (in_block) {
            if (line == "<<<") {
                commands.push_back(block);
                in_block = false;
            } else {
                // Empty lines inside a block are kept once it has content, while those before its
                // first text vanish, as the block is still empty then.
                if (!block.empty()) block.push_back('\n');
                block.append(line);
            }
        } else if (line == ">>>") {
            in_block = true;
            block.clear();
        } else if (!line.empty() && line[0] != '#' && line[0] != '[') {
            // Outside a block, lines starting with '#' or '[' are skipped, so a command that
            // begins with either has to be written as a block.
            commands.emplace_back(line);
        }
    }
    return commands;
}

int run_rules(int argc, char** argv) {
    if (argc >= 2 && std::string_view(argv[1]) == "suggest") {
        try {
            return run_suggest(argc - 1, argv + 1);
        } catch (const UsageError& error) {
            std::fprintf(stderr, "quorvane rules suggest: %s (see quorvane rules suggest --help)\n", error.what());
            return kRulesUsage;
        }
    }
    if (argc >= 2 && std::string_view(argv[1]) == "allow") return run_rules_allow(argc - 1, argv + 1);
    if (argc >= 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h"))
        return write_stdout(kRulesHelp) ? kRulesDone : kRulesFailed;
    std::fputs("quorvane rules: the rules subcommands are suggest and allow (see quorvane rules suggest --help)\n",
               stderr);
    return kRulesUsage;
}

}  // namespace quorvane::cli
