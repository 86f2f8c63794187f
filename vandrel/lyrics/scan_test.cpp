// The scan: the cues and lines of a file, and the one-pass scan against the
// reference scan.
#include "vandrel/lyrics/timed_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "vandrel/lyrics/timed_text_test_support.h"

namespace vandrel {
namespace {

TEST(ParseCueList, HandsOutLines) {
    struct Case {
        std::string text;
        std::vector<ScannedCue> cues;
    };
    const std::string spaces100 = "[00:01.00" + std::string(92, ' ') + "xyz]A";
    const std::string spaces99 = "[00:01.00" + std::string(91, ' ') + "xyz]A";
    const Case cases[] = {
        // The line after the last tag group is handed out too.
        {"[00:01.00]A\n[00:02.00]B\n[00:03.00]C", {{1000, u"A"}, {2000, u"B"}, {3000, u"C"}}},
        {"[00:01.00]A\n[00:02.00]B\n[00:03.00]C\n", {{1000, u"A"}, {2000, u"B"}, {3000, u"C"}}},
        {"[00:01.00]A\n[00:02.00]B\n[00:03.00]", {{1000, u"A"}, {2000, u"B"}, {3000, u""}}},
        {"[00:01.00]A\n[00:02.00]B\n[00:03.00]\n", {{1000, u"A"}, {2000, u"B"}, {3000, u""}}},
        {"[00:01.00]Only", {{1000, u"Only"}}},
        // Waiting cues take the next non-empty line.
        {"[00:01.00]A\n[00:02.00]\n[00:03.00]B\n[00:04.00]\n", {{1000, u"A"}, {2000, u"B"}, {3000, u"B"}, {4000, u""}}},
        {"[00:01.00][00:05.00]Hello\n[00:06.00]x", {{1000, u"Hello"}, {5000, u"Hello"}, {6000, u"x"}}},
        {"[00:01.00]Hello [00:02.00]World", {{1000, u"Hello "}, {2000, u"World"}}},
        // Nothing trimmed; CR ends a line like LF.
        {"[00:01.00]  A  \r\n[00:02.00]B\r\n", {{1000, u"  A  "}, {2000, u"B"}}},
        // Text before the first tag and on lines without a tag is never used.
        {"intro\n[00:01.00]A\nno tag\n[00:02.00]B", {{1000, u"A"}, {2000, u"B"}}},
        // A stretch that is not a time tag ends the line where it begins.
        {"[ar:Someone]\n[00:01.00]A[x]B\n[00:02.00]C", {{1000, u"A"}, {2000, u"C"}}},
        // A refused tag's "[" still ends the previous line.
        {"[00:01.00]A\n[00:60.00]B\n[00:02.00]C\n[00:03.00]", {{1000, u"A"}, {2000, u"C"}, {3000, u""}}},
        // A bracket still open at the end hands out nothing.
        {"[00:01.00][abc", {{1000, u""}}},
        {"[00:01.00]A\n[00:02.00]B\n[unclosed", {{1000, u"A"}, {2000, u"B"}}},
        // Stray "]" is text; the first "[" of a run opens the bracket.
        {"]][00:01.00]A]B\n[00:02.00]C", {{1000, u"A]B"}, {2000, u"C"}}},
        {"[[00:01.00]A", {}},
        // Equal cues all stay; file order is kept.
        {"[00:01.00]A\n[00:01.00]A", {{1000, u"A"}, {1000, u"A"}}},
        {"[00:05.00]B\n[00:01.00]A\n[00:09.00]", {{5000, u"B"}, {1000, u"A"}, {9000, u""}}},
        {"[-0:01.00]Before", {{-1000, u"Before"}}},
        // Nothing after an embedded NUL forms a tag or a line.
        {std::string("[00:01.00]A\n[00:02.00]B\0[00:03.00]C", 35), {{1000, u"A"}, {2000, u"B"}}},
        {"[a]", {}},
        {spaces100, {{1000, u"A"}}},
        {spaces99, {}},
        {"[00:01.00]\xE4\xB8\xAD\xF0\x9F\x8E\xB5", {{1000, u"\u4E2D\U0001F3B5"}}},
    };
    for (const Case &c : cases) EXPECT_EQ(Scan(c.text), c.cues) << c.text;
}

TEST(ParseCueList, ByteOrderMarkAndCrLfChangeNothing) {
    const std::string lf = "[ti:x]\n[00:01.00]A\n[00:02.00]\n[00:03.00]B b\n[00:04.00]C";
    std::string crlf;
    for (const char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::vector<ScannedCue> expected = Scan(lf);
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(Scan("\xEF\xBB\xBF" + lf), expected);
    EXPECT_EQ(Scan(crlf), expected);
    EXPECT_EQ(Scan("\xEF\xBB\xBF" + crlf), expected);
}

TEST(ParseCueList, RefusedBytesReturnFalse) {
    for (const std::string bytes : {"ab", "[00:01.00]A\xC3"}) {
        TimedTextFile file = FileOf(bytes);
        CueList cues;
        EXPECT_FALSE(ParseCueList(file, cues)) << bytes;
    }
}

// The one-pass scan of the bytes against decoding first and scanning the UTF-16
// text, over random files built from the pieces that matter: brackets, line
// breaks, NULs, tags of every kind, long contents, characters of two to four
// bytes, overlong forms of "[", "]", LF, NUL and digits, and bytes that do not
// decode.
TEST(ParseCueList, OnePassAgreesWithDecodingFirst) {
    const std::string pieces[] = {
        "[",
        "]",
        "\r",
        "\n",
        std::string(1, '\0'),
        "0",
        "5",
        ":",
        ".",
        "-",
        " ",
        "a",
        "xyz",
        "a line of twenty-odd",
        "seventeen bytes..",
        "[01:02.34]",
        "[1:5]",
        "[9999:59.999]",
        "[00:60.00]",
        "[-0:01.5]",
        "[ 0 1 : 0 2 ]",
        "[00:01.00" + std::string(92, ' ') + "xyz]",
        "[00:01.00" + std::string(91, ' ') + "xyz]",
        "[00:01.00" + std::string(91, ' ') + "\xE4\xB8\xAD]",
        "[ti:Title]",
        "\xE4\xB8\xAD",
        "\xC3\xA9",
        "\xF0\x9F\x8E\xB5",
        "\xEF\xBB\xBF",
        "\xC1\x9B",
        "\xC1\x9D",
        "\xC0\x8A",
        "\xE0\x80\x8D",
        "\xC0\x80",
        "\xC0\xB1",
        "\xC0\xBA",
        "\x80",
        "\xC3",
        "\xE4\xB8",
        "\xF4\x90\x80\x80",
        "\xFF\xBF\xBF\xBF\xBF\xBF\xBF\xBF",
    };
    std::mt19937 random(5);
    int mismatches = 0;
    for (int round = 0; round < 10000 && mismatches < 5; ++round) {
        std::string bytes;
        const size_t pieceCount = random() % 40;
        for (size_t k = 0; k < pieceCount; ++k) {
            // Bytes that do not decode only now and then, so most files get scanned.
            const size_t last = random() % 8 ? std::size(pieces) - 5 : std::size(pieces);
            bytes += pieces[random() % last];
        }
        TimedTextFile onePassFile = FileOf(bytes), twoStepFile = FileOf(bytes);
        CueList onePass, twoStep;
        const bool onePassOk = ParseCueList(onePassFile, onePass);
        const bool twoStepOk = ParseCueListFromDecodedText(twoStepFile, twoStep);
        const bool same = onePassOk == twoStepOk && Copies(onePass) == Copies(twoStep) &&
                          onePassFile.failureOffset == twoStepFile.failureOffset;
        if (!same) {
            ++mismatches;
            std::string shown;
            for (const unsigned char c : bytes) {
                char hex[8];
                std::snprintf(hex, sizeof hex, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
                shown += hex;
            }
            ADD_FAILURE() << shown << ": one pass " << onePassOk << " at " << onePassFile.failureOffset
                          << ", two steps " << twoStepOk << " at " << twoStepFile.failureOffset;
        }
        if (onePassOk) {
            for (const int32_t position : {0, 1001, 62341, 62500}) {
                EXPECT_EQ(IndexOf(onePass, FindCueForPosition(onePass, position)),
                          IndexOf(onePass, FindCueForPositionByWalk(onePass, position)));
            }
        }
    }
}

// Lines longer than the blocks the lines are kept in, after others that filled
// part of a block, stay whole and keep their neighbours intact.
TEST(ParseCueList, LinesLongerThanAPoolBlock) {
    std::string han;
    for (int k = 0; k < 50000; ++k) han += "\xE4\xB8\xAD";
    const std::string text = "[00:01.00]A\n[00:02.00]" + std::string(100000, 'x') + "\n[00:03.00]" + han +
                             "\n[00:04.00]B\n[00:05.00]" + std::string(70000, 'y');
    const std::vector<ScannedCue> cues = Scan(text);
    ASSERT_EQ(cues.size(), 5u);
    EXPECT_EQ(cues[0].line, u"A");
    EXPECT_EQ(cues[1].line, std::u16string(100000, u'x'));
    EXPECT_EQ(cues[2].line, std::u16string(50000, u'\u4E2D'));
    EXPECT_EQ(cues[3].line, u"B");
    EXPECT_EQ(cues[4].line, std::u16string(70000, u'y'));
}

}  // namespace
}  // namespace vandrel
