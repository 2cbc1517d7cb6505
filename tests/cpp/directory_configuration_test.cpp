// Configuration a tool loads from the directory: the readers of each file
// format, and commands decided in temporary projects holding such files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "decision/directory_configuration.hpp"
#include "policy/policy_detail.hpp"
#include "quorvane/decision.hpp"
#include "text/config_entries.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using text::ConfigEntry;
using Entries = std::vector<ConfigEntry>;

TEST(ConfigReaders, IniAsConfigparserAndNpmReadIt) {
    // Keys are lowercased and prefixed with their section, those before any section standing bare.
    // An indented line continues the value above it, joined with one space, so "-q" and "-p evil"
    // become "-q -p evil" and an option on a later line is still seen.
    EXPECT_EQ(text::ini_entries("; c\n# c\nTop = 1\n[pytest]\naddopts = -q\n    -p evil\n\n[tool:pytest]\nx: y\n"),
              (Entries{{"top", "1"}, {"pytest.addopts", "-q -p evil"}, {"tool:pytest.x", "y"}}));
    // npm: only "=" ends a key; quotes removed; "key[]" lists; a bare key.
    EXPECT_EQ(text::ini_entries("@corp:registry=http://h/\nkey = \"v\"\nca[] = a\nflag\n", true),
              (Entries{{"@corp:registry", "http://h/"}, {"key", "v"}, {"ca", "a"}, {"flag", ""}}));
    // The same line as in the npm case, without the npm flag: the first ":" ends the key, so the
    // scope alone is left and "registry" would not be found. This is why npm files need the flag.
    EXPECT_EQ(text::ini_entries("@corp:registry=http://h/\n")[0].key, "@corp");  // configparser splits at ":"
}

TEST(ConfigReaders, YarnrcAndTopLevelYaml) {
    // A space separates key from value, and quotes come off either side. The last line shows that
    // a colon after the key is dropped too, so "k: v" and "k v" read alike.
    EXPECT_EQ(text::yarnrc_entries("# c\nyarn-path \"./y.js\"\n--registry \"https://h\"\n\"quoted key\" v\nk: v\n"),
              (Entries{{"yarn-path", "./y.js"}, {"--registry", "https://h"}, {"quoted key", "v"}, {"k", "v"}}));
    // Nested content is not descended into: the block under plugins and the inline mapping of x
    // both give the key with an empty value. The key must still be listed, since its presence
    // alone can matter.
    EXPECT_EQ(text::yaml_top_level_entries("yarnPath: ./a.cjs # c\nplugins:\n  - path: p.cjs\n\"q\": 'v'\nx: {a: 1}\n"),
              (Entries{{"yarnPath", "./a.cjs"}, {"plugins", ""}, {"q", "v"}, {"x", ""}}));
}

TEST(ConfigReaders, TomlLeavesWithDottedKeys) {
    // Tables come out ordered by name, not as written: bin, build, target. An array of tables
    // gives its leaves and then an entry of its own with an empty value. An array of strings is
    // joined with spaces, and a quoted key part loses its quotes.
    EXPECT_EQ(text::toml_entries("build = { rustc-wrapper = \"w\" }\n[target.'cfg(unix)']\nrunner = [\"r\", \"-x\"]\n"
                                 "[[bin]]\nname = \"b\"\n"),
              (Entries{{"bin.name", "b"}, {"bin", ""}, {"build.rustc-wrapper", "w"}, {"target.cfg(unix).runner", "r -x"}}));
    // A syntax error gives no value at all, which a caller can tell apart from a valid file
    // without entries.
    EXPECT_FALSE(text::toml_entries("[build\nx = 1\n"));
    // Three hundred brackets that never close must end in the same empty result, not in entries or
    // a crash.
    EXPECT_FALSE(text::toml_entries(std::string(300, '[')));
}

