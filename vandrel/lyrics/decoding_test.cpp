// Decoding: the bytes of a file, in UTF-8, UTF-16 or GBK, to UTF-16 text.
#include "vandrel/lyrics/timed_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "vandrel/lyrics/decoding.h"
#include "vandrel/lyrics/scan.h"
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
        EXPECT_EQ(file.encoding, TextEncoding::utf8) << c.bytes;
        EXPECT_TRUE(file.rawBytes.empty()) << "raw bytes released after decoding";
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
        EXPECT_EQ(std::u16string(file.decodedText.data()), c.text) << c.bytes;
        EXPECT_EQ(file.decodedLength, static_cast<int32_t>(c.text.size())) << c.bytes;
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
        EXPECT_TRUE(file.decodedText.empty()) << c.bytes;
    }
}

TEST(DecodeTimedText, StoredTextEndsAtFirstNulWhileLengthCountsAll) {
    struct Case {
        std::string bytes;
        std::vector<char16_t> stored;  // the decoded length, then the terminator
    };
    const Case cases[] = {
        {std::string("ab\0c\xC3\xA9", 6), {u'a', u'b', 0, 0, 0, 0}},
        {Utf16Bytes(std::u16string(u"ab\0c\u00E9", 5), false, true), {0xFEFF, u'a', u'b', 0, 0, 0, 0}},
        {Utf16Bytes(std::u16string(u"[b\0c\u00E9", 5), true, false), {u'[', u'b', 0, 0, 0, 0}},
        {std::string("ab\0c\xB8\xE8", 6), {u'a', u'b', 0, 0, 0, 0}},  // GBK
    };
    for (const Case &c : cases) {
        TimedTextFile file = FileOf(c.bytes);
        ASSERT_TRUE(DecodeTimedText(file)) << c.bytes;
        EXPECT_EQ(file.decodedLength, static_cast<int32_t>(c.stored.size() - 1)) << c.bytes;
        const std::vector<char16_t> stored(file.decodedText.begin(), file.decodedText.begin() + c.stored.size());
        EXPECT_EQ(stored, c.stored) << c.bytes;
    }
}

// The legacy Chinese bytes converted a piece at a time, as a load converts them;
// false when refused.
bool ConvertInPieces(const std::string &bytes, size_t pieceBytes, std::u16string &text) {
    BytePieces pieces(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), pieceBytes);
    LegacyChinesePieceConverter converter;
    text.clear();
    for (bool last = false; !last;) {
        const uint8_t *piece = nullptr;
        size_t count = 0, used = 0, written = 0;
        EXPECT_TRUE(pieces.Next(piece, count, last));
        std::u16string units(count, u'\0');
        if (!converter.Convert(piece, count, last, units.data(), used, written)) return false;
        pieces.Use(used);
        text.append(units, 0, written);
    }
    return true;
}

// The converter of pieces refuses and converts what the platform's converter of
// all the bytes at once does (which a plain conversion with a check afterwards
// must match): every one- and two-byte sequence, alone and before an ASCII byte,
// and random runs of characters, good and bad, cut into pieces of small sizes.
TEST(LegacyChinesePieceConverter, AgreesWithConvertingAllAtOnce) {
    const auto whole = [](const std::string &bytes, bool &ok) {
        std::u16string text(bytes.size(), u'\0');
        size_t written = 0;
        ok = ConvertLegacyChinese(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), text.data(),
                                  text.size(), written);
        text.resize(ok ? written : 0);
        return text;
    };
    int mismatches = 0;
    const auto check = [&](const std::string &bytes, size_t pieceBytes) {
        bool ok = false;
        const std::u16string expected = whole(bytes, ok);
        std::u16string text;
        const bool pieceOk = ConvertInPieces(bytes, pieceBytes, text);
        if (pieceOk == ok && (!ok || text == expected)) return;
        std::string shown;
        for (const unsigned char c : bytes) shown += " " + std::to_string(c);
        ADD_FAILURE() << "bytes" << shown << " in pieces of " << pieceBytes << ": " << pieceOk << ", at once " << ok;
        ++mismatches;
    };
    for (int first = 0; first < 256 && mismatches < 5; ++first) {
        check(std::string(1, static_cast<char>(first)), 1);
        for (int second = 0; second < 256 && mismatches < 5; ++second) {
            const std::string pair = {static_cast<char>(first), static_cast<char>(second)};
            check(pair, 1 + static_cast<size_t>(second % 2));
            check(pair + "A", 2);
        }
    }
    const std::string pieces[] = {"A",        "\n",       " ",       "?",    "0",    "\xB8\xE8",
                                  "\xA1\xA4", "\xD4\xC2", "\x80",    "\xFF", "\x81", "\x81\x30\x81\x30",
                                  "\xAA\xA1", "\xA2\xA0", "\x81\x7F"};
    std::mt19937 random(3);
    for (int round = 0; round < 3000 && mismatches < 5; ++round) {
        std::string bytes;
        for (size_t k = random() % 60; k > 0; --k) bytes += pieces[random() % (random() % 4 ? 10 : std::size(pieces))];
        if (bytes.empty()) continue;
        check(bytes, 1 + random() % 9);
    }
    // ASCII, which the converter widens itself sixteen bytes at a time, in runs
    // that put each of the other characters at every place of a block, and long
    // texts cut into pieces of any size.
    for (size_t place = 0; place < 40 && mismatches < 5; ++place) {
        for (const std::string &other : pieces) {
            const std::string bytes = std::string(place, 'a') + other + std::string(40 - place, '[') + other;
            for (const size_t pieceBytes : {bytes.size(), size_t{16}, 7 + place % 11}) check(bytes, pieceBytes);
        }
    }
    for (int round = 0; round < 500 && mismatches < 5; ++round) {
        std::string bytes;
        for (size_t k = random() % 40; k > 0; --k) {
            bytes += random() % 3 ? std::string(random() % 40, 'x') : pieces[random() % std::size(pieces)];
        }
        if (bytes.empty()) continue;
        check(bytes, 1 + random() % 120);
    }
}

}  // namespace
}  // namespace vandrel
