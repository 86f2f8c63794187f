// Loading files: the readers and the whole load, from files on the disk (and
// from what is not a file on a disk).
#include "vandrel/lyrics/timed_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "vandrel/lyrics/timed_text_test_support.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;

class LoadTimedTextFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / (std::string("timed_text_test_") + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path Write(const std::string &name, const std::string &bytes) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // A list with content, so that a failed load shows that it empties the list.
    CueList Filled() {
        CueList cues;
        EXPECT_EQ(LoadTimedTextFile(Write("good.lrc", "[00:01.00]A").c_str(), cues).status, LoadStatus::ok);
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

// What each load ends with, and the words that tell why it failed.
TEST_F(LoadTimedTextFileTest, SizeLimitsAndRefusals) {
    struct Case {
        std::string name;
        std::string bytes;
        LoadStatus status;
        int32_t byteOffset;
        size_t cueCount;
        std::string reason;
    };
    const Case cases[] = {
        {"largest.lrc", OfSize(2097152), LoadStatus::ok, -1, 1, "loaded"},
        {"too-large.lrc", OfSize(2097153), LoadStatus::tooLarge, -1, 0, "over 2,097,152 bytes"},
        {"empty.lrc", "", LoadStatus::empty, -1, 0, "empty"},
        {"one.lrc", "[", LoadStatus::tooShort, -1, 0, "fewer than 3 bytes"},
        {"two.lrc", "[]", LoadStatus::tooShort, -1, 0, "fewer than 3 bytes"},
        {"three.lrc", "[a]", LoadStatus::ok, -1, 0, "loaded"},
        {"utf16.lrc",
         std::string("\xFF\xFE[\0"
                     "0\0:\0"
                     "1\0]\0",
                     12),
         LoadStatus::ok, -1, 1, "loaded"},
        {"bad-byte.lrc", "[00:01.00]A\n\xC3(", LoadStatus::notUtf8, 12, 0, "not UTF-8 at byte 12"},
        {"bom.lrc", "\xEF\xBB\xBF[00:01.00]A\r\n[00:02.00]B\r\n", LoadStatus::ok, -1, 2, "loaded"},
        // Behind the UTF-8 mark, bytes that are not UTF-8 are refused, never GBK.
        {"bom-not-utf8.lrc", "\xEF\xBB\xBF[0:0.123]Z\n\xE4\xBD", LoadStatus::notUtf8, 14, 0, "not UTF-8 at byte 14"},
        {"odd-utf16.lrc", std::string("\xFF\xFE[\0a", 5), LoadStatus::notUtf16, 4, 0, "not UTF-16 LE at byte 4"},
        {"lone-surrogate.lrc", std::string("\0[\xDC\0\0]", 6), LoadStatus::notUtf16, 2, 0, "not UTF-16 BE at byte 2"},
    };
    for (const Case &c : cases) {
        CueList cues = Filled();
        const LoadResult result = LoadTimedTextFile(Write(c.name, c.bytes).c_str(), cues);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.byteOffset, c.byteOffset) << c.name;
        EXPECT_EQ(cues.Size(), c.cueCount) << c.name;
        EXPECT_EQ(LoadFailureReason(result), c.reason) << c.name;
    }
}

// The same lyrics in every encoding a file may have give the same cues, and the
// decoded text (the store of the lines) for a closer look.
TEST_F(LoadTimedTextFileTest, EveryEncodingGivesTheSameCues) {
    const std::u16string text =
        u"[ti:\u6708\u5149]\n[00:01.00]\u6708\u5149\u4E0B\u7684\u6CB3 river\r\n"
        u"[00:02.50][00:04.00]\u706F\u7B3C\u6F02\u8FDC\n[00:03.00]\n[00:05.00]\u20AC\u00B7\u2014\n";
    // The same text in GBK (the euro sign is byte 80).
    const std::string gbk =
        "[ti:\xD4\xC2\xB9\xE2]\n[00:01.00]\xD4\xC2\xB9\xE2\xCF\xC2\xB5\xC4\xBA\xD3 river\r\n"
        "[00:02.50][00:04.00]\xB5\xC6\xC1\xFD\xC6\xAF\xD4\xB6\n[00:03.00]\n[00:05.00]\x80\xA1\xA4\xA1\xAA\n";
    const std::vector<ScannedCue> expected = {{1000, u"\u6708\u5149\u4E0B\u7684\u6CB3 river"},
                                              {2500, u"\u706F\u7B3C\u6F02\u8FDC"},
                                              {4000, u"\u706F\u7B3C\u6F02\u8FDC"},
                                              {3000, u""},
                                              {5000, u"\u20AC\u00B7\u2014"}};
    struct Case {
        std::string name;
        std::string bytes;
        TextEncoding encoding;
        bool mark;
    };
    const Case cases[] = {
        {"utf8.lrc", Utf8Bytes(text), TextEncoding::utf8, false},
        {"utf8-bom.lrc", "\xEF\xBB\xBF" + Utf8Bytes(text), TextEncoding::utf8, true},
        {"utf16le.lrc", Utf16Bytes(text, false, false), TextEncoding::utf16le, false},
        {"utf16le-bom.lrc", Utf16Bytes(text, false, true), TextEncoding::utf16le, true},
        {"utf16be.lrc", Utf16Bytes(text, true, false), TextEncoding::utf16be, false},
        {"utf16be-bom.lrc", Utf16Bytes(text, true, true), TextEncoding::utf16be, true},
        {"gbk.lrc", gbk, TextEncoding::gbk, false},
    };
    for (const Case &c : cases) {
        const fs::path path = Write(c.name, c.bytes);
        CueList cues = Filled();
        const LoadResult result = LoadTimedTextFile(path.c_str(), cues);
        EXPECT_EQ(result.status, LoadStatus::ok) << c.name;
        EXPECT_EQ(result.encoding, c.encoding) << c.name;
        EXPECT_EQ(result.byteOrderMark, c.mark) << c.name;
        EXPECT_EQ(Copies(cues), expected) << c.name;

        ScanFindings findings;
        CueList inspected;
        const LoadResult inspection = LoadTimedTextFile(path.c_str(), inspected, &findings);
        EXPECT_EQ(inspection.status, LoadStatus::ok) << c.name;
        EXPECT_EQ(Copies(inspected), expected) << c.name;
        EXPECT_EQ(findings.cueTags.size(), expected.size()) << c.name;
        EXPECT_EQ(std::u16string(inspected.Text()), (c.mark ? u"\uFEFF" : u"") + text) << c.name;
    }
}

// Large files (lyrics, GBK, and one that is neither far into the file) load as
// their bytes parsed in memory do.
TEST_F(LoadTimedTextFileTest, LargeFilesLoadAsTheirBytesInMemory) {
    const size_t kBlock = 32768;
    const std::string start = "[00:00.00]" + std::string(kBlock - 11, 'x');
    std::string lyrics = start + "\xE6\x9C\x88\xE5\x85\x89\n", gbk = start + "\xD4\xC2\xB9\xE2\n";
    for (int k = 0; lyrics.size() < 5 * kBlock || gbk.size() < 3 * kBlock; ++k) {
        const std::string tag = "[" + std::to_string(k / 60) + ":" + std::to_string(10 + k % 50) + ".00]";
        lyrics += tag + (k % 7 ? "line " + std::to_string(k) : std::string(k == 21 ? 40000 : 17 + k % 300, 'x')) + "\n";
        lyrics += k % 5 ? "" : "[" + std::string(k % 2 ? 300 : 3, ' ') + "]";
        lyrics += k % 3 ? "" : tag + "\xE6\x9C\x88\xE5\x85\x89";
        gbk += tag + (k % 2 ? "\xD4\xC2\xB9\xE2 moon" : "river \xBA\xD3") + "\n";
    }
    gbk += std::string(kBlock, 'z');
    std::string neither = gbk;
    neither[neither.size() - kBlock - 1] = '\xFF';
    const struct {
        const char *name;
        std::string bytes;
    } files[] = {{"lyrics.lrc", lyrics}, {"gbk.lrc", gbk}, {"neither.lrc", neither}};
    for (const auto &f : files) {
        TimedTextFile file = FileOf(f.bytes);
        CueList expected;
        const bool scanned = ParseCueList(file, expected);
        CueList cues;
        const LoadResult result = LoadTimedTextFile(Write(f.name, f.bytes).c_str(), cues);
        EXPECT_EQ(result.status, scanned ? LoadStatus::ok : LoadStatus::notUtf8) << f.name;
        EXPECT_EQ(result.byteOffset, file.failureOffset) << f.name;
        EXPECT_EQ(result.encoding, file.encoding) << f.name;
        EXPECT_EQ(Copies(cues), Copies(expected)) << f.name;
        EXPECT_EQ(cues.Size() > 2000, scanned) << f.name;
    }
}

// GB18030's four-byte sequences (here 81 30 81 30, U+0080) decode only where the
// platform's converter reads GB18030 (Windows, code page 54936); where it reads GBK
// (Wine's code page 936, iconv natively) the file fails as not UTF-8.
TEST_F(LoadTimedTextFileTest, FourByteSequencesOnlyWhereGb18030IsRead) {
    CueList cues;
    const LoadResult result = LoadTimedTextFile(Write("gb18030.lrc", "[00:01.00]\x81\x30\x81\x30").c_str(), cues);
    if (std::string(EncodingName(TextEncoding::gbk)) == "GB18030") {
        EXPECT_EQ(result.status, LoadStatus::ok);
        EXPECT_EQ(Copies(cues), (std::vector<ScannedCue>{{1000, u"\u0080"}}));
    } else {
        EXPECT_EQ(std::string(EncodingName(TextEncoding::gbk)), "GBK");
        EXPECT_EQ(LoadFailureReason(result), "not UTF-8 at byte 10");
    }
}

// The line a caller (the status window, vandrel-cues) tells a failed load with,
// in the path's own characters.
TEST_F(LoadTimedTextFileTest, FailureIsDescribedWithThePath) {
    const fs::path path = Write("bad.lrc", "[00:01.00]A\n\xFF");
    CueList cues;
    const LoadResult result = LoadTimedTextFile(path.c_str(), cues);
    std::basic_string<fs::path::value_type> expected = path.native();
    for (const char c : std::string(": not UTF-8 at byte 12")) expected += static_cast<fs::path::value_type>(c);
    EXPECT_EQ(DescribeLoadFailure(std::basic_string_view<fs::path::value_type>(path.native()), result), expected);
}

TEST_F(LoadTimedTextFileTest, MissingFileOrFolderDoesNotOpen) {
    for (const fs::path &path : {dir_ / "missing.lrc", dir_}) {
        CueList cues = Filled();
        const LoadResult result = LoadTimedTextFile(path.c_str(), cues);
        EXPECT_EQ(result.status, LoadStatus::cannotOpen) << path;
        EXPECT_EQ(LoadFailureReason(result), "cannot open") << path;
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
LoadStatus LoadWithin(const fs::path &path, CueList &cues, Unblock unblock) {
    std::future<LoadStatus> load =
        std::async(std::launch::async, [&path, &cues] { return LoadTimedTextFile(path.c_str(), cues).status; });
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
