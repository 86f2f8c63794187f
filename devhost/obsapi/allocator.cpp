// MainAllocator of the development host: blocks from the process heap with a small
// header that remembers their size, counted so that tests can see every block.
#include <mutex>

#include "devhost/obsapi/devhost_api.h"

namespace {

// Serves blocks from the process heap, placing a header with the requested size before each, so
// that Free can step back to it and take the same size off the live totals. MainAllocator and the
// two Dev functions reach one shared object, whose mutex guards the counters and the failure
// countdown.
struct alignas(16) BlockHeader {
    size_t size;
};

class CountingAllocator : public Alloc {
public:
    void *Allocate(size_t size) override {
        std::lock_guard<std::mutex> hold(lock);
        ++stats.calls;
        // The countdown returns null at 0 and the decrement then leaves -1, which switches failing
        // off: after FailAfter(2) two calls get past this line and the third fails.
        if (failAfter >= 0 && failAfter-- == 0) return nullptr;
        auto *header = static_cast<BlockHeader *>(HeapAlloc(GetProcessHeap(), 0, sizeof(BlockHeader) + size));
        if (!header) return nullptr;
        header->size = size;
        ++stats.liveBlocks;
        stats.liveBytes += static_cast<long long>(size);
        if (stats.liveBytes > stats.peakBytes) stats.peakBytes = stats.liveBytes;
        // The header's size is 16 through alignas, so the caller's pointer lies 16 bytes into the
        // heap block.
        return header + 1;
    }

    void Free(void *block) override {
        if (!block) return;
        std::lock_guard<std::mutex> hold(lock);
        ++stats.calls;
        BlockHeader *header = static_cast<BlockHeader *>(block) - 1;
        --stats.liveBlocks;
        stats.liveBytes -= static_cast<long long>(header->size);
        HeapFree(GetProcessHeap(), 0, header);
    }

    AllocatorStats Stats() {
        std::lock_guard<std::mutex> hold(lock);
        return stats;
    }

    void FailAfter(int successes) {
        std::lock_guard<std::mutex> hold(lock);
        failAfter = successes;
    }

private:
    std::mutex lock;
    AllocatorStats stats{};
    int failAfter = -1;
};

CountingAllocator countingAllocator;

}  // namespace

Alloc *MainAllocator = &countingAllocator;

AllocatorStats DevGetAllocatorStats() { return countingAllocator.Stats(); }
void DevFailAllocationAfter(int successes) { countingAllocator.FailAfter(successes); }
