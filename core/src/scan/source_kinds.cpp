// Which reader a file goes to, by its name (and, for a file without an
// extension, by its shebang), and the dispatch to the readers.
#include <string>

#include "readers.hpp"

namespace quorvane {
namespace {

// A path without a slash is its own base name, and one ending in a slash gives an empty name. The
// result is a view into path, so it lives only as long as the caller's text.
std::string_view base_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool ends_with(std::string_view s, std::string_view suffix) {
    // The size test has to come first: for a suffix longer than s the subtraction would wrap
    // around and substr would throw.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// substr cuts the count down to what s holds, so an s shorter than the prefix simply compares
// unequal.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Whether the file lies directly in a directory of that name.
bool directly_in(std::string_view path, std::string_view name, std::string_view directory) {
    // name must be the base name of path, since only its length is used to cut it off. The parent
    // keeps its trailing slash: ".github/workflows/ci.yml" leaves ".github/workflows/".
    const std::string_view parent = path.substr(0, path.size() - name.size());
    // The directory must match whole path components: either it is the entire parent, or a slash
    // stands before it. For "a/.github/workflows/" (20 characters) and a directory of 17, index 20
    // - 17 - 2 = 1 is that slash, while "x.github/workflows/" fails. The equality test comes first
    // so that the index can't drop below zero.
    return parent.size() > directory.size() && parent.back() == '/' &&
           parent.substr(0, parent.size() - 1).ends_with(directory) &&
           (parent.size() == directory.size() + 1 || parent[parent.size() - directory.size() - 2] == '/');
}

bool is_yaml(std::string_view name) { return ends_with(name, ".yml") || ends_with(name, ".yaml"); }

bool has_extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // A dot in first place doesn't start an extension, so ".profile" counts as having none.
    return dot != std::string_view::npos && dot > 0;
}

}  // namespace

std::string_view to_string(SourceKind kind) noexcept {
    // Without a default label, a compiler that warns about switches can point out an enumerator
    // that has no case here.
    switch (kind) {
        case SourceKind::ShellScript: return "shell-script";
        case SourceKind::GithubWorkflow: return "github-workflow";
        case SourceKind::GithubAction: return "github-action";
        case SourceKind::GitlabCi: return "gitlab-ci";
        case SourceKind::Dockerfile: return "dockerfile";
        case SourceKind::Makefile: return "makefile";
        case SourceKind::PackageJson: return "package-json";
        case SourceKind::CircleCi: return "circleci";
        case SourceKind::AzurePipelines: return "azure-pipelines";
        case SourceKind::Buildkite: return "buildkite";
        case SourceKind::Taskfile: return "taskfile";
        case SourceKind::CirrusCi: return "cirrus-ci";
        case SourceKind::PreCommit: return "pre-commit";
        case SourceKind::DevContainer: return "devcontainer";
        case SourceKind::VscodeTasks: return "vscode-tasks";
        case SourceKind::Jenkinsfile: return "jenkinsfile";
        case SourceKind::Justfile: return "justfile";
        case SourceKind::ToxIni: return "tox-ini";
    }
    return "unknown";
}

// Judged by the name alone, so "Makefile" also answers true, although source_kind_of settles it
// before it looks at the head.
bool source_kind_needs_head(std::string_view path) noexcept { return !has_extension(base_name(path)); }

// The tests run in order and the first match wins, so a special name beats a general extension:
// "Dockerfile.sh" is a Dockerfile, not a shell script. Names are compared case-sensitively, and
// nullopt means that no reader applies.
std::optional<SourceKind> source_kind_of(std::string_view path, std::string_view head) {
    const std::string_view name = base_name(path);
    if (name == "Dockerfile" || name == "dockerfile" || name == "Containerfile" || ends_with(name, ".Dockerfile") ||
        ends_with(name, ".dockerfile") || starts_with(name, "Dockerfile.") || starts_with(name, "Dockerfile-") ||
        starts_with(name, "dockerfile.") || starts_with(name, "dockerfile-") || starts_with(name, "Containerfile.") ||
        starts_with(name, "Containerfile-"))
        return SourceKind::Dockerfile;
    if (name == "Makefile" || name == "makefile" || name == "GNUmakefile" || name == "Makefile.am" ||
        ends_with(name, ".mk"))
        return SourceKind::Makefile;
    if (name == "package.json") return SourceKind::PackageJson;
    if (name == ".gitlab-ci.yml" || name == ".gitlab-ci.yaml") return SourceKind::GitlabCi;
    if (name == "action.yml" || name == "action.yaml") return SourceKind::GithubAction;
    // Only files right in the directory count; ".github/workflows/lib/x.yml" doesn't match.
    if (is_yaml(name) && directly_in(path, name, ".github/workflows")) return SourceKind::GithubWorkflow;
    if ((name == "config.yml" || name == "config.yaml") && directly_in(path, name, ".circleci"))
        return SourceKind::CircleCi;
    // The name prefix counts in any directory, whereas other YAML names need one of the two
    // directories.
    if (is_yaml(name) && (starts_with(name, "azure-pipelines") || directly_in(path, name, ".azure-pipelines") ||
                          directly_in(path, name, ".pipelines")))
        return SourceKind::AzurePipelines;
    if (is_yaml(name) && directly_in(path, name, ".buildkite")) return SourceKind::Buildkite;
    // "Taskfile" has 8 letters, so substr(8) is everything from the first dot on.
    // "Taskfile.dist.yml" gives ".dist.yml" and matches; "Taskfile.ci.yml" gives ".ci.yml" and
    // doesn't.
    if (is_yaml(name) && (starts_with(name, "Taskfile.") || starts_with(name, "taskfile.")) &&
        (name.find('.') == 8 && (name.substr(8) == ".yml" || name.substr(8) == ".yaml" ||
                                 name.substr(8) == ".dist.yml" || name.substr(8) == ".dist.yaml")))
        return SourceKind::Taskfile;
    if (name == ".cirrus.yml" || name == ".cirrus.yaml") return SourceKind::CirrusCi;
    if (name == ".pre-commit-config.yaml" || name == ".pre-commit-config.yml") return SourceKind::PreCommit;
    // Besides the directory itself, one folder below it is accepted: for
    // ".devcontainer/python/devcontainer.json" the second test strips the file name and checks
    // that "python" lies directly in ".devcontainer".
    if (name == ".devcontainer.json" ||
        (name == "devcontainer.json" &&
         (directly_in(path, name, ".devcontainer") ||
          directly_in(path.substr(0, path.rfind('/')), base_name(path.substr(0, path.rfind('/'))), ".devcontainer"))))
        return SourceKind::DevContainer;
    if (name == "tasks.json" && directly_in(path, name, ".vscode")) return SourceKind::VscodeTasks;
    if (name == "Jenkinsfile" || starts_with(name, "Jenkinsfile.") || ends_with(name, ".jenkinsfile") ||
        ends_with(name, ".Jenkinsfile"))
        return SourceKind::Jenkinsfile;
    if (name == "justfile" || name == "Justfile" || name == ".justfile" || ends_with(name, ".just"))
        return SourceKind::Justfile;
    if (name == "tox.ini") return SourceKind::ToxIni;
    if (ends_with(name, ".sh") || ends_with(name, ".bash") || ends_with(name, ".zsh")) return SourceKind::ShellScript;
    // The only use of head. A name with an unlisted extension, such as "notes.txt", is never tried
    // by its shebang.
    if (!has_extension(name) && !scan::shebang_shell(head).empty()) return SourceKind::ShellScript;
    return std::nullopt;
}

// path matters only for shell scripts and callers only for the two GitHub kinds; the other readers
// get the text alone.
SourceReading read_source(SourceKind kind, std::string_view path, std::string_view text,
                          std::span<const InputPass> callers) {
    switch (kind) {
        case SourceKind::ShellScript: return scan::read_shell_script(text, ends_with(base_name(path), ".zsh"));
        // Workflows and actions share one reader, and the flag tells it which of the two it has.
        case SourceKind::GithubWorkflow: return scan::read_github_workflow(text, false, callers);
        case SourceKind::GithubAction: return scan::read_github_workflow(text, true, callers);
        case SourceKind::GitlabCi: return scan::read_gitlab_ci(text);
        case SourceKind::Dockerfile: return scan::read_dockerfile(text);
        case SourceKind::Makefile: return scan::read_makefile(text);
        case SourceKind::PackageJson: return scan::read_package_json(text);
        case SourceKind::CircleCi: return scan::read_circleci(text);
        case SourceKind::AzurePipelines: return scan::read_azure_pipelines(text);
        case SourceKind::Buildkite: return scan::read_buildkite(text);
        case SourceKind::Taskfile: return scan::read_taskfile(text);
        case SourceKind::CirrusCi: return scan::read_cirrus_ci(text);
        case SourceKind::PreCommit: return scan::read_pre_commit(text);
        case SourceKind::DevContainer: return scan::read_devcontainer(text);
        case SourceKind::VscodeTasks: return scan::read_vscode_tasks(text);
        case SourceKind::Jenkinsfile: return scan::read_jenkinsfile(text);
        case SourceKind::Justfile: return scan::read_justfile(text);
        case SourceKind::ToxIni: return scan::read_tox_ini(text);
    }
    // Reached only by a value that matches no case, which yields a value-initialized reading.
    return {};
}

}  // namespace quorvane
