// The length budget on small texts: what of a text is kept, and what a cut says of it.
#include <gtest/gtest.h>

#include <string>

#include "vandrel/render/length_budget.h"

namespace {

struct Case {
    const wchar_t *text;
    TextBudget budget;
    const wchar_t *kept;
    bool cut, shortened;
};

std::wstring Kept(const String &text) { return text.Array() ? text.Array() : L""; }

TEST(LengthBudget, TheStartKeepsWholeLinesAndTheBreaksOfShortenedOnes) {
    const Case cases[] = {
        {L"ab\ncd", {5, 10, 100}, L"ab\ncd", false, false},
        {L"ab\ncd\nef", {2, 10, 100}, L"ab\ncd", true, false},
        // A line longer than its budget loses its end, not the lines after it.
        {L"abcdef\ngh", {5, 3, 100}, L"abc\ngh", true, true},
        {L"abcdef\r\ngh", {5, 3, 100}, L"abc\r\ngh", true, true},
        // The units in all end the text, inside a line too.
        {L"abcdef\ngh", {5, 10, 4}, L"abcd", true, true},
        // Never half a surrogate pair.
        {L"a\U0001F600b", {5, 2, 100}, L"a", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.text);
        String text(c.text);
        const Cut cut = KeepTheStart(text, c.budget);
        EXPECT_EQ(Kept(text), c.kept);
        EXPECT_EQ(cut.cut, c.cut);
        if (cut.cut) {
            EXPECT_EQ(cut.shortened, c.shortened);
            EXPECT_EQ(cut.kept, std::wstring(c.kept).size());
            EXPECT_EQ(cut.length, std::wstring(c.text).size());
        }
    }
}

TEST(LengthBudget, TheEndKeepsTheLastLines) {
    const Case cases[] = {
        {L"1\n2\n3\n4", {2, 10, 100}, L"3\n4", true, false},
        {L"1\n2", {5, 10, 100}, L"1\n2", false, false},
        // A wrapping line that runs out of units keeps its last units.
        {L"1\nabcdef", {5, 100, 4}, L"cdef", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.text);
        String text(c.text);
        const Cut cut = KeepTheEnd(text, c.budget);
        EXPECT_EQ(Kept(text), c.kept);
        EXPECT_EQ(cut.cut, c.cut);
    }
}

// The cap on the units of any text holds whatever the box: a rebuild never lays out more.
TEST(LengthBudget, EveryBudgetHoldsToTheCap) {
    for (float along : {0.0f, 400.0f, 1e9f}) {
        EXPECT_EQ(BoxBudget(4.0f, 0.0f, along, 1000).units, 1000u) << along;
        EXPECT_LE(BoxBudget(48.0f, 300.0f, along, 65536).units, 65536u) << along;
    }
    String text(std::wstring(3000, L'a').c_str());
    const Cut cut = KeepTheStart(text, UnboundedBudget(4.0f, 1000));
    EXPECT_TRUE(cut.cut);
    EXPECT_EQ(text.Length(), 1000u);
}

}  // namespace
