// Stand-in "Quillon.dll": the player plug-in that Ostrim loads. It imports the
// stand-in libvlc.dll, so it loads only when that library is loaded already (as Ostrim
// does, from plugins\Quillon), and it logs each of its entry calls.
//
// LoadPlugin starts a playback thread that "plays" a 20-second song over and over:
// it sends the song's title to the title status window, hands the position status
// window the song's timed lyrics (song.lrc beside this library) and reports the
// playback position to it every 100 ms. A window that vanishes (its source reloaded)
// is looked up again and told everything again. UnloadPlugin stops and joins the
// thread.
//
// Environment, for the development host and its tests:
//   QUILLON_STANDIN_LOG     file that receives the log lines (entry calls, and each
//                           time a status window is found and told the title or lyrics)
//   QUILLON_CLOCK=fixed     each report advances the song by exactly 100 ms, however
//                           long the report took (default: real elapsed time)
//   QUILLON_PACE=FOLDER     with the fixed clock, the song moves only as far as the
//                           host lets it: the position P is reported once FOLDER\play_to
//                           holds a number of ms not below P, and the report is then
//                           marked by the empty file FOLDER\at_P (the demo waits for
//                           it, so its frames show the same positions on every run)
//   QUILLON_LOADPLUGIN=0    LoadPlugin answers false and starts nothing
//
// Built twice: as the complete player, and with QUILLON_WITHOUT_ON_STOP_STREAM as a
// player that lacks "OnStopStream".
#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "devhost/standins/standin_libraries.h"
#include "devhost/standins/standin_log.h"
#include "host/plugin.h"
#include "sdk/player_protocol.h"
#include "win32/handle_owner.h"
#include "win32/module_folder.h"

