// Rewriting a person's file: never half-written (a temporary file and a
// rename), with the old contents kept beside it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "cli.hpp"

namespace quorvane::cli {
namespace {

// Creates the directory and its missing parents, outermost first, by calling itself on the parent
// before mkdir. Returns the message of the first failure, or nothing on success.
std::optional<std::string> make_directories(const std::string& directory) {
    if (directory.empty()) return std::nullopt;
    struct stat info {};
    // stat follows symbolic links, so a link to a directory counts as one.
    if (::stat(directory.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? std::nullopt : std::optional<std::string>(directory + " is not a directory");
    const std::size_t slash = directory.rfind('/');
    // The recursion ends at a name without a slash or directly under the root: "/a/b" tries "/a",
    // which goes no higher.
    if (slash != std::string::npos && slash > 0)
        if (auto failure = make_directories(directory.substr(0, slash))) return failure;
    // EEXIST is accepted because another process may have created the directory since the stat.
    if (::mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST)
        return "cannot create " + directory + ": " + std::strerror(errno);
    return std::nullopt;
}

// write may take only part of the text: if 4 of 10 bytes went out, the next turn sends the other
// 6.
std::optional<std::string> write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return std::string(std::strerror(errno));
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return std::nullopt;
}

// "a/b" gives "a", "/x" gives "/" and a bare "x" gives ".".
std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The file a write to `path` lands in: the end of a chain of symbolic links
// (a relative one read from its own directory), else `path` itself, so that
// a settings file or dotfile kept as a link stays a link.
std::string write_target(const std::string& path) {
    std::string current = path;
    // The limit ends a chain of links that runs in a circle.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        // lstat looks at the link itself. A missing file also ends the search, so a dangling link
        // yields the place it points to.
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        char buffer[PATH_MAX + 1];
        const ssize_t length = ::readlink(current.c_str(), buffer, PATH_MAX);
        if (length <= 0) return current;
        // readlink adds no terminating zero, so the length is needed.
        const std::string link(buffer, static_cast<std::size_t>(length));
        current = link.front() == '/' ? link : directory_of(current) + "/" + link;
    }
    return current;
}

}  // namespace

// Needed because a rename asks for permission on the directory, not on the file, and would replace
// a read-only file without complaint. A missing file is no obstacle.
std::optional<std::string> cannot_replace(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    // A file without write permission is the person's choice, even for the
    // superuser, who could write it anyway.
    if (::access(path.c_str(), W_OK) != 0 || (info.st_mode & 0222) == 0)
        return "cannot write " + path + ": it is read-only";
    return std::nullopt;
}

std::optional<std::string> replace_file(const std::string& named, std::string_view text) {
    const std::string path = write_target(named);
    if (auto failure = make_directories(directory_of(path))) return failure;
    struct stat info {};
    const bool existed = ::stat(path.c_str(), &info) == 0;
    if (auto failure = cannot_replace(path)) return failure;
    // Kept in the target's own directory, since rename cannot move a file between file systems.
    const std::string temporary = path + ".quorvane-tmp-" + std::to_string(::getpid());
    // O_EXCL refuses a name that is already there. Contents of an existing file stay private to
    // the owner until its own mode is set below.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, existed ? 0600 : 0644);
    if (fd < 0) return "cannot write " + temporary + ": " + std::strerror(errno);
    std::optional<std::string> failure = write_all(fd, text);
    if (!failure && existed && ::fchmod(fd, info.st_mode & 07777) != 0) failure = std::strerror(errno);
    // The data is flushed before the rename, so that the new name does not come to stand for
    // unwritten contents.
    if (!failure && ::fsync(fd) != 0) failure = std::strerror(errno);
    // Closes in every case, but keeps an earlier failure as the one reported.
    if (::close(fd) != 0 && !failure) failure = std::strerror(errno);
    if (!failure && ::rename(temporary.c_str(), path.c_str()) != 0) failure = std::strerror(errno);
    if (failure) {
        ::unlink(temporary.c_str());
        return "cannot write " + path + ": " + *failure;
    }
    return std::nullopt;
}

// Returns either the path of the new backup or an error, never both. The caller supplies the old
// contents; the file itself is asked only for its mode.
Backup back_up_file(const std::string& path, std::string_view old_text) {
    Backup backup;
    struct stat info {};
    const mode_t mode = ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0600;
    // Tries ".quorvane-backup", then "-2" up to "-999". O_EXCL makes a taken name fail with
    // EEXIST, so an earlier backup is not overwritten.
    for (int n = 1; n < 1000; ++n) {
        std::string name = path + ".quorvane-backup" + (n == 1 ? std::string() : "-" + std::to_string(n));
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            backup.error = "cannot write the backup " + name + ": " + std::strerror(errno);
            return backup;
        }
        std::optional<std::string> failure = write_all(fd, old_text);
        if (::close(fd) != 0 && !failure) failure = std::strerror(errno);
        if (failure) {
            ::unlink(name.c_str());
            backup.error = "cannot write the backup " + name + ": " + *failure;
            return backup;
        }
        backup.path = std::move(name);
        return backup;
    }
    backup.error = "too many backups of " + path;
    return backup;
}

}  // namespace quorvane::cli
