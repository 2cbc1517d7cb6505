// Reading the rules files of one decision: the file the analysis uses (the
// first of PROJECT_ROOT/.quorvane.toml, CWD/.quorvane.toml and the user's
// file that exists) and the two policy layers. A file is read at most once,
// so each failure and each warning is reported once.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <map>
#include <memory>
#include <string>

#include "policy/policy_detail.hpp"
#include "project_rules/files.hpp"
#include "quorvane/policy.hpp"
#include "text/utf8.hpp"

namespace quorvane {
namespace {

using rules_files::FileStatus;
using rules_files::LoadedFile;

// The files of one call: each path has its status queried once and its
// messages written once, the first time the call asks for it.
class CallFiles {
public:
    explicit CallFiles(std::FILE* errors) noexcept : errors_(errors) {}

    // The reference stays good as long as this object lives, since the map holds a shared_ptr to
    // the file. The caller keeps pointers to the rules inside on that ground.
    const LoadedFile& get(const std::string& path) {
        auto found = files_.find(path);
        if (found != files_.end()) return *found->second;
        std::shared_ptr<const LoadedFile> loaded =
            rules_files::cached_rules_file(path, rules_files::entry_status(path));
        // Messages are written only on this path, after the lookup above has missed; a second get
        // of the same path returns early and stays silent.
        write(loaded->failure);
        for (const RulesWarning& warning : loaded->warnings)
            write("quorvane: warning: " + path + ":" + std::to_string(warning.line) + ": " + warning.message + "\n");
        return *files_.emplace(path, std::move(loaded)).first->second;
    }

