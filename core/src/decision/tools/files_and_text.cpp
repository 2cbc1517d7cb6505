// Files and text: the coreutils readers, listers and filters, sed, awk, jq, yq
// and tree. Option lists from each tool's own --help on this Debian machine
// (the version is above each table); tree is not installed here: its list is
// from its manual (tree 2.x); gawk's and nawk's are from their manuals.
#include "decision/tool_model.hpp"

namespace quorvane::decision {
namespace {

using namespace table_words;

// cat: cat (GNU coreutils) 9.1
constexpr OptionRow kCatOptions[] = {
    {"-A --show-all", None, Plain, Reads},
    {"-b --number-nonblank", None, Plain, Reads},
    {"-e", None, Plain, Reads},
    {"-E --show-ends", None, Plain, Reads},
    {"-n --number", None, Plain, Reads},
    {"-s --squeeze-blank", None, Plain, Reads},
    {"-t", None, Plain, Reads},
    {"-T --show-tabs", None, Plain, Reads},
    {"-u", None, Plain, Reads},
    {"-v --show-nonprinting", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// head: head (GNU coreutils) 9.1
constexpr OptionRow kHeadOptions[] = {
    {"-c --bytes", Required, Plain, Reads},
    {"-n --lines", Required, Plain, Reads},
    {"-q --quiet --silent", None, Plain, Reads},
    {"-v --verbose", None, Plain, Reads},
    {"-z --zero-terminated", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
    {"-#", Arg::None, Plain, Reads},
};

// tail: tail (GNU coreutils) 9.1
constexpr OptionRow kTailOptions[] = {
    {"-c --bytes", Required, Plain, Reads},
    {"-f --follow", Optional, Plain, Reads},
    {"-F", None, Plain, Reads},
    {"-n --lines", Required, Plain, Reads},
    {"--max-unchanged-stats", Required, Plain, Reads},
    {"--pid", Required, Plain, Reads},
    {"-q --quiet --silent", None, Plain, Reads},
    {"--retry", None, Plain, Reads},
    {"-s --sleep-interval", Required, Plain, Reads},
    {"-v --verbose", None, Plain, Reads},
    {"-z --zero-terminated", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
    {"-#", Arg::None, Plain, Reads},
};

// ls: ls (GNU coreutils) 9.1
constexpr OptionRow kLsOptions[] = {
    {"-a --all", None, Plain, Reads},
    {"-A --almost-all", None, Plain, Reads},
    {"--author", None, Plain, Reads},
    {"-b --escape", None, Plain, Reads},
    {"--block-size", Required, Plain, Reads},
    {"-B --ignore-backups", None, Plain, Reads},
    {"-c", None, Plain, Reads},
    {"-C", None, Plain, Reads},
    {"--color", Optional, Plain, Reads},
    {"-d --directory", None, Plain, Reads},
    {"-D --dired", None, Plain, Reads},
    {"-f", None, Plain, Reads},
    {"-F --classify", Optional, Plain, Reads},
    {"--file-type", None, Plain, Reads},
    {"--format", Required, Plain, Reads},
    {"--full-time", None, Plain, Reads},
    {"-g", None, Plain, Reads},
    {"--group-directories-first", None, Plain, Reads},
    {"-G --no-group", None, Plain, Reads},
    {"-h --human-readable", None, Plain, Reads},
    {"--si", None, Plain, Reads},
    {"-H --dereference-command-line", None, Plain, Reads},
    {"--dereference-command-line-symlink-to-dir", None, Plain, Reads},
    {"--hide", Required, Plain, Reads},
    {"--hyperlink", Optional, Plain, Reads},
    {"--indicator-style", Required, Plain, Reads},
    {"-i --inode", None, Plain, Reads},
    {"-I --ignore", Required, Plain, Reads},
    {"-k --kibibytes", None, Plain, Reads},
    {"-l", None, Plain, Reads},
    {"-L --dereference", None, Plain, Reads},
    {"-m", None, Plain, Reads},
    {"-n --numeric-uid-gid", None, Plain, Reads},
    {"-N --literal", None, Plain, Reads},
    {"-o", None, Plain, Reads},
    {"-p", Required, Plain, Reads},
    {"-q --hide-control-chars", None, Plain, Reads},
    {"--show-control-chars", None, Plain, Reads},
    {"-Q --quote-name", None, Plain, Reads},
    {"--quoting-style", Required, Plain, Reads},
    {"-r --reverse", None, Plain, Reads},
    {"-R --recursive", None, Plain, Reads},
    {"-s --size", None, Plain, Reads},
    {"-S", None, Plain, Reads},
    {"--sort", Required, Plain, Reads},
    {"--time", Required, Plain, Reads},
    {"--time-style", Required, Plain, Reads},
    {"-t", None, Plain, Reads},
    {"-T --tabsize", Required, Plain, Reads},
    {"-u", None, Plain, Reads},
    {"-U", None, Plain, Reads},
    {"-v", None, Plain, Reads},
    {"-w --width", Required, Plain, Reads},
    {"-x", None, Plain, Reads},
    {"-X", None, Plain, Reads},
    {"-Z --context", None, Plain, Reads},
    {"--zero", None, Plain, Reads},
    {"-1", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// wc: wc (GNU coreutils) 9.1
constexpr OptionRow kWcOptions[] = {
    {"-c --bytes", None, Plain, Reads},
    {"-m --chars", None, Plain, Reads},
    {"-l --lines", None, Plain, Reads},
    {"--files0-from", Required, PathRead, Reads},
    {"-L --max-line-length", None, Plain, Reads},
    {"-w --words", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// sort: sort (GNU coreutils) 9.1
constexpr OptionRow kSortOptions[] = {
    {"-b --ignore-leading-blanks", None, Plain, Reads},
    {"-d --dictionary-order", None, Plain, Reads},
    {"-f --ignore-case", None, Plain, Reads},
    {"-g --general-numeric-sort", None, Plain, Reads},
    {"-i --ignore-nonprinting", None, Plain, Reads},
    {"-M --month-sort", None, Plain, Reads},
    {"-h --human-numeric-sort", None, Plain, Reads},
    {"-n --numeric-sort", None, Plain, Reads},
    {"-R --random-sort", None, Plain, Reads},
    {"--random-source", Required, PathRead, Reads},
    {"-r --reverse", None, Plain, Reads},
    {"--sort", Required, Plain, Reads},
    {"-V --version-sort", None, Plain, Reads},
    {"--batch-size", Required, Plain, Reads},
    {"-c --check --check", None, Plain, Reads},
    {"-C", Required, Plain, Reads},
    {"--compress-program", Required, Program, Runs},
    {"--debug", None, Plain, Reads},
    {"--files0-from", Required, PathRead, Reads},
    {"-k --key", Required, Plain, Reads},
    {"-m --merge", None, Plain, Reads},
    {"-o --output", Required, PathWritten, Writes},
    {"-s --stable", None, Plain, Reads},
    {"-S --buffer-size", Required, Plain, Reads},
    {"-t --field-separator", Required, Plain, Reads},
    {"-T --temporary-directory", Required, PathWritten, Writes},
    {"--parallel", Required, Plain, Reads},
    {"-u --unique", None, Plain, Reads},
    {"-z --zero-terminated", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// uniq: uniq (GNU coreutils) 9.1
constexpr OptionRow kUniqOptions[] = {
    {"-c --count", None, Plain, Reads},
    {"-d --repeated", None, Plain, Reads},
    {"-D", None, Plain, Reads},
    {"--all-repeated", Optional, Plain, Reads},
    {"-f --skip-fields", Required, Plain, Reads},
    {"--group", Optional, Plain, Reads},
    {"-i --ignore-case", None, Plain, Reads},
    {"-s --skip-chars", Required, Plain, Reads},
    {"-u --unique", None, Plain, Reads},
    {"-z --zero-terminated", None, Plain, Reads},
    {"-w --check-chars", Required, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// cut: cut (GNU coreutils) 9.1
constexpr OptionRow kCutOptions[] = {
    {"-b --bytes", Required, Plain, Reads},
    {"-c --characters", Required, Plain, Reads},
    {"-d --delimiter", Required, Plain, Reads},
    {"-f --fields", Required, Plain, Reads},
    {"-n", None, Plain, Reads},
    {"--complement", None, Plain, Reads},
    {"-s --only-delimited", None, Plain, Reads},
    {"--output-delimiter", Required, Plain, Reads},
    {"-z --zero-terminated", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
    {"-M", None, Plain, Reads},
};

// tr: tr (GNU coreutils) 9.1
constexpr OptionRow kTrOptions[] = {
    {"-c -C --complement", None, Plain, Reads},
    {"-d --delete", None, Plain, Reads},
    {"-s --squeeze-repeats", None, Plain, Reads},
    {"-t --truncate-set1", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// nl: nl (GNU coreutils) 9.1
constexpr OptionRow kNlOptions[] = {
    {"-b --body-numbering", Required, Plain, Reads},
    {"-d --section-delimiter", Required, Plain, Reads},
    {"-f --footer-numbering", Required, Plain, Reads},
    {"-h --header-numbering", Required, Plain, Reads},
    {"-i --line-increment", Required, Plain, Reads},
    {"-l --join-blank-lines", Required, Plain, Reads},
    {"-n --number-format", Required, Plain, Reads},
    {"-p --no-renumber", None, Plain, Reads},
    {"-s --number-separator", Required, Plain, Reads},
    {"-v --starting-line-number", Required, Plain, Reads},
    {"-w --number-width", Required, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// tac: tac (GNU coreutils) 9.1
constexpr OptionRow kTacOptions[] = {
    {"-b --before", None, Plain, Reads},
    {"-r --regex", None, Plain, Reads},
    {"-s --separator", Required, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// paste: paste (GNU coreutils) 9.1
constexpr OptionRow kPasteOptions[] = {
    {"-d --delimiters", Required, Plain, Reads},
    {"-s --serial", None, Plain, Reads},
    {"-z --zero-terminated", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// join: join (GNU coreutils) 9.1
constexpr OptionRow kJoinOptions[] = {
    {"-a", Required, Plain, Reads},
    {"-e", Required, Plain, Reads},
    {"-i --ignore-case", None, Plain, Reads},
    {"-j", Required, Plain, Reads},
    {"-o", Required, Plain, Reads},
    {"-t", Required, Plain, Reads},
    {"-v", Required, Plain, Reads},
    {"-1", Required, Plain, Reads},
    {"-2", Required, Plain, Reads},
    {"--check-order", None, Plain, Reads},
    {"--nocheck-order", None, Plain, Reads},
    {"--header", None, Plain, Reads},
    {"-z --zero-terminated", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// seq: seq (GNU coreutils) 9.1
constexpr OptionRow kSeqOptions[] = {
    {"-f --format", Required, Plain, Reads},
    {"-s --separator", Required, Plain, Reads},
    {"-w --equal-width", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// fold: fold (GNU coreutils) 9.1
constexpr OptionRow kFoldOptions[] = {
    {"-b --bytes", None, Plain, Reads},
    {"-s --spaces", None, Plain, Reads},
    {"-w --width", Required, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// comm: comm (GNU coreutils) 9.1
constexpr OptionRow kCommOptions[] = {
    {"-1", None, Plain, Reads},
    {"-2", None, Plain, Reads},
    {"-3", None, Plain, Reads},
    {"--check-order", None, Plain, Reads},
    {"--nocheck-order", None, Plain, Reads},
    {"--output-delimiter", Required, Plain, Reads},
    {"--total", None, Plain, Reads},
    {"-z --zero-terminated", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// cmp: cmp (GNU diffutils) 3.8
constexpr OptionRow kCmpOptions[] = {
    {"-b --print-bytes", None, Plain, Reads},
    {"-i --ignore-initial", Required, Plain, Reads},
    {"-l --verbose", None, Plain, Reads},
    {"-n --bytes", Required, Plain, Reads},
    {"-s --quiet --silent", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"-v --version", None, Plain, Reads},
};

// diff: diff (GNU diffutils) 3.8
constexpr OptionRow kDiffOptions[] = {
    {"--normal", None, Plain, Reads},
    {"-q --brief", None, Plain, Reads},
    {"-s --report-identical-files", None, Plain, Reads},
    {"-c -C --context", Optional, Plain, Reads},
    {"-u -U --unified", Optional, Plain, Reads},
    {"-e --ed", None, Plain, Reads},
    {"-n --rcs", None, Plain, Reads},
    {"-y --side-by-side", None, Plain, Reads},
    {"-W --width", Required, Plain, Reads},
    {"--left-column", None, Plain, Reads},
    {"--suppress-common-lines", None, Plain, Reads},
    {"-p --show-c-function", None, Plain, Reads},
    {"-F --show-function-line", Required, Plain, Reads},
    {"--label", Required, Plain, Reads},
    {"-t --expand-tabs", None, Plain, Reads},
    {"-T --initial-tab", None, Plain, Reads},
    {"--tabsize", Required, Plain, Reads},
    {"--suppress-blank-empty", None, Plain, Reads},
    {"-l --paginate", None, Plain, Reads},
    {"-r --recursive", None, Plain, Reads},
    {"--no-dereference", None, Plain, Reads},
    {"-N --new-file", None, Plain, Reads},
    {"--unidirectional-new-file", None, Plain, Reads},
    {"--ignore-file-name-case", None, Plain, Reads},
    {"--no-ignore-file-name-case", None, Plain, Reads},
    {"-x --exclude", Required, Plain, Reads},
    {"-X --exclude-from", Required, PathRead, Reads},
    {"-S --starting-file", Required, Plain, Reads},
    {"--from-file", Required, PathRead, Reads},
    {"--to-file", Required, PathRead, Reads},
    {"-i --ignore-case", None, Plain, Reads},
    {"-E --ignore-tab-expansion", None, Plain, Reads},
    {"-Z --ignore-trailing-space", None, Plain, Reads},
    {"-b --ignore-space-change", None, Plain, Reads},
    {"-w --ignore-all-space", None, Plain, Reads},
    {"-B --ignore-blank-lines", None, Plain, Reads},
    {"-I --ignore-matching-lines", Required, Plain, Reads},
    {"-a --text", None, Plain, Reads},
    {"--strip-trailing-cr", None, Plain, Reads},
    {"-D --ifdef", Required, Plain, Reads},
    {"--GTYPE-group-format", Required, Plain, Reads},
    {"--line-format", Required, Plain, Reads},
    {"--LTYPE-line-format", Required, Plain, Reads},
    {"-d --minimal", None, Plain, Reads},
    {"--horizon-lines", Required, Plain, Reads},
    {"--speed-large-files", None, Plain, Reads},
    {"--color", Optional, Plain, Reads},
    {"--palette", Required, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"-v --version", None, Plain, Reads},
};

// file: file-5.44
constexpr OptionRow kFileOptions[] = {
    {"--help", None, Plain, Reads},
    {"-v --version", None, Plain, Reads},
    {"-m --magic-file", Required, PathRead, Reads},
    {"-z --uncompress", None, Plain, Reads},
    {"-Z --uncompress-noreport", None, Plain, Reads},
    {"-b --brief", None, Plain, Reads},
    {"-c --checking-printout", None, Plain, Reads},
    {"-e --exclude", Required, Plain, Reads},
    {"--exclude-quiet", Required, Plain, Reads},
    {"-f --files-from", Required, PathRead, Reads},
    {"-F --separator", Required, Plain, Reads},
    {"-i --mime", None, Plain, Reads},
    {"--apple", None, Plain, Reads},
    {"--extension", None, Plain, Reads},
    {"--mime-type", None, Plain, Reads},
    {"--mime-encoding", None, Plain, Reads},
    {"-k --keep-going", None, Plain, Reads},
    {"-l --list", None, Plain, Reads},
    {"-L --dereference", None, Plain, Reads},
    {"-h --no-dereference", None, Plain, Reads},
    {"-n --no-buffer", None, Plain, Reads},
    {"-N --no-pad", None, Plain, Reads},
    {"-0 --print0", None, Plain, Reads},
    {"-p --preserve-date", None, Plain, Reads},
    {"-P --parameter", None, Plain, Reads},
    {"-r --raw", None, Plain, Reads},
    {"-s --special-files", None, Plain, Reads},
    {"-S --no-sandbox", None, Plain, Reads},
    {"-C --compile", None, Plain, Writes},
    {"-d --debug", None, Plain, Reads},
};

// stat: stat (GNU coreutils) 9.1
constexpr OptionRow kStatOptions[] = {
    {"-L --dereference", None, Plain, Reads},
    {"-f --file-system", None, Plain, Reads},
    {"--cached", Required, Plain, Reads},
    {"-c", None, Plain, Reads},
    {"--printf", Required, Plain, Reads},
    {"-t --terse", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// du: du (GNU coreutils) 9.1
constexpr OptionRow kDuOptions[] = {
    {"-0 --null", None, Plain, Reads},
    {"-a --all", None, Plain, Reads},
    {"--apparent-size", None, Plain, Reads},
    {"-B --block-size", Required, Plain, Reads},
    {"-b --bytes", None, Plain, Reads},
    {"-c --total", None, Plain, Reads},
    {"-D --dereference-args", None, Plain, Reads},
    {"-d --max-depth", Required, Plain, Reads},
    {"--files0-from", Required, PathRead, Reads},
    {"-H", None, Plain, Reads},
    {"-h --human-readable", None, Plain, Reads},
    {"--inodes", None, Plain, Reads},
    {"-k", None, Plain, Reads},
    {"-L --dereference", None, Plain, Reads},
    {"-l --count-links", None, Plain, Reads},
    {"-m", None, Plain, Reads},
    {"-P --no-dereference", None, Plain, Reads},
    {"-S --separate-dirs", None, Plain, Reads},
    {"--si", None, Plain, Reads},
    {"-s --summarize", None, Plain, Reads},
    {"-t --threshold", Required, Plain, Reads},
    {"--time", None, Plain, Reads},
    {"--time-style", Required, Plain, Reads},
    {"-X --exclude-from", Required, PathRead, Reads},
    {"--exclude", Required, Plain, Reads},
    {"-x --one-file-system", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// df: df (GNU coreutils) 9.1
constexpr OptionRow kDfOptions[] = {
    {"-a --all", None, Plain, Reads},
    {"-B --block-size", Required, Plain, Reads},
    {"-h --human-readable", None, Plain, Reads},
    {"-H --si", None, Plain, Reads},
    {"-i --inodes", None, Plain, Reads},
    {"-k", None, Plain, Reads},
    {"-l --local", None, Plain, Reads},
    {"--no-sync", None, Plain, Reads},
    {"--output", Optional, Plain, Reads},
    {"-P --portability", None, Plain, Reads},
    {"--sync", None, Plain, Reads},
    {"--total", None, Plain, Reads},
    {"-t --type", Required, Plain, Reads},
    {"-T --print-type", None, Plain, Reads},
    {"-x --exclude-type", Required, Plain, Reads},
    {"-v", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// realpath: realpath (GNU coreutils) 9.1
constexpr OptionRow kRealpathOptions[] = {
    {"-e --canonicalize-existing", None, Plain, Reads},
    {"-m --canonicalize-missing", None, Plain, Reads},
    {"-L --logical", None, Plain, Reads},
    {"-P --physical", None, Plain, Reads},
    {"-q --quiet", None, Plain, Reads},
    {"--relative-to", Required, Plain, Reads},
    {"--relative-base", Required, Plain, Reads},
    {"-s --strip --no-symlinks", None, Plain, Reads},
    {"-z --zero", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// readlink: readlink (GNU coreutils) 9.1
constexpr OptionRow kReadlinkOptions[] = {
    {"-f --canonicalize", None, Plain, Reads},
    {"-e --canonicalize-existing", None, Plain, Reads},
    {"-m --canonicalize-missing", None, Plain, Reads},
    {"-n --no-newline", None, Plain, Reads},
    {"-q --quiet", None, Plain, Reads},
    {"-s --silent", None, Plain, Reads},
    {"-v --verbose", None, Plain, Reads},
    {"-z --zero", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// basename: basename (GNU coreutils) 9.1
constexpr OptionRow kBasenameOptions[] = {
    {"-a --multiple", None, Plain, Reads},
    {"-s --suffix", Required, Plain, Reads},
    {"-z --zero", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// dirname: dirname (GNU coreutils) 9.1
constexpr OptionRow kDirnameOptions[] = {
    {"-z --zero", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// sha256sum: sha256sum (GNU coreutils) 9.1
constexpr OptionRow kSha256sumOptions[] = {
    {"-b --binary", None, Plain, Reads},
    {"-c --check", None, Plain, Reads},
    {"--tag", None, Plain, Reads},
    {"-t --text", None, Plain, Reads},
    {"-z --zero", None, Plain, Reads},
    {"--ignore-missing", None, Plain, Reads},
    {"--quiet", None, Plain, Reads},
    {"--status", None, Plain, Reads},
    {"--strict", None, Plain, Reads},
    {"-w --warn", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// sha1sum: sha1sum (GNU coreutils) 9.1
constexpr OptionRow kSha1sumOptions[] = {
    {"-b --binary", None, Plain, Reads},
    {"-c --check", None, Plain, Reads},
    {"--tag", None, Plain, Reads},
    {"-t --text", None, Plain, Reads},
    {"-z --zero", None, Plain, Reads},
    {"--ignore-missing", None, Plain, Reads},
    {"--quiet", None, Plain, Reads},
    {"--status", None, Plain, Reads},
    {"--strict", None, Plain, Reads},
    {"-w --warn", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// md5sum: md5sum (GNU coreutils) 9.1
constexpr OptionRow kMd5sumOptions[] = {
    {"-b --binary", None, Plain, Reads},
    {"-c --check", None, Plain, Reads},
    {"--tag", None, Plain, Reads},
    {"-t --text", None, Plain, Reads},
    {"-z --zero", None, Plain, Reads},
    {"--ignore-missing", None, Plain, Reads},
    {"--quiet", None, Plain, Reads},
    {"--status", None, Plain, Reads},
    {"--strict", None, Plain, Reads},
    {"-w --warn", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// cksum: cksum (GNU coreutils) 9.1
constexpr OptionRow kCksumOptions[] = {
    {"-a --algorithm", Required, Plain, Reads},
    {"-c --check", None, Plain, Reads},
    {"-l --length", Required, Plain, Reads},
    {"--tag", None, Plain, Reads},
    {"--untagged", None, Plain, Reads},
    {"-z --zero", None, Plain, Reads},
    {"--ignore-missing", None, Plain, Reads},
    {"--quiet", None, Plain, Reads},
    {"--status", None, Plain, Reads},
    {"--strict", None, Plain, Reads},
    {"-w --warn", None, Plain, Reads},
    {"--debug", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// od: od (GNU coreutils) 9.1
constexpr OptionRow kOdOptions[] = {
    {"-A --address-radix", Required, Plain, Reads},
    {"--endian", Required, Plain, Reads},
    {"-j --skip-bytes", Required, Plain, Reads},
    {"-N --read-bytes", Required, Plain, Reads},
    {"-S --strings", Optional, Plain, Reads},
    {"-t --format", Required, Plain, Reads},
    {"-v --output-duplicates", None, Plain, Reads},
    {"-w --width", Optional, Plain, Reads},
    {"--traditional", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
    {"-a", None, Plain, Reads},
    {"-b", None, Plain, Reads},
    {"-c", None, Plain, Reads},
    {"-d", None, Plain, Reads},
    {"-f", None, Plain, Reads},
    {"-i", None, Plain, Reads},
    {"-l", None, Plain, Reads},
    {"-o", None, Plain, Reads},
    {"-s", None, Plain, Reads},
    {"-x", None, Plain, Reads},
};

// base64: base64 (GNU coreutils) 9.1
constexpr OptionRow kBase64Options[] = {
    {"-d --decode", None, Plain, Reads},
    {"-i --ignore-garbage", None, Plain, Reads},
    {"-w --wrap", Required, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// rev: rev from util-linux 2.38.1
constexpr OptionRow kRevOptions[] = {
    {"-h --help", None, Plain, Reads},
    {"-V --version", None, Plain, Reads},
};

// column: column from util-linux 2.38.1
constexpr OptionRow kColumnOptions[] = {
    {"-t --table", None, Plain, Reads},
    {"-n --table-name", Required, Plain, Reads},
    {"-O --table-order", Required, Plain, Reads},
    {"-N --table-columns", Required, Plain, Reads},
    {"-l --table-columns-limit", Required, Plain, Reads},
    {"-E --table-noextreme", Required, Plain, Reads},
    {"-d --table-noheadings", None, Plain, Reads},
    {"-e --table-header-repeat", None, Plain, Reads},
    {"-H --table-hide", Required, Plain, Reads},
    {"-R --table-right", Required, Plain, Reads},
    {"-T --table-truncate", Required, Plain, Reads},
    {"-W --table-wrap", Required, Plain, Reads},
    {"-L --keep-empty-lines", None, Plain, Reads},
    {"-J --json", None, Plain, Reads},
    {"-r --tree", Required, Plain, Reads},
    {"-i --tree-id", Required, Plain, Reads},
    {"-p --tree-parent", Required, Plain, Reads},
    {"-c --output-width", Required, Plain, Reads},
    {"-o --output-separator", Required, Plain, Reads},
    {"-s --separator", Required, Plain, Reads},
    {"-x --fillrows", None, Plain, Reads},
    {"-h --help", None, Plain, Reads},
    {"-V --version", None, Plain, Reads},
};


// sed: sed (GNU sed) 4.9. Scripts only print (p, =, l): see SedScript.
constexpr OptionRow kSedOptions[] = {
    {"-n --quiet --silent", None, Plain, Reads},
    {"--debug", None, Plain, Reads},
    {"-e --expression", Required, Script, Reads},
    {"-f --file", Required, Program, Loads},
    {"--follow-symlinks", None, Plain, Reads},
    {"-i --in-place", Optional, Plain, Writes},
    {"-l --line-length", Required, Plain, Reads},
    {"--posix", None, Plain, Reads},
    {"-E -r --regexp-extended", None, Plain, Reads},
    {"-s --separate", None, Plain, Reads},
    {"--sandbox", None, Plain, Reads},
    {"-u --unbuffered", None, Plain, Reads},
    {"-z --null-data", None, Plain, Reads},
    {"--help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// awk: mawk 1.3.4 (this machine's awk), gawk 5 and nawk from their manuals.
// Programs from files, includes, extensions and -W are not read.
constexpr OptionRow kAwkOptions[] = {
    {"-F --field-separator", Required, Plain, Reads},
    {"-v --assign", Required, Plain, Reads},
    {"-f --file", Required, Program, Loads},
    {"-E --exec", Required, Program, Loads},
    {"-i --include", Required, Program, Loads},
    {"-l --load", Required, Program, Loads},
    {"-W", Required, Program, Loads},
    {"--version", None, Plain, Reads},
};

// jq: jq 1.6. -f and -L load jq programs and modules.
constexpr OptionRow kJqOptions[] = {
    {"-c --compact-output", None, Plain, Reads},
    {"-n --null-input", None, Plain, Reads},
    {"-e --exit-status", None, Plain, Reads},
    {"-s --slurp", None, Plain, Reads},
    {"-r --raw-output", None, Plain, Reads},
    {"-j --join-output", None, Plain, Reads},
    {"-a --ascii-output", None, Plain, Reads},
    {"-R --raw-input", None, Plain, Reads},
    {"-C --color-output", None, Plain, Reads},
    {"-M --monochrome-output", None, Plain, Reads},
    {"-S --sort-keys", None, Plain, Reads},
    {"--tab", None, Plain, Reads},
    {"--indent", Required, Plain, Reads},
    {"--unbuffered", None, Plain, Reads},
    {"--stream", None, Plain, Reads},
    {"--seq", None, Plain, Reads},
    {"--arg", Arg::Pair, Plain, Reads},
    {"--argjson", Arg::Pair, Plain, Reads},
    {"--slurpfile", Arg::Pair, PathRead, Reads},
    {"--rawfile", Arg::Pair, PathRead, Reads},
    {"--args", None, Plain, Reads},
    {"--jsonargs", None, Plain, Reads},
    {"-f --from-file", Required, Program, Loads},
    {"-L", Required, Program, Loads},
    {"-h --help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// yq: yq 3.1 (the jq wrapper) on this machine; its jq options are jq's.
constexpr OptionRow kYqOptions[] = {
    {"-y --yaml-output --yml-output", None, Plain, Reads},
    {"-Y --yaml-roundtrip --yml-roundtrip", None, Plain, Reads},
    {"--yaml-output-grammar-version --yml-out-ver", Required, Plain, Reads},
    {"-w --width", Required, Plain, Reads},
    {"--indentless-lists --indentless", None, Plain, Reads},
    {"-i --in-place", None, Plain, Writes},
    {"-c --compact-output", None, Plain, Reads},
    {"-n --null-input", None, Plain, Reads},
    {"-e --exit-status", None, Plain, Reads},
    {"-s --slurp", None, Plain, Reads},
    {"-r --raw-output", None, Plain, Reads},
    {"-j --join-output", None, Plain, Reads},
    {"-S --sort-keys", None, Plain, Reads},
    {"--tab", None, Plain, Reads},
    {"--indent", Required, Plain, Reads},
    {"--arg", Arg::Pair, Plain, Reads},
    {"--argjson", Arg::Pair, Plain, Reads},
    {"-f --from-file", Required, Program, Loads},
    {"-L", Required, Program, Loads},
    {"-h --help", None, Plain, Reads},
    {"--version", None, Plain, Reads},
};

// tree: not installed here; from tree 2.1's manual. -o writes a file.
constexpr OptionRow kTreeOptions[] = {
    {"-a", None, Plain, Reads}, {"-d", None, Plain, Reads}, {"-l", None, Plain, Reads}, {"-f", None, Plain, Reads},
    {"-x", None, Plain, Reads}, {"-L", Required, Plain, Reads}, {"-R", None, Plain, Reads},
    {"-P", Required, Plain, Reads}, {"-I", Required, Plain, Reads}, {"--gitignore", None, Plain, Reads},
    {"--ignore-case", None, Plain, Reads}, {"--matchdirs", None, Plain, Reads}, {"--prune", None, Plain, Reads},
    {"--info", None, Plain, Reads}, {"--noreport", None, Plain, Reads}, {"--charset", Required, Plain, Reads},
    {"--filelimit", Required, Plain, Reads}, {"--timefmt", Required, Plain, Reads}, {"-o", Required, PathWritten, Writes},
    {"-q", None, Plain, Reads}, {"-N", None, Plain, Reads}, {"-Q", None, Plain, Reads}, {"-p", None, Plain, Reads},
    {"-u", None, Plain, Reads}, {"-g", None, Plain, Reads}, {"-s", None, Plain, Reads}, {"-h", None, Plain, Reads},
    {"--si", None, Plain, Reads}, {"--du", None, Plain, Reads}, {"-D", None, Plain, Reads}, {"-F", None, Plain, Reads},
    {"--inodes", None, Plain, Reads}, {"--device", None, Plain, Reads}, {"-v", None, Plain, Reads},
    {"-t", None, Plain, Reads}, {"-c", None, Plain, Reads}, {"-U", None, Plain, Reads}, {"-r", None, Plain, Reads},
    {"--dirsfirst", None, Plain, Reads}, {"--filesfirst", None, Plain, Reads}, {"--sort", Required, Plain, Reads},
    {"-i", None, Plain, Reads}, {"-A", None, Plain, Reads}, {"-S", None, Plain, Reads}, {"-n", None, Plain, Reads},
    {"-C", None, Plain, Reads}, {"-X", None, Plain, Reads}, {"-J", None, Plain, Reads}, {"-H", Required, Plain, Reads},
    {"-T", Required, Plain, Reads}, {"--nolinks", None, Plain, Reads}, {"--fromfile", None, Plain, Reads},
    {"--help", None, Plain, Reads}, {"--version", None, Plain, Reads},
};

using O = Operands;
constexpr ToolModel kModels[] = {
    // names, style, options, operands, subcommands, special, data only, globals first[, needs, max operands]
    {"cat", Style::Gnu, kCatOptions, O::PathRead, {}, Special::None, false, false},
    {"head", Style::Gnu, kHeadOptions, O::PathRead, {}, Special::None, false, false},
    {"tail", Style::Gnu, kTailOptions, O::PathRead, {}, Special::None, false, false},
    {"ls", Style::Gnu, kLsOptions, O::PathRead, {}, Special::None, false, false},
    {"wc", Style::Gnu, kWcOptions, O::PathRead, {}, Special::None, false, false},
    {"sort", Style::Gnu, kSortOptions, O::PathRead, {}, Special::None, true, false},
    {"uniq", Style::Gnu, kUniqOptions, O::PathRead, {}, Special::None, true, false, {}, 1},
    {"cut", Style::Gnu, kCutOptions, O::PathRead, {}, Special::None, true, false},
    {"tr", Style::Gnu, kTrOptions, O::Plain, {}, Special::None, true, false},
    {"nl", Style::Gnu, kNlOptions, O::PathRead, {}, Special::None, true, false},
    {"tac", Style::Gnu, kTacOptions, O::PathRead, {}, Special::None, true, false},
    {"paste", Style::Gnu, kPasteOptions, O::PathRead, {}, Special::None, true, false},
    {"join", Style::Gnu, kJoinOptions, O::PathRead, {}, Special::None, true, false},
    {"seq", Style::Gnu, kSeqOptions, O::Plain, {}, Special::None, true, false},
    {"fold", Style::Gnu, kFoldOptions, O::PathRead, {}, Special::None, true, false},
    {"comm", Style::Gnu, kCommOptions, O::PathRead, {}, Special::None, true, false},
    {"cmp", Style::Gnu, kCmpOptions, O::PathRead, {}, Special::None, true, false},
    {"diff", Style::Gnu, kDiffOptions, O::PathRead, {}, Special::None, false, false},
    {"file", Style::Gnu, kFileOptions, O::PathRead, {}, Special::None, false, false},
    {"stat", Style::Gnu, kStatOptions, O::PathRead, {}, Special::None, true, false},
    {"du", Style::Gnu, kDuOptions, O::PathRead, {}, Special::None, false, false},
    {"df", Style::Gnu, kDfOptions, O::PathRead, {}, Special::None, false, false},
    {"realpath", Style::Gnu, kRealpathOptions, O::PathRead, {}, Special::None, true, false},
    {"readlink", Style::Gnu, kReadlinkOptions, O::PathRead, {}, Special::None, true, false},
    {"basename", Style::Gnu, kBasenameOptions, O::Plain, {}, Special::None, true, false},
    {"dirname", Style::Gnu, kDirnameOptions, O::Plain, {}, Special::None, true, false},
    {"sha256sum sha224sum sha384sum sha512sum", Style::Gnu, kSha256sumOptions, O::PathRead, {}, Special::None, true, false},
    {"sha1sum", Style::Gnu, kSha1sumOptions, O::PathRead, {}, Special::None, true, false},
    {"md5sum", Style::Gnu, kMd5sumOptions, O::PathRead, {}, Special::None, true, false},
    {"cksum", Style::Gnu, kCksumOptions, O::PathRead, {}, Special::None, true, false},
    {"od", Style::Gnu, kOdOptions, O::PathRead, {}, Special::None, true, false},
    {"base64", Style::Gnu, kBase64Options, O::PathRead, {}, Special::None, true, false},
    {"rev", Style::Gnu, kRevOptions, O::PathRead, {}, Special::None, true, false},
    {"column", Style::Gnu, kColumnOptions, O::PathRead, {}, Special::None, true, false},
    {"sed", Style::Gnu, kSedOptions, O::Program, {}, Special::SedScript, false, false, "-n --quiet --silent"},
    {"awk mawk gawk nawk", Style::Gnu, kAwkOptions, O::Program, {}, Special::AwkProgram, false, false},
    {"jq", Style::Gnu, kJqOptions, O::Program, {}, Special::JqProgram, true, false},
    {"yq", Style::Gnu, kYqOptions, O::Program, {}, Special::JqProgram, true, false},
    {"tree", Style::Gnu, kTreeOptions, O::PathRead, {}, Special::None, false, false},
};

}  // namespace

std::span<const ToolModel> files_and_text_models() noexcept { return kModels; }

}  // namespace quorvane::decision
