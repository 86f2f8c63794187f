// The next line under the current one: the text drawn, where its next part starts
// after the layout, and the painting of the two parts.
#include "vandrel/render/next_line.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "vandrel/render/text_style.h"

using namespace gdip;

String WithNextLine(const SourceSettings &style, const String &text, const String &next, size_t &from) {
    from = kNoNextLine;
    if (!style.nextLine || style.mode != 0 || !text.IsValid() || !next.IsValid()) return text;
    String drawn(text);
    drawn << L'\n';
    from = wcslen(drawn);
    drawn << next;
    return drawn;
}

int NextLineTextOpacity(const SourceSettings &style) { return style.textOpacity * style.nextLineOpacity / 100; }

NextLineLines CountNextLineLines(const String &drawn, size_t from) {
    NextLineLines lines;
    if (from == kNoNextLine || !drawn.IsValid()) return lines;
    const wchar_t *units = drawn;
    const size_t length = wcslen(units);
    lines.own = 1;
    for (size_t i = 0; i < length; ++i)
        if (units[i] == L'\n') ++(i < from ? lines.before : lines.own);
    return lines;
}

size_t NextLineFromInLaidOut(const String &laidOut, const NextLineLines &lines, bool lastLinesKept) {
    if (lines.own == 0 || !laidOut.IsValid()) return kNoNextLine;
    const wchar_t *units = laidOut;
    const size_t length = wcslen(units);
    size_t feeds = std::count(units, units + length, L'\n');
    // The line feeds to pass before the next part's first unit.
    size_t pass = lines.before;
    if (lastLinesKept) {
        if (feeds <= lines.own) return 0;
        pass = feeds - lines.own;
    }
    if (pass == 0) return 0;
    for (size_t i = 0; i < length; ++i)
        if (units[i] == L'\n' && --pass == 0) return i + 1 < length ? i + 1 : kNoNextLine;
    return kNoNextLine;
}

namespace {

// The bounds of the first `count` units of `shown` laid out in `room`.
RectF MeasuredBounds(GpGraphics *surface, const wchar_t *shown, int count, GpFont *font, const RectF &room,
                     GpStringFormat *format) {
    RectF bounds(0.0f, 0.0f, 0.0f, 0.0f);
    if (GdipMeasureString(surface, shown, count, font, &room, format, &bounds, nullptr, nullptr) != Ok)
        return RectF(0.0f, 0.0f, 0.0f, 0.0f);
    return bounds;
}

}  // namespace

void PaintWithNextLine(GpGraphics *surface, const String &shown, size_t nextFrom, const RectF &layout, GpFont *font,
                       GpStringFormat *format, int areaCx, int areaCy, const SourceSettings &style, GpBrush *textBrush,
                       const PaintTextPass &paint) {
    if (nextFrom == kNoNextLine) {
        paint(textBrush, style);
        return;
    }
    SourceSettings nextStyle = style;
    nextStyle.textOpacity = NextLineTextOpacity(style);
    GpSolidFill *fill = nullptr;
    GdipCreateSolidFill((OpacityAlpha(nextStyle.textOpacity) << 24) | (style.color & 0xFFFFFFu), &fill);
    BrushOwner nextBrush(fill);
    if (nextFrom == 0) {
        paint(fill, nextStyle);
        return;
    }

    // The edge lies between the visual lines of the two parts: the line feed before the
    // next part starts a line of its own (a column of its own, vertically). The lines of
    // the current part are laid out as they are alone, as the first lines of the text:
    // the edge is where they end, from the start of the whole text's lines (top down;
    // vertical columns from the right). Measured with a little more room across the
    // lines, as the layout rectangle of a measured text holds them exactly.
    const wchar_t *units = shown;
    RectF room = layout;
    if (style.vertical)
        room.Width += 1.0f;
    else
        room.Height += 1.0f;
    const RectF whole = MeasuredBounds(surface, units, -1, font, room, format);
    const RectF current = MeasuredBounds(surface, units, static_cast<int>(nextFrom) - 1, font, room, format);
    if (whole.Width <= 0.0f || whole.Height <= 0.0f || current.Width <= 0.0f || current.Height <= 0.0f) {
        paint(textBrush, style);
        return;
    }
    const float w = static_cast<float>(areaCx), h = static_cast<float>(areaCy);
    if (!style.vertical) {
        const float edge = std::clamp(std::round(whole.Y + current.Height), 0.0f, h);
        GdipSetClipRect(surface, 0.0f, 0.0f, w, edge, CombineModeReplace);
        paint(textBrush, style);
        GdipSetClipRect(surface, 0.0f, edge, w, h - edge, CombineModeReplace);
        if (nextStyle.textOpacity != 0) paint(fill, nextStyle);
    } else {
        const float edge = std::clamp(std::round(whole.X + whole.Width - current.Width), 0.0f, w);
        GdipSetClipRect(surface, edge, 0.0f, w - edge, h, CombineModeReplace);
        paint(textBrush, style);
        GdipSetClipRect(surface, 0.0f, 0.0f, edge, h, CombineModeReplace);
        if (nextStyle.textOpacity != 0) paint(fill, nextStyle);
    }
    GdipResetClip(surface);
}
