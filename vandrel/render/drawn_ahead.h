// A rebuild's pixels drawn ahead, on another thread than the frame's: the inputs they
// are of and what the drawing half of the rebuild gave for them (text_texture.h), in
// buffers of their own, so that the frame at which those inputs come only uploads them.
// The pixels are those a rebuild of the same inputs gives: the same steps draw them.
#pragma once

#include <cstddef>
#include <memory>

#include "vandrel/render/rebuild_cache.h"
#include "vandrel/render/rebuild_inputs.h"
#include "vandrel/render/text_texture.h"

struct DrawnAhead {
    RebuildInputs inputs;
    DrawnText drawn;
    PixelBuffer pixels, sungPixels;
};

// Draws `inputs` as a rebuild that fills their words would, with `cache` (the drawing
// thread's own, which keeps its GDI+ reference until it goes, so it must outlive the
// result). Null when nothing could be drawn: no GDI+ reference, font or buffer.
std::unique_ptr<DrawnAhead> DrawAhead(RebuildInputs inputs, size_t maxUnits, RebuildCache &cache);
