// The status window of a PlayerStatusSource: a hidden top-level window that the player
// plug-in finds by class name and sends the messages of player_protocol.h to.
#pragma once

#include <windows.h>

#include <string>

#include "host/obsapi.h"
#include "vandrel/status/status_target.h"

// Registers the window class (an existing class of the name is used as it is) and
// creates the hidden window on the calling thread, recorded in the library's own table
// as the window of `source` (its user data names `source` too, for readers; the
// handlers never take it from there). Null when no window could be made. Sources do not call it themselves: their
// windows are made on the module's window thread (status_window_thread.h).
HWND CreateStatusWindow(StatusTarget *source, CTSTR className, CTSTR title);

LRESULT CALLBACK StatusWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Whether `window` is a window of the status window class (a live one: a handle whose
// window is gone answers false).
bool IsStatusWindow(HWND window);

// Cuts the window off from its source: once this returns, no message reaches the
// source through it and none is being handled for it. Any handle may be given, a
// window that is gone included.
void DetachStatusWindow(HWND window);

// The clock that the failed-load warnings count their minutes by, in milliseconds;
// null gives GetTickCount64 back. Each source tells at most ten failed loads a minute,
// then one line saying that the rest of that minute's are not told.
using StatusWindowClock = unsigned long long (*)();
void SetStatusWindowClock(StatusWindowClock clock);

// Copies the NUL-terminated UTF-16 text at `address` in this process, at most
// `maxChars` characters. False, with `out` empty, when the address is null, part of
// the text cannot be read, or no NUL comes within `maxChars` characters.
bool CopyCallerText(LPARAM address, size_t maxChars, std::wstring &out);
