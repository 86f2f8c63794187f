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
        {"utf16.lrc",
         std::string("\xFF\xFE[\0"
                     "0\0:\0"
                     "1\0]\0",
                     12),
         LoadStatus::notUtf8, 0, 0},
        {"bad-byte.lrc", "[00:01.00]A\n\xC3(", LoadStatus::notUtf8, 12, 0},
        {"bom.lrc", "\xEF\xBB\xBF[00:01.00]A\r\n[00:02.00]B\r\n", LoadStatus::ok, -1, 2},
    };
    for (const Case &c : cases) {
        CueList cues = Filled();
        const LoadResult result = LoadTimedTextFile(Write(c.name, c.bytes).c_str(), cues);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.byteOffset, c.byteOffset) << c.name;
        EXPECT_EQ(cues.Size(), c.cueCount) << c.name;
    }
}

TEST_F(LoadTimedTextFileTest, MissingFileOrFolderDoesNotOpen) {
    for (const fs::path &path : {dir_ / "missing.lrc", dir_}) {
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
