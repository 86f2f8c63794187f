// What one rebuild of the texture reads of the source: a copy of the settings and
// texts, taken under the source's settingsLock so that the drawing itself never reads
// a member that another thread is replacing.
#pragma once

#include "vandrel/source/player_status_source.h"

struct TextStyle {
    int mode;
    String text, file, font;
    int fontSize;
    bool bold, italic, underline, vertical;
    uint32_t color;
    int textOpacity;
    bool wrap, scrollMode, useTextExtents;
    int extentWidth, extentHeight, align;
    bool useOutline;
    float outlineSize;
    uint32_t outlineColor;
    int outlineOpacity;
    uint32_t backgroundColor;
    int backgroundOpacity;
    int scrollSpeed;
};

// The copy; the caller holds settingsLock.
TextStyle CopyTextStyle(const PlayerStatusSource &source);

// Alpha byte of an opacity percentage: opacity × 255 / 100, unsigned, truncated, low byte.
inline uint32_t OpacityAlpha(int opacity) { return (static_cast<uint32_t>(opacity) * 255u / 100u) & 0xFFu; }
// Alpha byte of the outline: outline opacity scaled by text opacity in single precision.
uint32_t OutlineAlpha(int outlineOpacity, int textOpacity);
