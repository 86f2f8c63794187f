#include "vandrel/source/create_source.h"

#include <cstring>
#include <new>

#include "vandrel/source/player_status_source.h"

ImageSource *CreateSourceCallback(XElement *data) {
    if (!data) return nullptr;
    void *block = MainAllocator->Allocate(sizeof(PlayerStatusSource));
    if (!block) return nullptr;
    // The source counts on every member it does not set starting as zero.
    memset(block, 0, sizeof(PlayerStatusSource));
    try {
        return new (block) PlayerStatusSource(data);
    } catch (...) {
        MainAllocator->Free(block);
        throw;
    }
}
