// A repository's own files as git reads them: where it is (git's search, a
// .git file, commondir), its configuration, and the hooks directory it names.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "policy/policy_detail.hpp"
#include "project_rules/files.hpp"
#include "text/config_entries.hpp"

namespace quorvane::policy {
namespace {

// A configuration larger than this is not read (git's own are a few KiB).
constexpr off_t kMaxConfigBytes = 1 << 20;

bool blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r'; }
bool letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool name_char(char c) noexcept { return letter(c) || (c >= '0' && c <= '9') || c == '-'; }
char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

class ConfigReader {
public:
    explicit ConfigReader(std::string_view text) : text_(text) {}

    // Every setting in file order, as git reads the file: "section.name" or
    // "section.subsection.name", section and name in lower case; a key
    // without "=" (a boolean true) has the value "".
    std::vector<text::ConfigEntry> entries() {
        std::vector<text::ConfigEntry> found;
        std::string section;
        while (i_ < text_.size()) {
            skip_blanks();
            if (i_ >= text_.size()) break;
            const char c = text_[i_];
            if (c == '\n') {
                ++i_;
            } else if (c == '#' || c == ';') {
                skip_line();
            } else if (c == '[') {
                section = read_section();
            } else if (!letter(c)) {
                skip_line();  // not a line git accepts
            } else {
                std::string key;
                while (i_ < text_.size() && name_char(text_[i_])) key.push_back(lower(text_[i_++]));
                skip_blanks();
                const bool valued = i_ < text_.size() && text_[i_] == '=';
                const bool bare = i_ >= text_.size() || text_[i_] == '\n' || text_[i_] == '#' || text_[i_] == ';';
                if (valued) {
                    ++i_;
                    std::string value = read_value();
                    if (!section.empty()) found.push_back(text::ConfigEntry{section + "." + key, std::move(value)});
                } else {
                    if (bare && !section.empty()) found.push_back(text::ConfigEntry{section + "." + key, ""});
                    skip_line();
                }
            }
        }
        return found;
    }

private:
    void skip_blanks() {
        while (i_ < text_.size() && blank(text_[i_])) ++i_;
    }
    void skip_line() {
        while (i_ < text_.size() && text_[i_] != '\n') ++i_;
    }

    // "[name]" gives the name in lower case, "[name "sub"]" gives
    // "name.sub" (the subsection as written, its escapes removed) and
    // "[name.sub]" gives "name.sub" in lower case; a header git would refuse
    // gives "". Text after the "]" is read on.
    std::string read_section() {
        ++i_;
        std::string name;
        while (i_ < text_.size() && (name_char(text_[i_]) || text_[i_] == '.')) name.push_back(lower(text_[i_++]));
        skip_blanks();
        if (i_ < text_.size() && text_[i_] == '"') {
            name.push_back('.');
            for (++i_; i_ < text_.size() && text_[i_] != '"' && text_[i_] != '\n'; ++i_) {
                if (text_[i_] == '\\' && i_ + 1 < text_.size()) ++i_;
                name.push_back(text_[i_]);
            }
            if (i_ < text_.size() && text_[i_] == '"') ++i_;
        }
        if (i_ >= text_.size() || text_[i_] != ']' || name.empty()) {
            skip_line();
            return {};
        }
        ++i_;
        return name;
    }

    // A value up to the end of its line: quotes removed, \" \\ \n \t \b
    // unescaped, a backslash before the line break continues it, "#" and ";"
    // outside quotes start a comment, blanks around it outside quotes dropped.
    std::string read_value() {
        skip_blanks();
        std::string out;
        std::size_t keep = 0;
        bool quoted = false;
        while (i_ < text_.size()) {
            const char c = text_[i_];
            if (c == '\n') break;
            if (!quoted && (c == '#' || c == ';')) {
                skip_line();
                break;
            }
            ++i_;
            if (c == '"') {
                quoted = !quoted;
                keep = out.size();
            } else if (c == '\\' && i_ < text_.size()) {
                const char e = text_[i_++];
                if (e == '\r' && i_ < text_.size() && text_[i_] == '\n') ++i_;
                if (e == '\n' || e == '\r') continue;
                out.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e == 'b' ? '\b' : e);
                keep = out.size();
            } else {
                out.push_back(c);
                if (quoted || !blank(c)) keep = out.size();
            }
        }
        out.resize(keep);
        return out;
    }

