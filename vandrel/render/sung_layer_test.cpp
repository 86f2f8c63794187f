// The karaoke fill in the composed frame: the sung colour left of (above) the edge and
// the text's own colour right of (below) it, within 2 px of the measured word
// boundaries, at word starts and inside words; wrapped and vertical text; bilingual
// lines in both modes; what keeps the picture as it was; and frames that only move the
// edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devhost/obsapi/devhost_frame.h"
#include "vandrel/source/render_test_support.h"

namespace {

// White text, the sung part pure blue, over the host's dark grey scene.
const char kStyle[] = R"("fontSize":48,"color":16777215,"karaokeColor":255,"msgtype":1,"baseSizeCX":1920.0,)"
                      R"("baseSizeCY":1080.0)";

const char kThreeWords[] = "[00:01.00]<00:01.00>AAAA <00:02.00>BBBB <00:03.00>CCCC <00:04.00>\n[00:09.00]next\n";

struct Karaoke {
    Karaoke(const std::string &settings, const char *lrc) : s(("{" + std::string(kStyle) + settings + "}").c_str()) {
        vandrel::TimedTextFile file;
        file.AssignBytes(lrc, strlen(lrc));
        vandrel::CueList cues;
        EXPECT_TRUE(vandrel::ParseCueList(file, cues));
        s->ReplaceCues(std::move(cues));
    }
    // The frame at a report of `ms`: its pixels where the texture lies.
    void At(int32_t ms) {
        s->ShowCueFor(ms);
        s->PrepareFrame();
        Compose();
    }
    void Compose() {
        DevBeginFrame();
        s->Render(Vect2(0, 0), Vect2(1920, 1080));
        w = static_cast<unsigned>(s->textureSize.cx);
        h = static_cast<unsigned>(s->textureSize.cy);
        rgba.resize(size_t(w) * h * 4);
        ASSERT_TRUE(DevCopyFrame(0, 0, w, h, rgba.data()));
    }
    const unsigned char *At(unsigned x, unsigned y) const { return &rgba[(size_t(y) * w + x) * 4]; }
    bool Sung(unsigned x, unsigned y) const {
        const unsigned char *p = At(x, y);
        return p[0] < 60 && p[1] < 60 && p[2] > 195;
    }
    bool Plain(unsigned x, unsigned y) const {
        const unsigned char *p = At(x, y);
        return p[0] > 195 && p[1] > 195 && p[2] > 195;
    }
    // Where the text's own colour and the sung colour lie along the line: from `first` to
    // `last` (x, or y for vertical text), across it from `cross0` to `cross1`.
    struct Extent {
        int firstPlain = INT32_MAX, lastSung = -1;
    };
    Extent Along(bool vertical, unsigned cross0, unsigned cross1) const {
        Extent e;
        const unsigned length = vertical ? h : w;
        for (unsigned a = 0; a < length; ++a)
            for (unsigned c = cross0; c < cross1; ++c) {
                const unsigned x = vertical ? c : a, y = vertical ? a : c;
                if (Plain(x, y)) e.firstPlain = std::min<int>(e.firstPlain, static_cast<int>(a));
                if (Sung(x, y)) e.lastSung = static_cast<int>(a);
            }
        return e;
    }
    // The edge lies at `edge` on the visual line `line`: the sung colour before it, the
    // text's own after it, and some of both (unless the edge is at an end).
    void ExpectEdge(unsigned line, float edge) const {
        const SungLine &l = s->sungLayer.lines.at(line);
        const bool vertical = s->sungLayer.vertical;
        const unsigned c0 = static_cast<unsigned>(std::max(0.0f, l.cross0));
        const unsigned c1 = std::min(static_cast<unsigned>(l.cross1), vertical ? w : h);
        const Extent e = Along(vertical, c0, c1);
        SCOPED_TRACE("line " + std::to_string(line) + " edge " + std::to_string(edge));
        if (edge > l.start + 4) {
            EXPECT_LE(e.lastSung, edge + 2);
            EXPECT_GT(e.lastSung, l.start);
        } else {
            EXPECT_EQ(e.lastSung, -1);
        }
        if (edge < l.end - 4) {
            EXPECT_GE(e.firstPlain, edge - 2);
            EXPECT_LT(e.firstPlain, l.end);
        } else {
            EXPECT_EQ(e.firstPlain, INT32_MAX);
        }
    }
    // Where word `word` starts and ends on its first piece.
    const SungPiece &Piece(size_t word, size_t piece = 0) const {
        return s->sungLayer.pieces.at(s->sungLayer.words.at(word).firstPiece + piece);
    }

