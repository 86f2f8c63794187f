// The per-frame operations of the source: rebuild when something changed, advance the
// scroll offset and the extents box's count-down, and draw the texture.
//
// Setters run on other threads than these. A rebuild copies the settings under
// settingsLock and renders outside it; a frame draws with the settings in place while
// it holds the lock, as its few graphics calls take less than a copy of the texts. The
// texture, its size, the samplers, the file watch and the rebuild cache belong to the
// frame thread alone.
#include "vandrel/source/player_status_source.h"

#include <utility>

#include "vandrel/render/frame.h"
#include "vandrel/render/text_texture.h"
#include "sdk/player_protocol.h"
#include "win32/exception_fence.h"

namespace {

const wchar_t kWarnFile[] =
    L"TextSource::UpdateTexture: could not open specified file (invalid file name or access violation)";

}  // namespace

SourceSettings PlayerStatusSource::CurrentSettings() const {
    std::lock_guard<std::mutex> hold(settingsLock);
    return *this;
}

void PlayerStatusSource::CopyForRebuild(SourceSettings &settings, std::vector<KaraokeWord> &words) const {
    std::lock_guard<std::mutex> hold(settingsLock);
    settings = *this;
    // The words of the line shown, while it is the text shown and the fill applies.
    if (mode == 0 && KaraokeApplies(*this) && !shownWords.empty() && scmpi(shownWordsText, text) == 0)
        words = shownWords;
}

String PlayerStatusSource::TextToShow(const SourceSettings &settings) {
    if (monitoringFile) {
        OSMonitorFileDestroy(fileMonitor);
        fileMonitor = nullptr;
        monitoringFile = false;
    }
    if (settings.mode == 0) return settings.text;
    if (settings.mode != 1 || !settings.file.IsValid()) return String(L"");
    String content;
    XFile input;
    if (input.Open(settings.file, XFILE_READ | XFILE_SHARED, XFILE_OPENEXISTING)) {
        input.ReadFileToString(content);
    } else {
        content = L"";
        AppWarning(kWarnFile);
    }
    // Watched even when it could not be opened, so that its appearance triggers a rebuild.
    fileMonitor = OSMonitorFileStart(String(settings.file), false);
    monitoringFile = fileMonitor != nullptr;
    return content;
}

void PlayerStatusSource::UpdateTexture() {
    SourceSettings settings;
    std::vector<KaraokeWord> words;
    CopyForRebuild(settings, words);
    // The text is held to what a player may send; a file's text to the same.
    RenderedText rendered = RebuildTexture(settings, TextToShow(settings), STATUS_TEXT_MAX_CHARS,
                                           {texture, textureSize, lastCutWarning}, rebuildCache, {&words, &sungLayer});
    // The texture first: the one shown may be gone already.
    texture = rendered.shown.texture;
    textureSize = rendered.shown.size;
    lastCutWarning = rendered.shown.cutWarning;
    displayText = std::move(rendered.displayText);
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
        estimate.Advance(seconds);
    });
}

void PlayerStatusSource::Render(const Vect2 &pos, const Vect2 &size) {
    RunFenced([&] {
        if (!texture) return;
        std::lock_guard<std::mutex> hold(settingsLock);
        const SungFrame sung{&sungLayer, estimate.NowMs()};
        DrawTexture(texture, textureSize, *this, {scrollValue, showExtentTime, renderOpacity}, pointSampler,
                    scrollSampler, pos, size, sungLayer.Active() && KaraokeApplies(*this) ? &sung : nullptr);
    });
}
