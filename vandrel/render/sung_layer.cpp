// The karaoke fill's words measured on the layout, and the regions of the sung texture
// a frame draws.
#include "vandrel/render/sung_layer.h"

#include <algorithm>
#include <cstring>

#include "vandrel/render/text_style.h"
#include "win32/gdi_owners.h"

using namespace gdip;

namespace {

// GdipSetStringFormatMeasurableCharacterRanges takes at most this many ranges.
constexpr size_t kRangesPerMeasure = 32;

using RegionOwner = GdipOwner<GpRegion, GdipDeleteRegion>;
using MatrixOwner = GdipOwner<GpMatrix, GdipDeleteMatrix>;

}  // namespace

// Empties the measured lists together because they index each other: a word holds its first index
// in pieces, and a piece holds its index in lines and sungTo. The vertical flag and the pad stay
// as they are until TakeMeasure overwrites them.
void SungLayer::Clear() {
    texture.reset();
    size = TextureSize();
    lines.clear();
    pieces.clear();
    words.clear();
    sungTo.clear();
    lastRegions = 0;
}

// Swaps the lists instead of copying them, so nothing is allocated and nothing can fail halfway;
// `measured` is left with the old lists. The texture and its size are not taken over, so the
// caller has to keep them in step with the new measure.
void SungLayer::TakeMeasure(SungLayer &measured) noexcept {
    vertical = measured.vertical;
    pad = measured.pad;
    lines.swap(measured.lines);
    pieces.swap(measured.pieces);
    words.swap(measured.words);
    sungTo.swap(measured.sungTo);
}

// Scrolling rules the fill out because DrawSungRegions places its regions on a texture that is
// drawn whole and unshifted.
bool KaraokeApplies(const SourceSettings &settings) {
    return settings.karaoke != 0 && settings.scrollSpeed == 0 && settings.msgtype != 0 && settings.msgtype != 2;
}

// Changes only colours and the background, so the glyphs fall exactly where the plain style puts
// them and one measure serves both textures. Without a background the sung texture holds ink
// alone, and a region drawn from it brings no box along.
SourceSettings SungStyle(const SourceSettings &style) {
    SourceSettings sung = style;
    sung.color = style.karaokeColor;
    sung.outlineColor = style.karaokeOutlineColor;
    sung.backgroundColor = 0;
    sung.backgroundOpacity = 0;
    return sung;
}

// Tells whether RecolourInk can turn the plain ink into the sung ink, which needs every inked
// pixel to be a mix of just the fill and outline colours.
bool InkTakesAnyColour(const SourceSettings &style) {
    // A visible background is a third colour in the mix, which two colours cannot account for.
    if (OpacityAlpha(style.backgroundOpacity) != 0) return false;
    if (!style.useOutline) return true;
    // Outline and fill of one colour cannot be told apart, unless they stay one.
    return ((style.color ^ style.outlineColor) & 0xFFFFFFu) != 0 ||
           ((style.karaokeColor ^ style.karaokeOutlineColor) & 0xFFFFFFu) == 0;
}

// Rewrites the colours in place and leaves alpha alone, so the glyph edges keep their coverage. It
// expects four bytes a pixel (B, G, R, A), not premultiplied: colours scaled by alpha would be
// taken for a different mix.
void RecolourInk(unsigned char *bits, size_t pixels, const SourceSettings &style) {
    if (!bits) return;
    // Each pixel with ink is a mix of the fill and the outline colour (the fill drawn
    // over the stroke, both over nothing); the sung pixel is the same mix of the sung
    // colours. Without an outline the mix is all fill.
    const auto channels = [](uint32_t rgb, float c[3]) {
        c[0] = static_cast<float>(rgb & 0xFF);
        c[1] = static_cast<float>((rgb >> 8) & 0xFF);
        c[2] = static_cast<float>((rgb >> 16) & 0xFF);
    };
    float fill[3], outline[3], sungFill[3], sungOutline[3];
    channels(style.color, fill);
    channels(style.useOutline ? style.outlineColor : style.color, outline);
    channels(style.karaokeColor, sungFill);
    channels(style.useOutline ? style.karaokeOutlineColor : style.karaokeColor, sungOutline);
    // The line from the outline colour to the fill colour. Projecting a pixel on it gives t, the
    // fill's share: 0 is all outline, 1 is all fill.
    const float d[3] = {fill[0] - outline[0], fill[1] - outline[1], fill[2] - outline[2]};
    const float length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const unsigned char plain[3] = {static_cast<unsigned char>(sungFill[0]), static_cast<unsigned char>(sungFill[1]),
                                    static_cast<unsigned char>(sungFill[2])};
    for (unsigned char *p = bits, *end = bits + pixels * 4; p != end; p += 4) {
        if (p[3] == 0) continue;
        // No outline, or an outline in the fill's colour: the projection would divide by zero, and
        // every inked pixel gets the sung fill colour.
        if (length == 0.0f) {
            p[0] = plain[0];
            p[1] = plain[1];
            p[2] = plain[2];
            continue;
        }
        // With a white fill over a black outline, a grey of 128 in each channel gives t = 97920 /
        // 195075, about 0.502; with a sung fill of 255 in red and a black sung outline, its red
        // becomes 128.
        float t = ((p[0] - outline[0]) * d[0] + (p[1] - outline[1]) * d[1] + (p[2] - outline[2]) * d[2]) / length;
        // Rounding to bytes can put a pixel slightly off the line; the clamp keeps the result
        // between the two sung colours and so within a byte.
        t = std::min(std::max(t, 0.0f), 1.0f);
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<unsigned char>(sungOutline[c] + (sungFill[c] - sungOutline[c]) * t + 0.5f);
    }
}