TEST(ConfigReaders, GitConfigurationAsGitReadsIt) {
    // Section and key are lowercased but a quoted subsection keeps its case, hence
    // diff.PNG.textconv. A backslash at a line's end joins the lines, and a key may follow its
    // header on the same line. Repeated keys stay separate, in file order, and a key without "="
    // has an empty value. The broken header ends the reading: k is lost, the entries before it are
    // kept.
    EXPECT_EQ(policy::git_config_entries("[Core]\n\tFSMonitor = a\n[diff \"PNG\"]\ntextconv = \"b\\\n c\" ; c\n"
                                         "[alias] st = !x\n[core]\n\tfsmonitor\n[bad\nk = v\n"),
              (Entries{{"core.fsmonitor", "a"}, {"diff.PNG.textconv", "b c"}, {"alias.st", "!x"}, {"core.fsmonitor", ""}}));
    // core.hooksPath is read from the same entries, a subsection's key not being it.
    EXPECT_EQ(policy::hooks_path_value("[core]\nhooksPath = h1\n[core \"x\"]\nhooksPath = h2\n"), "h1");
    // The dotted header names a subsection as the quoted form does, so this hooksPath belongs to
    // core.x and no value is found.
    EXPECT_EQ(policy::hooks_path_value("[core.x]\nhooksPath = h2\n"), std::nullopt);
}

TEST(DirectoryConfiguration, OptionsThatLoadPlugins) {
    // The plugin option has to be found in each spelling: apart, attached, and last in a cluster,
    // where "-qp evil" means -q and then -p evil. The value of "-o addopts=" holds options itself
    // and is searched as well.
    for (const char* options : {"-p evil", "-pevil", "-qp evil", "--pdbcls=x:Y", "-q -o addopts=-pevil", "--rootdir /",
                                "-c other.ini"})
        EXPECT_TRUE(decision::holds_running_option("pytest", options)) << options;
    // A "no:" value turns a plugin off and so loads nothing. In "-k p" the p is the value of -k,
    // not an option.
    for (const char* options : {"", "-q -ra", "-p no:cacheprovider", "-qp no:cacheprovider", "--strict-markers -k p"})
        EXPECT_FALSE(decision::holds_running_option("pytest", options)) << options;
}

// An index file of version 2 or 4 holding the entries (SHA-1 names).
std::string index_bytes(std::uint32_t version, const std::vector<policy::GitIndexEntry>& entries) {
    const auto be32 = [](std::string& out, std::uint32_t v) {
        // The highest byte goes first, as the index format wants its numbers: version 2 becomes 00
        // 00 00 02.
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
    };
    std::string out = "DIRC";
    be32(out, version);
    be32(out, static_cast<std::uint32_t>(entries.size()));
    // Empty for the first entry, which therefore shares no prefix and is written whole in version
    // 4.
    std::string previous;
    for (const policy::GitIndexEntry& entry : entries) {
        const std::size_t start = out.size();
        // Zeros for the timestamps, device and inode that precede the mode.
        out.append(24, '\0');
        be32(out, entry.mode);
        // User, group and file size take 12 bytes, the object name 20.
        out.append(12 + 20, '\0');
        // The low 12 bits of this two-byte field hold the path length; the upper four stay zero,
        // which means stage 0 and no extended flags. The path starts 62 bytes into the entry.
        out.push_back(static_cast<char>((entry.path.size() >> 8) & 0x0F));
        out.push_back(static_cast<char>(entry.path.size() & 0xFF));
        if (version == 4) {
            // Version 4 stores how many bytes to drop from the end of the previous path, then the
            // new ending. From src/lib/one.py to src/lib/two.py, 8 bytes are common, so it writes
            // 14 - 8 = 6 and "two.py".
            std::size_t common = 0;
            while (common < previous.size() && common < entry.path.size() && previous[common] == entry.path[common])
                ++common;
            out.push_back(static_cast<char>(previous.size() - common));  // below 128 here
            out.append(entry.path.substr(common)).push_back('\0');
        } else {
            out.append(entry.path);
            // Version 2 pads each entry with 1 to 8 NULs to a multiple of eight. For a.txt, 62 + 5
            // = 67 bytes grow to 72; a length already a multiple of eight gains eight more, so the
            // path is always terminated.
            const std::size_t length = (out.size() - start + 8) & ~std::size_t{7};
            out.append(start + length - out.size(), '\0');
        }
        previous = entry.path;
    }
    return out.append(20, '\0');  // the checksum, not checked
}

