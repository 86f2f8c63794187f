// The layout rules that rendering, the settings dialog and the render benchmark share:
// the logical font of a style, the flags of its string format, and the size that a
// measured text gives its texture, or a source's base size.
#pragma once

#include <windows.h>

#include "vandrel/settings/source_settings.h"

// Width and height of a texture in pixels.
struct TextureSize {
    int cx = 0, cy = 0;
};

// No side of a texture or of a base size is smaller.
constexpr int kLeastTextureSide = 32;
// The largest texture side graphics hardware accepts.
constexpr int kMaxTextureSide = 16384;
// The most pixels one texture may have: the largest text box the settings dialog offers,
// 8192 x 8192 (or 16384 x 4096), 256 MiB. A texture of 16384 x 16384 would be 1 GiB,
// held twice (the buffer and the host's copy) and cleared, drawn and uploaded again on
// every rebuild, that is on every report of the player.
constexpr long long kMaxTexturePixels = 1LL << 26;

// The face used when a style's own cannot be had.
constexpr const wchar_t *fallbackFace = L"Arial";

// The logical font of a style with the face `face` (cut to 31 characters): height
// fontSize in pixels, weight 700 when bold (else the default), italic, underline and
// antialiased quality; everything else 0.
LOGFONTW FontDescription(const SourceSettings &style, const wchar_t *face);

// The string format flags of the text: NoFitBlackBox and MeasureTrailingSpaces (0x804),
// for vertical text with DirectionVertical and DirectionRightToLeft too (0x807), so
// columns follow each other from right to left.
INT TextFormatFlags(bool vertical);

// A box that grows with its text also holds the outline: it grows by outlineSize in both
// directions when the style has one.
void GrowByOutline(const SourceSettings &style, float &w, float &h);

// A text is at least fontSize across its lines: the width of vertical text, the height
// of horizontal text is raised to it. True when it was.
bool RaiseToFontSize(const SourceSettings &style, float &w, float &h);

// The texture size that a measured box of w x h asks for: the box raised to the font
// size (w and h keep the raised value, the text is painted in it), each side truncated
// after adding 0.0001; then the extents (the size of a wrapped text area, the least
// size of another), even numbers, at least leastTextureSide. In 64 bits, so an odd
// extent next to the int limit still grows by one.
struct AskedSize {
    long long cx, cy;
};
AskedSize AskedTextureSize(const SourceSettings &style, float &w, float &h);

// The asked size held to what a texture may be: no side beyond maxTextureSide, no more
// pixels than maxTexturePixels. What is given up is the end of the text: the bottom of
// horizontal lines, the left of vertical columns (which run from right to left).
TextureSize TextureSizeWithin(const AskedSize &asked, bool vertical);

// The base size of a source whose text box grows with its text, for a measured box of
// w x h: grown by the outline, at least fontSize across the lines, at least
// leastTextureSide either way; not rounded.
void BaseSize(const SourceSettings &style, float w, float h, float &cx, float &cy);
