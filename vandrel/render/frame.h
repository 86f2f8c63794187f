// Drawing a source's texture every frame: the scroll offset's advance and the draw
// itself, with the samplers it needs.
#pragma once

#include <cstdint>

#include "host/obsapi.h"
#include "vandrel/render/sung_layer.h"
#include "vandrel/render/text_layout.h"
#include "vandrel/settings/source_settings.h"

// What changes from frame to frame besides the settings: the scroll offset, the
// extents box's count-down, and the sprite's opacity.
struct FrameMotion {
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
// extents and with the extents box, as the settings say. The point sampler is made on
// first use and kept.
//   With `sung`, the karaoke fill at `sung->nowMs` is drawn over the text, with the
// same sampler and clip (sung_layer.h).
struct SungFrame {
    SungLayer *layer;
    int64_t nowMs;
};
void DrawTexture(Texture *texture, TextureSize textureSize, const SourceSettings &settings, const FrameMotion &motion,
                 SamplerState *&pointSampler, SamplerState *scrollSampler, const Vect2 &pos, const Vect2 &size,
                 const SungFrame *sung = nullptr);
