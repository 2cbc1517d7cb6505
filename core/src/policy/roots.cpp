// The project root of a decision, found the same way by the hook, the
// deciding and explaining modes and the module: the directory the agent or
// the caller names, else the nearest repository around the working
// directory, never one inside a dependency directory of a project.
#include <sys/stat.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "policy/policy_detail.hpp"
#include "quorvane/policy.hpp"

namespace quorvane {
namespace {

bool entry_exists(const std::string& path) {
    if (path.find('\0') != std::string::npos) return false;
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The path without trailing separators ("/" stays).
std::string trimmed(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return std::string(path);
}

// The directory above `path` ("/a/b" -> "/a", "/a" -> "/", "a" -> ""), on
// the text alone.
std::string parent_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string child(const std::string& directory, std::string_view name) {
    std::string out = directory;
    if (out.empty() || out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

bool holds_repository(const std::string& directory) { return entry_exists(child(directory, ".git")); }

// The directories from `path` up to the top, nearest first.
std::vector<std::string> ancestors(const std::string& path) {
    std::vector<std::string> out;
    for (std::string directory = path; !directory.empty();) {
        out.push_back(directory);
        std::string parent = parent_of(directory);
        if (parent == directory) break;
        directory = std::move(parent);
    }
    return out;
}

// `cwd` cut above its outermost dependency directory that lies inside a
// repository (/p/node_modules/x/node_modules/y -> /p when /p holds .git);
// `cwd` itself when it is in none.
std::string outside_dependencies(const std::string& cwd) {
    const std::vector<std::string> chain = ancestors(cwd);
    std::string cut = cwd;
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        const std::string& directory = chain[i];
        const std::string_view name = std::string_view(directory).substr(directory.rfind('/') + 1);
        if (!policy::is_dependency_directory(name)) continue;
        for (std::size_t k = i + 1; k < chain.size(); ++k) {
            if (!holds_repository(chain[k])) continue;
            cut = chain[i + 1];
            break;
        }
    }
    return cut;
}

}  // namespace

std::optional<std::string> find_project_root(std::optional<std::string_view> named,
                                             std::optional<std::string_view> cwd) {
    if (named && !named->empty() && named->find('\0') == std::string_view::npos) return std::string(*named);
    if (!cwd || cwd->empty() || cwd->find('\0') != std::string_view::npos) return std::nullopt;
    const std::string start = outside_dependencies(trimmed(*cwd));
    for (const std::string& directory : ancestors(start))
        if (holds_repository(directory)) return directory;
    return start;
}

void complete_decision_context(AnalysisContext& context, std::optional<std::string_view> agent_directory,
                               const char* home) {
    for (std::optional<std::string>* path : {&context.cwd, &context.project_root})
        if (*path && !(*path)->empty() && !(*path)->starts_with('/') && (*path)->find('\0') == std::string::npos)
            **path = policy::lexical_form(**path).string();
    if (!context.project_root) context.project_root = find_project_root(agent_directory, context.cwd);
    if (!context.home_dir) context.home_dir = user_home_directory(home);
}

std::vector<std::string> ignored_project_files(std::string_view cwd, std::string_view root) {
    std::vector<std::string> ignored;
    if (cwd.empty() || root.empty() || cwd.find('\0') != std::string_view::npos) return ignored;
    const std::string top = trimmed(root);
    for (const std::string& directory : ancestors(trimmed(cwd))) {
        if (directory == top) return ignored;
        const std::string file = child(directory, ".quorvane.toml");
        if (entry_exists(file)) ignored.push_back(file);
    }
    // The cwd is not under the root: its files were never candidates.
    ignored.clear();
    return ignored;
}

}  // namespace quorvane
