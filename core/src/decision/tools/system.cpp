// System information and shell built-ins: printing, testing, waiting and
// asking the system about itself. The coreutils' and procps' option lists are
// from their --help on this Debian machine (versions above each table); the
// built-ins (echo, printf, test, type, command, pwd, cd, pushd, popd, ulimit)
// from bash 5.2's help.
#include "decision/tool_model.hpp"

namespace quorvane::decision {
namespace {

using namespace table_words;

// uname: uname (GNU coreutils) 9.1
constexpr OptionRow kUnameOptions[] = {
    {"-a --all", None, Plain, Reads},
    {"-s --kernel-name", None, Plain, Reads},
    {"-n --nodename", None, Plain, Reads},
    {"-r --kernel-release", None, Plain, Reads},
    {"-v --kernel-version", None, Plain, Reads},
    {"-m --machine", None, Plain, Reads},
    {"-p --processor", None, Plain, Reads},
    {"-i --hardware-platform", None, Plain, Reads},
    {"-o --operating-system", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// id: id (GNU coreutils) 9.1
constexpr OptionRow kIdOptions[] = {
    {"-a", None, Plain, Reads},
    {"-Z --context", None, Plain, Reads},
    {"-g --group", None, Plain, Reads},
    {"-G --groups", None, Plain, Reads},
    {"-n --name", None, Plain, Reads},
    {"-r --real", None, Plain, Reads},
    {"-u --user", None, Plain, Reads},
    {"-z --zero", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// date: date (GNU coreutils) 9.1
constexpr OptionRow kDateOptions[] = {
    {"-d --date", Required, Plain, Reads},
    {"--debug", None, Plain, Reads},
    {"-f --file", Required, PathRead, Reads},
    {"-I --iso-8601", Optional, Plain, Reads},
    {"--resolution", None, Plain, Reads},
    {"-R --rfc-email", None, Plain, Reads},
    {"--rfc-3339", Required, Plain, Reads},
    {"-r --reference", Required, PathRead, Reads},
    {"-s --set", Required, Plain, Writes},
    {"-u --utc --universal", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// free: free from procps-ng 4.0.2
constexpr OptionRow kFreeOptions[] = {
    {"-b --bytes", None, Plain, Reads},
    {"--kilo", None, Plain, Reads},
    {"--mega", None, Plain, Reads},
    {"--giga", None, Plain, Reads},
    {"--tera", None, Plain, Reads},
    {"--peta", None, Plain, Reads},
    {"-k --kibi", None, Plain, Reads},
    {"-m --mebi", None, Plain, Reads},
    {"-g --gibi", None, Plain, Reads},
    {"--tebi", None, Plain, Reads},
    {"--pebi", None, Plain, Reads},
    {"-h --human", None, Plain, Reads},
    {"--si", None, Plain, Reads},
    {"-l --lohi", None, Plain, Reads},
    {"-t --total", None, Plain, Reads},
    {"-v --committed", None, Plain, Reads},
    {"-s --seconds", Required, Plain, Reads},
    {"-c --count", Required, Plain, Reads},
    {"-w --wide", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"-V --version", None, Plain, Reads},
};

// nproc: nproc (GNU coreutils) 9.1
constexpr OptionRow kNprocOptions[] = {
    {"--all", None, Plain, Reads},
    {"--ignore", Required, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// uptime: uptime from procps-ng 4.0.2
constexpr OptionRow kUptimeOptions[] = {
    {"-p --pretty", None, Plain, Reads},
    {"-h --help", None, Plain, Reads},
    {"-s --since", None, Plain, Reads},
    {"-V --version", None, Plain, Reads},
};

// whoami: whoami (GNU coreutils) 9.1
constexpr OptionRow kWhoamiOptions[] = {
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// sleep: sleep (GNU coreutils) 9.1
constexpr OptionRow kSleepOptions[] = {
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// printenv: printenv (GNU coreutils) 9.1
constexpr OptionRow kPrintenvOptions[] = {
    {"-0 --null", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// hostname: hostname 3.23
constexpr OptionRow kHostnameOptions[] = {
    {"-a --alias", None, Plain, Reads},
    {"-A --all-fqdns", None, Plain, Reads},
    {"-b --boot", None, Plain, Writes},
    {"-d --domain", None, Plain, Reads},
    {"-f --fqdn --long", None, Plain, Reads},
    {"-F --file", Required, PathRead, Writes},
    {"-i --ip-address", None, Plain, Reads},
    {"-I --all-ip-addresses", None, Plain, Reads},
    {"-s --short", None, Plain, Reads},
    {"-y --yp --nis", None, Plain, Reads},
};


constexpr OptionRow kTypeOptions[] = {
    {"-a", None, Plain, Reads}, {"-f", None, Plain, Reads}, {"-p", None, Plain, Reads},
    {"-P", None, Plain, Reads}, {"-t", None, Plain, Reads},
};
// command: only its lookups; "command NAME" runs NAME (see the nested analysis).
constexpr OptionRow kCommandOptions[] = {{"-v", None, Plain, Reads}, {"-V", None, Plain, Reads}};
constexpr OptionRow kPwdOptions[] = {{"-L", None, Plain, Reads}, {"-P", None, Plain, Reads}};
// cd, pushd, popd: they change the directory the later commands of the string
// run in, which the path resolver follows (a target it cannot know, as after
// "cd -" or popd, makes later relative paths unknown). A target named must be
// inside the project; "cd" alone goes home, where later paths are judged.
constexpr OptionRow kCdOptions[] = {{"-L -P -e -@", None, Plain, Reads}};
constexpr OptionRow kPushdOptions[] = {{"-n", None, Plain, Reads}};
// which: debianutils 5.7.
constexpr OptionRow kWhichOptions[] = {{"-a", None, Plain, Reads}, {"-s", None, Plain, Reads}};
// ps: procps-ng 4.0.2 ("ps --help all"), the options in daily use.
constexpr OptionRow kPsOptions[] = {
    {"-A -e -a -d -N --deselect -T -r -x", None, Plain, Reads},
    {"-C -G --Group -g --group -p --pid --ppid -q --quick-pid -s --sid -t --tty -U --User -u --user", Required, Plain, Reads},
    {"-c -f -F -j -l -M -y -H --forest --headers --no-headers -w -L -m", None, Plain, Reads},
    {"-o --format -O --sort", Required, Plain, Reads},
    {"--cols --columns --width --lines --rows", Required, Plain, Reads},
    {"--help", Optional, Plain, Reads}, {"-V --version", None, Plain, Reads},
};
// lsof 4.95: the network and process selections in daily use.
constexpr OptionRow kLsofOptions[] = {
    {"-i", Optional, Plain, Reads}, {"-n", None, Plain, Reads}, {"-P", None, Plain, Reads}, {"-t", None, Plain, Reads},
    {"-p", Required, Plain, Reads}, {"-u", Required, Plain, Reads}, {"-c", Required, Plain, Reads},
    {"-a", None, Plain, Reads}, {"-l", None, Plain, Reads}, {"-U", None, Plain, Reads}, {"-h -?", None, Plain, Reads},
    {"-v", None, Plain, Reads},
};

// locale: GNU libc 2.36 ("locale --help").
constexpr OptionRow kLocaleOptions[] = {
    {"-a --all-locales -m --charmaps -c --category-name -k --keyword-name -v --verbose", None, Plain, Reads},
    {"-? --help --usage -V --version", None, Plain, Reads},
};
// ulimit (bash 5.2's help): a limit is printed; a value operand sets it.
constexpr OptionRow kUlimitOptions[] = {
    {"-a -b -c -d -e -f -i -k -l -m -n -p -q -r -s -t -u -v -x -H -S -P -R -T", None, Plain, Reads},
};

constexpr ToolModel kModels[] = {
    {"echo printf test [ true false :", Style::Gnu, {}, O::Text, {}, Special::None, true, false},
    {"type", Style::Gnu, kTypeOptions, O::Plain, {}, Special::None, false, false},
    {"command", Style::Gnu, kCommandOptions, O::Plain, {}, Special::None, false, false, "-v -V"},
    {"pwd", Style::Gnu, kPwdOptions, O::None, {}, Special::None, false, false},
    {"cd", Style::NoAbbrev, kCdOptions, O::Directory, {}, Special::None, false, false, {}, 1},
    {"pushd", Style::NoAbbrev, kPushdOptions, O::Directory, {}, Special::None, false, false, {}, 1},
    {"popd", Style::NoAbbrev, kPushdOptions, O::Plain, {}, Special::None, false, false, {}, 1},
    {"which", Style::Gnu, kWhichOptions, O::Plain, {}, Special::None, false, false},
    {"uname", Style::Gnu, kUnameOptions, O::None, {}, Special::None, false, false},
    {"id", Style::Gnu, kIdOptions, O::Plain, {}, Special::None, false, false},
    {"date", Style::Gnu, kDateOptions, O::Text, {}, Special::DateFormat, false, false, {}, 1},
    {"free", Style::Gnu, kFreeOptions, O::None, {}, Special::None, false, false},
    {"nproc", Style::Gnu, kNprocOptions, O::None, {}, Special::None, true, false},
    {"uptime", Style::Gnu, kUptimeOptions, O::None, {}, Special::None, false, false},
    {"whoami", Style::Gnu, kWhoamiOptions, O::None, {}, Special::None, false, false},
    {"sleep", Style::Gnu, kSleepOptions, O::Plain, {}, Special::None, false, false},
    {"printenv", Style::Gnu, kPrintenvOptions, O::Plain, {}, Special::None, false, false},
    {"hostname", Style::Gnu, kHostnameOptions, O::None, {}, Special::None, false, false},
    {"ps", Style::Gnu, kPsOptions, O::Plain, {}, Special::PsWords, false, false},
    {"lsof", Style::NoAbbrev, kLsofOptions, O::Plain, {}, Special::None, false, false},
    {"locale", Style::Gnu, kLocaleOptions, O::Plain, {}, Special::None, false, false},
    {"ulimit", Style::NoAbbrev, kUlimitOptions, O::None, {}, Special::None, false, false},
};

}  // namespace

std::span<const ToolModel> system_models() noexcept { return kModels; }

}  // namespace quorvane::decision
