// The source that owns a status window, as the window sees it: a scene source of the
// host (the library's table of windows names it for its window) with the three things a player's
// messages do to it. PlayerStatusSource implements them; each takes the source's lock
// once and only stores, so the next frame rebuilds.
#pragma once

#include <windows.h>

#include <cstdint>

#include "host/obsapi.h"
#include "vandrel/lyrics/timed_text.h"

class StatusTarget : public ImageSource {
public:
    // A source still recorded with a window (one whose construction failed after the
    // window was made) has it cut off and released here.
    ~StatusTarget() override;

    // The player's text (SSM_SETTEXT, or the line of a cue): replaces the shown text
    // unless it equals it without regard to letter case, and asks for a rebuild either
    // way.
    virtual void ShowPlayerText(const wchar_t *text) = 0;
    // Replaces the cue list; positions pick from the new one from now on.
    virtual void ReplaceCues(vandrel::CueList &&cues) = 0;
    // SSM_POSITION: shows the line of the cue for the position, when one matches;
    // changes nothing otherwise.
    virtual void ShowCueFor(int32_t positionMs) = 0;
    // What a lyrics file without a byte order mark that is not UTF-8 is read as (the
    // setting "legacyEncoding"), at the time of the load.
    virtual vandrel::LegacyEncoding LyricsEncoding() const = 0;

private:
    // The library's own record of the source's status window, kept by status_window.cpp
    // under its dispatch lock: the handlers find their source through it, never through
    // anything a sender can change. A source has one window at a time.
    friend struct StatusWindowTable;
    HWND recordedWindow = nullptr;
    StatusTarget *nextRecorded = nullptr;  // the next source with a recorded window
    // The failed-load warnings told in the minute that began at `warningMinuteStart`.
    unsigned long long warningMinuteStart = 0;
    int warningsThisMinute = 0;
};
