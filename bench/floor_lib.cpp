// The parse floor as a shared library, built with the tree-sitter runtime as
// released (the engine runs a patched one): the benchmarks' floor is what any
// tool built on tree-sitter pays. quorvane_bench links it; bench_module.py
// loads it with ctypes, so the floor is timed in the same process as the
// module calls, interleaved with them.
#include <cstddef>
#include <string_view>

#include "corpus.hpp"

#define QUORVANE_BENCH_EXPORT extern "C" __attribute__((visibility("default")))

// The floor of one command; returns a value derived from the walk.
QUORVANE_BENCH_EXPORT std::size_t quorvane_bench_floor_one(const char* text, std::size_t size) {
    return bench::parse_floor(std::string_view(text, size));
}

// The floor of every command in turn; returns a value derived from the walks.
QUORVANE_BENCH_EXPORT std::size_t quorvane_bench_floor_pass(const char* const* texts, const std::size_t* sizes,
                                                            std::size_t count) {
    std::size_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += bench::parse_floor(std::string_view(texts[i], sizes[i]));
    return sum;
}

QUORVANE_BENCH_EXPORT int quorvane_bench_has_pipeline(const char* text, std::size_t size) {
    return bench::has_pipeline_node(std::string_view(text, size)) ? 1 : 0;
}

// The group of a corpus row: 'n' (no "|"), 'o' (other), 'p' (pipelines of two
// stages at most), 'l' (a pipeline of three or more stages).
QUORVANE_BENCH_EXPORT char quorvane_bench_group(const char* text, std::size_t size) {
    return "nopl"[static_cast<std::size_t>(bench::group_of(std::string_view(text, size)))];
}
