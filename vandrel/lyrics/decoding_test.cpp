// Decoding: UTF-8 bytes to UTF-16 text.
#include "vandrel/lyrics/timed_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vandrel/lyrics/timed_text_test_support.h"

namespace vandrel {
namespace {

TEST(DecodeTimedText, DecodesWhatTheRulesAccept) {
    struct Case {
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"abc", u"abc"},
        {"\xEF\xBB\xBF[a]", u"\uFEFF[a]"},                             // byte order mark kept
        {"a\xC3\xA9\xE4\xB8\xAD", u"a\u00E9\u4E2D"},                   // two and three bytes
        {"\xF0\x9F\x8E\xB5!", u"\U0001F3B5!"},                         // surrogate pair
        {"\xF4\x8F\xBF\xBF!", u"\U0010FFFF!"},                         // the largest value
        {"\xC1\x81\xE0\x81\x81\xF0\x80\x81\x81", u"AAA"},              // overlong forms decode
        {"ab\xED\xA0\x80", std::u16string(u"ab") + char16_t(0xD800)},  // so does a surrogate
    };
    for (const Case &c : cases) {
        TimedTextFile file = FileOf(c.bytes);
        ASSERT_TRUE(DecodeTimedText(file)) << c.bytes;
        EXPECT_EQ(std::u16string(file.decodedText.data()), c.text) << c.bytes;
        EXPECT_EQ(file.decodedLength, static_cast<int32_t>(c.text.size())) << c.bytes;
        EXPECT_TRUE(file.rawBytes.empty()) << "raw bytes released after decoding";
    }
}

TEST(DecodeTimedText, RefusesAtTheOffendingSequence) {
    struct Case {
        std::string bytes;
        int32_t offset;  // -1: too short, no offset
    };
    const Case cases[] = {
        {"", -1},
        {"a", -1},
        {"ab", -1},
        {"\xBF"
         "abc",
         0},  // continuation byte where a sequence begins
        {"ab\x80"
         "c",
         2},
        {"ab\xC3", 2},  // cut by the end of the file
        {"ab\xE4\xB8", 2},
        {"ab\xE4\xB8x", 2},  // missing continuation byte
        {"\xC3\xC3\xA9", 0},
        {"ab\xF4\x90\x80\x80", 2},  // above U+10FFFF
        {"a\xF7\xBF\xBF\xBF", 1},
        {"\xFF\xFE[\0a\0]\0", 0},  // UTF-16 with its byte order mark
    };
    for (const Case &c : cases) {
        TimedTextFile file = FileOf(c.bytes);
        EXPECT_FALSE(DecodeTimedText(file)) << c.bytes;
        EXPECT_EQ(file.failureOffset, c.offset) << c.bytes;
    }
}

TEST(DecodeTimedText, StoredTextEndsAtFirstNulWhileLengthCountsAll) {
    TimedTextFile file = FileOf(std::string("ab\0c\xC3\xA9", 6));
    ASSERT_TRUE(DecodeTimedText(file));
    EXPECT_EQ(file.decodedLength, 5);
    const std::vector<char16_t> stored(file.decodedText.begin(), file.decodedText.begin() + 6);
    EXPECT_EQ(stored, (std::vector<char16_t>{u'a', u'b', 0, 0, 0, 0}));
}

}  // namespace
}  // namespace vandrel
