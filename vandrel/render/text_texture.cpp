// Rendering the source's text into its texture with GDI (font, pixel buffer) and the
// GDI+ flat API (layout, measuring, antialiased drawing). The host process has GDI+
// started; this code never starts or stops it.
#include <cstring>
#include <string>

#include "vandrel/render/gdiplus_owners.h"
#include "vandrel/render/text_style.h"

using namespace gdip;

namespace {

const wchar_t warnMeasure[] = L"TextSource::UpdateTexture: Gdiplus::Graphics::MeasureString failed: %u";
const wchar_t warnClear[] = L"TextSource::UpdateTexture: Graphics::Clear failed: %u";
const wchar_t warnDraw[] = L"TextSource::UpdateTexture: Graphics::DrawString failed: %u";
const wchar_t warnTexture[] = L"TextSource::UpdateTexture: could not create texture";
const wchar_t warnFile[] =
    L"TextSource::UpdateTexture: could not open specified file (invalid file name or access violation)";

const INT formatHorizontal = StringFormatFlagsNoFitBlackBox | StringFormatFlagsMeasureTrailingSpaces;  // 0x804
const INT formatVertical =
    formatHorizontal | StringFormatFlagsDirectionRightToLeft | StringFormatFlagsDirectionVertical;  // 0x807

ARGB WithAlpha(uint32_t color, uint32_t alpha) { return (alpha << 24) | (color & 0xFFFFFFu); }

// A 32-bit top-down pixel buffer (B, G, R, A, not premultiplied) that GDI+ draws into.
// Members go in reverse order: the context, the bitmap section, then the GDI+ bitmap.
struct PixelBuffer {
    ImageOwner bitmap;
    BitmapHandleOwner section;
    DcOwner dc;
    BYTE *bits = nullptr;
};

bool CreatePixelBuffer(PixelBuffer &buffer, int cx, int cy) {
    buffer.dc.reset(CreateCompatibleDC(nullptr));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = cx;
    info.bmiHeader.biHeight = cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    buffer.section.reset(CreateDIBSection(buffer.dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!buffer.section || !bits) return false;
    buffer.bits = static_cast<BYTE *>(bits);
    GpBitmap *bitmap = nullptr;
    GdipCreateBitmapFromScan0(cx, cy, cx * 4, PixelFormat32bppARGB, buffer.bits, &bitmap);
    buffer.bitmap.reset(bitmap);
    return bitmap != nullptr;
}

}  // namespace

uint32_t OutlineAlpha(int outlineOpacity, int textOpacity) {
    // Kept in single precision on purpose: 60 with 100 gives 59 here, so alpha 150.
    float a = static_cast<float>(outlineOpacity) * 0.01f;
    float b = static_cast<float>(textOpacity) * 0.01f;
    float percent = (a * b) * 100.0f;
    return OpacityAlpha(static_cast<int>(percent));
}

TextStyle CopyTextStyle(const PlayerStatusSource &s) {
    TextStyle t{};
    t.mode = s.mode;
    t.text = s.text;
    t.file = s.file;
    t.font = s.font;
    t.fontSize = s.fontSize;
    t.bold = s.bold;
    t.italic = s.italic;
    t.underline = s.underline;
    t.vertical = s.vertical;
    t.color = s.color;
    t.textOpacity = s.textOpacity;
    t.wrap = s.wrap;
    t.scrollMode = s.scrollMode;
    t.useTextExtents = s.useTextExtents;
    t.extentWidth = s.extentWidth;
    t.extentHeight = s.extentHeight;
    t.align = s.align;
    t.useOutline = s.useOutline;
    t.outlineSize = s.outlineSize;
    t.outlineColor = s.outlineColor;
    t.outlineOpacity = s.outlineOpacity;
    t.backgroundColor = s.backgroundColor;
    t.backgroundOpacity = s.backgroundOpacity;
    t.scrollSpeed = s.scrollSpeed;
    return t;
}

void PlayerStatusSource::LoadDisplayText(const TextStyle &style) {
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

HFONT PlayerStatusSource::CreateGdiFont(const TextStyle &style) {
    LOGFONTW lf{};
    lf.lfHeight = style.fontSize;
    lf.lfWeight = style.bold ? FW_BOLD : 0;
    lf.lfItalic = style.italic;
    lf.lfUnderline = style.underline;
    lf.lfQuality = ANTIALIASED_QUALITY;
    if (style.font.IsValid()) {
        scpy_n(lf.lfFaceName, style.font, 31);
        if (HFONT font = CreateFontIndirectW(&lf)) return font;
    }
    scpy_n(lf.lfFaceName, L"Arial", 31);
    return CreateFontIndirectW(&lf);
}

void PlayerStatusSource::ApplyStringFormat(GpStringFormat *format, const TextStyle &style) {
    GdipSetStringFormatFlags(format, style.vertical ? formatVertical : formatHorizontal);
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

float PlayerStatusSource::FitLastLines(GpGraphics *measuring, GpFont *font, const RectF &layout) {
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

void PlayerStatusSource::DrawOutlinedText(GpGraphics *surface, GpPath *path, GpBrush *textBrush,
                                          const TextStyle &style) {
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

void PlayerStatusSource::UpdateTexture() {
    TextStyle style;
    {
        std::lock_guard<std::mutex> hold(settingsLock);
        style = CopyTextStyle(*this);
    }

    LoadDisplayText(style);
    FontHandleOwner gdiFont(CreateGdiFont(style));
    if (!gdiFont) return;

    // Released last, in this order: buffer DC, bitmap section, GDI+ bitmap, drawing font,
    // string format (owners go in reverse order of declaration).
    FormatOwner format;
    FontOwner drawingFont;
    PixelBuffer buffer;

    GpStringFormat *generic = nullptr, *copy = nullptr;
    GdipStringFormatGetGenericTypographic(&generic);
    GdipCloneStringFormat(generic, &copy);
    format.reset(copy);
    ApplyStringFormat(format.get(), style);

    RectF textRect(0.0f, 0.0f, 32.0f, 32.0f);
    {
        DcOwner dc(CreateCompatibleDC(nullptr));
        GpFont *font = nullptr;
        LOGFONTA lfa;
        if (GetObjectA(gdiFont.get(), sizeof lfa, &lfa)) GdipCreateFontFromLogfontA(dc.get(), &lfa, &font);
        if (!font) {
            // No ANSI description, or none that makes a drawing font: take the font as
            // selected into the context rather than draw nothing.
            Selection selected(dc.get(), gdiFont.get());
            GdipCreateFontFromDC(dc.get(), &font);
        }
        drawingFont.reset(font);

        GpGraphics *graphics = nullptr;
        GdipCreateFromHDC(dc.get(), &graphics);
        GraphicsOwner measuring(graphics);
        GdipSetTextRenderingHint(graphics, TextRenderingHintAntiAlias);

        if (displayText.IsValid()) {
            GpStatus status = Ok;
            bool measured = false;
            if (style.useTextExtents && style.wrap) {
                RectF layout(0.0f, 0.0f, static_cast<float>(static_cast<uint32_t>(style.extentWidth)),
                             static_cast<float>(static_cast<uint32_t>(style.extentHeight)));
                if (style.useOutline) {
                    layout.Width -= style.outlineSize;
                    layout.Height -= style.outlineSize;
                }
                if (!style.vertical && style.scrollMode) {
                    float y = FitLastLines(graphics, drawingFont.get(), layout);
                    textRect = RectF(0.0f, y, layout.Width, layout.Height);
                    if (y < 0.0f) textRect.Height = layout.Height - y;
                } else {
                    status = GdipMeasureString(graphics, displayText, -1, drawingFont.get(), &layout, format.get(),
                                               &textRect, nullptr, nullptr);
                    measured = true;
                }
            } else {
                RectF unbounded(0.0f, 0.0f, 0.0f, 0.0f);
                status = GdipMeasureString(graphics, displayText, -1, drawingFont.get(), &unbounded, format.get(),
                                           &textRect, nullptr, nullptr);
                measured = true;
                if (style.useOutline) {
                    textRect.Width += style.outlineSize;
                    textRect.Height += style.outlineSize;
                }
            }
            if (measured && status != Ok) AppWarning(warnMeasure, static_cast<unsigned>(status));
        }
        // The measuring surface, its context and the GDI font go here; the drawing font stays.
        measuring.reset();
        dc.reset();
        gdiFont.reset();
    }

    // Texture size: the measured box, at least fontSize across the lines, then the extents,
    // even numbers, at least 32.
    float &w = textRect.Width, &h = textRect.Height;
    const float least = static_cast<float>(style.fontSize);
    int cx, cy;
    if (style.vertical) {
        if (least > w) { w = least; cx = style.fontSize; }
        else cx = static_cast<int>(w + 0.0001f);
        cy = static_cast<int>(h + 0.0001f);
    } else {
        if (least > h) { h = least; cy = style.fontSize; }
        else cy = static_cast<int>(h + 0.0001f);
        cx = static_cast<int>(w + 0.0001f);
    }
    if (style.useTextExtents) {
        if (style.wrap) {
            cx = style.extentWidth;
            cy = style.extentHeight;
        } else {
            if (style.extentWidth > cx) cx = style.extentWidth;
            if (style.extentHeight > cy) cy = style.extentHeight;
        }
    }
    if (cx & 1) ++cx;
    if (cy & 1) ++cy;
    if (cx < 32) cx = 32;
    if (cy < 32) cy = 32;

    if (!CreatePixelBuffer(buffer, cx, cy)) {
        // No surface to draw on: hand over nothing and keep the texture that exists.
        return;
    }

    const bool hasText = displayText.IsValid();
    const ARGB textColor = WithAlpha(style.color, OpacityAlpha(style.textOpacity));
    ARGB background;
    if (style.backgroundOpacity == 0 && style.scrollSpeed != 0) background = WithAlpha(style.color, 1);
    else if (hasText || style.useTextExtents) background = WithAlpha(style.backgroundColor, OpacityAlpha(style.backgroundOpacity));
    else background = WithAlpha(style.backgroundColor, 0);

    {
        GpGraphics *graphics = nullptr;
        GdipGetImageGraphicsContext(buffer.bitmap.get(), &graphics);
        GraphicsOwner surface(graphics);
        GpSolidFill *solid = nullptr;
        GdipCreateSolidFill(textColor, &solid);
        BrushOwner textBrush(solid);

        GpStatus status;
        if ((static_cast<float>(cx) > w || static_cast<float>(cy) > h) && !style.useTextExtents) {
            status = GdipGraphicsClear(graphics, 0);
            GpSolidFill *fill = nullptr;
            GdipCreateSolidFill(background, &fill);
            BrushOwner backgroundBrush(fill);
            GdipFillRectangle(graphics, fill, textRect.X, textRect.Y, w, h);
        } else {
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
                GdipGetFamily(drawingFont.get(), &family);
                FamilyOwner familyOwner(family);
                INT fontStyle = 0;
                REAL emSize = 0.0f;
                GdipGetFontStyle(drawingFont.get(), &fontStyle);
                GdipGetFontSize(drawingFont.get(), &emSize);
                GdipAddPathString(path, displayText, -1, family, fontStyle, emSize, &textRect, format.get());
                DrawOutlinedText(graphics, path, solid, style);
            } else {
                status = GdipDrawString(graphics, displayText, -1, drawingFont.get(), &textRect, format.get(), solid);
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
    if (!texture) AppWarning(warnTexture);
}
