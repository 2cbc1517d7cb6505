// The wrapper commands that block and ask rules look through: a rule for
// "terraform destroy" also holds for "sudo env TF_LOG=1 terraform destroy".
#include "wrappers.hpp"

#include <array>

namespace quorvane::policy {
namespace {

using enum WrapperOperand;

constexpr std::array kWrappers = {
    WrapperCommand{"sudo", "-u -g -C -D -p -r -t -T -U --user --group --close-from --chdir --host --prompt --role "
                           "--type --command-timeout --other-user",
                   Assignments},
    WrapperCommand{"doas", "-u -C", None},
    // "-S" is left out on purpose: its value is itself a command line, whose
    // first word is then taken as the wrapped command.
    WrapperCommand{"env", "-u -C --unset --chdir", Assignments},
    WrapperCommand{"nice", "-n --adjustment", None},
    WrapperCommand{"ionice", "-c -n -p -P -u --class --classdata --pid --pgid --uid", None},
    WrapperCommand{"timeout", "-s -k --signal --kill-after", Duration},
    WrapperCommand{"nohup", "", None},
    WrapperCommand{"time", "-f -o --format --output", None},
    WrapperCommand{"command", "", None},
    WrapperCommand{"exec", "-a", None},
    WrapperCommand{"stdbuf", "-i -o -e --input --output --error", None},
    WrapperCommand{"xargs", "-a -d -E -I -L -n -P -s --arg-file --delimiter --eof --replace --max-lines --max-args "
                            "--max-procs --max-chars --process-slot-var",
                   None},
};

}  // namespace

std::span<const WrapperCommand> wrapper_table() noexcept { return kWrappers; }

const WrapperCommand* lookup_wrapper(std::string_view name) noexcept {
    for (const WrapperCommand& wrapper : kWrappers)
        if (wrapper.name == name) return &wrapper;
    return nullptr;
}

bool takes_value(const WrapperCommand& wrapper, std::string_view option) noexcept {
    std::string_view rest = wrapper.valued_options;
    while (!rest.empty()) {
        const std::size_t space = rest.find(' ');
        if (rest.substr(0, space) == option) return true;
        if (space == std::string_view::npos) break;
        rest.remove_prefix(space + 1);
    }
    return false;
}

}  // namespace quorvane::policy
