// The development host's output frame, for the runner and the tests: the software
// compositor draws every sprite of a frame into it.
#pragma once

#include "host/obsapi.h"

// Starts a frame: the output is cleared to the empty scene and clipping is off.
OBSAPI void DevBeginFrame();
OBSAPI unsigned DevFrameWidth();
OBSAPI unsigned DevFrameHeight();
// Copies the area (x, y, width, height) of the last frame as R, G, B, A bytes (opaque),
// rows top down; false when the area lies outside the frame.
OBSAPI bool DevCopyFrame(unsigned x, unsigned y, unsigned width, unsigned height, unsigned char *rgba);

#include "devhost/obsapi/devhost_api.h"

// Id of the texture created last (0 before the first), and the pixels of a live
// texture by id (false once it is deleted).
OBSAPI int DevLastCreatedTextureId();
OBSAPI bool DevGetTexturePixelsById(int id, DevTexturePixels *out);
