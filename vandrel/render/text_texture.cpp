// Rendering a style's text into a texture with GDI (font, pixel buffer) and the GDI+
// flat API (layout, measuring, antialiased drawing). The host process has GDI+ started;
// a source's rebuild cache holds a reference of its own while it keeps GDI+ objects.
#include "vandrel/render/text_texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "vandrel/render/text_layout.h"
#include "sdk/player_protocol.h"
#include "win32/gdi_owners.h"

using namespace gdip;

namespace {

const wchar_t warnMeasure[] = L"TextSource::UpdateTexture: Gdiplus::Graphics::MeasureString failed: %u";
const wchar_t warnClear[] = L"TextSource::UpdateTexture: Graphics::Clear failed: %u";
const wchar_t warnDraw[] = L"TextSource::UpdateTexture: Graphics::DrawString failed: %u";
const wchar_t warnTexture[] = L"TextSource::UpdateTexture: could not create texture";
const wchar_t warnFile[] =
    L"TextSource::UpdateTexture: could not open specified file (invalid file name or access violation)";
const wchar_t warnTooLarge[] =
    L"TextSource::UpdateTexture: text too large for one texture: %u of %u characters laid out, texture %u x %u "
    L"instead of %u x %u";

ARGB WithAlpha(uint32_t color, uint32_t alpha) { return (alpha << 24) | (color & 0xFFFFFFu); }

// The pixel buffer of a cx x cy texture, zero-filled: the one kept when it has that size
// (its bits set to 0, as a fresh DIB section's are), else a new one. False when no buffer
// could be made; then none is kept.
bool ZeroedPixelBuffer(PixelBuffer &buffer, int cx, int cy) {
    const size_t bytes = static_cast<size_t>(cx) * static_cast<size_t>(cy) * 4;
    if (buffer.bitmap && buffer.cx == cx && buffer.cy == cy) {
        memset(buffer.bits, 0, bytes);
        return true;
    }
    buffer.Clear();
    DcOwner dc(CreateCompatibleDC(nullptr));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = cx;
    info.bmiHeader.biHeight = cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    BitmapHandleOwner section(CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!section || !bits) return false;
    GpBitmap *bitmap = nullptr;
    GdipCreateBitmapFromScan0(cx, cy, cx * 4, PixelFormat32bppARGB, static_cast<BYTE *>(bits), &bitmap);
    if (!bitmap) return false;
    buffer.section = std::move(section);
    buffer.bitmap.reset(bitmap);
    buffer.bits = static_cast<BYTE *>(bits);
    buffer.cx = cx;
    buffer.cy = cy;
    return true;
}

// The most UTF-16 units one rebuild lays out, whatever the font and the box: what a
// player may send as a text; a file's text is held to the same.
const size_t maxUnits = STATUS_TEXT_MAX_CHARS;

// What of a text is laid out at most: lines (line feeds + 1), UTF-16 units of one line
// and units in all. A text within all three is laid out whole.
struct TextBudget {
    size_t lines, lineUnits, units;
};

// The budget of a box `across` pixels across the lines and `along` pixels along them
// (height and width; width and height for vertical text). GDI+ takes a side of 0 or less
// as no bound, and then lines do not wrap; no texture shows more than maxTextureSide of
// a side.
//
// The numbers come from the font's line spacing s in pixels: GDI+ puts lines s apart,
// and no glyph that fills a line advances less than s / 8 (0.14 em; the narrowest, "i",
// "l" or ".", take 0.2 em and more, only hair spaces and zero-width or combining marks
// take less). So a side of n pixels shows at most n / (3/4 s) lines and n / (s / 8) units
// of a line, s taken as at least 4 pixels (smaller text is not legible, and the floor
// keeps the number of lines bounded). Two more of each keep the laid-out text overrunning
// the side it was cut for, so what shows is what the whole text shows. Wrapped lines
// count only in units: a line may take many rows.
TextBudget BoxBudget(float spacing, float across, float along) {
    const float s = spacing >= 4.0f ? spacing : 4.0f;  // NaN too
    auto fits = [](float side, float step) {
        if (!(side > 0.0f && side < maxTextureSide)) side = maxTextureSide;
        return static_cast<size_t>(std::ceil(side / step)) + 2;
    };
    const size_t rows = fits(across, 0.75f * s), rowUnits = fits(along, s / 8.0f);
    const size_t units = std::min(maxUnits, rows * rowUnits);
    if (along > 0.0f) return {rows, units, units};
    return {rows, rowUnits, units};
}
// Text measured without bounds: every line runs on, the texture shows maxTextureSide of it.
TextBudget UnboundedBudget(float spacing) { return BoxBudget(spacing, 0.0f, 0.0f); }

bool IsHigh(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
// A cut at q in p[0, n) moved so that it falls neither inside a surrogate pair nor
// between carriage return and line feed; `back` moves it toward the start.
size_t CutPoint(const wchar_t *p, size_t n, size_t q, bool back) {
    if (q == 0 || q >= n) return q;
    if ((IsHigh(p[q - 1]) && IsLow(p[q])) || (p[q - 1] == L'\r' && p[q] == L'\n')) return back ? q - 1 : q + 1;
    return q;
}

// Of a cut: how many units were laid out of how many, a hash of those laid out, how many
// lines they make, and whether a line after the first lost a part.
struct Cut {
    bool cut;
    size_t kept, length, hash, lines;
    bool shortened;
};
Cut CutTo(String &text, const std::wstring &kept, size_t length, bool shortened) {
    text = kept.c_str();
    const size_t lines = static_cast<size_t>(std::count(kept.begin(), kept.end(), L'\n')) + 1;
    return {true, kept.size(), length, std::hash<std::wstring>()(kept), lines, shortened};
}

// Lines of a text laid out without bounds, each cut where it leaves the largest texture
// (two line spacings on, for a glyph that starts inside). GDI+ tells how many units of a
// line fit in that length when it may not wrap; only lines with more units than there
// are line spacings in the length are asked about, and a line it cannot tell of keeps
// what the budget gave it. True when a line was cut.
bool CutLongLines(String &text, GpGraphics *measuring, GpFont *font, GpStringFormat *format, bool vertical,
                  float spacing) {
    const float s = spacing >= 4.0f ? spacing : 4.0f;
    const float reach = maxTextureSide + 2.0f * s;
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

// Keeps the start of `text` within the budget; GDI+ reads it up to its first 0. A line
// longer than its budget loses its end but keeps its line break, so the lines after it
// stay.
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

// Keeps the end of `text` within the budget, for the last lines of a scrolling box: the
// last lines, whole where the line budget cuts; where the units run out, the last units
// of a line that wraps, the first of one that does not (as a line longer than its budget
// keeps them). Like FitLastLines, it takes a line up to a 0 in it.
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

std::wstring Text(const String &text) { return text.Array() ? text.Array() : L""; }

size_t LineFeeds(const String &text) {
    const wchar_t *p = text.Array();
    return p ? static_cast<size_t>(std::count(p, p + text.Length(), L'\n')) : 0;
}

}  // namespace

uint32_t OutlineAlpha(int outlineOpacity, int textOpacity) {
    // Kept in single precision on purpose: 60 with 100 gives 59 here, so alpha 150.
    float a = static_cast<float>(outlineOpacity) * 0.01f;
    float b = static_cast<float>(textOpacity) * 0.01f;
    float percent = (a * b) * 100.0f;
    return OpacityAlpha(static_cast<int>(percent));
}

void LoadDisplayText(const TextStyle &style, const TextTexture &out) {
    String &displayText = out.displayText;
    bool &monitoringFile = out.monitoringFile;
    OSFileChangeData *&fileMonitor = out.fileMonitor;
    if (monitoringFile) {
        OSMonitorFileDestroy(fileMonitor);
        fileMonitor = nullptr;
        monitoringFile = false;
    }
    if (style.mode == 0) {
        displayText = style.text;
    } else if (style.mode == 1 && style.file.IsValid()) {
        XFile input;
        if (input.Open(style.file, XFILE_READ | XFILE_SHARED, XFILE_OPENEXISTING)) {
            displayText.Clear();
            input.ReadFileToString(displayText);
        } else {
            displayText = L"";
            AppWarning(warnFile);
        }
        // Watched even when it could not be opened, so that its appearance triggers a rebuild.
        fileMonitor = OSMonitorFileStart(String(style.file), false);
        monitoringFile = fileMonitor != nullptr;
    } else {
        displayText = L"";
    }
}

HFONT CreateGdiFont(const TextStyle &style) {
    if (style.font.IsValid()) {
        const LOGFONTW own = FontDescription(style, style.font);
        if (HFONT font = CreateFontIndirectW(&own)) return font;
    }
    const LOGFONTW fallback = FontDescription(style, fallbackFace);
    return CreateFontIndirectW(&fallback);
}

void ApplyStringFormat(GpStringFormat *format, const TextStyle &style) {
    GdipSetStringFormatFlags(format, TextFormatFlags(style.vertical));
    GdipSetStringFormatTrimming(format, StringTrimmingWord);
    if (style.useTextExtents && style.wrap) {
        if (style.align < 0 || style.align > 2) return;
        if (style.vertical) {
            static const StringAlignment lines[] = {StringAlignmentFar, StringAlignmentCenter, StringAlignmentNear};
            GdipSetStringFormatLineAlign(format, lines[style.align]);
        } else {
            static const StringAlignment columns[] = {StringAlignmentNear, StringAlignmentCenter, StringAlignmentFar};
            GdipSetStringFormatAlign(format, columns[style.align]);
        }
    } else if (style.vertical) {
        GdipSetStringFormatLineAlign(format, StringAlignmentFar);
    }
}

float FitLastLines(String &displayText, GpGraphics *measuring, GpFont *font, const RectF &layout) {
    displayText.FindReplace(L"\n\r", L"\n");
    StringList lines;
    displayText.GetTokenList(lines, L'\n', true);
    const unsigned count = lines.Num();
    if (count == 0) return 0.0f;

    // The box's room below the last k lines, each followed by a line feed. The text only
    // grows with k, so the first k that overflows the box (or all lines, when none does)
    // is found by doubling k and then halving the gap: a handful of measurements instead
    // of one for every line.
    const RectF bounds(0.0f, 0.0f, layout.Width, 32000.0f);
    std::wstring last;
    unsigned built = 0;
    auto build = [&](unsigned k) {
        last.clear();
        for (unsigned i = count - k; i < count; ++i) {
            if (CTSTR line = lines[i]) last += line;  // up to a 0, as the line is read
            last += L'\n';
        }
        built = k;
    };
    auto remainingBelow = [&](unsigned k) {
        build(k);
        RectF measured;
        GdipMeasureString(measuring, last.c_str(), -1, font, &bounds, nullptr, &measured, nullptr, nullptr);
        return layout.Height - measured.Height;
    };
    unsigned fits = 0, k = 1;  // the last `fits` lines fit; k is the next try
    float remaining;
    for (;;) {
        remaining = remainingBelow(k);
        if (remaining < 0.0f) break;
        fits = k;
        if (k == count) break;
        k = k < count - k ? k * 2 : count;
    }
    while (k - fits > 1) {  // k overflows, fits fits
        const unsigned middle = fits + (k - fits) / 2;
        const float r = remainingBelow(middle);
        if (r < 0.0f) {
            k = middle;
            remaining = r;
        } else {
            fits = middle;
        }
    }
    if (built != k) build(k);
    displayText = last.c_str();
    return remaining;
}

void DrawOutlinedText(GpGraphics *surface, GpPath *path, GpBrush *textBrush, const TextStyle &style) {
    GpPen *pen = nullptr;
    GdipCreatePen1(WithAlpha(style.outlineColor, OutlineAlpha(style.outlineOpacity, style.textOpacity)),
                   style.outlineSize, UnitWorld, &pen);
    PenOwner penOwner(pen);
    GdipSetPenLineJoin(pen, LineJoinRound);
    GpPath *copy = nullptr;
    GdipClonePath(path, &copy);
    PathOwner copyOwner(copy);
    // The stroke is centred on the contours; the fill covers its inner half.
    GdipDrawPath(surface, pen, copy);
    GdipFillPath(surface, textBrush, path);
}

void RebuildTexture(const TextStyle &style, const TextTexture &out) {
    String &displayText = out.displayText;
    Texture *&texture = out.texture;
    TextureSize &textureSize = out.textureSize;
    size_t &lastCutWarning = out.lastCutWarning;

    LoadDisplayText(style, out);
    // Without a GDI+ reference of its own the source keeps no GDI+ object: this rebuild
    // makes its objects in `scratch`, and they go when it ends.
    RebuildCache scratch;
    RebuildCache &cache = out.cache.gdiplus.Take() ? out.cache : scratch;

    // The drawing font is made again only for another logical font: the one CreateGdiFont
    // tries first decides which it makes, its own face or the fallback.
    const LOGFONTW wantedFont = FontDescription(style, style.font.IsValid() ? style.font.Array() : fallbackFace);
    const bool fontKept = cache.drawingFont && memcmp(&wantedFont, &cache.fontMadeFrom, sizeof wantedFont) == 0;
    FontHandleOwner gdiFont;
    if (!fontKept) {
        cache.drawingFont.reset();
        gdiFont.reset(CreateGdiFont(style));
        if (!gdiFont) return;
    }

    FormatOwner format;

    GpStringFormat *generic = nullptr, *copy = nullptr;
    GdipStringFormatGetGenericTypographic(&generic);
    GdipCloneStringFormat(generic, &copy);
    format.reset(copy);
    ApplyStringFormat(format.get(), style);

    RectF textRect(0.0f, 0.0f, 32.0f, 32.0f);
    Cut cut{false, 0, 0, 0, 0, false};
    bool bottomUp = false;  // the text is kept from its end and ends at textBottom
    float textBottom = 0.0f;
    GpFont *drawingFont = nullptr;
    {
        DcOwner dc(CreateCompatibleDC(nullptr));
        if (!fontKept) {
            GpFont *font = nullptr;
            LOGFONTA lfa;
            if (GetObjectA(gdiFont.get(), sizeof lfa, &lfa)) GdipCreateFontFromLogfontA(dc.get(), &lfa, &font);
            if (!font) {
                // No ANSI description, or none that makes a drawing font: take the font as
                // selected into the context rather than draw nothing.
                SelectionGuard selected(dc.get(), gdiFont.get());
                GdipCreateFontFromDC(dc.get(), &font);
            }
            cache.drawingFont.reset(font);
            if (font) cache.fontMadeFrom = wantedFont;
        }
        drawingFont = cache.drawingFont.get();

        GpGraphics *graphics = nullptr;
        GdipCreateFromHDC(dc.get(), &graphics);
        GraphicsOwner measuring(graphics);
        GdipSetTextRenderingHint(graphics, TextRenderingHintAntiAlias);

        if (displayText.IsValid()) {
            // Before any layout, the text is cut to what the largest texture can show, so
            // that a rebuild costs no more than one of a text that fills it.
            REAL spacing = 0.0f;
            GdipGetFontHeight(drawingFont, graphics, &spacing);
            GpStatus status = Ok;
            bool measured = false;
            if (style.useTextExtents && style.wrap) {
                // A box larger than the largest texture is laid out as that large: no more
                // can show, and GDI+ under Wine faults on text placed some 2^32 pixels away
                // (where an extent below 0, taken unsigned, puts it).
                auto side = [](int extent) { return static_cast<float>(std::min<uint32_t>(extent, maxTextureSide)); };
                RectF layout(0.0f, 0.0f, side(style.extentWidth), side(style.extentHeight));
                if (style.useOutline) {
                    layout.Width -= style.outlineSize;
                    layout.Height -= style.outlineSize;
                }
                if (!style.vertical && style.scrollMode) {
                    // The box shows the newest lines at its bottom: the end of the text stays,
                    // as much as the box can show.
                    cut = KeepTheEnd(displayText, BoxBudget(spacing, layout.Height, layout.Width));
                    bottomUp = true;
                    textBottom = layout.Height;
                    float y = FitLastLines(displayText, graphics, drawingFont, layout);
                    textRect = RectF(0.0f, y, layout.Width, layout.Height);
                    if (y < 0.0f) textRect.Height = layout.Height - y;
                    // FitLastLines ends each line it keeps with a line feed. Lines above the one
                    // sticking out at the top never show: cutting them changed nothing unless
                    // that one was the first line kept, or a later one lost a part.
                    if (cut.cut && !cut.shortened && LineFeeds(displayText) < cut.lines) cut.cut = false;
                } else {
                    // Lines below the largest texture never show, whatever the box.
                    cut = KeepTheStart(displayText, style.vertical ? BoxBudget(spacing, 0.0f, layout.Height)
                                                                   : BoxBudget(spacing, 0.0f, layout.Width));
                    status = GdipMeasureString(graphics, displayText, -1, drawingFont, &layout, format.get(), &textRect,
                                               nullptr, nullptr);
                    measured = true;
                }
            } else {
                // Lines that run on are cut where they leave the largest texture.
                cut = KeepTheStart(displayText, UnboundedBudget(spacing));
                if (CutLongLines(displayText, graphics, drawingFont, format.get(), style.vertical, spacing))
                    cut = CutTo(displayText, Text(displayText), cut.length, true);
                RectF unbounded(0.0f, 0.0f, 0.0f, 0.0f);
                status = GdipMeasureString(graphics, displayText, -1, drawingFont, &unbounded, format.get(), &textRect,
                                           nullptr, nullptr);
                measured = true;
                GrowByOutline(style, textRect.Width, textRect.Height);
            }
            if (measured && status != Ok) AppWarning(warnMeasure, static_cast<unsigned>(status));
        }
        // The measuring surface, its context and the GDI font go here; the drawing font stays.
        measuring.reset();
        dc.reset();
        gdiFont.reset();
    }

    // Texture size: the measured box, at least fontSize across the lines, then the extents,
    // even numbers, at least 32 (text_layout.h); the raised width or height stays in the
    // text rectangle for painting. Then no side beyond what graphics hardware takes and
    // no more pixels than maxTexturePixels: what is given up is the end of the text.
    // Horizontal lines run down, so the bottom goes (the top where the box shows the last
    // lines, and the text moves up by as much); vertical columns run from right to left,
    // so the left goes and the text moves left until its first column is back in.
    float &w = textRect.Width, &h = textRect.Height;
    const AskedSize asked = AskedTextureSize(style, w, h);
    const long long askedCx = asked.cx, askedCy = asked.cy;
    const TextureSize within = TextureSizeWithin(asked, style.vertical);
    const int cx = within.cx, cy = within.cy;
    if (style.vertical && cx < askedCx) {
        const float overrun = textRect.X + w - static_cast<float>(cx);
        textRect.X -= std::min(static_cast<float>(askedCx - cx), std::max(overrun, 0.0f));
    }
    if (bottomUp && cy < askedCy) {
        const float overrun = textBottom - static_cast<float>(cy);
        textRect.Y -= std::min(static_cast<float>(askedCy - cy), std::max(overrun, 0.0f));
    }

    if (cut.cut || cx != askedCx || cy != askedCy) {
        // The player sends the same text again with every report, and each one rebuilds:
        // one warning per text (per size asked for, when only the size was too large).
        size_t key = 0;
        if (cut.cut) key = cut.hash * 31u + cut.kept * 7u + cut.length;
        key = (key * 1000003u ^ static_cast<size_t>(askedCx)) * 1000003u ^ static_cast<size_t>(askedCy);
        if (key == 0) key = 1;
        if (key != lastCutWarning) {
            lastCutWarning = key;
            AppWarning(warnTooLarge, static_cast<unsigned>(cut.kept), static_cast<unsigned>(cut.length),
                       static_cast<unsigned>(cx), static_cast<unsigned>(cy), static_cast<unsigned>(askedCx),
                       static_cast<unsigned>(askedCy));
        }
    }

    PixelBuffer &buffer = cache.buffer;
    if (!ZeroedPixelBuffer(buffer, cx, cy)) {
        // No surface to draw on: hand over nothing and keep the texture that exists.
        return;
    }

    const bool hasText = displayText.IsValid();
    const ARGB textColor = WithAlpha(style.color, OpacityAlpha(style.textOpacity));
    ARGB background;
    if (style.backgroundOpacity == 0 && style.scrollSpeed != 0)
        background = WithAlpha(style.color, 1);
    else if (hasText || style.useTextExtents)
        background = WithAlpha(style.backgroundColor, OpacityAlpha(style.backgroundOpacity));
    else
        background = WithAlpha(style.backgroundColor, 0);

    {
        GpGraphics *graphics = nullptr;
        GdipGetImageGraphicsContext(buffer.bitmap.get(), &graphics);
        GraphicsOwner surface(graphics);
        GpSolidFill *solid = nullptr;
        GdipCreateSolidFill(textColor, &solid);
        BrushOwner textBrush(solid);

        // The buffer is zero-filled (a fresh DIB section, or the kept one set to 0):
        // clearing it to 0 changes no pixel, and neither does filling with a fully
        // transparent colour while the compositing mode is still the default SourceOver.
        // Both are skipped, as they cost about as much as drawing a short title.
        GpStatus status = Ok;
        if ((static_cast<float>(cx) > w || static_cast<float>(cy) > h) && !style.useTextExtents) {
            if ((background >> 24) != 0) {
                GpSolidFill *fill = nullptr;
                GdipCreateSolidFill(background, &fill);
                BrushOwner backgroundBrush(fill);
                GdipFillRectangle(graphics, fill, textRect.X, textRect.Y, w, h);
            }
        } else if (background != 0) {
            status = GdipGraphicsClear(graphics, background);
        }
        if (status != Ok) AppWarning(warnClear, static_cast<unsigned>(status));

        GdipSetTextRenderingHint(graphics, TextRenderingHintAntiAlias);
        GdipSetCompositingMode(graphics, CompositingModeSourceOver);
        GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);

        if (hasText) {
            if (style.useOutline) {
                textRect.X += style.outlineSize * 0.5f;
                textRect.Y += style.outlineSize * 0.5f;
                GpPath *path = nullptr;
                GdipCreatePath(FillModeAlternate, &path);
                PathOwner pathOwner(path);
                GpFontFamily *family = nullptr;
                GdipGetFamily(drawingFont, &family);
                FamilyOwner familyOwner(family);
                INT fontStyle = 0;
                REAL emSize = 0.0f;
                GdipGetFontStyle(drawingFont, &fontStyle);
                GdipGetFontSize(drawingFont, &emSize);
                GdipAddPathString(path, displayText, -1, family, fontStyle, emSize, &textRect, format.get());
                DrawOutlinedText(graphics, path, solid, style);
            } else {
                status = GdipDrawString(graphics, displayText, -1, drawingFont, &textRect, format.get(), solid);
                if (status != Ok) AppWarning(warnDraw, static_cast<unsigned>(status));
            }
        }
    }  // text brush and drawing surface released: the buffer holds the finished image

    if (cx == textureSize.cx && cy == textureSize.cy) {
        if (texture) texture->UploadPixels(buffer.bits, GS_IMAGEFORMAT_BGRA, static_cast<unsigned>(cx) * 4);
    } else {
        delete texture;
        texture = nullptr;
        textureSize.cx = cx;
        textureSize.cy = cy;
        texture = GS->CreateTexture(cx, cy, GS_BGRA, buffer.bits, false, false);
    }
    if (static_cast<long long>(cx) * cy > maxKeptBufferPixels) buffer.Clear();
    if (!texture) AppWarning(warnTexture);
}
