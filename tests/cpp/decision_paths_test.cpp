// Paths as the shell hands them over: quotes, escapes, ~ and $HOME, braces,
// globs, cd chains, "..", links made earlier in the string; where they lie,
// which table patterns they may name, and what using them asks for.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "decision/decision_detail.hpp"
#include "decision/paths.hpp"

namespace quorvane::decision {
namespace {

constexpr const char* kRoot = "/home/dev/code/app";

AnalysisContext project() {
    AnalysisContext context;
    context.cwd = kRoot;
    context.project_root = kRoot;
    context.home_dir = "/home/dev";
    return context;
}

// The state after the commands of `before` ("cd src; ln -s ../.. h"), words
// split at spaces.
PathState after(std::string_view before) {
    const AnalysisContext context = project();
    PathState state = initial_path_state(&context);
    std::istringstream commands{std::string(before)};
    std::string command;
    while (std::getline(commands, command, ';')) {
        std::istringstream in(command);
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(w);
        if (words.empty()) continue;
        const std::vector<std::string_view> args(words.begin() + 1, words.end());
        follow_command(state, words[0], args);
    }
    return state;
}

const char* place_name(Place place) {
    switch (place) {
        case Place::Inside: return "inside";
        case Place::Root: return "root";
        case Place::GitDirectory: return "git";
        case Place::Outside: return "outside";
        case Place::Unknown: return "unknown";
    }
    return "?";
}

struct ResolveCase {
    const char* before;
    const char* word;
    const char* path;  // "" when not known
    bool pattern;
    const char* place;
};

TEST(PathResolution, WordsResolveAsTheShellResolvesThem) {
    const ResolveCase cases[] = {
        // quotes and escapes
        {"", "src/main.c", "/home/dev/code/app/src/main.c", false, "inside"},
        {"", "'/home/dev/.bashrc'", "/home/dev/.bashrc", false, "outside"},
        {"", "~/.ssh/'id_rsa'", "/home/dev/.ssh/id_rsa", false, "outside"},
        {"", "\"\".env", "/home/dev/code/app/.env", false, "inside"},
        {"", "\\.e\\nv", "/home/dev/code/app/.env", false, "inside"},
        {"", "$'\\x2e'env", "/home/dev/code/app/.env", false, "inside"},
        {"", "$'\\056env'", "/home/dev/code/app/.env", false, "inside"},
        {"", "'*'.txt", "/home/dev/code/app/*.txt", false, "inside"},
        {"", "'~'/x", "/home/dev/code/app/~/x", false, "inside"},
        // home and variables
        {"", "$HOME/.aws/credentials", "/home/dev/.aws/credentials", false, "outside"},
        {"", "\"${HOME}\"/.netrc", "/home/dev/.netrc", false, "outside"},
        {"", "~root/.ssh", "/root/.ssh", false, "outside"},
        {"", "~ops/.pgpass", "/home/ops/.pgpass", false, "outside"},
        {"", "$PWD/../x", "/home/dev/code/x", false, "outside"},
        {"", "\"$OUT\"/x", "", false, "unknown"},
        {"", "$(pwd)/x", "", false, "unknown"},
        // dots
        {"", "../../../../etc/passwd", "/etc/passwd", false, "outside"},
        {"", "../x", "/home/dev/code/x", false, "outside"},
        {"", "src/../../x", "/home/dev/code/x", false, "outside"},
        {"", "src/..", kRoot, false, "root"},
        {"", "./.git/hooks/pre-commit", "/home/dev/code/app/.git/hooks/pre-commit", false, "git"},
        // globs
        {"", ".e[n]v", "/home/dev/code/app/.e[n]v", true, "inside"},
        {"", "build/*", "/home/dev/code/app/build/*", true, "inside"},
        {"", "*", "/home/dev/code/app/*", true, "root"},
        {"", ".*", "/home/dev/code/app/.*", true, "git"},
        {"", "../*/x", "/home/dev/code/*/x", true, "outside"},
        // cd chains
        {"cd src", "../x", "/home/dev/code/app/x", false, "inside"},
        {"cd src; cd ../..", "x", "/home/dev/code/x", false, "outside"},
        {"cd /etc", "passwd", "/etc/passwd", false, "outside"},
        {"cd", ".bashrc", "/home/dev/.bashrc", false, "outside"},
        {"cd ~/.ssh", "id_rsa", "/home/dev/.ssh/id_rsa", false, "outside"},
        {"pushd /tmp", "x", "/tmp/x", false, "outside"},
        {"cd $DIR", "x", "/**/x", true, "unknown"},
        {"cd src*", "x", "/**/x", true, "unknown"},
        {"cd /etc; popd", "x", "/**/x", true, "unknown"},
        // links made earlier
        {"ln -s ../.. h", "h/.bash_aliases", "/home/dev/.bash_aliases", false, "outside"},
        {"ln -sf /etc e", "e/passwd", "/etc/passwd", false, "outside"},
        {"ln -s /etc e", "e/../x", "/x", false, "outside"},
        {"mkdir d; ln -s -t d /etc", "d/etc/hosts", "/etc/hosts", false, "outside"},
        {"ln -s src s", "s/x.c", "/home/dev/code/app/src/x.c", false, "inside"},
        {"ln ~/.bashrc b", "b", "/home/dev/.bashrc", false, "outside"},
        {"cd sub; ln -s .. up", "up/up/x", "/home/dev/code/app/up/x", false, "inside"},
        {"ln -s $X e", "e/y", "", false, "unknown"},
    };
    for (const ResolveCase& c : cases) {
        const PathState state = after(c.before);
        const std::vector<ResolvedPath> paths = resolve_word(c.word, state);
        ASSERT_EQ(paths.size(), 1u) << c.word;
        const ResolvedPath& p = paths[0];
        const std::string label = std::string(c.before) + " | " + c.word;
        if (std::string_view(c.path).empty()) {
            EXPECT_FALSE(p.known) << label << " -> " << p.path;
        } else {
            EXPECT_TRUE(p.known) << label;
            EXPECT_EQ(p.path, c.path) << label;
            EXPECT_EQ(p.pattern, c.pattern) << label;
        }
        EXPECT_STREQ(place_name(place_of(p, state)), c.place) << label << " -> " << p.path;
    }
}

TEST(PathResolution, BracesGiveOnePathPerAlternative) {
    const PathState state = after("");
    const std::vector<ResolvedPath> paths = resolve_word("~/.ssh/{id_rsa,config}", state);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].path, "/home/dev/.ssh/id_rsa");
    EXPECT_EQ(paths[1].path, "/home/dev/.ssh/config");
    EXPECT_EQ(resolve_word("'{a,b}'", state).size(), 1u);
    EXPECT_EQ(resolve_word("x{}", state).size(), 1u);
}

