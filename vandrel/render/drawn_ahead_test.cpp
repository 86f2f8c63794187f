// The next lyrics line drawn ahead: used by the frame at which its line shows only while
// the style, the text and the list are those it was drawn for, and what shows is then
// exactly what a rebuild shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "vandrel/lyrics/timed_text.h"
#include "vandrel/source/render_test_support.h"

namespace {

std::vector<unsigned char> PixelsOf(Texture *texture, unsigned &width) {
    DevTexturePixels pixels{};
    width = 0;
    if (!texture || !DevGetTexturePixels(texture, &pixels)) return {};
    width = pixels.width;
    return std::vector<unsigned char>(pixels.bgra, pixels.bgra + size_t(pixels.width) * pixels.height * 4);
}

// A lead line at 1 s; at 3 s a word-timed line and its translation; a last line at 7 s.
vandrel::CueList Song(const char *atThree = "<00:03.00>Sing <00:03.40>along <00:03.80>with <00:04.20>me now") {
    const std::string lrc =
        std::string("[00:01.00]lead\n[00:03.00]") + atThree + "\n[00:03.00]translation\n[00:07.00]after\n";
    vandrel::TimedTextFile file;
    file.AssignBytes(lrc.data(), lrc.size());
    vandrel::CueList cues;
    EXPECT_TRUE(vandrel::ParseCueList(file, cues));
    return cues;
}

// What a source shows: its texture, the fill's texture and its measured words.
struct Shown {
    std::wstring text;
    unsigned width = 0, sungWidth = 0;
    std::vector<unsigned char> pixels, sung;
    std::vector<float> pieces;  // each piece's line, start and end
};
Shown ShownBy(PlayerStatusSource &s) {
    Shown shown;
    shown.text = Text(s.displayText);
    shown.pixels = PixelsOf(s.texture, shown.width);
    shown.sung = PixelsOf(s.sungLayer.texture.get(), shown.sungWidth);
    for (const SungPiece &p : s.sungLayer.pieces)
        shown.pieces.insert(shown.pieces.end(), {float(p.line), p.from, p.to});
    return shown;
}

TEST(DrawnAhead, UsedOnlyWhileStyleTextAndListMatch) {
    const char *styles[] = {
        R"({"fontSize":40,"useOutline":1,"outlineSize":3.0,"msgtype":1,"karaoke":1})",
        R"({"fontSize":32,"msgtype":1,"karaoke":2,"nextLine":1,"useTextExtents":1,"wrap":1,"extentWidth":200,)"
        R"("extentHeight":300,"backgroundOpacity":50})",
        R"({"fontSize":28,"useOutline":1,"msgtype":1,"nextLine":1,"bilingual":1})",
    };
    struct Change {
        const char *name;
        std::function<void(PlayerStatusSource &)> apply;
        bool used;  // the pixels drawn ahead are those the frame shows
    } changes[] = {
        {"nothing", [](PlayerStatusSource &) {}, true},
        {"a report inside the lead line", [](PlayerStatusSource &s) { s.ShowCueFor(2600); }, true},
        {"the style", [](PlayerStatusSource &s) { s.SetInt(L"color", 0x00FF00); }, false},
        {"the style and back",
         [](PlayerStatusSource &s) {
             s.SetInt(L"fontSize", 12);
             s.SetInt(L"fontSize", s.fontSize == 12 ? 30 : 12);
         },
         false},
        {"bilingual", [](PlayerStatusSource &s) { s.SetInt(L"bilingual", s.bilingual ? 0 : 1); }, false},
        {"the list", [](PlayerStatusSource &s) { s.ReplaceCues(Song("another line at three")); }, false},
    };
    for (const char *style : styles)
        for (const Change &change : changes) {
            SCOPED_TRACE(std::string(style) + " / " + change.name);
            // `ahead` reports 2.5 s, within a second of the line; `rebuilt` does not.
            TestSource ahead(style), rebuilt(style);
            for (TestSource *s : {&ahead, &rebuilt}) {
                (*s)->ReplaceCues(Song());
                (*s)->ShowCueFor(1000);
                (*s)->PrepareFrame();
            }
            EXPECT_EQ(ahead->drawnAhead, nullptr);  // 2 s before the line
            ahead->ShowCueFor(2500);
            ASSERT_NE(ahead->drawnAhead, nullptr);
            EXPECT_EQ(Text(ahead->displayText).compare(0, 4, L"lead"), 0);
            for (TestSource *s : {&ahead, &rebuilt}) change.apply(*s->source);
            const bool kept = ahead->drawnAhead != nullptr;
            for (TestSource *s : {&ahead, &rebuilt}) {
                (*s)->ShowCueFor(3000);
                (*s)->PrepareFrame();
            }
            const Shown a = ShownBy(*ahead.source), r = ShownBy(*rebuilt.source);
            EXPECT_EQ(kept && ahead->drawnAhead == nullptr, change.used);
            EXPECT_NE(a.text.compare(0, 4, L"lead"), 0);
            EXPECT_EQ(a.text, r.text);
            EXPECT_EQ(a.width, r.width);
            EXPECT_TRUE(a.pixels == r.pixels);
            EXPECT_EQ(a.sungWidth, r.sungWidth);
            EXPECT_TRUE(a.sung == r.sung);
            EXPECT_EQ(a.pieces, r.pieces);
            EXPECT_FALSE(a.pixels.empty());
            if (change.used) EXPECT_EQ(ahead->sungLayer.Active(), KaraokeApplies(*ahead.source));
        }
}

// Nothing is drawn ahead of a line further than a second away, after the last line, or
// in file mode; the first line is drawn ahead of its time like any other.
TEST(DrawnAhead, OnlyForALyricsLineWithinASecond) {
    struct Case {
        const char *style;
        int position;
        bool drawn;
    } cases[] = {
        {R"({"msgtype":1})", 1999, false}, {R"({"msgtype":1})", 2000, true},           {R"({"msgtype":1})", 500, true},
        {R"({"msgtype":1})", 7500, false}, {R"({"msgtype":1,"mode":1})", 2500, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.style) + " @" + std::to_string(c.position));
        TestSource s(c.style);
        s->ReplaceCues(Song());
        s->ShowCueFor(c.position);
        EXPECT_EQ(s->drawnAhead != nullptr, c.drawn);
    }
}

