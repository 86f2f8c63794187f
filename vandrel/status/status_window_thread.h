// The thread that every status window of the module lives on. Whatever thread
// creates, reloads or destroys a source, its window is made and destroyed on this
// thread, which does nothing but dispatch the windows' messages: a player's
// synchronous send is always answered, a lyrics file is read off the host's threads,
// and no window outlives the module.
//
// The thread starts when the first window is needed and ends, with every window
// destroyed and every class of the module unregistered, when the last window is
// released or at EndStatusWindows, and at nothing another program sends. Should it end
// for any other reason, the next window made (a reload, a new source) starts a new
// one. It holds a reference to the module while it runs, so the module cannot be
// unloaded under it.
#pragma once

#include <windows.h>

#include "vandrel/status/status_target.h"

// Destroys `previous` (when not null) and creates the status window of `source` under
// `className` and `title`, both on the window thread; waits for both. Returns the new
// window, or null when none could be made (the thread could not start, or creation
// failed).
HWND ReplaceStatusWindow(HWND previous, StatusTarget *source, const wchar_t *className, const wchar_t *title);

// Cuts `window` off from its source and destroys it on the window thread; waits for
// it. When no status window is left the thread ends. A window that is gone already, or
// null, only counts for the ending.
void ReleaseStatusWindow(HWND window);

// Destroys every status window, unregisters the module's classes and ends the thread
// (the plug-in is being unloaded). Sources still alive keep a handle that no longer
// names a window; a later reload starts the thread again.
void EndStatusWindows();

// The window thread's id, 0 while it does not run (for tests).
DWORD StatusWindowThreadId();

// Unregisters the module's window classes; for process detach, when no window of
// them can exist any more.
void UnregisterStatusWindowClasses();
