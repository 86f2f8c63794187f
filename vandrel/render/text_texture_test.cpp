// The texture of a source: its size, its background and outline in pixels, file mode,
// the hand-over to the host's texture, and the last lines of a scrolling text box.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "win32/gdi_owners.h"
#include "vandrel/source/render_test_support.h"
#include "vandrel/render/text_style.h"
#include "vandrel/render/text_texture.h"

namespace {

// Puts a source through its first frame, with `text` set beforehand when given; null keeps
// whatever the settings gave. The ASSERT ends this helper alone, so a test goes on after a failed
// build and would then use a null texture.
void Build(TestSource &s, const wchar_t *text = nullptr) {
    if (text) s->SetString(L"text", text);
    s->PrepareFrame();
    ASSERT_TRUE(s->texture);
}

TEST(TextTexture, SizeRule) {
    // The rows trace two roundings: a side is at least 32, so font size 25 gives a height of 32,
    // and an odd side goes up to the next even number, so 33 gives 34 and a box of 301 by 75 gives
    // 302 by 76. With vertical text the font size decides the width instead of the height.
    struct Case {
        const char *settings;
        const wchar_t *text;
        // 0 means that the side depends on the measured text, so no exact value is expected of it;
        // it must still be even.
        int cx, cy;
    } cases[] = {
        {R"({"fontSize":48})", nullptr, 32, 48},
        {R"({"fontSize":25})", nullptr, 32, 32},
        {R"({"fontSize":33})", nullptr, 32, 34},
        {R"({"fontSize":48,"vertical":1})", nullptr, 48, 32},
        {R"({"fontSize":300,"vertical":1})", L"x", 300, 0},  // height from the text
        {R"({"useTextExtents":1,"wrap":1,"extentWidth":400,"extentHeight":100})", nullptr, 400, 100},
        {R"({"useTextExtents":1,"wrap":1,"extentWidth":301,"extentHeight":75})", L"a long line that wraps", 302, 76},
        {R"({"useTextExtents":1,"wrap":1,"extentWidth":0,"extentHeight":0})", nullptr, 32, 32},
        {R"({"fontSize":24,"useTextExtents":1,"extentWidth":400,"extentHeight":60})", L"Hello", 400, 60},
        {R"({"fontSize":200})", L"Hg", 0, 200},  // fontSize above the measured height
    };
    for (const Case &c : cases) {
        TestSource s(c.settings);
        Build(s, c.text);
        SCOPED_TRACE(c.settings);
        if (c.cx) {
            EXPECT_EQ(s->textureSize.cx, c.cx);
        }
        if (c.cy) {
            EXPECT_EQ(s->textureSize.cy, c.cy);
        }
        EXPECT_EQ(s->textureSize.cx % 2, 0);
        EXPECT_EQ(s->textureSize.cy % 2, 0);
        // The source keeps the size apart from the texture, so the two have to agree after a
        // rebuild.
        EXPECT_EQ(s->texture->Width(), static_cast<unsigned>(s->textureSize.cx));
    }
}

TEST(TextTexture, SizeFollowsTheMeasuredTextAndGrowsWithTheOutline) {
    const wchar_t *line = L"Measured line of text";
    TestSource small(R"({"fontSize":10})"), plain(R"({"fontSize":30})");
    Build(small, line);
    Build(plain, line);
    // A small font does not raise the height: the measured box decides.
    EXPECT_GT(small->textureSize.cy, 10);
    EXPECT_GT(plain->textureSize.cx, 200);

    TestSource outlined(R"({"fontSize":30,"useOutline":1,"outlineSize":10.0})");
    Build(outlined, line);
    // The outline size is added once to the width, not once for each side: 10 gives 10 more
    // pixels. The tolerance of 2 is one step between even sizes.
    EXPECT_NEAR(outlined->textureSize.cx, plain->textureSize.cx + 10, 2);

    // Extents without wrap are only a least size: a longer text keeps its own width.
    TestSource extents(R"({"fontSize":30,"useTextExtents":1,"extentWidth":100,"extentHeight":20})");
    // Both extents are smaller than the measured line, whose width is over 200 by the check above,
    // so the size must come out as if no extents were set.
    Build(extents, line);
    EXPECT_EQ(extents->textureSize.cx, plain->textureSize.cx);
    EXPECT_EQ(extents->textureSize.cy, plain->textureSize.cy);
}

TEST(TextTexture, BackgroundRulesInPixels) {
    // (a) scrolling without a background: the text colour at alpha 1 everywhere.
    TestSource a(R"({"scrollSpeed":10,"color":1193046})");  // 0x123456
    Build(a);
    // Opposite corners of the texture: without text it is 32 by 48 at font size 48, so (31, 47) is
    // its last pixel.
    for (auto xy : {std::make_pair(0u, 0u), std::make_pair(31u, 47u)}) {
        // The colour is stored unscaled by its alpha. Multiplied by 1/255, each of the three
        // channels would round to 0 and the checks below could not find 0x12, 0x34 and 0x56.
        Pixel p = TexturePixel(*a.source, xy.first, xy.second);
        EXPECT_EQ(p.a, 1);
        EXPECT_EQ(p.r, 0x12);
        EXPECT_EQ(p.g, 0x34);
        EXPECT_EQ(p.b, 0x56);
    }
    // (b) a text area: the background colour at its opacity, even without text.
    TestSource b(R"({"useTextExtents":1,"wrap":1,"extentWidth":400,"extentHeight":100,
                     "backgroundOpacity":50,"backgroundColor":255})");
    Build(b);
    Pixel pb = TexturePixel(*b.source, 399, 99);
    // Half of 255 is 127.5, and the fraction is dropped, as in OpacityAlpha(50).
    EXPECT_EQ(pb.a, 127);
    EXPECT_EQ(pb.b, 255);
    // (c) no text, no area: transparent, whatever the background opacity.
    TestSource c(R"({"backgroundOpacity":100})");
    Build(c);
    EXPECT_EQ(TexturePixel(*c.source, 0, 0).a, 0);
    EXPECT_EQ(TexturePixel(*c.source, 31, 47).a, 0);

