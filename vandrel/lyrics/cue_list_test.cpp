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

TEST(FindCueForPosition, PicksFirstInListOrderOneTo499MsAfter) {
    struct Case {
        std::string text;
        int32_t position;
        int index;  // -1: none
    };
    const std::string abc = "[00:01.00]A\n[00:02.00]B\n[00:03.00]";
    const std::string unsorted = "[00:05.00]B\n[00:01.00]A\n[00:09.00]";
    const Case cases[] = {
        {abc, 1000, -1},
        {abc, 1001, 0},
        {abc, 1499, 0},
        {abc, 1500, -1},
        {abc, 2250, 1},
        {abc, 3100, 2},
        {abc, 999, -1},
        {abc, 0, -1},
        {unsorted, 5100, 0},
        {unsorted, 1200, 1},
        {unsorted, 9001, 2},
        {"[00:01.00]first\n[00:01.00]second", 1200, 0},  // equal times: first wins
        {"[00:01.00]A\n[00:01.20]B", 1300, 0},           // both match: list order
        {"[00:01.20]B\n[00:01.00]A", 1300, 0},
        {"[00:01.20]B\n[00:01.00]A", 1100, 1},
        {"[00:01.20]B\n[00:01.00]A", 1600, 0},
        {"[-0:00.30]A", -299, 0},
        {"[-0:00.30]A", 199, 0},
        {"[-0:00.30]A", 200, -1},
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
        {inOrder, 1000, -1, u"", u""},
        {outOfOrder, 1001, 1, u"A", u"A\nB\nB2"},
        {outOfOrder, 2001, 0, u"C", u"C"},
        {emptyLines, 1499, 0, u"", u"B\nD"},
        {emptyLines, 5001, 4, u"", u""},
        {overlapping, 1300, 0, u"A", u"A"},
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

// A list out of time order whose times mostly have two cues keeps, beside its
// pick cells, where each picked time's text lies when it is one line or two back
// to back in the pool. Every other text (lines apart, more of them, one copy
// shared by two tags, empty lines, long lines, lines in two pool blocks) is
// joined as before, to the same text.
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
        // The longest lines whose lengths the cell keeps, and one unit more.
        {"[00:01.00]" + a300.substr(0, 255) + "\n[00:01.00]" + b300.substr(0, 255) + "\n",
         {},
         wide(a300.substr(0, 255) + "\n" + b300.substr(0, 255))},
        {"[00:01.00]" + a300.substr(0, 256) + "\n[00:01.00]B\n", {}, wide(a300.substr(0, 256) + "\nB")},
        {"[00:01.00]" + a40k + "\n[00:01.00]" + b40k + "\n",
         {},
         wide(a40k + "\n" + b40k).substr(0, kMaxBilingualTextUnits)},
        // A's line ends the first pool block (32,768 units); B's, the next unit by
        // number, starts the next block.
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
        EXPECT_EQ(FindTextForPosition(cues, 1000, true, text), nullptr);
        EXPECT_EQ(text, u"");
    }
}

