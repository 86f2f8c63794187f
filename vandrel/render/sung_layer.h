// The karaoke fill: the part of a lyrics line already sung, drawn over the line in the
// sung colours. A rebuild renders the same text and layout a second time into the sung
// texture and measures, once, where every word lies on the visual lines of the layout;
// each frame then draws of the sung texture the visual lines already sung and the part
// of the current one up to the edge, which moves across a word evenly in its time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/obsapi.h"
#include "win32/gdi_owners.h"
#include "vandrel/lyrics/timed_text.h"
#include "vandrel/render/text_layout.h"
#include "vandrel/settings/source_settings.h"

// A word of the text given to a rebuild: units [from, to) of it, sung from startMs to
// endMs, on the text's logical line `line` (each fills by its own edge), and whether
// that line carries word times.
using KaraokeWord = vandrel::CueList::ShownWord;

// A visual line of the layout that holds sung words, in texture pixels: `start` and
// `end` along the line (x for horizontal text, y down a vertical column), `cross0` and
// `cross1` across it.
struct SungLine {
    float start, end, cross0, cross1;
};
// A word's part on one visual line: from `from` to `to` along the line.
struct SungPiece {
    uint32_t line;
    float from, to;
};
// A word as the frame times it: its pieces in reading order and their length in all.
struct SungWord {
    int32_t startMs, endMs;
    uint32_t firstPiece, pieceCount;
    float length;
};

// What the frame draws the fill from: the sung texture (the source's own) with the size
// of the texture shown, and the measured words. Empty (no texture) when nothing fills.
struct SungLayer {
    std::unique_ptr<Texture> texture;
    TextureSize size;
    bool vertical = false;
    float pad = 1.0f;  // the ink beyond a word's measured box: antialiasing and outline
    std::vector<SungLine> lines;
    std::vector<SungPiece> pieces;
    std::vector<SungWord> words;
    // How far each line is sung in the frame being drawn (one per line, kept so that a
    // frame allocates nothing).
    std::vector<float> sungTo;
    // The regions the last frame drew.
    unsigned lastRegions = 0;

    bool Active() const { return texture && !words.empty(); }
    // Forgets the words and the texture.
    void Clear();
    // Takes the measured lines, pieces and words of `measured` (its own go there).
    void TakeMeasure(SungLayer &measured) noexcept;
};

// Whether a source with these settings fills its line: karaoke on, the text not
// scrolling, and the lyrics shown (not the title or the time).
bool KaraokeApplies(const SourceSettings &settings);

// The style of the sung texture: the text's own with the sung colours and no background.
SourceSettings SungStyle(const SourceSettings &style);

// Whether the sung texture is the texture's pixels with the ink recoloured: text over a
// fully transparent background, where every pixel with ink is a mix of the text's
// colour and its outline's (its coverage in the alpha), told apart by their colours.
bool InkTakesAnyColour(const SourceSettings &style);
// Gives every pixel with ink (alpha not 0) of 32-bit B, G, R, A `bits`, drawn in the
// style's colours, the same mix of the sung colours, keeping its alpha.
void RecolourInk(unsigned char *bits, size_t pixels, const SourceSettings &style);

// The words a rebuild fills of those given for `given` (the text handed to it), in the
// units of `laidOut` (what it laid out): those of the mode (karaoke 1: only lines with
// word times), cut to what was laid out. The laid-out text is the start of the given
// text (the length budget), or of a box that keeps the last lines, its end with a line
// feed; with any other change nothing is filled.
std::vector<KaraokeWord> WordsLaidOut(const SourceSettings &settings, const std::vector<KaraokeWord> &words,
                                      const std::wstring &given, const wchar_t *laidOut, bool bottomUp);

// The rectangles of each word's characters in `text` laid out in `rect` (GDI+
// character ranges, measured in batches of the most a format takes).
std::vector<std::vector<Gdiplus::RectF>> MeasureWordRects(const wchar_t *text, Gdiplus::GpFont *font,
                                                          const Gdiplus::RectF &rect, Gdiplus::GpStringFormat *format,
                                                          const std::vector<KaraokeWord> &words);

// Fills `layer`'s measured lines and words: `rects[i]` are the rectangles (in texture
// pixels) of word i's characters, one or more a visual line, in any order.
void MeasureSungWords(SungLayer &layer, const std::vector<KaraokeWord> &words,
                      const std::vector<std::vector<Gdiplus::RectF>> &rects);

// Draws of the sung texture what is sung at `nowMs`: the texture drawn in the rectangle
// (x, y) to (x2, y2) with `color`, as the text is. Returns the number of regions drawn.
unsigned DrawSungRegions(SungLayer &layer, int64_t nowMs, uint32_t color, float x, float y, float x2, float y2);