    // A texture larger than the text: only the text's box gets the background.
    TestSource boxed(R"({"fontSize":8,"backgroundOpacity":100,"backgroundColor":65280})");
    // The letter at size 8 is narrower than the least width of 32, so the right edge of the
    // texture lies outside the text's box. That is why (0, 0) is opaque green and (31, 0) stays
    // transparent.
    Build(boxed, L"i");
    EXPECT_EQ(boxed->textureSize.cx, 32);
    EXPECT_EQ(TexturePixel(*boxed.source, 0, 0).a, 255);
    EXPECT_EQ(TexturePixel(*boxed.source, 0, 0).g, 255);
    EXPECT_EQ(TexturePixel(*boxed.source, 31, 0).a, 0);
    // With extents (no wrap) the whole texture gets it.
    TestSource area(R"({"fontSize":8,"backgroundOpacity":100,"useTextExtents":1,"extentWidth":40,"extentHeight":40})");
    // Same letter and font size as above, but the extents make the box, so even the last pixel of
    // the 40 by 40 texture is opaque.
    Build(area, L"i");
    EXPECT_EQ(TexturePixel(*area.source, 39, 39).a, 255);
}

TEST(TextTexture, OutlineAlphaInSinglePrecision) {
    struct Case {
        int outline, text;
        uint32_t alpha;
    } cases[] = {{70, 100, 178}, {60, 100, 150}, {80, 80, 160}, {100, 100, 255}, {0, 100, 0}, {50, 50, 63}};
    for (const Case &c : cases) EXPECT_EQ(OutlineAlpha(c.outline, c.text), c.alpha) << c.outline << " " << c.text;
    EXPECT_EQ(OpacityAlpha(50), 127u);
    EXPECT_EQ(OpacityAlpha(100), 255u);

    // In pixels: the outer half of a wide red outline has exactly that alpha, never more.
    TestSource s(R"({"fontSize":60,"useOutline":1,"outlineSize":12.0,"outlineColor":16711680,
                     "outlineOpacity":60,"color":255})");
    Build(s, L"II");
    // `outline` counts pure red pixels at exactly 150, the alpha the table gives for 60 and 100;
    // `fill` counts opaque blue ones. Blended edge pixels can fall into neither, and the glyph
    // shapes depend on the font, so the checks ask for more than 50 of each and not for an exact
    // count.
    int outline = 0, tooStrong = 0, fill = 0;
    for (int y = 0; y < s->textureSize.cy; ++y)
        for (int x = 0; x < s->textureSize.cx; ++x) {
            Pixel p = TexturePixel(*s.source, x, y);
            if (p.r == 255 && p.b == 0 && p.a == 150) ++outline;
            if (p.r > 128 && p.a > 150) ++tooStrong;
            if (p.b == 255 && p.a == 255) ++fill;
        }
    EXPECT_GT(outline, 50);
    EXPECT_EQ(tooStrong, 0);
    EXPECT_GT(fill, 50);
}

