// The machine's view of a path: the kernel's aliases under /proc and /dev/fd
// (a process's root, working directory and descriptors), links on disk, and
// the names a glob matches in a directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvane::decision {

// What the components of a path so far stand for in the kernel's eyes.
enum class KernelAlias : std::uint8_t {
    None,
    Root,        // /proc/PID/root: the process's root directory ("/")
    OwnCwd,      // /proc/self/cwd: the working directory of the command itself
    OtherCwd,    // /proc/PID/cwd of another process: a directory not known here
    Descriptor,  // /proc/PID/fd/N, /dev/fd/N with N > 2: a file the process holds open
    Stream,      // /dev/fd/0..2, /proc/self/fd/0..2: the command's own streams
};

struct AliasMatch {
    KernelAlias alias = KernelAlias::None;
    int stream = -1;  // 0, 1 or 2 for a Stream
};

// Whether the components (unescaped unless `pattern`, where a glob component
// counts as every name it may match) end in one of the aliases above.
AliasMatch kernel_alias(const std::vector<std::string>& components, bool pattern);

// What one decision has asked the file system, so that a path named by
// several checks is looked up once (status queries only, never contents).
struct DiskLookups {
    struct Entry {
        std::optional<std::string> target;  // the link's target as written; nothing: not a link
        bool missing = false;               // nothing there
    };
    std::unordered_map<std::string, Entry> entries;
};

// The target of the link at `path` (an absolute path) as written in it, or
// nothing when `path` is not a link. `missing` is set when nothing is there
// (no later component can be a link then). `lookups` keeps the answers.
std::optional<std::string> link_on_disk(const std::string& path, bool& missing, DiskLookups* lookups = nullptr);

// The names in `directory` that a glob component matches as bash matches it
// (no hidden names unless the pattern starts with "."), sorted; none when the
// directory is not there, and nothing when it cannot be listed or holds more
// than `most` names.
std::optional<std::vector<std::string>> names_matching(const std::string& directory, std::string_view component,
                                                       std::size_t most = 4096);

// The matches of an absolute glob pattern (escaped as resolve_word escapes
// it) in which a component the glob matched is a link, as literal paths;
// at most `most` directory entries are read.
std::vector<std::string> glob_matches_through_links(std::string_view pattern, std::size_t most = 4096);

// The links found below a directory, not following any (as a tool walking
// the tree sees them), as absolute paths; nothing when the tree holds more
// than `most` entries.
std::optional<std::vector<std::string>> links_below(const std::string& directory, std::size_t most = 20000);

}  // namespace quorvane::decision
