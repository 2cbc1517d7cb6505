// Search: grep, find, rg, ag and fd. grep's and find's option lists are from
// their --help on this Debian machine (versions above each table); rg, ag and
// fd are not installed here: their lists are from their manuals (ripgrep 14,
// the_silver_searcher 2.2, fd 9) and cover the options in daily use.
#include "decision/tool_model.hpp"

namespace quorvane::decision {
namespace {

using namespace table_words;

// grep: grep (GNU grep) 3.8
constexpr OptionRow kGrepOptions[] = {
    {"-E --extended-regexp", None, Plain, Reads},
    {"-F --fixed-strings", None, Plain, Reads},
    {"-G --basic-regexp", None, Plain, Reads},
    {"-P --perl-regexp", None, Plain, Reads},
    {"-e --regexp", Required, Plain, Reads},
    {"-f --file", Required, PathRead, Reads},
    {"-i --ignore-case", None, Plain, Reads},
    {"--no-ignore-case", None, Plain, Reads},
    {"-w --word-regexp", None, Plain, Reads},
    {"-x --line-regexp", None, Plain, Reads},
    {"-z --null-data", None, Plain, Reads},
    {"-s --no-messages", None, Plain, Reads},
    {"-v --invert-match", None, Plain, Reads},
    {"-V --version", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"-m --max-count", Required, Plain, Reads},
    {"-b --byte-offset", None, Plain, Reads},
    {"-n --line-number", None, Plain, Reads},
    {"--line-buffered", None, Plain, Reads},
    {"-H --with-filename", None, Plain, Reads},
    {"-h --no-filename", None, Plain, Reads},
    {"--label", Required, Plain, Reads},
    {"-o --only-matching", None, Plain, Reads},
    {"-q --quiet --silent", None, Plain, Reads},
    {"--binary-files", Required, Plain, Reads},
    {"-a --text", None, Plain, Reads},
    {"-I", None, Plain, Reads},
    {"-d --directories", Required, Plain, Reads},
    {"-D --devices", Required, Plain, Reads},
    {"-r --recursive", None, Plain, Reads},
    {"-R --dereference-recursive", None, Plain, Reads},
    {"--include", Required, Plain, Reads},
    {"--exclude", Required, Plain, Reads},
    {"--exclude-from", Required, PathRead, Reads},
    {"--exclude-dir", Required, Plain, Reads},
    {"-L --files-without-match", None, Plain, Reads},
    {"-l --files-with-matches", None, Plain, Reads},
    {"-c --count", None, Plain, Reads},
    {"-T --initial-tab", None, Plain, Reads},
    {"-Z --null", None, Plain, Reads},
    {"-B --before-context", Required, Plain, Reads},
    {"-A --after-context", Required, Plain, Reads},
    {"-C --context", Required, Plain, Reads},
    {"-N", Required, Plain, Reads},
    {"--group-separator", Required, Plain, Reads},
    {"--no-group-separator", None, Plain, Reads},
    {"--color --colour", Optional, Plain, Reads},
    {"-U --binary", None, Plain, Reads},
    {"-#", Arg::None, Plain, Reads},
};


// find: find (GNU findutils) 4.9.0. Tests and actions are single-dash words.
constexpr OptionRow kFindOptions[] = {
    {"-P", None, Plain, Reads}, {"-L", None, Plain, Reads}, {"-H", None, Plain, Reads},
    {"-D", Required, Plain, Reads}, {"-O0 -O1 -O2 -O3", None, Plain, Reads},
    {"-a -and -o -or -not -true -false", None, Plain, Reads},
    {"-d -depth -follow -xdev -mount -noleaf -ignore_readdir_race -noignore_readdir_race -daystart", None, Plain, Reads},
    {"-maxdepth -mindepth -regextype -files0-from", Required, Plain, Reads},
    {"-amin -anewer -atime -cmin -cnewer -ctime -mmin -mtime -used -fstype -gid -group -uid -user -inum -links",
     Required, Plain, Reads},
    {"-name -iname -path -ipath -wholename -iwholename -lname -ilname -regex -iregex -perm -size -type -xtype -context",
     Required, Plain, Reads},
    {"-newer -samefile", Required, PathRead, Reads},
    {"-empty -executable -readable -writable -nogroup -nouser", None, Plain, Reads},
    {"-print -print0 -ls -prune -quit", None, Plain, Reads},
    {"-printf", Required, Plain, Reads},
    {"-delete", None, Plain, Writes},
    {"-fprint -fprint0 -fls", Required, PathWritten, Writes},
    {"-fprintf", Arg::Pair, PathWritten, Writes},
    {"-exec -execdir -ok -okdir", Required, Program, Runs},
    {"-help --help -version --version", None, Plain, Reads},
};

// rg: ripgrep 14's manual. --pre, -z and --hostname-bin run programs.
constexpr OptionRow kRgOptions[] = {
    {"-e --regexp", Required, Plain, Reads}, {"-f --file", Required, PathRead, Reads},
    {"-i --ignore-case", None, Plain, Reads}, {"-S --smart-case", None, Plain, Reads}, {"-s --case-sensitive", None, Plain, Reads},
    {"-F --fixed-strings", None, Plain, Reads}, {"-w --word-regexp", None, Plain, Reads}, {"-x --line-regexp", None, Plain, Reads},
    {"-v --invert-match", None, Plain, Reads}, {"-U --multiline", None, Plain, Reads}, {"-P --pcre2", None, Plain, Reads},
    {"-n --line-number", None, Plain, Reads}, {"-N --no-line-number", None, Plain, Reads}, {"-c --count", None, Plain, Reads},
    {"-l --files-with-matches", None, Plain, Reads}, {"--files-without-match", None, Plain, Reads},
    {"-o --only-matching", None, Plain, Reads}, {"-A --after-context", Required, Plain, Reads},
    {"-B --before-context", Required, Plain, Reads}, {"-C --context", Required, Plain, Reads},
    {"-m --max-count", Required, Plain, Reads}, {"-d --max-depth --maxdepth", Required, Plain, Reads},
    {"-g --glob", Required, Plain, Reads}, {"--iglob", Required, Plain, Reads}, {"-t --type", Required, Plain, Reads},
    {"-T --type-not", Required, Plain, Reads}, {"--type-list", None, Plain, Reads}, {"--files", None, Plain, Reads},
    {"-u --unrestricted", None, Plain, Reads}, {"--hidden", None, Plain, Reads}, {"--no-ignore", None, Plain, Reads},
    {"-L --follow", None, Plain, Reads}, {"--color --colour", Required, Plain, Reads}, {"-H --with-filename", None, Plain, Reads},
    {"-I --no-filename", None, Plain, Reads}, {"--heading", None, Plain, Reads}, {"--no-heading", None, Plain, Reads},
    {"--json", None, Plain, Reads}, {"--vimgrep", None, Plain, Reads}, {"-r --replace", Required, Plain, Reads},
    {"--sort", Required, Plain, Reads}, {"--sortr", Required, Plain, Reads}, {"-j --threads", Required, Plain, Reads},
    {"-M --max-columns", Required, Plain, Reads}, {"--stats", None, Plain, Reads}, {"-0 --null", None, Plain, Reads},
    {"-q --quiet", None, Plain, Reads}, {"-a --text", None, Plain, Reads}, {"--trim", None, Plain, Reads},
    {"--no-messages", None, Plain, Reads}, {"--max-filesize", Required, Plain, Reads},
    {"--pre", Required, Program, Runs}, {"--pre-glob", Required, Plain, Runs}, {"-z --search-zip", None, Plain, Runs},
    {"--hostname-bin", Required, Program, Runs}, {"--ignore-file", Required, PathRead, Reads},
    {"--no-config", None, Plain, Reads}, {"-h --help", None, Plain, Reads}, {"-V --version", None, Plain, Reads},
};

// ag: the_silver_searcher 2.2's manual. --pager runs a program.
constexpr OptionRow kAgOptions[] = {
    {"-i --ignore-case", None, Plain, Reads}, {"-s --case-sensitive", None, Plain, Reads}, {"-S --smart-case", None, Plain, Reads},
    {"-w --word-regexp", None, Plain, Reads}, {"-Q --literal", None, Plain, Reads}, {"-v --invert-match", None, Plain, Reads},
    {"-l --files-with-matches", None, Plain, Reads}, {"-L --files-without-matches", None, Plain, Reads},
    {"-c --count", None, Plain, Reads}, {"-o --only-matching", None, Plain, Reads}, {"-A --after", Required, Plain, Reads},
    {"-B --before", Required, Plain, Reads}, {"-C --context", Required, Plain, Reads}, {"-G --file-search-regex", Required, Plain, Reads},
    {"-g", Required, Plain, Reads}, {"--ignore", Required, Plain, Reads}, {"--hidden", None, Plain, Reads},
    {"-u --unrestricted", None, Plain, Reads}, {"--depth", Required, Plain, Reads}, {"--nocolor", None, Plain, Reads},
    {"--vimgrep", None, Plain, Reads}, {"--column", None, Plain, Reads}, {"-z --search-zip", None, Plain, Reads},
    {"--pager", Required, Program, Runs}, {"-h --help", None, Plain, Reads}, {"--version", None, Plain, Reads},
};

// fd: fd 9's manual. -x and -X run commands.
constexpr OptionRow kFdOptions[] = {
    {"-H --hidden", None, Plain, Reads}, {"-I --no-ignore", None, Plain, Reads}, {"-u --unrestricted", None, Plain, Reads},
    {"-s --case-sensitive", None, Plain, Reads}, {"-i --ignore-case", None, Plain, Reads}, {"-g --glob", None, Plain, Reads},
    {"-F --fixed-strings", None, Plain, Reads}, {"-a --absolute-path", None, Plain, Reads}, {"-l --list-details", None, Plain, Reads},
    {"-L --follow", None, Plain, Reads}, {"-p --full-path", None, Plain, Reads}, {"-0 --print0", None, Plain, Reads},
    {"-d --max-depth", Required, Plain, Reads}, {"--min-depth", Required, Plain, Reads}, {"-t --type", Required, Plain, Reads},
    {"-e --extension", Required, Plain, Reads}, {"-E --exclude", Required, Plain, Reads}, {"-S --size", Required, Plain, Reads},
    {"--changed-within", Required, Plain, Reads}, {"--changed-before", Required, Plain, Reads}, {"-c --color", Required, Plain, Reads},
    {"-j --threads", Required, Plain, Reads}, {"--max-results", Required, Plain, Reads}, {"-1", None, Plain, Reads},
    {"-q --quiet", None, Plain, Reads}, {"--base-directory", Required, Directory, Reads}, {"--search-path", Required, PathRead, Reads},
    {"-x --exec", Required, Program, Runs}, {"-X --exec-batch", Required, Program, Runs},
    {"-h --help", None, Plain, Reads}, {"-V --version", None, Plain, Reads},
};

// One row per tool, with the names that share a row separated by spaces, so egrep and fgrep are
// read with grep's options. The style must suit how the tool spells its options: find's are
// single-dash words, and under the usual GNU reading -name would be the bundled letters -n -a -m
// -e. In "find src -name x -delete", -name takes x as its value and stays Reads, while -delete has
// no value and is the row marked Writes. For grep, rg and ag the first plain operand is a pattern,
// not a path, hence PatternThenPaths. Option tables must be defined above this one.
constexpr ToolModel kModels[] = {
    {"grep egrep fgrep", Style::Gnu, kGrepOptions, O::PatternThenPaths, {}, Special::None, false, false},
    {"find", Style::SingleDash, kFindOptions, O::PathRead, {}, Special::FindExpression, false, false},
    {"rg", Style::NoAbbrev, kRgOptions, O::PatternThenPaths, {}, Special::None, false, false},
    {"ag", Style::NoAbbrev, kAgOptions, O::PatternThenPaths, {}, Special::None, false, false},
    {"fd fdfind", Style::NoAbbrev, kFdOptions, O::PathRead, {}, Special::None, false, false},
};

}  // namespace

// The returned span is only a pointer and a length taken from the array, so a row added to kModels
// is counted without any change here. It stays valid after the return because kModels has static
// storage and is constexpr, ready before any dynamic initialisation runs. tool_families() relies
// on this: it calls this function once, on its first use, and keeps the span in its own static
// array. The function sits outside the unnamed namespace so that the registry can link to it,
// while kModels stays inside, which lets system.cpp have a table of the same name. The signature
// must match the registry's declaration.
std::span<const ToolModel> search_models() noexcept { return kModels; }

}  // namespace quorvane::decision