    TestSource s;
    unsigned w = 0, h = 0;
    std::vector<unsigned char> rgba;
};

// Plain text (its pixels recoloured for the sung texture) and outlined text over a
// background (drawn again).
TEST(KaraokeFill, EdgeAtWordStartsAndEvenlyInsideWords) {
    for (const char *setting :
         {R"(,"karaoke":1)", R"(,"karaoke":2,"useOutline":1,"outlineSize":3.0,"backgroundOpacity":40)"}) {
        SCOPED_TRACE(setting);
        Karaoke k(setting, kThreeWords);
        k.At(1000);
        ASSERT_TRUE(k.s->sungLayer.Active());
        ASSERT_EQ(k.s->sungLayer.words.size(), 3u);
        ASSERT_EQ(k.s->sungLayer.lines.size(), 1u);
        k.ExpectEdge(0, k.Piece(0).from);  // nothing sung yet
        // Word boundaries follow one another along the line.
        EXPECT_LT(k.Piece(0).to, k.Piece(1).to);
        EXPECT_NEAR(k.Piece(0).to, k.Piece(1).from, 1.0f);
        struct Case {
            int32_t ms;
            size_t word;
            float part;
        } cases[] = {{1500, 0, 0.5f}, {2000, 1, 0.0f}, {2250, 1, 0.25f}, {3000, 2, 0.0f}, {3900, 2, 0.9f}};
        for (const Case &c : cases) {
            k.At(c.ms);
            const SungPiece &p = k.Piece(c.word);
            k.ExpectEdge(0, p.from + (p.to - p.from) * c.part);
        }
        k.At(4000);  // all sung
        k.ExpectEdge(0, k.Piece(2).to + 10);
        // The edge follows the estimate between reports: half a second of frames moves
        // it half across the second word.
        k.At(2000);
        for (int i = 0; i < 10; ++i) k.s->Tick(0.05f);
        k.Compose();
        k.ExpectEdge(0, k.Piece(1).from + (k.Piece(1).to - k.Piece(1).from) * 0.5f);
    }
}

// Over a transparent background the sung texture is the text's pixels recoloured: the
// same as the text drawn in the sung colours, outline and fill told apart.
TEST(KaraokeFill, RecolouredInkIsTheTextDrawnInTheSungColours) {
    for (const char *outline : {"", R"(,"useOutline":1,"outlineSize":4.0)"}) {
        SCOPED_TRACE(outline);
        Karaoke k(std::string(R"(,"karaoke":1,"outlineColor":16711680,"karaokeOutlineColor":65280)") + outline,
                  kThreeWords);
        k.At(2500);
        ASSERT_TRUE(k.s->sungLayer.Active());
        TestSource drawn(("{" + std::string(kStyle) + R"(,"color":255,"outlineColor":65280)" + outline + "}").c_str());
        drawn->SetString(L"text", L"AAAA BBBB CCCC");
        drawn->PrepareFrame();
        DevTexturePixels sung{}, reference{};
        ASSERT_TRUE(DevGetTexturePixels(k.s->sungLayer.texture.get(), &sung));
        ASSERT_TRUE(DevGetTexturePixels(drawn->texture, &reference));
        ASSERT_EQ(sung.width, reference.width);
        ASSERT_EQ(sung.height, reference.height);
        int worst = 0;
        for (size_t i = 0; i < size_t(sung.width) * sung.height * 4; ++i)
            if (reference.bgra[i | 3] != 0) worst = std::max(worst, std::abs(sung.bgra[i] - reference.bgra[i]));
        EXPECT_LE(worst, 8);
    }
}

// A wrapped line, in a box that keeps its first lines and in one that keeps its last
// (the text laid out ends with a line feed there).
TEST(KaraokeFill, WrappedLinesFillOneAfterAnother) {
    for (const char *box : {"", R"(,"scrollMode":1)"}) {
        SCOPED_TRACE(box);
        Karaoke k(std::string(R"(,"karaoke":1,"useTextExtents":1,"wrap":1,"extentWidth":200,"extentHeight":300)") + box,
                  kThreeWords);
        k.At(2500);
        ASSERT_TRUE(k.s->sungLayer.Active());
        ASSERT_EQ(k.s->sungLayer.lines.size(), 3u);
        const SungLine &first = k.s->sungLayer.lines[0];
        k.ExpectEdge(0, first.end + 10);  // the first line sung to its end
        const SungPiece &b = k.Piece(1);
        EXPECT_EQ(b.line, 1u);
        k.ExpectEdge(1, b.from + (b.to - b.from) * 0.5f);
        k.ExpectEdge(2, k.s->sungLayer.lines[2].start);  // the third not yet
    }
}

// Vertical text fills top to bottom down a column, the columns from right to left, and
// a word that runs on into the next column moves its edge there. (GDI+ under Wine lays
// vertical text out in rows, so the columns here are given as measured rectangles: the
// scans of a region split a column into bands where the next one begins.)
TEST(KaraokeFill, VerticalTextFillsDownItsColumns) {
    {
        Karaoke k(R"(,"karaoke":1,"vertical":1)", kThreeWords);
        k.At(2500);
        EXPECT_TRUE(k.s->sungLayer.Active());
        EXPECT_TRUE(k.s->sungLayer.vertical);
    }
    using Gdiplus::RectF;
    SungLayer layer;
    layer.vertical = true;
    layer.pad = 0.0f;
    const std::vector<KaraokeWord> words = {
        {0, 2, 0, 1000, 0, true}, {2, 5, 1000, 2000, 0, true}, {5, 6, 2000, 3000, 0, true}};
    MeasureSungWords(layer, words,
                     {{RectF(100, 0, 48, 96)},
                      {RectF(52, 0, 48, 60), RectF(100, 96, 48, 54), RectF(100, 150, 48, 42)},
                      {RectF(52, 60, 48, 40)}});
    ASSERT_EQ(layer.lines.size(), 2u);
    EXPECT_EQ(layer.lines[0].cross0, 100.0f);  // the right column first
    EXPECT_EQ(layer.lines[0].end, 192.0f);
    EXPECT_EQ(layer.lines[1].end, 100.0f);
    ASSERT_EQ(layer.words[1].pieceCount, 2u);
    EXPECT_EQ(layer.words[1].length, 156.0f);

    // A sung texture all in the sung colour, drawn 1:1 at the frame's corner.
    const unsigned cx = 200, cy = 200;
    std::vector<unsigned char> blue(cx * cy * 4);
    for (size_t i = 0; i < blue.size(); i += 4) blue[i] = blue[i + 3] = 255;
    layer.texture.reset(GS->CreateTexture(cx, cy, GS_BGRA, blue.data(), false, false));
    layer.size = {static_cast<int>(cx), static_cast<int>(cy)};
    std::vector<unsigned char> frame(cx * cy * 4);
    const auto at = [&](int64_t ms) {
        DevBeginFrame();
        DrawSungRegions(layer, ms, 0xFFFFFFFF, 0, 0, cx, cy);
        ASSERT_TRUE(DevCopyFrame(0, 0, cx, cy, frame.data()));
    };
    const auto sung = [&](unsigned x, unsigned y) { return frame[(y * cx + x) * 4 + 2] > 200; };
    at(1500);  // 78 of the word's 156 px: down the right column to 96 + 78
    EXPECT_TRUE(sung(124, 172));
    EXPECT_FALSE(sung(124, 176));
    EXPECT_FALSE(sung(76, 2));
    at(1750);  // 117 px: the right column to its end, the left one to 21
    EXPECT_TRUE(sung(124, 190));
    EXPECT_TRUE(sung(76, 19));
    EXPECT_FALSE(sung(76, 23));
    EXPECT_FALSE(sung(40, 5));
    EXPECT_EQ(layer.lastRegions, 2u);
}

// An original with word times and its translation without: mode 1 fills only the
// original, mode 2 the translation too, as one word up to the next later time.
TEST(KaraokeFill, BilingualLinesFillEachByItsOwnTimes) {
    const char lrc[] = "[00:01.00]<00:01.00>AAAA <00:02.00>BBBB <00:03.00>\n[00:01.00]CCCC DDDD\n[00:05.00]x\n";
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        Karaoke k(R"(,"bilingual":1,"karaoke":)" + std::to_string(mode), lrc);
        k.At(3000);
        ASSERT_TRUE(k.s->sungLayer.Active());
        ASSERT_EQ(k.s->sungLayer.lines.size(), mode == 1 ? 1u : 2u);
        k.ExpectEdge(0, k.s->sungLayer.lines[0].end + 10);
        // The translation's rows: below the original's.
        const SungLine &original = k.s->sungLayer.lines[0];
        const Karaoke::Extent translation = k.Along(false, static_cast<unsigned>(original.cross1) + 2, k.h);
        if (mode == 1) {
            EXPECT_EQ(translation.lastSung, -1);
            EXPECT_LT(translation.firstPlain, INT32_MAX);
        } else {
            const SungLine &l = k.s->sungLayer.lines[1];
            k.ExpectEdge(1, l.start + (l.end - l.start) * 0.5f);
        }
    }
}

