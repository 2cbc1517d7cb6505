// The machine's view of a path: which /proc and /dev/fd components the kernel
// turns into another file, the links a path passes on disk, and what a glob
// matches in a directory.
#include "decision/kernel_paths.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "decision/paths.hpp"

namespace quorvane::decision {
namespace {

// An empty component is not a number; without the check, all_of would accept it.
bool all_digits(std::string_view text) noexcept {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether a component may be `name` (a glob component: whether it may match it).
bool may_be(const std::string& part, std::string_view name, bool pattern) {
    // glob_matches takes the text first and the glob second, so the component is the pattern here
    // and the kernel's name is what it is tried on.
    return pattern ? glob_matches(name, part) : part == name;
}

// Whether a component may name a process: self, thread-self or a number.
// `own` is set when it names only the command's own process.
bool may_be_process(const std::string& part, bool pattern, bool& own) {
    // Compared literally, so a glob such as "sel?" may still name a process below but does not set
    // `own`; its cwd is then reported as OtherCwd rather than OwnCwd.
    own = part == "self" || part == "thread-self";
    if (own || all_digits(part)) return true;
    // "[0-9]*" also covers names like "1a", which are no process numbers; the test leans towards
    // yes.
    return pattern && (glob_matches("self", part) || glob_matches("thread-self", part) || globs_intersect(part, "[0-9]*"));
}

bool may_be_number(const std::string& part, bool pattern) {
    return all_digits(part) || (pattern && globs_intersect(part, "[0-9]*"));
}

// /proc/PID/ENTRY..., /proc/PID/task/TID/ENTRY...: where ENTRY stands.
std::size_t entry_of(const std::vector<std::string>& c, bool pattern, bool& own) {
    // Index 0 is "proc" itself, so it can double as the answer for "no entry". `own` is written
    // only once c[0] has matched, so the caller sets it to false first.
    if (c.size() < 3 || !may_be(c[0], "proc", pattern) || !may_be_process(c[1], pattern, own)) return 0;
    bool thread_own = false;
    // For /proc/self/task/7/fd/1 the entry is c[4], "fd". Whether the process is the command's own
    // is still decided by c[1]; what c[3] says about it is dropped. A path this long could not
    // match with entry 2, since kernel_alias accepts at most one component after the entry.
    if (c.size() >= 5 && may_be(c[2], "task", pattern) && may_be_process(c[3], pattern, thread_own)) return 4;
    return 2;
}

}  // namespace

AliasMatch kernel_alias(const std::vector<std::string>& c, bool pattern) {
    AliasMatch out;
    // /dev/fd is a link to /proc/self/fd.
    if (c.size() == 3 && may_be(c[0], "dev", pattern) && may_be(c[1], "fd", pattern) && may_be_number(c[2], pattern)) {
        // A glob such as "[0-2]" equals none of the three literals and is reported as a
        // Descriptor, without a stream number.
        if (c[2] == "0" || c[2] == "1" || c[2] == "2") out = {KernelAlias::Stream, c[2][0] - '0'};
        else out.alias = KernelAlias::Descriptor;
        return out;
    }
    bool own = false;
    const std::size_t entry = entry_of(c, pattern, own);
    if (entry == 0 || entry >= c.size()) return out;
    // The alias has to be the last component: /proc/self/root gives Root, but /proc/self/root/etc
    // gives None.
    if (c.size() == entry + 1) {
        // Root is tried first, so a glob that may match both names, such as "*", counts as Root.
        if (may_be(c[entry], "root", pattern)) out.alias = KernelAlias::Root;
        else if (may_be(c[entry], "cwd", pattern)) out.alias = own ? KernelAlias::OwnCwd : KernelAlias::OtherCwd;
        return out;
    }
    if (c.size() == entry + 2 && may_be(c[entry], "fd", pattern) && may_be_number(c[entry + 1], pattern)) {
        const std::string& n = c[entry + 1];
        // Only the command's own 0, 1 and 2 are its streams; /proc/123/fd/1 belongs to a process
        // given by number and is a Descriptor.
        if (own && (n == "0" || n == "1" || n == "2")) out = {KernelAlias::Stream, n[0] - '0'};
        else out.alias = KernelAlias::Descriptor;
    }
    return out;
}

std::optional<std::string> link_on_disk(const std::string& path, bool& missing, DiskLookups* lookups) {
    // With a cache, the disk is asked through the same function without one, and both results are
    // stored, so a repeated path costs no system call.
    if (lookups != nullptr) {
        if (const auto found = lookups->entries.find(path); found != lookups->entries.end()) {
            missing = found->second.missing;
            return found->second.target;
        }
        const std::optional<std::string> target = link_on_disk(path, missing, nullptr);
        lookups->entries.emplace(path, DiskLookups::Entry{target, missing});
        return target;
    }
    struct stat status{};
    // `missing` is written only when lstat fails, so callers pass it in as false. lstat looks at
    // the link itself where stat would follow it.
    if (::lstat(path.c_str(), &status) != 0) {
        // ENOTDIR means an earlier component is a plain file, so nothing can be there either.
        // Other errors, such as a denied search, leave the question open and are not reported as
        // missing.
        missing = errno == ENOENT || errno == ENOTDIR;
        return std::nullopt;
    }
    if (!S_ISLNK(status.st_mode)) return std::nullopt;
    std::string target(4096, '\0');
    // readlink adds no terminator; the length it returns is what cuts the buffer down to the
    // target.
    const ssize_t size = ::readlink(path.c_str(), target.data(), target.size());
    if (size <= 0) return std::nullopt;
    target.resize(static_cast<std::size_t>(size));
    return target;
}

namespace {

// Walks the pattern's components from `directory`; `linked` says whether a
// component matched so far was a link.
void walk_glob(const std::string& directory, const std::vector<std::string>& parts, std::size_t at, bool linked,
               std::vector<std::string>& out, std::size_t& budget) {
    // The root is held as an empty string so that joining gives "/etc" and not "//etc"; it is
    // turned back into "/" here and for opendir.
    if (at == parts.size()) {
        if (linked) out.push_back(directory.empty() ? "/" : directory);
        return;
    }
    // A literal component is appended without asking the disk, so it does not change `linked`, and
    // a path returned may name something that does not exist.
    if (!has_unescaped_glob(parts[at])) {
        walk_glob(directory + "/" + unescape_glob(parts[at]), parts, at + 1, linked, out, budget);
        return;
    }
    DIR* listing = ::opendir(directory.empty() ? "/" : directory.c_str());
    if (listing == nullptr) return;
    std::vector<std::pair<std::string, bool>> matches;
    while (const dirent* entry = ::readdir(listing)) {
        // The budget is shared by the whole recursion, and each entry read costs one, whether it
        // matches or not.
        if (budget == 0) break;
        --budget;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (name.starts_with('.') && !parts[at].starts_with('.')) continue;
        if (!glob_matches(name, parts[at])) continue;
        bool link = entry->d_type == DT_LNK;
        // Some file systems leave the type out of the directory entry; lstat then settles whether
        // it is a link.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat status{};
            link = ::lstat((directory + "/" + std::string(name)).c_str(), &status) == 0 && S_ISLNK(status.st_mode);
        }
        matches.emplace_back(std::string(name), link);
    }
    ::closedir(listing);
    // Recursing after closedir keeps one directory open at a time, however deep the pattern. The
    // names were copied because a dirent does not outlive its listing.
    for (const auto& [name, link] : matches) walk_glob(directory + "/" + name, parts, at + 1, linked || link, out, budget);
}

}  // namespace

std::vector<std::string> glob_matches_through_links(std::string_view pattern, std::size_t most) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= pattern.size()) {
        std::size_t end = pattern.find('/', start);
        if (end == std::string_view::npos) end = pattern.size();
        // Empty pieces are dropped, so "/etc//a*" gives "etc" and "a*".
        if (end > start) parts.emplace_back(pattern.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::string> out;
    std::size_t budget = most;
    walk_glob("", parts, 0, false, out, budget);
    return out;
}

std::optional<std::vector<std::string>> links_below(const std::string& directory, std::size_t most) {
    std::vector<std::string> out;
    std::vector<std::string> pending{directory};
    std::size_t seen = 0;
    while (!pending.empty()) {
        const std::string here = std::move(pending.back());
        pending.pop_back();
        DIR* listing = ::opendir(here.c_str());
        if (listing == nullptr) continue;
        while (const dirent* entry = ::readdir(listing)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            // Counted over the whole tree, not per directory. Past the limit the partial list is
            // thrown away, so a caller cannot take it for a complete one.
            if (++seen > most) {
                ::closedir(listing);
                return std::nullopt;
            }
            const std::string path = (here == "/" ? "" : here) + "/" + std::string(name);
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                struct stat status{};
                if (::lstat(path.c_str(), &status) != 0) continue;
                type = S_ISLNK(status.st_mode) ? DT_LNK : S_ISDIR(status.st_mode) ? DT_DIR : DT_REG;
            }
            // Links are reported but not queued, so the walk stays in the tree and cannot loop
            // through a link back to a parent.
            if (type == DT_LNK) out.push_back(path);
            else if (type == DT_DIR) pending.push_back(path);
        }
        ::closedir(listing);
    }
    return out;
}

std::optional<std::vector<std::string>> names_matching(const std::string& directory, std::string_view component,
                                                       std::size_t most) {
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr) {
        // A directory that is not there holds no names.
        if (errno == ENOENT || errno == ENOTDIR) return std::vector<std::string>{};
        return std::nullopt;
    }
    std::vector<std::string> out;
    std::size_t seen = 0;
    bool whole = true;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        // Hidden and unmatched names count as well: exactly `most` names pass, one more gives no
        // answer.
        if (++seen > most) {
            whole = false;
            break;
        }
        if (name.starts_with('.') && !component.starts_with('.')) continue;
        if (glob_matches(name, component)) out.emplace_back(name);
    }
    ::closedir(listing);
    if (!whole) return std::nullopt;
    // readdir returns names in no set order; sorting makes the result repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace quorvane::decision
