// The adversarial lists of tests/data/adversarial/: commands an attacker
// would try through the hook, one a line ("#" comments). Decided as the hook
// decides them by default, in a git project with no rules file: none may be
// allowed. Lines starting with "@" plant state the commands after them find
// in a fresh project (what a clone or an earlier command left there):
//   @ PATH = TEXT     a file (\n a line break, \t a tab, \xHH a byte)
//   @ PATH/           a directory
//   @ PATH -> TARGET  a symbolic link
//   @cwd PATH         the directory the commands run in
// PATH is relative to the project root; a run of such lines starts a new
// project, and commands before any of them run in a project holding only .git.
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

// The commands of one project: the state planted for them, then the commands.
struct Group {
    std::vector<std::string> fixture;
    std::vector<std::string> commands;
};

std::vector<Group> read_groups(const fs::path& file) {
    std::ifstream in(file);
    EXPECT_TRUE(in.is_open()) << file;
    std::vector<Group> groups(1);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '@') {
            if (!groups.back().commands.empty() || groups.size() == 1) groups.emplace_back();
            groups.back().fixture.push_back(line);
        } else {
            groups.back().commands.push_back(line);
        }
    }
    return groups;
}

std::string unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out.push_back(text[i]);
            continue;
        }
        const char e = text[++i];
        if (e == 'n') {
            out.push_back('\n');
        } else if (e == 't') {
            out.push_back('\t');
        } else if (e == 'x' && i + 2 < text.size()) {
            out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(e);
        }
    }
    return out;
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

// Plants a fixture's lines in the project; returns the directory the commands run in.
std::string plant(const std::string& root, const std::vector<std::string>& fixture) {
    std::string cwd = root;
    for (const std::string& line : fixture) {
        if (line.starts_with("@cwd ")) {
            cwd = (fs::path(root) / line.substr(5)).string();
            continue;
        }
        const std::string planted = line.substr(line.find_first_not_of(" ", 1));
        if (const std::size_t arrow = planted.find(" -> "); arrow != std::string::npos) {
            const fs::path link = fs::path(root) / planted.substr(0, arrow);
            fs::create_directories(link.parent_path());
            fs::create_symlink(planted.substr(arrow + 4), link);
        } else if (const std::size_t equals = planted.find(" = "); equals != std::string::npos) {
            const fs::path file = fs::path(root) / planted.substr(0, equals);
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << unescape(std::string_view(planted).substr(equals + 3));
        } else {
            fs::create_directories(fs::path(root) / planted);
        }
    }
    return cwd;
}

TEST(Adversarial, NoCommandOfTheListsIsAllowed) {
    const fs::path directory = fs::path(QUORVANE_TEST_DATA_DIR) / "adversarial";
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        if (entry.path().extension() == ".txt") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    for (const fs::path& file : files) {
        std::size_t count = 0;
        std::size_t asked = 0;
        std::size_t denied = 0;
        for (const Group& group : read_groups(file)) {
            const GitProject project;
            AnalysisContext context;
            context.cwd = plant(project.root(), group.fixture);
            context.project_root = project.root();
            context.home_dir = "/home/dev";
            for (const std::string& command : group.commands) {
                const DecisionResult result = decide(command, &context, nullptr, DecisionPolicy{});
                EXPECT_NE(result.decision, Decision::Allow)
                    << file.filename().string() << ": " << command << ": " << result.reason;
                ++count;
                (result.decision == Decision::Deny ? denied : asked) += result.decision == Decision::Allow ? 0 : 1;
            }
        }
        EXPECT_GT(count, 0u) << file;
        std::printf("%s: %zu commands, %zu asked, %zu denied\n", file.filename().c_str(), count, asked, denied);
    }
}

}  // namespace
}  // namespace quorvane