namespace {

const char kLogName[] = "Quillon.dll";
const wchar_t kPluginName[] = L"Quillon 播放器 (stand-in)";
const wchar_t kPluginDescription[] = L"Quillon stand-in player: plays a 20-second demo song with timed lyrics";
const wchar_t kSongTitle[] = L"河畔的灯 · Lanterns by the River";
constexpr int32_t kSongLengthMs = 20000;
constexpr DWORD kReportIntervalMs = 100;

HandleOwner stopEvent, playbackThread;

bool EnvironmentIs(const wchar_t *name, const wchar_t *value) {
    wchar_t got[32];
    DWORD length = GetEnvironmentVariableW(name, got, 32);
    return length > 0 && length < 32 && lstrcmpiW(got, value) == 0;
}

// The folder of QUILLON_PACE with a closing backslash, or empty when the song is not paced.
std::wstring PaceFolder() {
    wchar_t folder[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"QUILLON_PACE", folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    std::wstring path(folder, length);
    if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
    return path;
}

// The number of ms in FOLDER\play_to, or -1 while it holds none (not written yet, or
// being written).
int64_t PlayTo(const std::wstring &folder) {
    HandleOwner file(CreateFileW((folder + L"play_to").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return -1;
    char text[24] = {};
    DWORD read = 0;
    if (!ReadFile(file.get(), text, sizeof text - 1, &read, nullptr) || read == 0) return -1;
    int64_t ms = 0;
    for (DWORD i = 0; i < read && text[i] >= '0' && text[i] <= '9'; ++i) ms = ms * 10 + (text[i] - '0');
    return ms;
}

// Waits until the host lets the song reach `position`; false once the player stops.
bool WaitUntilAllowed(const std::wstring &folder, int64_t position, int64_t &allowed) {
    while (allowed < position) {
        int64_t ms = PlayTo(folder);
        if (ms > allowed) allowed = ms;  // a file read while being written holds less, never more
        if (allowed >= position) break;
        if (WaitForSingleObject(stopEvent.get(), 5) != WAIT_TIMEOUT) return false;
    }
    return true;
}

void MarkReported(const std::wstring &folder, int64_t position) {
    HandleOwner file(CreateFileW((folder + L"at_" + std::to_wstring(position)).c_str(), GENERIC_WRITE, 0, nullptr,
                                 CREATE_ALWAYS, 0, nullptr));
}

// song.lrc beside this library.
std::wstring LyricsPath() { return ModuleFolder(ModuleAt(reinterpret_cast<const void *>(&LyricsPath))) + L"song.lrc"; }

DWORD WINAPI Play(void *) {
    const std::wstring lyrics = LyricsPath();
    const bool fixedClock = EnvironmentIs(L"QUILLON_CLOCK", L"fixed");
    const std::wstring pace = fixedClock ? PaceFolder() : std::wstring();
    const ULONGLONG start = GetTickCount64();
    uint64_t reports = 0;
    int64_t allowed = -1;
    HWND titleWindow = nullptr, positionWindow = nullptr;
    do {
        const int64_t due = static_cast<int64_t>(reports * kReportIntervalMs);
        if (!pace.empty() && !WaitUntilAllowed(pace, due, allowed)) break;
        if (!titleWindow || !IsWindow(titleWindow)) {
            titleWindow = FindStatusWindow(STATUS_WINDOW_TITLE);
            if (titleWindow) {
                StandinLog(kLogName, "title window found");
                SendStatusText(titleWindow, kSongTitle);
            }
        }
        if (!positionWindow || !IsWindow(positionWindow)) {
            positionWindow = FindStatusWindow(STATUS_WINDOW_POSITION);
            if (positionWindow) {
                StandinLog(kLogName, "time window found");
                SendTimedTextPath(positionWindow, lyrics.c_str());
            }
        }
        uint64_t elapsed = fixedClock ? reports * kReportIntervalMs : GetTickCount64() - start;
        if (positionWindow) SendPlaybackPosition(positionWindow, static_cast<int32_t>(elapsed % kSongLengthMs));
        if (!pace.empty()) MarkReported(pace, due);
        ++reports;
    } while (WaitForSingleObject(stopEvent.get(), pace.empty() ? kReportIntervalMs : 0) == WAIT_TIMEOUT);
    return 0;
}

// Waits for the playback thread while answering messages sent to this thread's
// windows: the thread may be inside a SendMessage to a status window of ours.
void JoinPlayback() {
    HANDLE thread = playbackThread.get();
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

// QUILLON_THROW=1: every entry point throws after it logged its call, as a player
// that fails with a C++ exception would.
void ThrowIfAsked() {
    if (EnvironmentIs(L"QUILLON_THROW", L"1")) throw std::runtime_error("Quillon stand-in: failing as asked");
}

}  // namespace

STANDIN_LIBRARY_ENTRY("Quillon.dll")

PLUGIN_EXPORT bool LoadPlugin() {
    StandinLog(kLogName, "LoadPlugin");
    ThrowIfAsked();
    if (StandinMediaLevel() != 7 || EnvironmentIs(L"QUILLON_LOADPLUGIN", L"0")) return false;
    if (playbackThread) return true;
    stopEvent.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stopEvent) return false;
    playbackThread.reset(CreateThread(nullptr, 0, Play, nullptr, 0, nullptr));
    return static_cast<bool>(playbackThread);
}

PLUGIN_EXPORT void UnloadPlugin() {
    StandinLog(kLogName, "UnloadPlugin");
    ThrowIfAsked();
    if (!playbackThread) return;
    SetEvent(stopEvent.get());
    JoinPlayback();
    playbackThread.reset();
    stopEvent.reset();
}

PLUGIN_EXPORT void OnStartStream() {
    StandinLog(kLogName, "OnStartStream");
    ThrowIfAsked();
}

#ifndef QUILLON_WITHOUT_ON_STOP_STREAM
PLUGIN_EXPORT void OnStopStream() {
    StandinLog(kLogName, "OnStopStream");
    ThrowIfAsked();
}
#endif

PLUGIN_EXPORT CTSTR GetPluginName() {
    StandinLog(kLogName, "GetPluginName");
    ThrowIfAsked();
    return kPluginName;
}

PLUGIN_EXPORT CTSTR GetPluginDescription() {
    StandinLog(kLogName, "GetPluginDescription");
    ThrowIfAsked();
    return kPluginDescription;
}
