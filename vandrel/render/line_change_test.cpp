// Line changes of a lyrics source: the next line under the current one, the cross-fade
// between the textures before and after a change, and no rebuild when nothing changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vandrel/render/fade.h"
#include "vandrel/render/rebuild_inputs.h"
#include "vandrel/render/text_style.h"
#include "vandrel/settings/settings_table.h"
#include "vandrel/source/render_test_support.h"

namespace {

struct Pixels {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> bgra;
};
Pixels PixelsOf(Texture *texture) {
    DevTexturePixels pixels{};
    if (!texture || !DevGetTexturePixels(texture, &pixels)) return {};
    return {pixels.width, pixels.height,
            std::vector<unsigned char>(pixels.bgra, pixels.bgra + size_t(pixels.width) * pixels.height * 4)};
}
// The highest alpha of the rows [top, bottom).
unsigned MaxAlpha(const Pixels &p, unsigned top, unsigned bottom) {
    unsigned most = 0;
    for (size_t i = size_t(top) * p.width * 4 + 3; i < size_t(bottom) * p.width * 4; i += 4)
        most = std::max<unsigned>(most, p.bgra[i]);
    return most;
}

void GiveCues(PlayerStatusSource &s, const std::vector<vandrel::TimedLine> &lines) {
    vandrel::CueList cues;
    cues.Assign(lines);
    s.ReplaceCues(std::move(cues));
}

const std::vector<vandrel::TimedLine> kSong = {{1000, u"Ag"}, {2000, u"By"}, {2000, u"Bz"}, {3000, u"Cq"}};

// The text a position shows with the next line: that of the next later time (all its
// lines with bilingual), nothing after the last time; only with nextLine on, and only
// under a lyrics line.
TEST(NextLine, TheTextShownWithIt) {
    struct Case {
        const char *settings;
        int position;  // -1: the player's text "Title" instead
        const wchar_t *shown;
    } cases[] = {
        {R"({"nextLine":1})", 1500, L"Ag\nBy"},
        {R"({"nextLine":1,"bilingual":1})", 1500, L"Ag\nBy\nBz"},
        {R"({"nextLine":1,"bilingual":1})", 2500, L"By\nBz\nCq"},
        {R"({"nextLine":1})", 3500, L"Cq"},
        {R"({"nextLine":0})", 1500, L"Ag"},
        {R"({"nextLine":1})", -1, L"Title"},
        {R"({"nextLine":1,"mode":1})", 1500, L""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings + std::string(" @") + std::to_string(c.position));
        TestSource s(c.settings);
        GiveCues(*s.source, kSong);
        s->ShowCueFor(1500);
        if (c.position < 0)
            s->ShowPlayerText(L"Title");
        else
            s->ShowCueFor(c.position);
        s->PrepareFrame();
        EXPECT_EQ(Text(s->displayText), c.shown);
    }
}

// The next part is painted at nextLineOpacity per cent of the text's opacity; at 100 the
// texture is that of the two lines as one text. Plain and outlined, and a current line
// that wraps in a text area and in a scrolling box, which keeps the last lines.
TEST(NextLine, PaintedAtItsOpacity) {
    const std::vector<vandrel::TimedLine> longLine = {{1000, u"Ag Ag Ag Ag Ag Ag"}, {2000, u"By"}};
    struct Case {
        const char *style;
        const std::vector<vandrel::TimedLine> &song;
        const wchar_t *whole;
    } cases[] = {
        {R"("fontSize":40)", kSong, L"Ag\nBy"},
        {R"("fontSize":40,"useOutline":1,"outlineSize":3)", kSong, L"Ag\nBy"},
        {R"("fontSize":40,"useTextExtents":1,"wrap":1,"extentWidth":150,"extentHeight":300)", longLine,
         L"Ag Ag Ag Ag Ag Ag\nBy"},
        {R"("fontSize":40,"useTextExtents":1,"wrap":1,"scrollMode":1,"extentWidth":150,"extentHeight":300)", longLine,
         L"Ag Ag Ag Ag Ag Ag\nBy"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        TestSource whole((std::string("{") + c.style + "}").c_str());
        whole->SetString(L"text", c.whole);
        whole->PrepareFrame();
        const Pixels expected = PixelsOf(whole->texture);
        ASSERT_GT(expected.height, 0u);
        for (int opacity : {100, 40}) {
            TestSource s(
                (std::string("{") + c.style + ",\"nextLine\":1,\"nextLineOpacity\":" + std::to_string(opacity) + "}")
                    .c_str());
            GiveCues(*s.source, c.song);
            s->ShowCueFor(1500);
            s->PrepareFrame();
            const Pixels p = PixelsOf(s->texture);
            ASSERT_EQ(p.width, expected.width);
            ASSERT_EQ(p.height, expected.height);
            if (opacity == 100) {
                EXPECT_TRUE(p.bgra == expected.bgra);
                continue;
            }
            // Rows as they are down to the edge, which lies below the first row with ink;
            // below it, the next line at 40 % (its outline at most that).
            const size_t row = size_t(p.width) * 4;
            unsigned edge = 0;
            while (edge < p.height && std::equal(p.bgra.begin() + edge * row, p.bgra.begin() + (edge + 1) * row,
                                                 expected.bgra.begin() + edge * row))
                ++edge;
            ASSERT_LT(edge, p.height);
            EXPECT_EQ(MaxAlpha(p, 0, edge), 255u);
            if (s->useOutline)
                EXPECT_LE(MaxAlpha(p, edge, p.height), OpacityAlpha(40));
            else
                EXPECT_EQ(MaxAlpha(p, edge, p.height), OpacityAlpha(40));
            // The edge is that of the next line's first visual line: all of it is below.
            EXPECT_EQ(MaxAlpha(expected, edge, p.height), 255u);
        }
    }
}

// The karaoke fill covers the current line only: its sung texture holds no ink of the
// next line, plain or outlined.
TEST(NextLine, TheFillLeavesItOut) {
    for (const char *style : {R"("fontSize":40)", R"("fontSize":40,"useOutline":1,"outlineSize":3)"}) {
        SCOPED_TRACE(style);
        TestSource s((std::string("{") + style + R"(,"msgtype":1,"karaoke":2,"nextLine":1})").c_str());
        GiveCues(*s.source, kSong);
        s->ShowCueFor(1500);
        s->PrepareFrame();
        ASSERT_EQ(Text(s->displayText), L"Ag\nBy");
        ASSERT_TRUE(s->sungLayer.Active());
        const Pixels sung = PixelsOf(s->sungLayer.texture.get());
        ASSERT_GT(sung.height, 0u);
        const unsigned half = sung.height / 2;
        EXPECT_GT(MaxAlpha(sung, 0, half), 0u);
        EXPECT_EQ(MaxAlpha(sung, half, sung.height), 0u);
    }
}

// The fade's opacities: the incoming texture from 0 to 1, the outgoing one from what it
// showed to 0; it ends once its time has passed.
TEST(Fade, OpacityAtStartMiddleAndEnd) {
    FadeClock clock;
    EXPECT_EQ(clock.Incoming(), 1.0f);
    EXPECT_EQ(clock.Outgoing(), 0.0f);
    clock.Start(400, 1.0f);
    EXPECT_EQ(clock.Incoming(), 0.0f);
    EXPECT_EQ(clock.Outgoing(), 1.0f);
    clock.Advance(0.2f);
    EXPECT_FLOAT_EQ(clock.Incoming(), 0.5f);
    EXPECT_FLOAT_EQ(clock.Outgoing(), 0.5f);
    clock.Advance(0.2f);
    EXPECT_FALSE(clock.running);
    EXPECT_EQ(clock.Incoming(), 1.0f);
    EXPECT_EQ(clock.Outgoing(), 0.0f);
    clock.Start(400, 0.75f);
    clock.Advance(0.1f);
    EXPECT_FLOAT_EQ(clock.Outgoing(), 0.5625f);
    clock.Start(0, 1.0f);  // no fade: a cut
    EXPECT_FALSE(clock.running);
}

// A source's frames across a change with fadeMs set: both textures drawn with their
// opacity scaled, the outgoing one under the incoming; a change during the fade starts
// a new one from the texture that shows more; frames of a fade rebuild nothing and
// allocate nothing.
TEST(Fade, FramesAcrossAChange) {
    TestSource s(R"({"fontSize":24,"fadeMs":1000})");
    s->SetString(L"text", L"one");
    s->PrepareFrame();
    Texture *one = s->texture;
    ASSERT_TRUE(one);
    s->SetString(L"text", L"two");
    s->PrepareFrame();
    Texture *two = s->texture;
    ASSERT_TRUE(two && two != one);
    EXPECT_EQ(s->fade.outgoing.texture.get(), one);
    EXPECT_EQ(s->fade.clock.Outgoing(), 1.0f);
    EXPECT_EQ(s->fade.clock.Incoming(), 0.0f);

    const long long allocations = DevGetAllocatorStats().calls;
    const unsigned long long calls = DevGraphicsCallCount();
    const Vect2 pos(0, 0), size(32, 32);
    for (int i = 0; i < 5; ++i) {
        s->PrepareFrame();
        s->Tick(0.1f);
        s->Render(pos, size);  // two sprites
    }
    EXPECT_EQ(DevGetAllocatorStats().calls, allocations);
    EXPECT_EQ(DevGraphicsCallCount(), calls + 10);
    EXPECT_FLOAT_EQ(s->fade.clock.Incoming(), 0.5f);

    // At 0.75 the incoming texture shows more: it fades out from there.
    s->Tick(0.25f);
    s->SetString(L"text", L"three");
    s->PrepareFrame();
    EXPECT_EQ(s->fade.outgoing.texture.get(), two);
    EXPECT_FLOAT_EQ(s->fade.clock.Outgoing(), 0.75f);
    // At 0.25 the outgoing one shows more, and stays.
    s->Tick(0.25f);
    Texture *three = s->texture;
    s->SetString(L"text", L"four");
    s->PrepareFrame();
    EXPECT_EQ(s->fade.outgoing.texture.get(), two);
    EXPECT_FLOAT_EQ(s->fade.clock.Outgoing(), 0.5625f);
    EXPECT_NE(s->texture, three);
    // The end: one sprite at the full opacity of the texture shown.
    s->Tick(1.0f);
    EXPECT_FALSE(s->fade.clock.running);
    const unsigned long long before = DevGraphicsCallCount();
    s->Render(pos, size);
    EXPECT_EQ(DevGraphicsCallCount(), before + 1);
}

// A fade fades what shows, the karaoke fill included: the outgoing texture keeps its
// fill, the incoming one has its own, and the frames of the fade allocate nothing.
TEST(Fade, TheFillFadesWithItsLine) {
    TestSource s(R"({"fontSize":24,"msgtype":1,"karaoke":2,"fadeMs":1000,"nextLine":1})");
    GiveCues(*s.source, kSong);
    s->ShowCueFor(1500);
    s->PrepareFrame();
    ASSERT_TRUE(s->sungLayer.Active());
    s->ShowCueFor(2500);
    s->PrepareFrame();
    EXPECT_EQ(Text(s->displayText), L"By\nCq");
    EXPECT_TRUE(s->fade.outgoingSung.Active());
    EXPECT_TRUE(s->sungLayer.Active());
    EXPECT_NE(s->fade.outgoingSung.texture.get(), s->sungLayer.texture.get());
    const Vect2 pos(0, 0), size(32, 32);
    s->Render(pos, size);
    const long long allocations = DevGetAllocatorStats().calls;
    for (int i = 0; i < 5; ++i) {
        s->PrepareFrame();
        s->Tick(0.1f);
        s->Render(pos, size);
    }
    EXPECT_EQ(DevGetAllocatorStats().calls, allocations);
    EXPECT_GT(s->fade.outgoingSung.lastRegions, 0u);
}

// A change of the style alone, or fadeMs 0, changes the texture in place, as a cut.
TEST(Fade, OnlyAChangeOfTheTextFades) {
    TestSource s(R"({"fontSize":24,"fadeMs":500})");
    s->SetString(L"text", L"one");
    s->PrepareFrame();
    Texture *shown = s->texture;
    s->SetInt(L"color", 0x00FF00);
    s->PrepareFrame();
    EXPECT_EQ(s->texture, shown);
    EXPECT_FALSE(s->fade.clock.running);
    s->SetInt(L"fadeMs", 0);
    s->SetString(L"text", L"own");
    s->PrepareFrame();
    EXPECT_FALSE(s->fade.clock.running);
}

// A rebuild whose inputs are those of the texture shown draws nothing and uploads
// nothing; any other input rebuilds.
TEST(RebuildInputs, TheSameInputsMakeNoPixels) {
    TestSource s(R"({"fontSize":24,"nextLine":1})");
    GiveCues(*s.source, kSong);
    s->ShowCueFor(1500);
    s->PrepareFrame();
    const unsigned long long calls = DevGraphicsCallCount();
    s->SetInt(L"fontSize", 24);  // the same value asks for a rebuild
    EXPECT_TRUE(s->dirty);
    s->PrepareFrame();
    EXPECT_FALSE(s->dirty);
    EXPECT_EQ(DevGraphicsCallCount(), calls);
    // The same line from the player: a text without a next line.
    s->ShowPlayerText(L"Ag");
    s->PrepareFrame();
    EXPECT_GT(DevGraphicsCallCount(), calls);  // a texture of one line's size
    EXPECT_EQ(Text(s->displayText), L"Ag");
}

// Every setting of the table takes part in the comparison.
TEST(RebuildInputs, EverySettingCounts) {
    const SourceSettings base;
    EXPECT_TRUE(SameSettings(base, base));
    for (const SettingRow &row : AllSettings()) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.key)));
        SourceSettings changed = base;
        if (row.member.text)
            changed.*row.member.text = L"x";
        else if (row.member.real)
            changed.*row.member.real = 0.5f;
        else
            row.member.StoreNumber(changed, 1);
        EXPECT_FALSE(SameSettings(base, changed));
    }
    EXPECT_TRUE(SameText(String(), String(L"")));
    EXPECT_FALSE(SameText(String(L"a"), String(L"A")));
}

}  // namespace
