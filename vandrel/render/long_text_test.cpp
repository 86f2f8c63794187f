// Texts and text boxes larger than the largest texture: the texture stays within what
// graphics hardware takes, the text is laid out only as far as it can show, and what
// shows is what the whole text shows.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "vandrel/source/render_test_support.h"

namespace {

const int maxSide = 16384;
const long long maxPixels = 1LL << 26;

// Numbered lines, so that a texture shows which lines it holds, after a first line wider
// than all of them: GDI+ under Wine may wrap the widest line of a text drawn into its own
// measured box, and a text and its start then wrap the same line.
std::wstring Lines(int first, int last, const wchar_t *ending = L"\n") {
    std::wstring text = std::wstring(L"Numbered lines, one to many") + ending;
    for (int i = first; i <= last; ++i) {
        text += L"line " + std::to_wstring(i);
        if (i < last) text += ending;
    }
    return text;
}

std::wstring Repeat(const std::wstring &piece, size_t units) {
    std::wstring text;
    while (text.size() < units) text += piece;
    text.resize(units);
    return text;
}

void Build(TestSource &s, const std::wstring &text) {
    s->SetString(L"text", text.c_str());
    s->PrepareFrame();
    ASSERT_TRUE(s->texture);
}

// Pixels of the region (0, 0, width, height) of a's texture that differ in b's.
unsigned Differing(PlayerStatusSource &a, PlayerStatusSource &b, unsigned width, unsigned height) {
    DevTexturePixels pa{}, pb{};
    if (!DevGetTexturePixels(a.texture, &pa) || !DevGetTexturePixels(b.texture, &pb)) return ~0u;
    if (width > pa.width || width > pb.width || height > pa.height || height > pb.height) return ~0u;
    unsigned differing = 0;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            if (memcmp(pa.bgra + (size_t(y) * pa.width + x) * 4, pb.bgra + (size_t(y) * pb.width + x) * 4, 4))
                ++differing;
    return differing;
}

void ExpectWithinLimits(TestSource &s) {
    EXPECT_GE(s->textureSize.cx, 32);
    EXPECT_GE(s->textureSize.cy, 32);
    EXPECT_LE(s->textureSize.cx, maxSide);
    EXPECT_LE(s->textureSize.cy, maxSide);
    EXPECT_LE(static_cast<long long>(s->textureSize.cx) * s->textureSize.cy, maxPixels);
    EXPECT_EQ(s->textureSize.cx % 2, 0);
    EXPECT_EQ(s->textureSize.cy % 2, 0);
    ASSERT_TRUE(s->texture);
    EXPECT_EQ(s->texture->Width(), static_cast<unsigned>(s->textureSize.cx));
    EXPECT_EQ(s->texture->Height(), static_cast<unsigned>(s->textureSize.cy));
}

TEST(LongText, ACutTextStartsAsTheWholeTextDoes) {
    // Each over-long text against a text that fits: its first lines, or the start of its
    // one line. The texture of the long text holds the same pixels where the short one
    // has its text; `edge` leaves out the right or bottom end, where the short text ends.
    const std::wstring tall = Lines(1, 32768), wide = Repeat(L"0123456789 ", 65536);
    struct Case {
        const char *name, *settings;
        std::wstring text, fits;
        bool tallText;
    } cases[] = {
        {"tall", R"({"fontSize":48})", tall, Lines(1, 40), true},
        {"wide", R"({"fontSize":48})", wide, wide.substr(0, 550), false},
        {"tall, outlined", R"({"fontSize":48,"useOutline":1,"outlineSize":4.0})", tall, Lines(1, 40), true},
        {"wide, outlined", R"({"fontSize":96,"useOutline":1,"outlineSize":4.0})", wide, wide.substr(0, 280), false},
        {"tall, CR LF, extents without wrap",
         R"({"fontSize":30,"useTextExtents":1,"extentWidth":300,"extentHeight":300})", Lines(1, 32768, L"\r\n"),
         Lines(1, 40, L"\r\n"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestSource whole(c.settings), fits(c.settings);
        Build(whole, c.text);
        Build(fits, c.fits);
        ExpectWithinLimits(whole);
        // The cut text still overruns the largest texture in its long direction.
        EXPECT_EQ(c.tallText ? whole->textureSize.cy : whole->textureSize.cx, maxSide);
        const unsigned width = fits->textureSize.cx - (c.tallText ? 0 : 100);
        const unsigned height = fits->textureSize.cy - (c.tallText ? 100 : 0);
        EXPECT_EQ(Differing(*whole.source, *fits.source, width, height), 0u);
        // Laid out only as far as it can show, and never with a carriage return cut
        // off from its line feed.
        EXPECT_LT(whole->displayText.Length(), c.text.size());
        EXPECT_NE(whole->displayText[whole->displayText.Length() - 1], L'\r');
    }
}

TEST(LongText, FileModeAndWrappedBoxesCutTheSameWay) {
    // A file of forty thousand lines shows its first lines, as the same text set directly.
    const std::wstring text = Lines(1, 40000);
    std::string bytes(text.begin(), text.end());
    std::wstring path = WriteTempFile(L"vandrel_long_text.txt", bytes);
    TestSource file(R"({"mode":1})"), direct;
    file->SetString(L"file", path.c_str());
    file->PrepareFrame();
    ASSERT_TRUE(file->texture);
    Build(direct, text);
    ExpectWithinLimits(file);
    EXPECT_EQ(Text(file->displayText), Text(direct->displayText));
    EXPECT_EQ(Differing(*file.source, *direct.source, file->textureSize.cx, file->textureSize.cy), 0u);
    DeleteFileW(path.c_str());

    // A wrapped box shows the start of the text, as with a text that just overfills it.
    const char *box = R"({"fontSize":30,"useTextExtents":1,"wrap":1,"extentWidth":400,"extentHeight":200,"align":1})";
    const std::wstring words = Repeat(L"some words and more words ", 65536);
    TestSource whole(box), fits(box);
    Build(whole, words);
    Build(fits, words.substr(0, 600));
    EXPECT_EQ(whole->textureSize.cx, 400);
    EXPECT_EQ(whole->textureSize.cy, 200);
    EXPECT_EQ(Differing(*whole.source, *fits.source, 400, 200), 0u);
}

TEST(LongText, AScrollingBoxKeepsTheLastLines) {
    // Twenty thousand lines in a scrolling box: the box shows the last ones, exactly as
    // when only those are sent. A line far longer than the box keeps its end; it may
    // wrap at other places than the whole line, so only the line below it is compared.
    const char *box =
        R"({"fontSize":24,"useTextExtents":1,"wrap":1,"scrollMode":1,"extentWidth":300,"extentHeight":150})";
    const std::wstring longLine = Repeat(L"0123456789 ", 65536);
    struct Case {
        const char *name;
        std::wstring text, last;
        unsigned compared;  // rows from the bottom
    } cases[] = {
        {"many lines", Lines(1, 20000), Lines(19985, 20000), 150},
        {"many lines, CR LF", Lines(1, 20000, L"\r\n"), Lines(19985, 20000, L"\r\n"), 150},
        {"one long line", longLine + L"\nthe end", longLine.substr(65536 - 300) + L"\nthe end", 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestSource whole(box), last(box);
        Build(whole, c.text);
        Build(last, c.last);
        EXPECT_EQ(whole->textureSize.cx, 300);
        EXPECT_EQ(whole->textureSize.cy, 150);
        std::wstring shown = Text(whole->displayText);
        EXPECT_EQ(shown.substr(shown.size() - 8), c.last.substr(c.last.size() - 7) + L"\n");
        DevTexturePixels a{}, b{};
        ASSERT_TRUE(DevGetTexturePixels(whole->texture, &a) && DevGetTexturePixels(last->texture, &b));
        const size_t from = (150 - c.compared) * 300 * 4;
        EXPECT_EQ(memcmp(a.bgra + from, b.bgra + from, c.compared * 300 * 4), 0);
    }
}

TEST(LongText, TextureSidesStayWithinTheLimits) {
    // Extents are any int: negative (taken unsigned, some 2^32 pixels), zero, huge (stored
    // past the setting's range, which reading holds them to).
    const std::wstring tall = Repeat(L"a\n", 65536), wide(65536, L'a');
    struct Case {
        const char *settings;
        const std::wstring *text;
        int cx, cy;  // 0: only within the limits
    } cases[] = {
        {R"({"fontSize":48})", &tall, 32, maxSide},
        {R"({"fontSize":48})", &wide, maxSide, 48},
        {R"({"fontSize":48,"vertical":1})", &tall, 0, 0},
        {R"({"fontSize":48,"vertical":1})", &wide, 0, 0},
        {R"({"useTextExtents":1,"wrap":1,"extentWidth":-5,"extentHeight":-7,"scrollMode":1})", &wide, 32, 32},
        {R"({"useTextExtents":1,"wrap":1,"extentWidth":-2147483648,"extentHeight":-1,"align":2})", &tall, 32, 32},
        {R"({"useTextExtents":1,"wrap":1,"extentWidth":-1,"extentHeight":100,"vertical":1,"align":1})", &wide, 32, 100},
        {R"({"useTextExtents":1,"wrap":1,"extentWidth":20000,"extentHeight":100})", &wide, maxSide, 100},
        {R"({"useTextExtents":1,"wrap":0,"extentWidth":100,"extentHeight":2147483647})", &tall, 100, maxSide},
        // Too many pixels: the side across the lines gives way.
        {R"({"useTextExtents":1,"wrap":1,"extentWidth":2147483647,"extentHeight":2147483647})", &tall, maxSide, 4096},
        {R"({"useTextExtents":1,"wrap":1,"extentWidth":16384,"extentHeight":16384,"vertical":1})", &wide, 4096,
         maxSide},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings);
        TestSource s(c.settings);
        s.StoreUnheld();
        Build(s, *c.text);
        ExpectWithinLimits(s);
        if (c.cx) {
            EXPECT_EQ(s->textureSize.cx, c.cx);
            EXPECT_EQ(s->textureSize.cy, c.cy);
        }
    }
}

TEST(LongText, ACutNeverSplitsASurrogatePair) {
    // One line of pairs (U+1F600), with and without a unit in front, so that the end of
    // the line's budget falls inside a pair in one of the two.
    for (const wchar_t *front : {L"", L"x"}) {
        TestSource s;
        Build(s, front + Repeat(L"\xD83D\xDE00", 65536));
        ASSERT_LT(s->displayText.Length(), 65536u);
        EXPECT_FALSE(s->displayText[s->displayText.Length() - 1] >= 0xD800 &&
                     s->displayText[s->displayText.Length() - 1] <= 0xDBFF);
    }
    // From the end (a scrolling box) the kept text never starts with the low half.
    TestSource end(R"({"useTextExtents":1,"wrap":1,"scrollMode":1,"extentWidth":300,"extentHeight":100})");
    for (const wchar_t *back : {L"", L"x"}) {
        Build(end, Repeat(L"\xD83D\xDE00", 65536) + back);
        EXPECT_FALSE(end->displayText[0] >= 0xDC00 && end->displayText[0] <= 0xDFFF);
    }
}

TEST(LongText, OneWarningPerCutText) {
    DevClearWarnings();
    TestSource s;
    const std::wstring tall = Lines(1, 32768);
    // The player sends the same text with every report, and every report rebuilds.
    for (int i = 0; i < 3; ++i) Build(s, tall);
    ASSERT_EQ(DevWarningCount(), 1u);
    EXPECT_EQ(std::wstring(DevWarning(0)).rfind(L"TextSource::UpdateTexture: ", 0), 0u) << DevWarning(0);
    Build(s, Lines(2, 32769));
    Build(s, Lines(2, 32769));
    EXPECT_EQ(DevWarningCount(), 2u);
    Build(s, L"short");
    EXPECT_EQ(DevWarningCount(), 2u);

    // A box too large for one texture warns once, whatever text it shows.
    TestSource box(R"({"useTextExtents":1,"wrap":1,"extentWidth":20000,"extentHeight":40})");
    box.StoreUnheld();
    Build(box, L"one");
    Build(box, L"two");
    EXPECT_EQ(DevWarningCount(), 3u);

    // Lyrics in a small scrolling box are no cut text: the box shows its last lines, as
    // it always did.
    TestSource lyrics(R"({"useTextExtents":1,"wrap":1,"scrollMode":1,"extentWidth":300,"extentHeight":100})");
    Build(lyrics, Lines(1, 200));
    Build(lyrics, Lines(1, 201));
    EXPECT_EQ(DevWarningCount(), 3u);
}

}  // namespace
