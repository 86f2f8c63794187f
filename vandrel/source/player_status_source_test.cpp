// The source object: settings read from its element, the live setters, and its life
// inside the host allocator.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "vandrel/settings/settings_table.h"
#include "vandrel/source/source_test_support.h"

namespace {

// What the constructor does not set starts as zero.
void ExpectUnsetMembersZero(const PlayerStatusSource &s) {
    EXPECT_EQ(s.texture, nullptr);
    EXPECT_EQ(s.scrollValue, 0.0f);
    EXPECT_EQ(s.showExtentTime, 0.0f);
    EXPECT_EQ(s.textureSize.cx, 0);
    EXPECT_EQ(s.textureSize.cy, 0);
    EXPECT_FALSE(s.monitoringFile);
    EXPECT_EQ(s.fileMonitor, nullptr);
    EXPECT_EQ(s.pointSampler, nullptr);
    // The rebuild cache keeps nothing and holds no GDI+ reference before a rebuild.
    EXPECT_FALSE(s.rebuildCache.gdiplus);
    EXPECT_EQ(s.rebuildCache.drawingFont, nullptr);
    EXPECT_EQ(s.rebuildCache.buffer.bitmap, nullptr);
    EXPECT_EQ(s.rebuildCache.buffer.section, nullptr);
}

// The element stores no key, so every value checked here is a default that the constructor's
// reload filled in.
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
    // The source starts dirty, so the first frame draws a texture without any setter having been
    // called.
    EXPECT_TRUE(s->dirty);
    // No texture exists yet, and the size is still 32 by 32 rather than zero.
    Vect2 size = s->GetSize();
    EXPECT_EQ(size.x, 32.0f);
    EXPECT_EQ(size.y, 32.0f);

    // Checked after GetSize, which also shows that asking for the size makes no texture.
    ExpectUnsetMembersZero(*s);
}

// The source sets every member itself: built in a block of other bytes than zero, it
// starts as it does from the create callback's zero-filled block.
TEST(PlayerStatusSource, StartsTheSameInABlockThatIsNotZeroFilled) {
    Settings settings;
    // A plain byte array has no alignment of its own, and placement new needs the one of the
    // class.
    alignas(PlayerStatusSource) unsigned char block[sizeof(PlayerStatusSource)];
    // With 0xA5 in every byte a member the constructor forgets shows up: a pointer would not be
    // null and a number would not be 0.
    memset(block, 0xA5, sizeof block);
    auto *s = new (block) PlayerStatusSource(settings.data);
    EXPECT_TRUE(s->dirty);
    ExpectUnsetMembersZero(*s);
    EXPECT_EQ(s->renderOpacity, 100);
    EXPECT_EQ(Text(s->displayText), L"");
    EXPECT_TRUE(s->cues.IsEmpty());
    // The constructor already makes the status window, so the handle is live before any frame.
    EXPECT_TRUE(IsWindow(s->statusWindow));
    // Placement new leaves the storage with the array, so the destructor is called by hand;
    // `delete` would hand stack memory to an allocator. The checks above are all EXPECT, which do
    // not return early, so this line is reached even when one fails.
    s->~PlayerStatusSource();
}

TEST(PlayerStatusSource, StoredKeysMatchWithoutCaseAndAnyNonZeroIsTrue) {
    Settings settings(R"({"FONTSIZE": 20, "Bold": 7, "italic": -1, "FONT": "Tahoma", "baseSizeCx": 400.0,
                         "OutlineSize": 3.5, "MsgType": 1, "text": "stored"})");
    Source s = Create(settings.data);
    EXPECT_EQ(s->fontSize, 20);
    // Flags are stored as numbers, and 7 and -1 both read as true, not just 1.
    EXPECT_TRUE(s->bold);
    EXPECT_TRUE(s->italic);
    EXPECT_EQ(Text(s->font), L"Tahoma");
    EXPECT_EQ(s->baseSizeCX, 400.0f);
    EXPECT_EQ(s->outlineSize, 3.5f);
    EXPECT_EQ(s->msgtype, 1);
    // A stored "text" is never shown: it arrives from the player or a setter only.
    EXPECT_EQ(Text(s->text), L"");
    // The reload drops the text set here and does not read the stored one, so the result is empty
    // and neither "from the player" nor "stored".
    s->SetString(L"TEXT", L"from the player");
    s->ReloadSettings();
    EXPECT_EQ(Text(s->text), L"");

    // The live setters ignore case as the reading does, and 5 counts as true.
    s->SetInt(L"BOLD", 0);
    EXPECT_FALSE(s->bold);
    s->SetInt(L"bOlD", 5);
    EXPECT_TRUE(s->bold);
}