    void write(std::string_view line) const { rules_files::write_message(errors_, line); }

private:
    std::FILE* errors_;
    std::map<std::string, std::shared_ptr<const LoadedFile>, std::less<>> files_;
};

// The home directory of the user `uid` in /etc/passwd ("name:pw:uid:gid:
// gecos:home:shell"), read directly: the command is linked static and loads
// no name-service module.
std::optional<std::string> passwd_home(uid_t uid) {
    std::FILE* file = std::fopen("/etc/passwd", "re");
    if (file == nullptr) return std::nullopt;
    std::optional<std::string> home;
    std::string line;
    // Cuts off `index` fields and returns the next one: in "ann:x:1000:1000::/home/ann:/bin/sh",
    // index 2 is "1000" and index 5 is "/home/ann". A line with too few colons gives nothing.
    const auto field = [](std::string_view text, std::size_t index) -> std::optional<std::string_view> {
        for (std::size_t i = 0; i < index; ++i) {
            const std::size_t colon = text.find(':');
            if (colon == std::string_view::npos) return std::nullopt;
            text.remove_prefix(colon + 1);
        }
        return text.substr(0, text.find(':'));
    };
    // Stops at the first usable entry or at the end of the file. A last line without a newline is
    // still examined, because EOF ends the inner loop before the outer condition is tested again.
    for (int c = 0; !home && c != EOF;) {
        line.clear();
        while ((c = std::fgetc(file)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
        const std::optional<std::string_view> id = field(line, 2);
        const std::optional<std::string_view> directory = field(line, 5);
        // The uid is compared as decimal text, so a malformed field simply doesn't match. An entry
        // with a relative or non-UTF-8 home is passed over and the search goes on.
        if (id && directory && *id == std::to_string(uid) && directory->starts_with('/') &&
            text::is_valid_utf8(*directory))
            home = std::string(*directory);
    }
    std::fclose(file);
    return home;
}

// The directory whose .config/quorvane/rules.toml is the user's file. A
// HOME that is empty or relative would name a file of whatever directory the
// agent works in, so the user database's entry is taken instead.
std::optional<std::string> user_home(const char* home, const CallFiles& cache) {
    std::optional<std::string> directory = user_home_directory(home);
    // The warning is for a HOME that is set and readable as UTF-8 but empty or relative. An unset
    // or non-UTF-8 HOME gives no directory and no warning here.
    if (home == nullptr || !text::is_valid_utf8(home) || home[0] == '/') return directory;
    const std::string what = home[0] == '\0' ? std::string("HOME is empty")
                                              : "HOME (" + std::string(home) + ") is not an absolute path";
    cache.write("quorvane: warning: " + what +
                (directory ? "; the user's rules file is read under " + *directory + ", the user database's home directory\n"
                           : "; no user rules file is read\n"));
    return directory;
}

}  // namespace

// Only an empty or relative HOME falls back to the user database; an unset or non-UTF-8 one gives
// nothing. The entry looked up is that of the real uid, not the effective one.
std::optional<std::string> user_home_directory(const char* home) {
    if (home == nullptr || !text::is_valid_utf8(home)) return std::nullopt;
    if (home[0] == '/') return std::string(home);
    return passwd_home(::getuid());
}

DecisionRules load_decision_rules(const AnalysisContext* context, const char* home, std::FILE* errors) {
    using rules_files::join_path;
    // Must outlive the `user` and `project` pointers below, which point into files it holds.
    CallFiles cache(errors);
    DecisionRules loaded;

    const std::optional<std::string_view> cwd =
        context != nullptr && context->cwd ? std::optional<std::string_view>(*context->cwd) : std::nullopt;
    const std::optional<std::string_view> named = context != nullptr && context->project_root
                                                      ? std::optional<std::string_view>(*context->project_root)
                                                      : std::nullopt;
    // The root found here decides the project layer, while the analysis's search below uses the
    // context's own directories, so the two may read different project files.
    loaded.project_root = find_project_root(named, cwd);
    std::optional<std::string> project_file;
    if (loaded.project_root) {
        project_file = join_path(*loaded.project_root, rules_files::kProjectFile);
        if (cwd) loaded.ignored_files = ignored_project_files(*cwd, *loaded.project_root);
    }
    std::optional<std::string> user_file;
    const std::optional<std::string> home_directory = user_home(home, cache);
    if (home_directory) user_file = join_path(*home_directory, rules_files::kUserFile);

    // The analysis's file, searched for as load_project_rules searches.
    std::vector<std::string> candidates;
    if (context != nullptr && context->project_root)
        candidates.push_back(join_path(*context->project_root, rules_files::kProjectFile));
    if (context != nullptr && context->cwd) candidates.push_back(join_path(*context->cwd, rules_files::kProjectFile));
    if (user_file) candidates.push_back(*user_file);
    std::optional<std::string> analysis_file;
    for (const std::string& candidate : candidates) {
        const LoadedFile& file = cache.get(candidate);
        // Only a missing file passes the search on. One that exists but failed to load ends it, so
        // a later candidate does not quietly take its place.
        if (file.status == FileStatus::Missing) continue;
        loaded.analysis = file.rules;
        analysis_file = candidate;
        break;
    }

    const ProjectRules* user = nullptr;
    const ProjectRules* project = nullptr;
    std::vector<std::string> broken;
    // Sets `rules` only for a loaded file. A missing file is no error: the pointer stays null and
    // nothing is written.
    const auto layer = [&](const std::optional<std::string>& path, const ProjectRules*& rules) {
        if (!path) return;
        const LoadedFile& file = cache.get(*path);
        if (file.status == FileStatus::Loaded) {
            rules = &*file.rules;
            const bool loses = std::any_of(file.warnings.begin(), file.warnings.end(),
                                           [](const RulesWarning& warning) { return warning.loses_rule; });
            // The file's remaining rules still apply, but it is also listed as broken, because a
            // lost block or ask rule would otherwise leave a command less restricted than its
            // author wrote.
            if (loses) {
                broken.push_back(*path);
                cache.write("quorvane: " + *path +
                            ": a block or ask rule is dropped or can never match (see the warnings above); nothing "
                            "is allowed until it is mended\n");
            }
        } else if (file.status == FileStatus::Failed) {
            broken.push_back(*path);
            if (file.syntax_error) {
                const RulesSyntaxError& error = *file.syntax_error;
                std::string place = *path;
                if (error.line > 0) place += ":" + std::to_string(error.line);
                if (error.column > 0) place += ":" + std::to_string(error.column);
                cache.write("quorvane: " + place + ": " + error.message + "\n");
            }
            cache.write("quorvane: no rule of " + *path +
                        " applies, its block and ask rules included; nothing is allowed until it is mended\n");
        }
    };
    // The user's file goes first, which also sets the order of `broken` and of messages not
    // already written by the search above.
    layer(user_file, user);
    layer(project_file, project);
    // The home directory is needed to expand "~" and "$HOME" in the user's trusted_projects.
    loaded.policy = combine_policy_layers(user, project, loaded.project_root,
                                          home_directory ? std::optional<std::string_view>(*home_directory) : std::nullopt);
    // Has to follow the call above, whose result replaces the whole of loaded.policy.
    loaded.policy.broken_files = std::move(broken);
    if (loaded.project_root) {
        loaded.policy.hooks_directory = policy::configured_hooks_directory(*loaded.project_root, home_directory);
        loaded.policy.index_hooks = policy::index_hooks_installed(*loaded.project_root);
    }
    // When the analysis already uses the user's file, its overrides are in loaded.analysis. When
    // another file won the search, they are handed over separately here.
    if (user != nullptr && analysis_file != user_file) loaded.policy.user_floors = user->overrides;
    // combine_policy_layers does not read this list from the project, so the warning tells its
    // author that it has no effect. A non-null `project` implies that project_file has a value.
    if (project != nullptr && !project->trusted_projects.empty())
        cache.write("quorvane: warning: " + *project_file +
                    ": trusted_projects counts only in the user's rules file; ignored\n");
    if (project != nullptr && project->unknown_passes.value_or(false))
        cache.write("quorvane: warning: " + *project_file + ": unknown = \"pass\" counts only in the user's rules file; ignored\n");
    return loaded;
}

// The form for ordinary callers: HOME comes from the environment and messages go to stderr. The
// other overload takes both as arguments.
DecisionRules load_decision_rules(const AnalysisContext* context) {
    return load_decision_rules(context, std::getenv("HOME"), stderr);
}

}  // namespace quorvane
