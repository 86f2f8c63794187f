// The per-frame operations of the source: rebuild when something changed, advance the
// scroll offset and the extents box's count-down, and draw the texture.
//
// Setters run on other threads than these. A rebuild copies the settings under
// settingsLock and renders outside it; a frame draws with the settings in place while
// it holds the lock, as its few graphics calls take less than a copy of the texts. The
// texture, its size, the samplers, the file watch and the rebuild cache belong to the
// frame thread alone, and so do the inputs of the texture shown and the cross-fade.
// Pixels drawn ahead on the status window thread come across under the lock as one
// pointer, and their buffers go back the same way; the upload is outside the lock.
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

bool FillsShownWords(const SourceSettings &settings, const std::vector<KaraokeWord> &words, const String &wordsText) {
    return settings.mode == 0 && KaraokeApplies(settings) && !words.empty() && scmpi(wordsText, settings.text) == 0;
}

void PlayerStatusSource::CopyForRebuild(SourceSettings &settings, std::vector<KaraokeWord> &words, String &next) const {
    std::lock_guard<std::mutex> hold(settingsLock);
    settings = *this;
    next = nextText;
    if (FillsShownWords(*this, shownWords, shownWordsText)) words = shownWords;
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

void PlayerStatusSource::UpdateTexture() { Rebuild(false); }

bool PlayerStatusSource::UpdateTextureUnlessShown() { return Rebuild(true); }

std::unique_ptr<DrawnAhead> PlayerStatusSource::TakeDrawnAhead(const RebuildInputs &inputs) {
    std::unique_ptr<DrawnAhead> taken;
    std::lock_guard<std::mutex> hold(settingsLock);
    if (drawnAhead && SameInputs(drawnAhead->inputs, inputs)) taken.swap(drawnAhead);
    return taken;
}

bool PlayerStatusSource::Rebuild(bool unlessShown) {
    RebuildInputs inputs;
    String next;
    CopyForRebuild(inputs.settings, inputs.words, next);
    inputs.text = WithNextLine(inputs.settings, TextToShow(inputs.settings), next, inputs.nextFrom);
    const bool known = texture && shownInputsKnown;
    if (unlessShown && known && SameInputs(inputs, shownInputs)) return true;
    // The pixels of these inputs drawn ahead, when they are: then this frame only uploads.
    std::unique_ptr<DrawnAhead> ahead = TakeDrawnAhead(inputs);
    const bool fades = inputs.settings.fadeMs > 0 && known && !SameText(inputs.text, shownInputs.text);
    shownInputsKnown = false;  // until this rebuild has drawn

    // A fade keeps the texture shown and its fill, to fade them out: the new pixels go
    // into a texture that shows no more, or a new one, and a fill of their own.
    OwnedTexture target;
    SungLayer shownSung;
    if (fades) {
        if (fade.spare.texture)
            target = std::move(fade.spare);
        else if (!fade.clock.running)
            target = std::move(fade.outgoing);
        shownSung = std::move(sungLayer);
        sungLayer = SungLayer();
    }
    Texture *const into = fades ? target.texture.get() : texture;
    // The text is held to what a player may send; a file's text to the same.
    const ShownTexture shown{into, fades ? target.size : textureSize, lastCutWarning};
    RenderedText rendered =
        ahead ? UploadRebuild(inputs.settings, ahead->drawn, ahead->pixels, ahead->sungPixels, shown, &sungLayer)
              : RebuildTexture(inputs.settings, inputs.text, STATUS_TEXT_MAX_CHARS, shown, rebuildCache,
                               {&inputs.words, &sungLayer}, inputs.nextFrom);
    lastCutWarning = rendered.shown.cutWarning;
    displayText = std::move(rendered.displayText);
    if (!fades) {
        // The texture first: the one shown may be gone already.
        texture = rendered.shown.texture;
        textureSize = rendered.shown.size;
    } else if (!rendered.drawn) {
        fade.Retire(std::move(target));
        sungLayer = std::move(shownSung);
        return true;
    } else {
        // The target is the texture shown now, or the rebuild deleted it when it made one
        // of another size.
        target.texture.release();
        StartFade(rendered.shown, inputs.settings.fadeMs, std::move(shownSung));
    }
    // The buffers of the pixels drawn ahead go back to the drawing thread, which frees
    // them: the frame only uploads.
    if (ahead) {
        std::lock_guard<std::mutex> hold(settingsLock);
        spentAhead.swap(ahead);
    }
    // Shown as these inputs only when all of it was made: a fill that is missing is
    // tried again.
    if (rendered.drawn && texture && rendered.complete) {
        shownInputs = std::move(inputs);
        shownInputsKnown = true;
    }
    return !rendered.drawn || rendered.complete;
}

void PlayerStatusSource::StartFade(const ShownTexture &incoming, int fadeMs, SungLayer &&shownSung) {
    // What shows: the texture shown with its fill, and during a fade the outgoing ones
    // too. The new fade starts from the one that shows more, at the opacity it shows.
    OwnedTexture shown{std::unique_ptr<Texture>(texture), textureSize};
    texture = nullptr;
    float from = 1.0f;
    if (fade.clock.running && fade.clock.Outgoing() > fade.clock.Incoming()) {
        from = fade.clock.Outgoing();
        fade.Retire(std::move(shown));
        shown = std::move(fade.outgoing);
    } else {
        if (fade.clock.running) from = fade.clock.Incoming();
        fade.Retire(std::move(fade.outgoing));
        fade.outgoingSung = std::move(shownSung);
    }
    fade.outgoing = std::move(shown);
    fade.clock.Start(fadeMs, from);
    texture = incoming.texture;
    textureSize = incoming.size;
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
        // A rebuild that fails (out of memory), or makes its texture without all of its
        // fill, keeps what it had and is tried again on the next frame.
        bool complete = true;
        if (rebuild && (!RunFenced([&] { complete = UpdateTextureUnlessShown(); }) || !complete)) {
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
        fade.clock.Advance(seconds);
    });
}

void PlayerStatusSource::Render(const Vect2 &pos, const Vect2 &size) {
    RunFenced([&] {
        const bool fading = fade.clock.running && fade.outgoing.texture;
        if (!texture && !fading) return;
        std::lock_guard<std::mutex> hold(settingsLock);
        FrameMotion motion{scrollValue, showExtentTime, renderOpacity};
        const bool fills = KaraokeApplies(*this);
        if (fading) {
            // The outgoing texture with its fill under the incoming one, the extents box
            // under both.
            motion.fade = fade.clock.Outgoing();
            const SungFrame outgoingSung{&fade.outgoingSung, estimate.NowMs()};
            DrawTexture(fade.outgoing.texture.get(), fade.outgoing.size, *this, motion, pointSampler, scrollSampler,
                        pos, size, fade.outgoingSung.Active() && fills ? &outgoingSung : nullptr);
            motion.showExtentTime = 0.0f;
        }
        motion.fade = fade.clock.Incoming();
        const SungFrame sung{&sungLayer, estimate.NowMs()};
        DrawTexture(texture, textureSize, *this, motion, pointSampler, scrollSampler, pos, size,
                    sungLayer.Active() && fills ? &sung : nullptr);
    });
}
