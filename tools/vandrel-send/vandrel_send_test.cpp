// vandrel-send as a player or a script runs it: its command line and exit status,
// the requests that reach windows of this test dressed as status windows (which
// windows count, what bytes arrive, what a refusal, a window that goes and a window
// that hangs do), and sources in running development hosts that it drives.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "devhost/runner/run_devhost.h"
#include "sdk/player_protocol.h"
#include "testing/child_process.h"
#include "testing/temp_files.h"
#include "tools/vandrel-send/lyrics_test_server.h"
#include "win32/handle_owner.h"
#include "win32/module_folder.h"
#include "win32/utf.h"

namespace {

using Json = nlohmann::json;

// No test reaches outside the machine: a tool that no test points at a lyrics service
// of its own asks one on the loopback interface where nothing listens.
const bool kNoServiceOutside = SetEnvironmentVariableW(L"VANDREL_LYRICS_SERVER", L"http://127.0.0.1:9") != FALSE;

std::wstring ThisFolder() { return ModuleFolder(); }

std::wstring Pid() { return std::to_wstring(GetCurrentProcessId()); }

void PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// Dispatches this thread's messages until `done` holds or `timeoutMs` passed.
template <typename Done>
bool PumpUntil(Done done, DWORD timeoutMs) {
    const ULONGLONG start = GetTickCount64();
    while (!done()) {
        if (GetTickCount64() - start >= timeoutMs) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
        PumpMessages();
    }
    return true;
}

// A folder of this test's own files in the temporary folder, removed at the end.
class Scratch : public ScratchFolder {
public:
    Scratch() : ScratchFolder(L"vandrel-send-test-") {}
    // The path as a scenario step names it (UTF-8).
    std::string Step(const std::wstring &name) const { return WideToUtf8(Path(name)); }
};

// One argument of a command line, quoted as CommandLineToArgvW reads it back.
std::wstring Quote(const std::wstring &argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

struct SendRun {
    int status = -1;
    std::string out, err;  // as written: UTF-8
};

const wchar_t kConsoleTool[] = L"vandrel-send.exe";
const wchar_t kWindowlessTool[] = L"vandrel-sendw.exe";

// tools\vandrel-send.exe (or `tool`) running with `arguments` in `folder` (default:
// this test's); its output goes to files that are read back.
class SendProcess {
public:
    explicit SendProcess(const std::vector<std::wstring> &arguments, const std::wstring &folder = L"",
                         const wchar_t *tool = kConsoleTool)
        : outPath_(scratch_.Path(L"out.txt")),
          errPath_(scratch_.Path(L"err.txt")),
          tool_(Command(tool, arguments), ChildOutput{outPath_, errPath_}, folder) {}

    // Dispatches this thread's messages (its status windows answer meanwhile) until
    // stdout holds `text`; false when it does not in time or the tool ended first.
    bool WaitForOutput(const std::string &text, DWORD timeoutMs) {
        const auto written = [&] { return ReadWholeFile(outPath_).find(text) != std::string::npos; };
        PumpUntil([&] { return written() || tool_.Ended(); }, timeoutMs);
        return written();
    }
    // Dispatches this thread's messages until the tool ends (at most `timeoutMs`).
    SendRun Finish(DWORD timeoutMs = 30000) {
        SendRun run;
        if (!tool_.Started()) return run;
        PumpUntil([&] { return tool_.Ended(); }, timeoutMs);
        run.status = tool_.Finish(0);
        run.out = ReadWholeFile(outPath_);
        run.err = ReadWholeFile(errPath_);
        return run;
    }

private:
    static std::wstring Command(const wchar_t *tool, const std::vector<std::wstring> &arguments) {
        std::wstring command = Quote(ThisFolder() + L"tools\\" + tool);
        for (const std::wstring &argument : arguments) command += L" " + Quote(argument);
        return command;
    }

    Scratch scratch_;
    std::wstring outPath_, errPath_;
    ChildProcess tool_;
};

SendRun RunSend(const std::vector<std::wstring> &arguments, const std::wstring &folder = L"",
                const wchar_t *tool = kConsoleTool) {
    return SendProcess(arguments, folder, tool).Finish();
}

std::string Narrow(const std::wstring &text) { return WideToUtf8(text); }

// A top-level window of this test in the dress of a status window: it keeps every
// WM_COPYDATA request it gets and answers `answer`; with `closeAfter`, it closes
// itself once it has taken that many.
class FakeStatusWindow {
public:
    struct Request {
        ULONG_PTR kind;
        std::string bytes;
    };
    std::vector<Request> got;
    BOOL answer = TRUE;
    size_t closeAfter = SIZE_MAX;

    explicit FakeStatusWindow(const std::wstring &className, const wchar_t *title = L"stop", HWND parent = nullptr)
        : className_(className) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = className_.c_str();
        RegisterClassW(&wc);
        window_ = CreateWindowExW(0, className_.c_str(), title, parent ? WS_CHILD : 0, 0, 0, 10, 10, parent, nullptr,
                                  wc.hInstance, nullptr);
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    FakeStatusWindow(const FakeStatusWindow &) = delete;
    FakeStatusWindow &operator=(const FakeStatusWindow &) = delete;
    ~FakeStatusWindow() {
        if (IsWindow(window_)) DestroyWindow(window_);
        UnregisterClassW(className_.c_str(), GetModuleHandleW(nullptr));
    }
    HWND Handle() const { return window_; }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto *self = reinterpret_cast<FakeStatusWindow *>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message != WM_COPYDATA || !self) return DefWindowProcW(window, message, wParam, lParam);
        const auto *copy = reinterpret_cast<const COPYDATASTRUCT *>(lParam);
        self->got.push_back({copy->dwData, std::string(static_cast<const char *>(copy->lpData), copy->cbData)});
        if (self->got.size() >= self->closeAfter) PostMessageW(window, WM_CLOSE, 0, 0);
        return self->answer;
    }

    std::wstring className_;
    HWND window_ = nullptr;
};

std::string Utf16Bytes(const std::wstring &text) {
    return std::string(reinterpret_cast<const char *>(text.data()), text.size() * sizeof(wchar_t));
}

std::string PositionBytes(int32_t ms) {
    const uint32_t bits = static_cast<uint32_t>(ms);
    return std::string{static_cast<char>(bits), static_cast<char>(bits >> 8), static_cast<char>(bits >> 16),
                       static_cast<char>(bits >> 24)};
}

int32_t PositionOf(const FakeStatusWindow::Request &request) {
    int32_t ms = 0;
    if (request.bytes.size() == 4) memcpy(&ms, request.bytes.data(), 4);
    return ms;
}

std::string FullPath(const std::wstring &folder, const std::wstring &name) {
    wchar_t full[MAX_PATH];
    GetFullPathNameW((folder + name).c_str(), MAX_PATH, full, nullptr);
    return Narrow(full);
}

const std::string kUsage =
    "usage: vandrel-send [--pid N] [--encoding E] title TEXT | lyrics FILE | position MS | play FILE [--from MS] "
    "[--title TEXT]\n"
    "       vandrel-send find SONG | [--pid N] lyrics --find SONG | [--pid N] play --find SONG [--from MS]\n"
    "       SONG: --title TEXT [--artist TEXT] [--album TEXT] [--duration S] [--refresh] [--server URL]\n";