// Off, scrolling, the title or the time: no fill, and the frame is the one without it.
TEST(KaraokeFill, NothingFillsWhereItDoesNotApply) {
    Karaoke reference(R"(,"karaoke":0)", kThreeWords);
    reference.At(2500);
    const char *settings[] = {R"(,"karaoke":0)", R"(,"karaoke":1,"scrollSpeed":30)", R"(,"karaoke":2,"msgtype":0)",
                              R"(,"karaoke":2,"msgtype":2)"};
    for (const char *setting : settings) {
        SCOPED_TRACE(setting);
        Karaoke k(setting, kThreeWords);
        k.At(2500);
        EXPECT_FALSE(k.s->sungLayer.Active());
        EXPECT_FALSE(k.s->sungLayer.texture);
        if (!strstr(setting, "scrollSpeed")) {
            EXPECT_EQ(k.rgba, reference.rgba);
        }
    }
    // A text the player sets in place of the line is not filled.
    Karaoke k(R"(,"karaoke":1)", kThreeWords);
    k.At(2500);
    ASSERT_TRUE(k.s->sungLayer.Active());
    k.s->ShowPlayerText(L"AAAA BBBB CCCC!");
    k.s->PrepareFrame();
    EXPECT_FALSE(k.s->sungLayer.Active());
}

// Frames that only move the edge rebuild nothing and allocate nothing: their graphics
// calls are the sprite and the regions of the sung texture.
TEST(KaraokeFill, FramesThatMoveTheEdgeAllocateNothing) {
    for (const char *setting : {R"(,"karaoke":1)", R"(,"karaoke":1,"useOutline":1,"outlineSize":4.0)"}) {
        SCOPED_TRACE(setting);
        Karaoke k(setting, kThreeWords);
        k.At(1000);
        const long long allocations = DevGetAllocatorStats().calls;
        const unsigned long long calls = DevGraphicsCallCount();
        unsigned long long regions = 0;
        for (int i = 0; i < 200; ++i) {
            if (i % 6 == 0) k.s->ShowCueFor(1000 + i * 16);
            k.s->PrepareFrame();
            k.s->Tick(0.016f);
            k.s->Render(Vect2(0, 0), Vect2(1920, 1080));
            regions += k.s->sungLayer.lastRegions;
        }
        EXPECT_EQ(DevGetAllocatorStats().calls - allocations, 0);
        EXPECT_GT(regions, 150u);
        EXPECT_EQ(DevGraphicsCallCount() - calls, 200 + regions);
    }
}

}  // namespace
