// The project root of a hook event. The rules of the project layer and the
// analysis's notion of "inside the project" both come from it.
#include <sys/stat.h>

#include <string>

#include "cli.hpp"

namespace quorvane::cli {
namespace {

bool entry_exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The directory above `path` ("/a/b" -> "/a", "/a" -> "/", "a" -> ""), on
// the text alone; trailing separators are ignored.
std::string parent_of(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

std::optional<std::string> nearest_project_directory(std::string_view cwd) {
    if (cwd.empty() || cwd.find('\0') != std::string_view::npos) return std::nullopt;
    std::string directory(cwd);
    for (;;) {
        const std::string base = directory.back() == '/' ? directory : directory + "/";
        if (entry_exists(base + ".git") || entry_exists(base + ".quorvane.toml")) return directory;
        std::string parent = parent_of(directory);
        if (parent.empty() || parent == directory) return std::nullopt;
        directory = std::move(parent);
    }
}

std::optional<std::string> hook_project_root(const std::optional<std::string>& option, const char* agent_directory,
                                             const std::optional<std::string>& cwd) {
    if (option) return option;
    if (agent_directory != nullptr && *agent_directory != '\0') return std::string(agent_directory);
    if (!cwd) return std::nullopt;
    if (auto found = nearest_project_directory(*cwd)) return found;
    return cwd;
}

}  // namespace quorvane::cli
