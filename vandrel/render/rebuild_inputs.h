// What a rebuild draws from: the settings, the text it draws and where the next line
// starts in it. A rebuild gives the pixels of its inputs and nothing else, so one whose
// inputs equal those of the texture shown would draw and upload the same pixels again.
#pragma once

#include <cstddef>
#include <vector>

#include "host/obsapi.h"
#include "vandrel/lyrics/timed_text.h"
#include "vandrel/settings/source_settings.h"

struct RebuildInputs {
    SourceSettings settings;
    String text;
    size_t nextFrom = SIZE_MAX;                      // the first unit of the next line in `text`; SIZE_MAX: none
    std::vector<vandrel::CueList::ShownWord> words;  // the karaoke fill's words of `text`
};

// The same units, or both absent (neither draws a glyph).
bool SameText(const String &a, const String &b);
// Every setting of the settings table equal (texts unit for unit, numbers bit for bit).
bool SameSettings(const SourceSettings &a, const SourceSettings &b);
bool SameInputs(const RebuildInputs &a, const RebuildInputs &b);
