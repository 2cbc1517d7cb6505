// Invocations that only read, allowed although their score may be above the
// allow threshold. A row applies only to the executable spelled exactly as
// its tool (no path, no quotes) and only when no guarded option is used.
// Builds, tests, installs, scripts and version-control changes are not here:
// they run the repository's code or change state.
#include "decision/decision_detail.hpp"

namespace quorvane::decision {
namespace {

using enum AllowanceForm;

// Keeps a constant table of invocations and hands it to the decision code as a span; no matching
// happens here. A row pairs a tool and a form with up to two words that narrow it, so gh has rows
// for "run view" and "run list" but none for other uses of run. Because tools are compared by
// exact spelling, pip and pip3 need rows of their own. The git commands branch, remote, tag and
// stash can also change a repository, which is why they carry listing forms instead of GitRead.
// VersionHelp is the one form whose row has "*" as its tool.
constexpr Allowance kAllowances[] = {
    {"git", GitRead, "status", "", "git status"},
    {"git", GitRead, "diff", "", "git diff"},
    {"git", GitRead, "log", "", "git log"},
    {"git", GitRead, "show", "", "git show"},
    {"git", GitRead, "blame", "", "git blame"},
    {"git", GitRead, "rev-parse", "", "git rev-parse"},
    {"git", GitRead, "ls-files", "", "git ls-files"},
    {"git", GitRead, "describe", "", "git describe"},
    {"git", GitRead, "shortlog", "", "git shortlog"},
    {"git", GitBranchList, "branch", "", "git branch (listing)"},
    {"git", GitRemoteList, "remote", "", "git remote -v"},
    {"git", GitTagList, "tag", "", "git tag -l"},
    {"git", GitStashList, "stash", "list", "git stash list"},
    {"sed", SedPrint, "", "", "sed -n (printing only)"},
    {"tree", AnyArguments, "", "", "tree"},
    {"docker", Subcommand, "ps", "", "docker ps"},
    {"docker", Subcommand, "images", "", "docker images"},
    {"docker", Subcommand, "logs", "", "docker logs"},
    {"gh", Subcommand, "pr", "view", "gh pr view"},
    {"gh", Subcommand, "pr", "list", "gh pr list"},
    {"gh", Subcommand, "pr", "status", "gh pr status"},
    {"gh", Subcommand, "issue", "view", "gh issue view"},
    {"gh", Subcommand, "issue", "list", "gh issue list"},
    {"gh", Subcommand, "issue", "status", "gh issue status"},
    {"gh", Subcommand, "run", "view", "gh run view"},
    {"gh", Subcommand, "run", "list", "gh run list"},
    {"npm", Subcommand, "ls", "", "npm ls"},
    {"npm", Subcommand, "list", "", "npm list"},
    {"npm", Subcommand, "outdated", "", "npm outdated"},
    {"npm", Subcommand, "view", "", "npm view"},
    {"pip", Subcommand, "list", "", "pip list"},
    {"pip", Subcommand, "show", "", "pip show"},
    {"pip", Subcommand, "freeze", "", "pip freeze"},
    {"pip3", Subcommand, "list", "", "pip3 list"},
    {"pip3", Subcommand, "show", "", "pip3 show"},
    {"pip3", Subcommand, "freeze", "", "pip3 freeze"},
    {"cargo", Subcommand, "tree", "", "cargo tree"},
    {"cargo", Subcommand, "metadata", "", "cargo metadata"},
    {"go", Subcommand, "list", "", "go list"},
    {"go", Subcommand, "env", "", "go env"},
    {"go", Subcommand, "version", "", "go version"},
    {"kubectl", Subcommand, "get", "", "kubectl get"},
    {"kubectl", Subcommand, "describe", "", "kubectl describe"},
    {"kubectl", Subcommand, "logs", "", "kubectl logs"},
    {"*", VersionHelp, "", "", "--version or --help"},
    {"jq", DataOnly, "", "", "jq"},
    {"yq", DataOnly, "", "", "yq"},
    {"stat", DataOnly, "", "", "stat"},
    {"realpath", DataOnly, "", "", "realpath"},
    {"readlink", DataOnly, "", "", "readlink"},
    {"basename", DataOnly, "", "", "basename"},
    {"dirname", DataOnly, "", "", "dirname"},
    {"sha256sum", DataOnly, "", "", "sha256sum"},
    {"sha1sum", DataOnly, "", "", "sha1sum"},
    {"md5sum", DataOnly, "", "", "md5sum"},
    {"cksum", DataOnly, "", "", "cksum"},
    {"nl", DataOnly, "", "", "nl"},
    {"tac", DataOnly, "", "", "tac"},
    {"rev", DataOnly, "", "", "rev"},
    {"column", DataOnly, "", "", "column"},
    {"comm", DataOnly, "", "", "comm"},
    {"paste", DataOnly, "", "", "paste"},
    {"join", DataOnly, "", "", "join"},
    {"seq", DataOnly, "", "", "seq"},
    {"nproc", DataOnly, "", "", "nproc"},
    {"fold", DataOnly, "", "", "fold"},
    {"cmp", DataOnly, "", "", "cmp"},
};

}  // namespace

// The array has static storage duration, so the span stays valid for the whole run and a caller
// may keep it or pointers to its rows. Its length is taken from the array, so adding or removing a
// row needs no count changed elsewhere. Being constexpr, the table is complete before any dynamic
// initialisation starts, and a call from another static initialiser sees it whole. The conversion
// copies and allocates nothing, which keeps noexcept true.
std::span<const Allowance> allowance_table() noexcept { return kAllowances; }

}  // namespace quorvane::decision