// Moves the words' positions from the given text to the part of it that was laid out: its start,
// or with bottomUp its end. Words outside that part are dropped and those across its edge are cut.
// If the laid-out text is no such part, the positions would point at wrong characters, so no word
// is returned.
std::vector<KaraokeWord> WordsLaidOut(const SourceSettings &settings, const std::vector<KaraokeWord> &words,
                                      const std::wstring &given, const wchar_t *laidOut, bool bottomUp) {
    std::vector<KaraokeWord> kept;
    if (!laidOut) return kept;
    size_t length = wcslen(laidOut);
    size_t shift = 0;
    if (bottomUp) {
        // The box's last lines, each ended by a line feed: the end of the given text.
        if (length > 0 && laidOut[length - 1] == L'\n' && (given.empty() || given.back() != L'\n')) --length;
        // The length is compared first because the subtraction would wrap around for a longer
        // laid-out text.
        if (length > given.size() || given.compare(given.size() - length, length, laidOut, length) != 0) return kept;
        // For the given text "ab\ncd\nef" and the laid-out "cd\nef\n", the added line feed is left
        // out, length is 5 and shift is 3: the word at 6 to 8 moves to 3 to 5, and the one at 0 to
        // 2 becomes empty.
        shift = given.size() - length;
    } else if (length > given.size() || given.compare(0, length, laidOut, length) != 0) {
        return kept;
    }
    for (const KaraokeWord &word : words) {
        // With karaoke at 1 only the words with times of their own take part; other values keep
        // the untimed ones too.
        if (settings.karaoke == 1 && !word.timed) continue;
        // Raised to shift before the subtraction, so a word that starts before the kept part
        // begins at 0 instead of wrapping around.
        const size_t from = std::max<size_t>(word.from, shift) - shift;
        const size_t to = std::min<size_t>(std::max<size_t>(word.to, shift) - shift, length);
        if (from >= to) continue;
        KaraokeWord moved = word;
        moved.from = static_cast<uint32_t>(from);
        moved.to = static_cast<uint32_t>(to);
        kept.push_back(moved);
    }
    return kept;
}