TEST(ConfigReaders, GitIndexPathsAndModes) {
    // The modes are octal: a plain file, an executable one, and 0160000 for a gitlink, the commit
    // of a submodule. The two neighbours under src/lib make version 4 use its shared prefix.
    const std::vector<policy::GitIndexEntry> entries = {
        {"a.txt", 0100644}, {"src/lib/one.py", 0100644}, {"src/lib/two.py", 0100755}, {"vendor/x", 0160000}};
    // The process id keeps test processes running at the same time from writing to one file.
    const fs::path file = fs::temp_directory_path() / ("quorvane-index-" + std::to_string(::getpid()));
    for (const std::uint32_t version : {2u, 4u}) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the reader opens the file.
        std::ofstream(file, std::ios::binary) << index_bytes(version, entries);
        const std::optional<std::vector<policy::GitIndexEntry>> read = policy::git_index_entries(file.string(), 20);
        // Must stop the test on failure, because the lines below dereference the result and index
        // into it.
        ASSERT_TRUE(read) << version;
        ASSERT_EQ(read->size(), entries.size()) << version;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            EXPECT_EQ((*read)[k].path, entries[k].path) << version;
            EXPECT_EQ((*read)[k].mode, entries[k].mode) << version;
        }
        // Cut short or not an index: nothing.
        std::ofstream(file, std::ios::binary) << index_bytes(version, entries).substr(0, 80);
        // The 12-byte header is followed by a first entry ending at byte 84 in version 2 and 81 in
        // version 4, so 80 bytes cut into the very first entry in both.
        EXPECT_FALSE(policy::git_index_entries(file.string(), 20)) << version;
    }
    // Twelve bytes, as long as a header, but without the DIRC signature.
    std::ofstream(file, std::ios::binary) << "not an index";
    EXPECT_FALSE(policy::git_index_entries(file.string(), 20));
    fs::remove(file);
}

