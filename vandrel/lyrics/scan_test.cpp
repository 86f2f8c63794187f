// The scan: the cues and lines of a file, and the same text in every encoding.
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

// Bytes as a failure shows them: printable ASCII as it is, the rest as \xHH.
std::string Shown(const std::string &bytes) {
    std::string shown;
    for (const unsigned char c : bytes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
        shown += hex;
    }
    return shown;
}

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
        // A tag whose own line is empty gets the empty line; brackets that are no
        // time tag count for nothing.
        {"[00:01.00]A\n[00:02.00]\n[00:03.00]B\n[00:04.00]\n", {{1000, u"A"}, {2000, u""}, {3000, u"B"}, {4000, u""}}},
        {"[00:01.00]a\r\n[00:02.00]\r\n[00:03.00]b", {{1000, u"a"}, {2000, u""}, {3000, u"b"}}},
        {"[00:01.00][ar:x]\n[00:02.00]b", {{1000, u""}, {2000, u"b"}}},
        {"[00:01.00][ar:x]text", {{1000, u"text"}}},
        {"[00:01.00]\nstray\n[00:02.00]b", {{1000, u""}, {2000, u"b"}}},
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

// Word-time tags ("<" time tag ">") leave the line before it is judged, and the
// spaces around them collapse; every other "<" and ">" stays.
TEST(ParseCueList, RemovesWordTimeTags) {
    struct Case {
        std::string text;
        std::vector<ScannedCue> cues;
    };
    const Case cases[] = {
        {"[00:12.00]<00:12.00>Lan<00:12.40>terns <00:12.90>drift\n[00:13.00]x",
         {{12000, u"Lanterns drift"}, {13000, u"x"}}},
        // A line of word-time tags alone is the empty line.
        {"[00:01.00]<00:01.00><00:01.50>\n[00:02.00]B", {{1000, u""}, {2000, u"B"}}},
        {"[00:01.00] <00:01.00> \n[00:02.00]B", {{1000, u""}, {2000, u"B"}}},
        // A run of spaces and tags becomes one space inside the line, nothing at
        // its ends or without a space; spaces that hold no tag stay.
        {"[00:39.98] <00:39.98> You <00:40.66> and <00:41.06> me", {{39980, u"You and me"}}},
        {"[00:01.00]\xE4\xBD\xA0<00:01.50>\xE5\xA5\xBD", {{1000, u"\u4F60\u597D"}}},
        {"[00:01.00]a<00:01.10> b <00:01.20>  <00:01.30>c  d <00:01.40>", {{1000, u"a b c  d"}}},
        {"[00:01.00]  a <b>  c <00:01.00>", {{1000, u"  a <b>  c"}}},
        {"[00:01.00]<1:5>x< 0 1 : 0 2 >y<-0:01.00>z", {{1000, u"xyz"}}},
        {"[00:01.00]<00:01.00" + std::string(92, ' ') + "xyz>A", {{1000, u"A"}}},  // judged on 100 characters
        // What is no time tag stays, and the reading goes on after its "<".
        {"[00:01.00]a <b> c, 1 < 2 > 0, <1:> <00:60.00> <01:02:03>",
         {{1000, u"a <b> c, 1 < 2 > 0, <1:> <00:60.00> <01:02:03>"}}},
        {"[00:01.00]<<00:01.00>>", {{1000, u"<>"}}},
        {"[00:01.00]a>b<00:01.00>c<00:02.00", {{1000, u"a>bc<00:02.00"}}},
        {"[00:01.00]<00:01.00" + std::string(91, ' ') + "xyz>A",
         {{1000, u"<00:01.00" + std::u16string(91, u' ') + u"xyz>A"}}},
        // The line ends at a line break or "[" as always, before the removal.
        {"[00:01.00]a <00:01\n.00>b\n[00:02.00]c", {{1000, u"a <00:01"}, {2000, u"c"}}},
        {"[00:01.00]a <00:0[x]1.00>b", {{1000, u"a <00:0"}}},
        // An overlong "<" and ">" are "<" and ">".
        {"[00:01.00]a\xC0\xBC"
         "00:01.00\xC0\xBE"
         "b",
         {{1000, u"ab"}}},
        {"[00:01.00]" + std::string(3000, '<') + "x", {{1000, std::u16string(3000, u'<') + u"x"}}},
    };
    for (const Case &c : cases) EXPECT_EQ(Scan(c.text), c.cues) << c.text;
}