TEST(PlayerStatusSource, ScrollSpeedResetsTheOffsetOnlyWhenScrollingStarts) {
    Settings settings;
    Source s = Create(settings.data);
    // Written directly, as no frame runs here to move the offset.
    s->scrollValue = 0.6f;
    s->SetInt(L"scrollSpeed", 30);
    EXPECT_EQ(s->scrollValue, 0.0f);
    EXPECT_EQ(s->scrollSpeed, 30);

    // From 30 to 60 the text is scrolling already, so the offset stays at 0.6; a reset would make
    // it jump.
    s->scrollValue = 0.6f;
    s->SetInt(L"scrollSpeed", 60);
    EXPECT_EQ(s->scrollValue, 0.6f);
    // Stopping keeps the offset too. It goes back to 0 only when the speed next leaves 0, as in
    // the first step.
    s->SetInt(L"scrollSpeed", 0);
    EXPECT_EQ(s->scrollValue, 0.6f);
    EXPECT_EQ(s->scrollSpeed, 0);
}

TEST(PlayerStatusSource, SettingAnExtentShowsTheBoxEvenWhenUnchanged) {
    Settings settings(R"({"extentWidth": 200, "extentHeight": 50})");
    Source s = Create(settings.data);
    // Extents read from the stored settings do not show the box; only a setter call does.
    EXPECT_EQ(s->showExtentTime, 0.0f);
    s->SetInt(L"extentWidth", 200);
    EXPECT_EQ(s->showExtentTime, 2.0f);
    // A value between 0 and 2 tells a restart from an addition: the next setter must give 2.0, not
    // 2.5.
    s->showExtentTime = 0.5f;
    s->SetInt(L"EXTENTHEIGHT", 70);
    EXPECT_EQ(s->showExtentTime, 2.0f);
    EXPECT_EQ(s->extentWidth, 200);
    EXPECT_EQ(s->extentHeight, 70);
}

// The value the source holds for a setting, as text.
std::wstring ValueOf(const PlayerStatusSource &s, const SettingRow &row) {
    // The slot holds pointers to members, and the one that is not null tells the setting's type.
    // The number is the fallback, so it is reached only when the other four are null.
    const SettingSlot &m = row.member;
    if (m.text) return Text(s.*m.text);
    if (m.real) return std::to_wstring(s.*m.real);
    if (m.color) return std::to_wstring(s.*m.color);
    if (m.flag) return s.*m.flag ? L"true" : L"false";
    return std::to_wstring(s.*m.number);
}

// Every setting of the table and the two values a setter touches besides, to show
// that a key it does not handle changes nothing but `dirty`.
struct Snapshot {
    explicit Snapshot(const PlayerStatusSource &s) : showExtentTime(s.showExtentTime), scrollValue(s.scrollValue) {
        // Entries look like "fontSize=48" and follow the order of the table, which Changed relies
        // on to find the key for an index.
        for (const SettingRow &row : AllSettings()) values.push_back(std::wstring(row.key) + L"=" + ValueOf(s, row));
    }
    bool operator==(const Snapshot &o) const {
        return values == o.values && showExtentTime == o.showExtentTime && scrollValue == o.scrollValue;
    }
    std::vector<std::wstring> values;
    float showExtentTime, scrollValue;
};

// The cases include keys that exist but belong to a setter of another type, such as "fontSize"
// through SetFloat. One source serves all of them, because each must leave it equal to `before`.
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
        // Cleared before each case, since construction and the case before it leave the flag set.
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

// The settings whose values differ between two snapshots, by key.
std::vector<std::wstring> Changed(const Snapshot &before, const Snapshot &after) {
    // Walks the table beside both lists. They have the same length and order, as each snapshot
    // takes one entry per row. The extent time and the scroll offset are not compared.
    std::vector<std::wstring> keys;
    auto row = AllSettings().begin();
    for (size_t i = 0; i < before.values.size(); ++i, ++row)
        if (before.values[i] != after.values[i]) keys.push_back(row->key);
    return keys;
}

