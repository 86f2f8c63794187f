// The cue list and its pick: the cue a position picks, the pick index against
// the plain walk, and lines that live with the list.
#include "vandrel/lyrics/timed_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "vandrel/lyrics/timed_text_test_support.h"

namespace vandrel {
namespace {

TEST(FindCueForPosition, PicksTheLatestTimeNotAfterThePosition) {
    struct Case {
        std::string text;
        int32_t position;
        int index;  // -1: none
    };
    const std::string abc = "[00:01.00]A\n[00:02.00]B\n[00:03.00]";
    const std::string unsorted = "[00:05.00]B\n[00:01.00]A\n[00:09.00]";
    const std::string close = "[00:01.00]A\n[00:01.20]B\n[00:01.40]C";
    const Case cases[] = {
        {abc, 999, -1},  // before the first cue: none
        {abc, 1000, 0},
        {abc, 1001, 0},
        {abc, 1999, 0},
        {abc, 2250, 1},
        {abc, 3100, 2},
        {abc, 40000, 2},  // a seek far past the last line
        {abc, INT32_MAX, 2},
        {abc, INT32_MIN, -1},
        {unsorted, 5100, 0},
        {unsorted, 1200, 1},
        {unsorted, 4999, 1},
        {unsorted, 9001, 2},
        // Lines less than 500 ms apart each show.
        {close, 1100, 0},
        {close, 1300, 1},
        {close, 1400, 2},
        {"[00:01.00]first\n[00:01.00]second", 1200, 0},  // equal times: the first in list order
        {"[00:01.20]B\n[00:01.00]A", 1300, 0},
        {"[00:01.20]B\n[00:01.00]A", 1100, 1},
        {"[00:01.20]B\n[00:01.00]A\n[00:01.20]B2", 1600, 0},
        {"[-0:00.30]A", -301, -1},
        {"[-0:00.30]A", -300, 0},
        {"[-0:00.30]A", 200, 0},
    };
    for (const Case &c : cases) {
        TimedTextFile file = FileOf(c.text);
        CueList cues;
        ASSERT_TRUE(ParseCueList(file, cues));
        EXPECT_EQ(IndexOf(cues, FindCueForPosition(cues, c.position)), c.index) << c.text << " @" << c.position;
        EXPECT_EQ(IndexOf(cues, FindCueForPositionByWalk(cues, c.position)), c.index) << c.text << " @" << c.position;
    }
}

// With bilingual on, the picked cue shows the lines of every cue of its time (an
// original and its translations), in list order, empty ones left out; with it off,
// its own line. Lists in time order and out of it are kept apart differently.
TEST(FindTextForPosition, BilingualShowsEveryLineOfThePickedTime) {
    struct Case {
        std::vector<TimedLine> list;
        int32_t position;
        int index;  // -1: none
        std::u16string off, on;
    };
    const std::vector<TimedLine> inOrder = {
        {1000, u"Lanterns drift"}, {1000, u"\u706F\u7B3C\u6F02\u8FDC"}, {2000, u"Next"}};
    const std::vector<TimedLine> outOfOrder = {{2000, u"C"}, {1000, u"A"}, {3000, u"D"}, {1000, u"B"}, {1000, u"B2"}};
    const std::vector<TimedLine> emptyLines = {{1000, u""}, {1000, u"B"}, {1000, u""}, {1000, u"D"}, {5000, u""}};
    const std::vector<TimedLine> overlapping = {{1000, u"A"}, {1200, u"B"}, {1200, u"B2"}};
    // In time order but for two cues: one later than its successor, one (D) earlier
    // than the cue before it, with the time of A and B.
    const std::vector<TimedLine> nearly = {{1000, u"A"}, {9000, u"L"}, {1000, u"B"}, {2000, u"C"},
                                           {3000, u"E"}, {1000, u"D"}, {4000, u"F"}, {9000, u"L2"}};
    const Case cases[] = {
        {inOrder, 1001, 0, u"Lanterns drift", u"Lanterns drift\n\u706F\u7B3C\u6F02\u8FDC"},
        {inOrder, 2001, 2, u"Next", u"Next"},
        {inOrder, 999, -1, u"", u""},
        {inOrder, 1000, 0, u"Lanterns drift", u"Lanterns drift\n\u706F\u7B3C\u6F02\u8FDC"},
        {outOfOrder, 1001, 1, u"A", u"A\nB\nB2"},
        {outOfOrder, 2001, 0, u"C", u"C"},
        {emptyLines, 1499, 0, u"", u"B\nD"},
        {emptyLines, 5001, 4, u"", u""},
        {overlapping, 1199, 0, u"A", u"A"},
        {overlapping, 1300, 1, u"B", u"B\nB2"},
        {overlapping, 1600, 1, u"B", u"B\nB2"},
        {{{1000, u"A"}, {2000, u"B"}}, 2001, 1, u"B", u"B"},
        {nearly, 1001, 0, u"A", u"A\nB\nD"},
        {nearly, 9001, 1, u"L", u"L\nL2"},
        {nearly, 3499, 4, u"E", u"E"},
    };
    for (const Case &c : cases) {
        CueList cues;
        cues.Assign(c.list);
        for (const bool bilingual : {false, true}) {
            std::u16string text = u"left over";
            const Cue *cue = FindTextForPosition(cues, c.position, bilingual, text);
            EXPECT_EQ(IndexOf(cues, cue), c.index) << c.position << " " << bilingual;
            EXPECT_EQ(text, bilingual ? c.on : c.off) << c.position << " " << bilingual;
        }
    }
    // From any cue of a time, all of that time's lines.
    CueList cues;
    cues.Assign(outOfOrder);
    std::u16string text;
    cues.TextOf(4, true, text);
    EXPECT_EQ(text, u"A\nB\nB2");
    cues.Assign(nearly);
    cues.TextOf(5, true, text);
    EXPECT_EQ(text, u"A\nB\nD");
    cues.TextOf(7, true, text);
    EXPECT_EQ(text, u"L\nL2");
}

// The next line is that of the next later time, from any cue of a time: its first
// cue's line, or with bilingual all its lines; nothing after the last time.
TEST(CueList, NextTextIsThatOfTheNextLaterTime) {
    const std::vector<TimedLine> outOfOrder = {{2000, u"C"}, {1000, u"A"},  {3000, u""},
                                               {1000, u"B"}, {2000, u"C2"}, {4000, u"D"}};
    struct Case {
        size_t k;
        std::u16string off, on;
    } cases[] = {
        {1, u"C", u"C\nC2"}, {3, u"C", u"C\nC2"},                 // both cues of 1000
        {0, u"", u""},                                            // 3000 is the empty line
        {4, u"", u""},       {2, u"D", u"D"},     {5, u"", u""},  // the last time
    };
    CueList cues;
    cues.Assign(outOfOrder);
    for (const Case &c : cases)
        for (const bool bilingual : {false, true}) {
            std::u16string text = u"left over";
            cues.NextTextOf(c.k, bilingual, text);
            EXPECT_EQ(text, bilingual ? c.on : c.off) << c.k << " " << bilingual;
        }
}

// The bilingual text of a time in a list out of time order, from lines back to
// back, lines apart, more of them, one line shared by two tags, empty lines and
// long lines.
TEST(FindTextForPosition, BilingualTextOfPairedTimes) {
    // Paired times out of order before the time 1000 that position 1001 picks.
    const std::string before = "[00:09.00]Y\n[00:09.00]Y2\n[00:05.00]F\n[00:05.00]F2\n";
    const std::vector<TimedLine> given = {{9000, u"Y"}, {9000, u"Y2"}, {5000, u"F"}, {5000, u"F2"}};
    const std::string a300(300, 'a'), b300(300, 'b'), a40k(40000, 'a'), b40k(40000, 'b');
    const auto wide = [](const std::string &ascii) { return std::u16string(ascii.begin(), ascii.end()); };
    struct Case {
        std::string lines;                // scanned after `before`, or
        std::vector<TimedLine> assigned;  // given after `given`
        std::u16string on;                // the text at 1001 with bilingual on
    };
    const Case cases[] = {
        {"[00:01.00]A\n[00:01.00]B\n", {}, u"A\nB"},
        {"[00:01.00]A\n[00:02.00]X\n[00:01.00]B\n[00:02.00]X2\n", {}, u"A\nB"},
        {"[00:01.00]A\n[00:01.00]B\n[00:01.00]C\n", {}, u"A\nB\nC"},
        {"[00:01.00][00:01.00]A\n", {}, u"A\nA"},
        {"[00:01.00]A\n[00:01.00]B\n[00:01.00]", {}, u"A\nB"},
        {"[00:01.00]" + a300 + "\n[00:01.00]" + b300 + "\n", {}, wide(a300 + "\n" + b300)},
        {"[00:01.00]" + a300.substr(0, 255) + "\n[00:01.00]" + b300.substr(0, 255) + "\n",
         {},
         wide(a300.substr(0, 255) + "\n" + b300.substr(0, 255))},
        {"[00:01.00]" + a300.substr(0, 256) + "\n[00:01.00]B\n", {}, wide(a300.substr(0, 256) + "\nB")},
        {"[00:01.00]" + a40k + "\n[00:01.00]" + b40k + "\n",
         {},
         wide(a40k + "\n" + b40k).substr(0, kMaxBilingualTextUnits)},
        {"[00:05.00]" + std::string(32728, 'f') + "\n[00:01.00]" + std::string(34, 'A') + "\n[00:01.00]B\n",
         {},
         wide(std::string(34, 'A') + "\nB")},
        {"", {{1000, u"A"}, {1000, u""}, {1000, u"B"}}, u"A\nB"},
        {"", {{1000, u""}, {1000, u"A"}}, u"A"},
        {"", {{1000, u""}, {1000, u""}}, u""},
    };
    for (const Case &c : cases) {
        CueList cues;
        if (c.assigned.empty()) {
            TimedTextFile file = FileOf(before + c.lines);
            ASSERT_TRUE(ParseCueList(file, cues));
        } else {
            std::vector<TimedLine> lines = given;
            lines.insert(lines.end(), c.assigned.begin(), c.assigned.end());
            cues.Assign(lines);
        }
        std::u16string text = u"left over";
        const Cue *cue = FindTextForPosition(cues, 1001, true, text);
        ASSERT_EQ(cue, FindCueForPositionByWalk(cues, 1001)) << c.lines.substr(0, 40);
        ASSERT_NE(cue, nullptr);
        EXPECT_EQ(cue->timeMs, 1000);
        EXPECT_EQ(text, c.on) << c.lines.substr(0, 40);
        EXPECT_EQ(FindTextForPosition(cues, 999, true, text), nullptr);
        EXPECT_EQ(text, u"");
    }
}

// A pick at 2001 of a time whose cues come last in the list, after later times:
// the text of their time, joined as any other.
TEST(FindTextForPosition, BilingualTextOfATimeLastInTheList) {
    const std::u16string x70k(70000, u'x'), x300(300, u'x');
    struct Case {
        std::vector<TimedLine> few;  // at 2000, after the kept
        std::u16string on;
    };
    const Case cases[] = {
        {{{2000, u"X"}, {2000, u"Y"}}, u"X\nY"},
        {{{2000, u"X"}, {2000, u""}, {2000, u"Y"}}, u"X\nY"},
        {{{2000, u"X"}, {2000, u"Y"}, {2000, u"Z"}}, u"X\nY\nZ"},
        {{{2000, x70k}}, x70k.substr(0, kMaxBilingualTextUnits)},
        {{{2000, x300}, {2000, u"Y"}}, x300 + u"\nY"},
    };
    for (const Case &c : cases) {
        std::vector<TimedLine> list;
        for (int32_t t = 1000; t < 16000; t += 2000) {
            list.push_back({t, u"kept"});
            list.push_back({t, u"translation"});
        }
        list.insert(list.end(), c.few.begin(), c.few.end());
        CueList cues;
        cues.Assign(list);
        std::u16string text;
        const Cue *cue = FindTextForPosition(cues, 2001, true, text);
        ASSERT_EQ(cue, FindCueForPositionByWalk(cues, 2001));
        ASSERT_NE(cue, nullptr);
        EXPECT_EQ(cue->timeMs, 2000);
        EXPECT_EQ(text, c.on) << c.few.size() << " lines";
    }
}

// Many tags of one time before one line: bilingual on joins that line once per
// tag, which without a bound makes a text many times the file. It stops at
// kMaxBilingualTextUnits, after whole lines and at most part of one, never in the
// middle of a surrogate pair; in time order and out of it, and with bilingual off
// the line stays whole.
TEST(FindTextForPosition, BilingualTextStopsAtItsBound) {
    const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600, a surrogate pair
    std::string tags;
    for (int k = 0; k < 2000; ++k) tags += "[0:01]";
    struct Case {
        std::string text;
        size_t lineUnits;
    };
    const Case cases[] = {
        {tags + std::string(100, 'x'), 100},
        // Lines of 101 units, so that the bound falls inside a pair.
        {tags + "a" +
             [&] {
                 std::string pairs;
                 for (int k = 0; k < 50; ++k) pairs += smile;
                 return pairs;
             }(),
         101},
        // Out of time order, and one long line.
        {"[0:05]later\n" + tags + std::string(70000, 'y'), 70000},
    };
    for (const Case &c : cases) {
        TimedTextFile file = FileOf(c.text);
        CueList cues;
        ASSERT_TRUE(ParseCueList(file, cues));
        const Cue &last = cues.Cues().back();
        ASSERT_EQ(last.lineLength, c.lineUnits);
        const std::u16string line(cues.LineOf(last));
        std::u16string joined;
        for (int k = 0; k < 2000; ++k) {
            if (k) joined += u'\n';
            joined += line;
        }
        std::u16string text;
        ASSERT_NE(FindTextForPosition(cues, 1100, true, text), nullptr);
        EXPECT_LE(text.size(), kMaxBilingualTextUnits) << c.lineUnits;
        EXPECT_GE(text.size(), kMaxBilingualTextUnits - 1) << c.lineUnits;
        EXPECT_EQ(joined.compare(0, text.size(), text), 0) << c.lineUnits;
        EXPECT_FALSE(text.back() >= 0xD800 && text.back() <= 0xDBFF) << c.lineUnits;
        cues.TextOf(cues.Size() - 1, true, text);
        EXPECT_EQ(text.size(), std::min(joined.size(), kMaxBilingualTextUnits - (c.lineUnits == 101)));
        FindTextForPosition(cues, 1100, false, text);
        EXPECT_EQ(text, line);
    }
}

// Bilingual lyrics (every line under two tags of one time, an original and its
// translation), some lines with a second, later pair, as a repeated chorus has
// (one line in five, or one in two), with times from a few ms to a minute apart:
// FindTextForPosition against the walk at every time and around it.
TEST(FindTextForPosition, BilingualPairsAgreeWithWalkEverywhere) {
    static const char16_t kLines[] = u"abcdefghijklm\u706Fnopqrstuvwxyz\u7B3CABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::mt19937 random(20261219);
    const auto pick = [&](int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(random);
    };
    const int64_t gaps[] = {30, 400, 2500, 70000};
    int mismatches = 0;
    for (const int64_t laterOneIn : {5, 2}) {
        for (const int64_t gap : gaps) {
            for (const size_t lines : {6, 80, 400}) {
                std::vector<TimedLine> list;
                int64_t time = pick(-3000, 3000);
                for (size_t k = 0; k < lines; ++k) {
                    time += pick(0, 9) == 0 ? pick(1, 40) : pick(1, gap);  // now and then a burst
                    std::vector<int32_t> tags = {static_cast<int32_t>(time)};
                    if (pick(1, laterOneIn) == 1) tags.push_back(static_cast<int32_t>(time + pick(1, 30 * gap)));
                    const auto line = [&] {
                        return std::u16string_view(kLines + pick(0, 40), pick(0, 3) ? pick(1, 9) : 0);
                    };
                    const std::u16string_view original = line(), translation = line();
                    for (const int32_t tag : tags) list.push_back({tag, original});
                    for (const int32_t tag : tags) list.push_back({tag, translation});
                }
                CueList cues;
                cues.Assign(list);
                int64_t first = INT32_MAX, last = INT32_MIN;
                for (const TimedLine &cue : list) {
                    first = std::min<int64_t>(first, cue.timeMs);
                    last = std::max<int64_t>(last, cue.timeMs);
                }
                const int64_t step = (last - first) / 25000 + 1;
                std::vector<int32_t> positions = {INT32_MIN, INT32_MAX};
                for (int64_t p = first - 600; p <= last + 600; p += step) positions.push_back(static_cast<int32_t>(p));
                for (const TimedLine &cue : list) {
                    for (const int32_t offset : {0, 1, 2, 498, 499, 500}) positions.push_back(cue.timeMs + offset);
                }
                for (const int32_t position : positions) {
                    const Cue *byWalk = FindCueForPositionByWalk(cues, position);
                    std::u16string joined;
                    for (const Cue &cue : byWalk ? cues.Cues() : std::vector<Cue>()) {
                        if (cue.timeMs != byWalk->timeMs || !cue.lineLength) continue;
                        if (!joined.empty()) joined += u'\n';
                        joined += cues.LineOf(cue);
                    }
                    std::u16string text = u"left over";
                    const Cue *cue = FindTextForPosition(cues, position, true, text);
                    if ((cue != byWalk || text != joined) && ++mismatches < 5) {
                        ADD_FAILURE() << "one in " << laterOneIn << " later, gap " << gap << ", " << lines
                                      << " lines, position " << position << ": " << IndexOf(cues, cue) << ", walk "
                                      << IndexOf(cues, byWalk);
                    }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// The words a karaoke fill times: text before the first mark from the cue's time,
// each word up to the next mark, and a last word that no mark ends up to the next
// later time, at most 10 s, or 3 s when no later time follows; a line without marks
// is one word only when asked for.
TEST(CueList, WordsOfALine) {
    struct Word {
        uint32_t from, to;
        int32_t startMs, endMs;
        bool operator==(const Word &o) const {
            return from == o.from && to == o.to && startMs == o.startMs && endMs == o.endMs;
        }
    };
    struct Case {
        std::string text;
        size_t cue;
        bool wholeLine;
        std::vector<Word> words;
    };
    const Case cases[] = {
        {"[00:01.00]<00:01.00>AAAA <00:02.00>BBBB <00:03.00>CCCC <00:04.00>\n[00:09.00]x",
         0,
         false,
         {{0, 5, 1000, 2000}, {5, 10, 2000, 3000}, {10, 14, 3000, 4000}}},
        {"[00:01.00]la <00:01.50>da\n[00:04.00]next", 0, false, {{0, 3, 1000, 1500}, {3, 5, 1500, 4000}}},
        {"[00:01.00]la <00:01.50>da\n[00:30.00]next", 0, false, {{0, 3, 1000, 1500}, {3, 5, 1500, 11500}}},
        {"[00:01.00]la <00:01.50>da", 0, false, {{0, 3, 1000, 1500}, {3, 5, 1500, 4500}}},
        {"[00:01.00]plain\n[00:02.00]x", 0, false, {}},
        {"[00:01.00]plain\n[00:02.00]x", 0, true, {{0, 5, 1000, 2000}}},
        {"[00:05.00]last", 0, true, {{0, 4, 5000, 8000}}},
    };
    for (const Case &c : cases) {
        TimedTextFile file = FileOf(c.text);
        CueList cues;
        ASSERT_TRUE(ParseCueList(file, cues)) << c.text;
        std::vector<Word> words;
        for (const CueList::Word &w : cues.WordsOf(c.cue, c.wholeLine))
            words.push_back({w.from, w.to, w.startMs, w.endMs});
        EXPECT_TRUE(words == c.words) << c.text;
    }
}

// The words of the text shown: a line's own, or with bilingual the words of every line
// of the time at its place in the joined text (empty lines left out), each line by its
// own marks and a line without marks as one word.
TEST(CueList, WordsOfTheShownText) {
    struct Word {
        uint32_t from, to;
        int32_t startMs, endMs;
        uint32_t line;
        bool timed;
        bool operator==(const Word &o) const {
            return from == o.from && to == o.to && startMs == o.startMs && endMs == o.endMs && line == o.line &&
                   timed == o.timed;
        }
    };
    const std::string lrc =
        "[00:01.00]<00:01.00>AA <00:02.00>BB<00:03.00>\n[00:01.00]\n[00:01.00]tr\n[00:01.00]<00:01.50>CC\n"
        "[00:05.00]x";
    struct Case {
        size_t cue;
        bool bilingual;
        std::vector<Word> words;
    } cases[] = {
        {0, false, {{0, 3, 1000, 2000, 0, true}, {3, 5, 2000, 3000, 0, true}}},
        {2, false, {{0, 2, 1000, 5000, 0, false}}},
        // "AA BB\ntr\nCC": text before CC's mark is none, so CC starts at its mark.
        {2,
         true,
         {{0, 3, 1000, 2000, 0, true},
          {3, 5, 2000, 3000, 0, true},
          {6, 8, 1000, 5000, 1, false},
          {9, 11, 1500, 5000, 2, true}}},
    };
    TimedTextFile file = FileOf(lrc);
    CueList cues;
    ASSERT_TRUE(ParseCueList(file, cues));
    for (const Case &c : cases) {
        std::vector<CueList::ShownWord> shown;
        cues.ShownWordsOf(c.cue, c.bilingual, shown);
        std::vector<Word> words;
        for (const CueList::ShownWord &w : shown) words.push_back({w.from, w.to, w.startMs, w.endMs, w.line, w.timed});
        EXPECT_TRUE(words == c.words) << c.cue << " " << c.bilingual;
    }
    // A joined text cut at its most units cuts the words of its last line.
    const std::u16string longLine(kMaxBilingualTextUnits - 2, u'a');
    CueList joined;
    joined.Assign({{1000, longLine}, {1000, u"bbbb"}});
    std::vector<CueList::ShownWord> shown;
    joined.ShownWordsOf(0, true, shown);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].from, kMaxBilingualTextUnits - 1);
    EXPECT_EQ(shown[1].to, kMaxBilingualTextUnits);
}

TEST(FindCueForPosition, EmptyListPicksNothing) {
    CueList cues;
    for (const int32_t position : {INT32_MIN, -1, 0, 1, 1000, 1001, INT32_MAX}) {
        EXPECT_EQ(FindCueForPosition(cues, position), nullptr) << position;
    }
    cues.Assign({{1000, u"A"}});
    cues.Clear();
    EXPECT_EQ(FindCueForPosition(cues, 1001), nullptr);
}

TEST(CueList, LinesOutliveTheirSourceAndMoveWithTheList) {
    CueList moved;
    {
        std::u16string given = u"shared";
        CueList cues;
        cues.Assign({{1000, given}, {2000, given}, {3000, std::u16string_view(given).substr(0, 3)}});
        given.assign(given.size(), u'x');
        moved = std::move(cues);

        TimedTextFile file = FileOf("[00:01.00][00:02.00]Hello\n[00:03.00]World");
        CueList scanned;
        ASSERT_TRUE(ParseCueList(file, scanned));
        CueList scannedMoved(std::move(scanned));
        EXPECT_EQ(Copies(scannedMoved),
                  (std::vector<ScannedCue>{{1000, u"Hello"}, {2000, u"Hello"}, {3000, u"World"}}));
    }
    EXPECT_EQ(Copies(moved), (std::vector<ScannedCue>{{1000, u"shared"}, {2000, u"shared"}, {3000, u"sha"}}));
}

// The search against the plain walk over many lists: in time order, nearly so (a
// few cues moved later or earlier) or shuffled, whose times crowd together,
// repeat in runs and sit at both 32-bit ends; and the text of every cue with
// bilingual on against joining the lines of its time.
TEST(FindCueForPosition, SearchAgreesWithWalk) {
    std::mt19937 random(20261219);
    const auto pick = [&](int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(random);
    };
    static const char16_t kLines[] = u"abcdefghijklm\u706Fnopqrstuvwxyz";
    int mismatches = 0;
    for (const int64_t gap : {1, 40, 1200, 400000}) {
        for (const int order : {0, 1, 2}) {  // in time order, nearly, shuffled
            for (const size_t size : {1, 7, 300}) {
                std::vector<TimedLine> list(size);
                int64_t time = pick(0, 2) == 0 ? INT32_MIN + pick(0, 5) : pick(-2000, 2000);
                for (size_t k = 0; k < size;) {
                    const size_t run = pick(0, 5) == 0 ? static_cast<size_t>(pick(2, 12)) : 1;
                    time = std::min<int64_t>(INT32_MAX, time + pick(pick(0, 9) ? 1 : 0, gap));
                    for (size_t r = 0; r < run && k < size; ++r, ++k) {
                        list[k] = {static_cast<int32_t>(time),
                                   std::u16string_view(kLines + pick(0, 20), static_cast<size_t>(pick(0, 4)))};
                    }
                }
                if (order == 1) {
                    for (size_t k = 0; k < size / 8 + 1; ++k) list[pick(0, size - 1)].timeMs += pick(-gap, 3 * gap);
                } else if (order == 2) {
                    std::shuffle(list.begin(), list.end(), random);
                }
                if (pick(0, 3) == 0) list.back().timeMs = INT32_MAX;
                CueList cues;
                cues.Assign(list);
                std::vector<int32_t> positions = {INT32_MIN, INT32_MAX};
                for (const TimedLine &cue : list) {
                    for (const int64_t offset : {-1, 0, 1, 499}) {
                        positions.push_back(
                            static_cast<int32_t>(std::clamp<int64_t>(cue.timeMs + offset, INT32_MIN, INT32_MAX)));
                    }
                }
                for (const int32_t position : positions) {
                    const Cue *byWalk = FindCueForPositionByWalk(cues, position);
                    if (FindCueForPosition(cues, position) != byWalk && ++mismatches < 5) {
                        ADD_FAILURE() << "gap " << gap << ", order " << order << ", " << size << " cues, position "
                                      << position << ": search " << IndexOf(cues, FindCueForPosition(cues, position))
                                      << ", walk " << IndexOf(cues, byWalk);
                    }
                    // The next later time's cue: what the walk picks at the earliest time after.
                    const Cue *soonest = nullptr;
                    for (const Cue &cue : cues.Cues())
                        if (cue.timeMs > position && (!soonest || cue.timeMs < soonest->timeMs)) soonest = &cue;
                    const Cue *nextByWalk = soonest ? FindCueForPositionByWalk(cues, soonest->timeMs) : nullptr;
                    if (cues.FindNext(position) != nextByWalk && ++mismatches < 5) {
                        ADD_FAILURE() << "next after " << position << ": search "
                                      << IndexOf(cues, cues.FindNext(position)) << ", walk "
                                      << IndexOf(cues, nextByWalk);
                    }
                }
                for (size_t k = 0; k < size; ++k) {
                    std::u16string joined, text;
                    for (const Cue &cue : cues.Cues()) {
                        if (cue.timeMs != cues.Cues()[k].timeMs || cue.lineLength == 0) continue;
                        if (!joined.empty()) joined += u'\n';
                        joined += cues.LineOf(cue);
                    }
                    cues.TextOf(k, true, text);
                    if (text != joined && ++mismatches < 5) ADD_FAILURE() << "text of cue " << k;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace vandrel
