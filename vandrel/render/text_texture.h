// Rendering a source's text into a texture with GDI (font, pixel buffer) and the GDI+
// flat API (layout, measuring, antialiased drawing). The host process has GDI+ started;
// a source's rebuild cache holds a reference of its own while it keeps GDI+ objects.
#pragma once

#include <cstddef>
#include <vector>

#include "host/obsapi.h"
#include "vandrel/render/length_budget.h"
#include "vandrel/render/next_line.h"
#include "vandrel/render/rebuild_cache.h"
#include "vandrel/render/sung_layer.h"
#include "vandrel/render/text_layout.h"
#include "vandrel/render/text_style.h"
#include "vandrel/settings/source_settings.h"

// What a source shows of its last rebuild, which the next one starts from: the texture
// (the source's own), its size, and the key of the last warning about a text too large
// (0 before the first), so that a text is warned of once and not on every rebuild.
struct ShownTexture {
    Texture *texture = nullptr;
    TextureSize size;
    size_t cutWarning = 0;
};

// What a rebuild rendered, for the source to keep: the text as laid out (cut to the
// length budget; of a scrolling box, its last lines) and what is shown from now on.
struct RenderedText {
    String displayText;
    ShownTexture shown;
    bool drawn = false;  // whether new pixels went to the texture (none when no surface or font could be made)
    // Whether everything asked for was made: the texture, and the fill's sung texture
    // when its words fill.
    bool complete = false;
};

// Renders `text` with the style of `settings` into a texture: the whole texture from
// scratch, into the texture shown when the size is unchanged. At most `maxUnits` UTF-16
// units of it are laid out. The texture shown is the caller's until the last step: it
// is deleted only when one of another size takes its place, and the result's texture is
// the one to show from then on (the one shown when nothing could be drawn). `cache` is
// what rebuilds reuse (rebuild_cache.h).
//   With `sung`, the rebuild also renders the karaoke fill of the words given for
// `text` into the sung layer (sung_layer.h), or empties the layer when nothing fills.
//   `nextFrom`: where the next line starts in `text`, painted at its own opacity
// (next_line.h) and left out of the sung layer; kNoNextLine for none.
struct SungRequest {
    const std::vector<KaraokeWord> *words = nullptr;
    SungLayer *layer = nullptr;
};
RenderedText RebuildTexture(const SourceSettings &settings, String text, size_t maxUnits, const ShownTexture &shown,
                            RebuildCache &cache, const SungRequest &sung = {}, size_t nextFrom = kNoNextLine);

// A rebuild in two halves: the drawing, which gives pixels in buffers and touches no
// texture (so that it can run on another thread, with a cache of its own), and the
// upload of those pixels into the texture shown and the sung texture.
//   What the drawing gives: the text as laid out, the size and the cut (for the warning
// about a text too large, given by the upload), the pixels in the cache's buffer, and,
// when the words fill, their measure and the sung pixels.
struct DrawnText {
    String displayText;
    bool drawn = false;  // pixels are in the buffer (a font and a surface could be made)
    Cut cut{};
    AskedSize asked{0, 0};
    TextureSize size;
    bool fills = false;  // some of the words fill: `measured` holds them
    SungLayer measured;
    // Where the sung pixels are: the text's own pixels, to be recoloured in place once
    // they are uploaded; a buffer of their own (the cache's sungBuffer); or nowhere, as
    // no buffer could be made for them.
    enum class Sung { recolourText, own, missing } sung = Sung::missing;
};
// The drawing half into `cache`'s buffers, which must hold its GDI+ reference. With
// `words`, the fill of those words is measured and its pixels made; `recolourNow`
// recolours the text's pixels into a buffer of their own instead of leaving that to the
// upload (for pixels handed to another thread).
DrawnText DrawRebuild(const SourceSettings &style, String text, size_t maxUnits, RebuildCache &cache,
                      const std::vector<KaraokeWord> *words, size_t nextFrom, bool recolourNow);
// The upload half: `pixels` (and `sungPixels`, where the sung pixels are their own) into
// the texture shown and, with `layer`, into the sung layer, as RebuildTexture leaves them.
RenderedText UploadRebuild(const SourceSettings &style, DrawnText &drawn, PixelBuffer &pixels, PixelBuffer &sungPixels,
                           const ShownTexture &shown, SungLayer *layer);

// Parts of the steps of a rebuild.
// The GDI font of the style, with the fallback face when its own gives none; null when
// neither does.
HFONT CreateGdiFont(const SourceSettings &style);
void ApplyStringFormat(Gdiplus::GpStringFormat *format, const SourceSettings &style);
// Keeps the last lines of `displayText` that fit into the layout's height, and the one
// above them that does not; returns the top of the text in the box.
float FitLastLines(String &displayText, Gdiplus::GpGraphics *measuring, Gdiplus::GpFont *font,
                   const Gdiplus::RectF &layout);
void DrawOutlinedText(Gdiplus::GpGraphics *surface, Gdiplus::GpPath *path, Gdiplus::GpBrush *textBrush,
                      const SourceSettings &style);
