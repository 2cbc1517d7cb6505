// Wrappers that change nothing about what the command they run may do: the
// command they wrap decides (timeout 5 ls is allowed as ls is). From their
// --help (GNU coreutils 9.1) and bash 5.2's help for the time keyword.
#include "decision/decision_detail.hpp"

namespace quorvane::decision {
namespace {

constexpr TransparentWrapper kTransparentWrappers[] = {
    {"time", ",-p,--portability,", "times the command; -o and -a would write a file"},
    {"timeout", "", "stops the command after a time; its signal goes to that command only"},
    {"nice", "", "runs the command at a lower priority (a higher one needs root)"},
    {"stdbuf", "", "sets the command's stream buffering"},
};

}  // namespace

const TransparentWrapper* lookup_transparent_wrapper(std::string_view name) noexcept {
    for (const TransparentWrapper& row : kTransparentWrappers)
        if (row.name == name) return &row;
    return nullptr;
}

}  // namespace quorvane::decision
