// Services of the development host beyond the host interface, for its runner and the
// tests: allocator counters, the trace, kept warnings, settings elements, source
// classes and the current scene.
#pragma once

#include "host/obsapi.h"

struct AllocatorStats {
    long long liveBlocks;
    long long liveBytes;
    long long peakBytes;
    long long calls;  // Allocate and Free calls since start
};

OBSAPI AllocatorStats DevGetAllocatorStats();
// After `successes` more successful allocations, the next one returns null (once).
// A negative count switches failing off.
OBSAPI void DevFailAllocationAfter(int successes);

// Trace: one JSON object per line, to stdout or to a file.
OBSAPI bool DevTraceToFile(const wchar_t *path);
OBSAPI void DevTraceEnable(bool enabled);
OBSAPI void DevTraceLine(const char *jsonObject);

// AppWarning lines, kept in order.
OBSAPI unsigned DevWarningCount();
OBSAPI CTSTR DevWarning(unsigned index);
OBSAPI void DevClearWarnings();

// Settings elements. A root element is owned by whoever created it.
OBSAPI XElement *DevCreateRootElement(CTSTR name);
OBSAPI void DevDestroyRootElement(XElement *root);
// Values and children from a JSON object (integer: int, number with a fraction: float,
// string: string, true/false: 1/0, object: child element). Returns false and fills
// `error` (UTF-8) on a bad document.
OBSAPI bool DevLoadElementJson(XElement *element, const char *json, char *error, size_t errorSize);
// The element as a JSON object; returns the length needed (excluding the NUL).
OBSAPI size_t DevSaveElementJson(XElement *element, char *buffer, size_t bufferSize);

// Source classes registered through API->RegisterSourceClass.
struct DevSourceClass {
    CTSTR className;
    CTSTR displayName;
    OBSCREATEPROC create;
    OBSCONFIGPROC configure;
};
OBSAPI const DevSourceClass *DevFindSourceClass(CTSTR className);

// The current scene: named items, each with its element and its source (not owned).
OBSAPI SceneItem *DevAddSceneItem(CTSTR name, XElement *element, ImageSource *source);
OBSAPI void DevRemoveSceneItem(CTSTR name);
OBSAPI void DevSetCurrentSceneEnabled(bool enabled);
OBSAPI void DevSetMainWindow(HWND window);

// Graphics: every call of the graphics system is counted (and traced).
OBSAPI unsigned long long DevGraphicsCallCount();
// The pixels a texture holds: width × height × 4 bytes, B, G, R, A, not premultiplied.
struct DevTexturePixels {
    unsigned width, height;
    const unsigned char *bgra;
};
OBSAPI bool DevGetTexturePixels(Texture *texture, DevTexturePixels *out);
// Id of a texture in the trace (0 for null).
OBSAPI int DevTextureId(Texture *texture);
