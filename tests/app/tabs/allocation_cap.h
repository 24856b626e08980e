#pragma once
// Memory running out on demand: while an AllocationCap is alive, every allocation of its size
// or more fails with std::bad_alloc. The replacement operators are defined here, not inline
// (the language forbids it), so one source file of a test program includes this header.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace tovarin::testing {
inline std::atomic<std::size_t> g_allocation_cap{0};

struct AllocationCap {
    explicit AllocationCap(std::size_t bytes) { g_allocation_cap = bytes; }
    ~AllocationCap() { g_allocation_cap = 0; }
};
}  // namespace tovarin::testing

void* operator new(std::size_t size) {
    const std::size_t cap = tovarin::testing::g_allocation_cap.load();
    if (cap != 0 && size >= cap) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
