// The per-frame operations of the source.
#include "vandrel/source/player_status_source.h"

void PlayerStatusSource::PrepareFrame() {
    if (dirty) {
        dirty = false;
        UpdateTexture();
    }
}

void PlayerStatusSource::Tick(float) {}

void PlayerStatusSource::Render(const Vect2 &, const Vect2 &) {}
