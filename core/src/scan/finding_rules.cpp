// The scan's rules: risks a maintainer of CI files, Dockerfiles and scripts
// would fix, each with its default severity, help text and reference.
#include <array>

#include "quorvane/scan.hpp"

namespace quorvane {
namespace {

// Holds one fixed table of rules and hands it out in three ways: whole, as a view for walking
// every rule; one entry at a time, looked up by kind; and, for severities, as the lower-case word
// for a level. The lookup uses the kind's numeric value as an index, so entries must stand in the
// same order as the enumerators of FindingKind, counted from zero without gaps. A new rule needs
// its entry at the matching place and a larger array size: too small a size does not compile,
// while too large a one compiles and leaves value-initialised entries at the end. Adjacent string
// pieces are joined as they stand, so prose pieces end in a space and split URLs do not.
constexpr std::array<FindingRule, 9> kFindingRules = {{
    {FindingKind::ScriptInjection, "script-injection", "ScriptInjection", Severity::Error,
     "An expression of a context others control is written into a script",
     "A ${{ }} expression is replaced into the script text before the shell reads it, so whoever sets the value "
     "(the title or body of an issue or pull request, a branch name, a comment, a commit message or its author) "
     "can run commands on the runner, with the workflow's token and secrets. The severity follows the events "
     "that start the workflow: error where outsiders start it (pull_request_target, issues, issue_comment, "
     "discussion, workflow_run, reviews), warning elsewhere, note for inputs, which only callers set. Pass the "
     "value through an environment variable (env: TITLE: ${{ github.event.issue.title }}) and use \"$TITLE\" "
     "in the script.",
     "https://docs.github.com/en/actions/security-for-github-actions/security-guides/"
     "security-hardening-for-github-actions#understanding-the-risk-of-script-injections"},
    {FindingKind::UntrustedCheckout, "untrusted-checkout", "UntrustedCheckout", Severity::Error,
     "A privileged workflow checks out the code of a pull request",
     "A workflow started by pull_request_target, workflow_run or issue_comment runs with the base "
     "repository's token and secrets; checking out the pull request's head (ref: "
     "${{ github.event.pull_request.head.sha }} and the like) and then building or testing it runs the pull "
     "request author's code with them. Split the work: "
     "build untrusted code in a pull_request workflow without secrets and hand its results over as artifacts.",
     "https://securitylab.github.com/resources/github-actions-preventing-pwn-requests/"},
    {FindingKind::DownloadRun, "download-run", "DownloadRun", Severity::Error,
     "A download is run by a shell or interpreter without a check",
     "The output of curl or wget goes straight into sh, bash, python or eval: whoever controls the server, "
     "the DNS or the network path decides what runs, and a broken transfer runs half a script. Download to a "
     "file, check its checksum or signature against a value kept in the repository, then run it.",
     "https://cwe.mitre.org/data/definitions/494.html"},
    {FindingKind::SecretExposure, "secret-exposure", "SecretExposure", Severity::Warning,
     "A secret is written to the log or put into a URL",
     "A variable or expression that holds a secret is echoed or printed to standard output (the build log "
     "keeps it, and masking misses encoded or split values), or is written into a URL (which lands in logs, "
     "proxies and the server's access log). Pass secrets in files, standard input or headers, and never "
     "print them.",
     "https://cwe.mitre.org/data/definitions/532.html"},
    {FindingKind::WorldWritable, "world-writable", "WorldWritable", Severity::Warning,
     "Files are made writable by every user",
     "A mode such as 777, 666 or o+w lets any user or process on the machine change the files, and with them "
     "what later runs from them. Grant write access to the owner (755, 644) or to a group that needs it.",
     "https://cwe.mitre.org/data/definitions/732.html"},
    {FindingKind::UnguardedDelete, "unguarded-delete", "UnguardedDelete", Severity::Warning,
     "rm -r of a variable that may be empty or split",
     "rm -rf \"$DIR/\" deletes / when DIR is empty or unset, and rm -rf $DIR deletes other paths when the value "
     "holds spaces or glob characters. Write \"${DIR:?}\" so that an empty value stops the shell, and quote "
     "every expansion.",
     "https://www.shellcheck.net/wiki/SC2115"},
    {FindingKind::EvalVariable, "eval-variable", "EvalVariable", Severity::Warning,
     "eval runs the value of a variable as code",
     "eval reads the value of a variable as shell code, so whoever sets the value (an environment, a file, an "
     "argument) runs commands. Use arrays, case statements or indirect expansion (${!name}) instead.",
     "https://cwe.mitre.org/data/definitions/95.html"},
    {FindingKind::TlsVerificationOff, "tls-verification-off", "TlsVerificationOff", Severity::Warning,
     "TLS certificate checks are turned off",
     "curl -k, wget --no-check-certificate, GIT_SSL_NO_VERIFY, http.sslVerify=false and their like accept any "
     "certificate, so anyone on the network path can serve other code or read what is sent. Install the "
     "missing CA certificate instead.",
     "https://cwe.mitre.org/data/definitions/295.html"},
    {FindingKind::UnpinnedAction, "unpinned-action", "UnpinnedAction", Severity::Note,
     "A third-party action or reusable workflow is used by a tag or branch",
     "uses: owner/repo@v1 runs whatever the tag or branch names when the workflow runs; whoever can move the "
     "tag (the action's maintainers, or anyone who takes over their account) runs code with the workflow's "
     "token. Pin the full commit SHA (uses: owner/repo@<40 hex digits> # v1) and let an update bot move it.",
     "https://docs.github.com/en/actions/security-for-github-actions/security-guides/"
     "security-hardening-for-github-actions#using-third-party-actions"},
}};

}  // namespace

// Maps a severity to a word by a switch without a default label, which lets compilers that check
// enum switches warn when a new enumerator has no case. The view returned points at a string
// literal, so it stays valid for the whole run and callers need not copy it.
std::string_view to_string(Severity severity) noexcept {
    switch (severity) {
        case Severity::Error: return "error";
        case Severity::Warning: return "warning";
        case Severity::Note: return "note";
    }
    // Reached only when the value matches no case above, such as an integer cast to Severity.
    // Without this return, control would run off the end of a non-void function, which is
    // undefined behaviour.
    return "warning";
}

// The span refers to the static table and copies nothing, so it may be kept for as long as the
// program runs. It takes its length from the array, and walking it gives the rules in table order.
std::span<const FindingRule> finding_rules() noexcept { return kFindingRules; }

// Constant-time lookup with no search and no range check: a kind of value 0 gives the first entry,
// "script-injection", and value 2 the third, "download-run". The kind must therefore be a real
// enumerator with an entry, as a value of 9 or more would read past the table. Moving an entry
// without moving its enumerator would silently pair a kind with another rule's texts. The
// reference is to static storage and does not expire.
const FindingRule& finding_rule(FindingKind kind) noexcept { return kFindingRules[static_cast<std::size_t>(kind)]; }

}  // namespace quorvane
