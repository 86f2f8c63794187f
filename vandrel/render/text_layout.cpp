// The layout rules shared by rendering, the settings dialog and the render benchmark.
#include "vandrel/render/text_layout.h"

#include <algorithm>

#include "win32/gdi_owners.h"

namespace {

// A measured size as an integer: truncated toward zero, and far beyond any texture side
// (or not a number) as the most an int keeps safely.
int Truncate(float value) {
    const float limit = 1073741824.0f;  // 2^30
    // A NaN fails both comparisons, so it never reaches the cast, which would be undefined, and
    // comes out below as +2^30.
    if (value > -limit && value < limit) return static_cast<int>(value);
    return value < 0.0f ? -static_cast<int>(limit) : static_cast<int>(limit);
}

}  // namespace

LOGFONTW FontDescription(const SourceSettings &style, const wchar_t *face) {
    // Zeroed as a whole because MakeDrawingFont compares two descriptions with memcmp: stray bytes
    // behind the face name would make equal fonts look different.
    LOGFONTW lf{};
    // A positive height asks GDI for the cell height, internal leading included; a negative one
    // would mean the character height.
    lf.lfHeight = style.fontSize;
    lf.lfWeight = style.bold ? FW_BOLD : 0;
    lf.lfItalic = style.italic;
    lf.lfUnderline = style.underline;
    lf.lfQuality = ANTIALIASED_QUALITY;
    if (face) scpy_n(lf.lfFaceName, face, 31);
    return lf;
}

INT TextFormatFlags(bool vertical) {
    using namespace Gdiplus;
    const INT horizontal = StringFormatFlagsNoFitBlackBox | StringFormatFlagsMeasureTrailingSpaces;            // 0x804
    return vertical ? horizontal | StringFormatFlagsDirectionRightToLeft | StringFormatFlagsDirectionVertical  // 0x807
                    : horizontal;
}

void GrowByOutline(const SourceSettings &style, float &w, float &h) {
    if (!style.useOutline) return;
    // The stroke is centred on the contours and sticks out by half of outlineSize on each side,
    // hence one whole outlineSize per direction.
    w += style.outlineSize;
    h += style.outlineSize;
}

bool RaiseToFontSize(const SourceSettings &style, float &w, float &h) {
    float &across = style.vertical ? w : h;
    const float least = static_cast<float>(style.fontSize);
    if (!(least > across)) return false;
    across = least;
    return true;
}

AskedSize AskedTextureSize(const SourceSettings &style, float &w, float &h) {
    const bool raised = RaiseToFontSize(style, w, h);
    // The small addition keeps a side measured just short of a whole number from losing a pixel:
    // 47.99995 gives 48, not 47.
    AskedSize asked{Truncate(w + 0.0001f), Truncate(h + 0.0001f)};
    // Taken from the integer again, since a float cannot hold every int above 2^24 and Truncate
    // caps at 2^30.
    if (raised) (style.vertical ? asked.cx : asked.cy) = style.fontSize;
    if (style.useTextExtents) {
        if (style.wrap) {
            asked.cx = style.extentWidth;
            asked.cy = style.extentHeight;
        } else {
            if (style.extentWidth > asked.cx) asked.cx = style.extentWidth;
            if (style.extentHeight > asked.cy) asked.cy = style.extentHeight;
        }
    }
    if (asked.cx & 1) ++asked.cx;
    if (asked.cy & 1) ++asked.cy;
    // Comes after the rounding and keeps the sides even, as 32 is even; an extent of 0 or below
    // also ends here.
    if (asked.cx < kLeastTextureSide) asked.cx = kLeastTextureSide;
    if (asked.cy < kLeastTextureSide) asked.cy = kLeastTextureSide;
    return asked;
}

TextureSize TextureSizeWithin(const AskedSize &asked, bool vertical) {
    TextureSize size;
    size.cx = static_cast<int>(std::min<long long>(asked.cx, kMaxTextureSide));
    size.cy = static_cast<int>(std::min<long long>(asked.cy, kMaxTextureSide));
    if (static_cast<long long>(size.cx) * size.cy > kMaxTexturePixels) {
        // The other side stays whole, and rounding down to an even number cannot pass the limit
        // again: horizontal 10300 x 10300 becomes 10300 x 6514 (67108864 / 10300 = 6515, made
        // even).
        if (vertical)
            size.cx = static_cast<int>(kMaxTexturePixels / size.cy) & ~1;
        else
            size.cy = static_cast<int>(kMaxTexturePixels / size.cx) & ~1;
    }
    return size;
}

void BaseSize(const SourceSettings &style, float w, float h, float &cx, float &cy) {
    // The outline counts towards the font size: with fontSize 48, a height of 46 and an outline of
    // 4 give 50; raising first would give 52.
    GrowByOutline(style, w, h);
    RaiseToFontSize(style, w, h);
    const float least = static_cast<float>(kLeastTextureSide);
    cx = w > least ? w : least;
    cy = h > least ? h : least;
}
