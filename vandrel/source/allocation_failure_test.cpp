// Running out of memory at any allocation of any operation the host or a player can
// start: nothing reaches the caller as an exception, nothing leaks, the source keeps
// either its old state or the new one, and once memory is back the next frame shows
// the texture of that state.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "vandrel/source/source_test_support.h"
#include "sdk/player_protocol.h"

namespace {

using Pixels = std::vector<unsigned char>;

// A texture's fingerprint for comparing: four bytes a pixel, then the low byte of the width. A 2x3
// and a 3x2 texture both give 24 bytes, and the last one, 2 or 3, tells them apart. Empty without
// a texture or when its pixels cannot be read.
Pixels PixelsOf(const PlayerStatusSource &s) {
    DevTexturePixels pixels{};
    if (!s.texture || !DevGetTexturePixels(s.texture, &pixels)) return {};
    Pixels out(pixels.bgra, pixels.bgra + pixels.width * pixels.height * 4);
    out.push_back(static_cast<unsigned char>(pixels.width));  // tells sizes apart as well
    return out;
}

struct LyricsFile {
    LyricsFile() {
        wchar_t folder[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        path = std::wstring(folder) + L"vandrel-allocation-failure.lrc";
        // The stream is a temporary, closed at the end of this statement, so the whole file is on
        // disk before an operation opens it.
        std::ofstream(path.c_str(), std::ios::binary) << "[00:01.00]Bee\n[00:02.00]Sea\n";
    }
    ~LyricsFile() { DeleteFileW(path.c_str()); }
    std::wstring path;
};

// The sizes differ from those the operations set (20 against 30, 2.0 against 5.0), so a reload or
// a setter has something to change.
const char settingsJson[] = R"({"font": "Arial", "fontSize": 20, "useOutline": 1, "outlineSize": 2.0})";

struct Operation {
    const char *what;
    void (*prepare)(PlayerStatusSource &, const LyricsFile &);  // runs with memory
    void (*apply)(PlayerStatusSource &, const LyricsFile &);    // runs with one allocation failing
};

// Started calls `prepare` without a null check, so a row with nothing to prepare names this.
void Nothing(PlayerStatusSource &, const LyricsFile &) {}

// Shows a word-timed lyrics line with the karaoke fill on.
void ShowKaraokeLine(PlayerStatusSource &s, const LyricsFile &) {
    const char lrc[] = "[00:01.00]<00:01.00>Bee <00:01.50>Sea\n[00:03.00]x\n";
    vandrel::TimedTextFile file;
    // Without the literal's closing zero, which is no part of the lyrics.
    file.AssignBytes(lrc, sizeof lrc - 1);
    vandrel::CueList cues;
    vandrel::ParseCueList(file, cues);
    s.msgtype = 1;
    s.SetInt(L"karaoke", 1);
    // Replacing the cues forgets which one is shown, so the position has to be reported after it.
    s.ReplaceCues(std::move(cues));
    // 1200 lies between 1000 and 3000, so the first line is picked; storing its text and words
    // marks the source dirty, and the rebuild is left to the operation's frame.
    s.ShowCueFor(1200);
}

// In the frame rows the change belongs to `prepare`, so both reference pictures already show it: a
// failed frame that was not tried again would still show "A" and match neither. Position 1001
// picks the line at 1000, "Bee".
const Operation operations[] = {
    {"reload", [](PlayerStatusSource &s, const LyricsFile &) { s.data->SetInt(L"fontSize", 30); },
     [](PlayerStatusSource &s, const LyricsFile &) { s.ReloadSettings(); }},
    {"SetString text", Nothing, [](PlayerStatusSource &s, const LyricsFile &) { s.SetString(L"text", L"Bee"); }},
    {"SetString font", Nothing,
     [](PlayerStatusSource &s, const LyricsFile &) { s.SetString(L"font", L"WenQuanYi Micro Hei"); }},
    {"SetString file", Nothing,
     [](PlayerStatusSource &s, const LyricsFile &f) { s.SetString(L"file", f.path.c_str()); }},
    {"SetInt", Nothing, [](PlayerStatusSource &s, const LyricsFile &) { s.SetInt(L"fontSize", 30); }},
    {"SetFloat", Nothing, [](PlayerStatusSource &s, const LyricsFile &) { s.SetFloat(L"outlineSize", 5.0f); }},
    // A rebuild that fails must be tried again on the next frame.
    {"frame", [](PlayerStatusSource &s, const LyricsFile &) { s.SetString(L"text", L"Bee"); },
     [](PlayerStatusSource &s, const LyricsFile &) { s.PrepareFrame(); }},
    {"frame of a karaoke line", ShowKaraokeLine, [](PlayerStatusSource &s, const LyricsFile &) { s.PrepareFrame(); }},
    {"frame in file mode",
     [](PlayerStatusSource &s, const LyricsFile &f) {
         // These two setters only store and mark dirty; the file is first opened by the frame
         // under test.
         s.SetString(L"file", f.path.c_str());
         s.SetInt(L"mode", 1);
     },
     [](PlayerStatusSource &s, const LyricsFile &) { s.PrepareFrame(); }},
    {"settext message", Nothing,
     [](PlayerStatusSource &s, const LyricsFile &) { SendStatusText(s.statusWindow, L"Bee"); }},
    {"loadcues message", Nothing,
     [](PlayerStatusSource &s, const LyricsFile &f) { SendTimedTextPath(s.statusWindow, f.path.c_str()); }},
    {"position message",
     [](PlayerStatusSource &s, const LyricsFile &f) { SendTimedTextPath(s.statusWindow, f.path.c_str()); },
     [](PlayerStatusSource &s, const LyricsFile &) { SendPlaybackPosition(s.statusWindow, 1001); }},
    {"text copy", Nothing, [](PlayerStatusSource &s, const LyricsFile &) { CopyStatusText(s.statusWindow, L"Bee"); }},
    {"cues copy", Nothing,
     [](PlayerStatusSource &s, const LyricsFile &f) { CopyTimedTextPath(s.statusWindow, f.path.c_str()); }},
    {"position copy",
     [](PlayerStatusSource &s, const LyricsFile &f) { CopyTimedTextPath(s.statusWindow, f.path.c_str()); },
     [](PlayerStatusSource &s, const LyricsFile &) { CopyPlaybackPosition(s.statusWindow, 1001); }},
};

// A source showing "A", after `prepare`.
Source Started(const Settings &settings, const Operation &op, const LyricsFile &file) {
    Source s = Create(settings.data);
    s->SetString(L"text", L"A");
    // Draws "A" and clears the dirty mark, so a mark found later comes from `prepare` or the
    // operation.
    s->PrepareFrame();
    op.prepare(*s, file);
    return s;
}

// Two undisturbed runs give the pictures before and after the operation. Then it is repeated on a
// new source with the first allocation failing, then the second, and so on, until a run ends
// without reaching the failing one.
TEST(AllocationFailure, EveryOperationFailsCleanlyAtEveryAllocation) {
    const LyricsFile file;
    for (const Operation &op : operations) {
        Settings settings(settingsJson);
        Pixels before, after;
        {
            Source s = Started(settings, op, file);
            s->PrepareFrame();
            before = PixelsOf(*s);
        }
        {
            // Not the element used above: the reload row's `prepare` writes to it.
            Settings fresh(settingsJson);
            Source s = Started(fresh, op, file);
            op.apply(*s, file);
            s->PrepareFrame();
            after = PixelsOf(*s);
        }
        // An empty picture would also match a source that has no texture.
        ASSERT_FALSE(after.empty()) << op.what;

        // Read once both reference sources are gone; each source of the loop dies within its pass,
        // so the totals must come back to these.
        const AllocatorStats start = DevGetAllocatorStats();
        for (int successes = 0; successes < 400; ++successes) {
            // Declared before the source, which keeps a pointer to the element, and so destroyed
            // after it.
            Settings each(settingsJson);
            Source s = Started(each, op, file);
            const long long calls = DevGetAllocatorStats().calls;
            DevFailAllocationAfter(successes);
            EXPECT_NO_THROW(op.apply(*s, file)) << op.what << ", allocation " << successes;
            // Read before the next frame adds calls of its own. With successes at 3 the fourth
            // call fails: 4 calls are more than 3, so it was reached; an operation making just 3
            // ends the loop.
            const bool reached = DevGetAllocatorStats().calls - calls > successes;
            DevFailAllocationAfter(-1);

            // Memory is back: a rebuild that failed left the source dirty, and this frame makes up
            // for it.
            EXPECT_NO_THROW(s->PrepareFrame()) << op.what << ", allocation " << successes;
            const Pixels shown = PixelsOf(*s);
            EXPECT_TRUE(shown == before || shown == after) << op.what << ", allocation " << successes;
            if (!reached) break;  // the operation needs fewer allocations than this
        }
        const AllocatorStats end = DevGetAllocatorStats();
        EXPECT_EQ(end.liveBlocks, start.liveBlocks) << op.what;
        EXPECT_EQ(end.liveBytes, start.liveBytes) << op.what;
    }
}

TEST(AllocationFailure, CreateGivesAWorkingSourceOrNoneAtEveryAllocation) {
    Settings settings(settingsJson);
    Pixels expected;
    {
        Source s = Create(settings.data);
        s->SetString(L"text", L"A");
        s->PrepareFrame();
        expected = PixelsOf(*s);
    }
    // Cleared before both readings of the allocator, so that neither is taken with warnings
    // stored.
    DevClearWarnings();
    const AllocatorStats start = DevGetAllocatorStats();
    for (int successes = 0; successes < 400; ++successes) {
        const long long calls = DevGetAllocatorStats().calls;
        DevFailAllocationAfter(successes);
        ImageSource *made = nullptr;
        EXPECT_NO_THROW(made = CreateSourceCallback(settings.data)) << successes;
        const bool reached = DevGetAllocatorStats().calls - calls > successes;
        DevFailAllocationAfter(-1);
        if (made) {
            // Takes the source over and destroys it at the end of this block, before the next
            // pass.
            Source s(static_cast<PlayerStatusSource *>(made));
            EXPECT_TRUE(IsWindow(s->statusWindow)) << successes;
            s->SetString(L"text", L"A");
            s->PrepareFrame();
            EXPECT_EQ(PixelsOf(*s), expected) << successes;
        } else {
            // No source is accepted only when the failing allocation was really reached.
            EXPECT_TRUE(reached) << successes;
        }
        if (!reached) break;
    }
    DevClearWarnings();
    const AllocatorStats end = DevGetAllocatorStats();
    EXPECT_EQ(end.liveBlocks, start.liveBlocks);
    EXPECT_EQ(end.liveBytes, start.liveBytes);
}

}  // namespace
