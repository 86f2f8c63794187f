// Drawing a source's texture every frame, and the scroll offset's advance between
// frames.
#include "vandrel/render/frame.h"

#include <cmath>

SamplerInfo ScrollSamplerInfo() {
    SamplerInfo info{};
    info.addressU = GS_ADDRESS_REPEAT;
    info.addressV = GS_ADDRESS_REPEAT;
    return info;
}

SamplerInfo PointSamplerInfo() {
    SamplerInfo info{};
    info.filter = GS_FILTER_POINT;
    info.maxAnisotropy = 16;
    return info;
}

namespace {

// Takes whole turns off until the offset lies within [-1, 1]: above 1 it comes back to
// (0, 1], below -1 to [-1, 0). One fmod gives exactly what subtracting 1 at a time
// gives, and also ends for offsets so large that a float no longer changes by 1 (a
// huge speed or a long pause), where the subtraction would spin for ever.
float WrapScrollValue(float value) {
    if (value > 1.0f) {
        value = std::fmod(value, 1.0f);
        if (value == 0.0f) value = 1.0f;
    } else if (value < -1.0f) {
        value = std::fmod(value, 1.0f);
        if (value == 0.0f) value = -1.0f;
    }
    return value;
}

}  // namespace

float AdvanceScroll(float scrollValue, int scrollSpeed, bool vertical, TextureSize size, float seconds) {
    float d = static_cast<float>(size.cx);
    if (vertical) d = static_cast<float>(size.cy) * -1.0f;
    return WrapScrollValue((static_cast<float>(scrollSpeed) * seconds) / d + scrollValue);
}

void DrawTexture(Texture *texture, TextureSize textureSize, const SourceSettings &v, const FrameMotion &motion,
                 SamplerState *&pointSampler, SamplerState *scrollSampler, const Vect2 &pos, const Vect2 &size,
                 const SungFrame *sung) {
    if (!texture) return;

    const float sx = size.x / v.baseSizeCX, sy = size.y / v.baseSizeCY;
    const float drawnWidth = static_cast<float>(textureSize.cx) * sx;
    const float drawnHeight = static_cast<float>(textureSize.cy) * sy;

    const bool clip = v.useTextExtents && !v.wrap;
    if (v.useTextExtents) {
        const float ew = static_cast<float>(static_cast<uint32_t>(v.extentWidth)) * sx;
        const float eh = static_cast<float>(static_cast<uint32_t>(v.extentHeight)) * sy;
        if (motion.showExtentTime > 0.0f) {
            // The box goes under the text, drawn with the host's own shaders.
            Shader *a = GS->GetCurrentShaderA();
            Shader *b = GS->GetCurrentShaderB();
            GS->DrawRect(pos, Vect2(ew, eh));
            GS->LoadShaderB(b);
            GS->LoadShaderA(a);
        }
        if (clip) {
            XRect rect{static_cast<int>(pos.x), static_cast<int>(pos.y), static_cast<int>(ew), static_cast<int>(eh)};
            GS->SetClipRect(&rect);
        }
    }

    if (v.pointFiltering) {
        if (!pointSampler) pointSampler = GS->CreateSampler(PointSamplerInfo());
        GS->LoadSampler(pointSampler, 0);
    }

    // renderOpacity 100 gives 254.99999999999997, so alpha 0xFE.
    const uint32_t alpha = static_cast<uint32_t>(motion.renderOpacity * 2.55);
    const uint32_t color = (alpha << 24) | 0xFFFFFFu;
    const float x2 = pos.x + drawnWidth, y2 = pos.y + drawnHeight;
    if (v.scrollSpeed != 0) {
        const float s = motion.scrollValue;
        GS->LoadSampler(scrollSampler, 0);
        if (v.vertical)
            GS->DrawSpriteRegion(texture, color, pos.x, pos.y, x2, y2, 0.0f, s, 1.0f, s + 1.0f);
        else
            GS->DrawSpriteRegion(texture, color, pos.x, pos.y, x2, y2, s, 0.0f, s + 1.0f, 1.0f);
    } else {
        GS->DrawSprite(texture, color, pos.x, pos.y, x2, y2);
        if (sung) DrawSungRegions(*sung->layer, sung->nowMs, color, pos.x, pos.y, x2, y2);
    }

    if (v.pointFiltering) GS->LoadSampler(nullptr, 0);
    if (clip) GS->SetClipRect(nullptr);
}
