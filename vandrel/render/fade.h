// The cross-fade of a change of the shown text: the texture shown before the change
// fades out while the new one fades in, over fadeMs of frame time. Only the frame
// thread reads or changes it.
#pragma once

#include <memory>

#include "host/obsapi.h"
#include "vandrel/render/sung_layer.h"
#include "vandrel/render/text_layout.h"

// A texture the source owns, with its pixel size.
struct OwnedTexture {
    std::unique_ptr<Texture> texture;
    TextureSize size;
};

// How far a fade is, and how visible each of its two textures is: the incoming one
// rises from 0 to 1 over the fade, the outgoing one falls from the opacity it showed
// when the fade began to 0.
struct FadeClock {
    float elapsed = 0.0f, duration = 0.0f;  // seconds
    float outgoingFrom = 1.0f;
    bool running = false;

    void Start(int fadeMs, float outgoingOpacity) {
        elapsed = 0.0f;
        duration = static_cast<float>(fadeMs) * 0.001f;
        outgoingFrom = outgoingOpacity;
        running = duration > 0.0f;
    }
    // Frame time passes; the fade ends once its whole duration has.
    void Advance(float seconds) {
        if (!running) return;
        elapsed += seconds;
        if (!(elapsed < duration)) running = false;
    }
    float Progress() const { return running ? elapsed / duration : 1.0f; }
    float Incoming() const { return Progress(); }
    float Outgoing() const { return running ? outgoingFrom * (1.0f - Progress()) : 0.0f; }
};

// The textures of a fade besides the one shown: the outgoing one, and a spare that no
// longer shows, kept so that the next change can draw into it instead of making a
// texture (when it has the size the new pixels need).
struct LineFade {
    FadeClock clock;
    OwnedTexture outgoing;
    SungLayer outgoingSung;  // the outgoing texture's karaoke fill
    OwnedTexture spare;

    // A texture that no longer shows: kept as the spare, or deleted when there is one.
    void Retire(OwnedTexture &&done) {
        if (!done.texture) return;
        if (!spare.texture) spare = std::move(done);
        done.texture.reset();
    }
};
