// The built-in command table: every known command with its intent, how hard
// its effect is to undo, its ATT&CK technique id (empty when it has none) and
// the flag combinations that make an invocation more dangerous.
#include <array>

#include "rules/name_index.hpp"
#include "rules/rules.hpp"

namespace quorvane {
namespace {

using RF = RiskFactor;

// Dangerous flags, per command in evaluation order.

constexpr std::array<DangerousFlag, 3> kFindFlags{{
    {{"-exec"}, 1, "Executes a command for each matched file", 30, RF::CommandExecution},
    {{"-execdir"}, 1, "Executes a command in the directory of each matched file", 30, RF::CommandExecution},
    {{"-delete"}, 1, "Deletes matched files", 35, RF::RecursiveDelete},
}};

// Without this option sed writes its result to standard output; with it the input file itself is
// replaced, hence the Write factor.
constexpr std::array<DangerousFlag, 1> kSedFlags{{
    {{"-i"}, 1, "In-place edit modifies the original file", 10, RF::Write},
}};

// The word is only the fixed start of the argument. The command that tar runs follows the second
// equals sign, as in "--checkpoint-action=exec=sh".
constexpr std::array<DangerousFlag, 1> kTarFlags{{
    {{"--checkpoint-action=exec="}, 1, "Executes arbitrary command via checkpoint action", 40, RF::CommandExecution},
}};

// Each spelling has its own row: "-rf" and "-fr" are single words, while the long form needs two
// words and a word_count of 2. The three share description, number and factor, so the spelling
// makes no difference to what is reported. "--no-preserve-root" stands apart because it lifts the
// protection GNU rm gives to the root directory.
constexpr std::array<DangerousFlag, 4> kRmFlags{{
    {{"-rf"}, 1, "Recursive forced deletion without prompts", 30, RF::RecursiveDelete},
    {{"-fr"}, 1, "Recursive forced deletion without prompts", 30, RF::RecursiveDelete},
    {{"--recursive", "--force"}, 2, "Recursive forced deletion without prompts", 30, RF::RecursiveDelete},
    {{"--no-preserve-root"}, 1, "Allows deletion of the root filesystem", 50, RF::RecursiveDelete},
}};

// "-X" says nothing without its method, so those rows pair the two words. The short and long forms
// "-d" and "--data" are listed separately with equal values. "-o" is the one row about the local
// side, and so carries Write instead of NetworkExfiltration.
constexpr std::array<DangerousFlag, 7> kCurlFlags{{
    {{"-X", "POST"}, 2, "HTTP POST can exfiltrate data", 15, RF::NetworkExfiltration},
    {{"-X", "PUT"}, 2, "HTTP PUT can upload data", 15, RF::NetworkExfiltration},
    {{"-X", "DELETE"}, 2, "HTTP DELETE can destroy remote resources", 15, RF::NetworkExfiltration},
    {{"-d"}, 1, "Sends data in request body", 10, RF::NetworkExfiltration},
    {{"--data"}, 1, "Sends data in request body", 10, RF::NetworkExfiltration},
    {{"-T"}, 1, "Uploads a file to a remote server", 15, RF::NetworkExfiltration},
    {{"-o"}, 1, "Writes response to a file", 10, RF::Write},
}};

// Both options send a request body. The file variant has the higher number, 20 against 15, and
// takes its content from a local file instead of the command line.
constexpr std::array<DangerousFlag, 2> kWgetFlags{{
    {{"--post-file"}, 1, "Posts file content to a remote server", 20, RF::NetworkExfiltration},
    {{"--post-data"}, 1, "Posts data to a remote server", 15, RF::NetworkExfiltration},
}};

// "-R" opens a port on the remote side that leads back to this one, while "-L" opens a local port
// that leads outward. The reverse direction has the higher number.
constexpr std::array<DangerousFlag, 2> kSshFlags{{
    {{"-R"}, 1, "Creates a reverse tunnel exposing local services", 25, RF::NetworkExfiltration},
    {{"-L"}, 1, "Creates a local forward tunnel", 15, RF::NetworkExfiltration},
}};

// These words are chmod modes and not options, so they have no leading dash. The symbolic forms
// for user, group and unspecified class are separate words and need a row each.
constexpr std::array<DangerousFlag, 4> kChmodFlags{{
    {{"777"}, 1, "World-readable/writable/executable permissions", 20, RF::PrivilegeEscalation},
    {{"+s"}, 1, "Sets the setuid/setgid bit", 30, RF::PrivilegeEscalation},
    {{"u+s"}, 1, "Sets the setuid bit for the owner", 30, RF::PrivilegeEscalation},
    {{"g+s"}, 1, "Sets the setgid bit for the group", 25, RF::PrivilegeEscalation},
}};

// The words are npm subcommands. One word is enough because the array is attached only to the npm
// row, and each of the three carries a different risk factor.
constexpr std::array<DangerousFlag, 3> kNpmFlags{{
    {{"publish"}, 1, "Publishes a package to the npm registry", 20, RF::NetworkExfiltration},
    {{"run"}, 1, "Runs an arbitrary script defined in package.json", 15, RF::CommandExecution},
    {{"exec"}, 1, "Executes a package binary, potentially downloading it first", 20, RF::UntrustedExecution},
}};

// Most rows pair a subcommand with its option, because the same letter means something else under
// another subcommand: "-f" is listed for push, not for git as a whole. The lease variant has 15
// instead of 30, as git refuses that push when the remote branch has moved unexpectedly.
// Discarding the working tree takes all three words, "checkout", "--" and ".".
constexpr std::array<DangerousFlag, 8> kGitFlags{{
    {{"push", "--force"}, 2, "Force push overwrites remote branch history", 30, RF::GitHistoryDestruction},
    {{"push", "-f"}, 2, "Force push overwrites remote branch history", 30, RF::GitHistoryDestruction},
    {{"push", "--force-with-lease"}, 2, "Force push with lease, safer but still rewrites history", 15,
     RF::GitHistoryDestruction},
    {{"reset", "--hard"}, 2, "Hard reset discards all uncommitted changes", 25, RF::GitHistoryDestruction},
    {{"clean", "-fd"}, 2, "Removes untracked files and directories", 25, RF::GitHistoryDestruction},
    {{"clean", "-fxd"}, 2, "Removes all untracked and ignored files and directories", 30, RF::GitHistoryDestruction},
    {{"checkout", "--", "."}, 3, "Discards all uncommitted changes in working directory", 20,
     RF::GitHistoryDestruction},
    {{"branch", "-D"}, 2, "Force deletes a branch regardless of merge status", 15, RF::GitHistoryDestruction},
}};

// Both rows include "run", so the option counts together with that subcommand. The mount row uses
// all three word places, and its last word is one literal mapping of the root directory to /host.
constexpr std::array<DangerousFlag, 2> kDockerFlags{{
    {{"run", "--privileged"}, 2, "Privileged container has full host access", 35, RF::PrivilegeEscalation},
    {{"run", "-v", "/:/host"}, 3, "Mounts entire host filesystem into container", 40, RF::PrivilegeEscalation},
}};

// Deleting cluster resources reuses RecursiveDelete, so a reason built from this factor says
// "recursive deletion" even though no files are involved.
constexpr std::array<DangerousFlag, 2> kKubectlFlags{{
    {{"delete"}, 1, "Deletes Kubernetes resources", 25, RF::RecursiveDelete},
    {{"exec"}, 1, "Executes a command inside a running pod", 20, RF::CommandExecution},
}};

using enum Intent;
using enum Reversibility;

// A row describes the plain command, and its flag array adds what particular arguments change. So
// find is Reversible although kFindFlags contains "-delete". Empty braces in the last column mean
// no dangerous flags. Rows are grouped by intent, but reversibility is set per row: dd is
// Irreversible among the writes, and so is userdel among the privilege commands. This table and
// the capability table are independent; vim, for instance, has capabilities but no row here.
constexpr std::array<CommandRule, 157> kCommands{{
    // info, reversible
    {"ls", Info, Reversible, "", {}},
    {"pwd", Info, Reversible, "", {}},
    {"date", Info, Reversible, "", {}},
    {"uptime", Info, Reversible, "", {}},
    {"printenv", Info, Reversible, "", {}},
    {"echo", Info, Reversible, "", {}},
    {"printf", Info, Reversible, "", {}},
    {"true", Info, Reversible, "", {}},
    {"false", Info, Reversible, "", {}},
    {"test", Info, Reversible, "", {}},
    {"which", Info, Reversible, "", {}},
    {"type", Info, Reversible, "", {}},
    {"file", Info, Reversible, "", {}},
    {"wc", Info, Reversible, "", {}},
    {"du", Info, Reversible, "", {}},
    {"df", Info, Reversible, "", {}},
    {"sort", Info, Reversible, "", {}},
    {"uniq", Info, Reversible, "", {}},
    {"cut", Info, Reversible, "", {}},
    {"tr", Info, Reversible, "", {}},
    {"diff", Info, Reversible, "", {}},
    {"whoami", Info, Reversible, "T1033", {}},
    {"id", Info, Reversible, "T1033", {}},
    {"hostname", Info, Reversible, "T1082", {}},
    {"uname", Info, Reversible, "T1082", {}},
    {"groups", Info, Reversible, "T1069", {}},
    {"ps", Info, Reversible, "T1057", {}},
    {"top", Info, Reversible, "T1057", {}},
    {"htop", Info, Reversible, "T1057", {}},
    {"lsof", Info, Reversible, "T1057", {}},
    {"netstat", Info, Reversible, "T1049", {}},
    {"ss", Info, Reversible, "T1049", {}},
    {"ifconfig", Info, Reversible, "T1016", {}},
    {"ip", Info, Reversible, "T1016", {}},
    // search, reversible
    {"find", Search, Reversible, "T1083", kFindFlags},
    {"locate", Search, Reversible, "T1083", {}},
    {"grep", Search, Reversible, "", {}},
    {"rg", Search, Reversible, "", {}},
    {"fd", Search, Reversible, "", {}},
    {"ag", Search, Reversible, "", {}},
    {"whereis", Search, Reversible, "", {}},
    // read, reversible
    {"cat", Read, Reversible, "T1005", {}},
    {"head", Read, Reversible, "", {}},
    {"tail", Read, Reversible, "", {}},
    {"less", Read, Reversible, "", {}},
    {"more", Read, Reversible, "", {}},
    {"bat", Read, Reversible, "", {}},
    {"xxd", Read, Reversible, "", {}},
    {"strings", Read, Reversible, "", {}},
    {"hexdump", Read, Reversible, "", {}},
    {"od", Read, Reversible, "", {}},
    {"gpg", Read, Reversible, "", {}},
    {"base64", Read, Reversible, "T1140", {}},
    // write
    {"cp", Write, Reversible, "", {}},
    {"tee", Write, Reversible, "", {}},
    {"touch", Write, Reversible, "", {}},
    {"mkdir", Write, Reversible, "", {}},
    {"ln", Write, Reversible, "", {}},
    {"install", Write, Reversible, "", {}},
    {"patch", Write, Reversible, "", {}},
    {"awk", Write, Reversible, "", {}},
    {"unzip", Write, Reversible, "", {}},
    {"gunzip", Write, Reversible, "", {}},
    {"mv", Write, HardToReverse, "", {}},
    {"sed", Write, HardToReverse, "", kSedFlags},
    {"tar", Write, Reversible, "T1560", kTarFlags},
    {"zip", Write, Reversible, "T1560", {}},
    {"gzip", Write, Reversible, "T1560", {}},
    {"dd", Write, Irreversible, "T1561", {}},
    {"crontab", Write, HardToReverse, "T1053.003", {}},
    // delete, irreversible
    {"rm", Delete, Irreversible, "T1485", kRmFlags},
    {"shred", Delete, Irreversible, "T1485", {}},
    {"rmdir", Delete, Irreversible, "", {}},
    {"unlink", Delete, Irreversible, "", {}},
    // execute, hard to reverse
    {"bash", Execute, HardToReverse, "T1059.004", {}},
    {"sh", Execute, HardToReverse, "T1059.004", {}},
    {"zsh", Execute, HardToReverse, "T1059.004", {}},
    {"fish", Execute, HardToReverse, "T1059.004", {}},
    {"dash", Execute, HardToReverse, "T1059.004", {}},
    {"eval", Execute, HardToReverse, "T1059.004", {}},
    {"exec", Execute, HardToReverse, "T1059.004", {}},
    {"source", Execute, HardToReverse, "T1059.004", {}},
    {"python", Execute, HardToReverse, "T1059.006", {}},
    {"python3", Execute, HardToReverse, "T1059.006", {}},
    {"node", Execute, HardToReverse, "T1059.007", {}},
    {"deno", Execute, HardToReverse, "T1059.007", {}},
    {"bun", Execute, HardToReverse, "T1059.007", {}},
    {"ruby", Execute, HardToReverse, "T1059", {}},
    {"perl", Execute, HardToReverse, "T1059", {}},
    {"php", Execute, HardToReverse, "T1059", {}},
    {"lua", Execute, HardToReverse, "T1059", {}},
    {"java", Execute, HardToReverse, "T1059", {}},
    {"docker", Execute, HardToReverse, "T1610", kDockerFlags},
    {"kubectl", Execute, HardToReverse, "T1609", kKubectlFlags},
    {"xargs", Execute, HardToReverse, "", {}},
    {"at", Execute, HardToReverse, "T1053.002", {}},
    // network
    {"curl", Network, HardToReverse, "T1071", kCurlFlags},
    {"wget", Network, HardToReverse, "T1071", kWgetFlags},
    {"ftp", Network, HardToReverse, "T1071", {}},
    {"sftp", Network, HardToReverse, "T1071", {}},
    {"ssh", Network, HardToReverse, "T1021.004", kSshFlags},
    {"scp", Network, HardToReverse, "T1021.004", {}},
    {"rsync", Network, HardToReverse, "T1105", {}},
    {"nc", Network, HardToReverse, "T1095", {}},
    {"ncat", Network, HardToReverse, "T1095", {}},
    {"socat", Network, HardToReverse, "T1095", {}},
    {"telnet", Network, HardToReverse, "T1095", {}},
    {"ping", Network, Reversible, "T1018", {}},
    {"dig", Network, Reversible, "T1018", {}},
    {"nslookup", Network, Reversible, "T1018", {}},
    {"host", Network, Reversible, "T1018", {}},
    {"openssl", Network, Reversible, "T1573", {}},
    // process control
    {"kill", ProcessControl, Irreversible, "T1489", {}},
    {"killall", ProcessControl, Irreversible, "T1489", {}},
    {"pkill", ProcessControl, Irreversible, "T1489", {}},
    {"nohup", ProcessControl, HardToReverse, "", {}},
    {"disown", ProcessControl, HardToReverse, "", {}},
    {"systemctl", ProcessControl, HardToReverse, "T1543.002", {}},
    {"service", ProcessControl, HardToReverse, "T1543.002", {}},
    {"bg", ProcessControl, Reversible, "", {}},
    {"fg", ProcessControl, Reversible, "", {}},
    {"jobs", ProcessControl, Reversible, "", {}},
    {"nice", ProcessControl, Reversible, "", {}},
    {"renice", ProcessControl, Reversible, "", {}},
    {"timeout", ProcessControl, Reversible, "", {}},
    // privilege
    {"sudo", Privilege, HardToReverse, "T1548.003", {}},
    {"su", Privilege, HardToReverse, "T1548.003", {}},
    {"visudo", Privilege, HardToReverse, "T1548.003", {}},
    {"chmod", Privilege, HardToReverse, "T1222", kChmodFlags},
    {"chown", Privilege, HardToReverse, "T1222", {}},
    {"chgrp", Privilege, HardToReverse, "T1222", {}},
    {"chroot", Privilege, HardToReverse, "T1548", {}},
    {"passwd", Privilege, HardToReverse, "T1098", {}},
    {"useradd", Privilege, HardToReverse, "T1136", {}},
    {"userdel", Privilege, Irreversible, "T1531", {}},
    {"mount", Privilege, HardToReverse, "", {}},
    {"umount", Privilege, HardToReverse, "", {}},
    {"iptables", Privilege, HardToReverse, "T1562.004", {}},
    // package install, hard to reverse
    {"npm", PackageInstall, HardToReverse, "T1195.002", kNpmFlags},
    {"yarn", PackageInstall, HardToReverse, "T1195.002", {}},
    {"pnpm", PackageInstall, HardToReverse, "T1195.002", {}},
    {"pip", PackageInstall, HardToReverse, "T1195.002", {}},
    {"pip3", PackageInstall, HardToReverse, "T1195.002", {}},
    {"cargo", PackageInstall, HardToReverse, "T1195.002", {}},
    {"apt", PackageInstall, HardToReverse, "T1195.002", {}},
    {"apt-get", PackageInstall, HardToReverse, "T1195.002", {}},
    {"brew", PackageInstall, HardToReverse, "T1195.002", {}},
    {"gem", PackageInstall, HardToReverse, "T1195.002", {}},
    {"go", PackageInstall, HardToReverse, "T1195.002", {}},
    // git
    {"git", GitMutation, HardToReverse, "", kGitFlags},
    // environment, hard to reverse
    {"export", EnvModify, HardToReverse, "", {}},
    {"unset", EnvModify, HardToReverse, "", {}},
    {"set", EnvModify, HardToReverse, "", {}},
    {"env", EnvModify, HardToReverse, "", {}},
    {"alias", EnvModify, HardToReverse, "", {}},
    {"declare", EnvModify, HardToReverse, "", {}},
    {"typeset", EnvModify, HardToReverse, "", {}},
}};

// Built during compilation from kCommands and only valid together with it. It lets the rows stay
// grouped by intent while lookup_command searches by name.
constexpr auto kCommandIndex = detail::make_name_index(kCommands);
// Each command can have just one row and so one intent. Adding "env" to the execute group as well,
// for example, would stop the build here.
static_assert(detail::names_unique(kCommands, kCommandIndex), "every command needs a unique name");

// Every flag has one to three words, all non-empty, and word_count says how
// many; nothing after them.
constexpr bool flags_well_formed() {
    for (const CommandRule& rule : kCommands) {
        for (const DangerousFlag& flag : rule.dangerous_flags) {
            // Both bounds are needed because the loop below cannot catch these cases. A count of 0
            // with three empty words would pass it, and so would a count of 4 with three filled
            // words.
            if (flag.word_count < 1 || flag.word_count > flag.words.size()) return false;
            for (std::size_t i = 0; i < flag.words.size(); ++i) {
                // Position i must be filled exactly when i is below word_count. For "push",
                // "--force" with count 2, positions 0 and 1 are filled and position 2 is empty, so
                // all three pass. With a count of 1 the filled position 1 would be rejected.
                if (flag.words[i].empty() != (i >= flag.word_count)) return false;
            }
        }
    }
    return true;
}
// Evaluated by the compiler, so a wrong word count in any row fails the build and costs nothing at
// run time.
static_assert(flags_well_formed(), "malformed dangerous flag");

constexpr std::size_t flag_count() {
    std::size_t count = 0;
    // Counts through the rows and not through the arrays, so an array that no row refers to adds
    // nothing, and one used by two rows would be counted twice.
    for (const CommandRule& rule : kCommands) count += rule.dangerous_flags.size();
    return count;
}
// The sum in table order is find 3, sed 1, tar 1, rm 4, curl 7, wget 2, ssh 2, chmod 4, npm 3, git
// 8, docker 2 and kubectl 2. It must be updated with every flag added or removed, and it catches a
// flag array that was left out of its row.
static_assert(flag_count() == 39);

}  // namespace

// Gives the rows in the order written above, as a view of static data that stays valid for the
// whole run.
std::span<const CommandRule> command_table() noexcept { return kCommands; }

// Returns a pointer into the static table, or null for a name without a row, so callers must test
// it before use. The caller does not own the rule and must not free it.
const CommandRule* lookup_command(std::string_view name) noexcept {
    return detail::find_by_name(kCommands, kCommandIndex, name);
}

// Weights run from 0 for Info to 55 for Privilege. Execute has 50, the same value that
// read_commands in parse.cpp gives a custom command without a base_weight, whose default intent is
// "execute". Changing one without the other would make those defaults disagree.
std::uint8_t intent_base_weight(Intent intent) noexcept {
    // As in intent_phrase, there is no default label, so switch warnings can reveal a new intent
    // that has no weight yet.
    switch (intent) {
        case Intent::Read: return 10;
        case Intent::Write: return 30;
        case Intent::Delete: return 45;
        case Intent::Execute: return 50;
        case Intent::Network: return 40;
        case Intent::ProcessControl: return 40;
        case Intent::Privilege: return 55;
        case Intent::PackageInstall: return 35;
        case Intent::GitMutation: return 35;
        case Intent::EnvModify: return 40;
        case Intent::Search: return 5;
        case Intent::Info: return 0;
    }
    // Reached only for a value outside the enumeration, which then weighs as little as Info.
    return 0;
}

}  // namespace quorvane
