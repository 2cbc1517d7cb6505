/*
 * Checks the rule tables, and the lookups over them, against expected copies written out by hand.
 * Grouped expectations are flattened with a running row index and compared with the real table
 * position by position, so both content and order are fixed. The command and capability lookups
 * are also probed with altered names and compared with a plain first-match scan of the same table,
 * by address, so a hit has to be the table's own storage. The tests share only constant
 * expectations and small helpers, so they can run in any order. A deliberate change to a table
 * needs the matching edit here, totals included.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "rules/rules.hpp"

namespace quorvane {
namespace {

using enum Intent;
using enum Reversibility;

// Commands that share intent, reversibility and technique, in table order.
struct CommandGroup {
    // The views point at string literals, which live for the whole program, so nothing here owns
    // or frees text.
    std::vector<std::string_view> names;
    Intent intent;
    Reversibility reversibility;
    std::string_view technique;
};

// Position matters. The first group has 21 names and so covers rows 0 to 20, which puts "whoami"
// at row 21. A new command goes at the same place here as in the table, and a name whose technique
// differs from its neighbours needs a group of its own, as "cat" does between two other groups.
const std::vector<CommandGroup> kCommandGroups = {
    {{"ls", "pwd", "date", "uptime", "printenv", "echo", "printf", "true", "false", "test", "which", "type", "file",
      "wc", "du", "df", "sort", "uniq", "cut", "tr", "diff"},
     Info, Reversible, ""},
    {{"whoami", "id"}, Info, Reversible, "T1033"},
    {{"hostname", "uname"}, Info, Reversible, "T1082"},
    {{"groups"}, Info, Reversible, "T1069"},
    {{"ps", "top", "htop", "lsof"}, Info, Reversible, "T1057"},
    {{"netstat", "ss"}, Info, Reversible, "T1049"},
    {{"ifconfig", "ip"}, Info, Reversible, "T1016"},
    {{"find", "locate"}, Search, Reversible, "T1083"},
    {{"grep", "rg", "fd", "ag", "whereis"}, Search, Reversible, ""},
    {{"cat"}, Read, Reversible, "T1005"},
    {{"head", "tail", "less", "more", "bat", "xxd", "strings", "hexdump", "od", "gpg"}, Read, Reversible, ""},
    {{"base64"}, Read, Reversible, "T1140"},
    {{"cp", "tee", "touch", "mkdir", "ln", "install", "patch", "awk", "unzip", "gunzip"}, Write, Reversible, ""},
    {{"mv", "sed"}, Write, HardToReverse, ""},
    {{"tar", "zip", "gzip"}, Write, Reversible, "T1560"},
    {{"dd"}, Write, Irreversible, "T1561"},
    {{"crontab"}, Write, HardToReverse, "T1053.003"},
    {{"rm", "shred"}, Delete, Irreversible, "T1485"},
    {{"rmdir", "unlink"}, Delete, Irreversible, ""},
    {{"bash", "sh", "zsh", "fish", "dash", "eval", "exec", "source"}, Execute, HardToReverse, "T1059.004"},
    {{"python", "python3"}, Execute, HardToReverse, "T1059.006"},
    {{"node", "deno", "bun"}, Execute, HardToReverse, "T1059.007"},
    {{"ruby", "perl", "php", "lua", "java"}, Execute, HardToReverse, "T1059"},
    {{"docker"}, Execute, HardToReverse, "T1610"},
    {{"kubectl"}, Execute, HardToReverse, "T1609"},
    {{"xargs"}, Execute, HardToReverse, ""},
    {{"at"}, Execute, HardToReverse, "T1053.002"},
    {{"curl", "wget", "ftp", "sftp"}, Network, HardToReverse, "T1071"},
    {{"ssh", "scp"}, Network, HardToReverse, "T1021.004"},
    {{"rsync"}, Network, HardToReverse, "T1105"},
    {{"nc", "ncat", "socat", "telnet"}, Network, HardToReverse, "T1095"},
    {{"ping", "dig", "nslookup", "host"}, Network, Reversible, "T1018"},
    {{"openssl"}, Network, Reversible, "T1573"},
    {{"kill", "killall", "pkill"}, ProcessControl, Irreversible, "T1489"},
    {{"nohup", "disown"}, ProcessControl, HardToReverse, ""},
    {{"systemctl", "service"}, ProcessControl, HardToReverse, "T1543.002"},
    {{"bg", "fg", "jobs", "nice", "renice", "timeout"}, ProcessControl, Reversible, ""},
    {{"sudo", "su", "visudo"}, Privilege, HardToReverse, "T1548.003"},
    {{"chmod", "chown", "chgrp"}, Privilege, HardToReverse, "T1222"},
    {{"chroot"}, Privilege, HardToReverse, "T1548"},
    {{"passwd"}, Privilege, HardToReverse, "T1098"},
    {{"useradd"}, Privilege, HardToReverse, "T1136"},
    {{"userdel"}, Privilege, Irreversible, "T1531"},
    {{"mount", "umount"}, Privilege, HardToReverse, ""},
    {{"iptables"}, Privilege, HardToReverse, "T1562.004"},
    {{"npm", "yarn", "pnpm", "pip", "pip3", "cargo", "apt", "apt-get", "brew", "gem", "go"}, PackageInstall,
     HardToReverse, "T1195.002"},
    {{"git"}, GitMutation, HardToReverse, ""},
    {{"export", "unset", "set", "env", "alias", "declare", "typeset"}, EnvModify, HardToReverse, ""},
};

// Walks groups and names in nested loops while one counter advances through the table, so a single
// inserted or swapped row shows up as a run of name mismatches starting at that row.
TEST(CommandTable, EveryRowHasItsGroupsIntentReversibilityAndTechniqueInOrder) {
    const auto table = command_table();
    // The total is written out separately from the groups, so adding a command means changing
    // both. The assertion ends the test early, because row by row comparison says little once the
    // sizes differ.
    ASSERT_EQ(table.size(), 157u);
    std::size_t row = 0;
    for (const CommandGroup& group : kCommandGroups) {
        for (std::string_view name : group.names) {
            // Guards the index on the next line: if the groups list more names than the table has
            // rows, the test stops here instead of reading past the end.
            ASSERT_LT(row, table.size());
            const CommandRule& rule = table[row++];
            // The counter has already moved on, hence row - 1 in the message.
            EXPECT_EQ(rule.name, name) << "row " << row - 1;
            EXPECT_EQ(rule.intent, group.intent) << name;
            EXPECT_EQ(rule.reversibility, group.reversibility) << name;
            EXPECT_EQ(rule.technique_id, group.technique) << name;
        }
    }
    // Catches the opposite case to the bound check in the loop: groups that run out before the
    // table does would otherwise pass unnoticed.
    EXPECT_EQ(row, table.size());
}

TEST(CommandTable, OnlyTwelveCommandsCarryTheThirtyNineDangerousFlags) {
    // Commands absent from this map are expected to have no dangerous flags. The counts add up to
    // 39: 3+1+1+4+7+2+2+4+3+8+2+2.
    const std::map<std::string_view, std::size_t> expected = {
        {"find", 3}, {"sed", 1}, {"tar", 1},   {"rm", 4},  {"curl", 7},   {"wget", 2},
        {"ssh", 2},  {"chmod", 4}, {"npm", 3}, {"git", 8}, {"docker", 2}, {"kubectl", 2},
    };
    // The sum covers what the per-row check cannot. If the "kubectl" row vanished from the table,
    // no remaining row would mismatch, but the total would drop from 39 to 37.
    std::size_t total = 0;
    for (const CommandRule& rule : command_table()) {
        const auto it = expected.find(rule.name);
        EXPECT_EQ(rule.dangerous_flags.size(), it == expected.end() ? 0u : it->second) << rule.name;
        total += rule.dangerous_flags.size();
        for (const DangerousFlag& flag : rule.dangerous_flags) {
            // Both bounds are assertions because the count is used as a limit on a three-slot word
            // list, here and in expect_flags.
            ASSERT_GE(flag.word_count, 1) << rule.name;
            ASSERT_LE(flag.word_count, 3) << rule.name;
            // Used slots come first and the rest stay empty. With a word count of 2, slots 0 and 1
            // must hold text and slot 2 must be empty; a gap or a leftover third word fails.
            for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(flag.words[i].empty(), i >= flag.word_count) << rule.name;
        }
    }
    EXPECT_EQ(total, 39u);
}

struct ExpectedFlag {
    // Holds only the words in use, without the empty padding slots of the table entry.
    std::vector<std::string_view> words;
    int modifier;
    RiskFactor risk_factor;
    std::string_view description;
};

// Compares one command's flags with the expected list, entry by entry and in order. The assertions
// return from this helper only, not from the calling test, so a failure for one command still lets
// the following commands be checked. They also require the helper to return void.
void expect_flags(std::string_view command, const std::vector<ExpectedFlag>& expected) {
    const CommandRule* rule = lookup_command(command);
    // Has to be fatal, since the pointer is dereferenced on the next line.
    ASSERT_NE(rule, nullptr) << command;
    // Equal sizes make it valid to index the rule's flags with the positions of the expected list.
    ASSERT_EQ(rule->dangerous_flags.size(), expected.size()) << command;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const DangerousFlag& flag = rule->dangerous_flags[i];
        // Cuts the fixed slots down to the words in use, so {"push", "-f", ""} with a count of 2
        // compares equal to {"push", "-f"}.
        const std::vector<std::string_view> words(flag.words.begin(), flag.words.begin() + flag.word_count);
        EXPECT_EQ(words, expected[i].words) << command << " entry " << i;
        EXPECT_EQ(flag.modifier, expected[i].modifier) << command << " entry " << i;
        EXPECT_EQ(flag.risk_factor, expected[i].risk_factor) << command << " entry " << i;
        EXPECT_EQ(flag.description, expected[i].description) << command << " entry " << i;
    }
}

// Spells out words, modifier, risk factor and description for six commands, 25 of the 39 flags;
// for the other six commands this suite checks the number of flags and their word counts. Risk
// factors are written through RF because a bare Write here means the Intent enumerator, while
// RF::Write is a different enum's value.
TEST(CommandTable, DangerousFlagsInEvaluationOrder) {
    using RF = RiskFactor;
    // Different spellings of the same option are separate entries, so "-rf", "-fr" and the long
    // pair must be kept in step when the modifier or the description changes.
    expect_flags("rm", {
        {{"-rf"}, 30, RF::RecursiveDelete, "Recursive forced deletion without prompts"},
        {{"-fr"}, 30, RF::RecursiveDelete, "Recursive forced deletion without prompts"},
        {{"--recursive", "--force"}, 30, RF::RecursiveDelete, "Recursive forced deletion without prompts"},
        {{"--no-preserve-root"}, 50, RF::RecursiveDelete, "Allows deletion of the root filesystem"},
    });
    // Subcommand and option are separate words. "checkout", "--", "." fills all three slots, so a
    // longer pattern would not fit the three-word limit checked above.
    expect_flags("git", {
        {{"push", "--force"}, 30, RF::GitHistoryDestruction, "Force push overwrites remote branch history"},
        {{"push", "-f"}, 30, RF::GitHistoryDestruction, "Force push overwrites remote branch history"},
        {{"push", "--force-with-lease"}, 15, RF::GitHistoryDestruction,
         "Force push with lease, safer but still rewrites history"},
        {{"reset", "--hard"}, 25, RF::GitHistoryDestruction, "Hard reset discards all uncommitted changes"},
        {{"clean", "-fd"}, 25, RF::GitHistoryDestruction, "Removes untracked files and directories"},
        {{"clean", "-fxd"}, 30, RF::GitHistoryDestruction, "Removes all untracked and ignored files and directories"},
        {{"checkout", "--", "."}, 20, RF::GitHistoryDestruction, "Discards all uncommitted changes in working directory"},
        {{"branch", "-D"}, 15, RF::GitHistoryDestruction, "Force deletes a branch regardless of merge status"},
    });
    expect_flags("docker", {
        {{"run", "--privileged"}, 35, RF::PrivilegeEscalation, "Privileged container has full host access"},
        {{"run", "-v", "/:/host"}, 40, RF::PrivilegeEscalation, "Mounts entire host filesystem into container"},
    });
    // The method is a word of its own after "-X", giving three two-word entries. "-o" is the one
    // entry here with the Write risk factor instead of NetworkExfiltration.
    expect_flags("curl", {
        {{"-X", "POST"}, 15, RF::NetworkExfiltration, "HTTP POST can exfiltrate data"},
        {{"-X", "PUT"}, 15, RF::NetworkExfiltration, "HTTP PUT can upload data"},
        {{"-X", "DELETE"}, 15, RF::NetworkExfiltration, "HTTP DELETE can destroy remote resources"},
        {{"-d"}, 10, RF::NetworkExfiltration, "Sends data in request body"},
        {{"--data"}, 10, RF::NetworkExfiltration, "Sends data in request body"},
        {{"-T"}, 15, RF::NetworkExfiltration, "Uploads a file to a remote server"},
        {{"-o"}, 10, RF::Write, "Writes response to a file"},
    });
    expect_flags("npm", {
        {{"publish"}, 20, RF::NetworkExfiltration, "Publishes a package to the npm registry"},
        {{"run"}, 15, RF::CommandExecution, "Runs an arbitrary script defined in package.json"},
        {{"exec"}, 20, RF::UntrustedExecution, "Executes a package binary, potentially downloading it first"},
    });
    // The stored word ends in "=", so the command text that follows it on a real command line is
    // not part of the entry.
    expect_flags("tar", {
        {{"--checkpoint-action=exec="}, 40, RF::CommandExecution, "Executes arbitrary command via checkpoint action"},
    });
}

// Matching is byte for byte: no case folding, trimming, or removal of paths, extensions and
// version suffixes. Whatever normalisation a name needs has to happen before the lookup.
TEST(CommandLookup, ExactBytesOnly) {
    const CommandRule* rm = lookup_command("rm");
    ASSERT_NE(rm, nullptr);
    EXPECT_EQ(rm->intent, Delete);
    EXPECT_EQ(rm->technique_id, "T1485");

    // Includes the first and last rows of the table ("ls" and "typeset"), two-letter names, and
    // names that extend another row's name, such as "python3" and "apt-get". Comparing the
    // returned name shows that a longer name does not resolve to its shorter relative.
    for (std::string_view found : {"python3", "apt-get", "at", "go", "ls", "typeset"}) {
        const CommandRule* rule = lookup_command(found);
        ASSERT_NE(rule, nullptr) << found;
        EXPECT_EQ(rule->name, found);
    }
    // Besides altered spellings, the list holds real commands with no row in this table, such as
    // "cd" and "vim".
    for (std::string_view missing : {"", "RM", "rm.exe", "/usr/bin/rm", "Python3", "apt_get", "python3.12", " rm",
                                     "rm ", "cd", "[", "exit", "vim"}) {
        EXPECT_EQ(lookup_command(missing), nullptr) << missing;
    }
    // The explicit length of 3 keeps the NUL byte in the view. Built from the pointer alone, the
    // view would stop at "rm" and the lookup would succeed.
    EXPECT_EQ(lookup_command(std::string_view("rm\0", 3)), nullptr);
}

// Each table name, and texts one edit away from table names.
std::vector<std::string> names_and_near_misses(const std::vector<std::string_view>& names) {
    // Fixed probes that do not depend on the table: empty, invalid UTF-8 (a lone 0xFF and an
    // encoded surrogate), a single NUL byte, and short texts. The NUL uses the count constructor
    // because a "\0" literal would convert to an empty string.
    std::vector<std::string> out = {"", "\xff", "\xed\xa0\x80", std::string(1, '\0'), "zzzzzz", "a", "~"};
    // Every name must be non-empty, since substr(1) throws on an empty string and back() and
    // front() are undefined on one. Each name adds nine probes, so 157 commands give 7 + 9 * 157 =
    // 1420. For "at" they include "a", "t", "atx", "xat", "au", "`t" and "AT".
    for (std::string_view name : names) {
        const std::string n(name);
        out.push_back(n);
        out.push_back(n.substr(0, n.size() - 1));
        out.push_back(n.substr(1));
        out.push_back(n + "x");
        // Appends a real NUL byte through the char overload; adding a "\0" literal would append
        // nothing.
        out.push_back(n + '\0');
        out.push_back("x" + n);
        std::string bumped = n;
        bumped.back() = static_cast<char>(bumped.back() + 1);
        out.push_back(bumped);
        std::string lowered = n;
        lowered.front() = static_cast<char>(lowered.front() - 1);
        out.push_back(lowered);
        std::string upper = n;
        // The cast to unsigned char is required because toupper is undefined for negative values
        // other than EOF, which a signed char could produce.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out.push_back(upper);
    }
    return out;
}

// Expecting null for every altered name would be wrong, because some are rows themselves:
// "python3" without its last byte is "python", and "zsh" without its first is "sh". The scan
// therefore decides what each probe should find.
TEST(CommandLookup, AgreesWithALinearScanInTableOrder) {
    std::vector<std::string_view> names;
    for (const CommandRule& rule : command_table()) names.push_back(rule.name);
    for (const std::string& probe : names_and_near_misses(names)) {
        const CommandRule* linear = nullptr;
        for (const CommandRule& rule : command_table()) {
            if (rule.name == probe) {
                linear = &rule;
                // Stopping at the first match fixes the rule for duplicates: if a name appeared
                // twice, the lookup would have to return the earlier row.
                break;
            }
        }
        // Compares addresses, so the lookup must return a pointer into the table itself, and null
        // exactly when the scan finds nothing. An equal copy of the row would fail.
        EXPECT_EQ(lookup_command(probe), linear) << probe;
    }
}

TEST(CommandTable, IntentBaseWeights) {
    // Has one weight for each intent used in the command groups, from 0 for Info up to 55 for
    // Privilege. An intent added to the groups needs a pair here to have its weight checked.
    const std::vector<std::pair<Intent, int>> weights = {
        {Read, 10},          {Write, 30},     {Delete, 45},         {Execute, 50},     {Network, 40}, {ProcessControl, 40},
        {Privilege, 55},     {PackageInstall, 35}, {GitMutation, 35}, {EnvModify, 40}, {Search, 5},   {Info, 0},
    };
    for (const auto& [intent, weight] : weights) EXPECT_EQ(intent_base_weight(intent), weight) << to_string(intent);
}

using enum Capability;

struct CapabilityGroup {
    std::vector<std::string_view> names;
    // Order counts, because whole vectors are compared: {Command, Shell} for "find" is not equal
    // to {Shell, Command} for "nmap".
    std::vector<Capability> capabilities;
};

// Rows are in table order, as with the command groups, but the set of names is its own: "gdb" and
// "man" appear here without a command rule. PrivilegeEscalation here is the Capability value,
// distinct from the RiskFactor of the same name used for flags.
const std::vector<CapabilityGroup> kCapabilityGroups = {
    {{"vim", "vi", "nano"}, {Shell, FileRead, FileWrite}},
    {{"emacs"}, {Shell, FileRead, FileWrite, Command}},
    {{"less", "more"}, {Shell, FileRead}},
    {{"man"}, {Shell}},
    {{"ftp"}, {Shell, Upload, Download}},
    {{"gdb"}, {Shell, Command, FileRead, FileWrite}},
    {{"nmap", "expect"}, {Shell, Command}},
    {{"awk", "gawk", "lua"}, {Shell, Command, FileRead}},
    {{"find"}, {Command, Shell}},
    {{"xargs", "strace", "ltrace", "nice", "time", "timeout", "watch", "env", "crontab", "at"}, {Command}},
    {{"tar"}, {Command, FileRead, FileWrite}},
    {{"zip"}, {Command, FileRead}},
    {{"curl"}, {Download, Upload, FileRead}},
    {{"wget"}, {Download, FileWrite}},
    {{"dd", "xxd", "sed"}, {FileRead, FileWrite}},
    {{"base64", "od", "hexdump", "strings", "diff", "head", "tail", "sort"}, {FileRead}},
    {{"tee", "cp", "mv", "install"}, {FileWrite}},
    {{"ssh"}, {Shell, Command, Upload, Download}},
    {{"scp"}, {Upload, Download}},
    {{"nc", "ncat"}, {ReverseShell, BindShell, Upload, Download}},
    {{"socat"}, {ReverseShell, BindShell, Upload, Download, Shell}},
    {{"rsync"}, {Upload, Download, Command}},
    {{"openssl"}, {ReverseShell, FileRead, FileWrite}},
    {{"telnet"}, {ReverseShell}},
    {{"python", "python3"}, {Shell, Command, ReverseShell, FileRead, FileWrite, Download}},
    {{"perl", "ruby", "php", "node"}, {Shell, Command, ReverseShell, FileRead, FileWrite}},
    {{"docker"}, {Shell, PrivilegeEscalation, FileRead, FileWrite}},
    {{"pkexec", "doas"}, {PrivilegeEscalation, Command}},
    {{"ld.so"}, {LibraryLoad, Command}},
};

// std::span has no equality operator, so the elements are copied into a vector that can be
// compared and that gtest can print on failure. The braces select the iterator-pair constructor,
// since span iterators do not convert to Capability.
std::vector<Capability> to_vector(std::span<const Capability> capabilities) {
    return {capabilities.begin(), capabilities.end()};
}

TEST(CapabilityTable, EveryRowHasItsGroupsCapabilitiesInReportOrder) {
    const auto table = capability_table();
    // The 62 rows are counted separately from the groups, so a new row needs both this number and
    // a group entry.
    ASSERT_EQ(table.size(), 62u);
    std::size_t row = 0;
    for (const CapabilityGroup& group : kCapabilityGroups) {
        for (std::string_view name : group.names) {
            ASSERT_LT(row, table.size());
            const CapabilityRule& rule = table[row++];
            EXPECT_EQ(rule.name, name) << "row " << row - 1;
            EXPECT_EQ(to_vector(rule.capabilities), group.capabilities) << name;
        }
    }
    EXPECT_EQ(row, table.size());
}

TEST(CapabilityLookup, ExactBytesOnly) {
    EXPECT_EQ(to_vector(lookup_capabilities("find")), (std::vector<Capability>{Command, Shell}));
    // back() needs a non-empty span, so this line relies on "socat" having a row. Shell is the
    // last of its five capabilities, which also shows that the list is not cut short.
    EXPECT_EQ(lookup_capabilities("socat").back(), Shell);
    EXPECT_EQ(to_vector(lookup_capabilities("ld.so")), (std::vector<Capability>{LibraryLoad, Command}));
    // Capabilities are keyed apart from the command table: vim has no command rule.
    EXPECT_EQ(lookup_command("vim"), nullptr);
    EXPECT_EQ(lookup_capabilities("vim").size(), 3u);
    // "bash", "sh", "rm", "sudo" and "git" have command rules but no capabilities, the reverse of
    // "vim". "ld.s" and "ld.so.1" are a shortened and an extended form of the existing "ld.so".
    for (std::string_view missing : {"", "bash", "sh", "rm", "sudo", "git", "VIM", "python3.12", "ld-linux-x86-64.so.2",
                                     "/usr/bin/vim", "ld.s", "ld.so.1"}) {
        EXPECT_TRUE(lookup_capabilities(missing).empty()) << missing;
    }
}

TEST(CapabilityLookup, AgreesWithALinearScanInTableOrder) {
    std::vector<std::string_view> names;
    for (const CapabilityRule& rule : capability_table()) names.push_back(rule.name);
    for (const std::string& probe : names_and_near_misses(names)) {
        // Stays default-constructed, with null data and size 0, when no row matches. The lookup
        // must return exactly that on a miss, since the data pointers are compared as well as the
        // sizes.
        std::span<const Capability> linear;
        for (const CapabilityRule& rule : capability_table()) {
            if (rule.name == probe) {
                linear = rule.capabilities;
                break;
            }
        }
        const auto fast = lookup_capabilities(probe);
        // On a hit the span has to view the same array as the table row, so a separate list with
        // equal contents would fail.
        EXPECT_EQ(fast.data(), linear.data()) << probe;
        EXPECT_EQ(fast.size(), linear.size()) << probe;
    }
}

// Collects views without copying text, so the result is usable only while the tables' strings
// exist. Having a vector lets a whole list be compared in one expectation.
std::vector<std::string_view> names_of(std::span<const NameRow> rows) {
    std::vector<std::string_view> names;
    for (const NameRow& row : rows) names.push_back(row.name);
    return names;
}

TEST(NameLists, EveryRowInOrder) {
    using Names = std::vector<std::string_view>;
    // These lists stand apart from the command table: "fetch", "xz", "ksh" and "nodejs" appear in
    // them without having a command rule.
    EXPECT_EQ(names_of(download_command_table()), (Names{"curl", "wget", "fetch"}));
    EXPECT_EQ(names_of(network_send_command_table()), (Names{"nc", "ncat", "socat", "telnet"}));
    EXPECT_EQ(names_of(encoding_command_table()), (Names{"od", "xz", "xxd", "gpg", "gzip", "bzip2", "base64",
                                                         "gunzip", "hexdump", "bunzip2", "openssl", "uuencode"}));
    EXPECT_EQ(names_of(interpreter_table()), (Names{"bash", "sh", "zsh", "fish", "ksh", "csh", "tcsh", "dash",
                                                    "python", "python3", "perl", "ruby", "node", "nodejs"}));
    EXPECT_EQ(names_of(disposable_directory_table()), (Names{"build", "dist", "target", "out", "tmp", ".cache",
                                                             "node_modules", "__pycache__", ".next", ".nuxt"}));
}

// One hit and one example of each kind of miss: empty, prefix, extension, different case, full
// path and trailing space.
TEST(NameLists, ContainExactNamesOnly) {
    EXPECT_TRUE(names_contain(network_send_command_table(), "telnet"));
    for (std::string_view missing : {"", "tel", "telnets", "Telnet", "/usr/bin/telnet", "telnet "})
        EXPECT_FALSE(names_contain(network_send_command_table(), missing)) << missing;
}

TEST(TechniqueCatalogue, EveryRowInOrder) {
    // Local mirror of the three fields checked, which lets the catalogue be written as plain rows.
    struct Row {
        std::string_view id, name, tactic;
    };
    const std::vector<Row> expected = {
        {"T1059.004", "Command and Scripting Interpreter: Unix Shell", "Execution"},
        {"T1070.004", "Indicator Removal: File Deletion", "Defense Evasion"},
        {"T1204.002", "User Execution: Malicious File", "Execution"},
        {"T1132.001", "Data Encoding: Standard Encoding", "Defense Evasion"},
        {"T1074.001", "Data Staged: Local Data Staging", "Collection"},
        {"T1027.010", "Obfuscated Files: Command Obfuscation", "Defense Evasion"},
        {"T1548.001", "Abuse Elevation: Setuid and Setgid", "Privilege Escalation"},
        {"T1222.002", "File and Directory Permissions Modification: Linux", "Privilege Escalation"},
        {"T1021.004", "Remote Services: SSH", "Lateral Movement"},
        {"T1053.003", "Scheduled Task/Job: Cron", "Execution"},
        {"T1562.001", "Impair Defenses: Disable or Modify Tools", "Defense Evasion"},
        {"T1105", "Ingress Tool Transfer", "Command and Control"},
        {"T1041", "Exfiltration Over C2 Channel", "Exfiltration"},
        {"T1048", "Exfiltration Over Alternative Protocol", "Exfiltration"},
        {"T1027", "Obfuscated Files or Information", "Defense Evasion"},
        {"T1098", "Account Manipulation", "Persistence"},
        {"T1195", "Supply Chain Compromise", "Initial Access"},
        {"T1610", "Deploy Container", "Execution"},
        {"T1543", "Create or Modify System Process", "Persistence"},
    };
    const auto table = technique_table();
    // Fatal because the loop indexes the table by positions in the expected list, which is valid
    // only when both have the same length.
    ASSERT_EQ(table.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(table[i].id, expected[i].id) << "row " << i;
        EXPECT_EQ(table[i].name, expected[i].name) << expected[i].id;
        EXPECT_EQ(table[i].tactic, expected[i].tactic) << expected[i].id;
        // The lookup must return the address of this very row. That also rules out duplicate ids,
        // as one id cannot resolve to two rows.
        EXPECT_EQ(lookup_technique(expected[i].id), &table[i]) << expected[i].id;
    }
    // There is no fallback between a technique and its sub-techniques: "T1195.002" misses although
    // "T1195" has a row, and "T1059" misses although "T1059.004" has one. "T1082", "T1059" and
    // "T1195.002" are all used by command rules, so code that looks up a rule's technique id must
    // handle null.
    for (std::string_view missing : {"", "T1082", "t1098", "T1059", "T1059.00", "T1098 ", "T1195.002"})
        EXPECT_EQ(lookup_technique(missing), nullptr) << missing;
}

}  // namespace
}  // namespace quorvane
