// PlayerStatusSource: the scene source that shows what the player plug-in reports
// (its title, its playback time, or the line of a timed text for the position) as
// styled text. Setters and the status window only store values and set `dirty`; the
// next frame rebuilds the texture once, however many changes came in between.
//
// Its stored settings are its SourceSettings base, so that its code names a setting as
// a member of its own: one value, which ReloadSettings and the setters change under
// settingsLock (through the settings table), a rebuild copies whole and a frame reads
// in place under the lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/obsapi.h"
#include "vandrel/lyrics/position_estimate.h"
#include "vandrel/lyrics/timed_text.h"
#include "vandrel/render/drawn_ahead.h"
#include "vandrel/render/fade.h"
#include "vandrel/render/rebuild_cache.h"
#include "vandrel/render/rebuild_inputs.h"
#include "vandrel/render/sung_layer.h"
#include "vandrel/render/text_layout.h"
#include "vandrel/render/text_texture.h"
#include "vandrel/settings/source_settings.h"
#include "vandrel/status/status_target.h"

// Whether a rebuild fills `words`, the words of the line shown, which are of
// `wordsText`: while that is the text shown and the fill applies.
bool FillsShownWords(const SourceSettings &settings, const std::vector<KaraokeWord> &words, const String &wordsText);

class PlayerStatusSource : public StatusTarget, public SourceSettings {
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
    vandrel::LegacyEncoding LyricsEncoding() const override;

    // Renders the text to show into `texture`: the settings copied, the text to show
    // read, and the rebuild of render/text_texture.h, whose result the source keeps.
    // A change of the text shown with fadeMs set starts a cross-fade (render/fade.h).
    void UpdateTexture();
    // What PrepareFrame runs when `dirty` was set: UpdateTexture, unless the inputs
    // (rebuild_inputs.h) are those of the texture shown; then nothing is drawn. False
    // when the texture was drawn but not all of its fill could be made: the inputs are
    // not recorded as shown, and the next frame tries again.
    bool UpdateTextureUnlessShown();
    // A copy of the settings, taken under settingsLock.
    SourceSettings CurrentSettings() const;
    // The same with the words of the karaoke fill and the next line, for a rebuild.
    void CopyForRebuild(SourceSettings &settings, std::vector<KaraokeWord> &words, String &next) const;

    // How long before the next line's time its pixels are drawn ahead.
    static constexpr int32_t kDrawAheadMs = 1000;

    // Every member starts as 0, false, null or empty (the settings are read by the
    // constructor's ReloadSettings); renderOpacity is 100, and nothing changes it.
    bool dirty = false;
    String displayText;  // the text of the texture, as the last rebuild laid it out
    Texture *texture = nullptr;
    float scrollValue = 0.0f;
    float showExtentTime = 0.0f;
    int renderOpacity = 100;
    TextureSize textureSize;
    // The watch on the file shown in file mode, started by each rebuild that reads it.
    bool monitoringFile = false;
    OSFileChangeData *fileMonitor = nullptr;
    SamplerState *pointSampler = nullptr;
    SamplerState *scrollSampler = nullptr;
    XElement *data;
    HWND statusWindow = nullptr;
    vandrel::CueList cues;

    // Guards the settings and texts between the threads that change them (host,
    // settings dialog, status window) and the thread that rebuilds: writers hold it
    // while they store, a rebuild only while it copies what it reads.
    mutable std::mutex settingsLock;

    // A hash of the last text that was too large for one texture (what was laid out of
    // it, its length and the size it asked for), so that the frame thread warns once
    // per such text and not on every rebuild of it; 0 before the first.
    size_t lastCutWarning = 0;

    // The cue of `cues` whose line a position showed last, and whether with the
    // bilingual lines: a position shows a line only when it picks another cue (or
    // the setting changed since).
    static constexpr size_t kNoCueShown = SIZE_MAX;
    size_t shownCue = kNoCueShown;
    bool shownBilingual = false;
    // Where the player is between its reports, with the lyrics offset applied: what a
    // karaoke fill follows. Reported by ShowCueFor, advanced by Tick, under the lock.
    vandrel::PositionEstimate estimate;

