// The next lyrics line under the current one: one text, the current line, a line feed
// and the next, laid out as a whole (wrap, the text area, alignment and vertical text
// apply to both), the next part painted at nextLineOpacity per cent of the text's
// opacity.
#pragma once

#include <cstddef>
#include <functional>

#include "host/obsapi.h"
#include "vandrel/settings/source_settings.h"
#include "win32/gdi_owners.h"

constexpr size_t kNoNextLine = SIZE_MAX;

// The text a rebuild draws for `text` with `next` under it, and in `from` the first
// unit of `next` in it: when the style shows the next line (nextLine on, mode 0) and
// both texts are present. Otherwise `text` itself, and `from` is kNoNextLine.
String WithNextLine(const SourceSettings &style, const String &text, const String &next, size_t &from);

// The text's opacity for the next line's part: nextLineOpacity per cent of it.
int NextLineTextOpacity(const SourceSettings &style);

// Where the next part starts in a text drawn with it: the lines before it and its own.
struct NextLineLines {
    size_t before = 0;  // line feeds before its first unit
    size_t own = 0;     // its lines
};
NextLineLines CountNextLineLines(const String &drawn, size_t from);

// Where the next part starts in the text as laid out, which may have lost its end to
// the length budget (counted from the start: after `before` line feeds) or, of a
// scrolling box, kept only its last lines, each ending in a line feed (counted from the
// end: `own` lines). kNoNextLine when no unit of it is left.
size_t NextLineFromInLaidOut(const String &laidOut, const NextLineLines &lines, bool lastLinesKept);

// Paints the laid-out text `shown` with `paint` (one pass of the rebuild's drawing, text
// or outlined path, with a brush and the style it takes the outline's opacity from):
// once with `textBrush` and `style` when there is no next part; else the visual lines of
// the current part with them and those of the next part with the next line's opacity,
// each pass clipped to its side of the edge between the two parts: where the current
// part's lines, measured alone, end (lines run down, vertical columns run to the left).
// `area` is the pixel buffer's size.
using PaintTextPass = std::function<void(Gdiplus::GpBrush *brush, const SourceSettings &style)>;
void PaintWithNextLine(Gdiplus::GpGraphics *surface, const String &shown, size_t nextFrom, const Gdiplus::RectF &layout,
                       Gdiplus::GpFont *font, Gdiplus::GpStringFormat *format, int areaCx, int areaCy,
                       const SourceSettings &style, Gdiplus::GpBrush *textBrush, const PaintTextPass &paint);
