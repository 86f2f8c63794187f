// Drawing a source's texture every frame: the scroll offset's advance and the draw
// itself, with the samplers it needs.
#pragma once

#include <cstdint>

#include "host/obsapi.h"
#include "vandrel/render/text_layout.h"

// What one frame draws with: the settings it reads, the scroll offset and the extents
// box's count-down, and the sprite's opacity, copied under the source's lock so that
// drawing happens outside it. The settings table says which setting goes where.
struct FrameStyle {
    int scrollSpeed = 0;
    bool vertical = false, useTextExtents = false, wrap = false, pointFiltering = false;
    int extentWidth = 0, extentHeight = 0;
    float baseSizeCX = 0.0f, baseSizeCY = 0.0f;
    float scrollValue = 0.0f, showExtentTime = 0.0f;
    int renderOpacity = 0;
};

// Scroll sampler: repeats the texture in both directions with the host's filtering.
SamplerInfo ScrollSamplerInfo();
// Point sampler: nearest-texel sampling for pointFiltering.
SamplerInfo PointSamplerInfo();

// The scroll offset `seconds` later: scrollSpeed texture pixels per second across a
// texture of `size` (downward, along its height, for vertical text), kept within [-1, 1].
float AdvanceScroll(float scrollValue, int scrollSpeed, bool vertical, TextureSize size, float seconds);

// Draws `texture` (of `textureSize` pixels) at the item's place `pos`, scaled by the
// item's `size` over the base size: scrolling, with point filtering, clipped to the text
// extents and with the extents box, as the style says. The point sampler is made on
// first use and kept.
void DrawTexture(Texture *texture, TextureSize textureSize, const FrameStyle &style, SamplerState *&pointSampler,
                 SamplerState *scrollSampler, const Vect2 &pos, const Vect2 &size);
