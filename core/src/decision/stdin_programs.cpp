// Programs that run their standard input as code or send it to a host: a
// taint flow into one is data run as code, or sent. From each program's
// manual page or --help.
#include "decision/decision_detail.hpp"

namespace quorvane::decision {
namespace {

using enum StdinCode;

// The kinds follow what a program does with stdin. Under UnlessProgramNamed are interpreters that
// can get their program from the command line: with python -c or a script file, stdin is just that
// program's data. Under Always are those whose input is acted on or passed along, such as irb,
// psql, docker or nc. Short options are letters without a dash, and case counts: "eE" for perl
// means -e and -E. Long options keep their dashes and stand between commas, so an added one needs
// a comma on both sides, as in ",--eval,--print,". The last text says what happens to the input.
constexpr StdinProgram kStdinPrograms[] = {
    {"python", true, UnlessProgramNamed, "cm", ",--command,", "runs a program read from stdin (python(1): - or no script)"},
    {"pypy", true, UnlessProgramNamed, "cm", "", "runs a program read from stdin (pypy(1), as python)"},
    {"node", false, UnlessProgramNamed, "ep", ",--eval,--print,", "runs a program read from stdin (node(1))"},
    {"nodejs", false, UnlessProgramNamed, "ep", ",--eval,--print,", "runs a program read from stdin (node(1))"},
    {"deno", false, UnlessProgramNamed, "", "", "runs a program read from stdin (deno run -)"},
    {"bun", false, UnlessProgramNamed, "e", ",--eval,", "runs a program read from stdin (bun run -)"},
    {"perl", true, UnlessProgramNamed, "eE", "", "runs a program read from stdin (perlrun(1))"},
    {"ruby", true, UnlessProgramNamed, "e", "", "runs a program read from stdin (ruby(1))"},
    {"irb", false, Always, "", "", "evaluates its input (irb(1))"},
    {"php", true, UnlessProgramNamed, "rBRE", ",--run,", "runs a program read from stdin (php(1))"},
    {"lua", true, UnlessProgramNamed, "e", "", "runs a program read from stdin (lua(1))"},
    {"luajit", false, UnlessProgramNamed, "e", "", "runs a program read from stdin (luajit(1))"},
    {"Rscript", false, UnlessProgramNamed, "e", "", "runs a program read from stdin (Rscript -)"},
    {"R", false, Always, "", "", "evaluates its input (R(1))"},
    {"julia", false, UnlessProgramNamed, "eE", ",--eval,--print,", "runs a program read from stdin (julia(1))"},
    {"tclsh", true, UnlessProgramNamed, "", "", "runs a program read from stdin (tclsh(1))"},
    {"wish", true, UnlessProgramNamed, "", "", "runs a program read from stdin (wish(1))"},
    {"osascript", false, UnlessProgramNamed, "e", "", "runs a script read from stdin (osascript(1))"},
    {"pwsh", false, UnlessProgramNamed, "c", ",-Command,-File,", "runs commands read from stdin (pwsh -Command -)"},
    {"psql", false, Always, "", "", "runs its input, whose \\! runs shell commands (psql(1))"},
    {"mysql", false, Always, "", "", "runs its input, whose \\! and system run shell commands (mysql(1))"},
    {"sqlite3", false, Always, "", "", "runs its input, whose .shell and .system run commands (sqlite3(1))"},
    {"parallel", false, Always, "", "", "runs each input line as a command (parallel(1))"},
    {"crontab", false, Always, "", "", "installs its input as the user's crontab (crontab(1))"},
    {"at", false, Always, "", "", "runs its input later (at(1))"},
    {"batch", false, Always, "", "", "runs its input later (batch(1))"},
    {"gdb", false, Always, "", "", "runs the commands of its input, whose shell runs programs (gdb(1))"},
    {"docker", false, Always, "", "", "exec -i and run -i hand stdin to a program in a container (docker-exec(1))"},
    {"podman", false, Always, "", "", "exec -i and run -i hand stdin to a program in a container (podman-exec(1))"},
    {"kubectl", false, Always, "", "", "exec -i hands stdin to a program in a pod (kubectl exec --help)"},
    {"source", false, Always, "", "", "runs the file it names, /dev/stdin included (bash(1))"},
    {"ssh", false, Always, "", "", "sends its input to the host's command or shell (ssh(1))"},
    {"nc", false, Always, "", "", "sends its input to a host (nc(1))"},
    {"ncat", false, Always, "", "", "sends its input to a host (ncat(1))"},
    {"netcat", false, Always, "", "", "sends its input to a host (nc(1))"},
    {"socat", false, Always, "", "", "sends its input to an address (socat(1))"},
    {"telnet", false, Always, "", "", "sends its input to a host (telnet(1))"},
    {"sftp", false, Always, "", "", "runs the commands of its input against a host (sftp(1) -b -)"},
    {"ftp", false, Always, "", "", "runs the commands of its input against a host (ftp(1))"},
    {"sendmail", false, Always, "", "", "sends its input as mail (sendmail(8))"},
    {"mail", false, Always, "", "", "sends its input as mail (mail(1))"},
    {".", false, Always, "", "", "runs the file it names, /dev/stdin included (bash(1))"},
};

}  // namespace

// The array is private to its source file, so other code reaches the rows through this span. It
// copies nothing and stays valid for the whole run, since the array has static storage; its length
// comes from the array, so a new row needs no count changed. Names that begin alike have rows of
// their own, and these can differ in kind: R is Always while Rscript is UnlessProgramNamed. Other
// names for a program are separate rows too, such as node and nodejs or source and ".", so a
// change to one usually belongs in the other as well.
std::span<const StdinProgram> stdin_program_table() noexcept { return kStdinPrograms; }

}  // namespace quorvane::decision