TEST(VandrelSend, BadArgumentsExitWithTwoSayingWhyAndHowToCallIt) {
    Scratch scratch;
    const std::wstring lrc = scratch.Write(L"a.lrc", "[00:01.00]a\n");
    struct Case {
        std::vector<std::wstring> arguments;
        const char *why;
    } cases[] = {
        {{}, "no command given"},
        {{L"dance"}, "\"dance\" is no command (title, lyrics, position, play, find)"},
        {{L"Title", L"x"}, "\"Title\" is no command (title, lyrics, position, play, find)"},
        {{L"title"}, "\"title\" needs TEXT"},
        {{L"lyrics"}, "\"lyrics\" needs FILE"},
        {{L"position"}, "\"position\" needs MS"},
        {{L"play"}, "\"play\" needs FILE"},
        {{L"title", L"a", L"b"}, "unexpected \"b\" after \"title\" TEXT"},
        {{L"title", L"x", L"--pid", L"4"}, "unexpected \"--pid\" after \"title\" TEXT"},
        {{L"--pid"}, "\"--pid\" needs a process id"},
        {{L"--pid", L"title", L"x"}, "\"title\" is not a process id"},
        {{L"--pid", L"0", L"title", L"x"}, "\"0\" is not a process id"},
        {{L"--pid", L"-4", L"title", L"x"}, "\"-4\" is not a process id"},
        {{L"--pid", L"4294967296", L"title", L"x"}, "\"4294967296\" is not a process id"},
        {{L"--pid", L"12"}, "no command given"},
        {{L"--pid", L"12", L"--pid", L"13", L"title", L"x"}, "\"--pid\" given twice"},
        {{L"--encoding"}, "\"--encoding\" needs gbk, big5 or shift-jis"},
        {{L"--encoding", L"utf-8", L"title", L"x"}, "\"utf-8\" is no encoding (gbk, big5, shift-jis)"},
        {{L"--encoding", L"big5", L"--pid", L"12", L"--encoding", L"gbk", L"title", L"x"},
         "\"--encoding\" given twice"},
        {{L"title", L"x", L"--encoding", L"big5"}, "unexpected \"--encoding\" after \"title\" TEXT"},
        {{L"--help", L"title"}, "unexpected \"title\" after \"--help\""},
        {{L"title", L"x", L"-h"}, "unexpected \"-h\" after \"title\" TEXT"},
        {{L"play", lrc, L"--from"}, "\"--from\" needs MS"},
        {{L"play", lrc, L"--title"}, "\"--title\" needs TEXT"},
        {{L"play", lrc, L"--from", L"1", L"--from", L"2"}, "\"--from\" given twice"},
        {{L"play", lrc, L"--title", L"a", L"--title", L"b"}, "\"--title\" given twice"},
        {{L"play", lrc, L"--loop"}, "unexpected \"--loop\" after the file (--from MS, --title TEXT)"},
        {{L"play", L"--from", L"5", lrc}, "\"play\" needs FILE before its options"},
        {{L"play", lrc, L"--from", L"5s"},
         "\"5s\" is not a position in ms (a whole number from -2147483648 to 2147483647)"},
        // A song to find: its title at least, each option once, a duration in seconds
        // and the address of an http:// or https:// service.
        {{L"find"}, "\"find\" needs the song's title: --title TEXT"},
        {{L"find", L"--artist", L"A", L"--title", L""}, "\"find\" needs the song's title: --title TEXT"},
        {{L"lyrics", L"--find", L"--refresh"}, "\"lyrics --find\" needs the song's title: --title TEXT"},
        {{L"find", L"--title"}, "\"--title\" needs TEXT"},
        {{L"find", L"--title", L"a", L"--server"}, "\"--server\" needs URL"},
        {{L"find", L"--title", L"a", L"--artist", L"b", L"--artist", L"c"}, "\"--artist\" given twice"},
        {{L"find", L"--refresh", L"--title", L"a", L"--refresh"}, "\"--refresh\" given twice"},
        {{L"find", L"--title", L"a", L"--from", L"5"},
         "unexpected \"--from\" after \"find\" (--title TEXT, --artist TEXT, --album TEXT, --duration S, --refresh, "
         "--server URL)"},
        {{L"play", L"--find", L"--title", L"a", L"t"},
         "unexpected \"t\" after \"play --find\" (--title TEXT, --artist TEXT, --album TEXT, --duration S, "
         "--refresh, --server URL, --from MS)"},
        {{L"play", L"--find", L"--title", L"a", L"--from", L"x"},
         "\"x\" is not a position in ms (a whole number from -2147483648 to 2147483647)"},
        {{L"find", L"--title", L"a", L"--server", L"lrclib.net"},
         "\"lrclib.net\" is not the address of a lyrics service (http://... or https://...)"},
        {{L"--pid", L"12", L"find", L"--title", L"a"}, "\"--pid\" does not go with \"find\", which sends nothing"},
    };
    for (const Case &c : cases) {
        const SendRun run = RunSend(c.arguments);
        EXPECT_EQ(run.status, 2) << c.why;
        EXPECT_EQ(run.err, "vandrel-send: " + std::string(c.why) + "\n" + kUsage);
        EXPECT_EQ(run.out, "");
    }
    // MS: a signed 32-bit decimal and nothing else.
    for (const wchar_t *bad : {L"12x", L"2147483648", L"-2147483649", L"+5", L" 5", L"1.5", L"", L"-", L"0x10"}) {
        const SendRun run = RunSend({L"position", bad});
        EXPECT_EQ(run.status, 2) << Narrow(bad);
        EXPECT_EQ(run.err, "vandrel-send: \"" + Narrow(bad) +
                               "\" is not a position in ms (a whole number from -2147483648 to 2147483647)\n" + kUsage);
    }
    // S: seconds, whole or with a fraction, up to a day.
    for (const wchar_t *bad : {L"3:35", L"-1", L"86400.5", L"1.", L".5", L"1e3"}) {
        const SendRun run = RunSend({L"find", L"--title", L"a", L"--duration", bad});
        EXPECT_EQ(run.status, 2) << Narrow(bad);
        EXPECT_EQ(run.err, "vandrel-send: \"" + Narrow(bad) +
                               "\" is not a duration in seconds (a number from 0 to 86400, as 215 or 215.5)\n" +
                               kUsage);
    }
}

// --help and -h, in the place of the command, print the usage and what each command
// does; nothing is sent.
TEST(VandrelSend, HelpPrintsTheUsageAndExitsWithZero) {
    FakeStatusWindow time(L"playerpos" + Pid());
    for (const std::vector<std::wstring> &arguments :
         {std::vector<std::wstring>{L"--help"}, std::vector<std::wstring>{L"-h"},
          std::vector<std::wstring>{L"--pid", Pid(), L"--help"}}) {
        const SendRun run = RunSend(arguments);
        EXPECT_EQ(run.status, 0) << Narrow(arguments.back());
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out.substr(0, kUsage.size()), kUsage);
        EXPECT_NE(run.out.find("\n  play FILE "), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\nexit status: 0 "), std::string::npos) << run.out;
    }
    EXPECT_TRUE(time.got.empty());
}

