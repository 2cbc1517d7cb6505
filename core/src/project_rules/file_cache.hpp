// What the rules files and the git configuration said, kept per path for the
// calls of one process and read again only when the file's status changes.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace quorvane::rules_files {

// The status of a file system entry from one stat(2), the fields a change of
// the file changes: a rewrite (size, modification and change times), a file
// put in its place (device, inode) or new permissions (change time).
struct EntryStatus {
    bool exists = false;
    mode_t mode = 0;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;

    bool operator==(const EntryStatus&) const = default;
    bool regular() const noexcept;
    bool directory() const noexcept;
};

// One status query; a path holding a NUL byte names no entry.
EntryStatus entry_status(const std::string& path) noexcept;
EntryStatus status_from(const struct stat& info) noexcept;

// Whether what was read from a file of this status may be kept: the file
// system's clock ticks coarsely, so a file modified within the last seconds
// may change again with the same status; it is read again until it settles.
bool settled(const EntryStatus& status) noexcept;

// Values read from files, one per path with the status it was read under.
// Shared by every thread of the process; a value is read outside the lock
// and replaces whatever another thread stored meanwhile.
template <typename Value>
class FileCache {
public:
    // The value for the file at `path`, whose status the caller has just
    // queried: the kept one when it was read under the same status, else
    // what `read()` gives, kept when `read` sets its flag to say that the
    // value depends only on the file's content (not on a passing failure).
    template <typename Read>
    std::shared_ptr<const Value> get(const std::string& path, const EntryStatus& status, Read&& read) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            const auto found = entries_.find(path);
            if (found != entries_.end() && found->second.status == status) return found->second.value;
        }
        bool keep = false;
        auto value = std::make_shared<const Value>(read(keep));
        if (keep && settled(status)) {
            const std::lock_guard<std::mutex> lock(mutex_);
            // A long-running caller that meets many projects keeps a bounded
            // number of them.
            if (entries_.size() >= kMaxEntries && !entries_.contains(path)) entries_.clear();
            entries_.insert_or_assign(path, Entry{status, value});
        }
        return value;
    }

private:
    static constexpr std::size_t kMaxEntries = 512;
    struct Entry {
        EntryStatus status;
        std::shared_ptr<const Value> value;
    };
    std::mutex mutex_;
    std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace quorvane::rules_files
