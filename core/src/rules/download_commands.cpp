// Commands whose output is content fetched from the network: a taint
// source when the command has network intent and sends nothing out.
#include <array>

#include "rules/rules.hpp"
#include "rules/name_index.hpp"

namespace quorvane {
namespace {

constexpr std::array<NameRow, 3> kDownloadCommands{{
    {"curl"}, {"wget"}, {"fetch"},
}};
static_assert(detail::names_unique(kDownloadCommands, detail::make_name_index(kDownloadCommands)),
              "every name needs to be non-empty and unique");

}  // namespace

std::span<const NameRow> download_command_table() noexcept { return kDownloadCommands; }

}  // namespace quorvane
