// The hooks directory a repository's git configuration names (core.hooksPath),
// read with the rules files: git runs the hooks there as it runs .git/hooks.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "policy/policy_detail.hpp"
#include "project_rules/files.hpp"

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

    // The last value of core.hooksPath, as git reads the file.
    std::optional<std::string> hooks_path() {
        std::optional<std::string> found;
        bool in_core = false;
        while (i_ < text_.size()) {
            skip_blanks();
            if (i_ >= text_.size()) break;
            const char c = text_[i_];
            if (c == '\n') {
                ++i_;
            } else if (c == '#' || c == ';') {
                skip_line();
            } else if (c == '[') {
                in_core = read_section() == "core";
            } else if (!letter(c)) {
                skip_line();  // not a line git accepts
            } else {
                std::string key;
                while (i_ < text_.size() && name_char(text_[i_])) key.push_back(lower(text_[i_++]));
                skip_blanks();
                if (i_ < text_.size() && text_[i_] == '=') {
                    ++i_;
                    std::string value = read_value();
                    if (in_core && key == "hookspath") found = std::move(value);
                } else {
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

    // "[name]" gives the name in lower case; "[name "sub"]" and "[name.sub]"
    // are subsections, and a header git would refuse is no section: both
    // give a name that is never "core". Text after the "]" is read on.
    std::string read_section() {
        ++i_;
        std::string name;
        while (i_ < text_.size() && (name_char(text_[i_]) || text_[i_] == '.')) name.push_back(lower(text_[i_++]));
        skip_blanks();
        bool subsection = name.find('.') != std::string::npos;
        if (i_ < text_.size() && text_[i_] == '"') {
            subsection = true;
            for (++i_; i_ < text_.size() && text_[i_] != '"' && text_[i_] != '\n'; ++i_)
                if (text_[i_] == '\\' && i_ + 1 < text_.size()) ++i_;
            if (i_ < text_.size() && text_[i_] == '"') ++i_;
        }
        if (i_ >= text_.size() || text_[i_] != ']') {
            skip_line();
            return {};
        }
        ++i_;
        return subsection ? std::string() : name;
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

std::optional<std::string> hooks_path_value(std::string_view config) { return ConfigReader(config).hooks_path(); }

std::optional<std::string> configured_hooks_directory(const std::string& project_root,
                                                      const std::optional<std::string>& home) {
    if (!project_root.starts_with('/')) return std::nullopt;
    // .git is the repository, or a file naming it ("gitdir: ..."); a linked
    // worktree's repository keeps the shared configuration in its commondir.
    std::string git_dir = rules_files::join_path(project_root, ".git");
    const rules_files::EntryStatus git = rules_files::entry_status(git_dir);
    if (git.regular()) {
        const std::optional<std::string> named = file_says(GitFile::Link, git_dir, git, [](std::string_view link) {
            if (!link.starts_with("gitdir:")) return std::optional<std::string>();
            std::string line = first_line(link.substr(7));
            line.erase(0, line.find_first_not_of(" \t"));
            return line.empty() ? std::optional<std::string>() : std::optional<std::string>(std::move(line));
        });
        if (!named) return std::nullopt;
        git_dir = under(project_root, *named);
    } else if (!git.directory()) {
        return std::nullopt;
    }
    std::string common = git_dir;
    const std::string common_file = rules_files::join_path(git_dir, "commondir");
    const std::optional<std::string> line = file_says(
        GitFile::CommonDir, common_file, rules_files::entry_status(common_file),
        [](std::string_view text) { return std::optional<std::string>(first_line(text)); });
    if (line && !line->empty()) common = under(git_dir, *line);
    const std::string config = rules_files::join_path(common, "config");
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
