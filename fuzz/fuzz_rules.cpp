// The rules loader on arbitrary file contents: the bytes are written to
// <tmpdir>/.quorvane.toml and loaded through a context whose project root is
// that directory, as a user's file would arrive. The loader must not throw,
// must report a failure with exactly one message line and a success with
// none, must agree with parsing the same text directly, must keep every value
// in its documented range, and its overrides must never lower a score.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "invariants.hpp"
#include "quorvane/project_rules.hpp"

namespace {

using namespace quorvane;

// Owns a temporary directory and the rules file in it, which each input overwrites. The destructor
// removes the file first, since rmdir takes only an empty directory; an abort skips the destructor
// and leaves both behind.
struct Workspace {
    std::string dir;
    std::string file;
    AnalysisContext context;

    Workspace() {
        const char* base = std::getenv("TMPDIR");
        // mkdtemp writes the final name over the six X's, so the string must be mutable and dir is
        // taken from it afterwards. An empty TMPDIR counts as unset.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/quorvane-fuzz-rules.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        dir = pattern;
        file = dir + "/.quorvane.toml";
        context.project_root = dir;
    }
    ~Workspace() {
        ::unlink(file.c_str());
        ::rmdir(dir.c_str());
    }
};

// Opening with "wb" drops the previous input's bytes. The result of fclose is checked too, because
// buffered bytes may reach the disk only then, and a partial file would make the later comparison
// meaningless.
void write_file(const std::string& path, std::string_view bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::perror("writing the rules file");
        std::abort();
    }
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.substr(s.size() - p.size()) == p; }

void check_ranges(std::string_view input, const ProjectRules& rules) {
    // Override scores are unsigned, so only the upper bound needs a check.
    for (const ScoreOverride& o : rules.overrides) {
        FUZZ_CHECK(!o.command.empty(), input);
        FUZZ_CHECK(o.score <= 100, input);
    }
    for (const CustomCommand& c : rules.commands) {
        FUZZ_CHECK(!c.name.empty(), input);
        FUZZ_CHECK(c.base_weight <= 100, input);
        for (const CustomFlag& f : c.dangerous_flags) {
            FUZZ_CHECK(!f.flags.empty(), input);
            FUZZ_CHECK(f.modifier >= -100 && f.modifier <= 100, input);
        }
    }
    for (const CustomPath& p : rules.paths) FUZZ_CHECK(!p.pattern.empty(), input);
}

// Sub-commands named after the overrides, in every spelling an executable
// can take, with scores all over the range.
std::vector<SubCommandResult> subjects_for(const ProjectRules& rules) {
    // The first three subjects have no executable, an empty one and "rm", so the check has work
    // even without overrides. Up to 16 overrides add four spellings each, at most 67 subjects in
    // all.
    std::vector<SubCommandResult> subs;
    std::uint8_t score = 0;
    auto add = [&](std::optional<std::string> executable) {
        SubCommandResult sub;
        // The executable is copied here before the next line moves it away, so these two lines
        // must keep their order.
        sub.command = executable.value_or("x=1");
        sub.executable = std::move(executable);
        sub.intent = {Intent::Execute};
        sub.score = score;
        // The scores run 0, 37, 74, 10, 47 and so on. Since 101 is prime, the steps visit each
        // value from 0 to 100 before one repeats, so the 67 subjects have different scores.
        score = static_cast<std::uint8_t>((score + 37) % 101);
        subs.push_back(std::move(sub));
    };
    add(std::nullopt);
    add("");
    add("rm");
    for (std::size_t i = 0; i < rules.overrides.size() && i < 16; ++i) {
        const std::string& name = rules.overrides[i].command;
        add(name);
        add("/usr/bin/" + name);
        add("./" + name);
        // A trailing slash leaves an empty base name, which a non-empty override name cannot
        // match.
        add(name + "/");
    }
    return subs;
}

// Recomputes each expected score from a copy made before the call, because apply_score_overrides
// changes the list in place.
void check_apply(std::string_view input, const ProjectRules& rules) {
    std::vector<SubCommandResult> subs = subjects_for(rules);
    const std::vector<SubCommandResult> before = subs;
    apply_score_overrides(subs, rules);
    FUZZ_CHECK(subs.size() == before.size(), input);
    for (std::size_t i = 0; i < subs.size(); ++i) {
        FUZZ_CHECK(subs[i].score >= before[i].score, input);
        std::uint8_t expected = before[i].score;
        if (before[i].executable) {
            const std::string_view exe = *before[i].executable;
            const std::size_t slash = exe.rfind('/');
            const std::string_view base = slash == std::string_view::npos ? exe : exe.substr(slash + 1);
            for (const ScoreOverride& o : rules.overrides)
                if (o.command == base) {
                    // An override of 50 lifts a score of 10 to 50 but leaves 74 alone.
                    expected = std::max(expected, o.score);
                    // The first override with the name decides; a later duplicate has no effect,
                    // even with a higher score.
                    break;
                }
        }
        FUZZ_CHECK(subs[i].score == expected, input);
        // With the old score put back the whole sub-command must equal its former self, which
        // shows that nothing but the score changed.
        SubCommandResult same = subs[i];
        same.score = before[i].score;
        FUZZ_CHECK(same == before[i], input);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Static, so one directory serves the whole run and is removed at normal exit.
    static Workspace workspace;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    write_file(workspace.file, input);

    char* messages = nullptr;
    std::size_t messages_size = 0;
    // The stream's buffer and size are dependable only after a flush or close, and the buffer
    // belongs to the caller. Hence the order below: close, copy into message, then free.
    std::FILE* errors = open_memstream(&messages, &messages_size);
    if (errors == nullptr) std::abort();

    std::optional<ProjectRules> loaded;
    std::optional<ProjectRules> parsed;
    // violated does not return, so past both try blocks loaded and parsed hold what the calls
    // returned.
    try {
        loaded = load_project_rules(&workspace.context, nullptr, errors);
    } catch (const std::exception& e) {
        fuzz::violated(std::string("load_project_rules threw: ") + e.what(), input);
    } catch (...) {
        fuzz::violated("load_project_rules threw", input);
    }
    try {
        parsed = parse_project_rules(input);
    } catch (const std::exception& e) {
        fuzz::violated(std::string("parse_project_rules threw: ") + e.what(), input);
    } catch (...) {
        fuzz::violated("parse_project_rules threw", input);
    }
    std::fclose(errors);
    const std::string message(messages, messages_size);
    std::free(messages);

    // Reading a file that is not UTF-8 fails; otherwise the loader gives what
    // parsing the text gives.
    if (fuzz::is_utf8(input)) FUZZ_CHECK(loaded == parsed, input);
    else FUZZ_CHECK(!loaded, input);

    if (loaded) {
        FUZZ_CHECK(message.empty(), input);
        check_ranges(input, *loaded);
        check_apply(input, *loaded);
    } else {
        // One line naming the file.
        FUZZ_CHECK(ends_with(message, "\n") && message.find('\n') == message.size() - 1, input);
        // The path must appear in the message, so the user can tell which file failed.
        FUZZ_CHECK(message.find(workspace.file) != std::string::npos, input);
        FUZZ_CHECK(starts_with(message, "quorvane: failed to read ") ||
                       (starts_with(message, "quorvane: failed to parse ") &&
                        ends_with(message, ": invalid TOML or rule format\n")),
                   input);
    }
    // Checked apart from loaded: for input that is not UTF-8 loaded is empty, while parsed may
    // still hold rules that must keep their ranges.
    if (parsed) {
        check_ranges(input, *parsed);
        check_apply(input, *parsed);
    }
    return 0;
}
