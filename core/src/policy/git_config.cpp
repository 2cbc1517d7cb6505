// The hooks directory a repository's git configuration names (core.hooksPath),
// read with the rules files: git runs the hooks there as it runs .git/hooks.
#include <sys/stat.h>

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

// The text of a small regular file, or nothing.
std::optional<std::string> small_file(const std::string& path) {
    struct stat info {};
    if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size > kMaxConfigBytes)
        return std::nullopt;
    std::string text;
    if (rules_files::read_whole_file(path, text)) return std::nullopt;
    return text;
}

std::string first_line(std::string_view text) {
    text = text.substr(0, text.find('\n'));
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::string under(const std::string& base, const std::string& path) {
    return path.starts_with('/') ? path : rules_files::join_path(base, path);
}

}  // namespace

std::optional<std::string> hooks_path_value(std::string_view config) { return ConfigReader(config).hooks_path(); }

std::optional<std::string> configured_hooks_directory(const std::string& project_root,
                                                      const std::optional<std::string>& home) {
    if (!project_root.starts_with('/')) return std::nullopt;
    // .git is the repository, or a file naming it ("gitdir: ..."); a linked
    // worktree's repository keeps the shared configuration in its commondir.
    std::string git_dir = rules_files::join_path(project_root, ".git");
    struct stat info {};
    if (::stat(git_dir.c_str(), &info) != 0) return std::nullopt;
    if (S_ISREG(info.st_mode)) {
        const std::optional<std::string> link = small_file(git_dir);
        if (!link || !link->starts_with("gitdir:")) return std::nullopt;
        std::string named = first_line(std::string_view(*link).substr(7));
        named.erase(0, named.find_first_not_of(" \t"));
        if (named.empty()) return std::nullopt;
        git_dir = under(project_root, named);
    } else if (!S_ISDIR(info.st_mode)) {
        return std::nullopt;
    }
    std::string common = git_dir;
    if (const std::optional<std::string> named = small_file(rules_files::join_path(git_dir, "commondir"))) {
        const std::string line = first_line(*named);
        if (!line.empty()) common = under(git_dir, line);
    }
    const std::optional<std::string> config = small_file(rules_files::join_path(common, "config"));
    if (!config) return std::nullopt;
    const std::optional<std::string> value = hooks_path_value(*config);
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
