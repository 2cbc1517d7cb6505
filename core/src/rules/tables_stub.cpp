// Placeholder until the built-in tables land: empty tables.
#include "quorvane/rules.hpp"

namespace quorvane {

// Answers every table request with an empty span and every lookup with a miss, whatever the
// argument: a null command rule, no capabilities and a base weight of zero.
std::span<const CommandRule> command_table() noexcept { return {}; }
std::span<const CapabilityRule> capability_table() noexcept { return {}; }
std::span<const PathRule> sensitive_path_table() noexcept { return {}; }
const CommandRule* lookup_command(std::string_view) noexcept { return nullptr; }
std::span<const Capability> lookup_capabilities(std::string_view) noexcept { return {}; }
std::uint8_t intent_base_weight(Intent) noexcept { return 0; }

}  // namespace quorvane