TEST(TextTexture, StringFormatFlagsAndAlignment) {
    // Wine measures every alignment at the left edge, so the decision is checked on the
    // format itself rather than in pixels.
    struct Case {
        const char *settings;
        // 0x804 is MeasureTrailingSpaces with NoFitBlackBox; vertical text adds DirectionVertical
        // and DirectionRightToLeft, which makes 0x807.
        INT flags;
        // The `align` setting counts only when extents and wrap are both on. Horizontal text takes
        // it as the alignment, and an unknown value such as 7 falls back to Near. Vertical text
        // takes it as the line alignment in reverse order: 0 gives Far, 1 Center and 2 Near.
        // Without a wrapping box, vertical text stays at Far whatever the setting.
        int align, lineAlign;  // 0 Near, 1 Center, 2 Far
    } cases[] = {
        {R"({"useTextExtents":1,"wrap":1,"align":0})", 0x804, 0, 0},
        {R"({"useTextExtents":1,"wrap":1,"align":1})", 0x804, 1, 0},
        {R"({"useTextExtents":1,"wrap":1,"align":2})", 0x804, 2, 0},
        {R"({"useTextExtents":1,"wrap":1,"align":7})", 0x804, 0, 0},
        {R"({"useTextExtents":1,"wrap":1,"align":0,"vertical":1})", 0x807, 0, 2},
        {R"({"useTextExtents":1,"wrap":1,"align":1,"vertical":1})", 0x807, 0, 1},
        {R"({"useTextExtents":1,"wrap":1,"align":2,"vertical":1})", 0x807, 0, 0},
        {R"({"useTextExtents":1,"wrap":0,"align":2,"vertical":1})", 0x807, 0, 2},
        {R"({"useTextExtents":0,"wrap":1,"align":0,"vertical":1})", 0x807, 0, 2},
        {R"({"useTextExtents":0,"wrap":1,"align":2})", 0x804, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings);
        TestSource s(c.settings);
        gdip::GpStringFormat *generic = nullptr, *copy = nullptr;
        gdip::GdipStringFormatGetGenericTypographic(&generic);
        // The generic typographic format is one object shared by the process, so the style goes
        // onto a clone; only the clone is owned and deleted here.
        gdip::GdipCloneStringFormat(generic, &copy);
        gdip::FormatOwner format(copy);
        ApplyStringFormat(copy, s->CurrentSettings());
        INT flags = 0;
        Gdiplus::StringAlignment align, lineAlign;
        Gdiplus::StringTrimming trimming;
        gdip::GdipGetStringFormatFlags(copy, &flags);
        gdip::GdipGetStringFormatAlign(copy, &align);
        gdip::GdipGetStringFormatLineAlign(copy, &lineAlign);
        gdip::GdipGetStringFormatTrimming(copy, &trimming);
        // Compared for equality because the generic format brings flags of its own, LineLimit and
        // NoClip, which must be gone after ApplyStringFormat. Its trimming likewise has to change
        // from none to whole words.
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(align, c.align);
        EXPECT_EQ(lineAlign, c.lineAlign);
        EXPECT_EQ(trimming, Gdiplus::StringTrimmingWord);
    }
}

