// Decoding: the bytes of a file, in UTF-8, UTF-16 or GBK, to UTF-16 text.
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
        EXPECT_EQ(std::u16string(file.Text()), c.text) << c.bytes;
        EXPECT_EQ(file.encoding, TextEncoding::utf8) << c.bytes;
    }
}

// Which encoding the bytes are read as, in the order of the rules: a byte order
// mark, "[" in UTF-16, UTF-8, and GBK last.
TEST(DecodeTimedText, ChoosesTheEncoding) {
    struct Case {
        std::string bytes;
        TextEncoding encoding;
        bool mark;
        std::u16string text;
    };
    const Case cases[] = {
        {"\xEF\xBB\xBF[a]", TextEncoding::utf8, true, u"\uFEFF[a]"},
        {std::string("\xFF\xFE[\0a\0]\0", 8), TextEncoding::utf16le, true, u"\uFEFF[a]"},
        {std::string("\xFE\xFF\0[\0a\0]", 8), TextEncoding::utf16be, true, u"\uFEFF[a]"},
        {std::string("[\0\x2D\x4E]\0", 6), TextEncoding::utf16le, false, u"[\u4E2D]"},
        {std::string("\0[\x4E\x2D\0]", 6), TextEncoding::utf16be, false, u"[\u4E2D]"},
        {std::string("\xFF\xFE\x3C\xD8\xB5\xDF", 6), TextEncoding::utf16le, true, u"\uFEFF\U0001F3B5"},
        // Bytes that are UTF-8 and GBK alike read as UTF-8 (C3 A9 is also GBK).
        {"[a]\xC3\xA9", TextEncoding::utf8, false, u"[a]\u00E9"},
        // GBK: "歌词", the euro sign of byte 80, and the marks A1A4 and A1AA.
        {"[a]\xB8\xE8\xB4\xCA", TextEncoding::legacyChinese, false, u"[a]\u6B4C\u8BCD"},
        {"[a]\x80\xA1\xA4\xA1\xAA", TextEncoding::legacyChinese, false, u"[a]\u20AC\u00B7\u2014"},
        {"ab\xE4\xB8", TextEncoding::legacyChinese, false, u"ab\u6D93"},  // cut short as UTF-8
    };
    for (const Case &c : cases) {
        TimedTextFile file = FileOf(c.bytes);
        ASSERT_TRUE(DecodeTimedText(file)) << c.bytes;
        EXPECT_EQ(file.encoding, c.encoding) << c.bytes;
        EXPECT_EQ(file.byteOrderMark, c.mark) << c.bytes;
        EXPECT_EQ(std::u16string(file.Text()), c.text) << c.bytes;
    }
}

// Bytes that are neither UTF-8 nor GBK fail where UTF-8 decoding stopped; a byte
// FF at the end, which GBK refuses too, keeps GBK from taking those that it would.
// UTF-16 fails at a surrogate without its partner or at a byte left over.
TEST(DecodeTimedText, RefusesAtTheOffendingSequence) {
    struct Case {
        std::string bytes;
        int32_t offset;  // -1: too short, no offset
        TextEncoding encoding;
    };
    const TextEncoding utf8 = TextEncoding::utf8, le = TextEncoding::utf16le, be = TextEncoding::utf16be;
    const Case cases[] = {
        {"", -1, utf8},
        {"a", -1, utf8},
        {"ab", -1, utf8},
        {"\xFF\xFE", -1, utf8},
        {"\xBF"
         "abc\xFF",
         0, utf8},  // continuation byte where a sequence begins
        {"ab\x80"
         "c\xFF",
         2, utf8},
        {"ab\xC3", 2, utf8},  // cut by the end of the file
        {"ab\xF0\x9F\x8E", 2, utf8},
        {"ab\xE4\xB8x\xFF", 2, utf8},  // missing continuation byte
        {"\xC3\xC3\xA9", 0, utf8},
        {"ab\xF4\x90\x80\x80\xFF", 2, utf8},  // above U+10FFFF
        {"a\xF7\xBF\xBF\xBF\xFF", 1, utf8},
        {"[a]\xFF", 3, utf8},
        // Behind the UTF-8 mark the bytes are UTF-8 or nothing: no GBK.
        {"\xEF\xBB\xBF[0:0.123]Z\n\xE4\xBD", 14, utf8},
        {"\xEF\xBB\xBF\xB8\xE8", 3, utf8},
        {std::string("\xFF\xFE[\0a", 5), 4, le},                      // a byte left over
        {std::string("[\0\x00\xD8]\0", 6), 2, le},                    // high surrogate alone
        {std::string("[\0\x00\xD8", 4), 2, le},                       // ... at the end
        {std::string("[\0\x00\xD8x", 5), 2, le},                      // ... before a byte left over
        {std::string("\xFE\xFF\xDC\x00\0]", 6), 2, be},               // low surrogate alone
        {std::string("\xFE\xFF\xD8\x3D\xD8\x3D\xDF\xB5", 8), 2, be},  // high after high
    };
    for (const Case &c : cases) {
        TimedTextFile file = FileOf(c.bytes);
        EXPECT_FALSE(DecodeTimedText(file)) << c.bytes;
        EXPECT_EQ(file.failureOffset, c.offset) << c.bytes;
        if (c.offset >= 0) {
            EXPECT_EQ(file.encoding, c.encoding) << c.bytes;
        }
        EXPECT_TRUE(file.Text().empty()) << c.bytes;
    }
}

TEST(DecodeTimedText, TextEndsBeforeTheFirstNul) {
    struct Case {
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {std::string("ab\0c\xC3\xA9", 6), u"ab"},
        {Utf16Bytes(std::u16string(u"ab\0c\u00E9", 5), false, true), u"\uFEFFab"},
        {Utf16Bytes(std::u16string(u"[b\0c\u00E9", 5), true, false), u"[b"},
        {std::string("ab\0c\xB8\xE8", 6), u"ab"},  // GBK
    };
    for (const Case &c : cases) {
        TimedTextFile file = FileOf(c.bytes);
        ASSERT_TRUE(DecodeTimedText(file)) << c.bytes;
        EXPECT_EQ(std::u16string(file.Text()), c.text) << c.bytes;
    }
}

}  // namespace
}  // namespace vandrel