// A rebuild that draws the line but cannot make its fill (here: pixels drawn ahead whose
// sung buffer could not be made) does not count as showing its inputs: the next frame
// makes the whole of it, and only then are identical requests skipped.
TEST(DrawnAhead, AFillThatCouldNotBeMadeIsMadeByTheNextFrame) {
    const char style[] = R"({"fontSize":40,"useOutline":1,"msgtype":1,"karaoke":1})";
    TestSource s(style), rebuilt(style);
    for (TestSource *t : {&s, &rebuilt}) {
        (*t)->ReplaceCues(Song());
        (*t)->ShowCueFor(1000);
        (*t)->PrepareFrame();
    }
    s->ShowCueFor(2500);
    ASSERT_NE(s->drawnAhead, nullptr);
    s->drawnAhead->drawn.sung = DrawnText::Sung::missing;
    s->drawnAhead->sungPixels.Clear();
    for (TestSource *t : {&s, &rebuilt}) {
        (*t)->ShowCueFor(3000);
        (*t)->PrepareFrame();
    }
    EXPECT_EQ(s->drawnAhead, nullptr);
    EXPECT_FALSE(s->sungLayer.Active());
    EXPECT_TRUE(s->dirty);
    s->PrepareFrame();
    ASSERT_TRUE(s->sungLayer.Active());
    const Shown a = ShownBy(*s.source), r = ShownBy(*rebuilt.source);
    EXPECT_TRUE(a.pixels == r.pixels);
    EXPECT_TRUE(a.sung == r.sung);
    EXPECT_EQ(a.pieces, r.pieces);
    EXPECT_FALSE(s->dirty);
    const unsigned long long calls = DevGraphicsCallCount();
    s->SetInt(L"fontSize", 40);
    s->PrepareFrame();
    EXPECT_EQ(DevGraphicsCallCount(), calls);
}

}  // namespace
