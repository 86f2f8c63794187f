// Memory convention of every plug-in: each heap block comes from the host's
// MainAllocator, zero-filled before any constructor runs, and goes back through Free.
// The standard containers and strings allocate through these operators as well, so no
// block comes from the run-time library's own heap.
#include <cstring>
#include <new>

#include "host/allocator.h"

namespace {

void *AllocateZeroed(size_t size) noexcept {
    if (size == 0) size = 1;
    void *block = MainAllocator->Allocate(size);
    if (block) memset(block, 0, size);
    return block;
}

void *AllocateOrThrow(size_t size) {
    void *block = AllocateZeroed(size);
    if (!block) throw std::bad_alloc();
    return block;
}

}  // namespace

void *operator new(size_t size) { return AllocateOrThrow(size); }
void *operator new[](size_t size) { return AllocateOrThrow(size); }
void *operator new(size_t size, const std::nothrow_t &) noexcept { return AllocateZeroed(size); }
void *operator new[](size_t size, const std::nothrow_t &) noexcept { return AllocateZeroed(size); }

void operator delete(void *block) noexcept {
    if (block) MainAllocator->Free(block);
}
void operator delete[](void *block) noexcept {
    if (block) MainAllocator->Free(block);
}
void operator delete(void *block, size_t) noexcept {
    if (block) MainAllocator->Free(block);
}
void operator delete[](void *block, size_t) noexcept {
    if (block) MainAllocator->Free(block);
}
void operator delete(void *block, const std::nothrow_t &) noexcept {
    if (block) MainAllocator->Free(block);
}
void operator delete[](void *block, const std::nothrow_t &) noexcept {
    if (block) MainAllocator->Free(block);
}
