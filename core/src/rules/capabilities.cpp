// The capability table: what an attacker could make each program do beyond
// its ordinary job, in the order the capabilities are reported.
#include <array>

#include "rules/name_index.hpp"
#include "rules/rules.hpp"

namespace quorvane {
namespace {

using enum Capability;

// The distinct capability lists, each shared by the programs that have it.
constexpr std::array kEditor{Shell, FileRead, FileWrite};
// The element count is deduced from the initializer, so a list can grow without a size to update.
// Like the other lists it has static storage, so spans over it stay valid for the whole run.
constexpr std::array kEmacs{Shell, FileRead, FileWrite, Command};
constexpr std::array kPager{Shell, FileRead};
constexpr std::array kShellOnly{Shell};
constexpr std::array kFtp{Shell, Upload, Download};
// Holds the same four capabilities as kEmacs but in another order. The order within a list is the
// reported order, so the two cannot be merged without changing results.
constexpr std::array kGdb{Shell, Command, FileRead, FileWrite};
constexpr std::array kShellCommand{Shell, Command};
constexpr std::array kInterpreterLite{Shell, Command, FileRead};
// The reverse of kShellCommand: Command is reported before Shell here.
constexpr std::array kFind{Command, Shell};
constexpr std::array kCommandOnly{Command};
constexpr std::array kTar{Command, FileRead, FileWrite};
constexpr std::array kZip{Command, FileRead};
constexpr std::array kCurl{Download, Upload, FileRead};
constexpr std::array kWget{Download, FileWrite};
constexpr std::array kReadWrite{FileRead, FileWrite};
constexpr std::array kReadOnly{FileRead};
constexpr std::array kWriteOnly{FileWrite};
constexpr std::array kSsh{Shell, Command, Upload, Download};
constexpr std::array kTransfer{Upload, Download};
constexpr std::array kNetcat{ReverseShell, BindShell, Upload, Download};
// Extends kNetcat with Shell, placed last so that the network capabilities are reported first.
constexpr std::array kSocat{ReverseShell, BindShell, Upload, Download, Shell};
constexpr std::array kRsync{Upload, Download, Command};
constexpr std::array kOpenssl{ReverseShell, FileRead, FileWrite};
constexpr std::array kTelnet{ReverseShell};
// Differs from kScripting only by the trailing Download, which is why the python rows do not share
// the list of perl, ruby, php and node.
constexpr std::array kPython{Shell, Command, ReverseShell, FileRead, FileWrite, Download};
constexpr std::array kScripting{Shell, Command, ReverseShell, FileRead, FileWrite};
constexpr std::array kDocker{Shell, PrivilegeEscalation, FileRead, FileWrite};
constexpr std::array kPrivilege{PrivilegeEscalation, Command};
constexpr std::array kLoader{LibraryLoad, Command};

// Rows are grouped by capability list and not sorted by name, since lookups go through the index
// below. The count is written out, so it has to change together with the rows; a row beyond it
// does not compile.
constexpr std::array<CapabilityRule, 62> kCapabilities{{
    {"vim", kEditor},
    {"vi", kEditor},
    {"nano", kEditor},
    {"emacs", kEmacs},
    {"less", kPager},
    {"more", kPager},
    {"man", kShellOnly},
    {"ftp", kFtp},
    {"gdb", kGdb},
    {"nmap", kShellCommand},
    {"expect", kShellCommand},
    {"awk", kInterpreterLite},
    {"gawk", kInterpreterLite},
    {"lua", kInterpreterLite},
    {"find", kFind},
    {"xargs", kCommandOnly},
    {"strace", kCommandOnly},
    {"ltrace", kCommandOnly},
    {"nice", kCommandOnly},
    {"time", kCommandOnly},
    {"timeout", kCommandOnly},
    {"watch", kCommandOnly},
    {"env", kCommandOnly},
    {"crontab", kCommandOnly},
    {"at", kCommandOnly},
    {"tar", kTar},
    {"zip", kZip},
    {"curl", kCurl},
    {"wget", kWget},
    {"dd", kReadWrite},
    {"xxd", kReadWrite},
    {"sed", kReadWrite},
    {"base64", kReadOnly},
    {"od", kReadOnly},
    {"hexdump", kReadOnly},
    {"strings", kReadOnly},
    {"diff", kReadOnly},
    {"head", kReadOnly},
    {"tail", kReadOnly},
    {"sort", kReadOnly},
    {"tee", kWriteOnly},
    {"cp", kWriteOnly},
    {"mv", kWriteOnly},
    {"install", kWriteOnly},
    {"ssh", kSsh},
    {"scp", kTransfer},
    {"nc", kNetcat},
    {"ncat", kNetcat},
    {"socat", kSocat},
    {"rsync", kRsync},
    {"openssl", kOpenssl},
    {"telnet", kTelnet},
    {"python", kPython},
    {"python3", kPython},
    {"perl", kScripting},
    {"ruby", kScripting},
    {"php", kScripting},
    {"node", kScripting},
    {"docker", kDocker},
    {"pkexec", kPrivilege},
    {"doas", kPrivilege},
    {"ld.so", kLoader},
}};

// Built during compilation from this very table. find_by_name must be given the table and its own
// index together, as the index describes no other table.
constexpr auto kCapabilityIndex = detail::make_name_index(kCapabilities);
// A program listed twice stops the build, so a lookup never has to choose between two lists.
static_assert(detail::names_unique(kCapabilities, kCapabilityIndex), "every program needs a unique name");

}  // namespace

// Exposes the rows in the order written above. The span refers to static data and needs no copy.
std::span<const CapabilityRule> capability_table() noexcept { return kCapabilities; }

// A name without a row gives an empty span, so callers can loop over the result without a null
// check. For example "vim" yields Shell, FileRead, FileWrite, while "ls" has no row here and
// yields nothing.
std::span<const Capability> lookup_capabilities(std::string_view name) noexcept {
    const CapabilityRule* rule = detail::find_by_name(kCapabilities, kCapabilityIndex, name);
    return rule ? rule->capabilities : std::span<const Capability>{};
}

}  // namespace quorvane
