// PlayerStatusSource: the scene source that shows what the player plug-in reports
// (its title, its playback time, or the line of a timed text for the position) as
// styled text. Setters and the status window only store values and set `dirty`; the
// next frame rebuilds the texture once, however many changes came in between.
#pragma once

#include <cstdint>
#include <mutex>

#include "host/obsapi.h"
#include "vandrel/lyrics/timed_text.h"
#include "vandrel/render/rebuild_cache.h"
#include "vandrel/render/text_layout.h"
#include "vandrel/render/text_style.h"
#include "vandrel/status/status_target.h"

class PlayerStatusSource : public StatusTarget {
public:
    explicit PlayerStatusSource(XElement *data);
    ~PlayerStatusSource() override;
    PlayerStatusSource(const PlayerStatusSource &) = delete;
    PlayerStatusSource &operator=(const PlayerStatusSource &) = delete;

    void PrepareFrame() override;
    void Tick(float seconds) override;
    void Render(const Vect2 &pos, const Vect2 &size) override;
    Vect2 GetSize() const override;
    void ReloadSettings() override;
    void SetFloat(CTSTR name, float value) override;
    void SetInt(CTSTR name, int value) override;
    void SetString(CTSTR name, CTSTR value) override;

    // What the status window does for the player (status_target.h).
    void ShowPlayerText(const wchar_t *text) override;
    void ReplaceCues(vandrel::CueList &&next) override;
    void ShowCueFor(int32_t positionMs) override;

    // Renders the text and style settings into `texture` (PrepareFrame calls it when
    // `dirty` was set), through render/text_texture.h.
    void UpdateTexture();
    // A copy of the settings and texts a rebuild reads, taken under settingsLock.
    TextStyle CurrentStyle() const;

    // Every member starts as 0, false, null or empty (the settings are read by the
    // constructor's ReloadSettings); renderOpacity is 100, and nothing changes it.
    bool dirty = false;
    String displayText;
    Texture *texture = nullptr;
    float scrollValue = 0.0f;
    float showExtentTime = 0.0f;
    int mode = 0;
    String text;
    String file;
    String font;
    int fontSize = 0;
    uint32_t color = 0;
    int textOpacity = 0;
    int renderOpacity = 100;
    int scrollSpeed = 0;
    bool bold = false, italic = false, underline = false, vertical = false;
    int backgroundOpacity = 0;
    uint32_t backgroundColor = 0;
    bool useOutline = false;
    float outlineSize = 0.0f;
    uint32_t outlineColor = 0;
    int outlineOpacity = 0;
    bool useTextExtents = false;
    int extentWidth = 0, extentHeight = 0;
    bool wrap = false, scrollMode = false;
    int align = 0;
    float baseSizeCX = 0.0f, baseSizeCY = 0.0f;
    TextureSize textureSize;
    bool pointFiltering = false;
    bool monitoringFile = false;
    OSFileChangeData *fileMonitor = nullptr;
    SamplerState *pointSampler = nullptr;
    SamplerState *scrollSampler = nullptr;
    XElement *data;
    HWND statusWindow = nullptr;
    int msgtype = 0;
    vandrel::CueList cues;

    // Guards the settings and texts between the threads that change them (host,
    // settings dialog, status window) and the thread that rebuilds: writers hold it
    // while they store, a rebuild only while it copies what it reads.
    mutable std::mutex settingsLock;

    // A hash of the last text that was too large for one texture (what was laid out of
    // it, its length and the size it asked for), so that the frame thread warns once
    // per such text and not on every rebuild of it; 0 before the first.
    size_t lastCutWarning = 0;

    // Whether a position shows the lines of every cue of the time it picks, joined by
    // a line feed (an original with its translation), instead of the first alone.
    bool bilingual = false;

    // The cue of `cues` whose line a position showed last, and whether with the
    // bilingual lines: a position shows a line only when it picks another cue (or
    // the setting changed since).
    static constexpr size_t kNoCueShown = SIZE_MAX;
    size_t shownCue = kNoCueShown;
    bool shownBilingual = false;

    // What one rebuild leaves for the next to reuse (rebuild_cache.h); the frame
    // thread's alone, like the texture. Its GDI+ objects go with the source.
    RebuildCache rebuildCache;

private:
    // What ReloadSettings does, for the constructor too. Everything that can fail
    // (running out of memory) happens before the source changes: a failed reload
    // leaves it as it was.
    void Reload();
};
