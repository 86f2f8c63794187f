// How a player, a plug-in in the host process or a program in another, talks to
// Vandrel's status text sources.
//
// Every source owns a hidden top-level window titled "stop" whose class name is built
// from the kind of status it shows and the host's process id: "playertitle<pid>" for
// the title being played, "playerpos<pid>" for the playback time status. The player
// finds the window of a kind in its own process and sends it one of three messages
// synchronously; string arguments are read only while the message is handled.
//
// The windows live on a thread of the plug-in's own that does nothing but answer them,
// so a send is answered promptly whatever the host's threads are doing; a lyrics file
// is read there while the sender waits.
//
// After the source reloads its settings the window is a new one with an empty text
// and cue list: look it up again and send the timed text path again. Once the plug-in
// is unloaded no window is left, and a send to an old window fails.
//
// From another process: the three messages carry addresses in the sender's memory,
// so a player in another process sends WM_COPYDATA instead (lParam: the address of a
// COPYDATASTRUCT), which the system copies into the host. Each request does exactly
// what the message of the same number does:
//
//   dwData                       cbData and lpData
//   STATUS_COPY_TEXT (1025)      a UTF-16 LE text to show, an even number of bytes;
//                                the text is the cbData / 2 units up to the first NUL,
//                                if any (the NUL is optional), and has at most
//                                STATUS_TEXT_MAX_CHARS characters. cbData 0: the
//                                empty text.
//   STATUS_COPY_CUES (1026)      a UTF-16 LE path of a timed text file, the same way,
//                                at most STATUS_PATH_MAX_CHARS characters. cbData 0:
//                                the empty path (empties the cue list and the text).
//   STATUS_COPY_POSITION (1027)  exactly 4 bytes: the playback position in
//                                milliseconds, a little-endian signed 32-bit value.
//
// The window answers TRUE when it took the request (a timed text file that does not
// load still empties the cue list, and is told in the host's log) and FALSE for
// anything else: an unknown dwData, a position not of 4 bytes, an odd byte count, a
// text or path over its cap, a null lpData with cbData above 0, or a window no longer
// tied to a source; a request refused for any of these changes nothing. A request the
// host ran out of memory for answers FALSE as well and leaves the source as the
// message would (at worst an empty cue list). The window does not lift the system's
// message filter: a process of lower integrity than the host cannot send to it.
//
// Header-only, Win32 only; player authors may copy it into their own project.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cwchar>

// lParam: address of a NUL-terminated UTF-16 text to show. Result 0.
constexpr UINT SSM_SETTEXT = WM_USER + 1;
// lParam: address of a NUL-terminated UTF-16 path of a timed text file (UTF-8, at
// most 2,097,152 bytes); an empty path empties the cue list and the text. Result 0.
constexpr UINT SSM_LOADCUES = WM_USER + 2;
// lParam: playback position in milliseconds, a signed 32-bit value in the low 32
// bits. Shows the line whose time is the latest not after it; a player may report
// positions as often as it likes. Result 0.
constexpr UINT SSM_POSITION = WM_USER + 3;

enum StatusWindowKind : int {
    STATUS_WINDOW_TITLE = 0,     // "playertitle<pid>": the title being played
    STATUS_WINDOW_POSITION = 1,  // "playerpos<pid>": the playback time status
};

constexpr const wchar_t *STATUS_WINDOW_TITLE_TEXT = L"stop";
constexpr size_t STATUS_WINDOW_CLASS_CHARS = 128;

// The window reads string arguments through a bounded copy: a text of more than
// STATUS_TEXT_MAX_CHARS characters, a path of more than STATUS_PATH_MAX_CHARS, a null
// or unreadable address is ignored (the result is still 0).
constexpr size_t STATUS_TEXT_MAX_CHARS = 65536;
constexpr size_t STATUS_PATH_MAX_CHARS = 32767;

