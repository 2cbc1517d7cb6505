// Reading a repository's index (gitformat-index(5), versions 2 to 4): the
// path and mode of each entry, without the rest of what it records.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "policy/policy_detail.hpp"

namespace quorvane::policy {
namespace {

// An index larger than this is not read (one of a million files is ~100 MB).
constexpr off_t kMaxIndexBytes = 256 << 20;

// Index integers are big-endian whatever the host's byte order: the bytes 00 00 00 02 give 2.
std::uint32_t be32(const unsigned char* p) noexcept {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

std::optional<std::string> whole_binary_file(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the S_ISREG test below
    // then turns such a file away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::string data;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxIndexBytes;
    if (ok) {
        data.resize(static_cast<std::size_t>(info.st_size));
        std::size_t got = 0;
        while (ok && got < data.size()) {
            const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
            if (n < 0 && errno == EINTR) continue;
            // A read of 0 means the file ended before the size fstat gave. That counts as failure,
            // so the zero bytes from resize are not returned as content.
            ok = n > 0;
            if (ok) got += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    return data;
}

}  // namespace

std::optional<std::vector<GitIndexEntry>> git_index_entries(const std::string& index_path, std::size_t hash_size,
                                                            std::optional<std::uint32_t> mode_wanted) {
    const std::optional<std::string> data = whole_binary_file(index_path);
    if (!data) return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data->data());
    const std::size_t size = data->size();
    if (size < 12 || data->compare(0, 4, "DIRC") != 0) return std::nullopt;
    const std::uint32_t version = be32(bytes + 4);
    if (version < 2 || version > 4) return std::nullopt;
    const std::uint32_t count = be32(bytes + 8);
    std::vector<GitIndexEntry> entries;
    // Declared outside the loop because a version 4 path is stored as a change to the path of the
    // entry before it.
    std::string previous;
    std::size_t at = 12;
    // Forty bytes of stat fields, the object hash and two bytes of flags: 62 when hash_size is 20.
    const std::size_t fixed = 40 + hash_size + 2;
    for (std::uint32_t n = 0; n < count; ++n) {
        const std::size_t start = at;
        if (at + fixed > size) return std::nullopt;
        const std::uint32_t mode = be32(bytes + at + 24);
        const std::uint32_t mtime_seconds = be32(bytes + at + 8);
        const std::uint32_t mtime_nanoseconds = be32(bytes + at + 12);
        const std::uint32_t file_size = be32(bytes + at + 36);
        const std::uint32_t flags = (std::uint32_t{bytes[at + 40 + hash_size]} << 8) | bytes[at + 41 + hash_size];
        at += fixed;
        if ((flags & 0x4000) != 0) {
            if (version < 3) return std::nullopt;
            at += 2;  // the extended flags
        }
        std::string& path = previous;
        if (version == 4) {
            // The number of bytes to drop from the previous path, then the rest.
            std::size_t drop = 0;
            if (at >= size) return std::nullopt;
            unsigned char c = bytes[at++];
            drop = c & 127;
            while ((c & 128) != 0) {
                if (at >= size || drop > size) return std::nullopt;
                c = bytes[at++];
                // Adding one before the shift gives each length of encoding its own range: 0x80
                // 0x00 yields ((0 + 1) << 7) | 0 = 128, one above the largest single-byte value.
                drop = ((drop + 1) << 7) | (c & 127);
            }
            if (drop > path.size()) return std::nullopt;
            path.resize(path.size() - drop);
        } else {
            path.clear();
        }
        // The path runs to its NUL. When the skipped extended flags carry `at` past the end, find
        // returns npos, so that step needs no check of its own.
        const std::size_t end = data->find('\0', at);
        if (end == std::string::npos) return std::nullopt;
        path.append(*data, at, end - at);
        at = end + 1;
        // With 62 fixed bytes, a one-byte path and its NUL make an entry of 64 bytes; a two-byte
        // path makes 65, rounded up to 72.
        if (version < 4) at = start + ((end + 1 - start + 7) & ~std::size_t{7});  // NUL padded to a multiple of 8
        if (at > size) return std::nullopt;
        // The filter comes last: an entry that is not wanted must still move `at` and leave its
        // path for the next version 4 entry.
        if (!mode_wanted || mode == *mode_wanted)
            entries.push_back(GitIndexEntry{path, mode, mtime_seconds, mtime_nanoseconds, file_size});
    }
    return entries;
}

}  // namespace quorvane::policy
