// Rendering a source's text into a texture with GDI (font, pixel buffer) and the GDI+
// flat API (layout, measuring, antialiased drawing), in the steps of a rebuild: the
// font and format, the layout with its length budget, the size, the warning about a
// text too large, the drawing and the upload. The host process has GDI+ started; a
// source's rebuild cache holds a reference of its own while it keeps GDI+ objects.
#include "vandrel/render/text_texture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "vandrel/render/length_budget.h"
#include "vandrel/render/text_layout.h"
#include "win32/gdi_owners.h"

using namespace gdip;

namespace {

const wchar_t kWarnMeasure[] = L"TextSource::UpdateTexture: Gdiplus::Graphics::MeasureString failed: %u";
const wchar_t kWarnClear[] = L"TextSource::UpdateTexture: Graphics::Clear failed: %u";
const wchar_t kWarnDraw[] = L"TextSource::UpdateTexture: Graphics::DrawString failed: %u";
const wchar_t kWarnTexture[] = L"TextSource::UpdateTexture: could not create texture";
const wchar_t kWarnTooLarge[] =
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

}  // namespace

uint32_t OutlineAlpha(int outlineOpacity, int textOpacity) {
    // Kept in single precision on purpose: 60 with 100 gives 59 here, so alpha 150.
    float a = static_cast<float>(outlineOpacity) * 0.01f;
    float b = static_cast<float>(textOpacity) * 0.01f;
    float percent = (a * b) * 100.0f;
    return OpacityAlpha(static_cast<int>(percent));
}

HFONT CreateGdiFont(const SourceSettings &style) {
    if (style.font.IsValid()) {
        const LOGFONTW own = FontDescription(style, style.font);
        if (HFONT font = CreateFontIndirectW(&own)) return font;
    }
    const LOGFONTW fallback = FontDescription(style, fallbackFace);
    return CreateFontIndirectW(&fallback);
}