// Status windows: top-level, titled "stop", of the class "playertitle<pid>" or
// "playerpos<pid>" as the sources write it, owned by that process.
TEST(VandrelSend, NoWindowToSendToExitsWithTwo) {
    {
        const SendRun run = RunSend({L"title", L"x"});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "vandrel-send: no status window found: no process has a source of Vandrel\n");
    }
    {
        const SendRun run = RunSend({L"--pid", Pid(), L"title", L"x"});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "vandrel-send: process " + Narrow(Pid()) + " has no status window\n");
    }
    // Windows that only look like status windows are none.
    FakeStatusWindow parent(L"vandrel-send-test-parent", L"");
    FakeStatusWindow decoys[] = {
        FakeStatusWindow(L"playertitle" + Pid(), L"go"),
        FakeStatusWindow(L"playerpos4"),          // claims another process
        FakeStatusWindow(L"playerpos0" + Pid()),  // not as the sources write it
        FakeStatusWindow(L"playertitle+" + Pid()),
        FakeStatusWindow(L"playerpos" + Pid(), L"stop", parent.Handle()),  // not top-level
    };
    for (const std::vector<std::wstring> &arguments :
         {std::vector<std::wstring>{L"title", L"x"}, std::vector<std::wstring>{L"--pid", Pid(), L"position", L"5"},
          std::vector<std::wstring>{L"--pid", L"4", L"position", L"5"}}) {
        const SendRun run = RunSend(arguments);
        EXPECT_EQ(run.status, 2) << Narrow(arguments[0]);
        EXPECT_NE(run.err.find("no status window"), std::string::npos) << run.err;
    }
    for (const FakeStatusWindow &decoy : decoys) EXPECT_TRUE(decoy.got.empty());

    // A process with a title window only has no time window for a position.
    FakeStatusWindow title(L"playertitle" + Pid());
    const SendRun run = RunSend({L"position", L"5"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "vandrel-send: process " + Narrow(Pid()) + " has no time window (no source shows the time status)\n");
    EXPECT_TRUE(title.got.empty());
}

// A file that does not load is named, as vandrel-cues names it, before anything is
// sent; `play` then clears the lyrics (the empty path), so that no older song's stay.
TEST(VandrelSend, AFileThatDoesNotLoadIsNamedBeforeAnythingIsSent) {
    Scratch scratch;
    FakeStatusWindow title(L"playertitle" + Pid()), time(L"playerpos" + Pid());
    const std::wstring empty = scratch.Write(L"空.lrc", "");
    const std::wstring missing = scratch.Path(L"不存在.lrc");
    struct Case {
        std::vector<std::wstring> arguments;
        std::string why;
        bool clears;
    } cases[] = {
        {{L"lyrics", missing}, Narrow(missing) + ": cannot open", false},
        {{L"play", missing, L"--title", L"t"}, Narrow(missing) + ": cannot open", true},
        {{L"play", empty}, Narrow(empty) + ": empty", true},
    };
    for (const Case &c : cases) {
        time.got.clear();
        const SendRun run = RunSend(c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "vandrel-send: " + c.why + "\n");
        EXPECT_EQ(run.out, "");
        if (c.clears) {
            ASSERT_EQ(time.got.size(), 1u) << c.why;
            EXPECT_EQ(time.got[0].kind, STATUS_COPY_CUES);
            EXPECT_EQ(time.got[0].bytes, "");
        } else {
            EXPECT_TRUE(time.got.empty()) << c.why;
        }
    }
    EXPECT_TRUE(title.got.empty());
}

// --encoding is what a file without a byte order mark that is not UTF-8 is checked as:
// half-width katakana (Shift-JIS B6, C0, then a line break) are no GBK.
TEST(VandrelSend, TheEncodingSaysWhatAFileIsCheckedAs) {
    Scratch scratch;
    FakeStatusWindow time(L"playerpos" + Pid());
    const std::wstring katakana = scratch.Write(L"katakana.lrc", "[00:01.00]\xB6\xC0\xB6\n");
    const SendRun asGbk = RunSend({L"lyrics", katakana});
    EXPECT_EQ(asGbk.status, 2);
    EXPECT_EQ(asGbk.err, "vandrel-send: " + Narrow(katakana) + ": not UTF-8 at byte 10\n");
    EXPECT_TRUE(time.got.empty());
    for (const wchar_t *word : {L"shift-jis", L"Shift-JIS"}) {
        time.got.clear();
        const SendRun run = RunSend({L"--encoding", word, L"lyrics", katakana});
        EXPECT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(time.got.size(), 1u);
        EXPECT_EQ(time.got[0].kind, STATUS_COPY_CUES);
    }
}

TEST(VandrelSend, EachRequestArrivesAsTheWindowReadsIt) {
    FakeStatusWindow title(L"playertitle" + Pid()), time(L"playerpos" + Pid());
    const std::wstring testdata = ThisFolder() + L"testdata\\";
    const std::wstring chinese = L"晚风 · 第 3 首 🎵";
    struct Case {
        std::vector<std::wstring> arguments;
        const FakeStatusWindow &window;
        ULONG_PTR kind;
        std::string bytes;
    } cases[] = {
        {{L"title", chinese}, title, STATUS_COPY_TEXT, Utf16Bytes(chinese)},
        {{L"--pid", Pid(), L"title", L""}, title, STATUS_COPY_TEXT, ""},
        // A relative path is sent in full, from the folder the tool runs in.
        {{L"lyrics", L"sample.lrc"}, time, STATUS_COPY_CUES, Utf16Bytes(Utf8ToWide(FullPath(testdata, L"sample.lrc")))},
        {{L"lyrics", L""}, time, STATUS_COPY_CUES, ""},
        {{L"position", L"1001"}, time, STATUS_COPY_POSITION, PositionBytes(1001)},
        {{L"position", L"-2147483648"}, time, STATUS_COPY_POSITION, PositionBytes(INT32_MIN)},
        {{L"--pid", Pid(), L"position", L"2147483647"}, time, STATUS_COPY_POSITION, PositionBytes(INT32_MAX)},
    };
    for (const Case &c : cases) {
        title.got.clear();
        time.got.clear();
        const SendRun run = RunSend(c.arguments, testdata);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "");
        ASSERT_EQ(c.window.got.size(), 1u) << Narrow(c.arguments.back());
        EXPECT_EQ(c.window.got[0].kind, c.kind);
        EXPECT_EQ(c.window.got[0].bytes, c.bytes) << Narrow(c.arguments.back());
        EXPECT_EQ(title.got.size() + time.got.size(), 1u);
    }
}

