// Global operator new and delete replaced by counting versions over malloc.
#include "alloc_count.hpp"

#include <tree_sitter/api.h>

#include <cstdlib>
#include <new>

namespace {

// Both counters only grow. A caller measures a stretch of code by taking alloc_counts() before and
// after it and subtracting; frees are not counted.
std::uint64_t g_cpp_allocs = 0;
std::uint64_t g_ts_allocs = 0;

void* allocate(std::size_t size) {
    ++g_cpp_allocs;
    // malloc(0) may return null, which would read as a failure here, so an empty request asks for
    // one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void* allocate_aligned(std::size_t size, std::align_val_t align) {
    ++g_cpp_allocs;
    const std::size_t alignment = static_cast<std::size_t>(align);
    void* p = nullptr;
    // posix_memalign takes only multiples of the pointer size, so with 8-byte pointers an
    // alignment of 4 becomes 8. It reports failure through its return value.
    if (posix_memalign(&p, alignment < sizeof(void*) ? sizeof(void*) : alignment, size == 0 ? 1 : size) == 0) return p;
    throw std::bad_alloc();
}

void* ts_count_malloc(std::size_t size) {
    ++g_ts_allocs;
    return std::malloc(size);
}
void* ts_count_calloc(std::size_t count, std::size_t size) {
    ++g_ts_allocs;
    return std::calloc(count, size);
}
void* ts_count_realloc(void* p, std::size_t size) {
    // A resize counts as one allocation even when the block grows in place.
    ++g_ts_allocs;
    return std::realloc(p, size);
}

}  // namespace

namespace bench {

AllocCounts alloc_counts() noexcept { return {g_cpp_allocs, g_ts_allocs}; }

void install_tree_sitter_counter() noexcept {
    // Blocks are released by plain free, which matches the malloc family behind all three hooks.
    ts_set_allocator(ts_count_malloc, ts_count_calloc, ts_count_realloc, std::free);
}

}  // namespace bench

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        // allocate() reports failure by throwing, and an exception leaving a noexcept function
        // would end the program.
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t align) { return allocate_aligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return allocate_aligned(size, align); }

// One free serves every form, because memory from posix_memalign is released the same way as
// memory from malloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