TEST(TextTexture, FileMode) {
    // Warnings are counted across sources, so the list is emptied first; the counts further down
    // are then absolute numbers for this test.
    DevClearWarnings();
    TestSource s(R"({"mode":1,"file":"C:\\no\\such\\file.txt"})");
    Build(s);
    // Fatal, as the next check reads warning 0 and needs it to exist.
    ASSERT_EQ(DevWarningCount(), 1u);
    EXPECT_STREQ(DevWarning(0),
                 L"TextSource::UpdateTexture: could not open specified file (invalid file name or access violation)");
    EXPECT_EQ(Text(s->displayText), L"");
    // The failed open does not end the watch; the missing file leaves an empty text and one
    // warning.
    EXPECT_TRUE(s->monitoringFile);

    // Another mode stops the watch, silently.
    s->SetInt(L"mode", 2);
    s->PrepareFrame();
    EXPECT_FALSE(s->monitoringFile);
    EXPECT_EQ(s->fileMonitor, nullptr);
    EXPECT_EQ(DevWarningCount(), 1u);

    struct Case {
        const char *bytes;
        // The length is given because the UTF-16 bytes contain zeros, at which a plain C string
        // would end after three bytes. It includes the byte order mark: 3 bytes of mark, 10 of
        // ASCII and 3 for one Chinese character make 16. The mark itself must not show up in the
        // text.
        size_t size;
        const wchar_t *text;
    } cases[] = {
        {"plain", 5, L"plain"},
        {"\xEF\xBB\xBFwith mark \xE4\xB8\xAD", 16, L"with mark \x4E2D"},
        {"\xFF\xFEu\0t\0f\0", 8, L"utf"},
    };
    for (const Case &c : cases) {
        std::wstring path = WriteTempFile(L"vandrel_file_mode.txt", std::string(c.bytes, c.size));
        TestSource f(R"({"mode":1})");
        f->SetString(L"file", path.c_str());
        Build(f);
        EXPECT_EQ(Text(f->displayText), c.text);
        DeleteFileW(path.c_str());
    }
    // Still the one warning about the missing file: neither the mode change nor the three readable
    // files added any.
    EXPECT_EQ(DevWarningCount(), 1u);
}

TEST(TextTexture, AChangedFileGivesExactlyOneRebuild) {
    std::wstring path = WriteTempFile(L"vandrel_watch.txt", "one");
    TestSource s(R"({"mode":1})");
    s->SetString(L"file", path.c_str());
    Build(s);
    // The count of graphics calls stands for rebuilds: a frame that leaves it unchanged has
    // uploaded nothing and created no texture.
    unsigned long long calls = DevGraphicsCallCount();
    s->PrepareFrame();
    EXPECT_EQ(DevGraphicsCallCount(), calls);  // nothing changed: no rebuild

    WriteTempFile(L"vandrel_watch.txt", "one, two");
    s->PrepareFrame();
    EXPECT_EQ(Text(s->displayText), L"one, two");
    EXPECT_GT(DevGraphicsCallCount(), calls);
    // Counted afresh after the rebuild, so that the two frames below show the change was used up
    // by one rebuild and does not trigger another.
    calls = DevGraphicsCallCount();
    s->PrepareFrame();
    s->PrepareFrame();
    EXPECT_EQ(DevGraphicsCallCount(), calls);
    DeleteFileW(path.c_str());
}

