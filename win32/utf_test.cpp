// The UTF-8 and UTF-16 conversions: exact lengths (NULs and slices included), text
// outside the basic plane, empty and null input, and bad input kept as U+FFFD.
#include "win32/utf.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Pair {
    const char *name;
    std::string utf8;
    std::wstring wide;
};

TEST(Utf, ConvertsBothWaysUnitForUnit) {
    const Pair pairs[] = {
        {"empty", "", L""},
        {"ascii", "Lanterns", L"Lanterns"},
        {"chinese", "\xE6\xB2\xB3\xE7\x95\x94\xE7\x9A\x84\xE7\x81\xAF", L"\u6CB3\u7554\u7684\u706F"},
        {"surrogate pair", "a\xF0\x9F\x8E\xB5z", L"a\xD83C\xDFB5z"},
        {"inner NUL", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
        {"trailing NUL", std::string("ab\0", 3), std::wstring(L"ab\0", 3)},
    };
    for (const Pair &pair : pairs) {
        SCOPED_TRACE(pair.name);
        EXPECT_EQ(Utf8ToWide(pair.utf8), pair.wide);
        EXPECT_EQ(WideToUtf8(pair.wide), pair.utf8);
        EXPECT_EQ(Utf8ToWide(pair.utf8.data(), pair.utf8.size()), pair.wide);
        EXPECT_EQ(WideToUtf8(pair.wide.data(), pair.wide.size()), pair.utf8);
    }
}

TEST(Utf, PointerFormsStopWhereTold) {
    const wchar_t wide[] = L"\u6CB3\u7554 river";
    EXPECT_EQ(WideToUtf8(wide), "\xE6\xB2\xB3\xE7\x95\x94 river");  // up to the NUL
    EXPECT_EQ(WideToUtf8(wide, 2), "\xE6\xB2\xB3\xE7\x95\x94");     // a slice, not terminated
    EXPECT_EQ(Utf8ToWide("river bank", 5), L"river");
    EXPECT_EQ(WideToUtf8(static_cast<const wchar_t *>(nullptr)), "");
    EXPECT_EQ(WideToUtf8(nullptr, 4), "");
    EXPECT_EQ(Utf8ToWide(nullptr, 4), L"");
}

TEST(Utf, BadUtf8KeepsTheRestOfTheText) {
    EXPECT_EQ(Utf8ToWide(std::string("a\xFF"
                                     "b")),
              L"a\uFFFDb");
}

}  // namespace
