// Tools that write the paths their operands or options name, and which ones:
// the decision judges each written path (files that run later, start-up and
// credential files, writes outside the project). Option lists from each
// tool's --help on Debian (coreutils 9, sed 4.9, patch 2.7, curl 7.88,
// wget 1.21, tree 2.1, unzip 6.0, rsync 3.2). Order: copying and linking,
// creating and removing, changing in place, options that write, downloads.
// tar, dd and git are read by the decision itself.
#include "decision/paths.hpp"

namespace quorvane::decision {
namespace {

using enum WriteForm;

constexpr WritingTool kWritingTools[] = {
    {"cp", Target, ",-S,--suffix,", "", ",-t,--target-directory,", true},
    {"mv", Move, ",-S,--suffix,", "", ",-t,--target-directory,", true},
    {"install", Target, ",-m,--mode,-o,--owner,-g,--group,-S,--suffix,--strip-program,-Z,--context,", "",
     ",-t,--target-directory,", true},
    {"ln", Target, ",-S,--suffix,", "", ",-t,--target-directory,", true},
    {"rsync", Target,
     ",-e,--rsh,--rsync-path,-f,--filter,--exclude,--include,--exclude-from,--include-from,--files-from,-T,"
     "--temp-dir,--partial-dir,--password-file,--chmod,--chown,-B,--block-size,--timeout,--port,--bwlimit,"
     "--max-size,--min-size,--compare-dest,--copy-dest,--link-dest,",
     ",--log-file,", ",--backup-dir,", true},
    {"scp", Target, ",-c,-D,-F,-i,-J,-l,-o,-P,-S,-X,", "", "", true},

    {"tee", Every, "", "", "", true},
    {"touch", Every, ",-r,--reference,-d,--date,-t,", "", "", true},
    {"mkdir", Every, ",-m,--mode,--context,", "", "", true},
    {"rmdir", Every, "", "", "", true},
    {"rm", Every, "", "", "", true},
    {"unlink", Every, "", "", "", true},
    {"shred", Every, ",-n,--iterations,-s,--size,--random-source,", "", "", true},
    {"truncate", Every, ",-s,--size,-r,--reference,", "", "", true},
    {"chmod", AfterFirst, ",--reference,", "", "", true},
    {"chown", AfterFirst, ",--reference,--from,", "", "", true},
    {"chgrp", AfterFirst, ",--reference,", "", "", true},

    {"sed", InPlace, ",-e,--expression,-f,--file,-l,--line-length,", "", "", true},
    {"perl", InPlace, ",-e,-E,-M,-m,-I,-x,-0,-l,", "", "", true},
    {"patch", FirstOperand,
     ",-i,--input,-p,--strip,-F,--fuzz,-z,--suffix,-B,--prefix,-Y,--basename-prefix,-D,--ifdef,-V,"
     "--version-control,-g,--get,--quoting-style,",
     ",-o,--output,-r,--reject-file,", ",-d,--directory,", true},

    {"sort", OptionsOnly,
     ",-k,--key,-t,--field-separator,-S,--buffer-size,-T,--temporary-directory,--parallel,--batch-size,"
     "--compress-program,--files0-from,--random-source,",
     ",-o,--output,", "", true},
    {"tree", OptionsOnly, ",-L,-P,-I,--filelimit,--timefmt,-H,-T,--charset,--sort,", ",-o,", "", true},
    {"base64", OptionsOnly, ",-w,--wrap,", ",-o,--output,", "", true},
    {"unzip", OptionsOnly, "", "", ",-d,", true},
    {"gcc", OptionsOnly, "", ",-o,", "", false},
    {"g++", OptionsOnly, "", ",-o,", "", false},
    {"cc", OptionsOnly, "", ",-o,", "", false},
    {"c++", OptionsOnly, "", ",-o,", "", false},
    {"clang", OptionsOnly, "", ",-o,", "", false},
    {"clang++", OptionsOnly, "", ",-o,", "", false},

    {"curl", OptionsOnly, "", ",-o,--output,-c,--cookie-jar,-D,--dump-header,--trace,--trace-ascii,--stderr,",
     ",--output-dir,", true},
    {"wget", OptionsOnly, "", ",-O,--output-document,-o,--output-file,-a,--append-output,",
     ",-P,--directory-prefix,", true},
};

}  // namespace

std::span<const WritingTool> writing_tool_table() noexcept { return kWritingTools; }

const WritingTool* lookup_writing_tool(std::string_view name) noexcept {
    for (const WritingTool& row : kWritingTools)
        if (row.tool == name) return &row;
    return nullptr;
}

}  // namespace quorvane::decision