// `play` sends the title, then the full path, then positions from --from. A time
// window that goes on the way (as when the source reloads its settings) is looked up
// again: the new one gets the path before the next position, and the play goes on by
// the same clock.
TEST(VandrelSend, PlaySendsTitlePathAndPositionsAndFollowsANewWindow) {
    Scratch scratch;
    FakeStatusWindow title(L"playertitle" + Pid()), time(L"playerpos" + Pid());
    time.closeAfter = 4;  // the path and three positions
    const std::wstring lrc = scratch.Write(L"歌 词.lrc", "[00:01.00]one\n[00:09.00]two\n");
    SendProcess play({L"play", lrc, L"--title", L"标题", L"--from", L"-300"});
    ASSERT_TRUE(PumpUntil([&] { return time.got.size() >= 4 && !IsWindow(time.Handle()); }, 10000));
    PumpUntil([] { return false; }, 300);  // reports find no window meanwhile
    FakeStatusWindow again(L"playerpos" + Pid());
    ASSERT_TRUE(PumpUntil([&] { return again.got.size() >= 3; }, 10000));
    const SendRun newer = RunSend({L"play", lrc, L"--from", L"100000"});  // ends the older one
    EXPECT_EQ(newer.status, 0) << newer.err;
    const SendRun run = play.Finish(5000);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(title.got.size(), 1u);
    EXPECT_EQ(title.got[0].kind, STATUS_COPY_TEXT);
    EXPECT_EQ(title.got[0].bytes, Utf16Bytes(L"标题"));
    ASSERT_EQ(time.got.size(), 4u);
    EXPECT_EQ(time.got[0].kind, STATUS_COPY_CUES);
    EXPECT_EQ(time.got[0].bytes, Utf16Bytes(lrc));
    std::vector<int32_t> positions;
    for (size_t k = 1; k < time.got.size(); ++k) {
        EXPECT_EQ(time.got[k].kind, STATUS_COPY_POSITION);
        EXPECT_EQ(time.got[k].bytes.size(), 4u);
        positions.push_back(PositionOf(time.got[k]));
    }
    // From --from on, one report interval apart by the clock.
    EXPECT_GE(positions[0], -300);
    EXPECT_LT(positions[0], -200);
    EXPECT_GE(positions[1] - positions[0], 100 - 20);
    EXPECT_LT(positions[2] - positions[0], 300);
    // The new window: the path first, then positions of the same clock, past the time
    // without a window.
    EXPECT_EQ(again.got[0].kind, STATUS_COPY_CUES);
    EXPECT_EQ(again.got[0].bytes, Utf16Bytes(lrc));
    EXPECT_EQ(again.got[1].kind, STATUS_COPY_POSITION);
    EXPECT_GE(PositionOf(again.got[1]), positions[2] + 300);
    EXPECT_LT(PositionOf(again.got[1]), 100000);
    const std::string window = "the time window playerpos" + Narrow(Pid());
    EXPECT_EQ(run.out, "vandrel-send: playing " + Narrow(lrc) + " from -300 ms to 14000 ms (Ctrl+C stops)\n" +
                           "vandrel-send: lost " + window + "; waiting for a new one (as after a settings change)\n" +
                           "vandrel-send: " + window + " is a new one: sent " + Narrow(lrc) + " again\n" +
                           "vandrel-send: stopped: a newer play reports to " + window + "\n");
}

TEST(VandrelSend, ARefusalOrAWindowThatHangsExitsWithOne) {
    {
        FakeStatusWindow title(L"playertitle" + Pid());
        title.answer = FALSE;
        const SendRun run = RunSend({L"title", L"x"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "vandrel-send: the title window playertitle" + Narrow(Pid()) + " refused the title \"x\"\n");
        EXPECT_EQ(title.got.size(), 1u);
    }
    // The window's thread answers nothing for longer than the tool waits.
    HandleOwner release(CreateEventW(nullptr, TRUE, FALSE, nullptr)), made(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread hung([&] {
        FakeStatusWindow time(L"playerpos" + Pid());
        SetEvent(made.get());
        WaitForSingleObject(release.get(), 20000);
    });
    WaitForSingleObject(made.get(), 5000);
    const auto start = std::chrono::steady_clock::now();
    const SendRun run = RunSend({L"position", L"5"});
    const auto waited = std::chrono::steady_clock::now() - start;
    SetEvent(release.get());
    hung.join();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vandrel-send: the time window playerpos" + Narrow(Pid()) +
                           " did not answer the position 5 within 5 s\n");
    EXPECT_LT(waited, std::chrono::seconds(10));
}

// A newer play for the same host takes over, as at a track change: the older one stops
// (exit status 0, saying so) without clearing, and none of its positions comes after
// the newer one's first request. That is so too for a newer play that cannot play (its
// file does not load, or it finds no time window): it clears the lyrics where it can,
// and the newer one that plays clears them at its own end.
TEST(VandrelSend, ANewerPlayTakesOverFromAnOlderOne) {
    Scratch scratch;
    const std::wstring first = scratch.Write(L"first.lrc", "[00:01.00]one\n");
    const std::wstring second = scratch.Write(L"second.lrc", "[00:01.00]two\n");
    const std::wstring missing = scratch.Path(L"missing.lrc");
    const std::string window = "the time window playerpos" + Narrow(Pid());
    FakeStatusWindow title(L"playertitle" + Pid());  // the host stays one without its time window
    struct Case {
        const char *name;
        std::vector<std::wstring> newer;
        bool windowGoes;  // the time window goes before the newer play starts
        int status;
        std::string err;
        std::vector<std::string> tail;  // the time window's last requests
    } cases[] = {
        // From past its end: the newer one reports once, ends, and clears.
        {"plays", {L"play", second, L"--from", L"100000"}, false, 0, "", {"old", "path", "new", "clear"}},
        {"file does not load", {L"play", missing}, false, 2, Narrow(missing) + ": cannot open\n", {"old", "clear"}},
        {"no time window",
         {L"play", second},
         true,
         2,
         "process " + Narrow(Pid()) + " has no time window (no source shows the time status)\n",
         {"old"}},
    };
    for (const Case &c : cases) {
        FakeStatusWindow time(L"playerpos" + Pid());
        SendProcess older({L"play", first});
        ASSERT_TRUE(PumpUntil([&] { return time.got.size() >= 3; }, 10000)) << c.name;
        std::string lost;
        if (c.windowGoes) {
            DestroyWindow(time.Handle());
            ASSERT_TRUE(older.WaitForOutput("; waiting for a new one", 5000)) << c.name;
            lost = "vandrel-send: lost " + window + "; waiting for a new one (as after a settings change)\n";
        }
        const SendRun newer = RunSend(c.newer);
        EXPECT_EQ(newer.status, c.status) << c.name << ": " << newer.err;
        EXPECT_EQ(newer.err, c.err.empty() ? "" : "vandrel-send: " + c.err) << c.name;
        const SendRun stopped = older.Finish(5000);
        EXPECT_EQ(stopped.status, 0) << c.name << ": " << stopped.err;
        EXPECT_EQ(stopped.out, "vandrel-send: playing " + Narrow(first) + " from 0 ms to 6000 ms (Ctrl+C stops)\n" +
                                   lost + "vandrel-send: stopped: a newer play reports to " + window + "\n")
            << c.name;
        PumpUntil([] { return false; }, 300);  // nothing more comes
        std::vector<std::string> sequence;
        for (const FakeStatusWindow::Request &r : time.got) {
            if (r.kind == STATUS_COPY_CUES)
                sequence.push_back(r.bytes.empty() ? "clear" : r.bytes == Utf16Bytes(second) ? "path" : "old path");
            else
                sequence.push_back(PositionOf(r) >= 100000 ? "new" : "old");
        }
        ASSERT_GE(sequence.size(), c.tail.size() + 1) << c.name;
        EXPECT_EQ(sequence[0], "old path") << c.name;
        const std::vector<std::string> tail(sequence.end() - static_cast<ptrdiff_t>(c.tail.size()), sequence.end());
        EXPECT_EQ(tail, c.tail) << c.name;
    }
    EXPECT_TRUE(title.got.empty());
}

// vandrel-sendw.exe takes the same arguments and ends with the same status as
// vandrel-send.exe, and writes nothing.
TEST(VandrelSend, TheWindowlessToolDoesTheSameAndSaysNothing) {
    Scratch scratch;
    FakeStatusWindow title(L"playertitle" + Pid());
    const std::wstring lrc = scratch.Write(L"a.lrc", "[00:01.00]one\n");
    struct Case {
        std::vector<std::wstring> arguments;
        int status;
        size_t requests;  // the title window's
    } cases[] = {
        {{}, 2, 0},
        {{L"--help"}, 0, 0},
        {{L"title", L"晚风"}, 0, 1},
        {{L"--pid", Pid(), L"title", L""}, 0, 1},
        {{L"position", L"5"}, 2, 0},  // no time window
        {{L"play", scratch.Path(L"missing.lrc")}, 2, 0},
        {{L"play", lrc, L"--title", L"t"}, 2, 0},
    };
    for (const Case &c : cases) {
        for (const wchar_t *tool : {kConsoleTool, kWindowlessTool}) {
            title.got.clear();
            const SendRun run = RunSend(c.arguments, L"", tool);
            const std::string what = Narrow(tool) + (c.arguments.empty() ? "" : " " + Narrow(c.arguments.back()));
            EXPECT_EQ(run.status, c.status) << what;
            EXPECT_EQ(title.got.size(), c.requests) << what;
            if (tool == kWindowlessTool) {
                EXPECT_EQ(run.out, "") << what;
                EXPECT_EQ(run.err, "") << what;
            } else {
                EXPECT_FALSE(run.out.empty() && run.err.empty() && c.status != 0) << what;
            }
        }
    }
    // A play to its end: the path, the positions and the empty path, as from the
    // console tool.
    FakeStatusWindow time(L"playerpos" + Pid());
    const SendRun run = RunSend({L"play", lrc, L"--from", L"100000", L"--title", L"t"}, L"", kWindowlessTool);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out + run.err, "");
    ASSERT_EQ(time.got.size(), 3u);
    EXPECT_EQ(time.got[0].bytes, Utf16Bytes(lrc));
    EXPECT_GE(PositionOf(time.got[1]), 100000);
    EXPECT_LT(PositionOf(time.got[1]), 100100);
    EXPECT_EQ(time.got[2].kind, STATUS_COPY_CUES);
    EXPECT_EQ(time.got[2].bytes, "");
    ASSERT_EQ(title.got.size(), 1u);
    EXPECT_EQ(title.got[0].bytes, Utf16Bytes(L"t"));
}