void ApplyStringFormat(GpStringFormat *format, const SourceSettings &style) {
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

void DrawOutlinedText(GpGraphics *surface, GpPath *path, GpBrush *textBrush, const SourceSettings &style) {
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

namespace {

// The font a rebuild draws with: the one kept when the style's logical font is the one
// it was made from (the one CreateGdiFont tries first decides which it makes, its own
// face or the fallback), else one made anew in `dc` and kept. False when no GDI font
// can be made; the drawing font may be null when GDI+ makes none from it.
bool MakeDrawingFont(const SourceSettings &style, HDC dc, RebuildCache &cache) {
    const LOGFONTW wantedFont = FontDescription(style, style.font.IsValid() ? style.font.Array() : fallbackFace);
    if (cache.drawingFont && memcmp(&wantedFont, &cache.fontMadeFrom, sizeof wantedFont) == 0) return true;
    cache.drawingFont.reset();
    FontHandleOwner gdiFont(CreateGdiFont(style));
    if (!gdiFont) return false;
    GpFont *font = nullptr;
    LOGFONTA lfa;
    if (GetObjectA(gdiFont.get(), sizeof lfa, &lfa)) GdipCreateFontFromLogfontA(dc, &lfa, &font);
    if (!font) {
        // No ANSI description, or none that makes a drawing font: take the font as
        // selected into the context rather than draw nothing.
        SelectionGuard selected(dc, gdiFont.get());
        GdipCreateFontFromDC(dc, &font);
    }
    cache.drawingFont.reset(font);
    if (font) cache.fontMadeFrom = wantedFont;
    return true;
}

// The string format of the style: the generic typographic one with the style's flags,
// trimming and alignment.
FormatOwner StringFormatOf(const SourceSettings &style) {
    GpStringFormat *generic = nullptr, *copy = nullptr;
    GdipStringFormatGetGenericTypographic(&generic);
    GdipCloneStringFormat(generic, &copy);
    FormatOwner format(copy);
    ApplyStringFormat(format.get(), style);
    return format;
}

// A text laid out: what of it is drawn and where, how the length budget cut it, and
// whether it is kept from its end (the last lines of a scrolling box), ending at
// `bottom`.
struct LaidOut {
    String text;
    RectF rect{0.0f, 0.0f, 32.0f, 32.0f};
    Cut cut{false, 0, 0, 0, 0, false};
    bool bottomUp = false;
    float bottom = 0.0f;
};

// Layout: the text cut to the length budget before anything else, so that a rebuild
// costs no more than one of a text that fills the largest texture, then measured.
LaidOut LayOut(const SourceSettings &style, String text, size_t maxUnits, GpGraphics *measuring, GpFont *font,
               GpStringFormat *format) {
    LaidOut out;
    out.text = std::move(text);
    if (!out.text.IsValid()) return out;
    String &shown = out.text;
    REAL spacing = 0.0f;
    GdipGetFontHeight(font, measuring, &spacing);
    GpStatus status = Ok;
    if (style.useTextExtents && style.wrap) {
        // A box larger than the largest texture is laid out as that large: no more can
        // show, and GDI+ under Wine faults on text placed some 2^32 pixels away (where an
        // extent below 0, taken unsigned, puts it).
        auto side = [](int extent) { return static_cast<float>(std::min<uint32_t>(extent, kMaxTextureSide)); };
        RectF layout(0.0f, 0.0f, side(style.extentWidth), side(style.extentHeight));
        if (style.useOutline) {
            layout.Width -= style.outlineSize;
            layout.Height -= style.outlineSize;
        }
        if (!style.vertical && style.scrollMode) {
            // The box shows the newest lines at its bottom: the end of the text stays, as
            // much as the box can show.
            out.cut = KeepTheEnd(shown, BoxBudget(spacing, layout.Height, layout.Width, maxUnits));
            out.bottomUp = true;
            out.bottom = layout.Height;
            const float y = FitLastLines(shown, measuring, font, layout);
            out.rect = RectF(0.0f, y, layout.Width, layout.Height);
            if (y < 0.0f) out.rect.Height = layout.Height - y;
            // FitLastLines ends each line it keeps with a line feed. Lines above the one
            // sticking out at the top never show: cutting them changed nothing unless that
            // one was the first line kept, or a later one lost a part.
            if (out.cut.cut && !out.cut.shortened && LineFeeds(shown) < out.cut.lines) out.cut.cut = false;
            return out;
        }
        // Lines below the largest texture never show, whatever the box.
        out.cut = KeepTheStart(shown, style.vertical ? BoxBudget(spacing, 0.0f, layout.Height, maxUnits)
                                                     : BoxBudget(spacing, 0.0f, layout.Width, maxUnits));
        status = GdipMeasureString(measuring, shown, -1, font, &layout, format, &out.rect, nullptr, nullptr);
    } else {
        // Lines that run on are cut where they leave the largest texture.
        out.cut = KeepTheStart(shown, UnboundedBudget(spacing, maxUnits));
        if (CutLongLines(shown, measuring, font, format, style.vertical, spacing))
            out.cut = CutTo(shown, WideText(shown), out.cut.length, true);
        RectF unbounded(0.0f, 0.0f, 0.0f, 0.0f);
        status = GdipMeasureString(measuring, shown, -1, font, &unbounded, format, &out.rect, nullptr, nullptr);
        GrowByOutline(style, out.rect.Width, out.rect.Height);
    }
    if (status != Ok) AppWarning(kWarnMeasure, static_cast<unsigned>(status));
    return out;
}

// The size of a texture for a laid-out text: what it asks for and what it gets, and
// the rectangle the text is painted in.
struct Sized {
    AskedSize asked;
    TextureSize size;
    RectF rect;
};

// Size: the measured box, at least fontSize across the lines, then the extents, even
// numbers, at least 32 (text_layout.h); the raised width or height stays in the text
// rectangle for painting. Then no side beyond what graphics hardware takes and no more
// pixels than maxTexturePixels: what is given up is the end of the text. Horizontal
// lines run down, so the bottom goes (the top where the box shows the last lines, and
// the text moves up by as much); vertical columns run from right to left, so the left
// goes and the text moves left until its first column is back in.
Sized SizeTexture(const SourceSettings &style, const LaidOut &laidOut) {
    RectF rect = laidOut.rect;
    const AskedSize asked = AskedTextureSize(style, rect.Width, rect.Height);
    const TextureSize size = TextureSizeWithin(asked, style.vertical);
    if (style.vertical && size.cx < asked.cx) {
        const float overrun = rect.X + rect.Width - static_cast<float>(size.cx);
        rect.X -= std::min(static_cast<float>(asked.cx - size.cx), std::max(overrun, 0.0f));
    }
    if (laidOut.bottomUp && size.cy < asked.cy) {
        const float overrun = laidOut.bottom - static_cast<float>(size.cy);
        rect.Y -= std::min(static_cast<float>(asked.cy - size.cy), std::max(overrun, 0.0f));
    }
    return {asked, size, rect};
}

// The warning about a text too large for one texture. The player sends the same text
// again with every report, and each one rebuilds: one warning per text (per size asked
// for, when only the size was too large). Returns the key of the last warning given.
size_t WarnOfCut(const Cut &cut, const AskedSize &asked, const TextureSize &size, size_t lastWarning) {
    const long long askedCx = asked.cx, askedCy = asked.cy;
    const int cx = size.cx, cy = size.cy;
    if (!cut.cut && cx == askedCx && cy == askedCy) return lastWarning;
    size_t key = 0;
    if (cut.cut) key = cut.hash * 31u + cut.kept * 7u + cut.length;
    key = (key * 1000003u ^ static_cast<size_t>(askedCx)) * 1000003u ^ static_cast<size_t>(askedCy);
    if (key == 0) key = 1;
    if (key == lastWarning) return lastWarning;
    AppWarning(kWarnTooLarge, static_cast<unsigned>(cut.kept), static_cast<unsigned>(cut.length),
               static_cast<unsigned>(cx), static_cast<unsigned>(cy), static_cast<unsigned>(askedCx),
               static_cast<unsigned>(askedCy));
    return key;
}

// Drawing: the background and the text (outlined or not) into the zero-filled pixel
// buffer of the texture's size. False when no buffer could be made.
bool DrawText(const SourceSettings &style, const String &shown, const Sized &sized, GpFont *drawingFont,
              GpStringFormat *format, PixelBuffer &buffer, size_t nextFrom) {
    const int cx = sized.size.cx, cy = sized.size.cy;
    if (!ZeroedPixelBuffer(buffer, cx, cy)) return false;
    RectF textRect = sized.rect;
    const float w = textRect.Width, h = textRect.Height;

    const bool hasText = shown.IsValid();
    const ARGB textColor = WithAlpha(style.color, OpacityAlpha(style.textOpacity));
    ARGB background;
    if (style.backgroundOpacity == 0 && style.scrollSpeed != 0)
        background = WithAlpha(style.color, 1);
    else if (hasText || style.useTextExtents)
        background = WithAlpha(style.backgroundColor, OpacityAlpha(style.backgroundOpacity));
    else
        background = WithAlpha(style.backgroundColor, 0);

    GpGraphics *graphics = nullptr;
    GdipGetImageGraphicsContext(buffer.bitmap.get(), &graphics);
    GraphicsOwner surface(graphics);
    GpSolidFill *solid = nullptr;
    GdipCreateSolidFill(textColor, &solid);
    BrushOwner textBrush(solid);

    // The buffer is zero-filled (a fresh DIB section, or the kept one set to 0): clearing
    // it to 0 changes no pixel, and neither does filling with a fully transparent colour
    // while the compositing mode is still the default SourceOver. Both are skipped, as
    // they cost about as much as drawing a short title.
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
    if (status != Ok) AppWarning(kWarnClear, static_cast<unsigned>(status));

    GdipSetTextRenderingHint(graphics, TextRenderingHintAntiAlias);
    GdipSetCompositingMode(graphics, CompositingModeSourceOver);
    GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);

    if (!hasText) return true;
    PathOwner pathOwner;
    if (style.useOutline) {
        textRect.X += style.outlineSize * 0.5f;
        textRect.Y += style.outlineSize * 0.5f;
        GpPath *path = nullptr;
        GdipCreatePath(FillModeAlternate, &path);
        pathOwner.reset(path);
        GpFontFamily *family = nullptr;
        GdipGetFamily(drawingFont, &family);
        FamilyOwner familyOwner(family);
        INT fontStyle = 0;
        REAL emSize = 0.0f;
        GdipGetFontStyle(drawingFont, &fontStyle);
        GdipGetFontSize(drawingFont, &emSize);
        GdipAddPathString(path, shown, -1, family, fontStyle, emSize, &textRect, format);
    }
    // One pass of the text in a brush; the next line's part takes a pass of its own.
    const auto paint = [&](GpBrush *brush, const SourceSettings &passStyle) {
        if (style.useOutline) {
            DrawOutlinedText(graphics, pathOwner.get(), brush, passStyle);
        } else {
            status = GdipDrawString(graphics, shown, -1, drawingFont, &textRect, format, brush);
            if (status != Ok) AppWarning(kWarnDraw, static_cast<unsigned>(status));
        }
    };
    PaintWithNextLine(graphics, shown, nextFrom, textRect, drawingFont, format, cx, cy, style, solid, paint);
    return true;
}

// Upload: the finished pixels into the texture shown, when it has their size; else the
// texture shown goes first and one of their size is made. It only calls the host's
// graphics, which throw nothing, so the texture shown is never deleted without the one
// returned taking its place.
Texture *UploadTexture(Texture *texture, TextureSize shownSize, const PixelBuffer &pixels) {
    if (pixels.cx == shownSize.cx && pixels.cy == shownSize.cy) {
        if (texture) texture->UploadPixels(pixels.bits, GS_IMAGEFORMAT_BGRA, static_cast<unsigned>(pixels.cx) * 4);
        return texture;
    }
    delete texture;
    return GS->CreateTexture(pixels.cx, pixels.cy, GS_BGRA, pixels.bits, false, false);
}

// The karaoke fill's words measured on the layout into `measured` (its lines, pieces
// and words), before the texture shown changes: all that can fail happens here. False
// when nothing of the text fills.
bool MeasureSungLayer(const SourceSettings &style, const std::vector<KaraokeWord> &given, const std::wstring &text,
                      const LaidOut &laidOut, const Sized &sized, GpFont *font, GpStringFormat *format,
                      SungLayer &measured) {
    const std::vector<KaraokeWord> words = WordsLaidOut(style, given, text, laidOut.text.Array(), laidOut.bottomUp);
    if (words.empty()) return false;
    RectF textRect = sized.rect;
    if (style.useOutline) {
        textRect.X += style.outlineSize * 0.5f;
        textRect.Y += style.outlineSize * 0.5f;
    }
    measured.vertical = style.vertical;
    measured.pad = 1.0f + (style.useOutline ? style.outlineSize * 0.5f : 0.0f);
    MeasureSungWords(measured, words, MeasureWordRects(laidOut.text, font, textRect, format, words));
    return !measured.words.empty();
}

// `to` made a copy of the pixels of `from`. False when no buffer could be made.
bool CopyPixels(const PixelBuffer &from, PixelBuffer &to) {
    if (!ZeroedPixelBuffer(to, from.cx, from.cy)) return false;
    memcpy(to.bits, from.bits, static_cast<size_t>(from.cx) * static_cast<size_t>(from.cy) * 4);
    return true;
}

// The sung pixels of a text whose words fill: text over a transparent background is the
// text's own pixels in other colours, recoloured (in place after the upload, or now in a
// copy); otherwise the text drawn again in the sung style.
DrawnText::Sung DrawSungPixels(const SourceSettings &style, const String &laidOut, const Sized &sized, GpFont *font,
                               GpStringFormat *format, RebuildCache &cache, size_t nextShown, bool recolourNow) {
    // The fill covers the current line only: the next line's part is left out of the
    // sung texture (drawn at opacity 0), so the text's own pixels, which hold it, are
    // not recoloured.
    if (InkTakesAnyColour(style) && nextShown == kNoNextLine) {
        if (!recolourNow) return DrawnText::Sung::recolourText;
        if (!CopyPixels(cache.buffer, cache.sungBuffer)) return DrawnText::Sung::missing;
        RecolourInk(cache.sungBuffer.bits, static_cast<size_t>(cache.sungBuffer.cx) * cache.sungBuffer.cy, style);
        return DrawnText::Sung::own;
    }
    SourceSettings sungStyle = SungStyle(style);
    sungStyle.nextLineOpacity = 0;
    if (DrawText(sungStyle, laidOut, sized, font, format, cache.sungBuffer, nextShown)) return DrawnText::Sung::own;
    return DrawnText::Sung::missing;
}

}  // namespace

void PixelBuffer::Take(PixelBuffer &other) noexcept {
    section = std::move(other.section);
    bitmap = std::move(other.bitmap);
    bits = other.bits;
    cx = other.cx;
    cy = other.cy;
    other.Clear();
}

DrawnText DrawRebuild(const SourceSettings &style, String text, size_t maxUnits, RebuildCache &cache,
                      const std::vector<KaraokeWord> *words, size_t nextFrom, bool recolourNow) {
    DrawnText out;
    const NextLineLines nextLines = CountNextLineLines(text, nextFrom);
    // The text given, for the words of the fill to find their place in what is laid out.
    const bool filling = words && !words->empty() && KaraokeApplies(style);
    const std::wstring given = filling && text.IsValid() ? text.Array() : L"";

    LaidOut laidOut;
    FormatOwner format;
    {
        DcOwner dc(CreateCompatibleDC(nullptr));
        if (!MakeDrawingFont(style, dc.get(), cache)) {
            out.displayText = std::move(text);
            return out;
        }
        format = StringFormatOf(style);
        GpGraphics *graphics = nullptr;
        GdipCreateFromHDC(dc.get(), &graphics);
        GraphicsOwner measuring(graphics);
        GdipSetTextRenderingHint(graphics, TextRenderingHintAntiAlias);
        laidOut = LayOut(style, std::move(text), maxUnits, graphics, cache.drawingFont.get(), format.get());
    }  // the measuring surface and its context go here; the drawing font stays

    const Sized sized = SizeTexture(style, laidOut);
    out.cut = laidOut.cut;
    out.asked = sized.asked;
    out.size = sized.size;
    const size_t nextShown = NextLineFromInLaidOut(laidOut.text, nextLines, laidOut.bottomUp);
    out.drawn = DrawText(style, laidOut.text, sized, cache.drawingFont.get(), format.get(), cache.buffer, nextShown);
    out.fills =
        out.drawn && filling &&
        MeasureSungLayer(style, *words, given, laidOut, sized, cache.drawingFont.get(), format.get(), out.measured);
    if (out.fills)
        out.sung = DrawSungPixels(style, laidOut.text, sized, cache.drawingFont.get(), format.get(), cache, nextShown,
                                  recolourNow);
    out.displayText = std::move(laidOut.text);
    return out;
}

RenderedText UploadRebuild(const SourceSettings &style, DrawnText &drawn, PixelBuffer &pixels, PixelBuffer &sungPixels,
                           const ShownTexture &shown, SungLayer *layer) {
    RenderedText rendered{String(), shown};
    rendered.shown.cutWarning = WarnOfCut(drawn.cut, drawn.asked, drawn.size, shown.cutWarning);
    rendered.displayText = std::move(drawn.displayText);
    // No surface to draw on: the texture shown stays.
    if (!drawn.drawn) return rendered;

    rendered.shown.texture = UploadTexture(shown.texture, shown.size, pixels);
    rendered.shown.size = drawn.size;
    rendered.drawn = true;
    rendered.complete = rendered.shown.texture != nullptr;
    if (layer && !drawn.fills) {
        layer->Clear();
    } else if (layer) {
        // The sung texture, once the texture shown has its pixels; nothing here throws.
        PixelBuffer *sung = nullptr;
        if (drawn.sung == DrawnText::Sung::recolourText) {
            RecolourInk(pixels.bits, static_cast<size_t>(pixels.cx) * pixels.cy, style);
            sung = &pixels;
        } else if (drawn.sung == DrawnText::Sung::own) {
            sung = &sungPixels;
        }
        if (sung) {
            layer->TakeMeasure(drawn.measured);
            layer->texture.reset(UploadTexture(layer->texture.release(), layer->size, *sung));
            layer->size = drawn.size;
        }
        if (!sung || !layer->texture) {
            layer->Clear();
            rendered.complete = false;
        }
    }
    if (!rendered.shown.texture) AppWarning(kWarnTexture);
    return rendered;
}

RenderedText RebuildTexture(const SourceSettings &style, String text, size_t maxUnits, const ShownTexture &shown,
                            RebuildCache &keptObjects, const SungRequest &sung, size_t nextFrom) {
    // Without a GDI+ reference of its own the source keeps no GDI+ object: this rebuild
    // makes its objects in `scratch`, and they go when it ends.
    RebuildCache scratch;
    RebuildCache &cache = keptObjects.gdiplus.Take() ? keptObjects : scratch;
    DrawnText drawn =
        DrawRebuild(style, std::move(text), maxUnits, cache, sung.layer ? sung.words : nullptr, nextFrom, false);
    RenderedText rendered = UploadRebuild(style, drawn, cache.buffer, cache.sungBuffer, shown, sung.layer);
    if (static_cast<long long>(drawn.size.cx) * drawn.size.cy > kMaxKeptBufferPixels) {
        cache.buffer.Clear();
        cache.sungBuffer.Clear();
    }
    return rendered;
}
