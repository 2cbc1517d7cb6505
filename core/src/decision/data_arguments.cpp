// Tools whose arguments are data whatever they say: xargs may append any
// input to them and none of their options runs a program (GNU coreutils 9.1,
// grep 3.8, procps-ng 4.0.2 and util-linux 2.38 --help on this machine).
#include "decision/decision_detail.hpp"

namespace quorvane::decision {
namespace {

constexpr DataArguments kDataArguments[] = {
    {"cat", "prints files; no option runs a program"},
    {"head", "prints the start of files; no option runs a program"},
    {"tail", "prints the end of files; no option runs a program"},
    {"wc", "counts; --files0-from reads names, runs nothing"},
    {"grep", "searches; no option runs a program (unlike rg --pre)"},
    {"egrep", "grep -E"},
    {"fgrep", "grep -F"},
    {"ls", "lists; no option runs a program"},
    {"stat", "prints file status; no option runs a program"},
    {"file", "prints file types; -m reads magic files, runs nothing"},
    {"du", "sums sizes; no option runs a program"},
    {"echo", "prints its words"},
    {"printf", "prints its words; %b and %q only format"},
    {"basename", "prints names"},
    {"dirname", "prints names"},
    {"realpath", "prints resolved names"},
    {"md5sum", "prints checksums; -c reads a list, runs nothing"},
    {"sha1sum", "prints checksums; -c reads a list, runs nothing"},
    {"sha256sum", "prints checksums; -c reads a list, runs nothing"},
    {"kill", "signals processes; no option runs a program"},
    {"rm", "deletes files (judged as a delete); no option runs a program"},
    {"rmdir", "deletes directories; no option runs a program"},
    {"mkdir", "creates directories; no option runs a program"},
    {"touch", "creates files; no option runs a program"},
    {"chmod", "changes modes; no option runs a program"},
};

}  // namespace

std::span<const DataArguments> data_arguments_table() noexcept { return kDataArguments; }

}  // namespace quorvane::decision