// Each key names its own row, and what is stored under it reaches that row's member
// and no other ("text" is never read).
TEST(PlayerStatusSource, EveryStoredKeyReachesItsOwnMember) {
    for (const SettingRow &row : AllSettings()) {
        SCOPED_TRACE(testing::Message() << row.key);
        // Compares addresses, so two rows sharing a key would fail: the lookup can return only one
        // of them.
        EXPECT_EQ(FindSetting(row.key), &row);
        // A new element and source for each row, so that no value stored for an earlier row shows
        // up as a change.
        Settings settings;
        Source s = Create(settings.data);
        const Snapshot before(*s);
        // The value stored has to differ from the row's default, or the change would not be seen.
        // A flag takes the 7 as true.
        if (row.member.text)
            settings.data->SetString(row.key, L"Liberation Serif");
        else if (row.member.real)
            settings.data->SetFloat(row.key, 123.5f);
        else
            settings.data->SetInt(row.key, 7);
        s->ReloadSettings();
        // A row that is not read from the element must change nothing, so its expected list is
        // empty.
        const std::vector<std::wstring> expected =
            row.sourceDefault.read ? std::vector<std::wstring>{row.key} : std::vector<std::wstring>{};
        EXPECT_EQ(Changed(before, Snapshot(*s)), expected);
    }
}

// A live setter changes the member of its own key and no other.
TEST(PlayerStatusSource, EveryLiveSetterChangesItsOwnMemberOnly) {
    Settings settings;
    Source s = Create(settings.data);
    for (const SettingRow &row : AllSettings()) {
        SCOPED_TRACE(testing::Message() << row.key);
        // Taken anew for each row, because the source keeps what the earlier setters changed.
        const Snapshot before(*s);
        if (row.setter == LiveSetter::setInt)
            s->SetInt(row.key, 7);
        else if (row.setter == LiveSetter::setFloat)
            s->SetFloat(row.key, 9.5f);
        else if (row.setter == LiveSetter::setString)
            s->SetString(row.key, L"changed");
        else
            continue;
        // Setting an extent also restarts the time its box is shown; that does not count here, as
        // Changed looks at the table's values only.
        EXPECT_EQ(Changed(before, Snapshot(*s)), std::vector<std::wstring>{row.key});
    }
}

TEST(PlayerStatusSource, CreateCallbackRefusesANullElementWithoutAllocating) {
    // Counts calls and not live blocks, so a block allocated and freed again would be noticed too.
    long long callsBefore = DevGetAllocatorStats().calls;
    EXPECT_EQ(CreateSourceCallback(nullptr), nullptr);
    EXPECT_EQ(DevGetAllocatorStats().calls, callsBefore);
}

TEST(PlayerStatusSource, FailingAllocatorGivesNoSourceAndLeaksNothing) {
    Settings settings;
    // Taken after the element is made, so its own blocks are part of the baseline.
    long long live = DevGetAllocatorStats().liveBlocks;
    DevFailAllocationAfter(0);  // the source's own block
    EXPECT_EQ(CreateSourceCallback(settings.data), nullptr);
    EXPECT_EQ(DevGetAllocatorStats().liveBlocks, live);

    DevFailAllocationAfter(1);  // the block succeeds, the first string inside fails
    // Empties the list so that the single warning expected below is from this second attempt.
    DevClearWarnings();
    EXPECT_EQ(CreateSourceCallback(settings.data), nullptr);
    // Here the source's block had been allocated when its constructor failed, so it must have been
    // given back.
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
        // Each later step replaces a string the source already holds, so a block lost on
        // replacement would show in the counts below.
        s->SetString(L"text", L"some text to hold");
        s->SetString(L"font", L"Tahoma");
        s->ReloadSettings();
        // Shows that the source does allocate from the counted allocator; otherwise the equal
        // counts at the end would prove nothing.
        EXPECT_GT(DevGetAllocatorStats().liveBlocks, before.liveBlocks);
    }
    AllocatorStats after = DevGetAllocatorStats();
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    EXPECT_EQ(after.liveBytes, before.liveBytes);
}

}  // namespace