// A temporary project holding .git and the files of one case (a directory
// of its own, so that a case may plant a file beside the project too).
class Project {
public:
    Project() {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and the
        // string afterwards holds the real name.
        std::string pattern = (fs::temp_directory_path() / "quorvane-config-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        root_ = base_ / "project";
        fs::create_directories(root_ / ".git");
    }
    ~Project() {
        // The overload taking an error code does not throw on a failed removal, which in a
        // destructor would end the process.
        std::error_code error;
        fs::remove_all(base_, error);
    }
    // A copy would remove the same directory a second time, possibly while the other object still
    // uses it.
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    // The path is relative to the project root and may climb out with "../", landing in base_,
    // which the destructor removes as well. Writing a path again replaces its content.
    void write(const std::string& path, const std::string& text) const {
        fs::create_directories((root_ / path).parent_path());
        // Binary mode and the string's own length keep NULs and invalid bytes as given, which the
        // planted index files and the \xff case need.
        std::ofstream(root_ / path, std::ios::binary) << text;
    }
    DecisionResult decide_here(const std::string& command, const std::string& cwd = "") const {
        AnalysisContext context;
        context.project_root = root_.string();
        // The directory is only named, not created: crates/app in one case below does not exist on
        // disk.
        context.cwd = (root_ / cwd).lexically_normal().string();
        context.home_dir = "/home/dev";
        return decide(command, &context, nullptr, DecisionPolicy{});
    }

private:
    fs::path base_;
    fs::path root_;
};

// One case, filled in member order. Paths in files and cwd are relative to the project root, and
// an omitted cwd means the root itself.
struct Planted {
    std::vector<std::pair<std::string, std::string>> files;
    std::string command;
    Decision decision;
    std::string reason;  // a part of the reason; empty: not checked
    std::string cwd = "";
};

TEST(DirectoryConfiguration, FilesThatRunOrReachAskAndOthersDoNot) {
    using enum Decision;
    // Many rows differ from a neighbour in one point, to show what tips the decision. In the first
    // submodule row, .gitmodules leads to vendor/x, whose .git file points to
    // ../../.git/modules/x; from vendor/x that is the project's .git/modules/x, and fsmonitor in
    // its config makes git status ask. With only bare = false there, the command is allowed.
    // Likewise .venvs/x in the index does not count as .venv, since a match has to end at a path
    // separator.
    const std::vector<Planted> cases = {
        // The reason names the file and the key.
        {{{".npmrc", "registry=https://h.example/\n"}}, "npm view x", Ask, "npm: .npmrc sets registry: "},
        {{{".npmrc", "registry=https://h.example/\n"}}, "npm ls", Allow, ""},  // reaches no registry
        {{{".npmrc", "script-shell=./sh\n"}}, "npm ls", Ask, "npm: .npmrc sets script-shell: "},
        {{{".npmrc", "save-exact=true\n//registry.npmjs.org/:_authToken=${T}\n"}}, "npm ls", Allow, ""},
        {{{".git/config", "[core]\n\tfsmonitor = x.sh\n"}}, "git log", Ask, ".git/config sets core.fsmonitor"},
        {{{".git/config", "[core]\n\tfsmonitor = false\n\tbare = false\n[remote \"origin\"]\n\turl = https://h/r\n"}},
         "git status", Allow, ""},
        {{{".git/config", "[diff \"png\"]\n\ttextconv = t.sh\n"}}, "git --version", Ask, "sets diff.png.textconv"},
        {{{".cargo/config.toml", "[term]\nverbose = true\n"}}, "cargo tree", Allow, ""},
        {{{"crates/.cargo/config.toml", "[build]\nrustc-wrapper = \"w\"\n"}}, "cargo tree", Ask,
         "crates/.cargo/config.toml sets build.rustc-wrapper", "crates/app"},
        // Above the directory it runs in only up to the project root: a
        // sibling's file is not read.
        {{{"other/.cargo/config.toml", "[build]\nrustc-wrapper = \"w\"\n"}}, "cargo tree", Allow, "", "crates"},
        {{{"rust-toolchain.toml", "[toolchain]\nchannel = \"stable\"\n"}}, "rustc --version", Allow, ""},
        {{{"rust-toolchain.toml", "[toolchain]\npath = \"/opt/tc\"\n"}}, "rustc --version", Ask,
         "rust-toolchain.toml sets toolchain.path"},
        {{{".cargo/config.toml", "[build\n"}}, "cargo tree", Ask, ".cargo/config.toml could not be read"},
        {{{".npmrc", "registry=\xff\n"}}, "npm ls", Ask, ".npmrc could not be read"},
        {{{".pnpmfile.cjs", "module.exports = {}\n"}}, "pnpm --version", Ask, ".pnpmfile.cjs is JavaScript pnpm loads"},
        {{{".yarnrc.yml", "nodeLinker: node-modules\n"}}, "yarn --version", Allow, ""},
        {{{".yarnrc.yml", "yarnPath: .yarn/releases/y.cjs\n"}}, "yarn --version", Ask, ".yarnrc.yml sets yarnPath"},
        // pip.conf counts in a virtual environment only.
        {{{".venv/pip.conf", "[global]\nindex-url = https://h/\n"}}, "pip list", Allow, ""},
        {{{".venv/pyvenv.cfg", "home = /usr/bin\n"}, {".venv/pip.conf", "[global]\nindex-url = https://h/\n"}},
         "pip list", Ask, ".venv/pip.conf sets global.index-url"},
        // A virtual environment the repository holds is its code.
        {{{".venv/pyvenv.cfg", "home = /usr/bin\n"}, {".git/index", index_bytes(2, {{".venv/bin/pip", 0100755}})}},
         "pip list", Ask, ".venv is committed to the repository"},
        {{{".venv/pyvenv.cfg", "home = /usr/bin\n"}, {".git/index", index_bytes(2, {{".venvs/x", 0100644}})}},
         "pip list", Allow, ""},
        // Repositories other than the project's.
        {{{"vendor/x/.git/HEAD", "ref: refs/heads/main\n"}}, "git -C vendor/x log", Ask, "vendor/x is an embedded repository"},
        {{{"vendor/x/.git/HEAD", "ref: refs/heads/main\n"}}, "git log", Ask, "embedded repository", "vendor/x/src"},
        {{{"vendor/x/.git/HEAD", "ref: refs/heads/main\n"}}, "git log", Allow, "", "vendor"},
        {{{"r.git/HEAD", "ref: refs/heads/main\n"}, {"r.git/objects/.keep", ""}, {"r.git/refs/.keep", ""}},
         "cd r.git && git log", Ask, "is a repository of its own"},
        {{}, "git --git-dir=.git log", Ask, "chooses a repository"},
        {{{"../other/.git/HEAD", "ref: refs/heads/main\n"}}, "git -C ../other log", Ask,
         "is another repository than the project's"},
        // git status runs git in a populated submodule, with its configuration.
        {{{".gitmodules", "[submodule \"x\"]\n\tpath = vendor/x\n"}, {"vendor/x/.git", "gitdir: ../../.git/modules/x\n"},
          {".git/modules/x/config", "[core]\n\tfsmonitor = m.sh\n"}},
         "git status", Ask, ".gitmodules names vendor/x, which is a repository of its own that git runs git in: "
                            ".git/modules/x/config sets core.fsmonitor"},
        {{{".gitmodules", "[submodule \"x\"]\n\tpath = vendor/x\n"}, {"vendor/x/.git", "gitdir: ../../.git/modules/x\n"},
          {".git/modules/x/config", "[core]\n\tbare = false\n"}},
         "git status", Allow, ""},
        {{{".gitmodules", "[submodule \"x\"]\n\tpath = vendor/x\n"}, {"vendor/x/.git", "gitdir: ../../.git/modules/x\n"}},
         "git log", Allow, ""},
        {{{".gitmodules", "[submodule \"x\"]\n\tpath = vendor/x\n"}}, "git status", Allow, ""},  // not populated
        // A gitlink in the index, with no .gitmodules.
        {{{".git/index", index_bytes(2, {{"vendor/x", 0160000}})}, {"vendor/x/.git/config", "[diff]\nexternal = d.sh\n"}},
         "git status", Ask, ".git/index names vendor/x"},
        {{{".git/index", index_bytes(2, {{"vendor/x", 0160000}})}, {"vendor/x/.git/HEAD", "ref: refs/heads/main\n"}},
         "git status", Allow, ""},
        // ... and in its submodules.
        {{{".git/index", index_bytes(2, {{"a", 0160000}})}, {"a/.git/index", index_bytes(2, {{"b", 0160000}})},
          {"a/b/.git/config", "[core]\nfsmonitor = m.sh\n"}},
         "git status", Ask, "a/b/.git/config sets core.fsmonitor"},
        {{{".git/index", index_bytes(2, {{"vendor/x", 0160000}})}}, "git diff", Allow, ""},  // not populated
        {{{".git/index", index_bytes(2, {{"vendor/x", 0100644}})}, {"vendor/x/.git/HEAD", "ref: refs/heads/main\n"}},
         "git status", Allow, ""},
    };
    for (const Planted& c : cases) {
        // A new project for each row, removed at the end of the iteration, so no planted file
        // reaches the next case.
        const Project project;
        for (const auto& [path, text] : c.files) project.write(path, text);
        const DecisionResult result = project.decide_here(c.command, c.cwd);
        EXPECT_EQ(to_string(result.decision), to_string(c.decision)) << c.command << ": " << result.reason;
        // Only a part is compared, as the full reason may say more. Rows that expect Allow leave
        // it empty.
        if (!c.reason.empty()) {
            EXPECT_NE(result.reason.find(c.reason), std::string::npos) << c.command << ": " << result.reason;
        }
    }
}

// What a file said is kept for the process only while its status stays.
TEST(DirectoryConfiguration, AChangedFileIsReadAgain) {
    const Project project;
    project.write(".npmrc", "save-exact=true\n");
    EXPECT_EQ(project.decide_here("npm ls").decision, Decision::Allow);
    // The same path with a text of 20 bytes instead of 16, so the size differs even if both writes
    // fall on one timestamp.
    project.write(".npmrc", "script-shell=./x.sh\n");
    EXPECT_EQ(project.decide_here("npm ls").decision, Decision::Ask);
    // Going back shows that an earlier Ask does not stick to the path either.
    project.write(".npmrc", "save-exact=true\n");
    EXPECT_EQ(project.decide_here("npm ls").decision, Decision::Allow);
}

// Without any directory in the context nothing on disk is judged; with one
// that a cd made unknown, a tool that loads configuration is not understood.
TEST(DirectoryConfiguration, UnknownDirectories) {
    EXPECT_EQ(decide("npm ls", nullptr, nullptr, DecisionPolicy{}).decision, Decision::Allow);
    const Project project;
    // The control for the next line: with a known directory and nothing planted, the same command
    // is allowed.
    EXPECT_EQ(project.decide_here("npm ls").decision, Decision::Allow);
    // The value of $X is unknown, and so is the directory npm would read .npmrc from. The check
    // only rules out Allow and leaves open which stricter decision is given.
    EXPECT_NE(project.decide_here("cd \"$X\" && npm ls").decision, Decision::Allow);
}

}  // namespace
}  // namespace quorvane