// Returns one list of rectangles for each word, in the order of `words`. A word that could not be
// measured, or has no area, keeps an empty list, which MeasureSungWords leaves out. The words go
// in batches, 40 of them as 32 and 8.
std::vector<std::vector<RectF>> MeasureWordRects(const wchar_t *text, GpFont *font, const RectF &rect,
                                                 GpStringFormat *format, const std::vector<KaraokeWord> &words) {
    std::vector<std::vector<RectF>> rects(words.size());
    DcOwner dc(CreateCompatibleDC(nullptr));
    GpGraphics *graphics = nullptr;
    GdipCreateFromHDC(dc.get(), &graphics);
    GraphicsOwner measuring(graphics);
    // Region scans are returned through a transform; the identity leaves them in layout units.
    GpMatrix *matrix = nullptr;
    GdipCreateMatrix(&matrix);
    MatrixOwner identity(matrix);
    if (!graphics || !matrix) return rects;
    // GDI+ text widths depend on the rendering hint, so it is set here and not left to the default
    // of the device context.
    GdipSetTextRenderingHint(graphics, TextRenderingHintAntiAlias);

    CharacterRange ranges[kRangesPerMeasure];
    GpRegion *regions[kRangesPerMeasure] = {};
    RegionOwner owners[kRangesPerMeasure];
    // Made once for the largest batch and used again by the following ones, whose results replace
    // the earlier ones.
    for (size_t i = 0; i < std::min(kRangesPerMeasure, words.size()); ++i) {
        GdipCreateRegion(&regions[i]);
        owners[i].reset(regions[i]);
        if (!regions[i]) return rects;
    }
    std::vector<RectF> scans;
    for (size_t first = 0; first < words.size(); first += kRangesPerMeasure) {
        const size_t count = std::min(kRangesPerMeasure, words.size() - first);
        for (size_t i = 0; i < count; ++i)
            ranges[i] = CharacterRange(static_cast<INT>(words[first + i].from),
                                       static_cast<INT>(words[first + i].to - words[first + i].from));
        // The number of ranges set on the format has to equal the number of regions passed to the
        // measuring call, so it is set anew for each batch, the shorter last one included.
        if (GdipSetStringFormatMeasurableCharacterRanges(format, static_cast<INT>(count), ranges) != Ok) break;
        if (GdipMeasureCharacterRanges(graphics, text, -1, font, rect, format, static_cast<INT>(count), regions) != Ok)
            break;
        for (size_t i = 0; i < count; ++i) {
            UINT n = 0;
            if (GdipGetRegionScansCount(regions[i], &n, matrix) != Ok || n == 0) continue;
            scans.resize(n);
            INT got = 0;
            if (GdipGetRegionScans(regions[i], scans.data(), &got, matrix) != Ok) continue;
            rects[first + i].assign(scans.begin(), scans.begin() + std::min<INT>(got, static_cast<INT>(n)));
        }
    }
    // The format belongs to the caller and is given back without ranges, also after a failed batch
    // has ended the loop.
    GdipSetStringFormatMeasurableCharacterRanges(format, 0, ranges);
    return rects;
}

// Turns the rectangles into the lists DrawSungRegions walks: visual lines, the pieces of words on
// them, and words with their times and total length. The caller sets layer.vertical beforehand and
// passes `rects` in the order of `words`.
void MeasureSungWords(SungLayer &layer, const std::vector<KaraokeWord> &words,
                      const std::vector<std::vector<RectF>> &rects) {
    layer.lines.clear();
    layer.pieces.clear();
    layer.words.clear();
    const bool vertical = layer.vertical;
    // A rectangle along and across the line.
    struct Box {
        float start, end, cross0, cross1;
    };
    const auto boxOf = [vertical](const RectF &r) {
        return vertical ? Box{r.Y, r.Y + r.Height, r.X, r.X + r.Width} : Box{r.X, r.X + r.Width, r.Y, r.Y + r.Height};
    };
    // Strict comparisons, so lines that only touch at their edges are not taken for one.
    const auto across = [](const Box &a, float c0, float c1) { return a.cross0 < c1 && c0 < a.cross1; };
    std::vector<Box> parts;
    std::vector<uint32_t> lineOfTrack;  // the lines of the current logical line
    uint32_t track = UINT32_MAX;
    for (size_t w = 0; w < words.size(); ++w) {
        // The word's rectangles merged into one box a visual line (the scans of a region
        // split a column into bands where it meets the next).
        parts.clear();
        for (const RectF &r : rects[w]) {
            if (r.Width <= 0.0f || r.Height <= 0.0f) continue;
            const Box b = boxOf(r);
            auto same =
                std::find_if(parts.begin(), parts.end(), [&](const Box &p) { return across(p, b.cross0, b.cross1); });
            if (same == parts.end()) {
                parts.push_back(b);
            } else {
                same->start = std::min(same->start, b.start);
                same->end = std::max(same->end, b.end);
                same->cross0 = std::min(same->cross0, b.cross0);
                same->cross1 = std::max(same->cross1, b.cross1);
            }
        }
        // Reading order: lines top to bottom, columns right to left.
        std::sort(parts.begin(), parts.end(), [vertical](const Box &a, const Box &b) {
            // The order of the pieces matters: the fill uses up a word's length piece by piece in
            // this order, so a wrapped word fills its first line first.
            return vertical ? a.cross0 > b.cross0 : a.cross0 < b.cross0;
        });
        // Pieces are matched only with visual lines of the same logical line, so two logical lines
        // whose boxes overlap never merge. This needs the words of one logical line to follow each
        // other.
        if (words[w].line != track) {
            track = words[w].line;
            lineOfTrack.clear();
        }
        // An end before the start is raised to the start. Such a word has no duration and is
        // filled at once, and the division in DrawSungRegions never meets a negative one.
        SungWord sung{words[w].startMs, std::max(words[w].startMs, words[w].endMs),
                      static_cast<uint32_t>(layer.pieces.size()), 0, 0.0f};
        for (const Box &p : parts) {
            uint32_t line = UINT32_MAX;
            for (uint32_t l : lineOfTrack)
                if (across(p, layer.lines[l].cross0, layer.lines[l].cross1)) line = l;
            if (line == UINT32_MAX) {
                line = static_cast<uint32_t>(layer.lines.size());
                layer.lines.push_back({p.start, p.end, p.cross0, p.cross1});
                lineOfTrack.push_back(line);
            } else {
                SungLine &l = layer.lines[line];
                l.start = std::min(l.start, p.start);
                l.end = std::max(l.end, p.end);
                l.cross0 = std::min(l.cross0, p.cross0);
                l.cross1 = std::max(l.cross1, p.cross1);
            }
            // The piece keeps the word's own extent, while its line grows to span all the words on
            // it.
            layer.pieces.push_back({line, p.start, p.end});
            ++sung.pieceCount;
            sung.length += p.end - p.start;
        }
        // A word without pieces has added nothing to the list, so leaving it out keeps the other
        // words' indexes right.
        if (sung.pieceCount) layer.words.push_back(sung);
    }
    // One entry for each line, sized here so that drawing a frame does not allocate.
    layer.sungTo.assign(layer.lines.size(), 0.0f);
}