TEST(ParseCueList, RefusedBytesReturnFalse) {
    for (const std::string bytes : {"ab", "[00:01.00]A\xC3", "\xEF\xBB\xBF[0:0.123]Z\n\xE4\xBD"}) {
        TimedTextFile file = FileOf(bytes);
        CueList cues;
        EXPECT_FALSE(ParseCueList(file, cues)) << bytes;
    }
}

// Random files built from the pieces that matter: brackets, line breaks, NULs,
// tags of every kind, long contents, word-time tags and other angle brackets,
// characters of two to four bytes, overlong forms of "[", "]", "<", ">", LF, NUL
// and digits, GBK characters, and (now and then, so that most files get scanned)
// bytes that do not decode.
std::string RandomFile(std::mt19937 &random) {
    static const std::string pieces[] = {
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
        "<",
        ">",
        "<01:02.34>",
        "<1:5>",
        "< 0 1 : 0 2 >",
        "<00:60.00>",
        "\xC0\xBC",
        "\xC0\xBE",
        "\xB8\xE8\xB4\xCA",
        "\xA1\xA4",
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
    std::string bytes;
    const size_t pieceCount = random() % 40;
    for (size_t k = 0; k < pieceCount; ++k) {
        const size_t last = random() % 8 ? std::size(pieces) - 5 : std::size(pieces);
        bytes += pieces[random() % last];
    }
    return bytes;
}

// Random files, over which the pick agrees with the plain walk, and the text of
// every file that decodes, written in UTF-16 in both byte orders (and, for a file
// read as GBK, in UTF-8 behind its mark), gives the same cues.
TEST(ParseCueList, EveryEncodingOfTheTextGivesTheSameCues) {
    std::mt19937 random(5);
    int mismatches = 0;
    for (int round = 0; round < 10000 && mismatches < 5; ++round) {
        const std::string bytes = RandomFile(random);
        TimedTextFile file = FileOf(bytes), decodedFile = FileOf(bytes);
        CueList cues;
        if (!ParseCueList(file, cues)) continue;
        ASSERT_TRUE(DecodeTimedText(decodedFile));
        const std::u16string text(decodedFile.Text());
        if (text.empty()) continue;
        std::vector<std::string> others;
        // A byte order mark in front, which adds U+FEFF before the first tag,
        // changes no cue.
        if (SurrogatesPaired(text)) {
            others.push_back(Utf16Bytes(text, false, true));
            others.push_back(Utf16Bytes(text, true, true));
        }
        if (file.encoding == TextEncoding::gbk) others.push_back("\xEF\xBB\xBF" + Utf8Bytes(text));
        bool same = true;
        for (const std::string &other : others) {
            TimedTextFile otherFile = FileOf(other);
            CueList otherCues;
            same = same && ParseCueList(otherFile, otherCues) && Copies(otherCues) == Copies(cues);
        }
        if (!same) {
            ++mismatches;
            ADD_FAILURE() << Shown(bytes) << ": in other encodings " << others.size();
        }
        for (const int32_t position : {0, 1001, 62341, 62500}) {
            EXPECT_EQ(IndexOf(cues, FindCueForPosition(cues, position)),
                      IndexOf(cues, FindCueForPositionByWalk(cues, position)));
        }
    }
}

// Word marks: where the text after each removed word-time tag begins in the line as
// shown, with the tag's time; times that go backwards take the time before them.
TEST(ParseCueList, KeepsWordMarks) {
    struct Mark {
        uint32_t place;
        int32_t timeMs;
        bool operator==(const Mark &other) const { return place == other.place && timeMs == other.timeMs; }
    };
    struct Case {
        std::string text;
        std::u16string line;
        std::vector<Mark> marks;
    };
    const Case cases[] = {
        // A tag at the very end of the line stands at the line's end.
        {"[00:01.00]<00:01.00>AAAA <00:02.00>BBBB <00:03.00>CCCC <00:04.00>",
         u"AAAA BBBB CCCC",
         {{0, 1000}, {5, 2000}, {10, 3000}, {14, 4000}}},
        // No end tag; text before the first mark; three digits of fraction.
        {"[00:01.00]la <00:01.250>da <00:01.500>di\n", u"la da di", {{3, 1250}, {6, 1500}}},
        // Backwards: the second mark takes the first one's time.
        {"[00:01.00]<00:02.00>a <00:01.50>b <00:03.00>c", u"a b c", {{0, 2000}, {2, 2000}, {4, 3000}}},
        // Two tags in one run share a place; no tag, no marks.
        {"[00:01.00]a <00:01.10> <00:01.20> b", u"a b", {{2, 1100}, {2, 1200}}},
        {"[00:01.00]plain <b> text", u"plain <b> text", {}},
        // The empty line keeps none.
        {"[00:01.00]<00:01.00> <00:01.50>\n[00:02.00]x", u"", {}},
    };
    for (const Case &c : cases) {
        TimedTextFile file = FileOf(c.text);
        CueList cues;
        ASSERT_TRUE(ParseCueList(file, cues)) << c.text;
        ASSERT_FALSE(cues.IsEmpty());
        EXPECT_EQ(std::u16string(cues.LineOf(cues.Cues()[0])), c.line) << c.text;
        std::vector<Mark> marks;
        for (const WordMark &mark : cues.MarksOf(cues.Cues()[0])) marks.push_back({mark.place, mark.timeMs});
        EXPECT_TRUE(marks == c.marks) << c.text;
    }
}

// The file's offset is its first offset tag that reads as one, wherever it stands;
// a file without one has none.
TEST(ParseCueList, TakesTheFirstWellFormedOffsetTag) {
    struct Case {
        const char *text;
        bool has;
        int32_t offsetMs;
    } cases[] = {
        {"[offset:+300]\n[00:01.00]a", true, 300},
        {"[Offset: -1500 ]\n[00:01.00]a", true, -1500},
        {"[ti:x][offset:250]", true, 250},
        {"[offset:0]", true, 0},
        {"[00:01.00]a\n[offset:12]\n[offset:40]", true, 12},
        {"[offset:]\n[offset:1.5]\n[offset:--2]\n[offset:1234567890]\n[offset:7]", true, 7},
        {"[offsets:5][ offset:5][offset 5]\n[00:01.00]a", false, 0},
        {"[00:01.00]a", false, 0},
    };
    for (const Case &c : cases) {
        TimedTextFile file = FileOf(c.text);
        CueList cues;
        ASSERT_TRUE(ParseCueList(file, cues)) << c.text;
        EXPECT_EQ(cues.HasFileOffset(), c.has) << c.text;
        EXPECT_EQ(cues.FileOffsetMs(), c.offsetMs) << c.text;
    }
    CueList moved;
    TimedTextFile file = FileOf("[offset:-20]");
    ASSERT_TRUE(ParseCueList(file, moved));
    CueList taker;
    taker = std::move(moved);
    EXPECT_EQ(taker.FileOffsetMs(), -20);
    EXPECT_FALSE(moved.HasFileOffset());
    taker.Clear();
    EXPECT_FALSE(taker.HasFileOffset());
}

// Long lines stay whole and keep their neighbours intact, and lines that mix
// ASCII and other characters keep both, around word-time tags too.
TEST(ParseCueList, LongAndMixedLinesStayWhole) {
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

    const std::string one = "\xE4\xB8\xAD";  // U+4E2D
    const std::string mixed = "[00:01.00]abc\n[00:02.00]de" + one + "fg\n[00:03.00]" + std::string(70000, 'x') + one +
                              "y\n[00:04.00]" + one + "\n[00:05.00]h<00:05.10>i" + one +
                              "<00:05.20>j\n[00:06.00]k<00:06.10>l\n";
    const std::vector<ScannedCue> expected = {
        {1000, u"abc"},    {2000, u"de\u4E2Dfg"}, {3000, std::u16string(70000, u'x') + u"\u4E2Dy"},
        {4000, u"\u4E2D"}, {5000, u"hi\u4E2Dj"},  {6000, u"kl"}};
    EXPECT_EQ(Scan(mixed), expected);
}

}  // namespace
}  // namespace vandrel
