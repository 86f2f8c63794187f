// The source that owns a status window, as the window sees it: a scene source of the
// host (its address is the window's user data) with the three things a player's
// messages do to it. PlayerStatusSource implements them; each takes the source's lock
// once and only stores, so the next frame rebuilds.
#pragma once

#include <cstdint>

#include "host/obsapi.h"
#include "vandrel/lyrics/timed_text.h"

class StatusTarget : public ImageSource {
public:
    // The player's text (SSM_SETTEXT, or the line of a cue): replaces the shown text
    // unless it equals it without regard to letter case, and asks for a rebuild either
    // way.
    virtual void ShowPlayerText(const wchar_t *text) = 0;
    // Replaces the cue list; positions pick from the new one from now on.
    virtual void ReplaceCues(vandrel::CueList &&cues) = 0;
    // SSM_POSITION: shows the line of the cue for the position, when one matches;
    // changes nothing otherwise.
    virtual void ShowCueFor(int32_t positionMs) = 0;
};
