// Reading the rules files of one decision: the file the analysis uses (the
// first of PROJECT_ROOT/.quorvane.toml, CWD/.quorvane.toml and the user's
// file that exists) and the two policy layers. A file is read at most once,
// so each failure and each warning is reported once.
#include <cstdlib>
#include <map>
#include <string>

#include "project_rules/files.hpp"
#include "quorvane/policy.hpp"
#include "text/utf8.hpp"

namespace quorvane {
namespace {

using rules_files::FileStatus;
using rules_files::LoadedFile;

class FileCache {
public:
    explicit FileCache(std::FILE* errors) noexcept : errors_(errors) {}

    const LoadedFile& get(const std::string& path) {
        auto found = files_.find(path);
        if (found != files_.end()) return found->second;
        LoadedFile loaded = rules_files::load_rules_file(path, errors_, true);
        if (errors_ != nullptr) {
            for (const RulesWarning& warning : loaded.warnings)
                write("quorvane: warning: " + path + ":" + std::to_string(warning.line) + ": " + warning.message +
                      "\n");
        }
        return files_.emplace(path, std::move(loaded)).first->second;
    }

    void write(const std::string& line) const {
        if (errors_ == nullptr) return;
        std::fwrite(line.data(), 1, line.size(), errors_);
        std::fflush(errors_);
    }

private:
    std::FILE* errors_;
    std::map<std::string, LoadedFile> files_;
};

}  // namespace

DecisionRules load_decision_rules(const AnalysisContext* context, const char* home, std::FILE* errors) {
    using rules_files::join_path;
    FileCache cache(errors);
    DecisionRules loaded;

    std::optional<std::string> project_file;
    std::optional<std::string_view> project_root;
    if (context != nullptr && context->project_root) {
        project_file = join_path(*context->project_root, rules_files::kProjectFile);
        project_root = *context->project_root;
    } else if (context != nullptr && context->cwd) {
        project_file = join_path(*context->cwd, rules_files::kProjectFile);
        project_root = *context->cwd;
    }
    std::optional<std::string> user_file;
    if (home != nullptr && text::is_valid_utf8(home)) user_file = join_path(home, rules_files::kUserFile);

    // The analysis's file, searched for as load_project_rules searches.
    std::vector<std::string> candidates;
    if (context != nullptr && context->project_root)
        candidates.push_back(join_path(*context->project_root, rules_files::kProjectFile));
    if (context != nullptr && context->cwd) candidates.push_back(join_path(*context->cwd, rules_files::kProjectFile));
    if (user_file) candidates.push_back(*user_file);
    for (const std::string& candidate : candidates) {
        if (!rules_files::entry_exists(candidate)) continue;
        loaded.analysis = cache.get(candidate).rules;
        break;
    }

    const ProjectRules* user = nullptr;
    const ProjectRules* project = nullptr;
    const auto layer = [&](const std::optional<std::string>& path, const ProjectRules*& rules) {
        if (!path) return;
        const LoadedFile& file = cache.get(*path);
        if (file.status == FileStatus::Loaded) {
            rules = &*file.rules;
        } else if (file.status == FileStatus::Failed) {
            loaded.policy.broken_files.push_back(*path);
            cache.write("quorvane: no rule of " + *path +
                        " applies, its block and ask rules included; nothing is allowed until it is mended\n");
        }
    };
    layer(user_file, user);
    layer(project_file, project);
    loaded.policy = [&] {
        PolicyRules policy = combine_policy_layers(user, project, project_root);
        policy.broken_files = std::move(loaded.policy.broken_files);
        return policy;
    }();
    if (project != nullptr && !project->trusted_projects.empty())
        cache.write("quorvane: warning: " + *project_file +
                    ": trusted_projects counts only in the user's rules file; ignored\n");
    return loaded;
}

DecisionRules load_decision_rules(const AnalysisContext* context) {
    return load_decision_rules(context, std::getenv("HOME"), stderr);
}

}  // namespace quorvane