TEST(TextTexture, TheSameSizeReusesTheTextureAndReplacesItsPixels) {
    // The fixed box keeps the size at 64 by 32 whatever the text or colour, which is the condition
    // for keeping the texture.
    TestSource s(R"({"useTextExtents":1,"wrap":1,"extentWidth":64,"extentHeight":32,"backgroundOpacity":100})");
    Build(s, L"a");
    Texture *first = s->texture;
    unsigned long long calls = DevGraphicsCallCount();
    s->SetInt(L"backgroundColor", 0x0000FF);
    s->PrepareFrame();
    EXPECT_EQ(s->texture, first);
    EXPECT_EQ(DevGraphicsCallCount(), calls + 1);  // one UploadPixels
    EXPECT_EQ(TexturePixel(*s.source, 63, 31).b, 255);

    // Another size: the texture is replaced.
    s->SetInt(L"extentWidth", 128);
    s->PrepareFrame();
    EXPECT_EQ(s->textureSize.cx, 128);
    EXPECT_EQ(s->texture->Width(), 128u);
}

// A texture's size and pixels, to compare whole textures.
struct TexturePixels {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> bgra;
    bool operator==(const TexturePixels &o) const { return width == o.width && height == o.height && bgra == o.bgra; }
};
// Gives an empty result when there is no texture or its pixels can't be read. Two empty results
// compare equal, so a caller must check that one of them has pixels before trusting a comparison.
TexturePixels PixelsOf(PlayerStatusSource &s) {
    DevTexturePixels pixels{};
    if (!s.texture || !DevGetTexturePixels(s.texture, &pixels)) return {};
    // Four bytes a pixel and rows without padding, so a texture of 32 by 48 gives 6144 bytes.
    return {pixels.width, pixels.height,
            std::vector<unsigned char>(pixels.bgra, pixels.bgra + size_t(pixels.width) * pixels.height * 4)};
}

TEST(TextTexture, ARebuildAfterOthersGivesTheTextureOfAFreshSource) {
    // One source goes through changes that keep or replace what a rebuild reuses (the
    // texture size, the logical font); after each, its texture is compared with that of
    // a fresh source given the same changes and rebuilt once.
    using Change = void (*)(PlayerStatusSource &);
    struct Step {
        const char *what;
        Change change;
    } steps[] = {
        {"text", [](PlayerStatusSource &s) { s.SetString(L"text", L"Bee"); }},
        {"text of the same width", [](PlayerStatusSource &s) { s.SetString(L"text", L"Bed"); }},
        {"colour", [](PlayerStatusSource &s) { s.SetInt(L"color", 0x00FF00); }},
        {"italic", [](PlayerStatusSource &s) { s.SetInt(L"italic", 1); }},
        {"underline", [](PlayerStatusSource &s) { s.SetInt(L"underline", 1); }},
        {"bold", [](PlayerStatusSource &s) { s.SetInt(L"bold", 1); }},
        {"plain again",
         [](PlayerStatusSource &s) {
             s.SetInt(L"bold", 0);
             s.SetInt(L"italic", 0);
             s.SetInt(L"underline", 0);
         }},
        {"face", [](PlayerStatusSource &s) { s.SetString(L"font", L"Liberation Serif"); }},
        {"no face: the fallback", [](PlayerStatusSource &s) { s.SetString(L"font", L""); }},
        {"face of the fallback", [](PlayerStatusSource &s) { s.SetString(L"font", L"Arial"); }},
        {"size", [](PlayerStatusSource &s) { s.SetInt(L"fontSize", 30); }},
        {"size back", [](PlayerStatusSource &s) { s.SetInt(L"fontSize", 24); }},
        {"vertical", [](PlayerStatusSource &s) { s.SetInt(L"vertical", 1); }},
        {"horizontal", [](PlayerStatusSource &s) { s.SetInt(L"vertical", 0); }},
        {"outline",
         [](PlayerStatusSource &s) {
             s.SetInt(L"useOutline", 1);
             s.SetFloat(L"outlineSize", 4.0f);
         }},
        {"text box",
         [](PlayerStatusSource &s) {
             s.SetInt(L"useTextExtents", 1);
             s.SetInt(L"wrap", 1);
             s.SetInt(L"extentWidth", 200);
             s.SetInt(L"extentHeight", 100);
         }},
        {"other text in the box", [](PlayerStatusSource &s) { s.SetString(L"text", L"Sea and sky"); }},
        {"background", [](PlayerStatusSource &s) { s.SetInt(L"backgroundOpacity", 60); }},
        {"transparent background", [](PlayerStatusSource &s) { s.SetInt(L"backgroundOpacity", 0); }},
        {"box too large to keep its buffer",
         [](PlayerStatusSource &s) {
             // 4096 by 1100 pixels at four bytes each are 18,022,400 bytes. The step after this
             // one changes only the text, so a rebuild at the same large size is compared as well.
             s.SetInt(L"extentWidth", 4096);
             s.SetInt(L"extentHeight", 1100);
         }},
        {"other text in it", [](PlayerStatusSource &s) { s.SetString(L"text", L"Bee"); }},
        {"no box", [](PlayerStatusSource &s) { s.SetInt(L"useTextExtents", 0); }},
        {"no text", [](PlayerStatusSource &s) { s.SetString(L"text", L""); }},
    };
    const char settings[] = R"({"fontSize":24})";
    TestSource reused(settings);
    int sameSize = 0;
    TextureSize last;
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].what);
        steps[i].change(*reused.source);
        reused->PrepareFrame();
        TestSource fresh(settings);
        // The fresh source gets the steps from the first up to this one, in order, as later steps
        // undo earlier ones; at step 2 it has the text \"Bee\", then \"Bed\", then the colour. It
        // sees a single frame, so nothing in its cache comes from an earlier rebuild.
        for (size_t k = 0; k <= i; ++k) steps[k].change(*fresh.source);
        fresh->PrepareFrame();
        const TexturePixels expected = PixelsOf(*fresh.source);
        // Stops the test here, because a missing texture on both sides would otherwise pass as
        // equal.
        ASSERT_FALSE(expected.bgra.empty());
        EXPECT_TRUE(PixelsOf(*reused.source) == expected);
        if (reused->textureSize.cx == last.cx && reused->textureSize.cy == last.cy) ++sameSize;
        last = reused->textureSize;
    }
    // Enough steps keep the size for the kept buffer and font to be put to the test.
    EXPECT_GE(sameSize, 8);
    // What is kept lives under the source's own GDI+ reference.
    EXPECT_TRUE(reused->rebuildCache.drawingFont && reused->rebuildCache.gdiplus);
}