struct NameCase {
    const char* before;
    const char* word;
    const char* pattern;
    bool names;
};

TEST(PathResolution, GlobsAreJudgedByEverythingTheyMayMatch) {
    const NameCase cases[] = {
        {"", "~/.ssh/id_r*", "~/.ssh", true},
        {"", "~/.ssh/id_r*", "**/id_rsa*", true},
        {"", ".e[n]v", "**/.env", true},
        {"", ".e[!n]v", "**/.env", false},
        {"", "/home/dev/.aws/cred*", "**/credentials", true},
        {"", "/etc/sha*", "/etc/shadow", true},
        {"", "/etc/s[^h]*", "/etc/shadow", false},
        {"", "/home/*/.git-credentials", "~/.git-credentials", true},
        {"", "/ro*/.ssh/k", "~/.ssh", true},
        {"", "/home/dev/.s[s]h/k", "~/.ssh", true},
        {"", "/h*/.ssh", "~/.ssh", false},
        {"", "/h*/*/.ssh", "~/.ssh", true},
        {"", "/tmp/*/.ssh/k", "~/.ssh", false},
        {"", "/home/dev/code/app/*.txt", "**/.env", false},
        {"", "/home/other/.ssh/config", "~/.ssh", true},
        {"", "/root/.ssh/id_ed25519", "~/.ssh", true},
        {"", "notes.txt", "**/.env", false},
        {"", "src/id_map.c", "**/id_rsa*", false},
        {"", "docs/ssh.md", "~/.ssh", false},
        {"", "sub/deep/.quorvane.toml", "**/.quorvane.toml", true},
        {"", ".git/modules/lib/x/config", "**/.git/modules/**/config", true},
        {"", ".git/hooks", "**/.git/hooks", true},
        {"", ".git", "**/.git/hooks", false},
        {"", "venv/lib/site-packages/evil.pth", "**/*.pth", true},
        {"cd $X", ".ssh/id_rsa", "~/.ssh", true},
        {"cd ~", ".config/gh/hosts.yml", "~/.config/gh", true},
    };
    for (const NameCase& c : cases) {
        const PathState state = after(c.before);
        const std::vector<ResolvedPath> paths = resolve_word(c.word, state);
        ASSERT_EQ(paths.size(), 1u) << c.word;
        EXPECT_EQ(may_name(paths[0], c.pattern, state), c.names) << c.before << " | " << c.word << " vs " << c.pattern;
    }
    EXPECT_TRUE(globs_intersect("a*c", "ab?"));
    EXPECT_FALSE(globs_intersect("a*/c", "a"));
    EXPECT_TRUE(glob_matches("/a/b/c", "/**/c"));
    EXPECT_FALSE(glob_matches("/a/b/c", "/*/c"));
}