    std::string_view text_;
    std::size_t i_ = 0;
};

std::string first_line(std::string_view text) {
    text = text.substr(0, text.find('\n'));
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::string under(const std::string& base, const std::string& path) {
    return path.starts_with('/') ? path : rules_files::join_path(base, path);
}

// The files of a repository read here; each kind has a cache of its own,
// of what a file of that kind says.
enum class GitFile { Link, CommonDir, Config, Count };

// What the small regular file at `path`, of the status just queried, says
// through `meaning` (a function of its text), read again only when its
// status changes; nothing for a file that is missing, not regular, too large
// or unreadable.
template <typename Meaning>
std::optional<std::string> file_says(GitFile kind, const std::string& path, const rules_files::EntryStatus& status,
                                     Meaning meaning) {
    static std::array<rules_files::FileCache<std::optional<std::string>>, static_cast<std::size_t>(GitFile::Count)>
        caches;
    if (!status.regular() || status.size > kMaxConfigBytes) return std::nullopt;
    return *caches[static_cast<std::size_t>(kind)].get(path, status, [&](bool& keep) -> std::optional<std::string> {
        std::string text;
        rules_files::EntryStatus opened;
        const bool failed = rules_files::read_whole_file(path, text, &opened).has_value();
        keep = !failed && opened == status;
        if (failed || !opened.regular() || opened.size > kMaxConfigBytes) return std::nullopt;
        return meaning(std::string_view(text));
    });
}

}  // namespace

std::vector<text::ConfigEntry> git_config_entries(std::string_view config) { return ConfigReader(config).entries(); }

std::optional<std::string> hooks_path_value(std::string_view config) {
    std::optional<std::string> found;
    for (text::ConfigEntry& entry : git_config_entries(config))
        if (entry.key == "core.hookspath") found = std::move(entry.value);
    return found;
}

SmallFile read_small_file(const std::string& path) {
    SmallFile out;
    const rules_files::EntryStatus status = rules_files::entry_status(path);
    if (!status.exists) return out;
    out.status = SmallFile::Unreadable;
    if (!status.regular() || status.size > kMaxConfigBytes || rules_files::read_whole_file(path, out.text)) {
        out.text.clear();
        return out;
    }
    out.status = SmallFile::Read;
    return out;
}

std::optional<GitRepository> repository_at(const std::string& top) {
    // .git is the repository, or a file naming it ("gitdir: ..."); a linked
    // worktree's repository keeps the shared configuration in its commondir.
    GitRepository repository{top, rules_files::join_path(top, ".git"), {}};
    const rules_files::EntryStatus git = rules_files::entry_status(repository.git_dir);
    if (git.regular()) {
        const std::optional<std::string> named =
            file_says(GitFile::Link, repository.git_dir, git, [](std::string_view link) {
                if (!link.starts_with("gitdir:")) return std::optional<std::string>();
                std::string line = first_line(link.substr(7));
                line.erase(0, line.find_first_not_of(" \t"));
                return line.empty() ? std::optional<std::string>() : std::optional<std::string>(std::move(line));
            });
        if (!named) return std::nullopt;
        repository.git_dir = under(top, *named);
    } else if (!git.directory()) {
        return std::nullopt;
    }
    repository.common_dir = repository.git_dir;
    const std::string common_file = rules_files::join_path(repository.git_dir, "commondir");
    const std::optional<std::string> line = file_says(
        GitFile::CommonDir, common_file, rules_files::entry_status(common_file),
        [](std::string_view text) { return std::optional<std::string>(first_line(text)); });
    if (line && !line->empty()) repository.common_dir = under(repository.git_dir, *line);
    return repository;
}

bool is_git_directory(const std::string& directory) {
    return rules_files::entry_status(rules_files::join_path(directory, "HEAD")).regular() &&
           rules_files::entry_status(rules_files::join_path(directory, "objects")).directory() &&
           rules_files::entry_status(rules_files::join_path(directory, "refs")).directory();
}

std::optional<GitRepository> discover_repository(const std::string& directory, const std::optional<std::string>& last) {
    if (!directory.starts_with('/')) return std::nullopt;
    std::string at = lexical_form(directory).string();
    const bool bounded = last && (at == *last || at.starts_with(*last == "/" ? *last : *last + "/"));
    for (;;) {
        if (rules_files::entry_exists(rules_files::join_path(at, ".git"))) {
            if (std::optional<GitRepository> found = repository_at(at)) return found;
        }
        if (is_git_directory(at)) return GitRepository{{}, at, at};
        if (at == "/" || (bounded && at == *last)) return std::nullopt;
        const std::size_t slash = at.rfind('/');
        at = slash == 0 ? std::string("/") : at.substr(0, slash);
    }
}

bool index_hooks_installed(const std::string& project_root) {
    if (!project_root.starts_with('/')) return false;
    const std::optional<GitRepository> repository = repository_at(project_root);
    if (!repository) return false;
    // githooks(5): run when the index or a ref changes, or after a checkout or a rewrite.
    const std::string hooks = rules_files::join_path(repository->common_dir, "hooks");
    for (const char* name : {"post-index-change", "reference-transaction", "post-checkout", "post-rewrite", "pre-auto-gc"})
        if (rules_files::entry_status(rules_files::join_path(hooks, name)).exists) return true;
    return false;
}

std::optional<std::string> configured_hooks_directory(const std::string& project_root,
                                                      const std::optional<std::string>& home) {
    if (!project_root.starts_with('/')) return std::nullopt;
    const std::optional<GitRepository> repository = repository_at(project_root);
    if (!repository) return std::nullopt;
    const std::string config = rules_files::join_path(repository->common_dir, "config");
    const std::optional<std::string> value =
        file_says(GitFile::Config, config, rules_files::entry_status(config), hooks_path_value);
    if (!value || value->empty()) return std::nullopt;
    // A relative path is taken from the top of the working tree; "~/" is the
    // home directory.
    std::string path = *value;
    if (path == "~" || path.starts_with("~/")) {
        if (!home || !home->starts_with('/')) return std::nullopt;
        path = *home + path.substr(1);
    }
    return lexical_form(under(project_root, path)).string();
}

}  // namespace quorvane::policy
