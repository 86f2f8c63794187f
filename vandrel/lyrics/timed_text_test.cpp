#include "vandrel/lyrics/timed_text.h"

#include <gtest/gtest.h>

#include <iterator>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vandrel {

// A cue with its own copy of the line, to outlive the list it came from.
struct ScannedCue {
  int32_t timeMs;
  std::u16string line;
};

bool operator==(const ScannedCue& a, const ScannedCue& b) {
  return a.timeMs == b.timeMs && a.line == b.line;
}

std::ostream& operator<<(std::ostream& out, const ScannedCue& cue) {
  out << "(" << cue.timeMs << ", \"";
  for (const char16_t c : cue.line) {
    if (c >= 0x20 && c < 0x7F) out << static_cast<char>(c);
    else out << "\\u" << std::hex << static_cast<unsigned>(c) << std::dec;
  }
  return out << "\")";
}

namespace {

namespace fs = std::filesystem;

TimedTextFile FileOf(const std::string& bytes) {
  TimedTextFile file;
  file.rawBytes.assign(bytes.begin(), bytes.end());
  file.rawByteCount = static_cast<int32_t>(bytes.size());
  return file;
}

std::vector<ScannedCue> Copies(const CueList& cues) {
  std::vector<ScannedCue> copies;
  for (const Cue& cue : cues.Cues()) copies.push_back({cue.timeMs, std::u16string(cue.line)});
  return copies;
}

std::vector<ScannedCue> Scan(const std::string& utf8) {
  TimedTextFile file = FileOf(utf8);
  CueList cues;
  EXPECT_TRUE(ParseCueList(file, cues)) << utf8;
  return Copies(cues);
}

int IndexOf(const CueList& cues, const Cue* cue) {
  return cue ? static_cast<int>(cue - cues.Cues().data()) : -1;
}

// ---------------------------------------------------------------------------
// Decoding

TEST(DecodeTimedText, DecodesWhatTheRulesAccept) {
  struct Case {
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {"abc", u"abc"},
      {"\xEF\xBB\xBF[a]", u"\uFEFF[a]"},              // byte order mark kept
      {"a\xC3\xA9\xE4\xB8\xAD", u"a\u00E9\u4E2D"},     // two and three bytes
      {"\xF0\x9F\x8E\xB5!", u"\U0001F3B5!"},           // surrogate pair
      {"\xF4\x8F\xBF\xBF!", u"\U0010FFFF!"},           // the largest value
      {"\xC1\x81\xE0\x81\x81\xF0\x80\x81\x81", u"AAA"},  // overlong forms decode
      {"ab\xED\xA0\x80", std::u16string(u"ab") + char16_t(0xD800)},  // so does a surrogate
  };
  for (const Case& c : cases) {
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
      {"\xBF" "abc", 0},           // continuation byte where a sequence begins
      {"ab\x80" "c", 2},
      {"ab\xC3", 2},               // cut by the end of the file
      {"ab\xE4\xB8", 2},
      {"ab\xE4\xB8x", 2},          // missing continuation byte
      {"\xC3\xC3\xA9", 0},
      {"ab\xF4\x90\x80\x80", 2},   // above U+10FFFF
      {"a\xF7\xBF\xBF\xBF", 1},
      {"\xFF\xFE[\0a\0]\0", 0},    // UTF-16 with its byte order mark
  };
  for (const Case& c : cases) {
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

// ---------------------------------------------------------------------------
// Time tags

TEST(ParseTimeTag, Table) {
  const std::u16string longContent = u"00:01.00" + std::u16string(92, u' ') + u"xyz";
  const std::u16string cutTooLate = u"00:01.00" + std::u16string(91, u' ') + u"xyz";
  struct Case {
    std::u16string content;
    bool accepted;
    int32_t timeMs;
  };
  const Case cases[] = {
      {u"00:01.50", true, 1500},
      {u"1:02", true, 62000},
      {u"01:02.3", true, 62300},
      {u"01:02.34", true, 62340},
      {u"01:02.345", true, 62345},
      {u"01:02.3456", true, 62345},
      {u"1:2.5", true, 62500},
      {u"0:7", true, 7000},
      {u"00:12.", true, 12000},
      {u" 0  1  :  0  2 ", true, 62000},
      {u"-0:01.00", true, -1000},
      {u"1:5", true, 65000},
      {u"00:59.99", true, 59990},
      {u"0:9", true, 9000},
      {u"9999:59.999", true, 599999999},
      {u"-9999:59.9999", true, -599999999},
      {longContent, true, 1000},  // judged on its first 100 characters
      {u"00:60.00", false, 0},
      {u"0:123", false, 0},
      {u"12345:00", false, 0},
      {u":05", false, 0},
      {u"01:02:03", false, 0},
      {u"1.2:03", false, 0},
      {u"01:02.5x", false, 0},
      {u"ti:Title", false, 0},
      {u"0:60", false, 0},
      {u"1:", false, 0},
      {u"1:.5", false, 0},
      {u"1:00.5.0", false, 0},
      {u"--1:00", false, 0},
      {u"1-:00", false, 0},
      {u"+1:00", false, 0},
      {u"   ", false, 0},
      {u"", false, 0},
      {cutTooLate, false, 0},
  };
  for (const Case& c : cases) {
    int32_t timeMs = -7;
    const bool accepted = ParseTimeTag(c.content.data(), c.content.size(), timeMs);
    const std::string shown(c.content.begin(), c.content.end());
    EXPECT_EQ(accepted, c.accepted) << "[" << shown << "]";
    if (accepted && c.accepted) {
      EXPECT_EQ(timeMs, c.timeMs) << "[" << shown << "]";
    }
  }
}

// ---------------------------------------------------------------------------
// Scanning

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
      {"[00:01.00]A\n[00:02.00]\n[00:03.00]B\n[00:04.00]\n",
       {{1000, u"A"}, {2000, u"B"}, {3000, u"B"}, {4000, u""}}},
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
  for (const Case& c : cases) EXPECT_EQ(Scan(c.text), c.cues) << c.text;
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
      "[", "]", "\r", "\n", std::string(1, '\0'), "0", "5", ":", ".", "-", " ", "a", "xyz",
      "a line of twenty-odd", "seventeen bytes..",
      "[01:02.34]", "[1:5]", "[9999:59.999]", "[00:60.00]", "[-0:01.5]", "[ 0 1 : 0 2 ]",
      "[00:01.00" + std::string(92, ' ') + "xyz]", "[00:01.00" + std::string(91, ' ') + "xyz]",
      "[00:01.00" + std::string(91, ' ') + "\xE4\xB8\xAD]", "[ti:Title]",
      "\xE4\xB8\xAD", "\xC3\xA9", "\xF0\x9F\x8E\xB5", "\xEF\xBB\xBF",
      "\xC1\x9B", "\xC1\x9D", "\xC0\x8A", "\xE0\x80\x8D", "\xC0\x80", "\xC0\xB1", "\xC0\xBA",
      "\x80", "\xC3", "\xE4\xB8", "\xF4\x90\x80\x80", "\xFF\xBF\xBF\xBF\xBF\xBF\xBF\xBF",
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

// ---------------------------------------------------------------------------
// Picking a cue

TEST(FindCueForPosition, PicksFirstInListOrderOneTo499MsAfter) {
  struct Case {
    std::string text;
    int32_t position;
    int index;  // -1: none
  };
  const std::string abc = "[00:01.00]A\n[00:02.00]B\n[00:03.00]";
  const std::string unsorted = "[00:05.00]B\n[00:01.00]A\n[00:09.00]";
  const Case cases[] = {
      {abc, 1000, -1}, {abc, 1001, 0}, {abc, 1499, 0}, {abc, 1500, -1},
      {abc, 2250, 1},  {abc, 3100, 2}, {abc, 999, -1}, {abc, 0, -1},
      {unsorted, 5100, 0}, {unsorted, 1200, 1}, {unsorted, 9001, 2},
      {"[00:01.00]first\n[00:01.00]second", 1200, 0},        // equal times: first wins
      {"[00:01.00]A\n[00:01.20]B", 1300, 0},                 // both match: list order
      {"[00:01.20]B\n[00:01.00]A", 1300, 0},
      {"[00:01.20]B\n[00:01.00]A", 1100, 1},
      {"[00:01.20]B\n[00:01.00]A", 1600, 0},
      {"[-0:00.30]A", -299, 0}, {"[-0:00.30]A", 199, 0}, {"[-0:00.30]A", 200, -1},
  };
  for (const Case& c : cases) {
    TimedTextFile file = FileOf(c.text);
    CueList cues;
    ASSERT_TRUE(ParseCueList(file, cues));
    EXPECT_EQ(IndexOf(cues, FindCueForPosition(cues, c.position)), c.index)
        << c.text << " @" << c.position;
    EXPECT_EQ(IndexOf(cues, FindCueForPositionByWalk(cues, c.position)), c.index)
        << c.text << " @" << c.position;
  }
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
  EXPECT_EQ(Copies(moved),
            (std::vector<ScannedCue>{{1000, u"shared"}, {2000, u"shared"}, {3000, u"sha"}}));
}

// The pick index against the plain walk, over many lists, in time order or not,
// whose times crowd together, repeat, and sit at both 32-bit ends, where the
// span wraps.
TEST(FindCueForPosition, PickTableAgreesWithWalk) {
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
  int mismatches = 0;
  for (int round = 0; round < 3000 && mismatches < 5; ++round) {
    std::vector<Cue> list(static_cast<size_t>(pick(0, 40)));
    for (Cue& cue : list) cue.timeMs = randomTime();
    if (list.size() > 2 && pick(0, 1)) list[list.size() - 1].timeMs = list[0].timeMs;
    // Lists in time order are searched by time instead of through the table.
    if (pick(0, 1)) {
      std::stable_sort(list.begin(), list.end(), [](const Cue& a, const Cue& b) { return a.timeMs < b.timeMs; });
    }
    CueList cues;
    cues.Assign(list);

    std::vector<int32_t> positions = {INT32_MIN, INT32_MIN + 1, INT32_MIN + 498, INT32_MIN + 499,
                                      -1, 0, 1, INT32_MAX - 1, INT32_MAX};
    for (const Cue& cue : list) {
      for (const int32_t offset : offsets) {
        positions.push_back(static_cast<int32_t>(static_cast<uint32_t>(cue.timeMs) +
                                                 static_cast<uint32_t>(offset)));
      }
    }
    for (int k = 0; k < 20; ++k) positions.push_back(randomTime());

    for (const int32_t position : positions) {
      const int byTable = IndexOf(cues, FindCueForPosition(cues, position));
      const int byWalk = IndexOf(cues, FindCueForPositionByWalk(cues, position));
      if (byTable != byWalk) {
        ++mismatches;
        ADD_FAILURE() << "round " << round << " position " << position << ": table " << byTable
                      << ", walk " << byWalk;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Loading files

class LoadTimedTextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / (std::string("timed_text_test_") + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // A list with content, so that a failed load shows that it empties the list.
  CueList Filled() {
    CueList cues;
    EXPECT_EQ(LoadTimedTextFile(Write("good.lrc", "[00:01.00]A").c_str(), cues).status,
              LoadStatus::ok);
    EXPECT_EQ(cues.Size(), 1u);
    return cues;
  }

  fs::path dir_;
};

std::string OfSize(size_t size) {
  std::string bytes = "[00:01.00]A\n";
  bytes.resize(size, 'x');
  return bytes;
}

TEST_F(LoadTimedTextFileTest, SizeLimitsAndRefusals) {
  struct Case {
    std::string name;
    std::string bytes;
    LoadStatus status;
    int32_t byteOffset;
    size_t cueCount;
  };
  const Case cases[] = {
      {"largest.lrc", OfSize(2097152), LoadStatus::ok, -1, 1},
      {"too-large.lrc", OfSize(2097153), LoadStatus::tooLarge, -1, 0},
      {"empty.lrc", "", LoadStatus::empty, -1, 0},
      {"one.lrc", "[", LoadStatus::tooShort, -1, 0},
      {"two.lrc", "[]", LoadStatus::tooShort, -1, 0},
      {"three.lrc", "[a]", LoadStatus::ok, -1, 0},
      {"utf16.lrc", std::string("\xFF\xFE[\0" "0\0:\0" "1\0]\0", 12), LoadStatus::notUtf8, 0, 0},
      {"bad-byte.lrc", "[00:01.00]A\n\xC3(", LoadStatus::notUtf8, 12, 0},
      {"bom.lrc", "\xEF\xBB\xBF[00:01.00]A\r\n[00:02.00]B\r\n", LoadStatus::ok, -1, 2},
  };
  for (const Case& c : cases) {
    CueList cues = Filled();
    const LoadResult result = LoadTimedTextFile(Write(c.name, c.bytes).c_str(), cues);
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.byteOffset, c.byteOffset) << c.name;
    EXPECT_EQ(cues.Size(), c.cueCount) << c.name;
  }
}

TEST_F(LoadTimedTextFileTest, MissingFileOrFolderDoesNotOpen) {
  for (const fs::path& path : {dir_ / "missing.lrc", dir_}) {
    CueList cues = Filled();
    EXPECT_EQ(LoadTimedTextFile(path.c_str(), cues).status, LoadStatus::cannotOpen) << path;
    EXPECT_TRUE(cues.IsEmpty());
    EXPECT_EQ(FindCueForPosition(cues, 1001), nullptr);
  }
}

TEST_F(LoadTimedTextFileTest, LoadGivesTheScannedList) {
  const std::string text = "[00:02.00]B\n[00:01.00]A\n[00:03.00]C";
  CueList cues = Filled();
  ASSERT_EQ(LoadTimedTextFile(Write("list.lrc", text).c_str(), cues).status, LoadStatus::ok);
  EXPECT_EQ(Copies(cues), Scan(text));
  EXPECT_EQ(FindCueForPosition(cues, 1001), &cues.Cues()[1]);
}

// Loads `path` on a thread of its own. A load still waiting after some seconds
// is a failure; `unblock` then lets it finish, so that the test fails instead of
// hanging.
template <typename Unblock>
LoadStatus LoadWithin(const fs::path& path, CueList& cues, Unblock unblock) {
  std::future<LoadStatus> load = std::async(std::launch::async, [&path, &cues] {
    return LoadTimedTextFile(path.c_str(), cues).status;
  });
  if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << path << ": the load waits";
    unblock();
  }
  return load.get();
}

#ifndef _WIN32
// A named pipe would keep a blocking open() waiting for a writer.
TEST_F(LoadTimedTextFileTest, FifoDoesNotOpenAndDoesNotWait) {
  const fs::path path = dir_ / "fifo.lrc";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  CueList cues = Filled();
  // Opening for writing as well never waits, and lets a waiting reader go.
  const auto unblock = [&path] {
    const int writer = open(path.c_str(), O_RDWR | O_NONBLOCK);
    if (writer >= 0) close(writer);
  };
  EXPECT_EQ(LoadWithin(path, cues, unblock), LoadStatus::cannotOpen);
  EXPECT_TRUE(cues.IsEmpty());
}
#endif

#ifdef _WIN32
// Devices open, but only a file on a disk is read.
TEST_F(LoadTimedTextFileTest, DevicesDoNotOpenAndDoNotWait) {
  // Nothing here lets a read from a device go: a load that waits ends the program.
  const auto giveUp = [] { std::_Exit(1); };
  for (const fs::path path : {L"NUL", L"\\\\.\\NUL", L"CON", L"CONIN$"}) {
    CueList cues = Filled();
    EXPECT_EQ(LoadWithin(path, cues, giveUp), LoadStatus::cannotOpen) << path;
    EXPECT_TRUE(cues.IsEmpty());
  }
}

TEST_F(LoadTimedTextFileTest, FileOpenForWritingElsewhereDoesNotOpen) {
  const fs::path path = Write("held.lrc", "[00:01.00]A");
  CueList cues;
  {
    std::ofstream writer(path, std::ios::binary | std::ios::app);
    ASSERT_TRUE(writer.is_open());
    EXPECT_EQ(LoadTimedTextFile(path.c_str(), cues).status, LoadStatus::cannotOpen);
  }
  {
    std::ifstream reader(path, std::ios::binary);
    ASSERT_TRUE(reader.is_open());
    EXPECT_EQ(LoadTimedTextFile(path.c_str(), cues).status, LoadStatus::ok);
  }
}
#endif

}  // namespace
}  // namespace vandrel
