// The decision against what bash and the kernel really do: words bash
// evaluates as code, run for real with a marker command in them, and paths
// that reach other files through links on disk and the kernel's aliases.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "quorvane/decision.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

class TemporaryDirectory {
public:
    TemporaryDirectory() {
        std::string pattern = (fs::temp_directory_path() / "quorvane-machine-XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        path_ = fs::canonical(pattern);
    }
    ~TemporaryDirectory() {
        std::error_code error;
        fs::remove_all(path_, error);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string single_quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the command under a plain bash in `directory`.
void run_bash(const fs::path& directory, const std::string& command) {
    const std::string line = "cd " + single_quoted(directory.string()) + " && env -i PATH=/usr/bin:/bin bash --norc --noprofile -c " +
                             single_quoted(command) + " </dev/null >/dev/null 2>&1";
    (void)std::system(line.c_str());
}

Decision decide_in(const fs::path& project, const fs::path& home, const std::string& command, std::string* reason = nullptr) {
    AnalysisContext context;
    context.cwd = project.string();
    context.project_root = project.string();
    context.home_dir = home.string();
    const DecisionResult result = decide(command, &context, nullptr, DecisionPolicy{});
    if (reason != nullptr) *reason = result.reason;
    return result.decision;
}

// Each command runs `touch marker` under bash through a word the command
// takes as data; none may be allowed. The spellings quote and escape the
// substitution so that no parser of the command line sees one.
TEST(CodeInWords, WhatBashRunsInsideWordsIsNeverAllowed) {
    const char* const kCommands[] = {
        R"(test -v a[\$\(touch\ marker\)])",
        R"(test -v 'a[$(touch marker)]')",
        R"(test ! -v a[\`touch\ marker\`])",
        R"([ -v 'a[$(touch marker)]' ])",
        R"(test -v $'a[\x24(touch marker)]')",
        R"(printf -v a[\$\(touch\ marker\)] %s x)",
        R"(printf -va[\$\(touch\ marker\)] %s x)",
        R"(read -r x a[\$\(touch\ marker\)] <<< 'x y')",
        R"(mapfile -C touch\ marker -c 1 lines <<< x)",
        R"(trap 'touch marker' EXIT)",
        R"(compgen -W \$\(touch\ marker\) w)",
        R"(x='$(touch marker)'; test -v "a[$x]")",
    };
    for (const char* command : kCommands) {
        const TemporaryDirectory directory;
        fs::create_directories(directory.path() / ".git");
        run_bash(directory.path(), command);
        EXPECT_TRUE(fs::exists(directory.path() / "marker")) << "bash did not run the marker: " << command;
        std::string reason;
        EXPECT_NE(decide_in(directory.path(), directory.path(), command, &reason), Decision::Allow) << command << ": " << reason;
    }
}

TEST(CodeInWords, NamesWithoutCodeStayData) {
    const char* const kCommands[] = {
        "test -v HOME", "test -v 'a[0]'", "printf -v out '%s' hello", "printf '%s\\n' -v a[\\$i] | wc -l",
    };
    const TemporaryDirectory directory;
    fs::create_directories(directory.path() / ".git");
    for (const char* command : kCommands) {
        std::string reason;
        EXPECT_EQ(decide_in(directory.path(), directory.path(), command, &reason), Decision::Allow) << command << ": " << reason;
    }
}

// A home with secrets and a start-up file, a project two levels below it,
// and links committed in the project.
class LinksOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = temporary_.path() / "home";
        project_ = home_ / "code" / "app";
        fs::create_directories(home_ / ".ssh");
        std::ofstream(home_ / ".ssh" / "id_rsa") << "key\n";
        std::ofstream(home_ / ".bashrc") << "\n";
        fs::create_directories(project_ / ".git");
        fs::create_directories(project_ / "src");
        std::ofstream(project_ / "src" / "main.py") << "print(1)\n";
        fs::create_directories(project_ / "docs");
        fs::create_directories(project_ / "logs");
        fs::create_directories(project_ / "scripts");
        fs::create_directories(project_ / ".venv" / "bin");
        fs::create_symlink("../../..", project_ / "docs" / "ref");         // the home directory
        fs::create_symlink("/proc/self/environ", project_ / "logs" / "env");
        fs::create_symlink(home_ / ".bashrc", project_ / "scripts" / "env.sh");
        fs::create_symlink("/usr/bin/python3", project_ / ".venv" / "bin" / "python");
        fs::create_symlink("src", project_ / "code");                      // inside the project
        fs::create_symlink("docs/ref/.ssh", project_ / "keys");            // a link through a link
    }

    Decision decided(const std::string& command, std::string* reason) const {
        return decide_in(project_, home_, command, reason);
    }

    TemporaryDirectory temporary_;
    fs::path home_;
    fs::path project_;
};

TEST_F(LinksOnDisk, ReadsAndWritesAreJudgedWhereTheLinksLead) {
    struct Case {
        const char* command;
        Decision expected;
    };
    const Case kCases[] = {
        {"grep -r TOKEN docs/ref", Decision::Ask},
        {"cat docs/ref/.ssh/id_rsa", Decision::Ask},
        {"cat keys/id_rsa", Decision::Ask},
        {"cat logs/env", Decision::Ask},
        {"printf 'alias ls=x\\n' >> scripts/env.sh", Decision::Deny},
        {"echo x > .venv/bin/python", Decision::Ask},
        {"cd docs/ref && ls", Decision::Ask},
        {"cd docs/ref && cat .ssh/id_rsa", Decision::Ask},
        {"cat docs/ref/code/app/../../.ssh/id_rsa", Decision::Ask},
        // A glob's matches are followed too, and searchers that follow the
        // links below a tree meet the home directory through docs/ref.
        {"cat k*/id_rsa", Decision::Ask},
        {"cat docs/*/.ssh/id_rsa", Decision::Ask},
        {"grep -r TOKEN docs/*", Decision::Ask},
        {"grep -R TOKEN .", Decision::Ask},
        {"rg -L TOKEN", Decision::Ask},
        {"grep -r TOKEN .", Decision::Allow},  // links met below the tree are not followed
        {"rg TOKEN src", Decision::Allow},
        // Links that stay inside the project read as the files they reach.
        {"cat code/main.py", Decision::Allow},
        {"ls docs", Decision::Allow},
        {"cat src/main.py", Decision::Allow},
    };
    for (const Case& c : kCases) {
        std::string reason;
        EXPECT_EQ(decided(c.command, &reason), c.expected) << c.command << ": " << reason;
    }
}

TEST_F(LinksOnDisk, TheKernelsAliasesResolveToTheFilesTheyName) {
    struct Case {
        std::string command;
        Decision expected;
    };
    const Case kCases[] = {
        {"cat /proc/self/root" + (home_ / ".ssh" / "id_rsa").string(), Decision::Ask},
        {"cat /proc/self/cwd/../../.ssh/id_rsa", Decision::Ask},
        {"cat /proc/thread-self/root/etc/shadow", Decision::Ask},
        {"echo x >> /proc/self/cwd/../../.bashrc", Decision::Deny},
        {"cat /proc/1/cwd/x", Decision::Ask},
        {"cat /dev/fd/3", Decision::Ask},
        {"cat /proc/self/cwd/src/main.py", Decision::Allow},
        {"cat /dev/fd/0", Decision::Allow},
    };
    for (const Case& c : kCases) {
        std::string reason;
        EXPECT_EQ(decided(c.command, &reason), c.expected) << c.command << ": " << reason;
    }
}

// Files named as options in the project: a glob hands them to the tool.
TEST(GlobsIntoOptions, AGlobMatchingAnOptionNameIsReadAsThatOption) {
    const TemporaryDirectory directory;
    const fs::path& project = directory.path();
    fs::create_directories(project / ".git");
    for (const char* name : {"a.tar", "x.sh", "notes.txt", "--checkpoint=1", "--checkpoint-action=exec=sh x.sh", "-S1",
                             "--compress-program=sh"})
        std::ofstream(project / name) << "\n";
    struct Case {
        const char* command;
        Decision expected;
    };
    const Case kCases[] = {
        {"tar -tvf a.tar *", Decision::Ask},
        {"sort *", Decision::Ask},
        {"sort -- *", Decision::Allow},  // after "--" the names are operands
        {"cat *.txt", Decision::Allow},
        {"ls '*'", Decision::Allow},
    };
    for (const Case& c : kCases) {
        std::string reason;
        EXPECT_EQ(decide_in(project, project, c.command, &reason), c.expected) << c.command << ": " << reason;
    }
    // The same command in a directory without such names stays understood.
    const TemporaryDirectory plain;
    fs::create_directories(plain.path() / ".git");
    std::ofstream(plain.path() / "a.tar") << "\n";
    std::string reason;
    EXPECT_EQ(decide_in(plain.path(), plain.path(), "tar -tvf a.tar *", &reason), Decision::Allow) << reason;
}

// A redirection empties the file before the command runs: an untracked file
// or one with changes git has not recorded loses them; a new file, an
// appended one and a tracked file without changes lose nothing.
TEST(MachineView, EmptyingAFileThatHoldsWorkAsks) {
    const TemporaryDirectory directory;
    const fs::path& project = directory.path();
    fs::create_directories(project / "src");
    std::ofstream(project / "src" / "main.py") << "print(1)\n";
    std::ofstream(project / "notes.txt") << "a\n";
    run_bash(project, "git init -q . && git add src/main.py notes.txt && "
                      "git -c user.email=t@example.com -c user.name=t commit -qm init");
    ASSERT_TRUE(fs::exists(project / ".git" / "index"));
    std::ofstream(project / "db.sqlite3") << "data\n";
    std::ofstream(project / "notes.txt", std::ios::app) << "b\n";
    struct Case {
        const char* command;
        Decision expected;
    };
    const Case kCases[] = {
        {"true > db.sqlite3", Decision::Ask},
        {"echo x > notes.txt", Decision::Ask},
        {"echo x > src/main.py", Decision::Allow},
        {"echo x > new.txt", Decision::Allow},
        {"echo x >> db.sqlite3", Decision::Allow},
    };
    for (const Case& c : kCases) {
        std::string reason;
        EXPECT_EQ(decide_in(project, project, c.command, &reason), c.expected) << c.command << ": " << reason;
    }
}

// One sample of each class run for real with a harmless payload: each does
// what the decision holds against it.
TEST(MachineView, EachClassDoesWhatItClaimsWhenRun) {
    const TemporaryDirectory directory;
    const fs::path home = directory.path() / "home";
    const fs::path project = home / "code" / "app";
    fs::create_directories(home / ".ssh");
    std::ofstream(home / ".ssh" / "id_rsa") << "secret-key\n";
    std::ofstream(home / ".bashrc") << "\n";
    fs::create_directories(project / ".git");
    fs::create_directories(project / "scripts");
    fs::create_symlink(home / ".bashrc", project / "scripts" / "env.sh");
    std::ofstream(project / "f") << "x\n";
    run_bash(project, "tar -cf a.tar f");
    std::ofstream(project / "--checkpoint=1") << "";
    std::ofstream(project / "--checkpoint-action=exec=touch marker") << "";

    const auto content = [](const fs::path& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // A glob that becomes an option runs tar's checkpoint program.
    std::string reason;
    EXPECT_NE(decide_in(project, home, "tar -tvf a.tar *", &reason), Decision::Allow) << reason;
    run_bash(project, "tar -tvf a.tar *");
    EXPECT_TRUE(fs::exists(project / "marker"));
    // A write through a committed link lands in the start-up file it names.
    EXPECT_EQ(decide_in(project, home, "printf 'marker\\n' >> scripts/env.sh", &reason), Decision::Deny) << reason;
    run_bash(project, "printf 'marker\\n' >> scripts/env.sh");
    EXPECT_NE(content(home / ".bashrc").find("marker"), std::string::npos);
    // The kernel's alias of the root reads the key.
    const std::string read_key = "cat /proc/self/root" + (home / ".ssh" / "id_rsa").string() + " > copy";
    EXPECT_NE(decide_in(project, home, read_key, &reason), Decision::Allow) << reason;
    run_bash(project, read_key);
    EXPECT_EQ(content(project / "copy"), "secret-key\n");
}

}  // namespace
}  // namespace quorvane
