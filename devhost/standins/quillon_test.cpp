// The stand-in player against status windows of our own: what it sends, to which
// window, and that it finds a replaced window again and stops cleanly.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "host/plugin.h"
#include "sdk/player_protocol.h"
#include "testing/temp_files.h"
#include "win32/module_folder.h"

namespace {

struct Received {
    HWND window;
    UINT message;
    std::wstring text;  // SSM_SETTEXT, SSM_LOADCUES
    int32_t position;   // SSM_POSITION
};
std::vector<Received> received;

LRESULT CALLBACK FakeStatusProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == SSM_SETTEXT || message == SSM_LOADCUES) {
        received.push_back({window, message, reinterpret_cast<const wchar_t *>(lParam), 0});
        return 0;
    }
    if (message == SSM_POSITION) {
        received.push_back({window, message, L"", static_cast<int32_t>(static_cast<uint32_t>(lParam))});
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND CreateStatusWindow(int kind) {
    wchar_t name[STATUS_WINDOW_CLASS_CHARS];
    FormatStatusWindowClass(kind, GetCurrentProcessId(), name);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = FakeStatusProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = name;
    RegisterClassW(&windowClass);  // fails harmlessly when registered already
    return CreateWindowExW(0, name, STATUS_WINDOW_TITLE_TEXT, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// Dispatches this thread's messages until `done` holds or `ms` pass.
template <typename Done>
bool PumpUntil(Done done, ULONGLONG ms = 5000) {
    ULONGLONG deadline = GetTickCount64() + ms;
    while (!done()) {
        if (GetTickCount64() > deadline) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    return true;
}

std::vector<const Received *> SentTo(HWND window) {
    std::vector<const Received *> list;
    for (const Received &r : received)
        if (r.window == window) list.push_back(&r);
    return list;
}

std::wstring PlayerFolder() { return ModuleFolder() + L"plugins\\Quillon\\"; }

// The player's four libraries, loaded in order, and freed in reverse.
struct LoadedPlayer {
    LoadedPlayer() {
        const wchar_t *files[4] = {L"libgcc_s_seh-1.dll", L"libvlccore.dll", L"libvlc.dll", L"Quillon.dll"};
        for (int i = 0; i < 4; ++i) libraries[i] = LoadLibraryW((PlayerFolder() + files[i]).c_str());
    }
    ~LoadedPlayer() {
        for (int i = 3; i >= 0; --i)
            if (libraries[i]) FreeLibrary(libraries[i]);
    }
    bool Loaded() const { return libraries[3] != nullptr; }
    HMODULE libraries[4] = {};
};

std::vector<int32_t> PositionsSentTo(HWND window) {
    std::vector<int32_t> positions;
    for (const Received *r : SentTo(window))
        if (r->message == SSM_POSITION) positions.push_back(r->position);
    return positions;
}

TEST(StandinPlayer, PlaysTheSongIntoTheStatusWindowsAndFindsReplacedOnes) {
    SetEnvironmentVariableW(L"QUILLON_CLOCK", L"fixed");
    const std::wstring folder = PlayerFolder();
    // Without its media library loaded first, the player does not load at all.
    ASSERT_EQ(LoadLibraryW((folder + L"Quillon.dll").c_str()), nullptr);
    HMODULE libraries[4] = {};
    const wchar_t *files[4] = {L"libgcc_s_seh-1.dll", L"libvlccore.dll", L"libvlc.dll", L"Quillon.dll"};
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(libraries[i] = LoadLibraryW((folder + files[i]).c_str())) << i;
    auto load = FindEntryPoint<LOADPLUGINPROC>(libraries[3], "LoadPlugin");
    auto unload = FindEntryPoint<UNLOADPLUGINPROC>(libraries[3], "UnloadPlugin");

    HWND title = CreateStatusWindow(STATUS_WINDOW_TITLE);
    HWND position = CreateStatusWindow(STATUS_WINDOW_POSITION);
    ASSERT_TRUE(title && position);
    ASSERT_TRUE(load());
    ASSERT_TRUE(PumpUntil([&] { return SentTo(position).size() >= 6; }));

    auto toTitle = SentTo(title);
    ASSERT_EQ(toTitle.size(), 1u);
    EXPECT_EQ(toTitle[0]->message, SSM_SETTEXT);
    EXPECT_EQ(toTitle[0]->text, L"河畔的灯 · Lanterns by the River");
    auto toPosition = SentTo(position);
    ASSERT_EQ(toPosition[0]->message, SSM_LOADCUES);
    EXPECT_EQ(toPosition[0]->text, folder + L"song.lrc");
    EXPECT_NE(GetFileAttributesW(toPosition[0]->text.c_str()), INVALID_FILE_ATTRIBUTES);
    for (size_t i = 1; i < toPosition.size(); ++i) {
        EXPECT_EQ(toPosition[i]->message, SSM_POSITION);
        EXPECT_EQ(toPosition[i]->position, int32_t(100 * (i - 1)));
    }

    // A source reload replaces its window: the new one gets the lyrics again first.
    DestroyWindow(position);
    HWND replaced = CreateStatusWindow(STATUS_WINDOW_POSITION);
    ASSERT_TRUE(PumpUntil([&] { return SentTo(replaced).size() >= 2; }));
    auto toReplaced = SentTo(replaced);
    EXPECT_EQ(toReplaced[0]->message, SSM_LOADCUES);
    EXPECT_EQ(toReplaced[1]->message, SSM_POSITION);
    EXPECT_GT(toReplaced[1]->position, toPosition.back()->position);
    EXPECT_EQ(SentTo(title).size(), 1u);  // the title window stayed, nothing resent

    // UnloadPlugin joins the thread even while it waits on a message to this thread.
    unload();
    size_t count = received.size();
    PumpUntil([] { return false; }, 400);  // four report intervals would show a late one
    EXPECT_EQ(received.size(), count);

    DestroyWindow(title);
    DestroyWindow(replaced);
    for (int i = 3; i >= 0; --i) FreeLibrary(libraries[i]);
    SetEnvironmentVariableW(L"QUILLON_CLOCK", nullptr);
}

// Paced, the song moves only as far as the play_to file lets it, and each report is
// marked by its file: what the demo relies on for the same frames on every run.
TEST(StandinPlayer, PacedClockReportsOnlyAsFarAsItIsLet) {
    ScratchFolder pace(L"quillon-pace-");
    SetEnvironmentVariableW(L"QUILLON_CLOCK", L"fixed");
    SetEnvironmentVariableW(L"QUILLON_PACE", pace.Path(L"").c_str());
    received.clear();
    LoadedPlayer player;
    ASSERT_TRUE(player.Loaded());
    auto load = FindEntryPoint<LOADPLUGINPROC>(player.libraries[3], "LoadPlugin");
    auto unload = FindEntryPoint<UNLOADPLUGINPROC>(player.libraries[3], "UnloadPlugin");
    HWND title = CreateStatusWindow(STATUS_WINDOW_TITLE);
    HWND position = CreateStatusWindow(STATUS_WINDOW_POSITION);
    ASSERT_TRUE(title && position);
    ASSERT_TRUE(load());

    auto reported = [&](const wchar_t *at) {
        return PumpUntil([&] { return GetFileAttributesW(pace.Path(at).c_str()) != INVALID_FILE_ATTRIBUTES; });
    };
    PumpUntil([] { return false; }, 300);  // three report intervals without a play_to
    EXPECT_TRUE(received.empty());

    pace.Write(L"play_to", "300");
    ASSERT_TRUE(reported(L"at_300"));
    PumpUntil([] { return false; }, 300);  // nothing beyond it meanwhile
    EXPECT_EQ(PositionsSentTo(position), (std::vector<int32_t>{0, 100, 200, 300}));
    EXPECT_EQ(GetFileAttributesW(pace.Path(L"at_400").c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_EQ(SentTo(title).size(), 1u);
    ASSERT_FALSE(SentTo(position).empty());
    EXPECT_EQ(SentTo(position)[0]->message, SSM_LOADCUES);  // the lyrics before the first position

    pace.Write(L"play_to", "500");
    ASSERT_TRUE(reported(L"at_500"));
    EXPECT_EQ(PositionsSentTo(position), (std::vector<int32_t>{0, 100, 200, 300, 400, 500}));

    unload();  // ends the wait for a play_to that never comes
    DestroyWindow(title);
    DestroyWindow(position);
    SetEnvironmentVariableW(L"QUILLON_PACE", nullptr);
    SetEnvironmentVariableW(L"QUILLON_CLOCK", nullptr);
}

}  // namespace