// Ctrl+C ends `play` at once, with the status so far. The test process needs a
// console of its own to send one (the one Wine gives it takes no console events), and
// ignores the Ctrl+C itself once the tool has started (the tool would inherit that).
TEST(VandrelSend, PlayEndsCleanlyOnCtrlC) {
    Scratch scratch;
    FakeStatusWindow time(L"playerpos" + Pid());
    const std::wstring lrc = scratch.Write(L"a.lrc", "[00:01.00]one\n");
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    SendProcess play({L"play", lrc});
    SetConsoleCtrlHandler(nullptr, TRUE);
    ASSERT_TRUE(PumpUntil([&] { return time.got.size() >= 4; }, 10000));  // the path and three positions
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    const auto start = std::chrono::steady_clock::now();
    const SendRun run = play.Finish(10000);
    const auto waited = std::chrono::steady_clock::now() - start;
    SetConsoleCtrlHandler(nullptr, FALSE);
    FreeConsole();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_LT(waited, std::chrono::seconds(1));
    const size_t sent = time.got.size();
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(time.got.size(), sent);                       // nothing after the end
    EXPECT_EQ(time.got.back().kind, STATUS_COPY_POSITION);  // the lyrics are not cleared
}

// An environment variable of this test and the tools it starts, as it was before when
// this goes (null: not set).
class EnvironmentVariable {
public:
    EnvironmentVariable(const wchar_t *name, const wchar_t *value) : name_(name) {
        wchar_t old[2048];
        const DWORD length = GetEnvironmentVariableW(name, old, 2048);
        had_ = length > 0 && length < 2048;
        if (had_) old_.assign(old, length);
        SetEnvironmentVariableW(name, value);
    }
    EnvironmentVariable(const EnvironmentVariable &) = delete;
    EnvironmentVariable &operator=(const EnvironmentVariable &) = delete;
    ~EnvironmentVariable() { SetEnvironmentVariableW(name_.c_str(), had_ ? old_.c_str() : nullptr); }

private:
    std::wstring name_, old_;
    bool had_ = false;
};

