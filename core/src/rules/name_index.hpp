// Exact-name lookup over a constant table: an index of row numbers sorted by
// name, built while compiling, searched by bisection. Because names are
// unique, it answers exactly as a scan of the table in its own order would.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvane::detail {

template <typename Row, std::size_t N>
constexpr std::array<std::uint16_t, N> make_name_index(const std::array<Row, N>& rows) {
    std::array<std::uint16_t, N> index{};
    for (std::size_t i = 0; i < N; ++i) index[i] = static_cast<std::uint16_t>(i);
    std::sort(index.begin(), index.end(),
              [&rows](std::uint16_t a, std::uint16_t b) { return rows[a].name < rows[b].name; });
    return index;
}

// True when every row has a name and no two rows share one (checked on the
// sorted index). A table declared longer than its rows fails here too.
template <typename Row, std::size_t N>
constexpr bool names_unique(const std::array<Row, N>& rows, const std::array<std::uint16_t, N>& index) {
    for (const Row& row : rows) {
        if (row.name.empty()) return false;
    }
    for (std::size_t i = 1; i < N; ++i) {
        if (rows[index[i - 1]].name == rows[index[i]].name) return false;
    }
    return true;
}

template <typename Row, std::size_t N>
constexpr const Row* find_by_name(const std::array<Row, N>& rows, const std::array<std::uint16_t, N>& index,
                                  std::string_view name) noexcept {
    const auto it = std::lower_bound(index.begin(), index.end(), name,
                                     [&rows](std::uint16_t row, std::string_view key) { return rows[row].name < key; });
    if (it == index.end() || rows[*it].name != name) return nullptr;
    return &rows[*it];
}

}  // namespace quorvane::detail
