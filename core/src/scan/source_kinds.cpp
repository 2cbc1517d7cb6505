// Which reader a file goes to, by its name (and, for a file without an
// extension, by its shebang), and the dispatch to the readers.
#include <string>

#include "readers.hpp"

namespace quorvane {
namespace {

// Chooses a source kind from a file's name, its directory for workflows, and its shebang as a last
// resort, then sends the text to the reader for that kind. The caller may ask first with an empty
// head and supply the real one only if the name has no extension. Names are compared with case,
// and the first matching test wins.
std::string_view base_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The size check comes first because the subtraction would wrap for a suffix longer than the
// string.
bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A leading dot does not count, so ".profile" has no extension and may be judged by its shebang.
bool has_extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot != std::string_view::npos && dot > 0;
}

}  // namespace

std::string_view to_string(SourceKind kind) noexcept {
    switch (kind) {
        case SourceKind::ShellScript: return "shell-script";
        case SourceKind::GithubWorkflow: return "github-workflow";
        case SourceKind::GithubAction: return "github-action";
        case SourceKind::GitlabCi: return "gitlab-ci";
        case SourceKind::Dockerfile: return "dockerfile";
        case SourceKind::Makefile: return "makefile";
        case SourceKind::PackageJson: return "package-json";
    }
    return "unknown";
}

// Uses the same extension test as the shebang case in source_kind_of; the two must agree, or a
// head would be read for nothing or never asked for.
bool source_kind_needs_head(std::string_view path) noexcept { return !has_extension(base_name(path)); }

// The order settles names that fit several tests: "Dockerfile.sh" is a Dockerfile, not a shell
// script, and "action.yml" is an action even inside .github/workflows.
std::optional<SourceKind> source_kind_of(std::string_view path, std::string_view head) {
    const std::string_view name = base_name(path);
    if (name == "Dockerfile" || name == "Containerfile" || ends_with(name, ".Dockerfile") ||
        ends_with(name, ".dockerfile") || starts_with(name, "Dockerfile.") || starts_with(name, "Containerfile."))
        return SourceKind::Dockerfile;
    if (name == "Makefile" || name == "makefile" || name == "GNUmakefile" || ends_with(name, ".mk"))
        return SourceKind::Makefile;
    if (name == "package.json") return SourceKind::PackageJson;
    if (name == ".gitlab-ci.yml" || name == ".gitlab-ci.yaml") return SourceKind::GitlabCi;
    if (name == "action.yml" || name == "action.yaml") return SourceKind::GithubAction;
    // The file must lie directly in the workflows directory, at the repository root or below
    // another directory: "sub/.github/workflows/ci.yml" matches, ".github/workflows/x/ci.yml" does
    // not.
    if ((ends_with(name, ".yml") || ends_with(name, ".yaml")) &&
        (path.substr(0, path.size() - name.size()) == ".github/workflows/" ||
         ends_with(path.substr(0, path.size() - name.size()), "/.github/workflows/")))
        return SourceKind::GithubWorkflow;
    if (ends_with(name, ".sh") || ends_with(name, ".bash") || ends_with(name, ".zsh")) return SourceKind::ShellScript;
    if (!has_extension(name) && !scan::shebang_shell(head).empty()) return SourceKind::ShellScript;
    return std::nullopt;
}

SourceReading read_source(SourceKind kind, std::string_view path, std::string_view text) {
    switch (kind) {
        // The path serves only to turn zsh on by name; the reader can still turn it on from the
        // shebang.
        case SourceKind::ShellScript: return scan::read_shell_script(text, ends_with(base_name(path), ".zsh"));
        case SourceKind::GithubWorkflow: return scan::read_github_workflow(text, false);
        case SourceKind::GithubAction: return scan::read_github_workflow(text, true);
        case SourceKind::GitlabCi: return scan::read_gitlab_ci(text);
        case SourceKind::Dockerfile: return scan::read_dockerfile(text);
        case SourceKind::Makefile: return scan::read_makefile(text);
        case SourceKind::PackageJson: return scan::read_package_json(text);
    }
    // Reached only by a value outside the enumerators, which gives an empty reading.
    return {};
}

}  // namespace quorvane