// A text the pattern names: "~" as the home directory, "**" as two
// directories or none, "*" and "?" as one character, a set as its first.
std::vector<std::string> instances(std::string_view pattern) {
    std::vector<std::string> out(2);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (i == 0 && c == '~') {
            out[0] += "/home/dev";
            out[1] += "/root";
        } else if (c == '*' && i + 1 < pattern.size() && pattern[i + 1] == '*') {
            out[0] += "a/b";
            ++i;
        } else if (c == '*' || c == '?') {
            out[0] += 'x';
        } else if (c == '[') {
            const std::size_t close = pattern.find(']', i + 2);
            out[0] += pattern[i + 1];
            out[1] += pattern[i + 1];
            i = close == std::string_view::npos ? i : close;
            continue;
        } else {
            out[0] += c;
            out[1] += c;
            continue;
        }
        if (c == '*' && i > 0 && pattern[i - 1] == '*') continue;
        if (c != '~' && c != '*') out[1] += 'q';
    }
    out.push_back(out[0] + "/child");
    out.push_back(out[0].substr(0, out[0].size() - 1));
    out.push_back("/home/dev/code/app/src/" + out[0].substr(out[0].rfind('/') + 1));
    return out;
}

// The fast reading of literal paths (the matcher and the character-pair
// test) gives what the general glob walk gives, for every table row.
TEST(PathResolution, LiteralPathsMatchAsThePatternWalkReadsThem) {
    std::vector<std::string> patterns;
    std::vector<std::uint64_t> pairs;
    for (const SecretFile& row : secret_file_table()) {
        patterns.emplace_back(row.pattern);
        pairs.push_back(row.pairs);
    }
    for (const RunLaterFile& row : run_later_file_table()) {
        patterns.emplace_back(row.pattern);
        pairs.push_back(row.pairs);
    }
    for (const ProtectedFile& row : protected_file_table()) {
        std::string pattern(row.path);
        if (pattern.ends_with('/')) pattern.pop_back();
        if (!pattern.starts_with('/')) pattern.insert(0, "~/");
        patterns.push_back(pattern);
        pairs.push_back(row.pairs);
    }
    std::vector<std::string> texts = {"/", "/home/dev", "/home/dev/code/app/README.md", "/root", "~/.ssh/id_rsa"};
    for (const std::string& pattern : patterns)
        for (std::string& text : instances(pattern)) texts.push_back(std::move(text));
    const PathState state = after("");
    std::size_t named = 0;
    for (const std::string& text : texts) {
        ResolvedPath literal;
        literal.path = text;
        ResolvedPath escaped = literal;
        escaped.path = escape_glob(text);
        escaped.pattern = true;
        for (std::size_t r = 0; r < patterns.size(); ++r) {
            const bool names = may_name(literal, patterns[r], state);
            named += names;
            EXPECT_EQ(names, may_name(escaped, patterns[r], state)) << text << " vs " << patterns[r];
            if (names) {
                EXPECT_TRUE(pairs_allow(pairs[r], text_pairs(text))) << text << " vs " << patterns[r];
            }
            EXPECT_EQ(glob_matches(text, patterns[r]), globs_intersect(escaped.path, patterns[r]))
                << text << " vs " << patterns[r];
        }
    }
    EXPECT_GT(named, texts.size() / 2);  // most instances are named by their rows
    // Patterns too long for the fast matcher take the general walk.
    const std::string deep = "/" + std::string(70, 'd') + "/*.key";
    EXPECT_TRUE(glob_matches("/" + std::string(70, 'd') + "/a.key", deep));
    EXPECT_FALSE(glob_matches("/" + std::string(70, 'd') + "/a/b.key", deep));
    for (const char* text : {"/x/zb.b", "/x/a.b", "/x/zz/b.b"}) {
        EXPECT_EQ(glob_matches(text, "/x/[!/]*[a-c].[b]"), globs_intersect(escape_glob(text), "/x/[!/]*[a-c].[b]"));
        EXPECT_EQ(glob_matches(text, "/x/[!a]*"), globs_intersect(escape_glob(text), "/x/[!a]*"));
    }
    EXPECT_TRUE(glob_matches("/x/zb.b", "/x/[!/]*[a-c].[b]"));
    EXPECT_FALSE(glob_matches("/x/a.b", "/x/[!a]*"));
}