// Works out how far each line is sung at nowMs, then draws that part of each from the sung
// texture, scaled to the rectangle from (x, y) to (x2, y2). Returns the number of regions drawn.
unsigned DrawSungRegions(SungLayer &layer, int64_t nowMs, uint32_t color, float x, float y, float x2, float y2) {
    unsigned drawn = 0;
    layer.lastRegions = 0;
    if (!layer.Active() || layer.size.cx <= 0 || layer.size.cy <= 0) return 0;
    // Starts over on each call and keeps nothing from the last frame, so the fill also follows a
    // time that jumps back.
    for (size_t l = 0; l < layer.lines.size(); ++l) layer.sungTo[l] = layer.lines[l].start;
    for (const SungWord &word : layer.words) {
        if (nowMs < word.startMs) continue;
        float along = word.length;
        // Only a word still being sung is divided, so endMs is above startMs here. A word of
        // length 100 from 1000 to 2000 ms has 75 sung at 1750 ms; with pieces of 60 and 40 that
        // fills the first and 15 of the second.
        if (nowMs < word.endMs)
            along *= static_cast<float>(static_cast<double>(nowMs - word.startMs) / (word.endMs - word.startMs));
        for (uint32_t p = word.firstPiece; p < word.firstPiece + word.pieceCount && along > 0.0f; ++p) {
            const SungPiece &piece = layer.pieces[p];
            const float take = std::min(along, piece.to - piece.from);
            // The maximum keeps a word that ends earlier on the line from pulling the edge back.
            layer.sungTo[piece.line] = std::max(layer.sungTo[piece.line], piece.from + take);
            along -= take;
        }
    }
    const float cx = static_cast<float>(layer.size.cx), cy = static_cast<float>(layer.size.cy);
    const float sx = (x2 - x) / cx, sy = (y2 - y) / cy;
    for (size_t l = 0; l < layer.lines.size(); ++l) {
        const SungLine &line = layer.lines[l];
        const float to = layer.sungTo[l];
        if (to <= line.start) continue;
        // A line sung to its end takes the ink past its last character too.
        const float a0 = line.start - layer.pad, a1 = to >= line.end ? line.end + layer.pad : to;
        // The pad takes in ink that reaches outside the measured box, such as an outline; across
        // the line it applies on both sides from the start.
        const float c0 = line.cross0 - layer.pad, c1 = line.cross1 + layer.pad;
        float u0 = layer.vertical ? c0 : a0, v0 = layer.vertical ? a0 : c0;
        float u1 = layer.vertical ? c1 : a1, v1 = layer.vertical ? a1 : c1;
        // The pad can reach past the texture's edge; the region is cut there, and one with nothing
        // left is skipped.
        u0 = std::max(u0, 0.0f);
        v0 = std::max(v0, 0.0f);
        u1 = std::min(u1, cx);
        v1 = std::min(v1, cy);
        if (u0 >= u1 || v0 >= v1) continue;
        // Position and texture coordinates come from the same numbers, so the sung ink lands on
        // the pixels it belongs to: with a texture 200 wide drawn from 0 to 400, u0 = 50 gives x =
        // 100 and 0.25 in the texture.
        GS->DrawSpriteRegion(layer.texture.get(), color, x + u0 * sx, y + v0 * sy, x + u1 * sx, y + v1 * sy, u0 / cx,
                             v0 / cy, u1 / cx, v1 / cy);
        ++drawn;
    }
    layer.lastRegions = drawn;
    return drawn;
}
