// The length budget of a rebuild: how much of a text can show in the largest texture
// or in a text box, and the text cut to it before any layout, so that a rebuild costs
// no more than one of a text that fills the texture.
#include "vandrel/render/length_budget.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "vandrel/render/text_layout.h"
#include "win32/gdi_owners.h"

using namespace gdip;

// The numbers come from the font's line spacing s in pixels: GDI+ puts lines s apart,
// and no glyph that fills a line advances less than s / 8 (0.14 em; the narrowest, "i",
// "l" or ".", take 0.2 em and more, only hair spaces and zero-width or combining marks
// take less). So a side of n pixels shows at most n / (3/4 s) lines and n / (s / 8) units
// of a line, s taken as at least 4 pixels (smaller text is not legible, and the floor
// keeps the number of lines bounded). Two more of each keep the laid-out text overrunning
// the side it was cut for, so what shows is what the whole text shows. Wrapped lines
// count only in units: a line may take many rows.
TextBudget BoxBudget(float spacing, float across, float along, size_t maxUnits) {
    const float s = spacing >= 4.0f ? spacing : 4.0f;  // NaN too
    auto fits = [](float side, float step) {
        if (!(side > 0.0f && side < kMaxTextureSide)) side = kMaxTextureSide;
        return static_cast<size_t>(std::ceil(side / step)) + 2;
    };
    const size_t rows = fits(across, 0.75f * s), rowUnits = fits(along, s / 8.0f);
    const size_t units = std::min(maxUnits, rows * rowUnits);
    if (along > 0.0f) return {rows, units, units};
    return {rows, rowUnits, units};
}
TextBudget UnboundedBudget(float spacing, size_t maxUnits) { return BoxBudget(spacing, 0.0f, 0.0f, maxUnits); }