// LOCALAPPDATA of the tools this test starts, in a folder of this test's, with the
// cache folder they make in it removed at the end.
class LyricsHome {
public:
    LyricsHome() : scratch_(L"vandrel-send-find-"), home_(L"LOCALAPPDATA", scratch_.Path(L"").c_str()) {}
    LyricsHome(const LyricsHome &) = delete;
    LyricsHome &operator=(const LyricsHome &) = delete;
    ~LyricsHome() {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((Folder() + L"*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            std::vector<std::wstring> files;
            do {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(Folder() + found.cFileName);
            } while (FindNextFileW(search, &found));
            FindClose(search);
            for (const std::wstring &file : files) DeleteFileOfEndedProgram(file);
        }
        RemoveDirectoryW(Folder().c_str());
        RemoveDirectoryW(scratch_.Path(L"Vandrel").c_str());
    }
    // Where the tools keep lyrics: %LOCALAPPDATA%\Vandrel\lyrics\.
    std::wstring Folder() const { return scratch_.Path(L"Vandrel\\lyrics\\"); }

private:
    ScratchFolder scratch_;
    EnvironmentVariable home_;
};

std::string SyncedRecord(const std::string &synced) {
    return Json{{"id", 1},           {"trackName", "t"},      {"artistName", "a"},  {"albumName", "b"},
                {"duration", 215.0}, {"instrumental", false}, {"plainLyrics", "p"}, {"syncedLyrics", synced}}
        .dump();
}

TestLyricsServer::Answer Found(const std::string &synced) {
    TestLyricsServer::Answer answer;
    answer.body = SyncedRecord(synced);
    return answer;
}

// `find` prints the path of the file it keeps; a file kept before is used without
// asking. The service is that of --server, else that of VANDREL_LYRICS_SERVER.
TEST(VandrelSend, FindPrintsThePathOfTheFileItKeeps) {
    LyricsHome home;
    TestLyricsServer named, environment;
    named.Set("/api/get", Found("[00:01.00]晚风"));
    environment.Set("/api/get", Found("[00:01.00]夜"));
    const EnvironmentVariable server(L"VANDREL_LYRICS_SERVER", environment.Address().c_str());
    const std::wstring path = home.Folder() + L"歌手 - 晚风_.lrc";
    const auto find = [](std::vector<std::wstring> more) {
        std::vector<std::wstring> arguments = {L"find", L"--title", L"晚风?", L"--artist", L"歌手"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return RunSend(arguments);
    };
    struct Step {
        std::vector<std::wstring> more;
        size_t namedAsked, environmentAsked;  // requests so far
        std::string lyrics;
    } steps[] = {
        {{L"--server", named.Address()}, 1, 0, "[00:01.00]晚风"},
        {{}, 1, 0, "[00:01.00]晚风"},                                     // kept: not asked
        {{L"--album", L"", L"--duration", L""}, 1, 0, "[00:01.00]晚风"},  // empty: not given
        {{L"--refresh"}, 1, 1, "[00:01.00]夜"},
        {{L"--refresh", L"--server", named.Address() + L"/"}, 2, 1, "[00:01.00]晚风"},
    };
    for (const Step &step : steps) {
        const SendRun run = find(step.more);
        const std::string what = step.more.empty() ? "" : Narrow(step.more.back());
        EXPECT_EQ(run.status, 0) << what << ": " << run.err;
        EXPECT_EQ(run.out, Narrow(path) + "\n") << what;
        EXPECT_EQ(run.err, "") << what;
        EXPECT_EQ(named.Requests().size(), step.namedAsked) << what;
        EXPECT_EQ(environment.Requests().size(), step.environmentAsked) << what;
        EXPECT_EQ(ReadWholeFile(path), "\xEF\xBB\xBF" + step.lyrics) << what;
    }
    ASSERT_FALSE(named.Requests().empty());
    EXPECT_EQ(named.Requests()[0].query.at("track_name"), "晚风?");

    // Not found: one line saying why, exit status 1; the environment's address must
    // be one too (status 2), and LOCALAPPDATA set.
    named.Reset();  // the service has no record of anything
    const SendRun none = RunSend({L"find", L"--title", L"无", L"--server", named.Address()});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "vandrel-send: " + Narrow(named.Address()) + " has no record of \"无\"\n");
    EXPECT_EQ(none.out, "");
    {
        const EnvironmentVariable bad(L"VANDREL_LYRICS_SERVER", L"ftp://mirror");
        const SendRun run = RunSend({L"find", L"--title", L"晚风?", L"--refresh"});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err,
                  "vandrel-send: VANDREL_LYRICS_SERVER \"ftp://mirror\" is not the address of a lyrics service "
                  "(http://... or https://...)\n");
    }
    {
        const EnvironmentVariable unset(L"LOCALAPPDATA", nullptr);
        const SendRun run = RunSend({L"find", L"--title", L"晚风?", L"--artist", L"歌手"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err,
                  "vandrel-send: no folder to keep lyrics in: the environment variable LOCALAPPDATA is not set\n");
    }
}

// `lyrics --find` and `play --find` send the file found as `lyrics` and `play` send a
// file, and `play` the title "ARTIST - TITLE". A play whose find fails still takes
// the host over, and clears the lyrics.
TEST(VandrelSend, LyricsAndPlayWithFindSendTheFileFound) {
    LyricsHome home;
    TestLyricsServer service;
    service.Set("/api/get", Found("[00:01.00]one\n[00:02.00]two"));
    const EnvironmentVariable server(L"VANDREL_LYRICS_SERVER", service.Address().c_str());
    FakeStatusWindow title(L"playertitle" + Pid()), time(L"playerpos" + Pid());
    const std::wstring path = home.Folder() + L"歌手 - 晚风.lrc";

    // Not kept yet: the lyrics are cleared while the service is asked.
    const SendRun play = RunSend({L"play", L"--find", L"--title", L"晚风", L"--artist", L"歌手", L"--from", L"100000"});
    EXPECT_EQ(play.status, 0) << play.err;
    EXPECT_EQ(play.out, "vandrel-send: playing " + Narrow(path) + " from 100000 ms to 7000 ms (Ctrl+C stops)\n");
    ASSERT_EQ(title.got.size(), 1u);
    EXPECT_EQ(title.got[0].bytes, Utf16Bytes(L"歌手 - 晚风"));
    ASSERT_EQ(time.got.size(), 4u);
    EXPECT_EQ(time.got[0].bytes, "");
    EXPECT_EQ(time.got[1].kind, STATUS_COPY_CUES);
    EXPECT_EQ(time.got[1].bytes, Utf16Bytes(path));
    EXPECT_EQ(time.got[2].kind, STATUS_COPY_POSITION);
    EXPECT_EQ(time.got[3].bytes, "");

    time.got.clear();
    title.got.clear();
    const SendRun lyrics = RunSend({L"lyrics", L"--find", L"--title", L"晚风", L"--artist", L"歌手"});
    EXPECT_EQ(lyrics.status, 0) << lyrics.err;
    EXPECT_EQ(lyrics.out + lyrics.err, "");
    ASSERT_EQ(time.got.size(), 1u);
    EXPECT_EQ(time.got[0].kind, STATUS_COPY_CUES);
    EXPECT_EQ(time.got[0].bytes, Utf16Bytes(path));
    EXPECT_EQ(service.Requests().size(), 1u);  // the kept file

    time.got.clear();
    service.Reset();  // the service has no record of anything
    for (const wchar_t *command : {L"lyrics", L"play"}) {
        const SendRun none = RunSend({command, L"--find", L"--title", L"无"});
        EXPECT_EQ(none.status, 1) << Narrow(command);
        EXPECT_EQ(none.err, "vandrel-send: " + Narrow(service.Address()) + " has no record of \"无\"\n");
    }
    ASSERT_EQ(time.got.size(), 1u);  // play's clearing only
    EXPECT_EQ(time.got[0].bytes, "");
    EXPECT_TRUE(title.got.empty());
}

// `play --find` takes the host over before it asks the service: the older play stops
// and the lyrics are cleared at once, not when the answer comes; and a newer play
// started while it waits for the answer takes over from it in turn, so that the file
// it finds is never sent.
TEST(VandrelSend, PlayWithFindTakesOverBeforeItAsks) {
    LyricsHome home;
    Scratch scratch;
    TestLyricsServer service;
    TestLyricsServer::Answer slow = Found("[00:01.00]found");
    slow.delayMs = 3000;
    service.Set("/api/get", slow);
    const EnvironmentVariable server(L"VANDREL_LYRICS_SERVER", service.Address().c_str());
    FakeStatusWindow time(L"playerpos" + Pid());
    const std::wstring first = scratch.Write(L"first.lrc", "[00:30.00]one\n");
    const std::wstring newest = scratch.Write(L"newest.lrc", "[00:01.00]two\n");
    const std::string window = "the time window playerpos" + Narrow(Pid());

    SendProcess older({L"play", first});
    ASSERT_TRUE(PumpUntil([&] { return time.got.size() >= 2; }, 10000));
    const auto start = std::chrono::steady_clock::now();
    SendProcess finder({L"play", L"--find", L"--title", L"晚风"});
    const SendRun stopped = older.Finish(2000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    EXPECT_EQ(stopped.status, 0) << stopped.err;
    EXPECT_EQ(stopped.out.substr(stopped.out.find('\n') + 1),
              "vandrel-send: stopped: a newer play reports to " + window + "\n");
    ASSERT_TRUE(
        PumpUntil([&] { return time.got.back().kind == STATUS_COPY_CUES && time.got.back().bytes.empty(); }, 2000));

    const SendRun run = RunSend({L"play", newest, L"--from", L"100000"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));  // before the answer
    const SendRun replaced = finder.Finish(10000);
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(replaced.out, "vandrel-send: stopped: a newer play reports to " + window + "\n");
    EXPECT_EQ(service.Requests().size(), 1u);
    std::vector<std::string> sequence;
    for (const FakeStatusWindow::Request &r : time.got) {
        if (r.kind != STATUS_COPY_CUES) continue;
        sequence.push_back(r.bytes.empty()                 ? "clear"
                           : r.bytes == Utf16Bytes(first)  ? "first"
                           : r.bytes == Utf16Bytes(newest) ? "newest"
                                                           : "other");
    }
    EXPECT_EQ(sequence, (std::vector<std::string>{"first", "clear", "newest", "clear"}));
}

// Sources in development hosts that run a scenario meanwhile: each scenario makes its
// sources, writes a file to say so, and waits for the test's file before its pictures.
std::string Scenario(const Json &steps) {
    return Json{{"plugins", Json::array({"Vandrel.dll"})}, {"steps", steps}}.dump();
}

Json Create(const char *name, int msgtype) {
    return {{"op", "create"},
            {"name", name},
            {"class", "PlayerStatusSource"},
            {"data", {{"msgtype", msgtype}, {"fontSize", 28}}}};
}

// The scenario's signal that it is ready, and its wait for the test's.
Json Signal(const Scratch &scratch, const wchar_t *name) {
    return {{"op", "writeFile"}, {"path", scratch.Step(name)}, {"text", ""}};
}
Json Await(const Scratch &scratch, const wchar_t *name) {
    return {{"op", "waitFile"}, {"path", scratch.Step(name)}, {"ms", 60000}};
}
Json Frame() { return {{"op", "frames"}, {"count", 1}, {"seconds", 0.033}}; }
Json Picture(const Scratch &scratch, const char *source, const wchar_t *name) {
    return {{"op", "texturePng"}, {"source", source}, {"path", scratch.Step(name)}};
}
Json HostSend(const char *message, const char *member, const Json &value) {
    return {{"op", "send"},
            {"window", message == std::string("settext") ? "title" : "pos"},
            {"message", message},
            {member, value}};
}

bool WaitForFile(const std::wstring &path) {
    return PumpUntil([&] { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }, 60000);
}
void Touch(const Scratch &scratch, const wchar_t *name) { scratch.Write(name, ""); }

// Two pictures of the host with the same bytes.
void ExpectSamePicture(const Scratch &scratch, const wchar_t *sent, const wchar_t *direct) {
    const std::string a = ReadWholeFile(scratch.Path(sent)), b = ReadWholeFile(scratch.Path(direct));
    EXPECT_FALSE(a.empty()) << Narrow(sent);
    EXPECT_TRUE(a == b) << Narrow(sent) << " differs from " << Narrow(direct);
}

int FirstTextureWidth(const DevhostRun &run) {
    const nlohmann::json *texture = run.First("CreateTexture");
    return texture ? (*texture)["cx"].get<int>() : -1;
}

TEST(VandrelSendToHost, AChineseTitleShowsAsTheSameTextSentInTheHost) {
    Scratch scratch;
    const std::wstring title = L"晚风 · 第 3 首 Évening";
    DevhostProcess host(Scenario(
        Json::array({Create("t", 0), Signal(scratch, L"ready"), Await(scratch, L"go"), Frame(),
                     Picture(scratch, "t", L"sent.png"), HostSend("settext", "text", "other"), Frame(),
                     HostSend("settext", "text", Narrow(title)), Frame(), Picture(scratch, "t", L"direct.png")})));
    ASSERT_TRUE(WaitForFile(scratch.Path(L"ready")));
    const SendRun run = RunSend({L"title", title});  // the only host: no --pid needed
    EXPECT_EQ(run.status, 0) << run.err;
    // Requests of a wrong form from another process are refused and change nothing
    // (the picture after them is still that of the title).
    const HWND window = FindStatusWindowOf(STATUS_WINDOW_TITLE, host.Pid());
    const std::wstring overCap(STATUS_TEXT_MAX_CHARS + 1, L'x');
    EXPECT_FALSE(CopyStatusText(window, overCap.c_str()));
    EXPECT_FALSE(SendStatusCopyData(window, STATUS_COPY_TEXT, "abc", 3));
    EXPECT_FALSE(SendStatusCopyData(window, STATUS_COPY_POSITION, "abcdefgh", 8));
    Touch(scratch, L"go");
    const DevhostRun hosted = host.Finish();
    ASSERT_EQ(hosted.status, 0) << hosted.errors;
    EXPECT_GT(FirstTextureWidth(hosted), 32);
    ExpectSamePicture(scratch, L"sent.png", L"direct.png");
}

// A relative lyrics path is sent in full (the host's folder is another one), and each
// position shows the line that the same position sent in the host shows.
TEST(VandrelSendToHost, ALyricsFileAndPositionsShowTheirLines) {
    Scratch scratch;
    const std::wstring testdata = ThisFolder() + L"testdata\\";
    DevhostProcess host(Scenario(Json::array(
        {Create("p", 1), Signal(scratch, L"ready"), Await(scratch, L"go1"), Frame(),
         Picture(scratch, "p", L"sent1.png"), Signal(scratch, L"shown1"), Await(scratch, L"go2"), Frame(),
         Picture(scratch, "p", L"sent2.png"), HostSend("loadcues", "path", Narrow(testdata + L"sample.lrc")),
         HostSend("position", "ms", 1001), Frame(), Picture(scratch, "p", L"direct1.png"),
         HostSend("position", "ms", 5300), Frame(), Picture(scratch, "p", L"direct2.png")})));
    ASSERT_TRUE(WaitForFile(scratch.Path(L"ready")));
    for (const std::vector<std::wstring> &arguments :
         {std::vector<std::wstring>{L"lyrics", L"sample.lrc"}, std::vector<std::wstring>{L"position", L"1001"}}) {
        const SendRun run = RunSend(arguments, testdata);
        EXPECT_EQ(run.status, 0) << run.err;
    }
    Touch(scratch, L"go1");
    ASSERT_TRUE(WaitForFile(scratch.Path(L"shown1")));
    const SendRun run = RunSend({L"position", L"5300"});
    EXPECT_EQ(run.status, 0) << run.err;
    Touch(scratch, L"go2");
    const DevhostRun hosted = host.Finish();
    ASSERT_EQ(hosted.status, 0) << hosted.errors;
    EXPECT_EQ(hosted.All("AppWarning").size(), 0u);  // the file loaded
    ExpectSamePicture(scratch, L"sent1.png", L"direct1.png");
    ExpectSamePicture(scratch, L"sent2.png", L"direct2.png");
    EXPECT_NE(ReadWholeFile(scratch.Path(L"sent1.png")), ReadWholeFile(scratch.Path(L"sent2.png")));
}

// With two hosts, --pid picks one; without it the tool lists both and sends nothing.
TEST(VandrelSendToHost, PidPicksOneOfTwoHosts) {
    Scratch scratch;
    const auto scenario = [&](const wchar_t *ready, const wchar_t *go) {
        return Scenario(Json::array({Create("t", 0), Signal(scratch, ready), Await(scratch, go), Frame()}));
    };
    DevhostProcess first(scenario(L"ready1", L"go1")), second(scenario(L"ready2", L"go2"));
    ASSERT_TRUE(WaitForFile(scratch.Path(L"ready1")) && WaitForFile(scratch.Path(L"ready2")));
    const DWORD low = std::min(first.Pid(), second.Pid()), high = std::max(first.Pid(), second.Pid());
    const SendRun both = RunSend({L"title", L"for nobody"});
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(both.err, "vandrel-send: status windows in 2 processes; choose one with --pid:\n  pid " +
                            std::to_string(low) + ": title window\n  pid " + std::to_string(high) + ": title window\n");
    const SendRun picked = RunSend({L"--pid", std::to_wstring(second.Pid()), L"title", L"for the second"});
    EXPECT_EQ(picked.status, 0) << picked.err;
    Touch(scratch, L"go1");
    Touch(scratch, L"go2");
    const DevhostRun one = first.Finish(), two = second.Finish();
    ASSERT_EQ(one.status, 0) << one.errors;
    ASSERT_EQ(two.status, 0) << two.errors;
    EXPECT_EQ(FirstTextureWidth(one), 32);  // nothing shown
    EXPECT_GT(FirstTextureWidth(two), 32);
}

// `play` reports by the clock from --from: the line of a cue shows within one report
// interval of the moment its time comes, and not before. Moments count from the tool's
// line saying that it plays, written just before its clock starts. At its end it
// clears the lyrics: the source shows what it showed before anything was sent.
TEST(VandrelSendToHost, PlayReachesTheLineOfTheMoment) {
    Scratch scratch;
    const std::wstring lrc = scratch.Write(L"早 晚.lrc", "[00:01.00]早 Early\n[00:01.75]晚 Later\n");
    DevhostProcess host(Scenario(Json::array({Create("p", 1),
                                              Frame(),
                                              Picture(scratch, "p", L"empty.png"),
                                              Signal(scratch, L"ready"),
                                              Await(scratch, L"before"),
                                              Frame(),
                                              Picture(scratch, "p", L"before.png"),
                                              Await(scratch, L"after"),
                                              Frame(),
                                              Picture(scratch, "p", L"after.png"),
                                              HostSend("loadcues", "path", Narrow(lrc)),
                                              HostSend("position", "ms", 1101),
                                              Frame(),
                                              Picture(scratch, "p", L"early.png"),
                                              HostSend("position", "ms", 1800),
                                              Frame(),
                                              Picture(scratch, "p", L"later.png"),
                                              Await(scratch, L"done"),
                                              Frame(),
                                              Picture(scratch, "p", L"ended.png")})));
    ASSERT_TRUE(WaitForFile(scratch.Path(L"ready")));
    // From 1100 ms: "Early" at once; the position passes 1750 ms 650 ms in, and the
    // report after it, 700 ms in, shows "Later" (with reports 200 or 300 ms apart, say,
    // it would come later).
    SendProcess play({L"play", lrc, L"--from", L"1100"});
    ASSERT_TRUE(play.WaitForOutput("(Ctrl+C stops)\n", 30000));
    const auto started = std::chrono::steady_clock::now();
    const auto touchAt = [&](int ms, const wchar_t *name) {
        std::this_thread::sleep_until(started + std::chrono::milliseconds(ms));
        Touch(scratch, name);
    };
    touchAt(650 - 90, L"before");
    touchAt(700 + 40, L"after");
    // It ends by itself at the last cue's time and 5 s.
    const SendRun run = play.Finish(10000);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(5650 - 50));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "vandrel-send: playing " + Narrow(lrc) + " from 1100 ms to 6750 ms (Ctrl+C stops)\n");
    Touch(scratch, L"done");
    const DevhostRun hosted = host.Finish();
    ASSERT_EQ(hosted.status, 0) << hosted.errors;
    ExpectSamePicture(scratch, L"before.png", L"early.png");
    ExpectSamePicture(scratch, L"after.png", L"later.png");
    ExpectSamePicture(scratch, L"ended.png", L"empty.png");
    EXPECT_NE(ReadWholeFile(scratch.Path(L"later.png")), ReadWholeFile(scratch.Path(L"empty.png")));
}

