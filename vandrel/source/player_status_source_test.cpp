// The source object: settings read from its element, the live setters, and its life
// inside the host allocator.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>

#include "vandrel/source/source_test_support.h"

namespace {

TEST(PlayerStatusSource, EmptyElementGivesTheDefaults) {
    Settings settings;
    Source s = Create(settings.data);
    ASSERT_TRUE(s);
    EXPECT_EQ(Text(s->font), L"Arial");
    EXPECT_EQ(s->color, 0xFFFFFFFFu);
    EXPECT_EQ(s->fontSize, 48);
    EXPECT_EQ(s->textOpacity, 100);
    EXPECT_EQ(s->scrollSpeed, 0);
    EXPECT_FALSE(s->bold || s->italic || s->underline || s->vertical || s->wrap || s->scrollMode);
    EXPECT_FALSE(s->useTextExtents);
    EXPECT_EQ(s->extentWidth, 0);
    EXPECT_EQ(s->extentHeight, 0);
    EXPECT_EQ(s->align, 0);
    EXPECT_EQ(s->mode, 0);
    EXPECT_EQ(Text(s->file), L"");
    EXPECT_EQ(Text(s->text), L"");
    EXPECT_FALSE(s->pointFiltering);
    EXPECT_FALSE(s->useOutline);
    EXPECT_EQ(s->outlineColor, 0xFF000000u);
    EXPECT_EQ(s->outlineSize, 2.0f);
    EXPECT_EQ(s->outlineOpacity, 100);
    EXPECT_EQ(s->backgroundColor, 0xFF000000u);
    EXPECT_EQ(s->backgroundOpacity, 0);
    EXPECT_EQ(s->msgtype, 0);
    EXPECT_EQ(s->renderOpacity, 100);
    EXPECT_TRUE(s->dirty);
    Vect2 size = s->GetSize();
    EXPECT_EQ(size.x, 32.0f);
    EXPECT_EQ(size.y, 32.0f);

    // What the constructor does not set starts as zero.
    EXPECT_EQ(s->texture, nullptr);
    EXPECT_EQ(s->scrollValue, 0.0f);
    EXPECT_EQ(s->showExtentTime, 0.0f);
    EXPECT_EQ(s->textureSize.cx, 0);
    EXPECT_EQ(s->textureSize.cy, 0);
    EXPECT_FALSE(s->monitoringFile);
    EXPECT_EQ(s->fileMonitor, nullptr);
    EXPECT_EQ(s->pointSampler, nullptr);
}

TEST(PlayerStatusSource, StoredKeysMatchWithoutCaseAndAnyNonZeroIsTrue) {
    Settings settings(R"({"FONTSIZE": 20, "Bold": 7, "italic": -1, "FONT": "Tahoma", "baseSizeCx": 400.0,
                         "OutlineSize": 3.5, "MsgType": 1, "text": "stored"})");
    Source s = Create(settings.data);
    EXPECT_EQ(s->fontSize, 20);
    EXPECT_TRUE(s->bold);
    EXPECT_TRUE(s->italic);
    EXPECT_EQ(Text(s->font), L"Tahoma");
    EXPECT_EQ(s->baseSizeCX, 400.0f);
    EXPECT_EQ(s->outlineSize, 3.5f);
    EXPECT_EQ(s->msgtype, 1);
    // A stored "text" is never shown: it arrives from the player or a setter only.
    EXPECT_EQ(Text(s->text), L"");
    s->SetString(L"TEXT", L"from the player");
    s->ReloadSettings();
    EXPECT_EQ(Text(s->text), L"");

    s->SetInt(L"BOLD", 0);
    EXPECT_FALSE(s->bold);
    s->SetInt(L"bOlD", 5);
    EXPECT_TRUE(s->bold);
}

TEST(PlayerStatusSource, ScrollSpeedResetsTheOffsetOnlyWhenScrollingStarts) {
    Settings settings;
    Source s = Create(settings.data);
    s->scrollValue = 0.6f;
    s->SetInt(L"scrollSpeed", 30);
    EXPECT_EQ(s->scrollValue, 0.0f);
    EXPECT_EQ(s->scrollSpeed, 30);

    s->scrollValue = 0.6f;
    s->SetInt(L"scrollSpeed", 60);
    EXPECT_EQ(s->scrollValue, 0.6f);
    s->SetInt(L"scrollSpeed", 0);
    EXPECT_EQ(s->scrollValue, 0.6f);
    EXPECT_EQ(s->scrollSpeed, 0);
}

TEST(PlayerStatusSource, SettingAnExtentShowsTheBoxEvenWhenUnchanged) {
    Settings settings(R"({"extentWidth": 200, "extentHeight": 50})");
    Source s = Create(settings.data);
    EXPECT_EQ(s->showExtentTime, 0.0f);
    s->SetInt(L"extentWidth", 200);
    EXPECT_EQ(s->showExtentTime, 2.0f);
    s->showExtentTime = 0.5f;
    s->SetInt(L"EXTENTHEIGHT", 70);
    EXPECT_EQ(s->showExtentTime, 2.0f);
    EXPECT_EQ(s->extentWidth, 200);
    EXPECT_EQ(s->extentHeight, 70);
}

