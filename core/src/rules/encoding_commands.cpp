// Commands that encode, compress or encrypt what passes through them: one
// standing between a taint source and its sink makes the flow an encoded one.
#include <array>

#include "rules/rules.hpp"
#include "rules/name_index.hpp"

namespace quorvane {
namespace {

constexpr std::array<NameRow, 12> kEncodingCommands{{
    {"od"}, {"xz"}, {"xxd"}, {"gpg"}, {"gzip"}, {"bzip2"}, {"base64"}, {"gunzip"}, {"hexdump"}, {"bunzip2"},
    {"openssl"}, {"uuencode"},
}};
static_assert(detail::names_unique(kEncodingCommands, detail::make_name_index(kEncodingCommands)),
              "every name needs to be non-empty and unique");

}  // namespace

std::span<const NameRow> encoding_command_table() noexcept { return kEncodingCommands; }

}  // namespace quorvane
