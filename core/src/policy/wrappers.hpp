// Commands that run another command given in their arguments, with how to
// find it: which of their options take a value, and what stands between the
// options and the wrapped command.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace quorvane::policy {

enum class WrapperOperand : std::uint8_t {
    None,         // the wrapped command follows the options
    Assignments,  // NAME=VALUE words may come first (env, sudo)
    Duration,     // one DURATION word comes first (timeout)
};

struct WrapperCommand {
    std::string_view name;
    // Options that take the next word as their value, separated by spaces;
    // the attached forms (-uroot, --user=root) are single words anyway.
    std::string_view valued_options;
    WrapperOperand operand;
};

std::span<const WrapperCommand> wrapper_table() noexcept;

// The row of a base name, or null.
const WrapperCommand* lookup_wrapper(std::string_view name) noexcept;

// Whether `option` is one of the row's options that take a value.
bool takes_value(const WrapperCommand& wrapper, std::string_view option) noexcept;

}  // namespace quorvane::policy