namespace {

bool IsHigh(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
// A cut at q in p[0, n) moved so that it falls neither inside a surrogate pair nor
// between carriage return and line feed; `back` moves it toward the start.
size_t CutPoint(const wchar_t *p, size_t n, size_t q, bool back) {
    if (q == 0 || q >= n) return q;
    if ((IsHigh(p[q - 1]) && IsLow(p[q])) || (p[q - 1] == L'\r' && p[q] == L'\n')) return back ? q - 1 : q + 1;
    return q;
}

}  // namespace

Cut CutTo(String &text, const std::wstring &kept, size_t length, bool shortened) {
    text = kept.c_str();
    const size_t lines = static_cast<size_t>(std::count(kept.begin(), kept.end(), L'\n')) + 1;
    return {true, kept.size(), length, std::hash<std::wstring>()(kept), lines, shortened};
}

bool CutLongLines(String &text, GpGraphics *measuring, GpFont *font, GpStringFormat *format, bool vertical,
                  float spacing) {
    const float s = spacing >= 4.0f ? spacing : 4.0f;
    const float reach = kMaxTextureSide + 2.0f * s;
    const size_t longLine = static_cast<size_t>(reach / s) + 1;
    const wchar_t *p = text.Array();
    const size_t n = p ? wcsnlen(p, text.Length()) : 0;
    FormatOwner noWrap;
    std::wstring kept;
    size_t pos = 0, copied = 0;
    while (pos < n) {
        const size_t end = static_cast<size_t>(std::find(p + pos, p + n, L'\n') - p);
        if (end - pos > longLine) {
            if (!noWrap) {
                GpStringFormat *copy = nullptr;
                GdipCloneStringFormat(format, &copy);
                noWrap.reset(copy);
                INT flags = 0;
                GdipGetStringFormatFlags(copy, &flags);
                GdipSetStringFormatFlags(copy, flags | StringFormatFlagsNoWrap);
                GdipSetStringFormatTrimming(copy, StringTrimmingCharacter);
            }
            const RectF bounds = vertical ? RectF(0.0f, 0.0f, 0.0f, reach) : RectF(0.0f, 0.0f, reach, 0.0f);
            RectF box;
            INT fitted = 0, rows = 0;
            if (noWrap &&
                GdipMeasureString(measuring, p + pos, static_cast<INT>(end - pos), font, &bounds, noWrap.get(), &box,
                                  &fitted, &rows) == Ok &&
                fitted > 0 && static_cast<size_t>(fitted) < end - pos) {
                const size_t q = CutPoint(p, n, pos + static_cast<size_t>(fitted), true);
                kept.append(p + copied, q - copied);
                copied = std::max(q, p[end - 1] == L'\r' ? end - 1 : end);  // the line break stays
            }
        }
        pos = end + 1;
    }
    if (copied == 0) return false;
    kept.append(p + copied, n - copied);
    text = kept.c_str();
    return true;
}

Cut KeepTheStart(String &text, const TextBudget &budget) {
    const wchar_t *p = text.Array();
    const size_t n = p ? wcsnlen(p, text.Length()) : 0;
    std::wstring kept;
    bool cut = false, shortened = false;
    size_t pos = 0, lines = 0;
    while (pos < n) {
        if (kept.size() >= budget.units) {
            cut = true;
            break;
        }
        ++lines;
        const size_t end = static_cast<size_t>(std::find(p + pos, p + n, L'\n') - p);
        const size_t room = std::min(budget.lineUnits, budget.units - kept.size());
        if (end - pos <= room) {
            kept.append(p + pos, end - pos);
        } else {
            cut = shortened = true;
            const size_t q = CutPoint(p, n, pos + room, true);
            kept.append(p + pos, q - pos);
            if (room < budget.lineUnits) break;  // the units in all are used up
            if (p[end - 1] == L'\r' && end - 1 >= q) kept += L'\r';
        }
        if (end == n) break;
        if (lines == budget.lines) {
            if (!kept.empty() && kept.back() == L'\r') kept.pop_back();  // never CR without its LF
            cut = true;
            break;
        }
        kept += L'\n';
        pos = end + 1;
    }
    if (!cut) return {false, n, n, 0, 0, false};
    return CutTo(text, kept, n, shortened);
}

Cut KeepTheEnd(String &text, const TextBudget &budget) {
    const wchar_t *p = text.Array();
    const size_t n = p ? text.Length() : 0;
    const bool wraps = budget.lineUnits >= budget.units;
    struct Piece {
        size_t from, to;
    };
    std::vector<Piece> pieces;  // from the last line back
    size_t units = 0, end = n;
    bool cut = false, shortened = false, last = false;  // last: the piece before was shortened
    for (;;) {
        size_t start = end;
        while (start > 0 && p[start - 1] != L'\n') --start;
        const size_t room = std::min(budget.lineUnits, budget.units - std::min(units, budget.units));
        Piece piece{start, end};
        shortened = shortened || last;
        last = end - start > room;
        if (last) {
            if (wraps)
                piece.from = CutPoint(p, n, end - room, false);
            else
                piece.to = CutPoint(p, n, start + room, true);
        }
        pieces.push_back(piece);
        units += piece.to - piece.from + 1;
        if (start == 0) break;
        if (pieces.size() == budget.lines || units >= budget.units || (last && wraps)) {
            cut = true;
            break;
        }
        end = start - 1;
    }
    if (!cut && !shortened && !last) return {false, n, n, 0, 0, false};
    // The first line kept loses a carriage return that FitLastLines would have merged
    // into the line feed before it ("\n\r").
    Piece &first = pieces.back();
    if (first.from > 0 && first.from < first.to && p[first.from - 1] == L'\n' && p[first.from] == L'\r') ++first.from;
    std::wstring kept;
    for (size_t i = pieces.size(); i-- > 0;) {
        const Piece &piece = pieces[i];
        kept.append(p + piece.from,
                    static_cast<size_t>(std::find(p + piece.from, p + piece.to, L'\0') - p) - piece.from);
        if (i) kept += L'\n';
    }
    return CutTo(text, kept, n, shortened);
}

std::wstring WideText(const String &text) { return text.Array() ? text.Array() : L""; }

size_t LineFeeds(const String &text) {
    const wchar_t *p = text.Array();
    return p ? static_cast<size_t>(std::count(p, p + text.Length(), L'\n')) : 0;
}