// The measuring surface and drawing font as a rebuild makes them, for FitLastLines.
struct Measuring {
    Measuring() : dc(CreateCompatibleDC(nullptr)) {
        LOGFONTA lf{};
        lf.lfHeight = 20;
        lstrcpyA(lf.lfFaceName, "Arial");
        gdip::GpFont *f = nullptr;
        gdip::GdipCreateFontFromLogfontA(dc.get(), &lf, &f);
        font.reset(f);
        gdip::GpGraphics *g = nullptr;
        gdip::GdipCreateFromHDC(dc.get(), &g);
        graphics.reset(g);
    }
    float Height(const wchar_t *text) {
        // The box is 300 wide like the layouts in the tests below, so lines would wrap alike, and
        // high enough that the measured height is not cut off.
        Gdiplus::RectF box(0, 0, 300, 32000), out;
        gdip::GdipMeasureString(graphics.get(), text, -1, font.get(), &box, nullptr, &out, nullptr, nullptr);
        return out.Height;
    }
    // The order matters: members are destroyed in reverse, so the graphics object goes before the
    // device context it was made from.
    gdip::DcOwner dc;
    gdip::FontOwner font;
    gdip::GraphicsOwner graphics;
};

TEST(TextTexture, FitLastLinesKeepsTheLastLinesThatFit) {
    Measuring m;
    // Measured with a line feed at the end, since that is how FitLastLines leaves the text.
    const float three = m.Height(L"line8\nline9\nline10\n"), four = m.Height(L"line7\nline8\nline9\nline10\n");
    ASSERT_GT(four, three);
    TestSource s;
    s->displayText = L"line1\nline2\nline3\nline4\nline5\nline6\nline7\nline8\nline9\nline10";
    // Halfway between the two heights, so three lines fit and the fourth from the end does not.
    // Were they 60 and 80, the box would be 70 high and the top at -10: the text ends at the
    // bottom edge and its first line sticks out above.
    Gdiplus::RectF layout(0, 0, 300, (three + four) / 2);
    float top = FitLastLines(s->displayText, m.graphics.get(), m.font.get(), layout);
    EXPECT_EQ(Text(s->displayText), L"line7\nline8\nline9\nline10\n");
    EXPECT_LT(top, 0.0f);
    EXPECT_NEAR(top, layout.Height - four, 0.01);

    // Everything fits: the text ends at the bottom of the box.
    s->displayText = L"a\n\rb";
    top = FitLastLines(s->displayText, m.graphics.get(), m.font.get(), Gdiplus::RectF(0, 0, 300, 1000));
    EXPECT_EQ(Text(s->displayText), L"a\nb\n");
    EXPECT_GT(top, 0.0f);
    // Carriage return before line feed stays.
    s->displayText = L"a\r\nb";
    FitLastLines(s->displayText, m.graphics.get(), m.font.get(), Gdiplus::RectF(0, 0, 300, 1000));
    EXPECT_EQ(Text(s->displayText), L"a\r\nb\n");
}

