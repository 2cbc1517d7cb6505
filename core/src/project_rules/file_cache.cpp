// The status of a file that decides whether what was read from it is still
// what it says; see file_cache.hpp.
#include "file_cache.hpp"

#include <sys/stat.h>

#include <ctime>

namespace quorvane::rules_files {
namespace {

// Timestamps of the file systems in use are exact to a few milliseconds (a
// coarse kernel clock) or to two seconds (FAT); a file changed within this
// window may be changed again without a new status.
constexpr std::int64_t kSettleNs = 3'000'000'000;

std::int64_t nanoseconds(const timespec& time) noexcept {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

bool EntryStatus::regular() const noexcept { return exists && S_ISREG(mode); }
bool EntryStatus::directory() const noexcept { return exists && S_ISDIR(mode); }

EntryStatus status_from(const struct stat& info) noexcept {
    EntryStatus status;
    status.exists = true;
    status.mode = info.st_mode;
    status.device = info.st_dev;
    status.inode = info.st_ino;
    status.size = info.st_size;
    status.modified_ns = nanoseconds(info.st_mtim);
    status.changed_ns = nanoseconds(info.st_ctim);
    return status;
}

EntryStatus entry_status(const std::string& path) noexcept {
    if (path.find('\0') != std::string::npos) return {};
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return status_from(info);
}

bool settled(const EntryStatus& status) noexcept {
    timespec now {};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
    const std::int64_t limit = nanoseconds(now) - kSettleNs;
    return status.modified_ns < limit && status.changed_ns < limit;
}

}  // namespace quorvane::rules_files
