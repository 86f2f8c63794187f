// Decoding: the bytes of a file, in UTF-8, UTF-16 or a legacy encoding, to UTF-16 text.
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
        {"[a]\xB8\xE8\xB4\xCA", TextEncoding::gbk, false, u"[a]\u6B4C\u8BCD"},
        {"[a]\x80\xA1\xA4\xA1\xAA", TextEncoding::gbk, false, u"[a]\u20AC\u00B7\u2014"},
        {"ab\xE4\xB8", TextEncoding::gbk, false, u"ab\u6D93"},  // cut short as UTF-8
    };
    for (const Case &c : cases) {
        TimedTextFile file = FileOf(c.bytes);
        ASSERT_TRUE(DecodeTimedText(file)) << c.bytes;
        EXPECT_EQ(file.encoding, c.encoding) << c.bytes;
        EXPECT_EQ(file.byteOrderMark, c.mark) << c.bytes;
        EXPECT_EQ(std::u16string(file.Text()), c.text) << c.bytes;
    }
}

// Bytes without a mark that are not UTF-8 are read in the legacy encoding asked for,
// and only those: a mark or UTF-8 decides first. Shift-JIS is read as Windows reads
// it (5C a backslash, 7E a tilde, 8160 U+FF5E, the NEC row), in both builds alike;
// trail bytes that are "[", "\" or "]" in ASCII stay inside their characters.
TEST(DecodeTimedText, ReadsWhatIsNotUtf8InTheLegacyEncodingAskedFor) {
    struct Case {
        std::string bytes;
        LegacyEncoding legacy;
        TextEncoding encoding;
        std::u16string text;
    };
    const LegacyEncoding gbk = LegacyEncoding::gbk, big5 = LegacyEncoding::big5, sjis = LegacyEncoding::shiftJis;
    const Case cases[] = {
        // The same bytes in each: "歌词" in GBK, two other characters in Big5, and
        // two half-width katakana around a kanji in Shift-JIS.
        {"[a]\xB8\xE8\xB4\xCA", gbk, TextEncoding::gbk, u"[a]\u6B4C\u8BCD"},
        {"[a]\xB8\xE8\xB4\xCA", big5, TextEncoding::big5, u"[a]\u8C89\u68F5"},
        {"[a]\xB8\xE8\xB4\xCA", sjis, TextEncoding::shiftJis, u"[a]\uFF78\u96CD\uFF8A"},
        {"[a]\xBA\x71\xB5\xFC", big5, TextEncoding::big5, u"[a]\u6B4C\u8A5E"},
        {"[a]\xB3\x5C\xA5\x5C\xA4\x5B\xA4\x5D", big5, TextEncoding::big5, u"[a]\u8A31\u529F\u4E45\u4E5F"},
        {"[a]\x89\xCC\x8E\x8C", sjis, TextEncoding::shiftJis, u"[a]\u6B4C\u8A5E"},
        {"[a]\x81\x5B\x95\x5C\x83\x5C", sjis, TextEncoding::shiftJis, u"[a]\u30FC\u8868\u30BD"},
        {"[a]\\~\x81\x60\x87\x40\xB6\xC0", sjis, TextEncoding::shiftJis, u"[a]\\~\uFF5E\u2460\uFF76\uFF80"},
        // UTF-8 and UTF-16 whatever the legacy encoding.
        {"[a]\xC3\xA9", big5, TextEncoding::utf8, u"[a]\u00E9"},
        {std::string("[\0\x2D\x4E]\0", 6), sjis, TextEncoding::utf16le, u"[\u4E2D]"},
    };
    for (const Case &c : cases) {
        TimedTextFile file = FileOf(c.bytes);
        file.legacyEncoding = c.legacy;
        ASSERT_TRUE(DecodeTimedText(file)) << c.bytes;
        EXPECT_EQ(file.encoding, c.encoding) << c.bytes;
        EXPECT_EQ(std::u16string(file.Text()), c.text) << c.bytes;
    }
    // Refused where UTF-8 decoding stopped: bytes the legacy encoding refuses too
    // (a lead byte without its trail byte, FF), and any behind the UTF-8 mark.
    const struct {
        std::string bytes;
        LegacyEncoding legacy;
        int32_t offset;
    } refused[] = {
        {"[a]\xA4", big5, 3},     {"[a]\xB3\x5C\xFF", big5, 3},         {"[a]\x81\x20", sjis, 3},
        {"[a]\xB6\xFF", sjis, 3}, {"\xEF\xBB\xBF[a]\x89\xCC", sjis, 6},
    };
    for (const auto &c : refused) {
        TimedTextFile file = FileOf(c.bytes);
        file.legacyEncoding = c.legacy;
        EXPECT_FALSE(DecodeTimedText(file)) << c.bytes;
        EXPECT_EQ(file.failureOffset, c.offset) << c.bytes;
        EXPECT_EQ(file.encoding, TextEncoding::utf8) << c.bytes;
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