// A newer play whose file does not load still takes over at a track change: the older
// one stops at once, and the lyrics are cleared rather than left to the older song.
// The older one was given a title with no title source in the host: it said so once
// and played the lyrics anyway.
TEST(VandrelSendToHost, ANewerPlayThatCannotPlayStillTakesOverAndClearsTheLyrics) {
    Scratch scratch;
    const std::wstring lrc = scratch.Write(L"old.lrc", "[00:00.00]Old song\n[00:30.00]Its end\n");
    const std::wstring missing = scratch.Path(L"new song.lrc");
    DevhostProcess host(Scenario(Json::array(
        {Create("p", 1), Frame(), Picture(scratch, "p", L"empty.png"), Signal(scratch, L"ready"),
         Await(scratch, L"playing"), Frame(), Picture(scratch, "p", L"playing.png"), Signal(scratch, L"pictured"),
         Await(scratch, L"taken"), Frame(), Picture(scratch, "p", L"taken.png")})));
    ASSERT_TRUE(WaitForFile(scratch.Path(L"ready")));
    SendProcess older({L"play", lrc, L"--from", L"1000", L"--title", L"Old title"});
    ASSERT_TRUE(older.WaitForOutput("(Ctrl+C stops)\n", 30000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Touch(scratch, L"playing");
    ASSERT_TRUE(WaitForFile(scratch.Path(L"pictured")));
    const SendRun newer = RunSend({L"play", missing});
    EXPECT_EQ(newer.status, 2);
    EXPECT_EQ(newer.err, "vandrel-send: " + Narrow(missing) + ": cannot open\n");
    const auto start = std::chrono::steady_clock::now();
    const SendRun stopped = older.Finish(5000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));  // at once, not at 35 s
    EXPECT_EQ(stopped.status, 0) << stopped.err;
    EXPECT_EQ(stopped.err, "vandrel-send: process " + std::to_string(host.Pid()) +
                               " has no title window (no source shows the title); the lyrics play without the title\n");
    const std::string stoppedLine =
        "vandrel-send: stopped: a newer play reports to the time window playerpos" + std::to_string(host.Pid()) + "\n";
    EXPECT_EQ(stopped.out.substr(stopped.out.size() - std::min(stopped.out.size(), stoppedLine.size())), stoppedLine);
    Touch(scratch, L"taken");
    const DevhostRun hosted = host.Finish();
    ASSERT_EQ(hosted.status, 0) << hosted.errors;
    EXPECT_NE(ReadWholeFile(scratch.Path(L"playing.png")), ReadWholeFile(scratch.Path(L"empty.png")));
    ExpectSamePicture(scratch, L"taken.png", L"empty.png");
}

// A settings reload (OK in the dialog) makes the source a new window with an empty cue
// list: `play` finds it, sends the path again and goes on, so the line shows again.
// Only the host's end ends it, with exit status 1.
TEST(VandrelSendToHost, PlayFollowsTheSourceThroughASettingsReloadUntilTheHostEnds) {
    Scratch scratch;
    const std::wstring lrc = scratch.Write(L"song.lrc", "[00:00.00]First line\n[00:30.00]Its end\n");
    DevhostProcess host(Scenario(Json::array({Create("p", 1),
                                              Frame(),
                                              Picture(scratch, "p", L"empty.png"),
                                              Signal(scratch, L"ready"),
                                              Await(scratch, L"playing"),
                                              Frame(),
                                              Picture(scratch, "p", L"before.png"),
                                              {{"op", "reload"}, {"source", "p"}},
                                              Signal(scratch, L"reloaded"),
                                              Await(scratch, L"again"),
                                              Frame(),
                                              Picture(scratch, "p", L"after.png"),
                                              HostSend("loadcues", "path", Narrow(lrc)),
                                              HostSend("position", "ms", 1000),
                                              Frame(),
                                              Picture(scratch, "p", L"direct.png")})));
    ASSERT_TRUE(WaitForFile(scratch.Path(L"ready")));
    SendProcess play({L"play", lrc, L"--from", L"1000"});
    ASSERT_TRUE(play.WaitForOutput("(Ctrl+C stops)\n", 30000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Touch(scratch, L"playing");
    ASSERT_TRUE(WaitForFile(scratch.Path(L"reloaded")));
    const std::string window = "the time window playerpos" + std::to_string(host.Pid());
    ASSERT_TRUE(play.WaitForOutput(window + " is a new one: sent " + Narrow(lrc) + " again\n", 5000));
    Touch(scratch, L"again");
    const DevhostRun hosted = host.Finish();
    ASSERT_EQ(hosted.status, 0) << hosted.errors;
    const SendRun run = play.Finish(5000);
    EXPECT_EQ(run.status, 1);
    const std::string ended =
        "vandrel-send: the host process " + std::to_string(host.Pid()) + " has ended; the position ";
    EXPECT_EQ(run.err.substr(0, ended.size()), ended) << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - std::min<size_t>(run.err.size(), 19)), " was not delivered\n");
    EXPECT_EQ(run.out.find("vandrel-send: playing " + Narrow(lrc) + " from 1000 ms to 35000 ms (Ctrl+C stops)\n"), 0u)
        << run.out;
    ExpectSamePicture(scratch, L"before.png", L"direct.png");
    ExpectSamePicture(scratch, L"after.png", L"direct.png");
    EXPECT_NE(ReadWholeFile(scratch.Path(L"direct.png")), ReadWholeFile(scratch.Path(L"empty.png")));
}

}  // namespace
