// Allocation counters of the benchmark binary: every global operator new of
// the program, and every allocation the tree-sitter runtime makes through its
// allocator hooks. Single-threaded counters: the benchmarks run on one thread.
#pragma once

#include <cstdint>

namespace bench {

struct AllocCounts {
    std::uint64_t cpp = 0;          // global operator new, every form
    std::uint64_t tree_sitter = 0;  // malloc, calloc and realloc through tree-sitter's hooks

    AllocCounts operator-(const AllocCounts& earlier) const {
        return {cpp - earlier.cpp, tree_sitter - earlier.tree_sitter};
    }
};

AllocCounts alloc_counts() noexcept;

// Routes tree-sitter's allocations through the counting hooks.
void install_tree_sitter_counter() noexcept;

}  // namespace bench