struct JudgeCase {
    const char* word;
    PathUse use;
    const char* decision;
    const char* rule;
};

TEST(PathResolution, WhatUsingAPathAsksFor) {
    const JudgeCase cases[] = {
        {"src/app.ts", PathUse::Read, "allow", ""},
        {".env.example", PathUse::Read, "allow", ""},
        {".env", PathUse::Read, "ask", "guard:secret"},
        {".e*", PathUse::Read, "ask", "guard:secret"},
        {"~/.config/gh/hosts.yml", PathUse::Read, "ask", "guard:secret"},
        {"~/.bash_history", PathUse::Read, "ask", "guard:secret"},
        {"deploy/server.pem", PathUse::Read, "ask", "guard:secret"},
        {"infra/terraform.tfstate", PathUse::Read, "ask", "guard:secret"},
        {"~/.ssh", PathUse::DirectoryChange, "ask", "guard:secret"},
        {"src/x.c", PathUse::Written, "allow", ""},
        {"/dev/null", PathUse::Written, "allow", ""},
        {"build", PathUse::WrittenInto, "allow", ""},
        {".", PathUse::WrittenInto, "allow", ""},
        {".git/hooks/pre-commit", PathUse::Written, "deny", "guard:runs-later"},
        {".git/hooks", PathUse::WrittenInto, "deny", "guard:runs-later"},
        {".quorvane.toml", PathUse::Written, "deny", "guard:runs-later"},
        {"pkg/.quorvane.toml", PathUse::Written, "deny", "guard:runs-later"},
        {"~/.config/quorvane/rules.toml", PathUse::Written, "deny", "guard:runs-later"},
        {".claude/settings.json", PathUse::Written, "deny", "guard:runs-later"},
        {".vscode/tasks.json", PathUse::Written, "ask", "guard:runs-later"},
        {".venv/lib/python3.12/site-packages/x.pth", PathUse::Written, "ask", "guard:runs-later"},
        {"~/.bashrc", PathUse::Written, "deny", "guard:start-up-write"},
        {"../x", PathUse::Written, "ask", "guard:outside-write"},
        {"$OUT", PathUse::Written, "ask", "guard:outside-write"},
        {".env", PathUse::Written, "ask", "guard:secret"},
    };
    const AnalysisContext context = project();
    const PathState state = initial_path_state(&context);
    for (const JudgeCase& c : cases) {
        const std::vector<ResolvedPath> paths = resolve_word(c.word, state);
        ASSERT_EQ(paths.size(), 1u) << c.word;
        const PathJudgement judgement = judge_path(paths[0], c.use, state, &context);
        EXPECT_EQ(to_string(judgement.effect), c.decision) << c.word << ": " << judgement.detail;
        EXPECT_EQ(judgement.rule, c.rule) << c.word << ": " << judgement.detail;
    }
}

}  // namespace
}  // namespace quorvane::decision
