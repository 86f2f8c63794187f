#include "vandrel/plugin/create_source.h"

#include <cstring>
#include <new>

#include "vandrel/source/player_status_source.h"
#include "win32/exception_fence.h"

ImageSource *CreateSourceCallback(XElement *data) {
    if (!data) return nullptr;
    void *block = MainAllocator->Allocate(sizeof(PlayerStatusSource));
    if (!block) return nullptr;
    // Every block of the plug-in is zero-filled before a constructor runs.
    memset(block, 0, sizeof(PlayerStatusSource));
    // A constructor that fails has released what it made; the block goes back and the
    // host gets no source, with one line in its log.
    ImageSource *made = CallFenced<ImageSource *>(nullptr, [&] { return new (block) PlayerStatusSource(data); });
    if (!made) {
        MainAllocator->Free(block);
        RunFenced([] { AppWarning(L"CreateSourceCallback: the source could not be made (out of memory)"); });
    }
    return made;
}