// Everything a setter might touch, to show that a key it does not handle changes
// nothing but `dirty`.
struct Snapshot {
    explicit Snapshot(const PlayerStatusSource &s)
        : font(Text(s.font)), text(Text(s.text)), file(Text(s.file)), mode(s.mode), fontSize(s.fontSize),
          color(s.color), scrollSpeed(s.scrollSpeed), pointFiltering(s.pointFiltering), msgtype(s.msgtype),
          baseX(s.baseSizeCX), baseY(s.baseSizeCY), outlineSize(s.outlineSize), showExtentTime(s.showExtentTime),
          scrollValue(s.scrollValue) {}
    bool operator==(const Snapshot &o) const {
        return font == o.font && text == o.text && file == o.file && mode == o.mode && fontSize == o.fontSize &&
               color == o.color && scrollSpeed == o.scrollSpeed && pointFiltering == o.pointFiltering &&
               msgtype == o.msgtype && baseX == o.baseX && baseY == o.baseY && outlineSize == o.outlineSize &&
               showExtentTime == o.showExtentTime && scrollValue == o.scrollValue;
    }
    std::wstring font, text, file;
    int mode, fontSize;
    uint32_t color;
    int scrollSpeed;
    bool pointFiltering;
    int msgtype;
    float baseX, baseY, outlineSize, showExtentTime, scrollValue;
};

TEST(PlayerStatusSource, KeysWithoutSetterOnlyMakeTheSourceDirty) {
    Settings settings;
    Source s = Create(settings.data);
    const Snapshot before(*s);
    struct Case {
        const char *what;
        void (*apply)(PlayerStatusSource &);
    } cases[] = {
        {"SetInt pointFiltering", [](PlayerStatusSource &x) { x.SetInt(L"pointFiltering", 1); }},
        {"SetInt msgtype", [](PlayerStatusSource &x) { x.SetInt(L"msgtype", 1); }},
        {"SetInt outlineSize", [](PlayerStatusSource &x) { x.SetInt(L"outlineSize", 9); }},
        {"SetInt unknown", [](PlayerStatusSource &x) { x.SetInt(L"nonsense", 3); }},
        {"SetFloat baseSizeCX", [](PlayerStatusSource &x) { x.SetFloat(L"baseSizeCX", 99.0f); }},
        {"SetFloat baseSizeCY", [](PlayerStatusSource &x) { x.SetFloat(L"baseSizeCY", 99.0f); }},
        {"SetFloat fontSize", [](PlayerStatusSource &x) { x.SetFloat(L"fontSize", 12.0f); }},
        {"SetString color", [](PlayerStatusSource &x) { x.SetString(L"color", L"red"); }},
        {"SetString mode", [](PlayerStatusSource &x) { x.SetString(L"mode", L"1"); }},
    };
    for (const Case &c : cases) {
        s->dirty = false;
        c.apply(*s);
        EXPECT_TRUE(s->dirty) << c.what;
        EXPECT_TRUE(Snapshot(*s) == before) << c.what;
    }
    // The same text again still asks for a rebuild.
    s->SetString(L"text", L"Hello");
    s->dirty = false;
    s->SetString(L"text", L"Hello");
    EXPECT_TRUE(s->dirty);
}

TEST(PlayerStatusSource, CreateCallbackRefusesANullElementWithoutAllocating) {
    long long callsBefore = DevGetAllocatorStats().calls;
    EXPECT_EQ(CreateSourceCallback(nullptr), nullptr);
    EXPECT_EQ(DevGetAllocatorStats().calls, callsBefore);
}

TEST(PlayerStatusSource, FailingAllocatorGivesNoSourceAndLeaksNothing) {
    Settings settings;
    long long live = DevGetAllocatorStats().liveBlocks;
    DevFailAllocationAfter(0);  // the source's own block
    EXPECT_EQ(CreateSourceCallback(settings.data), nullptr);
    EXPECT_EQ(DevGetAllocatorStats().liveBlocks, live);

    DevFailAllocationAfter(1);  // the block succeeds, the first string inside fails
    DevClearWarnings();
    EXPECT_EQ(CreateSourceCallback(settings.data), nullptr);
    EXPECT_EQ(DevGetAllocatorStats().liveBlocks, live);
    ASSERT_EQ(DevWarningCount(), 1u);
    EXPECT_EQ(std::wstring(DevWarning(0)), L"CreateSourceCallback: the source could not be made (out of memory)");
    DevFailAllocationAfter(-1);
}

TEST(PlayerStatusSource, DestructionReturnsEveryBlock) {
    Settings settings(R"({"font": "Liberation Sans", "file": "C:\\nowhere.txt"})");
    AllocatorStats before = DevGetAllocatorStats();
    {
        Source s = Create(settings.data);
        s->SetString(L"text", L"some text to hold");
        s->SetString(L"font", L"Tahoma");
        s->ReloadSettings();
        EXPECT_GT(DevGetAllocatorStats().liveBlocks, before.liveBlocks);
    }
    AllocatorStats after = DevGetAllocatorStats();
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    EXPECT_EQ(after.liveBytes, before.liveBytes);
}

}  // namespace