TEST(TextTexture, FitLastLinesFindsTheFirstLineThatDoesNotFit) {
    // Twelve lines in boxes that hold none, one, some or all of them: the text keeps the
    // last lines that fit and the one above them that does not, and its top is where
    // that one sticks out.
    Measuring m;
    const int count = 12;
    auto last = [&](int k) {
        std::wstring text;
        for (int i = count - k + 1; i <= count; ++i) text += L"line " + std::to_wstring(i) + L"\n";
        return text;
    };
    std::wstring all = last(count);
    // The input ends without a line feed, while the expected texts have one, as FitLastLines adds
    // it.
    all.pop_back();
    for (int fit : {0, 1, 2, 3, 5, 8, 11, 12}) {
        SCOPED_TRACE(fit);
        const float below = fit ? m.Height(last(fit).c_str()) : 0.0f;
        // With all twelve lines fitting there is no next line to measure, so 1000 more is used,
        // which leaves 500 free above the text and a positive top.
        const float above = fit < count ? m.Height(last(fit + 1).c_str()) : below + 1000.0f;
        const Gdiplus::RectF layout(0, 0, 300, (below + above) / 2);
        TestSource s;
        s->displayText = all.c_str();
        const float top = FitLastLines(s->displayText, m.graphics.get(), m.font.get(), layout);
        // One line more than fits, but no more than there are: 0 keeps 1, 5 keeps 6, and both 11
        // and 12 keep all 12.
        const int kept = std::min(fit + 1, count);
        EXPECT_EQ(Text(s->displayText), last(kept));
        EXPECT_NEAR(top, layout.Height - m.Height(last(kept).c_str()), 0.01);
    }
}

TEST(TextTexture, FaceNameFallsBackToArialAndIsCut) {
    struct Case {
        const wchar_t *font;
        // A LOGFONT holds 32 characters of face name with the terminator, so the long name is cut
        // after 31.
        const wchar_t *face;
    } cases[] = {
        {L"", L"Arial"},
        {L"Liberation Serif", L"Liberation Serif"},
        {L"A face name much longer than thirty-one characters", L"A face name much longer than th"},
    };
    for (const Case &c : cases) {
        TestSource s;
        SourceSettings style = s->CurrentSettings();
        style.font = c.font;
        gdip::FontHandleOwner font(CreateGdiFont(style));
        ASSERT_TRUE(font);
        LOGFONTW lf{};
        // GetObjectW returns the font as it was asked for, not the face GDI picks when drawing, so
        // the names can be compared even where no such face is installed.
        GetObjectW(font.get(), sizeof lf, &lf);
        EXPECT_STREQ(lf.lfFaceName, c.face);
        EXPECT_EQ(lf.lfHeight, 48);
        EXPECT_EQ(lf.lfQuality, ANTIALIASED_QUALITY);
    }
}

}  // namespace
