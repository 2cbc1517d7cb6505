// Shells and script interpreters: a bar followed by one of these names (at
// most one space between) is output piped into execution.
#include <array>

#include "rules/rules.hpp"
#include "rules/name_index.hpp"

namespace quorvane {
namespace {

constexpr std::array<NameRow, 14> kInterpreters{{
    {"bash"}, {"sh"}, {"zsh"}, {"fish"}, {"ksh"}, {"csh"}, {"tcsh"}, {"dash"}, {"python"}, {"python3"},
    {"perl"}, {"ruby"}, {"node"}, {"nodejs"},
}};
static_assert(detail::names_unique(kInterpreters, detail::make_name_index(kInterpreters)),
              "every name needs to be non-empty and unique");

constexpr bool fits_longest_name() {
    for (const NameRow& row : kInterpreters) {
        if (row.name.size() > kLongestInterpreterName) return false;
    }
    return true;
}
static_assert(fits_longest_name(), "an interpreter name is longer than kLongestInterpreterName");

}  // namespace

std::span<const NameRow> interpreter_table() noexcept { return kInterpreters; }

}  // namespace quorvane
