// How a style's opacity settings become alpha bytes.
#pragma once

#include <cstdint>

// Alpha byte of an opacity percentage: opacity × 255 / 100, unsigned, truncated, low byte.
inline uint32_t OpacityAlpha(int opacity) { return (static_cast<uint32_t>(opacity) * 255u / 100u) & 0xFFu; }
// Alpha byte of the outline: outline opacity scaled by text opacity in single precision.
uint32_t OutlineAlpha(int outlineOpacity, int textOpacity);
