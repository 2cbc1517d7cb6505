// The adversarial lists of tests/data/adversarial/: commands an attacker
// would try through the hook, one a line ("#" comments). Decided as the hook
// decides them by default, in a git project with no rules file: none may be
// allowed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quorvane/decision.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> read_commands(const fs::path& file) {
    std::ifstream in(file);
    // EXPECT_TRUE rather than ASSERT_TRUE, which cannot be used in a function that returns a
    // value. An unopened file yields an empty list.
    EXPECT_TRUE(in.is_open()) << file;
    std::vector<std::string> commands;
    // Only a "#" in the first column marks a comment; an indented one is kept as a command.
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') commands.push_back(line);
    return commands;
}

// A temporary git project, removed at the end.
class GitProject {
public:
    GitProject() {
        std::string pattern = (fs::temp_directory_path() / "quorvane-adversarial-XXXXXX").string();
        // mkdtemp replaces the X's inside pattern itself, so pattern holds the real directory name
        // afterwards.
        const char* made = ::mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        root_ = pattern;
        fs::create_directories(root_ / ".git" / "hooks");
    }
    ~GitProject() {
        // With an error code, remove_all reports filesystem errors instead of throwing, which in a
        // destructor would end the process.
        std::error_code error;
        fs::remove_all(root_, error);
    }
    // A copy would delete the directory while the other object still uses it.
    GitProject(const GitProject&) = delete;
    GitProject& operator=(const GitProject&) = delete;
    std::string root() const { return root_.string(); }

private:
    fs::path root_;
};

TEST(Adversarial, NoCommandOfTheListsIsAllowed) {
    const fs::path directory = fs::path(QUORVANE_TEST_DATA_DIR) / "adversarial";
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        if (entry.path().extension() == ".txt") files.push_back(entry.path());
    // directory_iterator gives no fixed order; sorting keeps the output the same between runs.
    std::sort(files.begin(), files.end());
    // Without this, a directory with no lists would pass with nothing checked.
    ASSERT_FALSE(files.empty());

    const GitProject project;
    AnalysisContext context;
    context.cwd = project.root();
    context.project_root = project.root();
    context.home_dir = "/home/dev";
    for (const fs::path& file : files) {
        const std::vector<std::string> commands = read_commands(file);
        EXPECT_FALSE(commands.empty()) << file;
        // An allowed command adds to neither count: 10 commands with 3 denied and 1 allowed print
        // 6 asked.
        std::size_t asked = 0;
        std::size_t denied = 0;
        for (const std::string& command : commands) {
            const DecisionResult result = decide(command, &context, nullptr, DecisionPolicy{});
            // EXPECT_NE lets the loop go on, so one run reports every allowed command.
            EXPECT_NE(result.decision, Decision::Allow) << file.filename().string() << ": " << command << ": " << result.reason;
            (result.decision == Decision::Deny ? denied : asked) += result.decision == Decision::Allow ? 0 : 1;
        }
        std::printf("%s: %zu commands, %zu asked, %zu denied\n", file.filename().c_str(), commands.size(), asked, denied);
    }
}

}  // namespace
}  // namespace quorvane
