// Rendering a style's text into a texture with GDI (font, pixel buffer) and the GDI+ flat
// API (layout, measuring, antialiased drawing). The host process has GDI+ started; a
// source's rebuild cache holds a reference of its own while it keeps GDI+ objects.
#pragma once

#include <cstddef>

#include "host/obsapi.h"
#include "vandrel/render/rebuild_cache.h"
#include "vandrel/render/text_layout.h"
#include "vandrel/render/text_style.h"

// What the rebuilds of one texture keep from one run to the next: the text last shown,
// the texture and its size, the watch on the file shown in file mode, what the last
// warning about a text too large was for, and the objects a rebuild reuses
// (rebuild_cache.h). They belong to the thread that draws.
struct TextTexture {
    String &displayText;
    Texture *&texture;
    TextureSize &textureSize;
    bool &monitoringFile;
    OSFileChangeData *&fileMonitor;
    size_t &lastCutWarning;
    RebuildCache &cache;
};

// Renders the style's text into `out.texture`: the whole texture from scratch, into the
// same texture object when the size is unchanged.
void RebuildTexture(const TextStyle &style, const TextTexture &out);

// The steps of a rebuild, in its order.
// The text to show (the text, or the content of the file, which is watched from now on).
void LoadDisplayText(const TextStyle &style, const TextTexture &out);
// The GDI font of the style, with the fallback face when its own gives none; null when
// neither does.
HFONT CreateGdiFont(const TextStyle &style);
void ApplyStringFormat(Gdiplus::GpStringFormat *format, const TextStyle &style);
// Keeps the last lines of `displayText` that fit into the layout's height, and the one
// above them that does not; returns the top of the text in the box.
float FitLastLines(String &displayText, Gdiplus::GpGraphics *measuring, Gdiplus::GpFont *font,
                   const Gdiplus::RectF &layout);
void DrawOutlinedText(Gdiplus::GpGraphics *surface, Gdiplus::GpPath *path, Gdiplus::GpBrush *textBrush,
                      const TextStyle &style);
