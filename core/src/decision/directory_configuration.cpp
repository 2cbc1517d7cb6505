// Configuration a tool loads from the directory: a command whose tool reads a
// file there setting a key that runs a program or chooses a host is not
// understood, and neither is git working in a repository other than the
// project's own. Only status queries and those files are read.
#include "decision/directory_configuration.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "decision/decider.hpp"
#include "decision/tool_model.hpp"
#include "policy/policy_detail.hpp"
#include "project_rules/file_cache.hpp"
#include "project_rules/files.hpp"
#include "text/config_entries.hpp"

namespace quorvane::decision {
namespace {

char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A key against a row's pattern, ignoring case; "*" is any run of characters.
bool key_matches(std::string_view key, std::string_view pattern) noexcept {
    std::size_t k = 0;
    std::size_t p = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (k < key.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = k;
        } else if (p < pattern.size() && lower(pattern[p]) == lower(key[k])) {
            ++p;
            ++k;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            k = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool names_tool(std::string_view names, std::string_view tool) noexcept {
    while (!names.empty()) {
        const std::size_t space = names.find(' ');
        if (names.substr(0, space) == tool) return true;
        if (space == std::string_view::npos) break;
        names.remove_prefix(space + 1);
    }
    return false;
}

bool applies_to(std::string_view only, std::string_view use) noexcept {
    if (only.empty()) return true;
    const bool except = only.starts_with('!');
    if (except) only.remove_prefix(1);
    while (!only.empty()) {
        const std::size_t comma = only.find(',');
        if (only.substr(0, comma) == use) return !except;
        if (comma == std::string_view::npos) break;
        only.remove_prefix(comma + 1);
    }
    return except;
}

bool falsy(std::string value) {
    for (char& c : value) c = lower(c);
    return value == "false" || value == "no" || value == "off" || value == "0";
}

// The stretch table's row of the tool for an option spelling that runs a
// program or loads code or configuration.
const StretchOption* running_option(std::string_view tool, std::string_view spelling) {
    for (const StretchOption& row : stretch_option_table()) {
        if (row.tool != tool || (row.kind != Stretch::Runs && row.kind != Stretch::Code)) continue;
        for (std::string_view names = row.names; !names.empty();) {
            const std::size_t space = names.find(' ');
            if (names.substr(0, space) == spelling) return &row;
            names = space == std::string_view::npos ? std::string_view() : names.substr(space + 1);
        }
    }
    return nullptr;
}

bool inside_or_at(std::string_view path, std::string_view root) noexcept {
    if (root == "/") return path.starts_with('/');
    return path == root || (path.starts_with(root) && path.size() > root.size() && path[root.size()] == '/');
}

std::string parent_of(const std::string& directory) {
    const std::size_t slash = directory.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : directory.substr(0, slash);
}

// The number of ConfigFormat values (one cache each).
constexpr std::size_t kFormats = static_cast<std::size_t>(ConfigFormat::Committed) + 1;

// git status enters submodules of submodules; this many are followed.
constexpr int kMaxSubmoduleDepth = 3;

class ConfigurationCheck {
public:
    ConfigurationCheck(std::string_view tool, std::string_view use, const std::string& start,
                       const std::optional<std::string>& root, int depth = 0)
        : tool_(tool), use_(use), start_(start), root_(root), depth_(depth) {}

    void set_repository(const policy::GitRepository& repository) { repository_ = repository; }

    // The first row whose file sets its key, as the reason the command is
    // not understood.
    std::optional<std::string> refusal() {
        for (const LoadedConfiguration& row : loaded_configuration_table()) {
            if (!names_tool(row.tools, tool_) || !applies_to(row.only, use_)) continue;
            for (const std::string& path : places(row))
                if (std::optional<std::string> why = check(row, path)) return why;
        }
        return std::nullopt;
    }

private:
    std::vector<std::string> places(const LoadedConfiguration& row) const {
        std::vector<std::string> out;
        switch (row.place) {
            case ConfigPlace::Upward:
                for (std::string at = start_;; at = parent_of(at)) {
                    out.push_back(rules_files::join_path(at, row.file));
                    if (!root_ || !inside_or_at(at, *root_) || at == *root_ || at == "/") break;
                }
                break;
            case ConfigPlace::Repository:
                // The configuration and the hooks are shared by a repository's
                // worktrees; a worktree's own settings are in its config.worktree.
                if (!repository_) break;
                out.push_back(rules_files::join_path(
                    row.file == "config" || row.file.starts_with("hooks/") ? repository_->common_dir : repository_->git_dir,
                    row.file));
                if (row.file == "config") out.push_back(rules_files::join_path(repository_->git_dir, "config.worktree"));
                break;
            case ConfigPlace::WorkingTree:
                if (repository_ && !repository_->top.empty())
                    out.push_back(rules_files::join_path(repository_->top, row.file));
                break;
            case ConfigPlace::Environment:
                for (const std::optional<std::string>& base : {root_, std::optional<std::string>(start_)}) {
                    if (!base) continue;
                    for (const std::string_view name : {".venv", "venv"}) {
                        const std::string venv = rules_files::join_path(*base, name);
                        if (rules_files::entry_exists(rules_files::join_path(venv, "pyvenv.cfg")))
                            out.push_back(row.file.empty() ? venv : rules_files::join_path(venv, row.file));
                    }
                }
                break;
        }
        return out;
    }

    std::string shown(const std::string& named) const {
        const std::string path = policy::lexical_form(named).string();
        if (root_ && inside_or_at(path, *root_) && path != *root_)
            return path.substr(*root_ == "/" ? 1 : root_->size() + 1);
        return path;
    }

    // One file as read for a format: whether it is there, and its entries
    // (none when it could not be read so).
    struct Loaded {
        std::string path;
        ConfigFormat format;
        bool exists = false;
        std::optional<std::vector<text::ConfigEntry>> entries;
    };

    // Each file is read once for the command, however many rows name it,
    // and what it says is kept for the process while its status stays.
    const Loaded& load(const std::string& path, ConfigFormat format) {
        for (const Loaded& file : files_)
            if (file.path == path && file.format == format) return file;
        Loaded& file = files_.emplace_back(Loaded{path, format, false, std::nullopt});
        const rules_files::EntryStatus status = rules_files::entry_status(path);
        file.exists = status.exists;
        if (!status.regular()) return file;  // missing, or a directory, device or FIFO: nothing read
        const std::size_t hash = format == ConfigFormat::GitIndex && repository_ ? hash_size(*repository_) : 0;
        static std::array<rules_files::FileCache<Parsed>, kFormats> caches;
        file.entries = caches[static_cast<std::size_t>(format)]
                           .get(path, status, [&](bool& keep) { return parse(path, format, hash, status, keep); })
                           ->entries;
        return file;
    }

    // What a file says in a format: its entries, nothing when it could not
    // be read so.
    struct Parsed {
        std::optional<std::vector<text::ConfigEntry>> entries;
    };

    static Parsed parse(const std::string& path, ConfigFormat format, std::size_t name_size,
                        const rules_files::EntryStatus& status, bool& keep) {
        Parsed out;
        if (format == ConfigFormat::GitIndex) {
            // Read for its gitlinks; kept only for SHA-1 names (the size
            // comes from the configuration, not from the index's status).
            const std::optional<std::vector<policy::GitIndexEntry>> entries =
                policy::git_index_entries(path, name_size, policy::kGitlinkMode);
            keep = entries.has_value() && rules_files::entry_status(path) == status && name_size == 20;
            if (!entries) return out;
            out.entries.emplace();
            for (const policy::GitIndexEntry& entry : *entries) out.entries->push_back(text::ConfigEntry{"", entry.path});
            return out;
        }
        const policy::SmallFile read = policy::read_small_file(path);
        keep = read.status == policy::SmallFile::Read && rules_files::entry_status(path) == status;
        if (read.status != policy::SmallFile::Read) return out;
        switch (format) {
            case ConfigFormat::GitConfig: out.entries = policy::git_config_entries(read.text); break;
            case ConfigFormat::Ini: out.entries = text::ini_entries(read.text); break;
            case ConfigFormat::Npmrc: out.entries = text::ini_entries(read.text, true); break;
            case ConfigFormat::Yarnrc: out.entries = text::yarnrc_entries(read.text); break;
            case ConfigFormat::YamlTop: out.entries = text::yaml_top_level_entries(read.text); break;
            case ConfigFormat::Toml: out.entries = text::toml_entries(read.text); break;
            case ConfigFormat::WholeText:
                out.entries = std::vector<text::ConfigEntry>{text::ConfigEntry{"", read.text}};
                break;
            case ConfigFormat::Exists:
            case ConfigFormat::GitIndex:
            case ConfigFormat::Committed: out.entries.emplace(); break;
        }
        return out;
    }

    std::optional<std::string> check(const LoadedConfiguration& row, const std::string& path) {
        const std::string prefix = std::string(tool_) + ": " + shown(path);
        if (row.format == ConfigFormat::Committed)
            return tracked_below(path) ? std::optional<std::string>(prefix + " " + std::string(row.does)) : std::nullopt;
        const Loaded& file = load(path, row.format);
        if (!file.exists) return std::nullopt;
        if (row.format == ConfigFormat::Exists) return prefix + " " + std::string(row.does);
        if (!file.entries)
            return prefix + " could not be read as " + std::string(tool_) +
                   " reads it, and may set what it runs or reaches";
        for (const text::ConfigEntry& entry : *file.entries) {
            if (!key_matches(entry.key, row.key) || !triggers(row, entry)) continue;
            if (row.trigger == ConfigTrigger::Populated) {
                if (std::optional<std::string> why = populated(submodule_directory(entry.value)))
                    return prefix + " names " + entry.value + ", which " + std::string(row.does) + ": " + *why;
                continue;
            }
            const std::string key = entry.key.empty() ? std::string() : " sets " + entry.key;
            return prefix + key + ": " + std::string(row.does) + " (" + std::string(row.source) + ")";
        }
        return std::nullopt;
    }

    // Why git running in the repository at `inner` (a submodule's directory
    // holding .git) is not understood: what its own configuration sets, its
    // own submodules included.
    std::optional<std::string> populated(const std::string& inner) const {
        if (depth_ >= kMaxSubmoduleDepth) return "submodules nested this deep are not followed here";
        const std::optional<policy::GitRepository> repository = policy::repository_at(inner);
        if (!repository) return "its .git names no repository git reads here";
        ConfigurationCheck check(tool_, use_, inner, root_, depth_ + 1);
        check.set_repository(*repository);
        std::optional<std::string> why = check.refusal();
        if (why && why->starts_with(std::string(tool_) + ": ")) why->erase(0, tool_.size() + 2);
        return why;
    }

    // Whether the project's repository tracks a file below the directory.
    bool tracked_below(const std::string& directory) {
        if (!root_ || !inside_or_at(directory, *root_) || directory == *root_) return false;
        const std::optional<policy::GitRepository> repository = policy::repository_at(*root_);
        if (!repository) return false;
        const std::optional<std::vector<policy::GitIndexEntry>> entries =
            policy::git_index_entries(rules_files::join_path(repository->git_dir, "index"), hash_size(*repository));
        if (!entries) return false;
        const std::string below = directory.substr(*root_ == "/" ? 1 : root_->size() + 1) + "/";
        return std::any_of(entries->begin(), entries->end(),
                           [&](const policy::GitIndexEntry& entry) { return entry.path.starts_with(below); });
    }

    // The size of the repository's object names: SHA-256's where its
    // configuration says so, else SHA-1's.
    std::size_t hash_size(const policy::GitRepository& repository) {
        const Loaded& config = load(rules_files::join_path(repository.common_dir, "config"), ConfigFormat::GitConfig);
        if (config.entries)
            for (const text::ConfigEntry& entry : *config.entries)
                if (entry.key == "extensions.objectformat" && key_matches(entry.value, "sha256")) return 32;
        return 20;
    }

    // scheme://USER:SECRET@host or scheme://TOKEN@host (a user name alone,
    // git@host: or ssh://git@host, holds no secret).
    static bool url_credentials(std::string_view url) {
        const std::size_t scheme = url.find("://");
        if (scheme == std::string_view::npos) return false;
        const std::string_view rest = url.substr(scheme + 3);
        const std::string_view authority = rest.substr(0, rest.find('/'));
        const std::size_t at = authority.rfind('@');
        if (at == std::string_view::npos) return false;
        const std::string_view user = authority.substr(0, at);
        if (user.find(':') != std::string_view::npos) return true;
        return url.substr(0, scheme) != "ssh" && user != "git" && user.size() >= 20;  // a bare token as the user
    }

    std::string submodule_directory(const std::string& path) const {
        return policy::lexical_form(rules_files::join_path(repository_->top, path)).string();
    }

    bool triggers(const LoadedConfiguration& row, const text::ConfigEntry& entry) const {
        switch (row.trigger) {
            case ConfigTrigger::Set: return true;
            case ConfigTrigger::NotFalse: return !falsy(entry.value);
            case ConfigTrigger::RunningOptions: return holds_running_option(tool_ == "py.test" ? "pytest" : tool_, entry.value);
            case ConfigTrigger::PathValue: return entry.value.find('/') != std::string::npos;
            case ConfigTrigger::Credentials: return url_credentials(entry.value);
            case ConfigTrigger::Populated: {
                if (!repository_ || repository_->top.empty() || entry.value.empty()) return false;
                const std::string inner = submodule_directory(entry.value);
                return rules_files::entry_exists(rules_files::join_path(inner, ".git"));
            }
        }
        return true;
    }

    std::string_view tool_;
    std::string_view use_;
    const std::string& start_;
    const std::optional<std::string>& root_;
    int depth_;  // submodules entered
    std::optional<policy::GitRepository> repository_;
    std::deque<Loaded> files_;  // a file's entry stays where it is while others are read
};

}  // namespace

// Whether a value of options (pytest's addopts) holds one that runs a
// program or loads code or configuration: "--name", "--name=value", and
// short options alone or clustered (-p NAME, -pNAME, -qp NAME).
bool holds_running_option(std::string_view tool, std::string_view value) {
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < value.size();) {
        const std::size_t start = value.find_first_not_of(" \t\n", at);
        if (start == std::string_view::npos) break;
        const std::size_t end = std::min(value.size(), value.find_first_of(" \t\n", start));
        words.push_back(value.substr(start, end - start));
        at = end;
    }
    const auto runs = [&](const StretchOption* row, std::optional<std::string_view> given, std::size_t k) {
        if (row == nullptr) return false;
        if (!given && row->arg == Arg::Required && k + 1 < words.size()) given = words[k + 1];
        return row->harmless.empty() || !given || !given->starts_with(row->harmless);
    };
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::string_view word = words[k];
        if (word.size() < 2 || word[0] != '-') continue;
        if (word.starts_with("--")) {
            const std::size_t equals = word.find('=');
            const std::optional<std::string_view> given =
                equals == std::string_view::npos ? std::nullopt : std::optional(word.substr(equals + 1));
            if (runs(running_option(tool, word.substr(0, equals)), given, k)) return true;
            continue;
        }
        for (std::size_t c = 1; c < word.size(); ++c) {
            const char spelling[3] = {'-', word[c], '\0'};
            const StretchOption* row = running_option(tool, std::string_view(spelling, 2));
            if (row == nullptr) continue;
            const std::optional<std::string_view> given =
                c + 1 < word.size() ? std::optional(word.substr(c + 1)) : std::nullopt;
            if (runs(row, given, k)) return true;
            break;
        }
    }
    return false;
}

// git's directory as its options choose it: -C moves it (relative to the
// last); --git-dir and --work-tree choose a repository by hand.
std::optional<std::string> Decider::git_start_directory(const CommandView& view, std::string& refusal) const {
    std::string at = *paths_.cwd;
    for (std::size_t k = 0; k < view.words.size(); ++k) {
        const std::string& w = view.words[k].text;
        if (!w.starts_with('-')) break;
        if (w.starts_with("--git-dir") || w.starts_with("--work-tree")) {
            refusal = "git " + brief(w) + ": chooses a repository other than the one git finds";
            return std::nullopt;
        }
        std::string value;
        if (w == "-C" && k + 1 < view.words.size()) {
            value = view.words[++k].text;
        } else if (w.starts_with("-C") && w.size() > 2) {
            value = w.substr(2);
        } else {
            if ((w == "-c" || w == "--config-env" || w == "--namespace") && k + 1 < view.words.size()) ++k;
            continue;
        }
        if (value.empty()) continue;
        at = policy::lexical_form(value.starts_with('/') ? value : rules_files::join_path(at, value)).string();
    }
    return at;
}

std::optional<std::string> Decider::loaded_configuration(const CommandView& view, const Understanding& understanding) const {
    const std::string_view use = understanding.name;
    const std::string_view tool = view.base;
    const bool has_rows = std::any_of(loaded_configuration_table().begin(), loaded_configuration_table().end(),
                                      [&](const LoadedConfiguration& row) { return names_tool(row.tools, tool); });
    if (!has_rows) return std::nullopt;
    if (!paths_.cwd) {
        // No directory was given at all: nothing on disk is known to judge.
        if (context_ == nullptr || (!context_->cwd && !context_->project_root)) return std::nullopt;
        return std::string(tool) + ": the directory it runs in is not known, nor the configuration it loads there";
    }
    std::string start = *paths_.cwd;
    // A directory the tool changes into (pnpm -C, yarn --cwd) is where it
    // reads its configuration.
    for (const NamedPath& path : understanding.paths)
        if (path.kind == Value::Directory && tool != "git")
            start = policy::lexical_form(path.value.starts_with('/') ? path.value : rules_files::join_path(start, path.value))
                        .string();
    std::optional<policy::GitRepository> repository;
    if (tool == "git") {
        std::string refusal;
        const std::optional<std::string> directory = git_start_directory(view, refusal);
        if (!directory) return refusal;
        start = *directory;
        repository = policy::discover_repository(start, paths_.project_root);
        if (repository && paths_.project_root) {
            const std::string& root = *paths_.project_root;
            const std::string own = rules_files::join_path(root, ".git");
            if (repository->top.empty() && !inside_or_at(repository->git_dir, own))
                return "git: " + repository->git_dir +
                       " is a repository of its own, not the project's: its configuration may run programs";
            if (!repository->top.empty() && repository->top != root && inside_or_at(repository->top, root))
                return "git: " + repository->top.substr(root == "/" ? 1 : root.size() + 1) +
                       " is an embedded repository, not the project's: its configuration may run programs";
            // A repository whose working tree holds the project is the project's.
            if (!repository->top.empty() && !inside_or_at(root, repository->top))
                return "git: " + repository->top + " is another repository than the project's: its configuration may run programs";
        }
    }
    ConfigurationCheck check(tool, use, start, paths_.project_root);
    if (repository) check.set_repository(*repository);
    return check.refusal();
}

}  // namespace quorvane::decision
