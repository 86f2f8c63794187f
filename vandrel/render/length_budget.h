// The length budget of a rebuild: what of a text is laid out at most, from the font's
// line spacing, the box and a cap on the units of any text, and the text cut to it.
// Cutting keeps what shows: the laid-out text still overruns every side it was cut for.
#pragma once

#include <cstddef>
#include <string>

#include "host/obsapi.h"
#include "win32/gdi_owners.h"

// What of a text is laid out at most: lines (line feeds + 1), UTF-16 units of one line
// and units in all. A text within all three is laid out whole.
struct TextBudget {
    size_t lines, lineUnits, units;
};

// The budget of a box `across` pixels across the lines and `along` pixels along them
// (height and width; width and height for vertical text), for a font of line spacing
// `spacing` pixels and at most `maxUnits` units in all. GDI+ takes a side of 0 or less
// as no bound, and then lines do not wrap; no texture shows more than maxTextureSide of
// a side.
TextBudget BoxBudget(float spacing, float across, float along, size_t maxUnits);
// Text measured without bounds: every line runs on, the texture shows maxTextureSide of it.
TextBudget UnboundedBudget(float spacing, size_t maxUnits);

// Of a cut: whether the text was cut, how many units were laid out of how many, a hash
// of those laid out, how many lines they make, and whether a line after the first lost
// a part.
struct Cut {
    bool cut;
    size_t kept, length, hash, lines;
    bool shortened;
};
// `text` replaced by `kept`, what was laid out of a text of `length` units.
Cut CutTo(String &text, const std::wstring &kept, size_t length, bool shortened);

// Keeps the start of `text` within the budget; GDI+ reads it up to its first 0. A line
// longer than its budget loses its end but keeps its line break, so the lines after it
// stay.
Cut KeepTheStart(String &text, const TextBudget &budget);

// Keeps the end of `text` within the budget, for the last lines of a scrolling box: the
// last lines, whole where the line budget cuts; where the units run out, the last units
// of a line that wraps, the first of one that does not (as a line longer than its budget
// keeps them). Like FitLastLines, it takes a line up to a 0 in it.
Cut KeepTheEnd(String &text, const TextBudget &budget);

// Lines of a text laid out without bounds, each cut where it leaves the largest texture
// (two line spacings on, for a glyph that starts inside). GDI+ tells how many units of a
// line fit in that length when it may not wrap; only lines with more units than there
// are line spacings in the length are asked about, and a line it cannot tell of keeps
// what the budget gave it. True when a line was cut.
bool CutLongLines(String &text, Gdiplus::GpGraphics *measuring, Gdiplus::GpFont *font, Gdiplus::GpStringFormat *format,
                  bool vertical, float spacing);

// The text as a standard string (empty for a null one), and its line feeds.
std::wstring WideText(const String &text);
size_t LineFeeds(const String &text);
