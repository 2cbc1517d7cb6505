// Commands that run the command written after their own options. The
// wrapped command is analysed as nested code.
#include "decision/decision_detail.hpp"

namespace quorvane::decision {
namespace {

// The columns are the name, the short options that take a value, the long ones that do, and the
// operands that come before the wrapped command. In "timeout -k 5 10 ls", -k takes 5, the one
// operand is 10, and ls is the wrapped command. Commas on both sides of each long name let a whole
// name be found without matching part of another.
constexpr Wrapper kWrappers[] = {
    {"sudo", "CDghpRrTtUu", ",--chdir,--close-from,--group,--host,--prompt,--chroot,--role,--type,--other-user,--user,--command-timeout,", 0, true},
    {"doas", "Cu", "", 0, false},
    {"env", "CSu", ",--chdir,--split-string,--unset,", 0, true},
    {"nice", "n", ",--adjustment,", 0, false},
    {"ionice", "cnp", ",--class,--classdata,--pid,", 0, false},
    {"timeout", "ks", ",--kill-after,--signal,", 1, false},
    {"nohup", "", "", 0, false},
    {"time", "fo", ",--format,--output,", 0, false},
    {"command", "", "", 0, false},
    {"exec", "a", "", 0, false},
    {"builtin", "", "", 0, false},
    {"stdbuf", "eio", ",--input,--output,--error,", 0, false},
    {"setsid", "", "", 0, false},
    {"xargs", "aEdIiLlnPs", ",--arg-file,--delimiter,--eof,--replace,--max-lines,--max-args,--max-procs,--max-chars,--process-slot-var,", 0, false},
    {"watch", "dn", ",--interval,--differences,", 0, false},
    {"strace", "abeIoOpPsSuUX", ",--output,--attach,--user,", 0, false},
    {"ltrace", "aenopsuX", ",--output,", 0, false},
    {"chroot", "", ",--userspec,--groups,", 1, false},
    {"unshare", "", "", 0, false},
    {"nsenter", "tSGw", ",--target,--setuid,--setgid,--wd,", 0, false},
    {"flock", "wEc", ",--timeout,--conflict-exit-code,", 1, false},
    {"taskset", "", "", 1, false},
    {"chrt", "", "", 1, false},
    {"busybox", "", "", 0, false},
    {"caffeinate", "tw", "", 0, false},
    {"coproc", "", "", 0, false},
};

}  // namespace

std::span<const Wrapper> wrapper_table() noexcept { return kWrappers; }

// The name must match a row exactly, so a caller passes the bare command name without its
// directory. The pointer leads into the static table; null means that the command is not a known
// wrapper.
const Wrapper* lookup_wrapper(std::string_view name) noexcept {
    for (const Wrapper& row : kWrappers)
        if (row.name == name) return &row;
    return nullptr;
}

}  // namespace quorvane::decision
