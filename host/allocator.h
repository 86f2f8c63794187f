// The host's allocator: every heap block of a plug-in comes from MainAllocator.
#pragma once

#include <cstddef>

#include "host/host_export.h"

class Alloc {
public:
    virtual ~Alloc() {}
    // A block of at least `size` bytes, or null when none can be had.
    virtual void *Allocate(size_t size) = 0;
    virtual void Free(void *block) = 0;
};

OBSAPI extern Alloc *MainAllocator;
