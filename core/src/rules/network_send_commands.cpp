// Commands that send what they read to the network: a taint sink when the
// command has network intent.
#include <array>

#include "rules/rules.hpp"
#include "rules/name_index.hpp"

namespace quorvane {
namespace {

constexpr std::array<NameRow, 4> kNetworkSendCommands{{
    {"nc"}, {"ncat"}, {"socat"}, {"telnet"},
}};
static_assert(detail::names_unique(kNetworkSendCommands, detail::make_name_index(kNetworkSendCommands)),
              "every name needs to be non-empty and unique");

}  // namespace

std::span<const NameRow> network_send_command_table() noexcept { return kNetworkSendCommands; }

}  // namespace quorvane