    // The words of the line a position showed, for the karaoke fill, and the text they
    // are of: a rebuild fills them while that text is the one it shows. Under the lock.
    std::vector<KaraokeWord> shownWords;
    String shownWordsText;
    // The fill the last rebuild made (sung_layer.h); the frame thread's alone.
    SungLayer sungLayer;

    // What one rebuild leaves for the next to reuse (rebuild_cache.h); the frame
    // thread's alone, like the texture. Its GDI+ objects go with the source.
    RebuildCache rebuildCache;

    // What the status window thread draws the next line ahead with (ShowCueFor, which
    // runs on one thread at a time): its own, as the rebuild cache is the frame thread's.
    // It draws without the lock and takes nothing else while it holds it, so no order
    // of locks can form. Declared before the pixels drawn
    // with it, so that its GDI+ reference goes after them.
    RebuildCache aheadCache;
    // The pixels of the next line, drawn ahead on the status window thread when its time
    // is near and taken by the rebuild whose inputs they are of (null: none). Handed
    // across under the lock: the drawing thread stores them, the frame thread takes
    // them, each by a swap of the pointer.
    std::unique_ptr<DrawnAhead> drawnAhead;
    // Pixels drawn ahead that a rebuild has uploaded, handed back the same way for the
    // drawing thread to free at its next report (null: none).
    std::unique_ptr<DrawnAhead> spentAhead;
    // For tests: called on the drawing thread after the pixels are drawn ahead and
    // before they are handed over (none: nothing is called).
    void (*afterDrawingAhead)(PlayerStatusSource &source) = nullptr;

    // The text of the next later time of the cues after the line shown (a position
    // sets it with the line; any other text empties it), shown under the line with
    // nextLine on. Under the lock, like the text.
    String nextText;
    // The frame thread's alone: the inputs of the texture shown (valid once a rebuild
    // drew it), and the cross-fade with its textures.
    RebuildInputs shownInputs;
    bool shownInputsKnown = false;
    LineFade fade;

private:
    // What a position that picks a cue shows: its text, the next line under it and the
    // words the karaoke fill times in it.
    struct CueText {
        std::u16string picked, following;
        std::vector<KaraokeWord> words;
    };
    // Cue k's, with the bilingual setting as it is. Under the lock.
    void ComposeCue(size_t k, CueText &out) const;
    // When the cue of the next later time after `positionMs` starts within kDrawAheadMs,
    // draws the pixels that a rebuild will draw when a position picks it, unless they
    // are drawn already; on the thread of ShowCueFor, without the lock while it draws.
    void DrawNextLineAhead(int32_t positionMs);
    // Where a reported position shows the lyrics: with the offsets applied. Under the lock.
    int32_t LyricsPosition(int32_t reportedMs) const;
    // What ReloadSettings does, for the constructor too. Everything that can fail
    // (running out of memory) happens before the source changes: a failed reload
    // leaves it as it was.
    void Reload();
    // The text a rebuild shows: the text, or in file mode the content of the file,
    // which is watched from then on (a rebuild follows a change of it).
    String TextToShow(const SourceSettings &settings);
    bool Rebuild(bool unlessShown);
    // The pixels drawn ahead, when they are of `inputs` (null otherwise: they stay).
    std::unique_ptr<DrawnAhead> TakeDrawnAhead(const RebuildInputs &inputs);
    // The texture shown (and, during a fade, the one of the two that shows more) fades
    // out, `incoming` fades in; `shownSung` is the fill of the texture shown.
    void StartFade(const ShownTexture &incoming, int fadeMs, SungLayer &&shownSung);
    // Shows a text as the player's, with `following` as its next line (null: none) and
    // the words the karaoke fill times in it (none for a text the player sets): a
    // rebuild is asked for, and the text stored only when it differs.
    void ShowText(const wchar_t *text, const wchar_t *following, std::vector<KaraokeWord> words);
};
