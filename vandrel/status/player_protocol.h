// How a player plug-in in the host process talks to Vandrel's status text sources.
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
// bits. Shows the line of the first cue that lies 1 to 499 ms before it. Result 0.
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

// The status window of `kind` in the calling process, or null when there is none.
inline HWND FindStatusWindow(int kind) {
    wchar_t name[STATUS_WINDOW_CLASS_CHARS];
    DWORD self = GetCurrentProcessId();
    FormatStatusWindowClass(kind, self, name);
    if (!name[0]) return nullptr;
    for (HWND window = FindWindowExW(nullptr, nullptr, name, STATUS_WINDOW_TITLE_TEXT); window;
         window = FindWindowExW(nullptr, window, name, STATUS_WINDOW_TITLE_TEXT)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == self) return window;
    }
    return nullptr;
}

inline LRESULT SendStatusText(HWND window, const wchar_t *text) {
    return SendMessageW(window, SSM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L""));
}

inline LRESULT SendTimedTextPath(HWND window, const wchar_t *path) {
    return SendMessageW(window, SSM_LOADCUES, 0, reinterpret_cast<LPARAM>(path ? path : L""));
}

inline LRESULT SendPlaybackPosition(HWND window, int32_t positionMs) {
    return SendMessageW(window, SSM_POSITION, 0, static_cast<LPARAM>(static_cast<uint32_t>(positionMs)));
}
