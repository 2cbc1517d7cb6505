// Whether overwriting a file loses work: a file the project's repository does
// not track, or one whose status differs from what its index recorded.
#include <sys/stat.h>

#include <algorithm>

#include "decision/decider.hpp"
#include "policy/policy_detail.hpp"
#include "project_rules/files.hpp"

namespace quorvane::decision {

std::optional<std::string> Decider::overwrite_loses(const std::string& path) {
    if (!paths_.project_root) return std::nullopt;
    struct stat status{};
    // A new file, or an empty one, loses nothing.
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0) return std::nullopt;
    const std::string& root = *paths_.project_root;
    if (!index_read_) {
        index_read_ = true;
        if (const std::optional<policy::GitRepository> repository = policy::repository_at(root)) {
            const std::string index = rules_files::join_path(repository->git_dir, "index");
            index_ = policy::git_index_entries(index, 20);
            if (!index_) index_ = policy::git_index_entries(index, 32);  // a SHA-256 repository
            if (!index_ && !rules_files::entry_exists(index)) index_.emplace();  // nothing staged yet
        }
    }
    const std::string relative = path.substr(root == "/" ? 1 : root.size() + 1);
    if (!index_) return relative + " is not tracked by git: its contents would be lost";
    const auto entry = std::find_if(index_->begin(), index_->end(),
                                    [&](const policy::GitIndexEntry& e) { return e.path == relative; });
    if (entry == index_->end()) return relative + " is not tracked by git: its contents would be lost";
    const bool same = entry->size == static_cast<std::uint32_t>(status.st_size) &&
                      entry->mtime_seconds == static_cast<std::uint32_t>(status.st_mtim.tv_sec) &&
                      (entry->mtime_nanoseconds == 0 ||
                       entry->mtime_nanoseconds == static_cast<std::uint32_t>(status.st_mtim.tv_nsec));
    if (!same) return relative + " has changes git has not recorded: they would be lost";
    return std::nullopt;
}

}  // namespace quorvane::decision
