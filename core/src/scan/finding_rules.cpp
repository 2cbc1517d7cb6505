// The finding kinds, one rule of the SARIF output each, with their help
// texts; rows in FindingKind order.
#include <array>

#include "quorvane/scan.hpp"

namespace quorvane {
namespace {

// Holds the fixed descriptive text for the kinds of finding and hands it out either as a whole
// table or one row at a time. Each row gives the kind, a hyphenated identifier, a name in
// capitalised words, a one-line summary and a longer help text that ends in advice. Lookup goes by
// position and never reads a row's kind field, so a row put in the wrong place would silently
// attach another kind's texts to a finding. A new kind therefore needs its row at the matching
// position and the array size raised with it.
constexpr std::array<FindingRule, 11> kFindingRules = {{
    {FindingKind::BlockedCommand, "blocked-command", "BlockedCommand",
     "A command that is blocked: critical risk, or denied by the decision layer",
     "The command scores in the critical range, or the decision layer denies it (a block rule, a flow into a "
     "real sink, a write to a sensitive or start-up file, a command that deletes or destroys beyond recovery). "
     "Remove the command or rewrite it so that it does only what the build needs; if it is intended, add its "
     "fingerprint to the baseline file."},
    {FindingKind::TaintFlow, "taint-flow", "TaintFlow",
     "Data flows from a sensitive source into a network, file or execution sink",
     "A pipeline or substitution carries data from a sensitive source (a secrets file, an environment variable, "
     "a command's output) through encoders or filters into a sink that sends it over the network, writes it to "
     "a file or executes it. Check that no secret leaves the runner and that nothing fetched is run unchecked."},
    {FindingKind::Destructive, "destructive-command", "DestructiveCommand",
     "A command that deletes or overwrites broadly or beyond recovery",
     "Recursive or forced deletion, a broad path scope, or rewriting git history. Narrow the paths to the "
     "build's own output and drop force flags where they are not needed."},
    {FindingKind::Exfiltration, "exfiltration", "Exfiltration",
     "A command that may expose secrets or send data out",
     "The command reads secrets or sends data over the network, possibly encoded. Make sure only intended "
     "artifacts are uploaded and secrets are passed through the CI system's masked variables."},
    {FindingKind::CodeExecution, "code-execution", "CodeExecution",
     "A command that executes code it fetches, builds or receives",
     "Piping a download into a shell, evaluating substituted text, or running untrusted code. Download to a "
     "file, verify its checksum or signature, then run it."},
    {FindingKind::PrivilegeEscalation, "privilege-escalation", "PrivilegeEscalation",
     "A command that gains privileges",
     "sudo, su, setuid bits or similar. Run the step with the least privilege it needs."},
    {FindingKind::PathBoundary, "path-boundary", "PathBoundary",
     "A command that writes outside the project or changes the command search path",
     "Writes outside the repository or changes to PATH-like variables let a build affect the machine it runs "
     "on. Keep writes inside the workspace."},
    {FindingKind::Obfuscation, "obfuscated-command", "ObfuscatedCommand",
     "A command whose text hides what it runs",
     "Encoded or escaped text that is decoded and run hides the real command from review. Write the command "
     "out in plain text."},
    {FindingKind::ZshFeature, "zsh-feature", "ZshFeature",
     "A zsh feature that loads modules or runs code from glob qualifiers",
     "zsh modules and glob qualifiers can run arbitrary code. Avoid them in scripts that others review."},
    {FindingKind::RiskyCommand, "risky-command", "RiskyCommand",
     "A command of caution or danger level",
     "The command's analysis puts it above the safe range. Review what it does; if it is intended, add its "
     "fingerprint to the baseline file."},
    {FindingKind::ScriptInjection, "script-injection", "ScriptInjection",
     "An outsider-controlled expression is written into a script",
     "A ${{ }} expression of a context an outsider controls (an issue or pull request title or body, a branch "
     "name, a comment, a commit message, the inputs of a run) is replaced into the script text before the shell "
     "reads it, so its author can run commands on the runner. Pass the value through an environment variable "
     "(env: TITLE: ${{ github.event.issue.title }}) and use \"$TITLE\" in the script."},
}};

}  // namespace

// The span views the constexpr table itself, which lives as long as the program, so callers may
// keep it and have nothing to free. A row's index in the span is the same number that finding_rule
// computes from a kind.
std::span<const FindingRule> finding_rules() noexcept { return kFindingRules; }

// Uses the enumerator's numeric value as the row index, which relies on the kinds being numbered
// from 0 without gaps: BlockedCommand has to be 0 and ScriptInjection, the last of the eleven
// rows, 10. The array's operator[] does no range check, so kind must be a declared enumerator that
// has a row, not a number cast from elsewhere. The reference returned points into the static table
// and stays valid.
const FindingRule& finding_rule(FindingKind kind) noexcept { return kFindingRules[static_cast<std::size_t>(kind)]; }

}  // namespace quorvane
