// The per-frame operations of the source: rebuild when something changed, advance the
// scroll offset and the extents box's count-down, and draw the texture.
//
// Setters run on other threads than these. What they write is read here under
// settingsLock, only long enough to copy it; the drawing happens outside the lock. The
// texture, its size, the samplers and the file watch belong to the frame thread alone.
#include "vandrel/source/player_status_source.h"

#include <cmath>

#include "win32/exception_fence.h"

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

void PlayerStatusSource::PrepareFrame() {
    RunFenced([&] {
        // Polled outside the lock: the watch is the frame thread's own.
        const bool fileChanged = monitoringFile && OSFileHasChanged(fileMonitor);
        bool rebuild;
        {
            std::lock_guard<std::mutex> hold(settingsLock);
            if (fileChanged) dirty = true;
            rebuild = dirty;
            dirty = false;  // a change during the rebuild sets it again for the next frame
        }
        // A rebuild that fails (out of memory) keeps the texture it had and is tried
        // again on the next frame.
        if (rebuild && !RunFenced([&] { UpdateTexture(); })) {
            std::lock_guard<std::mutex> hold(settingsLock);
            dirty = true;
        }
    });
}

void PlayerStatusSource::Tick(float seconds) {
    RunFenced([&] {
        std::lock_guard<std::mutex> hold(settingsLock);
        if (scrollSpeed != 0 && texture) {
            float d = static_cast<float>(textureSize.cx);
            if (vertical) d = static_cast<float>(textureSize.cy) * -1.0f;
            scrollValue = (static_cast<float>(scrollSpeed) * seconds) / d + scrollValue;
            scrollValue = WrapScrollValue(scrollValue);
        }
        if (showExtentTime > 0.0f) showExtentTime -= seconds;
    });
}

void PlayerStatusSource::Render(const Vect2 &pos, const Vect2 &size) {
    RunFenced([&] { Draw(pos, size); });
}

void PlayerStatusSource::Draw(const Vect2 &pos, const Vect2 &size) {
    if (!texture) return;

    struct {
        int scrollSpeed;
        bool vertical, useTextExtents, wrap, pointFiltering;
        int extentWidth, extentHeight;
        float baseSizeCX, baseSizeCY, scrollValue, showExtentTime;
    } v;
    {
        std::lock_guard<std::mutex> hold(settingsLock);
        v = {scrollSpeed, vertical, useTextExtents, wrap, pointFiltering, extentWidth, extentHeight,
             baseSizeCX, baseSizeCY, scrollValue, showExtentTime};
    }

    const float sx = size.x / v.baseSizeCX, sy = size.y / v.baseSizeCY;
    const float drawnWidth = static_cast<float>(textureSize.cx) * sx;
    const float drawnHeight = static_cast<float>(textureSize.cy) * sy;

    const bool clip = v.useTextExtents && !v.wrap;
    if (v.useTextExtents) {
        const float ew = static_cast<float>(static_cast<uint32_t>(v.extentWidth)) * sx;
        const float eh = static_cast<float>(static_cast<uint32_t>(v.extentHeight)) * sy;
        if (v.showExtentTime > 0.0f) {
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
    const uint32_t alpha = static_cast<uint32_t>(renderOpacity * 2.55);
    const uint32_t color = (alpha << 24) | 0xFFFFFFu;
    const float x2 = pos.x + drawnWidth, y2 = pos.y + drawnHeight;
    if (v.scrollSpeed != 0) {
        const float s = v.scrollValue;
        GS->LoadSampler(scrollSampler, 0);
        if (v.vertical) GS->DrawSpriteRegion(texture, color, pos.x, pos.y, x2, y2, 0.0f, s, 1.0f, s + 1.0f);
        else GS->DrawSpriteRegion(texture, color, pos.x, pos.y, x2, y2, s, 0.0f, s + 1.0f, 1.0f);
    } else {
        GS->DrawSprite(texture, color, pos.x, pos.y, x2, y2);
    }

    if (v.pointFiltering) GS->LoadSampler(nullptr, 0);
    if (clip) GS->SetClipRect(nullptr);
}