// The class name of the status window of `kind` in the process `processId`; the empty
// string for an unknown kind.
inline void FormatStatusWindowClass(int kind, DWORD processId, wchar_t (&name)[STATUS_WINDOW_CLASS_CHARS]) {
    const wchar_t *format = kind == STATUS_WINDOW_TITLE      ? L"playertitle%d"
                            : kind == STATUS_WINDOW_POSITION ? L"playerpos%d"
                                                             : L"";
    swprintf(name, STATUS_WINDOW_CLASS_CHARS, format, static_cast<int>(processId));
}

// The status window of `kind` in the process `processId` (any process), or null when
// there is none.
inline HWND FindStatusWindowOf(int kind, DWORD processId) {
    wchar_t name[STATUS_WINDOW_CLASS_CHARS];
    FormatStatusWindowClass(kind, processId, name);
    if (!name[0]) return nullptr;
    for (HWND window = FindWindowExW(nullptr, nullptr, name, STATUS_WINDOW_TITLE_TEXT); window;
         window = FindWindowExW(nullptr, window, name, STATUS_WINDOW_TITLE_TEXT)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == processId) return window;
    }
    return nullptr;
}

// The status window of `kind` in the calling process, or null when there is none.
inline HWND FindStatusWindow(int kind) { return FindStatusWindowOf(kind, GetCurrentProcessId()); }

inline LRESULT SendStatusText(HWND window, const wchar_t *text) {
    return SendMessageW(window, SSM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L""));
}

inline LRESULT SendTimedTextPath(HWND window, const wchar_t *path) {
    return SendMessageW(window, SSM_LOADCUES, 0, reinterpret_cast<LPARAM>(path ? path : L""));
}

inline LRESULT SendPlaybackPosition(HWND window, int32_t positionMs) {
    return SendMessageW(window, SSM_POSITION, 0, static_cast<LPARAM>(static_cast<uint32_t>(positionMs)));
}

// The WM_COPYDATA requests (dwData), numbered as the messages they stand for.
constexpr ULONG_PTR STATUS_COPY_TEXT = SSM_SETTEXT;       // 1025
constexpr ULONG_PTR STATUS_COPY_CUES = SSM_LOADCUES;      // 1026
constexpr ULONG_PTR STATUS_COPY_POSITION = SSM_POSITION;  // 1027

// Sends one request to a status window of any process with WM_COPYDATA, waiting at
// most `timeoutMs` (and not at all for a window whose thread hangs); true when the
// window answered TRUE.
inline bool SendStatusCopyData(HWND window, ULONG_PTR request, const void *data, DWORD byteCount,
                               UINT timeoutMs = 5000) {
    COPYDATASTRUCT copy{};
    copy.dwData = request;
    copy.cbData = byteCount;
    copy.lpData = const_cast<void *>(data);
    DWORD_PTR answer = FALSE;
    return SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_ABORTIFHUNG, timeoutMs,
                               &answer) &&
           answer == TRUE;
}

// Sends a UTF-16 string without its NUL (null: the empty string); false without
// sending when its byte count does not fit a DWORD.
inline bool SendStatusCopyString(HWND window, ULONG_PTR request, const wchar_t *text, UINT timeoutMs) {
    const size_t units = text ? wcslen(text) : 0;
    if (units > MAXDWORD / sizeof(wchar_t)) return false;
    return SendStatusCopyData(window, request, text, static_cast<DWORD>(units * sizeof(wchar_t)), timeoutMs);
}

// The text to show.
inline bool CopyStatusText(HWND window, const wchar_t *text, UINT timeoutMs = 5000) {
    return SendStatusCopyString(window, STATUS_COPY_TEXT, text, timeoutMs);
}

// The path of a timed text file; the empty path empties the cue list and the text.
inline bool CopyTimedTextPath(HWND window, const wchar_t *path, UINT timeoutMs = 5000) {
    return SendStatusCopyString(window, STATUS_COPY_CUES, path, timeoutMs);
}

// The playback position in milliseconds, sent as 4 bytes, least significant first.
inline bool CopyPlaybackPosition(HWND window, int32_t positionMs, UINT timeoutMs = 5000) {
    const uint32_t bits = static_cast<uint32_t>(positionMs);
    const unsigned char bytes[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                    static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
    return SendStatusCopyData(window, STATUS_COPY_POSITION, bytes, sizeof bytes, timeoutMs);
}
