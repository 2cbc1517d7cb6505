// Directories below a project root whose contents are rebuilt or thrown
// away; a path below the root that starts with one of these (a byte prefix,
// so "output" counts as "out") weighs less.
#include <array>

#include "rules/rules.hpp"
#include "rules/name_index.hpp"

namespace quorvane {
namespace {

constexpr std::array<NameRow, 10> kDisposableDirectories{{
    {"build"}, {"dist"}, {"target"}, {"out"}, {"tmp"}, {".cache"}, {"node_modules"}, {"__pycache__"},
    {".next"}, {".nuxt"},
}};
static_assert(detail::names_unique(kDisposableDirectories, detail::make_name_index(kDisposableDirectories)),
              "every name needs to be non-empty and unique");

}  // namespace

std::span<const NameRow> disposable_directory_table() noexcept { return kDisposableDirectories; }

}  // namespace quorvane
