// Drawing a rebuild's pixels ahead, into buffers handed to the thread that uploads them.
#include "vandrel/render/drawn_ahead.h"

#include <utility>

std::unique_ptr<DrawnAhead> DrawAhead(RebuildInputs inputs, size_t maxUnits, RebuildCache &cache) {
    if (!cache.gdiplus.Take()) return nullptr;
    auto ahead = std::make_unique<DrawnAhead>();
    ahead->inputs = std::move(inputs);
    const RebuildInputs &in = ahead->inputs;
    ahead->drawn = DrawRebuild(in.settings, in.text, maxUnits, cache, &in.words, in.nextFrom, true);
    if (!ahead->drawn.drawn) return nullptr;
    // The buffers go with the pixels; the cache makes new ones for the next drawing.
    ahead->pixels.Take(cache.buffer);
    if (ahead->drawn.sung == DrawnText::Sung::own) ahead->sungPixels.Take(cache.sungBuffer);
    return ahead;
}
