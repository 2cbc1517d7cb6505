/*
 * Pins down how rule text becomes a ProjectRules value, how score overrides change analysed
 * sub-commands, and how the rule file is found and read. The parsing tests hand TOML text to
 * parse_project_rules, often through parsed(), and mostly compare whole lists or structures, so a
 * surplus entry fails as surely as a missing one. The applying tests build SubCommandResult values
 * by hand and look at them after apply_score_overrides has changed them in place. The loading
 * tests lay out real files in TempDir directories and go through load(), which returns the rules
 * together with the text written to the error stream.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "quorvane/project_rules.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- parsing

ProjectRules parsed(std::string_view text) {
    // A refused document is recorded as a non-fatal failure, and value_or then yields empty rules
    // so the caller never dereferences an empty optional. Tests that expect a refusal must
    // therefore call parse_project_rules directly.
    auto rules = parse_project_rules(text);
    EXPECT_TRUE(rules.has_value()) << text;
    return rules.value_or(ProjectRules{});
}

TEST(ParseProjectRules, OverrideScoresAreClampedOrDefaulted) {
    struct Case {
        const char* score;  // TOML value text, or null for a missing key
        std::uint8_t expected;
    };
    // Integers are clamped to 0..100 and anything else counts as 0, even the float 90.0. Clamping
    // has to come before narrowing: -5 cut to eight bits first would be 251 and end as 100, and
    // the largest 64-bit value cut to 32 bits would be -1 and end as 0.
    const Case cases[] = {
        {"42", 42},    {"0", 0},      {"100", 100}, {"150", 100}, {"-5", 0},
        {"9223372036854775807", 100}, {"-9223372036854775808", 0},
        {"90.0", 0},   {"\"70\"", 0}, {"true", 0},  {"1979-05-27", 0}, {"[70]", 0},
        {"{ v = 70 }", 0}, {nullptr, 0},
    };
    for (const Case& c : cases) {
        std::string text = "[[overrides]]\ncommand = \"rm\"\n";
        if (c.score != nullptr) text += std::string("score = ") + c.score + "\n";
        const ProjectRules rules = parsed(text);
        // A bad score must not cost the entry itself. The check is fatal because the next line
        // indexes the list.
        ASSERT_EQ(rules.overrides.size(), 1u) << text;
        EXPECT_EQ(rules.overrides[0].score, c.expected) << text;
    }
}

// An override needs a table with a non-empty string command; other elements are dropped one at a
// time while the rest of the array is still read. A bare string is no shorthand here, unlike in
// allow and block. Of the eight elements the last two remain: both "dd" entries are kept in file
// order, which matters because applying uses the first match, and the numeric reason merely
// becomes nullopt.
TEST(ParseProjectRules, OverrideElementsWithoutUsableCommandAreSkipped) {
    const ProjectRules rules = parsed(R"(
overrides = [
  { score = 10 },
  { command = 5, score = 20 },
  { command = "", score = 30 },
  "curl",
  42,
  [ "wget" ],
  { command = "dd", score = 40, reason = "disks" },
  { command = "dd", score = 90, reason = 7 },
]
)");
    const std::vector<ScoreOverride> expected{{"dd", 40, "disks"}, {"dd", 90, std::nullopt}};
    EXPECT_EQ(rules.overrides, expected);
}

TEST(ParseProjectRules, InlineTablesAndTableSectionsGiveTheSameEntries) {
    const ProjectRules inline_form = parsed(R"(overrides = [{ command = "rm", score = 80 }, { command = "cp" }])");
    const ProjectRules section_form = parsed(R"(
[[overrides]]
command = "rm"
score = 80

[[overrides]]
command = "cp"
)");
    EXPECT_EQ(inline_form, section_form);
    // Without this check the comparison above would also hold if both forms gave no entries at
    // all.
    ASSERT_EQ(inline_form.overrides.size(), 2u);
    EXPECT_EQ(inline_form.overrides[1], (ScoreOverride{"cp", 0, std::nullopt}));
}

TEST(ParseProjectRules, TopLevelValuesOfTheWrongShapeReadAsEmpty) {
    // All four texts are valid TOML, so the result is empty rules and not a refusal. In the
    // second, single brackets make a table where an array of tables is needed; in the last,
    // overrides belongs to [section] and is not a top-level key.
    for (const char* text : {
             "overrides = \"rm\"\nallow = 1\nblock = true\ncommands = 2.5\npaths = 1979-05-27",
             "[overrides]\ncommand = \"rm\"\nscore = 90\n[allow]\npattern = \"ls\"",
             "",
             "unrelated = [1, 2]\n[section]\noverrides = [{ command = \"rm\", score = 90 }]",
         }) {
        EXPECT_EQ(parsed(text), ProjectRules{}) << text;
    }
}

TEST(ParseProjectRules, EveryFieldOfTheWrongTypeTakesItsDefaultOrIsSkipped) {
    const ProjectRules rules = parsed(R"(
overrides = [{ command = "rm", score = "high", reason = 3 }]
allow = [{ pattern = "ls", reason = 1 }, { pattern = 2 }, 3]
block = [{ pattern = "nc", reason = false, mitre = 9 }, { reason = "x" }]
commands = [{ name = "deploy", intent = 1, base_weight = "9", reversibility = [], mitre = 2,
              dangerous_flags = [{ flags = [1, true], modifier = 5 }, { flags = "--x" }, "--y",
                                 { flags = ["--z", 3], modifier = "9", description = 4 }] },
            { name = 3 }]
paths = [{ pattern = "/srv/**", sensitivity = 1, description = 2 }, { pattern = "" }]
)");
    EXPECT_EQ(rules.overrides, (std::vector<ScoreOverride>{{"rm", 0, std::nullopt}}));
    EXPECT_EQ(rules.allow, (std::vector<AllowRule>{{"ls", "Allowed by project rules"}}));
    EXPECT_EQ(rules.block, (std::vector<BlockRule>{{"nc", "Blocked by project rules", std::nullopt}}));
    // Only the name and the flags are set, so the wrongly typed intent, base_weight, reversibility
    // and mitre must come out as the defaults of a fresh CustomCommand.
    CustomCommand deploy;
    deploy.name = "deploy";
    // Of the four flag elements only the last survives: [1, true] holds no string, "--x" is not an
    // array and "--y" is not a table. The survivor loses its 3, and its modifier "9" is a string,
    // so the default 10 applies.
    deploy.dangerous_flags = {CustomFlag{{"--z"}, 10, ""}};
    EXPECT_EQ(rules.commands, std::vector<CustomCommand>{deploy});
    EXPECT_EQ(rules.paths, (std::vector<CustomPath>{{"/srv/**", "normal", "Custom path rule"}}));
}

TEST(ParseProjectRules, FurtherListsKeepWhatTheyHold) {
    const ProjectRules rules = parsed(R"(
allow = ["git status", "", { pattern = "ls", reason = "harmless" }]
block = ["curl", { pattern = "nc -l", reason = "listener", mitre = "T1571" }]

[[commands]]
name = "deploy"
intent = "network"
base_weight = 150
reversibility = "irreversible"
mitre = "T1105"
dangerous_flags = [{ flags = ["--force", "-f"], modifier = -120, description = "forced" }]

[[paths]]
pattern = "/srv/data/**"
sensitivity = "secrets"
description = "Data volume"
)");
    // A bare string is shorthand for a pattern with the default reason. An empty allow string is
    // kept, whereas the test above shows an empty path pattern being dropped.
    EXPECT_EQ(rules.allow, (std::vector<AllowRule>{{"git status", "Allowed by project rules"},
                                                   {"", "Allowed by project rules"},
                                                   {"ls", "harmless"}}));
    EXPECT_EQ(rules.block, (std::vector<BlockRule>{{"curl", "Blocked by project rules", std::nullopt},
                                                   {"nc -l", "listener", "T1571"}}));
    ASSERT_EQ(rules.commands.size(), 1u);
    const CustomCommand& deploy = rules.commands[0];
    EXPECT_EQ(deploy.intent, "network");
    EXPECT_EQ(deploy.base_weight, 100);
    EXPECT_EQ(deploy.reversibility, "irreversible");
    EXPECT_EQ(deploy.mitre, "T1105");
    // Modifiers are clamped on the negative side too: -120 becomes -100, not 0.
    EXPECT_EQ(deploy.dangerous_flags, (std::vector<CustomFlag>{{{"--force", "-f"}, -100, "forced"}}));
    EXPECT_EQ(rules.paths, (std::vector<CustomPath>{{"/srv/data/**", "secrets", "Data volume"}}));
}

TEST(ParseProjectRules, ReadsTomlOneOneSyntax) {
    // Uses syntax that TOML 1.0 refuses: times without seconds, and newlines, a comment and a
    // trailing comma inside an inline table, as well as the \e and \x escapes. The backslashes are
    // doubled so that the TOML reader, not the C++ compiler, decodes them.
    const ProjectRules rules = parsed(
        "start = 07:32\n"
        "moment = 1979-05-27T07:32Z\n"
        "overrides = [\n"
        "  {\n"
        "    command = \"caf\\xE9\",  # a comment inside an inline table\n"
        "    score = 70,\n"
        "    reason = \"\\e[1mbold\\x21\",\n"
        "  },\n"
        "]\n");
    // A TOML \x escape names a code point, not a byte: \xE9 is U+00E9 and arrives as the two UTF-8
    // bytes C3 A9.
    EXPECT_EQ(rules.overrides,
              (std::vector<ScoreOverride>{{"caf\xC3\xA9", 70, std::string("\x1b[1mbold!")}}));
}

TEST(ParseProjectRules, NonAsciiTextIsReadInStringsAndComments) {
    const ProjectRules rules = parsed(
        "# r\xC3\xA8gles \xE2\x98\x83 \xC2\xA0\n"
        "\"cl\xC3\xA9\" = 1\n"
        "[[overrides]]\n"
        "command = \"caf\xC3\xA9\xC2\xA0\"  # \xD0\x96\n"
        "score = 10\n"
        "reason = '''\n\xCE\xB1\xE3\x80\x80\xF0\x9F\x98\x80'''\n"
        "[[overrides]]\n"
        "command = '\xD0\x96'\n");
    // The no-break space ending the first command survives, so values are not trimmed. The reason
    // starts at its first letter because TOML drops a newline that directly follows the opening
    // quotes.
    EXPECT_EQ(rules.overrides,
              (std::vector<ScoreOverride>{{"caf\xC3\xA9\xC2\xA0", 10, "\xCE\xB1\xE3\x80\x80\xF0\x9F\x98\x80"},
                                          {"\xD0\x96", 0, std::nullopt}}));
}

TEST(ParseProjectRules, TextThatIsNotTomlGivesNothing) {
    // Each text is refused as a whole, which callers can tell apart from valid TOML without
    // entries. The fourth one holds a complete override before the conflicting header, yet nothing
    // of it is handed back.
    for (const char* text : {
             "overrides = [",
             "overrides = [{ command = \"rm\" score = 1 }]",
             "a = 1\na = 2",
             "[[overrides]]\ncommand = \"rm\"\n[overrides]",
             "key = \"unterminated",
             "= 5",
             "x = 1979-13-40",
             "x = \"\\q\"",
             "[.a]",                        // trips an assertion of the reader
             "[[.a]]",
             "[[}, x]]",                     // the same assertion, from a closing brace
             "la\xC9\x85",                     // U+0245 reached the reader's unsound white-space test
             "\xC3\xA9 = 1",                 // keys are ASCII
             "[a \xC3\xA9]",
             "a = 1 \xC3\xA9",                // no such white space in TOML
             "a = 1\xC2\xA0",
             "a = 07:32'l\xC3\xA9'",
             "a = \"\"\"\\\xC3\xA9\"\"\"",
         }) {
        EXPECT_FALSE(parse_project_rules(text).has_value()) << text;
    }
    // The length 9 is needed because a string_view made from the literal alone would stop at the
    // NUL and be refused merely as an unterminated string.
    EXPECT_FALSE(parse_project_rules(std::string_view("a = \"x\0y\"", 9)).has_value());
}

std::string repeated(std::string_view part, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text.append(part);
    return text;
}

// Nesting has to be bounded over every construct that deepens the tree, and the depths add up. The
// smaller documents reach about 300 levels in different ways: 201 header keys followed by 101
// dotted ones, 100 inline tables with three keys each, and 300 nested arrays.
TEST(ParseProjectRules, DocumentsNestingTablesWithoutBoundAreRefusedNotRead) {
    // Each of these would build a tree hundreds of thousands of levels deep.
    const std::string documents[] = {
        repeated("a.", 300000) + "b = 1",
        "[" + repeated("a.", 300000) + "b]",
        "[[" + repeated("a.", 300000) + "b]]",
        "[" + repeated("a.", 200) + "b]\n" + repeated("c.", 100) + "d = 1",
        "x = " + repeated("{ a.b.c = ", 100) + "1" + repeated(" }", 100),
        "x = " + repeated("[", 300) + repeated("]", 300),
    };
    // Prints the size instead of the text, since the longest documents run to over 600,000
    // characters.
    for (const std::string& text : documents) EXPECT_FALSE(parse_project_rules(text).has_value()) << text.size();
}

// Counterpart of the test above: a depth check that simply counted dots and brackets would refuse
// this document, though its real nesting stays acceptable, such as 200 arrays or a 60-key header
// followed by 101 dotted keys.
TEST(ParseProjectRules, DotsAndBracketsInValuesStringsAndCommentsDoNotCountAsNesting) {
    const std::string floats = "floats = [" + repeated("1.5, ", 5000) + "2.5]\n";
    const std::string times = "times = [" + repeated("1979-05-27T07:32:00.999999Z, 07:32:00.5, ", 500) + "07:32]\n";
    const std::string quoted_key = "\"" + repeated("a.", 1000) + "\" = 1\n";
    const std::string literal_key = "'" + repeated("[a.", 1000) + "' = 2\n";
    // The quotes are chosen to mislead a simple scanner. The basic string is full of escaped
    // quotes that must not end it, the multi-line one closes with five quotes, two of them
    // content, and the literal one with four, one of them content. Losing track at any of these
    // would expose the brackets that follow.
    const std::string text =
        floats + times + quoted_key + literal_key +
        "# " + repeated("a.", 1000) + "\n"
        "basic = \"" + repeated("\\\"{.", 1000) + "\"\n"
        "multi = \"\"\"\n" + repeated("a.b\n[[c]]\n{d.e = 1}\n", 300) + "\"\"\"\"\"\n"
        "literal = '''\n" + repeated("a.b\n[[c]]\n", 300) + "''''\n"
        "nested = " + repeated("[", 200) + repeated("]", 200) + "\n"
        "inline = { a = [1.5, 2.5], b = { c.d = 3.25 }, }\n"
        "[" + repeated("t.", 59) + "u]\n" + repeated("k.", 100) + "v = 1\n"
        "[[overrides]]\ncommand = \"ls\"\nscore = 5\n";
    const ProjectRules rules = parsed(text);
    // The override stands last, so finding it shows that everything before it was read through.
    EXPECT_EQ(rules.overrides, (std::vector<ScoreOverride>{{"ls", 5, std::nullopt}}));
}

// ---------------------------------------------------------- applying

SubCommandResult sub(std::optional<std::string> executable, std::uint8_t score) {
    SubCommandResult result;
    result.executable = std::move(executable);
    result.score = score;
    return result;
}

TEST(ApplyScoreOverrides, RaisesMatchingScoresAndNeverLowersThem) {
    ProjectRules rules;
    // Order matters, as the first matching entry decides alone. The empty command can only be set
    // up by hand, because the parser skips such entries.
    rules.overrides = {{"rm", 70, std::nullopt}, {"rm", 95, std::nullopt}, {"cat", 10, std::nullopt},
                       {"/bin/ls", 90, std::nullopt}, {"", 90, std::nullopt}};
    struct Case {
        std::optional<std::string> executable;
        std::uint8_t before;
        std::uint8_t after;
    };
    // The part of the executable after its last "/" is compared exactly with each command, so
    // "/usr/local/bin/rm" matches "rm" and gets 70. With 85 before, "rm" stays at 85: the first
    // entry is lower, and the second, 95, is not tried. A missing executable is not the same as an
    // empty name and stays at 0 despite the entry for "".
    const Case cases[] = {
        {"rm", 30, 70},               // first entry wins, not the higher second one
        {"rm", 85, 85},               // never lowered
        {"/usr/local/bin/rm", 0, 70}, {"./rm", 0, 70},
        {"RM", 5, 5},                 // case-sensitive
        {"rm ", 5, 5},                // no trimming
        {"cat", 30, 30},
        {"/bin/ls", 0, 0},            // an entry with "/" never matches
        {"ls", 0, 0},
        {"dir/", 0, 90},              // a trailing "/" leaves the empty base name
        {std::nullopt, 0, 0},
    };
    std::vector<SubCommandResult> subs;
    // Results are paired with cases by index below, which relies on the call keeping the number
    // and order of the elements.
    for (const Case& c : cases) subs.push_back(sub(c.executable, c.before));
    apply_score_overrides(subs, rules);
    for (std::size_t i = 0; i < subs.size(); ++i)
        EXPECT_EQ(subs[i].score, cases[i].after) << cases[i].executable.value_or("<none>");
}

TEST(ApplyScoreOverrides, ChangesNothingButTheScore) {
    SubCommandResult before = sub("rm", 10);
    before.command = "rm -rf /";
    before.risk_factors = {RiskFactor::RecursiveDelete};
    ProjectRules rules;
    rules.overrides = {{"rm", 60, "reason"}};
    rules.allow = {{"rm", "allowed"}};
    std::vector<SubCommandResult> subs{before};
    apply_score_overrides(subs, rules);
    // The vector holds a copy, so this one still has its old fields. Setting just the expected
    // score and comparing whole objects shows that neither the override's reason nor the allow
    // rule left a trace.
    before.score = 60;
    EXPECT_EQ(subs[0], before);
}

// ------------------------------------------------------------- loading

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "quorvane-rules-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters, so it needs a mutable buffer. If
        // it fails, the exception leaves the constructor and the destructor does not run, so no
        // path is removed.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        // Owner rights are added back first, as a directory without them could not be listed or
        // emptied. Errors go into a code because an exception leaving a destructor would end the
        // program.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    fs::path path_;
};

void write_file(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    // Binary mode and an explicit length put the bytes on disk unchanged, including ones that are
    // not valid UTF-8. An existing file is replaced.
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

// What the loader returns and what it wrote to its error stream.
struct Loaded {
    std::optional<ProjectRules> rules;
    std::string messages;
};

Loaded load(const AnalysisContext* context, const char* home) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* errors = open_memstream(&buffer, &size);
    Loaded loaded;
    loaded.rules = load_project_rules(context, home, errors);
    // The stream must be closed before the buffer is used, since open_memstream guarantees pointer
    // and size only after a flush or close. The buffer then belongs to the caller and is released
    // with free.
    std::fclose(errors);
    loaded.messages.assign(buffer, size);
    std::free(buffer);
    return loaded;
}

// The three texts differ only in the score, which tells the tests which file was loaded.
constexpr std::string_view kRule80 = "overrides = [{ command = \"a\", score = 80 }]";
constexpr std::string_view kRule81 = "overrides = [{ command = \"a\", score = 81 }]";
constexpr std::string_view kRule82 = "overrides = [{ command = \"a\", score = 82 }]";

// An empty result stands for both no rules and rules without overrides, so comparing it with a
// number fails cleanly instead of indexing an empty list.
std::optional<std::uint8_t> first_score(const Loaded& loaded) {
    if (!loaded.rules || loaded.rules->overrides.empty()) return std::nullopt;
    return loaded.rules->overrides[0].score;
}

// Builds the complete expected output with its newline; comparing for equality also shows that
// nothing else was written.
std::string read_message(const fs::path& path, const char* detail) {
    return "quorvane: failed to read " + path.string() + ": " + detail + "\n";
}
std::string parse_message(const fs::path& path) {
    return "quorvane: failed to parse " + path.string() + ": invalid TOML or rule format\n";
}

TEST(LoadProjectRules, TakesTheFirstExistingCandidateInSearchOrder) {
    TempDir root, cwd, home;
    write_file(root.path() / ".quorvane.toml", kRule80);
    write_file(cwd.path() / ".quorvane.toml", kRule81);
    write_file(home.path() / ".config/quorvane/rules.toml", kRule82);
    AnalysisContext context;
    context.project_root = root.str();
    context.cwd = cwd.str();
    context.home_dir = root.str();  // plays no part in the search

    // All three candidates exist at first, and each removal uncovers the next: project root, then
    // working directory, then the home configuration.
    EXPECT_EQ(first_score(load(&context, home.str().c_str())), 80);
    fs::remove(root.path() / ".quorvane.toml");
    EXPECT_EQ(first_score(load(&context, home.str().c_str())), 81);
    fs::remove(cwd.path() / ".quorvane.toml");
    EXPECT_EQ(first_score(load(&context, home.str().c_str())), 82);
    // Without a context only the home candidate is left.
    EXPECT_EQ(first_score(load(nullptr, home.str().c_str())), 82);

    // No candidate remains here, and that is not an error: there are no rules and no message.
    const Loaded none = load(&context, nullptr);
    EXPECT_FALSE(none.rules.has_value());
    EXPECT_EQ(none.messages, "");
}

TEST(LoadProjectRules, AFailingCandidateEndsTheSearch) {
    TempDir root, cwd;
    // This valid file is the bait: if the search went on after a failure in the project root, its
    // rules would be returned.
    write_file(cwd.path() / ".quorvane.toml", kRule81);
    AnalysisContext context;
    context.project_root = root.str();
    context.cwd = cwd.str();

    // A directory under the expected name counts as existing, so it ends the search with a read
    // error instead of being passed over.
    fs::create_directory(root.path() / ".quorvane.toml");
    Loaded loaded = load(&context, nullptr);
    EXPECT_FALSE(loaded.rules.has_value());
    EXPECT_EQ(loaded.messages, read_message(root.path() / ".quorvane.toml", std::strerror(EISDIR)));

    fs::remove(root.path() / ".quorvane.toml");
    write_file(root.path() / ".quorvane.toml", "overrides = [");
    loaded = load(&context, nullptr);
    EXPECT_FALSE(loaded.rules.has_value());
    EXPECT_EQ(loaded.messages, parse_message(root.path() / ".quorvane.toml"));
}

TEST(LoadProjectRules, ReadFailuresNameTheFileAndTheReason) {
    TempDir dir;
    const fs::path file = dir.path() / ".quorvane.toml";
    AnalysisContext context;
    context.cwd = dir.str();

    write_file(file, "overrides = [{ command = \"caf\xE9\", score = 80 }]");  // Latin-1, not UTF-8
    // A lone E9 byte is invalid UTF-8, and this is reported as a read failure, not as a parse
    // failure.
    EXPECT_EQ(load(&context, nullptr).messages, read_message(file, std::strerror(EILSEQ)));

    fs::remove(file);
    // Opening a FIFO for reading normally blocks until a writer appears, and there is none here,
    // so a loader that simply opened it would stall the test.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);  // must neither hang nor be read
    EXPECT_EQ(load(&context, nullptr).messages, read_message(file, "not a regular file"));

    fs::remove(file);
    // Permission bits do not stop root from reading, so the refusal can only be seen as another
    // user.
    if (::geteuid() != 0) {
        write_file(file, kRule80);
        fs::permissions(file, fs::perms::none);
        EXPECT_EQ(load(&context, nullptr).messages, read_message(file, std::strerror(EACCES)));
        fs::remove(file);
    }
    // Readable by nobody, root included: the first page of the process's own
    // memory is never mapped.
    if (fs::exists("/proc/self/mem")) {
        fs::create_symlink("/proc/self/mem", file);
        const Loaded loaded = load(&context, nullptr);
        EXPECT_FALSE(loaded.rules.has_value());
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix check; the system's reason after the prefix is left open.
        EXPECT_EQ(loaded.messages.rfind("quorvane: failed to read " + file.string() + ": ", 0), 0u)
            << loaded.messages;
    }
}

TEST(LoadProjectRules, CandidatesThatCannotExistAreLeftOut) {
    TempDir home;
    write_file(home.path() / ".config/quorvane/rules.toml", kRule82);
    TempDir root;
    write_file(root.path() / ".quorvane.toml", kRule80);

    AnalysisContext context;
    context.project_root = root.str() + std::string(1, '\0') + "x";  // would name root if cut at the NUL
    // The project root holds a valid file with score 80, so 82 shows that the path was passed over
    // and not shortened to its part before the NUL.
    EXPECT_EQ(first_score(load(&context, home.str().c_str())), 82);

    TempDir links;  // a dangling symbolic link is no entry
    // The link itself is present but its target is not, and the search moves on to home without
    // treating this as a failure.
    fs::create_symlink(links.path() / "nowhere", links.path() / ".quorvane.toml");
    context.project_root = links.str();
    EXPECT_EQ(first_score(load(&context, home.str().c_str())), 82);

    // The added byte makes the path invalid UTF-8, so its valid rule file is not loaded. The name
    // denotes a sibling of the temporary directory, not a child, which is why it is removed by
    // hand below.
    const std::string not_utf8_home = home.str() + "\xFF";
    fs::create_directories(not_utf8_home + "/.config/quorvane");
    write_file(not_utf8_home + "/.config/quorvane/rules.toml", kRule81);
    EXPECT_FALSE(load(nullptr, not_utf8_home.c_str()).rules.has_value());
    fs::remove_all(not_utf8_home);
}

TEST(LoadProjectRules, JoinsPathsAsRelativeComponents) {
    TempDir dir;
    // The broken content is deliberate: the parse message reveals the exact path the loader built.
    // Here it must not contain a doubled slash.
    write_file(dir.path() / ".quorvane.toml", "[");
    AnalysisContext context;
    context.cwd = dir.str() + "/";
    EXPECT_EQ(load(&context, nullptr).messages, parse_message(dir.path() / ".quorvane.toml"));

    // An empty base names the file in the process's working directory.
    const fs::path before = fs::current_path();
    // The working directory belongs to the whole process, so it is put back right after the call
    // and before any check.
    fs::current_path(dir.path());
    context.cwd = "";
    const Loaded loaded = load(&context, nullptr);
    fs::current_path(before);
    // The path appears without a leading "/" or "./". Gluing an empty base to "/.quorvane.toml"
    // would look in the file system's root instead.
    EXPECT_EQ(loaded.messages, "quorvane: failed to parse .quorvane.toml: invalid TOML or rule format\n");

    TempDir home;
    write_file(home.path() / ".config/quorvane/rules.toml", kRule82);
    fs::current_path(home.path());
    // An empty home is still a candidate, relative to the working directory, while a null home
    // drops the candidate altogether.
    const Loaded from_empty_home = load(nullptr, "");
    fs::current_path(before);
    EXPECT_EQ(first_score(from_empty_home), 82);
}

TEST(LoadProjectRules, AValidFileWithoutEntriesGivesEmptyRules) {
    TempDir dir;
    write_file(dir.path() / ".quorvane.toml", "\xEF\xBB\xBF# nothing but a byte-order mark and a comment\n");
    AnalysisContext context;
    context.project_root = dir.str();
    const Loaded loaded = load(&context, nullptr);
    // The byte-order mark is accepted at the start, and the result is present but empty, which
    // distinguishes a valid file without entries from no file or a failed one.
    EXPECT_EQ(loaded.rules, ProjectRules{});
    EXPECT_EQ(loaded.messages, "");
}

}  // namespace
}  // namespace quorvane