// A list nearly in time order whose pick at 2001 comes from the few (its last
// cues, earlier than the ones kept before them): the text of their time, joined
// as any other, from the few's own record of where it lies or along the cues.
TEST(FindTextForPosition, BilingualTextOfTheFew) {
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
        // Out of time order (a ring of the cues of one time), and one long line.
        {"[0:05]later\n" + tags + std::string(70000, 'y'), 70000},
    };
    for (const Case &c : cases) {
        TimedTextFile file = FileOf(c.text);
        CueList cues;
        ASSERT_TRUE(ParseCueList(file, cues));
        const Cue &last = cues.Cues().back();
        ASSERT_EQ(last.lineLength, c.lineUnits);
        const std::u16string line = cues.LineOf(last);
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
// translation), some lines with a second, later pair, as a repeated chorus has:
// one line in five (a list nearly in time order, the later pairs among the few)
// or one in two (too many for that: a pick table). FindTextForPosition against
// the walk at every position (every edge of every part of a cell) of lists whose
// times lie from a few ms to a minute apart, so cells from a few ms wide
// (crowded ones among them) to wider than an offset reaches, and later pairs
// past the last cell of the others.
TEST(FindTextForPosition, BilingualPairsAgreeWithWalkEverywhere) {
    // ASCII and two Han characters: lines of both forms the pool keeps, side by side.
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

// The pick index against the plain walk, over many lists, in time order, nearly
// so (a few cues moved later) or not, whose times crowd together, repeat, and sit
// at both 32-bit ends, where the span wraps, or come in pairs of one time; and
// the bilingual text against joining the lines of the picked time.
// Lists in time order, searched among their times through cells whose width
// follows the spread of the times: from a millisecond (many cells per pick span)
// through the widths of lyrics (a few times a cell, some running into the next
// cell) to cells too wide to hold offsets; with bursts of close times (crowded
// cells) and runs of one time (steps up to and past what a cell holds).
TEST(FindCueForPosition, TimeCellsAgreeWithWalk) {
    std::mt19937 random(20261219);
    const auto pick = [&](int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(random);
    };
    const int64_t gaps[] = {1, 40, 300, 1200, 4000, 30000, 400000};
    const size_t sizes[] = {5, 200, 1000};
    for (const int64_t gap : gaps) {
        for (const size_t size : sizes) {
            std::vector<TimedLine> list(size);
            int64_t time = pick(-2000, 2000);
            for (size_t k = 0; k < size;) {
                size_t run = 1;
                switch (pick(0, 9)) {
                case 0: break;                        // the time before's
                case 1: time += pick(1, 120); break;  // a burst
                case 2:
                    run = static_cast<size_t>(pick(2, 12));  // cues of one time
                    time += pick(1, gap);
                    break;
                default: time += pick(1, gap); break;
                }
                for (; run > 0 && k < size; --run) list[k++].timeMs = static_cast<int32_t>(time);
            }
            CueList cues;
            cues.Assign(list);
            std::vector<int32_t> positions;
            for (const TimedLine &cue : list) {
                for (const int32_t offset : {-1, 0, 1, 2, 498, 499, 500, 501}) positions.push_back(cue.timeMs + offset);
            }
            for (int k = 0; k < 100; ++k) {
                positions.push_back(static_cast<int32_t>(pick(list.front().timeMs - 600, list.back().timeMs + 600)));
            }
            int mismatches = 0;
            for (const int32_t position : positions) {
                const Cue *byWalk = FindCueForPositionByWalk(cues, position);
                if (IndexOf(cues, FindCueForPosition(cues, position)) != IndexOf(cues, byWalk) && ++mismatches < 5) {
                    ADD_FAILURE() << "gap " << gap << ", " << size << " cues, position " << position << ": table "
                                  << IndexOf(cues, FindCueForPosition(cues, position)) << ", walk "
                                  << IndexOf(cues, byWalk);
                }
            }
        }
    }
}

// Lists in time order but for a few cues, searched by time among the rest and
// through a table of their own: the few scattered (a repeated line's later tag)
// or in long runs, later than their successor or earlier than the cue before,
// on times of the kept cues or of each other, near both 32-bit ends (spans that
// wrap go with the few), in pairs of one time (bilingual), among times of every
// spread; each pick against the walk, each text against the joined lines.
TEST(FindCueForPosition, NearlyInOrderAgreesWithWalk) {
    // ASCII and two Han characters: lines of both forms the pool keeps, side by side.
    static const char16_t kLines[] = u"abcdefghijklm\u706Fnopqrstuvwxyz\u7B3CABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::mt19937 random(20261220);
    const auto pick = [&](int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(random);
    };
    const int64_t gaps[] = {1, 30, 2500, 400000};
    const int64_t starts[] = {-60000, 0, INT32_MAX - 200000, INT32_MIN};
    const size_t sizes[] = {12, 300, 1200};
    enum Few { scattered, shared, runs, wrapping, paired };
    int mismatches = 0;
    for (const int64_t gap : gaps) {
        for (const size_t size : sizes) {
            for (const Few kind : {scattered, shared, runs, wrapping, paired}) {
                const int64_t start = starts[pick(0, 3)];
                std::vector<int64_t> times(size);
                int64_t time = start;
                for (size_t k = 0; k < size; ++k) {
                    if (kind == paired && k % 2) {
                        times[k] = times[k - 1];
                        continue;
                    }
                    time += pick(0, 3) == 0 ? 0 : pick(1, gap);
                    times[k] = time;
                }
                const auto anyTime = [&] {
                    return times[static_cast<size_t>(pick(0, static_cast<int64_t>(size) - 1))];
                };
                // The few: at most an eighth of the cues, moved later or earlier.
                const size_t few = static_cast<size_t>(pick(1, std::max<int64_t>(1, static_cast<int64_t>(size) / 8)));
                for (size_t moved = 0; moved < few;) {
                    size_t k = static_cast<size_t>(pick(0, static_cast<int64_t>(size) - 1));
                    size_t run = kind == runs ? static_cast<size_t>(pick(1, static_cast<int64_t>(few - moved))) : 1;
                    if (kind == paired) k &= ~size_t{1}, run = 2;
                    const int64_t shift = pick(0, 1) ? 180000 : -pick(1, 10 * gap);
                    for (; run > 0 && k < size; --run, ++k, ++moved) {
                        switch (kind) {
                        case shared: times[k] = anyTime(); break;
                        case paired: times[k] = k % 2 ? times[k - 1] : times[k] + shift; break;
                        default: times[k] += shift; break;
                        }
                    }
                }
                // Wrapping: the latest time a little before INT32_MAX, so that the
                // spans of the last few cues wrap.
                if (kind == wrapping) {
                    const int64_t last = *std::max_element(times.begin(), times.end());
                    for (int64_t &t : times) t += INT32_MAX - pick(0, 400) - last;
                }
                std::vector<TimedLine> list(size);
                for (size_t k = 0; k < size; ++k) {
                    list[k].timeMs = static_cast<int32_t>(std::clamp<int64_t>(times[k], INT32_MIN, INT32_MAX));
                    list[k].line = std::u16string_view(kLines + k % 50, static_cast<size_t>(pick(0, 2)));
                }
                CueList cues;
                cues.Assign(list);

                std::map<int32_t, std::u16string> joined;
                for (const Cue &cue : cues.Cues()) {
                    std::u16string &text = joined[cue.timeMs];
                    if (cues.LineOf(cue).empty()) continue;
                    if (!text.empty()) text += u'\n';
                    text += cues.LineOf(cue);
                }
                std::vector<int32_t> positions = {INT32_MIN, INT32_MIN + 498, -1, 0, 1, INT32_MAX - 1, INT32_MAX};
                for (size_t k = 0; k < size; ++k) {
                    std::u16string text;
                    cues.TextOf(k, true, text);
                    if (text != joined[list[k].timeMs] && ++mismatches < 5) {
                        ADD_FAILURE() << "gap " << gap << ", " << size << " cues, kind " << kind << ": text of cue "
                                      << k;
                    }
                    if (k % 7 && k + 1 < size && list[k].timeMs <= list[k + 1].timeMs) continue;
                    for (const int32_t offset : {-1, 0, 1, 2, 250, 498, 499, 500, 501}) {
                        positions.push_back(static_cast<int32_t>(static_cast<uint32_t>(list[k].timeMs) +
                                                                 static_cast<uint32_t>(offset)));
                    }
                }
                for (int k = 0; k < 300; ++k) positions.push_back(static_cast<int32_t>(anyTime() + pick(-600, 600)));
                for (const int32_t position : positions) {
                    const Cue *byWalk = FindCueForPositionByWalk(cues, position);
                    std::u16string text;
                    const Cue *cue = FindTextForPosition(cues, position, true, text);
                    if ((IndexOf(cues, FindCueForPosition(cues, position)) != IndexOf(cues, byWalk) || cue != byWalk ||
                         text != (byWalk ? joined[byWalk->timeMs] : u"")) &&
                        ++mismatches < 5) {
                        ADD_FAILURE() << "gap " << gap << ", " << size << " cues, kind " << kind << ", position "
                                      << position << ": table " << IndexOf(cues, cue) << ", walk "
                                      << IndexOf(cues, byWalk);
                    }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(FindCueForPosition, PickTableAgreesWithWalk) {
    // ASCII and two Han characters: lines of both forms the pool keeps, side by side.
    static const char16_t kLines[] = u"abcdefghijklm\u706Fnopqrstuvwxyz\u7B3CABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::mt19937 random(20240601);
    const auto pick = [&](int64_t low, int64_t high) {
        return static_cast<int32_t>(std::uniform_int_distribution<int64_t>(low, high)(random));
    };
    const auto randomTime = [&]() -> int32_t {
        switch (pick(0, 4)) {
        case 0: return pick(0, 3000);
        case 1: return pick(INT32_MAX - 1500, INT32_MAX);
        case 2: return pick(INT32_MIN, INT32_MIN + 1500);
        case 3: return pick(-600, 600);
        default: return pick(INT32_MIN, INT32_MAX);
        }
    };
    const int32_t offsets[] = {-1, 0, 1, 2, 250, 498, 499, 500, 501};
    std::mt19937 pairing(7);
    int mismatches = 0;
    for (int round = 0; round < 3000 && mismatches < 5; ++round) {
        std::vector<TimedLine> list(static_cast<size_t>(pick(0, 40)));
        for (TimedLine &cue : list) cue.timeMs = randomTime();
        // Lines that tell the cues apart, some of them empty.
        for (size_t k = 0; k < list.size(); ++k) list[k].line = std::u16string_view(kLines + k, pick(0, 2));
        // Bilingual lists, with a generator of their own: every time twice (an
        // original and its translation), the lines mostly back to back.
        if (pairing() % 3 == 0) {
            for (size_t k = 1; k < list.size(); k += 2) list[k].timeMs = list[k - 1].timeMs;
        }
        if (list.size() > 2 && pick(0, 1)) list[list.size() - 1].timeMs = list[0].timeMs;
        // Lists in time order are searched by time instead of through the table.
        if (pick(0, 1)) {
            std::stable_sort(list.begin(), list.end(),
                             [](const TimedLine &a, const TimedLine &b) { return a.timeMs < b.timeMs; });
            // Nearly in time order, as a repeated line's second, later tag leaves it:
            // a few cues moved later, some onto another cue's time.
            if (list.size() > 3 && pick(0, 1)) {
                for (int moved = pick(1, static_cast<int64_t>(list.size() / 4)); moved > 0; --moved) {
                    TimedLine &cue = list[static_cast<size_t>(pick(0, static_cast<int64_t>(list.size()) - 2))];
                    cue.timeMs = pick(0, 1)
                                     ? list[static_cast<size_t>(pick(0, static_cast<int64_t>(list.size()) - 1))].timeMs
                                     : static_cast<int32_t>(std::min<int64_t>(
                                           INT32_MAX, static_cast<int64_t>(cue.timeMs) + pick(1, 3000)));
                }
            }
        }
        CueList cues;
        cues.Assign(list);

        std::vector<int32_t> positions = {INT32_MIN, INT32_MIN + 1, INT32_MIN + 498, INT32_MIN + 499, -1, 0,
                                          1,         INT32_MAX - 1, INT32_MAX};
        for (const TimedLine &cue : list) {
            for (const int32_t offset : offsets) {
                positions.push_back(
                    static_cast<int32_t>(static_cast<uint32_t>(cue.timeMs) + static_cast<uint32_t>(offset)));
            }
        }
        for (int k = 0; k < 20; ++k) positions.push_back(randomTime());

        // The text of every cue, not only of the first of its time that a pick gives.
        const auto joinedLines = [&](int32_t time) {
            std::u16string joined;
            for (const Cue &cue : cues.Cues()) {
                if (cue.timeMs != time || cues.LineOf(cue).empty()) continue;
                if (!joined.empty()) joined += u'\n';
                joined += cues.LineOf(cue);
            }
            return joined;
        };
        for (size_t k = 0; k < cues.Size(); ++k) {
            std::u16string text;
            cues.TextOf(k, true, text);
            if (text != joinedLines(cues.Cues()[k].timeMs)) {
                ++mismatches;
                ADD_FAILURE() << "round " << round << " cue " << k << ": bilingual text differs";
            }
        }

        for (const int32_t position : positions) {
            const int byTable = IndexOf(cues, FindCueForPosition(cues, position));
            const Cue *byWalk = FindCueForPositionByWalk(cues, position);
            const std::u16string joined = byWalk ? joinedLines(byWalk->timeMs) : std::u16string();
            std::u16string bilingual;
            FindTextForPosition(cues, position, true, bilingual);
            if (byTable != IndexOf(cues, byWalk) || bilingual != joined) {
                ++mismatches;
                ADD_FAILURE() << "round " << round << " position " << position << ": table " << byTable << ", walk "
                              << IndexOf(cues, byWalk);
            }
        }
    }
}

}  // namespace
}  // namespace vandrel
