// The status window as a player sees it: its class names, what the three messages do
// to the source, the same requests through WM_COPYDATA, unreadable arguments, and
// windows, reloads and destruction across threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sdk/player_protocol.h"
#include "testing/child_process.h"
#include "testing/temp_files.h"
#include "vandrel/module_instance.h"
#include "vandrel/source/source_test_support.h"
#include "vandrel/status/status_window.h"
#include "vandrel/status/status_window_thread.h"
#include "win32/handle_owner.h"
#include "win32/utf.h"

namespace {

std::wstring ClassOf(HWND window) {
    wchar_t name[256] = L"";
    GetClassNameW(window, name, 256);
    return name;
}

std::wstring TitleOf(HWND window) {
    wchar_t title[64] = L"";
    GetWindowTextW(window, title, 64);
    return title;
}

std::wstring Pid() { return std::to_wstring(GetCurrentProcessId()); }

// A lyrics file of this test in the temporary folder, removed again at the end of the
// test.
struct LyricsFile : TempFile {
    explicit LyricsFile(const std::string &bytes, const wchar_t *name = L"vandrel-status-test.lrc")
        : TempFile(name, bytes) {}
};

void PumpUntil(HANDLE handle) {
    while (MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
}

// Dispatches this thread's messages until `done` holds or about five seconds passed.
template <class Done>
bool PumpWhileNot(Done done) {
    for (int i = 0; i < 500 && !done(); ++i) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(10);
    }
    return done();
}

class StatusWindow : public testing::Test {
protected:
    void SetUp() override { moduleInstance = GetModuleHandleW(nullptr); }
};

TEST_F(StatusWindow, ClassNamesFollowTheKindAndTheProcess) {
    struct Case {
        int kind;
        DWORD pid;
        const wchar_t *name;
    } cases[] = {
        {0, 4242, L"playertitle4242"},
        {1, 4242, L"playerpos4242"},
        {1, 7, L"playerpos7"},
        {2, 4242, L""},
        {-1, 4242, L""},
    };
    for (const Case &c : cases) {
        wchar_t name[STATUS_WINDOW_CLASS_CHARS];
        FormatStatusWindowClass(c.kind, c.pid, name);
        EXPECT_STREQ(name, c.name) << c.kind;
    }
}

TEST_F(StatusWindow, ASourceOwnsAHiddenWindowThatReloadReplaces) {
    Settings settings;
    Source s = Create(settings.data);
    HWND first = s->statusWindow;
    ASSERT_TRUE(IsWindow(first));
    EXPECT_EQ(ClassOf(first), L"playertitle" + Pid());
    EXPECT_EQ(TitleOf(first), L"stop");
    EXPECT_FALSE(IsWindowVisible(first));
    EXPECT_EQ(GetAncestor(first, GA_PARENT), GetDesktopWindow());
    EXPECT_EQ(GetWindow(first, GW_OWNER), nullptr);
    EXPECT_EQ(GetWindowLongPtrW(first, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(s.get()));
    EXPECT_EQ(GetClassLongPtrW(first, GCL_STYLE), static_cast<ULONG_PTR>(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(GetClassLongPtrW(first, GCLP_HBRBACKGROUND), reinterpret_cast<ULONG_PTR>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(GetClassLongPtrW(first, GCLP_WNDPROC), reinterpret_cast<ULONG_PTR>(&StatusWindowProc));
    EXPECT_EQ(FindStatusWindow(STATUS_WINDOW_TITLE), first);
    EXPECT_EQ(FindStatusWindow(STATUS_WINDOW_POSITION), nullptr);

    settings.data->SetInt(L"msgtype", 1);
    s->ReloadSettings();
    HWND second = s->statusWindow;
    EXPECT_FALSE(IsWindow(first));
    ASSERT_TRUE(IsWindow(second));
    EXPECT_EQ(ClassOf(second), L"playerpos" + Pid());
    EXPECT_EQ(TitleOf(second), L"stop");
    EXPECT_EQ(FindStatusWindow(STATUS_WINDOW_POSITION), second);
    EXPECT_EQ(FindStatusWindow(STATUS_WINDOW_TITLE), nullptr);

    // Twice in a row still leaves one window.
    s->ReloadSettings();
    s->ReloadSettings();
    EXPECT_FALSE(IsWindow(second));
    EXPECT_TRUE(IsWindow(s->statusWindow));
    EXPECT_EQ(FindWindowExW(nullptr, s->statusWindow, ClassOf(s->statusWindow).c_str(), L"stop"), nullptr);

    HWND last = s->statusWindow;
    s.reset();
    EXPECT_FALSE(IsWindow(last));
}

TEST_F(StatusWindow, SourcesOfOneKindShareClassNameAndTitle) {
    Settings settings;
    Source a = Create(settings.data), b = Create(settings.data);
    ASSERT_TRUE(IsWindow(a->statusWindow) && IsWindow(b->statusWindow));
    EXPECT_NE(a->statusWindow, b->statusWindow);
    EXPECT_EQ(ClassOf(a->statusWindow), ClassOf(b->statusWindow));
    EXPECT_EQ(TitleOf(a->statusWindow), TitleOf(b->statusWindow));
    HWND found = FindStatusWindow(STATUS_WINDOW_TITLE);
    EXPECT_TRUE(found == a->statusWindow || found == b->statusWindow);
}

TEST_F(StatusWindow, SetTextComparesWithoutLetterCaseAndAlwaysAsksForARebuild) {
    Settings settings;
    Source s = Create(settings.data);
    struct Step {
        const wchar_t *sent;
        const wchar_t *text;
    } steps[] = {
        {L"Hello", L"Hello"}, {L"HELLO", L"Hello"}, {L"hello", L"Hello"},   {L"Hello!", L"Hello!"},
        {L"", L""},           {L"", L""},           {L"演唱会", L"演唱会"},
    };
    for (const Step &step : steps) {
        s->dirty = false;
        EXPECT_EQ(SendStatusText(s->statusWindow, step.sent), 0);
        EXPECT_EQ(Text(s->text), step.text) << step.sent;
        EXPECT_TRUE(s->dirty) << step.sent;
    }
}

TEST_F(StatusWindow, EveryPrivateMessageAnswersZeroAndAnEmptySlotIsIgnored) {
    Settings settings;
    Source s = Create(settings.data);
    HWND w = s->statusWindow;
    LyricsFile file("[00:01.00]A\n[00:02.00]\n");
    struct Case {
        UINT message;
        LPARAM lParam;
    } cases[] = {
        {SSM_SETTEXT, reinterpret_cast<LPARAM>(L"x")},
        {SSM_LOADCUES, reinterpret_cast<LPARAM>(L"C:\\no\\such\\file.lrc")},
        {SSM_LOADCUES, reinterpret_cast<LPARAM>(file.path.c_str())},
        {SSM_POSITION, 1200},
        {SSM_POSITION, 99999},  // nothing matches
        {SSM_LOADCUES, reinterpret_cast<LPARAM>(L"")},
        {WM_CREATE, 0},
        {WM_PAINT, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(SendMessageW(w, c.message, 0, c.lParam), 0) << c.message;

    // Cut off from its source, the window's messages reach no source.
    SendTimedTextPath(w, file.path.c_str());
    ASSERT_EQ(s->cues.Size(), 2u);
    DetachStatusWindow(w);
    s->dirty = false;
    for (const Case &c : cases) EXPECT_EQ(SendMessageW(w, c.message, 0, c.lParam), 0) << c.message;
    EXPECT_EQ(Text(s->text), L"");
    EXPECT_EQ(s->cues.Size(), 2u);
    EXPECT_FALSE(s->dirty);
    // Other messages still go to the default procedure.
    EXPECT_EQ(SendMessageW(w, WM_GETTEXTLENGTH, 0, 0), 4);
}

TEST_F(StatusWindow, LoadingEmptyingAndPickingCues) {
    Settings settings;
    Source s = Create(settings.data);
    HWND w = s->statusWindow;
    LyricsFile file("[00:01.00]A\n[00:02.00]B\n[00:03.00]\n");
    SendStatusText(w, L"before");
    s->dirty = false;

    // A load clears the text (a new song starts clean) and asks for a rebuild.
    SendTimedTextPath(w, file.path.c_str());
    ASSERT_EQ(s->cues.Size(), 3u);
    EXPECT_EQ(Text(s->text), L"");
    EXPECT_TRUE(s->dirty);

    // A position shows the line of the latest time not after it, once: a position
    // inside the line already shown changes nothing.
    struct Case {
        int32_t position;
        const wchar_t *text;
        bool dirty;
    } cases[] = {
        {999, L"", false},  {1000, L"A", true}, {1499, L"A", false}, {1999, L"A", false},
        {2250, L"B", true}, {3100, L"", true},  {-5, L"", false},    {40000, L"", false},
    };
    for (const Case &c : cases) {
        s->dirty = false;
        EXPECT_EQ(SendPlaybackPosition(w, c.position), 0);
        EXPECT_EQ(Text(s->text), c.text) << c.position;
        EXPECT_EQ(s->dirty, c.dirty) << c.position;
    }
    // A text the player sets stays until the next line starts.
    SendPlaybackPosition(w, 2250);
    SendStatusText(w, L"set by the player");
    SendPlaybackPosition(w, 2600);
    EXPECT_EQ(Text(s->text), L"set by the player");
    SendPlaybackPosition(w, 3000);
    EXPECT_EQ(Text(s->text), L"");

    // A missing file empties the list and the text; later positions do nothing.
    SendStatusText(w, L"old song");
    s->dirty = false;
    SendTimedTextPath(w, L"C:\\no\\such\\file.lrc");
    EXPECT_TRUE(s->cues.IsEmpty());
    EXPECT_EQ(Text(s->text), L"");
    EXPECT_TRUE(s->dirty);
    s->dirty = false;
    SendPlaybackPosition(w, 1001);
    EXPECT_EQ(Text(s->text), L"");
    EXPECT_FALSE(s->dirty);

    // The empty path empties the list and the text and asks for a rebuild.
    SendTimedTextPath(w, file.path.c_str());
    ASSERT_EQ(s->cues.Size(), 3u);
    SendTimedTextPath(w, L"");
    EXPECT_TRUE(s->cues.IsEmpty());
    EXPECT_EQ(Text(s->text), L"");
    EXPECT_TRUE(s->dirty);

    // A reload drops the loaded file.
    SendTimedTextPath(w, file.path.c_str());
    s->ReloadSettings();
    EXPECT_TRUE(s->cues.IsEmpty());
}

// A translation under a line has the line's time: with "bilingual" 0 a position shows
// the first line of its time, with 1 every non-empty line of it, one under the other
// (the last tag of the file keeps its empty line). The setting is read with the others
// and changes on a live source at the next position.
TEST_F(StatusWindow, BilingualShowsEveryLineOfThePickedTime) {
    LyricsFile file(
        "[00:01.00]Lanterns\n[00:01.00]灯笼\n[00:02.00]Rain\n[00:02.00]雨\n[00:03.00]Alone\n"
        "[00:04.00]End\n[00:04.00]\n");
    struct Case {
        int32_t position;
        const wchar_t *alone, *together;
    } cases[] = {
        {1001, L"Lanterns", L"Lanterns\n灯笼"},
        {2100, L"Rain", L"Rain\n雨"},
        {3100, L"Alone", L"Alone"},
        {4100, L"End", L"End"},
    };
    const auto expectShown = [&](Source &s, bool together) {
        for (const Case &c : cases) {
            SendPlaybackPosition(s->statusWindow, c.position);
            EXPECT_EQ(Text(s->text), together ? c.together : c.alone) << c.position << " bilingual " << together;
        }
    };

    Settings settings;
    Source s = Create(settings.data);
    EXPECT_FALSE(s->bilingual);
    SendTimedTextPath(s->statusWindow, file.path.c_str());
    expectShown(s, false);
    for (int value : {1, 0, 7}) {
        SendPlaybackPosition(s->statusWindow, 1001);
        s->SetInt(L"bilingual", value);
        EXPECT_EQ(Text(s->text), value ? L"Lanterns" : L"Lanterns\n灯笼") << "before the next position";
        expectShown(s, value != 0);
    }

    Settings stored(R"({"bilingual":1})");
    Source reading = Create(stored.data);
    EXPECT_TRUE(reading->bilingual);
    SendTimedTextPath(reading->statusWindow, file.path.c_str());
    expectShown(reading, true);
}

// "lyricsOffset" moves every report before it picks (positive: lines show earlier);
// with "useFileOffset" the file's [offset:] tag is added to it. Both are read with the
// other settings and change on a live source at the next position.
TEST_F(StatusWindow, OffsetsMoveThePositionThatPicks) {
    LyricsFile file("[offset:+300]\n[00:01.00]A\n[00:02.00]B\n[00:03.00]C\n");
    struct Case {
        const char *settings;
        int32_t position;
        const wchar_t *text;
        int64_t estimateMs;
    } cases[] = {
        {"{}", 1900, L"A", 1900},
        {R"({"lyricsOffset":100})", 1900, L"B", 2000},
        {R"({"lyricsOffset":-1000})", 2900, L"A", 1900},
        {R"({"useFileOffset":1})", 1700, L"B", 2000},
        {R"({"useFileOffset":1,"lyricsOffset":-400})", 2100, L"B", 2000},
        {R"({"lyricsOffset":600000})", 2147483000, L"C", INT32_MAX},
    };
    for (const Case &c : cases) {
        Settings settings(c.settings);
        Source s = Create(settings.data);
        SendTimedTextPath(s->statusWindow, file.path.c_str());
        SendPlaybackPosition(s->statusWindow, c.position);
        EXPECT_EQ(Text(s->text), c.text) << c.settings;
        EXPECT_EQ(s->estimate.NowMs(), c.estimateMs) << c.settings;
    }

    Settings settings;
    Source s = Create(settings.data);
    SendTimedTextPath(s->statusWindow, file.path.c_str());
    SendPlaybackPosition(s->statusWindow, 2500);
    EXPECT_EQ(Text(s->text), L"B");
    s->SetInt(L"lyricsOffset", 500);
    SendPlaybackPosition(s->statusWindow, 2500);
    EXPECT_EQ(Text(s->text), L"C");
    s->SetInt(L"lyricsOffset", 700000);  // held to the range
    EXPECT_EQ(s->lyricsOffset, 600000);

    // Frames run the estimate on from the report (what a karaoke edge follows).
    s->SetInt(L"lyricsOffset", 0);
    SendPlaybackPosition(s->statusWindow, 1200);
    s->Tick(0.25f);
    EXPECT_EQ(s->estimate.NowMs(), 1450);
}

// A file that does not load is told in the host's log once, with the file and the
// reason in vandrel-cues' words; positions and frames after it tell nothing more.
TEST_F(StatusWindow, AFailedLoadLogsOneWarningWithTheFileAndTheReason) {
    Settings settings;
    Source s = Create(settings.data);
    HWND w = s->statusWindow;
    LyricsFile loads("[00:01.00]A\n");
    LyricsFile empty("", L"vandrel-status-empty.lrc");
    LyricsFile twoBytes("[0", L"vandrel-status-two.lrc");
    LyricsFile tooLarge(std::string(2097153, 'x'), L"vandrel-status-large.lrc");
    LyricsFile notUtf8("[00:01.00]A\n[00:02.00]\xe4\n", L"vandrel-status-bytes.lrc");
    LyricsFile oddUtf16(std::string("\xff\xfe[\0A\0]", 7), L"vandrel-status-odd.lrc");
    const std::wstring missing = L"C:\\no\\such\\vandrel-missing.lrc";
    struct Case {
        std::wstring path;
        const wchar_t *reason;  // null: it loads
    } cases[] = {
        {missing, L"cannot open"},
        {empty.path, L"empty"},
        {twoBytes.path, L"fewer than 3 bytes"},
        {tooLarge.path, L"over 2,097,152 bytes"},
        {notUtf8.path, L"not UTF-8 at byte 22"},
        {oddUtf16.path, L"not UTF-16 LE at byte 6"},
        {loads.path, nullptr},
        {L"", nullptr},  // nothing plays
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(WideToUtf8(c.path));
        DevClearWarnings();
        SendTimedTextPath(w, c.path.c_str());
        for (int32_t position : {1001, 2001, 5000}) SendPlaybackPosition(w, position);
        for (int frame = 0; frame < 3; ++frame) s->PrepareFrame();
        if (!c.reason) {
            EXPECT_EQ(DevWarningCount(), 0u) << (DevWarningCount() ? WideToUtf8(DevWarning(0)) : "");
            continue;
        }
        ASSERT_EQ(DevWarningCount(), 1u);
        EXPECT_EQ(std::wstring(DevWarning(0)),
                  L"PlayerStatusSource: lyrics file not loaded: " + c.path + L": " + c.reason);
    }
    // Each load that fails is told again, however often the same file comes.
    DevClearWarnings();
    SendTimedTextPath(w, missing.c_str());
    SendTimedTextPath(w, missing.c_str());
    EXPECT_EQ(DevWarningCount(), 2u);
}

// The cue lines of vandrel-cues' expected listing `name` in testdata\.
std::vector<std::string> ListedCues(const char *name) {
    std::ifstream expected(std::string("testdata\\") + name, std::ios::binary);
    EXPECT_TRUE(expected.good()) << name;
    std::vector<std::string> listed;
    for (std::string line; std::getline(expected, line);)
        if (!line.empty() && line[0] != '@') listed.push_back(line);
    EXPECT_FALSE(listed.empty()) << name;
    return listed;
}

// A source's cue list as vandrel-cues lists it.
std::vector<std::string> CuesOf(const vandrel::CueList &cues) {
    std::vector<std::string> got;
    for (const vandrel::Cue &cue : cues.Cues()) {
        const std::u16string line(cues.LineOf(cue));
        std::wstring wide(line.begin(), line.end());
        std::string utf8 = WideToUtf8(wide);
        std::string escaped;
        for (char c : utf8) {
            if (c == '\\')
                escaped += "\\\\";
            else if (c == '\t')
                escaped += "\\t";
            else if (c == '\r')
                escaped += "\\r";
            else if (c == '\n')
                escaped += "\\n";
            else
                escaped += c;
        }
        got.push_back(std::to_string(cue.timeMs) + "\t" + escaped);
    }
    return got;
}

// The cue list a source gets from a file is the one vandrel-cues lists for it
// (testdata/sample.expected is that tool's output, checked byte for byte elsewhere).
TEST_F(StatusWindow, ASourceGetsTheCueListTheCommandLineCheckLists) {
    Settings settings;
    Source s = Create(settings.data);
    SendTimedTextPath(s->statusWindow, L"testdata\\sample.lrc");
    EXPECT_EQ(CuesOf(s->cues), ListedCues("sample.expected"));
}

// A file without a byte order mark that is not UTF-8 is read as "legacyEncoding" says
// when it is loaded: stored, or set on the live source for the next load.
TEST_F(StatusWindow, AFileWithoutAMarkIsReadInTheSourcesLegacyEncoding) {
    Settings stored(R"({"legacyEncoding":2})");
    Source s = Create(stored.data);
    SendTimedTextPath(s->statusWindow, L"testdata\\shift-jis.lrc");
    EXPECT_EQ(CuesOf(s->cues), ListedCues("shift-jis.expected"));

    s->SetInt(L"legacyEncoding", 1);
    EXPECT_EQ(CuesOf(s->cues), ListedCues("shift-jis.expected")) << "a loaded list stays";
    SendTimedTextPath(s->statusWindow, L"testdata\\big5.lrc");
    EXPECT_EQ(CuesOf(s->cues), ListedCues("big5.expected"));
    SendTimedTextPath(s->statusWindow, L"testdata\\sample.lrc");
    EXPECT_EQ(CuesOf(s->cues), ListedCues("sample.expected")) << "UTF-8 as ever";

    // GBK, the default, reads the Shift-JIS file as other characters.
    s->SetInt(L"legacyEncoding", 0);
    SendTimedTextPath(s->statusWindow, L"testdata\\shift-jis.lrc");
    EXPECT_EQ(s->cues.Size(), ListedCues("shift-jis.expected").size());
    EXPECT_NE(CuesOf(s->cues), ListedCues("shift-jis.expected"));
}

// Pages laid out as [readable][unreadable], for arguments that run into the gap.
struct GuardedPage {
    GuardedPage() {
        base = static_cast<char *>(VirtualAlloc(nullptr, 8192, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        VirtualProtect(base + 4096, 4096, PAGE_NOACCESS, &old);
    }
    ~GuardedPage() { VirtualFree(base, 0, MEM_RELEASE); }
    // A NUL-terminated text that ends at the last unit of the readable page.
    const wchar_t *TextAtEnd(const wchar_t *text) {
        size_t units = wcslen(text) + 1;
        wchar_t *at = reinterpret_cast<wchar_t *>(base + 4096) - units;
        memcpy(at, text, units * sizeof(wchar_t));
        return at;
    }
    char *base;
};

// An address no memory is behind: a page reserved and never committed, kept reserved
// while the test runs so that no allocation of the test can come to live there.
struct UnmappedPage {
    UnmappedPage() : base(VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS)) {}
    ~UnmappedPage() { VirtualFree(base, 0, MEM_RELEASE); }
    void *base;
};

TEST_F(StatusWindow, UnreadableArgumentsAreIgnored) {
    GuardedPage guarded;
    wchar_t *unterminated = reinterpret_cast<wchar_t *>(guarded.base);
    for (int i = 0; i < 2048; ++i) unterminated[i] = L'x';  // runs into the unreadable page

    Settings settings;
    Source s = Create(settings.data);
    HWND w = s->statusWindow;
    LyricsFile file("[00:01.00]A\n[00:02.00]\n");
    SendTimedTextPath(w, file.path.c_str());
    SendStatusText(w, L"kept");

    UnmappedPage page;
    const LPARAM unmapped = reinterpret_cast<LPARAM>(page.base);
    const LPARAM bad[] = {0, unmapped, reinterpret_cast<LPARAM>(unterminated), unmapped + 1};
    for (UINT message : {SSM_SETTEXT, SSM_LOADCUES}) {
        for (LPARAM lParam : bad) {
            s->dirty = false;
            EXPECT_EQ(SendMessageW(w, message, 0, lParam), 0);
            EXPECT_EQ(Text(s->text), L"kept") << message << " " << lParam;
            EXPECT_EQ(s->cues.Size(), 2u) << message << " " << lParam;
            EXPECT_FALSE(s->dirty) << message << " " << lParam;
        }
    }

    // A text that ends right before an unreadable page is read whole, as is one at an
    // odd address.
    EXPECT_EQ(SendStatusText(w, guarded.TextAtEnd(L"at the edge")), 0);
    EXPECT_EQ(Text(s->text), L"at the edge");
    wchar_t odd[16];
    char *oddAt = reinterpret_cast<char *>(odd) + 1;
    memcpy(oddAt, L"odd", 4 * sizeof(wchar_t));
    SendMessageW(w, SSM_SETTEXT, 0, reinterpret_cast<LPARAM>(oddAt));
    EXPECT_EQ(Text(s->text), L"odd");

    // The length caps: a text of exactly the cap copies, one more character does not.
    std::wstring copy;
    std::wstring longest(STATUS_TEXT_MAX_CHARS, L'y');
    EXPECT_TRUE(CopyCallerText(reinterpret_cast<LPARAM>(longest.c_str()), STATUS_TEXT_MAX_CHARS, copy));
    EXPECT_EQ(copy.size(), STATUS_TEXT_MAX_CHARS);
    longest += L'y';
    EXPECT_FALSE(CopyCallerText(reinterpret_cast<LPARAM>(longest.c_str()), STATUS_TEXT_MAX_CHARS, copy));
    EXPECT_TRUE(copy.empty());
}

// The texture's pixels and width, empty without a texture.
std::vector<unsigned char> PixelsOf(const PlayerStatusSource &s) {
    DevTexturePixels pixels{};
    if (!s.texture || !DevGetTexturePixels(s.texture, &pixels)) return {};
    std::vector<unsigned char> out(pixels.bgra, pixels.bgra + pixels.width * pixels.height * 4);
    out.push_back(static_cast<unsigned char>(pixels.width));
    return out;
}

// The bytes of UTF-16 units as a WM_COPYDATA request carries them.
std::string UnitBytes(const std::wstring &units) {
    return std::string(reinterpret_cast<const char *>(units.data()), units.size() * sizeof(wchar_t));
}

std::string LittleEndian(int32_t value) {
    const uint32_t bits = static_cast<uint32_t>(value);
    return {static_cast<char>(bits), static_cast<char>(bits >> 8), static_cast<char>(bits >> 16),
            static_cast<char>(bits >> 24)};
}

// Each request in WM_COPYDATA does to one source what the private message of the same
// number does to another: the same text, cue list, rebuild flag, log and next frame.
TEST_F(StatusWindow, CopyDataRequestsDoWhatTheMessagesDo) {
    LyricsFile file("[00:01.00]A\n[00:02.00]晴天\n[00:03.00]\n");
    const std::wstring title = L"周杰伦 - 晴天", missing = L"C:\\no\\such\\file.lrc";
    struct Step {
        const char *what;
        UINT message;
        std::wstring argument;  // SSM_SETTEXT, SSM_LOADCUES
        int32_t positionMs;     // SSM_POSITION
        std::string data;       // the copy's bytes; none are sent as a null address
    } steps[] = {
        {"a Chinese title", SSM_SETTEXT, title, 0, UnitBytes(title)},
        {"a text and its NUL", SSM_SETTEXT, L"Hello", 0, UnitBytes(std::wstring(L"Hello\0", 6))},
        {"a text, its NUL and more", SSM_SETTEXT, L"ab", 0, UnitBytes(std::wstring(L"ab\0cd", 5))},
        {"the empty text, no data", SSM_SETTEXT, L"", 0, ""},
        {"the title again", SSM_SETTEXT, title, 0, UnitBytes(title)},
        {"a lyrics file", SSM_LOADCUES, file.path, 0, UnitBytes(file.path)},
        {"a position of a line", SSM_POSITION, L"", 1001, LittleEndian(1001)},
        {"a position of the same line", SSM_POSITION, L"", 1499, LittleEndian(1499)},
        {"a position of a Chinese line", SSM_POSITION, L"", 2250, LittleEndian(2250)},
        {"a position of the empty line", SSM_POSITION, L"", 3100, LittleEndian(3100)},
        {"a negative position", SSM_POSITION, L"", -5, LittleEndian(-5)},
        {"a far position", SSM_POSITION, L"", 0x7fffff00, LittleEndian(0x7fffff00)},
        {"the file and its NUL", SSM_LOADCUES, file.path, 0, UnitBytes(file.path + L'\0')},
        {"a position after a reload of the file", SSM_POSITION, L"", 2001, LittleEndian(2001)},
        {"a missing file", SSM_LOADCUES, missing, 0, UnitBytes(missing)},
        {"a position without cues", SSM_POSITION, L"", 1001, LittleEndian(1001)},
        {"the file again", SSM_LOADCUES, file.path, 0, UnitBytes(file.path)},
        {"the empty path as a NUL", SSM_LOADCUES, L"", 0, UnitBytes(std::wstring(1, L'\0'))},
        {"the file once more", SSM_LOADCUES, file.path, 0, UnitBytes(file.path)},
        {"the empty path, no data", SSM_LOADCUES, L"", 0, ""},
    };

    Settings settings(R"({"font": "Arial", "fontSize": 20})");
    Source sent = Create(settings.data), copied = Create(settings.data);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        sent->dirty = copied->dirty = false;
        DevClearWarnings();
        const LPARAM lParam = step.message == SSM_POSITION ? static_cast<LPARAM>(static_cast<uint32_t>(step.positionMs))
                                                           : reinterpret_cast<LPARAM>(step.argument.c_str());
        EXPECT_EQ(SendMessageW(sent->statusWindow, step.message, 0, lParam), 0);
        const size_t warnings = DevWarningCount();
        EXPECT_TRUE(SendStatusCopyData(copied->statusWindow, step.message,
                                       step.data.empty() ? nullptr : step.data.data(),
                                       static_cast<DWORD>(step.data.size())));
        EXPECT_EQ(DevWarningCount(), 2 * warnings);

        EXPECT_EQ(Text(copied->text), Text(sent->text));
        EXPECT_EQ(copied->cues.Size(), sent->cues.Size());
        EXPECT_EQ(copied->dirty, sent->dirty);
        sent->PrepareFrame();
        copied->PrepareFrame();
        EXPECT_EQ(Text(copied->displayText), Text(sent->displayText));
        EXPECT_EQ(PixelsOf(*copied), PixelsOf(*sent));
    }
    DevClearWarnings();
}

// A request of a wrong form answers FALSE and changes nothing: not the text, the cue
// list, the rebuild flag nor the next frame.
TEST_F(StatusWindow, CopyDataOfAWrongFormIsRefused) {
    LyricsFile file("[00:01.00]A\n[00:02.00]\n");
    GuardedPage guarded;
    wchar_t *intoTheGap = reinterpret_cast<wchar_t *>(guarded.base + 4096) - 2;
    intoTheGap[0] = intoTheGap[1] = L'x';  // the bytes after these cannot be read
    UnmappedPage unmapped;
    void *const page = unmapped.base;

    const std::wstring overText(STATUS_TEXT_MAX_CHARS + 1, L'y'), overPath(STATUS_PATH_MAX_CHARS + 1, L'y');
    const std::string text = UnitBytes(L"new"), position = LittleEndian(1001) + std::string(1, '\0');
    struct Case {
        const char *what;
        ULONG_PTR request;
        const void *data;
        size_t bytes;
    } cases[] = {
        {"request 0", 0, text.data(), text.size()},
        {"request 1024", 1024, text.data(), text.size()},
        {"request 1028", 1028, text.data(), text.size()},
        {"request 1025 in the high bits", (ULONG_PTR(1) << 32) | STATUS_COPY_TEXT, text.data(), text.size()},
        {"a message number that is no request", WM_SETTEXT, text.data(), text.size()},
        {"a position of 3 bytes", STATUS_COPY_POSITION, position.data(), 3},
        {"a position of 5 bytes", STATUS_COPY_POSITION, position.data(), 5},
        {"a position of no bytes", STATUS_COPY_POSITION, nullptr, 0},
        {"a text of 5 bytes", STATUS_COPY_TEXT, text.data(), 5},
        {"a text of 1 byte", STATUS_COPY_TEXT, text.data(), 1},
        {"a path of 3 bytes", STATUS_COPY_CUES, text.data(), 3},
        {"a text over the cap", STATUS_COPY_TEXT, overText.data(), overText.size() * sizeof(wchar_t)},
        {"a path over the cap", STATUS_COPY_CUES, overPath.data(), overPath.size() * sizeof(wchar_t)},
        {"a null text of 2 bytes", STATUS_COPY_TEXT, nullptr, 2},
        {"a null path of 2 bytes", STATUS_COPY_CUES, nullptr, 2},
        {"a null position", STATUS_COPY_POSITION, nullptr, 4},
        {"an unmapped text", STATUS_COPY_TEXT, page, 8},
        {"an unmapped position", STATUS_COPY_POSITION, page, 4},
        {"a text running into an unreadable page", STATUS_COPY_TEXT, intoTheGap, 8},
        {"a position running into an unreadable page", STATUS_COPY_POSITION, intoTheGap + 1, 4},
    };

    Settings settings(R"({"font": "Arial", "fontSize": 20})");
    Source s = Create(settings.data);
    HWND w = s->statusWindow;
    SendTimedTextPath(w, file.path.c_str());
    SendStatusText(w, L"kept");
    s->PrepareFrame();
    const std::vector<unsigned char> shown = PixelsOf(*s);
    ASSERT_FALSE(shown.empty());
    const auto expectUnchanged = [&](const std::string &what) {
        EXPECT_EQ(Text(s->text), L"kept") << what;
        EXPECT_EQ(s->cues.Size(), 2u) << what;
        EXPECT_FALSE(s->dirty) << what;
        s->PrepareFrame();
        EXPECT_EQ(PixelsOf(*s), shown) << what;
    };
    for (const Case &c : cases) {
        s->dirty = false;
        EXPECT_FALSE(SendStatusCopyData(w, c.request, c.data, static_cast<DWORD>(c.bytes))) << c.what;
        expectUnchanged(c.what);
    }
    // No COPYDATASTRUCT, one that cannot be read, and one cut off by an unreadable page.
    const LPARAM structs[] = {0, reinterpret_cast<LPARAM>(page),
                              reinterpret_cast<LPARAM>(guarded.base + 4096 - sizeof(COPYDATASTRUCT) / 2)};
    for (LPARAM lParam : structs) {
        s->dirty = false;
        EXPECT_EQ(SendMessageW(w, WM_COPYDATA, 0, lParam), FALSE) << lParam;
        expectUnchanged("COPYDATASTRUCT at " + std::to_string(lParam));
    }

    // At the caps: a text of exactly the cap is taken, as is one more unit when it is
    // the NUL; a path of the cap is taken (and names no file).
    const std::wstring atCap(STATUS_TEXT_MAX_CHARS, L'y');
    EXPECT_TRUE(SendStatusCopyData(w, STATUS_COPY_TEXT, atCap.data(), STATUS_TEXT_MAX_CHARS * sizeof(wchar_t)));
    EXPECT_EQ(Text(s->text), atCap);
    SendStatusText(w, L"kept");
    EXPECT_TRUE(SendStatusCopyData(w, STATUS_COPY_TEXT, atCap.c_str(), (STATUS_TEXT_MAX_CHARS + 1) * sizeof(wchar_t)));
    EXPECT_EQ(Text(s->text), atCap);
    EXPECT_TRUE(SendStatusCopyData(w, STATUS_COPY_CUES, overPath.data(), STATUS_PATH_MAX_CHARS * sizeof(wchar_t)));
    EXPECT_TRUE(s->cues.IsEmpty());
    DevClearWarnings();
}

// The senders of player_protocol.h: the window of a kind in a given process, and the
// answer of a window that took a request, of one cut off from its source, of none.
TEST_F(StatusWindow, TheCopySendersFindTheWindowAndTellTheAnswer) {
    LyricsFile file("[00:01.00]A\n[00:02.00]\n");
    Settings settings;
    Source s = Create(settings.data);
    HWND w = s->statusWindow;
    EXPECT_EQ(FindStatusWindowOf(STATUS_WINDOW_TITLE, GetCurrentProcessId()), w);
    EXPECT_EQ(FindStatusWindowOf(STATUS_WINDOW_POSITION, GetCurrentProcessId()), nullptr);
    EXPECT_EQ(FindStatusWindowOf(STATUS_WINDOW_TITLE, GetCurrentProcessId() + 4), nullptr);
    EXPECT_EQ(FindStatusWindowOf(7, GetCurrentProcessId()), nullptr);

    EXPECT_TRUE(CopyStatusText(w, L"演唱会"));
    EXPECT_EQ(Text(s->text), L"演唱会");
    EXPECT_TRUE(CopyTimedTextPath(w, file.path.c_str()));
    EXPECT_EQ(s->cues.Size(), 2u);
    EXPECT_TRUE(CopyPlaybackPosition(w, 1001));
    EXPECT_EQ(Text(s->text), L"A");
    EXPECT_TRUE(CopyStatusText(w, nullptr));
    EXPECT_EQ(Text(s->text), L"");
    EXPECT_TRUE(CopyTimedTextPath(w, nullptr));
    EXPECT_TRUE(s->cues.IsEmpty());

    // Cut off from its source, the window takes nothing.
    DetachStatusWindow(w);
    EXPECT_FALSE(CopyStatusText(w, L"lost"));
    EXPECT_FALSE(CopyPlaybackPosition(w, 1001));
    EXPECT_EQ(Text(s->text), L"");

    s->ReloadSettings();
    EXPECT_FALSE(CopyStatusText(w, L"to the old window"));
    EXPECT_FALSE(CopyStatusText(nullptr, L"to no window"));
    EXPECT_TRUE(CopyStatusText(FindStatusWindowOf(STATUS_WINDOW_TITLE, GetCurrentProcessId()), L"found again"));
    EXPECT_EQ(Text(s->text), L"found again");
}

// Running out of memory while a message is handled: the message still answers 0,
// the source keeps a consistent state, and nothing leaks. An exception must never
// leave the window procedure, which the platform cannot unwind through.
TEST_F(StatusWindow, AllocationFailureInsideAMessageIsContained) {
    Settings settings;
    LyricsFile file("[00:01.00]A\n[00:02.00]B\n[00:03.00]C\n");
    Source s = Create(settings.data);
    HWND w = s->statusWindow;
    const AllocatorStats before = DevGetAllocatorStats();
    for (int successes = 0; successes < 40; ++successes) {
        DevFailAllocationAfter(successes);
        EXPECT_EQ(SendTimedTextPath(w, file.path.c_str()), 0);
        DevFailAllocationAfter(-1);
        EXPECT_TRUE(s->cues.IsEmpty() || s->cues.Size() == 3u) << successes;

        SendStatusText(w, L"kept");
        DevFailAllocationAfter(successes);
        EXPECT_EQ(SendStatusText(w, L"something else"), 0);
        EXPECT_EQ(SendPlaybackPosition(w, 1001), 0);
        DevFailAllocationAfter(-1);
        const std::wstring shown = Text(s->text);
        EXPECT_TRUE(shown == L"kept" || shown == L"something else" || shown == L"A") << successes;
    }
    SendTimedTextPath(w, L"");
    SendStatusText(w, L"");
    EXPECT_EQ(DevGetAllocatorStats().liveBlocks, before.liveBlocks);
}

// What any program of the same user, or any thread of the host, can send the status
// windows and their thread: the control window that FindWindowEx finds, a WM_QUIT,
// requests of the control window's numbers with arguments of the sender's choosing,
// a close, a new title, new user data, a WM_COPYDATA of megabytes.
// The control window of this process's window thread (other processes may have one).
// The walk over every process's message-only windows breaks off when the window it
// goes on from is destroyed meanwhile, so it is tried a few times.
HWND ControlWindow() {
    for (int attempt = 0; attempt < 5; ++attempt) {
        for (HWND window = nullptr;
             (window = FindWindowExW(HWND_MESSAGE, window, L"VandrelStatusWindowThread", nullptr));) {
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            if (pid == GetCurrentProcessId()) return window;
        }
    }
    return nullptr;
}

// Runs the foreign sender (foreign_sender.cpp) with `arguments`; its exit status.
int FromAnotherProgram(const std::wstring &arguments) {
    ChildProcess sender(L"status_foreign_sender.exe " + arguments);
    return sender.Started() ? sender.Finish(30000) : -1;
}

template <class T>
std::wstring Number(T value) {
    return std::to_wstring(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(value)));
}

// What a case aims at.
struct Target {
    HWND window;
    HWND control;
    DWORD thread;
};

// The source still has its window: the same handle on the same thread, titled "stop"
// and found by a player, and it reaches the source by a message posted after the case
// (so a WM_QUIT the case posted has been taken off the queue by then), a send and a
// copy.
void ExpectStillServed(PlayerStatusSource &s, const Target &t, const std::string &what) {
    SCOPED_TRACE(what);
    PostMessageW(t.window, SSM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"posted after"));
    EXPECT_TRUE(PumpWhileNot([&] { return Text(s.text) == L"posted after"; }));
    EXPECT_TRUE(IsWindow(t.window));
    EXPECT_EQ(s.statusWindow, t.window);
    EXPECT_EQ(TitleOf(t.window), L"stop");
    EXPECT_EQ(FindStatusWindow(STATUS_WINDOW_TITLE), t.window);
    EXPECT_EQ(StatusWindowThreadId(), t.thread);
    EXPECT_EQ(GetWindowThreadProcessId(t.window, nullptr), t.thread);
    EXPECT_TRUE(IsWindow(t.control));
    EXPECT_EQ(GetWindowThreadProcessId(t.control, nullptr), t.thread);
    EXPECT_EQ(SendStatusText(t.window, L"sent"), 0);
    EXPECT_EQ(Text(s.text), L"sent");
    EXPECT_TRUE(CopyStatusText(t.window, L"copied"));
    EXPECT_EQ(Text(s.text), L"copied");
}

TEST_F(StatusWindow, NothingAnotherProgramSendsTakesTheWindowsDown) {
    UnmappedPage unmapped;
    GuardedPage junk;  // a readable page of 0x41 bytes, shaped like nothing
    memset(junk.base, 0x41, 4096);
    const LPARAM junkArguments[] = {0,
                                    1,
                                    0x41414141,
                                    reinterpret_cast<LPARAM>(unmapped.base),
                                    reinterpret_cast<LPARAM>(junk.base),
                                    reinterpret_cast<LPARAM>(junk.base + 4096)};

    Settings settings;
    Source s = Create(settings.data);
    const Target t{s->statusWindow, ControlWindow(), StatusWindowThreadId()};
    ASSERT_TRUE(IsWindow(t.window));
    ASSERT_TRUE(t.control);
    ASSERT_NE(t.thread, 0u);
    EXPECT_EQ(GetWindowThreadProcessId(t.control, nullptr), t.thread);

    struct Case {
        std::string what;
        std::function<void()> send;
    };
    std::vector<Case> cases = {
        {"WM_QUIT posted to the window", [&] { PostMessageW(t.window, WM_QUIT, 0, 0); }},
        {"WM_QUIT posted to the thread", [&] { PostThreadMessageW(t.thread, WM_QUIT, 0, 0); }},
        {"WM_QUIT from another program to the window",
         [&] { EXPECT_EQ(FromAnotherProgram(L"post " + Number(t.window) + L" 18 0 0"), 0); }},
        {"WM_QUIT from another program to the thread",
         [&] { EXPECT_EQ(FromAnotherProgram(L"postthread " + std::to_wstring(t.thread) + L" 18 0 0"), 0); }},
        {"WM_TIMER with a callback address, to the thread and to the window",
         [&] {
             PostThreadMessageW(t.thread, WM_TIMER, 1, reinterpret_cast<LPARAM>(junk.base));
             PostMessageW(t.window, WM_TIMER, 1, reinterpret_cast<LPARAM>(junk.base));
             PostMessageW(t.control, WM_TIMER, 1, reinterpret_cast<LPARAM>(junk.base));
         }},
        {"WM_CLOSE", [&] { SendMessageW(t.window, WM_CLOSE, 0, 0); }},
        {"WM_CLOSE from another program",
         [&] { EXPECT_EQ(FromAnotherProgram(L"send " + Number(t.window) + L" 16 0 0"), 0); }},
        {"WM_SYSCOMMAND SC_CLOSE", [&] { SendMessageW(t.window, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"WM_CLOSE to the control window", [&] { SendMessageW(t.control, WM_CLOSE, 0, 0); }},
        {"WM_DESTROY and WM_NCDESTROY",
         [&] {
             SendMessageW(t.window, WM_DESTROY, 0, 0);
             SendMessageW(t.window, WM_NCDESTROY, 0, 0);
         }},
        {"WM_SETTEXT", [&] { SendMessageW(t.window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"taken")); }},
        {"SetWindowTextW from another program",
         [&] { FromAnotherProgram(L"settext " + Number(t.window) + L" taken"); }},
        {"the user data emptied", [&] { SetWindowLongPtrW(t.window, GWLP_USERDATA, 0); }},
        {"the user data replaced", [&] { SetWindowLongPtrW(t.window, GWLP_USERDATA, 0x4141414141414141); }},
        {"the user data pointing at readable junk",
         [&] { SetWindowLongPtrW(t.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(junk.base)); }},
        {"a WM_COPYDATA of 64 KB from another program",
         [&] { FromAnotherProgram(L"copydata " + Number(t.window) + L" 1025 65536"); }},
        {"a WM_COPYDATA of 1 MB to the control window",
         [&] { FromAnotherProgram(L"copydata " + Number(t.control) + L" 1025 1000000"); }},
    };
    // The control window's three request numbers, with whatever arguments, from this
    // process and from another.
    for (UINT message : {WM_APP + 1, WM_APP + 2, WM_APP + 3}) {
        const std::string number = "WM_APP+" + std::to_string(message - WM_APP);
        for (LPARAM lParam : junkArguments) {
            cases.push_back({number + " with lParam " + std::to_string(lParam), [&, message, lParam] {
                                 EXPECT_EQ(SendMessageW(t.control, message, reinterpret_cast<WPARAM>(t.window), lParam),
                                           0);
                                 EXPECT_EQ(SendMessageW(t.control, message, 0, lParam), 0);
                             }});
        }
        cases.push_back({number + " from another program", [&, message] {
                             const std::wstring to = L"send " + Number(t.control) + L" " + std::to_wstring(message);
                             EXPECT_EQ(FromAnotherProgram(to + L" " + Number(t.window) + L" 0x41414141"), 0);
                             EXPECT_EQ(FromAnotherProgram(to + L" 0 " + Number(junk.base)), 0);
                         }});
    }

    for (const Case &c : cases) {
        c.send();
        ExpectStillServed(*s, t, c.what);
    }
    // All of them once more, back to back, before anything is checked.
    for (const Case &c : cases) c.send();
    ExpectStillServed(*s, t, "every case again");

    // The library's own requests still work: a reload replaces the window, the last
    // source's end ends the thread.
    s->ReloadSettings();
    EXPECT_FALSE(IsWindow(t.window));
    ASSERT_TRUE(IsWindow(s->statusWindow));
    EXPECT_EQ(StatusWindowThreadId(), t.thread);
    s.reset();
    EXPECT_EQ(StatusWindowThreadId(), 0u);
    EXPECT_EQ(ControlWindow(), nullptr);
}

// However the window thread is lost, the next reload and the next source start a new
// one and make their windows there.
TEST_F(StatusWindow, AReloadOrANewSourceAfterTheThreadIsLostMakesTheWindowsAgain) {
    Settings settings;
    Source a = Create(settings.data);
    const DWORD lostId = StatusWindowThreadId();
    HandleOwner lost(OpenThread(THREAD_ALL_ACCESS, FALSE, lostId));
    ASSERT_TRUE(lost);
    ASSERT_TRUE(TerminateThread(lost.get(), 1));
    ASSERT_EQ(WaitForSingleObject(lost.get(), 5000), WAIT_OBJECT_0);
    EXPECT_FALSE(CopyStatusText(a->statusWindow, L"to the lost thread"));

    Source b = Create(settings.data);
    ASSERT_TRUE(IsWindow(b->statusWindow));
    const DWORD madeAgain = StatusWindowThreadId();
    EXPECT_NE(madeAgain, 0u);
    EXPECT_NE(madeAgain, lostId);
    EXPECT_EQ(GetWindowThreadProcessId(b->statusWindow, nullptr), madeAgain);
    EXPECT_TRUE(CopyStatusText(b->statusWindow, L"b again"));
    EXPECT_EQ(Text(b->text), L"b again");

    a->ReloadSettings();
    ASSERT_TRUE(IsWindow(a->statusWindow));
    EXPECT_EQ(GetWindowThreadProcessId(a->statusWindow, nullptr), madeAgain);
    EXPECT_EQ(TitleOf(a->statusWindow), L"stop");
    EXPECT_TRUE(CopyStatusText(a->statusWindow, L"a again"));
    EXPECT_EQ(Text(a->text), L"a again");
}

// Warnings show a sender's control characters escaped, so no path it sends can write
// a log line of its own.
TEST_F(StatusWindow, AFailedLoadWarningShowsControlCharactersEscaped) {
    struct Case {
        std::wstring path;
        const wchar_t *shown;
    } cases[] = {
        {L"C:\\no\\such\r\nPlayerStatusSource: forged.lrc", L"C:\\no\\such\\r\\nPlayerStatusSource: forged.lrc"},
        {L"C:\\no\\tab\there.lrc", L"C:\\no\\tab\\there.lrc"},
        {std::wstring(L"C:\\no\\\x01\x1f\x7f\x85\x9f.lrc"), L"C:\\no\\\\x01\\x1F\\x7F\\x85\\x9F.lrc"},
        {L"C:\\no\\line\x2028paragraph\x2029.lrc", L"C:\\no\\line\\u2028paragraph\\u2029.lrc"},
        {L"C:\\no\\\\x0D and 演唱会.lrc", L"C:\\no\\\\x0D and 演唱会.lrc"},  // kept as it is
    };
    Settings settings;
    Source s = Create(settings.data);
    for (const Case &c : cases) {
        DevClearWarnings();
        SendTimedTextPath(s->statusWindow, c.path.c_str());
        ASSERT_EQ(DevWarningCount(), 1u);
        EXPECT_EQ(std::wstring(DevWarning(0)),
                  L"PlayerStatusSource: lyrics file not loaded: " + std::wstring(c.shown) + L": cannot open");
    }
    DevClearWarnings();
}

unsigned long long fakeNow = 0;

// A source tells at most ten failed loads a minute, then one line that says the rest
// of the minute's are not told; each source counts its own, loads that work count
// for nothing.
TEST_F(StatusWindow, FailedLoadWarningsAreTenAMinuteForEachSource) {
    SetStatusWindowClock([] { return fakeNow; });
    fakeNow = 1000000;
    const std::wstring missing = L"C:\\no\\such\\vandrel-missing.lrc";
    const std::wstring told = L"PlayerStatusSource: lyrics file not loaded: " + missing + L": cannot open";
    const std::wstring suppressed =
        L"PlayerStatusSource: lyrics files not loaded: further ones are not told for the rest of this minute";
    LyricsFile loads("[00:01.00]A\n");
    Settings settings;
    Source s = Create(settings.data), other = Create(settings.data);
    const auto failAt = [&](Source &source, unsigned long long at, int times) {
        fakeNow = at;
        for (int i = 0; i < times; ++i) {
            SendTimedTextPath(source->statusWindow, missing.c_str());
            SendTimedTextPath(source->statusWindow, loads.path.c_str());
        }
    };
    struct Step {
        bool other;
        unsigned long long at;
        int failures;
        size_t told;  // warnings that name the file
        bool suppressedLine;
    } steps[] = {
        {false, 1000000, 9, 9, false},  {false, 1000500, 1, 1, false}, {false, 1000600, 1, 0, true},
        {false, 1059999, 30, 0, false}, {true, 1059999, 12, 10, true}, {false, 1060000, 11, 10, true},
        {false, 1119999, 1, 0, false},  {false, 1200000, 3, 3, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(std::to_string(step.at) + (step.other ? " other" : ""));
        DevClearWarnings();
        failAt(step.other ? other : s, step.at, step.failures);
        std::vector<std::wstring> expected(step.told, told);
        if (step.suppressedLine) expected.push_back(suppressed);
        std::vector<std::wstring> got;
        for (size_t i = 0; i < DevWarningCount(); ++i) got.push_back(DevWarning(i));
        EXPECT_EQ(got, expected);
    }
    SetStatusWindowClock(nullptr);
    DevClearWarnings();
}

// A thread that owns windows and dispatches their messages until told to stop.
struct OwnerThread {
    template <class Work>
    explicit OwnerThread(Work work) : stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        thread = std::thread([this, work] {
            work();
            PumpUntil(stop);
        });
    }
    ~OwnerThread() {
        SetEvent(stop);
        thread.join();
        CloseHandle(stop);
    }
    HANDLE stop;
    std::thread thread;
};

TEST_F(StatusWindow, AnotherThreadDestroysOrReloadsASourceSafely) {
    Settings settings;
    // A large file, so that a load is often still running when destruction begins.
    std::string big;
    for (int i = 0; big.size() < 1500000; ++i)
        big += "[" + std::to_string(i / 60 % 100) + ":" + std::to_string(10 + i % 50) + ".00]line\n";
    LyricsFile file(big, L"vandrel-status-big.lrc");
    const AllocatorStats before = DevGetAllocatorStats();

    for (int round = 0; round < 6; ++round) {
        std::atomic<PlayerStatusSource *> made{nullptr};
        OwnerThread owner([&] { made = Create(settings.data).release(); });
        while (!made) Sleep(1);
        PlayerStatusSource *s = made;
        HWND w = s->statusWindow;
        ASSERT_TRUE(IsWindow(w));

        std::atomic<bool> sending{true};
        std::thread player([&] {
            while (sending && IsWindow(w)) {
                SendTimedTextPath(w, file.path.c_str());
                SendStatusText(w, L"now");
                SendPlaybackPosition(w, 1500);
            }
        });
        Sleep(round * 3);
        if (round % 2 == 0) {
            delete s;  // not on the window's thread
            EXPECT_TRUE(!IsWindow(w) || GetWindowLongPtrW(w, GWLP_USERDATA) == 0);
        } else {
            s->ReloadSettings();  // the new window belongs to the module's window thread
            EXPECT_TRUE(!IsWindow(w) || GetWindowLongPtrW(w, GWLP_USERDATA) == 0);
            EXPECT_EQ(GetWindowThreadProcessId(s->statusWindow, nullptr), StatusWindowThreadId());
            EXPECT_NE(StatusWindowThreadId(), GetCurrentThreadId());
            EXPECT_TRUE(s->cues.IsEmpty());
            EXPECT_EQ(Text(s->text), L"");
            delete s;
        }
        EXPECT_TRUE(PumpWhileNot([&] { return !IsWindow(w); })) << "round " << round;
        sending = false;
        player.join();
    }
    AllocatorStats after = DevGetAllocatorStats();
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    EXPECT_EQ(after.liveBytes, before.liveBytes);
}

// Events of a drawing ahead held on the window thread: set when it has drawn, and
// what lets it hand its pixels over.
HANDLE aheadDrawn, aheadGo;
void HoldTheDrawing(PlayerStatusSource &) {
    SetEvent(aheadDrawn);
    WaitForSingleObject(aheadGo, 10000);
}

// The next line drawn ahead on the window thread while another thread deletes the
// source, reloads it or ends the module's windows: each waits for the drawing, which
// hands its pixels over; a reload drops them with the cues, the windows' end leaves
// them for the frame, and nothing is left behind.
TEST_F(StatusWindow, DrawingAheadWhileASourceIsDeletedReloadedOrItsWindowEnds) {
    aheadDrawn = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    aheadGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const AllocatorStats before = DevGetAllocatorStats();
    enum Action { deletes, reloads, endsTheWindows };
    for (Action action : {deletes, reloads, endsTheWindows}) {
        Settings settings(R"({"fontSize":48,"useOutline":1,"msgtype":1,"karaoke":2})");
        PlayerStatusSource *s = Create(settings.data).release();
        vandrel::CueList cues;
        cues.Assign({{1000, u"lead"}, {3000, u"the line drawn ahead"}});
        s->ReplaceCues(std::move(cues));
        s->afterDrawingAhead = HoldTheDrawing;
        const HWND w = s->statusWindow;
        std::thread player([w] { SendPlaybackPosition(w, 2500); });
        ASSERT_EQ(WaitForSingleObject(aheadDrawn, 5000), WAIT_OBJECT_0) << "action " << action;
        std::atomic<bool> done{false};
        std::thread other([&] {
            if (action == deletes)
                delete s;
            else if (action == reloads)
                s->ReloadSettings();
            else
                EndStatusWindows();
            done = true;
        });
        Sleep(200);
        EXPECT_FALSE(done) << "action " << action;  // waiting for the message being handled
        SetEvent(aheadGo);
        other.join();
        player.join();
        if (action == reloads) {
            EXPECT_EQ(s->drawnAhead, nullptr);
            EXPECT_TRUE(s->cues.IsEmpty());
        } else if (action == endsTheWindows) {
            ASSERT_NE(s->drawnAhead, nullptr);
            s->ShowCueFor(3000);
            s->PrepareFrame();
            EXPECT_EQ(s->drawnAhead, nullptr);
            EXPECT_EQ(Text(s->displayText), L"the line drawn ahead");
        }
        if (action != deletes) delete s;
        ResetEvent(aheadDrawn);
        ResetEvent(aheadGo);
    }
    const AllocatorStats after = DevGetAllocatorStats();
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    EXPECT_EQ(after.liveBytes, before.liveBytes);
    CloseHandle(aheadDrawn);
    CloseHandle(aheadGo);
}

// Whatever thread makes or reloads a source, and whether that thread dispatches
// messages or has ended, the window answers a player within a bounded time.
TEST_F(StatusWindow, TheWindowAnswersWhicheverThreadMadeOrReloadedTheSource) {
    Settings settings;
    const auto answers = [](HWND window, const wchar_t *text) {
        DWORD_PTR result = 1;
        return SendMessageTimeoutW(window, SSM_SETTEXT, 0, reinterpret_cast<LPARAM>(text), SMTO_BLOCK, 5000, &result) &&
               result == 0;
    };
    std::atomic<PlayerStatusSource *> made{nullptr};
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread maker([&] {
        made = Create(settings.data).release();
        WaitForSingleObject(done, INFINITE);  // never dispatches
    });
    while (!made) Sleep(1);
    Source s(made);
    EXPECT_TRUE(answers(s->statusWindow, L"made elsewhere"));
    EXPECT_EQ(Text(s->text), L"made elsewhere");
    SetEvent(done);
    maker.join();
    EXPECT_TRUE(answers(s->statusWindow, L"its maker is gone"));
    EXPECT_EQ(Text(s->text), L"its maker is gone");

    std::thread([&] { s->ReloadSettings(); }).join();  // reloaded by a thread that ends at once
    EXPECT_TRUE(answers(FindStatusWindow(STATUS_WINDOW_TITLE), L"reloaded elsewhere"));
    EXPECT_EQ(Text(s->text), L"reloaded elsewhere");
    CloseHandle(done);
}

// Bounded in time: a player sending as fast as it can, a render thread running frames,
// this (the UI) thread changing settings and reloading. The last text sent is shown.
TEST_F(StatusWindow, PlayerRenderAndSettingsThreadsTogether) {
    Settings settings;
    LyricsFile file("[00:01.00]one\n[00:02.00]two\n[00:03.00]three\n[00:04.00]\n", L"vandrel-status-stress.lrc");
    const wchar_t *texts[] = {L"alpha", L"ALPHA", L"beta", L"", L"第一行"};
    const AllocatorStats before = DevGetAllocatorStats();
    {
        Source s = Create(settings.data);
        std::atomic<bool> rendering{true};
        HANDLE settingsDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE playerDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::atomic<long> sent{0};
        std::thread player([&] {
            for (unsigned i = 0; WaitForSingleObject(settingsDone, 0) != WAIT_OBJECT_0; ++i) {
                HWND w = FindStatusWindow(STATUS_WINDOW_TITLE);
                if (!w) continue;
                switch (i % 5) {
                case 0: SendStatusText(w, texts[i / 5 % 5]); break;
                case 1: SendTimedTextPath(w, i % 3 ? file.path.c_str() : L""); break;
                default: SendPlaybackPosition(w, static_cast<int32_t>(i * 37 % 5000)); break;
                }
                ++sent;
            }
            SendStatusText(FindStatusWindow(STATUS_WINDOW_TITLE), L"the last words");
            SetEvent(playerDone);
        });
        std::thread render([&] {
            const Vect2 pos(0, 0), size(100, 40);
            while (rendering) {
                s->PrepareFrame();
                s->Tick(0.016f);
                s->Render(pos, size);
            }
        });

        // At least 1.5 s and 200 messages, however busy the machine is (within 30 s).
        const auto start = std::chrono::steady_clock::now();
        const auto busy = [&] {
            const auto elapsed = std::chrono::steady_clock::now() - start;
            return elapsed < std::chrono::seconds(30) &&
                   (elapsed < std::chrono::milliseconds(1500) || sent.load() < 200);
        };
        for (int i = 0; busy(); ++i) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            s->SetInt(L"fontSize", 20 + i % 30);
            s->SetString(L"font", i % 2 ? L"Arial" : L"Tahoma");
            s->SetFloat(L"outlineSize", static_cast<float>(i % 4));
            if (i % 40 == 0) s->ReloadSettings();
        }
        SetEvent(settingsDone);
        PumpUntil(playerDone);
        player.join();
        rendering = false;
        render.join();
        CloseHandle(settingsDone);
        CloseHandle(playerDone);

        EXPECT_GE(sent.load(), 200);
        EXPECT_EQ(Text(s->text), L"the last words");
        s->PrepareFrame();
        if (s->displayText.Array()) {
            EXPECT_EQ(Text(s->displayText), L"the last words");
        }
    }
    AllocatorStats after = DevGetAllocatorStats();
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    EXPECT_EQ(after.liveBytes, before.liveBytes);
}

// A WM_COPYDATA of megabytes from another program: under Wine the window thread's
// GetMessageW fails for it, and the thread goes on serving its windows. Last in this
// program, and its source is kept to the end of the process: under Wine a thread that
// saw that failure hangs the process's loader when it ends, which no code of ours can
// mend (a real host on Windows receives such a copy and refuses it as over the cap).
TEST_F(StatusWindow, AWindowThreadGoesOnAfterACopyOfMegabytes) {
    Settings settings;
    PlayerStatusSource *kept = Create(settings.data).release();
    const Target t{kept->statusWindow, ControlWindow(), StatusWindowThreadId()};
    for (const wchar_t *to : {L"window", L"control"}) {
        const HWND window = std::wstring(to) == L"window" ? t.window : t.control;
        for (const wchar_t *bytes : {L"2200000", L"8400000"}) {
            FromAnotherProgram(L"copydata " + Number(window) + L" 1025 " + bytes);
            ExpectStillServed(*kept, t, WideToUtf8(std::wstring(to) + L" " + bytes));
        }
    }
}

}  // namespace
