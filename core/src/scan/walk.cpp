// The walk over a repository's files, and the globs of the include and
// exclude options and of .gitignore files.
//
// Directories: ".git", "node_modules" and vendored directories (vendor,
// third_party, third-party, bower_components) and those of other version
// control systems are skipped. Where the repository root holds ".git", what
// .git/info/exclude and the .gitignore files of the directories on the way
// ignore is skipped too: a pattern of a .gitignore applies below its
// directory; "!" re-includes; a trailing "/" matches directories only; a
// pattern with a "/" before its end is anchored to the directory, one
// without matches the name at any depth; the last matching pattern wins.
// Symbolic links to files are followed; those to directories are not (what
// they lead to is walked where it lies, and no loop can form); a link that
// cannot be resolved because of a loop is reported. Entries are walked in
// name order.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "scan_detail.hpp"

namespace quorvane {

namespace {

bool glob_at(std::string_view p, std::string_view s, int budget);

// One bracket class at p[0] == '['; sets `length` to its length (0: not a
// class) and returns whether c matches.
bool class_matches(std::string_view p, char c, std::size_t& length) {
    std::size_t i = 1;
    bool negate = false;
    if (i < p.size() && (p[i] == '!' || p[i] == '^')) {
        negate = true;
        ++i;
    }
    bool matched = false;
    bool first = true;
    for (; i < p.size() && (first || p[i] != ']'); first = false) {
        char low = p[i];
        if (low == '\\' && i + 1 < p.size()) low = p[++i];
        char high = low;
        if (i + 2 < p.size() && p[i + 1] == '-' && p[i + 2] != ']') {
            high = p[i + 2];
            i += 2;
        }
        if (c >= low && c <= high) matched = true;
        ++i;
    }
    if (i >= p.size()) {
        length = 0;
        return false;
    }
    length = i + 1;
    return matched != negate && c != '/';
}

bool glob_at(std::string_view p, std::string_view s, int budget) {
    if (budget <= 0) return false;
    while (!p.empty()) {
        if (p.substr(0, 2) == "**") {
            std::string_view rest = p.substr(2);
            if (rest.empty()) return true;
            if (rest.front() == '/') {
                rest.remove_prefix(1);
                if (glob_at(rest, s, budget - 1)) return true;
                for (std::size_t i = 0; i < s.size(); ++i)
                    if (s[i] == '/' && glob_at(rest, s.substr(i + 1), budget - 1)) return true;
                return false;
            }
            for (std::size_t i = 0; i <= s.size(); ++i)
                if (glob_at(rest, s.substr(i), budget - 1)) return true;
            return false;
        }
        const char c = p.front();
        if (c == '*') {
            const std::string_view rest = p.substr(1);
            for (std::size_t i = 0; i <= s.size(); ++i) {
                if (glob_at(rest, s.substr(i), budget - 1)) return true;
                if (i < s.size() && s[i] == '/') break;
            }
            return false;
        }
        if (s.empty()) return false;
        if (c == '?') {
            if (s.front() == '/') return false;
            p.remove_prefix(1);
        } else if (c == '[') {
            std::size_t length = 0;
            const bool matches = class_matches(p, s.front(), length);
            if (length == 0) {
                if (s.front() != '[') return false;
                p.remove_prefix(1);
            } else {
                if (!matches) return false;
                p.remove_prefix(length);
            }
        } else {
            char literal = c;
            if (c == '\\' && p.size() > 1) {
                literal = p[1];
                p.remove_prefix(1);
            }
            if (s.front() != literal) return false;
            p.remove_prefix(1);
        }
        s.remove_prefix(1);
    }
    return s.empty();
}

std::string_view last_segment(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool path_glob_match(std::string_view pattern, std::string_view path) noexcept {
    if (pattern.find('/') == std::string_view::npos) return glob_at(pattern, last_segment(path), 4096);
    if (!pattern.empty() && pattern.front() == '/') pattern.remove_prefix(1);
    return glob_at(pattern, path, 4096);
}

namespace scan {
namespace {

constexpr std::string_view kSkippedDirectories[] = {
    ".git", ".hg", ".svn", "node_modules", "bower_components", "vendor", "third_party", "third-party",
};

struct IgnoreRule {
    std::string base;  // directory of the .gitignore, relative, "" or ending in "/"
    std::string pattern;
    bool negate = false;
    bool directory_only = false;
    bool anchored = false;
};

void add_ignore_rules(const std::string& file, const std::string& base, std::vector<IgnoreRule>& rules) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        while (!line.empty() && line.back() == ' ' && !(line.size() >= 2 && line[line.size() - 2] == '\\'))
            line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        IgnoreRule rule;
        rule.base = base;
        if (line.front() == '!') {
            rule.negate = true;
            line.erase(0, 1);
        } else if (line.front() == '\\') {
            line.erase(0, 1);
        }
        if (!line.empty() && line.back() == '/') {
            rule.directory_only = true;
            line.pop_back();
        }
        if (line.empty()) continue;
        if (line.find('/') != std::string::npos) {
            rule.anchored = true;
            if (line.front() == '/') line.erase(0, 1);
        }
        rule.pattern = std::move(line);
        rules.push_back(std::move(rule));
    }
}

bool ignored(const std::vector<IgnoreRule>& rules, const std::string& relative, bool directory) {
    bool result = false;
    for (const IgnoreRule& rule : rules) {
        if (rule.directory_only && !directory) continue;
        if (relative.compare(0, rule.base.size(), rule.base) != 0) continue;
        const std::string_view below = std::string_view(relative).substr(rule.base.size());
        const bool matches = rule.anchored ? glob_at(rule.pattern, below, 4096)
                                           : glob_at(rule.pattern, last_segment(below), 4096);
        if (matches) result = !rule.negate;
    }
    return result;
}

bool excluded(const ScanOptions& options, const std::string& relative) {
    for (const std::string& pattern : options.exclude)
        if (path_glob_match(pattern, relative)) return true;
    return false;
}

bool included(const ScanOptions& options, const std::string& relative) {
    if (options.include.empty()) return true;
    for (const std::string& pattern : options.include)
        if (path_glob_match(pattern, relative)) return true;
    return false;
}

std::string join(const std::string& a, std::string_view b) {
    if (a.empty()) return std::string(b);
    if (a.back() == '/') return a + std::string(b);
    return a + "/" + std::string(b);
}

class Walker {
public:
    Walker(const std::string& root, const ScanOptions& options, const WalkCallbacks& callbacks)
        : root_(root), options_(options), callbacks_(callbacks) {
        struct stat st {};
        git_ = ::lstat(join(root, ".git").c_str(), &st) == 0;
        if (git_) add_ignore_rules(join(root, ".git/info/exclude"), "", rules_);
    }

    // Reads the .gitignore files of the directories from the root down to
    // `relative_dir` (exclusive of deeper ones).
    void load_ignores_down_to(const std::string& relative_dir) {
        if (!git_) return;
        add_ignore_rules(join(root_, ".gitignore"), "", rules_);
        std::size_t at = 0;
        while (!relative_dir.empty() && at < relative_dir.size()) {
            const std::size_t slash = relative_dir.find('/', at);
            const std::size_t end = slash == std::string::npos ? relative_dir.size() : slash;
            const std::string prefix = relative_dir.substr(0, end);
            if (end == relative_dir.size()) break;  // the directory's own: read by directory()
            add_ignore_rules(join(join(root_, prefix), ".gitignore"), prefix + "/", rules_);
            at = end + 1;
        }
    }

    void directory(const std::string& path, const std::string& relative) {
        DIR* dir = ::opendir(path.c_str());
        if (!dir) {
            callbacks_.problem(path, std::string("cannot read the directory: ") + std::strerror(errno));
            return;
        }
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
        }
        ::closedir(dir);
        std::sort(names.begin(), names.end());
        const std::size_t rules_before = rules_.size();
        if (git_ && !relative.empty()) add_ignore_rules(join(path, ".gitignore"), relative + "/", rules_);
        for (const std::string& name : names) entry(join(path, name), join(relative, name), name);
        rules_.resize(rules_before);
    }

    void entry(const std::string& path, const std::string& relative, std::string_view name) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            callbacks_.problem(path, std::string("cannot read: ") + std::strerror(errno));
            return;
        }
        if (S_ISLNK(st.st_mode)) {
            struct stat target {};
            if (::stat(path.c_str(), &target) != 0) {
                if (errno == ELOOP) callbacks_.problem(path, "symbolic link loop");
                else if (source_kind_of(relative, {}).has_value())
                    callbacks_.problem(path, std::string("cannot read: ") + std::strerror(errno));
                return;
            }
            if (!S_ISREG(target.st_mode)) return;
            st = target;
        }
        if (S_ISDIR(st.st_mode)) {
            for (const std::string_view skipped : kSkippedDirectories)
                if (name == skipped) return;
            if (excluded(options_, relative) || (git_ && ignored(rules_, relative, true))) return;
            directory(path, relative);
            return;
        }
        if (!S_ISREG(st.st_mode)) return;
        if (excluded(options_, relative) || !included(options_, relative)) return;
        if (git_ && ignored(rules_, relative, false)) return;
        callbacks_.file({path, relative});
    }

private:
    std::string root_;
    const ScanOptions& options_;
    const WalkCallbacks& callbacks_;
    bool git_ = false;
    std::vector<IgnoreRule> rules_;
};

// The path of `path` (absolute, normalised) relative to `root`, "" when they
// are equal.
std::string relative_to(const std::string& path, const std::string& root) {
    if (path == root) return {};
    if (path.compare(0, root.size(), root) != 0) return path;
    if (root == "/") return path.substr(1);
    return path.substr(root.size() + 1);
}

}  // namespace

void walk_path(const std::string& path, const std::string& root, const ScanOptions& options,
               const WalkCallbacks& callbacks) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        callbacks.problem(path, errno == ELOOP ? std::string("symbolic link loop")
                                               : std::string("cannot read: ") + std::strerror(errno));
        return;
    }
    const std::string relative = relative_to(absolute_path(path), root);
    if (S_ISDIR(st.st_mode)) {
        Walker walker(root, options, callbacks);
        walker.load_ignores_down_to(relative);
        walker.directory(path, relative);
    } else if (S_ISREG(st.st_mode)) {
        // A file named on the command line is scanned whatever ignores it
        // (pre-commit passes the staged files).
        if (!excluded(options, relative) && included(options, relative)) callbacks.file({path, relative});
    }
}

}  // namespace scan
}  // namespace quorvane
