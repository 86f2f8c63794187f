// The per-frame operations of the source: rebuild when something changed, advance the
// scroll offset and the extents box's count-down, and draw the texture.
//
// Setters run on other threads than these. What they write is read here under
// settingsLock, only long enough to copy it; the rendering happens outside the lock.
// The texture, its size, the samplers, the file watch and the rebuild cache belong to
// the frame thread alone.
#include "vandrel/source/player_status_source.h"

#include "vandrel/render/frame.h"
#include "vandrel/render/text_texture.h"
#include "vandrel/source/settings.h"
#include "win32/exception_fence.h"

namespace {

// Copies the source's value of a setting into `to` when `to` has a slot for it.
template <class Style>
void CopySetting(const PlayerStatusSource &from, const SettingSlot<PlayerStatusSource> &member,
                 const SettingSlot<Style> &slot, Style &to) {
    if (slot.text)
        to.*slot.text = from.*member.text;
    else if (slot.number)
        to.*slot.number = from.*member.number;
    else if (slot.color)
        to.*slot.color = from.*member.color;
    else if (slot.flag)
        to.*slot.flag = from.*member.flag;
    else if (slot.real)
        to.*slot.real = from.*member.real;
}

}  // namespace

TextStyle PlayerStatusSource::CurrentStyle() const {
    TextStyle style;
    std::lock_guard<std::mutex> hold(settingsLock);
    for (const SettingRow &row : AllSettings()) CopySetting(*this, row.member, row.style, style);
    return style;
}

void PlayerStatusSource::UpdateTexture() {
    RebuildTexture(CurrentStyle(),
                   {displayText, texture, textureSize, monitoringFile, fileMonitor, lastCutWarning, rebuildCache});
}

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
        if (scrollSpeed != 0 && texture)
            scrollValue = AdvanceScroll(scrollValue, scrollSpeed, vertical, textureSize, seconds);
        if (showExtentTime > 0.0f) showExtentTime -= seconds;
    });
}

void PlayerStatusSource::Render(const Vect2 &pos, const Vect2 &size) {
    RunFenced([&] {
        if (!texture) return;
        FrameStyle frame;
        {
            std::lock_guard<std::mutex> hold(settingsLock);
            for (const SettingRow &row : AllSettings()) CopySetting(*this, row.member, row.frame, frame);
            frame.scrollValue = scrollValue;
            frame.showExtentTime = showExtentTime;
        }
        frame.renderOpacity = renderOpacity;
        DrawTexture(texture, textureSize, frame, pointSampler, scrollSampler, pos, size);
    });
}
