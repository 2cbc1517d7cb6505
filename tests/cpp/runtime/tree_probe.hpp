// Probes of one tree-sitter runtime with the Bash grammar, compiled twice:
// into the test binary against the engine's (patched) runtime and language,
// and into a shared library against the runtime as released with the
// grammar's own language. The names carry the runtime they were built with.
#pragma once

#include <cstddef>

extern "C" {
// Every node of the tree for `text` in pre-order (named and anonymous), one
// line each: depth, symbol, flags (named or anonymous, missing, extra, has
// error, is error), byte range, points, child count, field name and type;
// "no tree" when the parse gives none. Allocated with malloc.
char* quorvane_patched_dump_tree(const char* text, std::size_t size, std::size_t* dump_size);
char* quorvane_upstream_dump_tree(const char* text, std::size_t size, std::size_t* dump_size);

// How many allocations and reallocations the runtime makes while parsing
// `text` (with a fresh parser): a measure of the work the parse does.
std::size_t quorvane_patched_allocations(const char* text, std::size_t size);
std::size_t quorvane_upstream_allocations(const char* text, std::size_t size);
}
