// What one rebuild of the texture reads: a copy of the source's style settings and
// texts, taken under the source's lock so that the drawing itself never reads a member
// that another thread is replacing. The settings table says which setting goes where.
#pragma once

#include <cstdint>

#include "host/obsapi.h"

struct TextStyle {
    int mode = 0;
    String text, file, font;
    int fontSize = 0;
    bool bold = false, italic = false, underline = false, vertical = false;
    uint32_t color = 0;
    int textOpacity = 0;
    bool wrap = false, scrollMode = false, useTextExtents = false;
    int extentWidth = 0, extentHeight = 0, align = 0;
    bool useOutline = false;
    float outlineSize = 0.0f;
    uint32_t outlineColor = 0;
    int outlineOpacity = 0;
    uint32_t backgroundColor = 0;
    int backgroundOpacity = 0;
    int scrollSpeed = 0;
};

// Alpha byte of an opacity percentage: opacity × 255 / 100, unsigned, truncated, low byte.
inline uint32_t OpacityAlpha(int opacity) { return (static_cast<uint32_t>(opacity) * 255u / 100u) & 0xFFu; }
// Alpha byte of the outline: outline opacity scaled by text opacity in single precision.
uint32_t OutlineAlpha(int outlineOpacity, int textOpacity);
