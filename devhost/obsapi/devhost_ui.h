// Development-host services for dialogs and their tests: the host's main window, GDI+,
// the message boxes shown so far, the colour control's test hook and a log of the
// writes into settings elements.
#pragma once

#include "host/obsapi.h"

// Starts GDI+ for the process (once; later calls do nothing), as the host does.
OBSAPI bool DevStartGdiplus();

// Creates the host's main window (hidden unless `show`) and makes it the one
// GetMainWindowHandle returns. Returns the window.
OBSAPI HWND DevCreateMainWindow(bool show);

// Message boxes: every OBSMessageBox call is kept (and traced); a real box is shown
// only after DevShowMessageBoxes(true), for a person at a display.
struct DevMessageBoxCall {
    HWND owner;
    CTSTR text;
    CTSTR caption;  // null when none was given
    UINT type;
};
OBSAPI void DevShowMessageBoxes(bool show);
OBSAPI unsigned DevMessageBoxCount();
OBSAPI bool DevGetMessageBox(unsigned index, DevMessageBoxCall *out);
OBSAPI void DevClearMessageBoxes();

// The colour control notifies its parent with WM_COMMAND (control id, this code).
#define DEV_CCN_CHANGED 0x0501
// Sent to a colour control (lParam: a colour word 0xRRGGBB), it acts as if the user
// had picked that colour in the chooser: stores it and notifies the parent.
#define DEV_CCM_PICK (WM_USER + 0x51)

// Log of element writes (SetInt/SetFloat/SetString on any element), for tests that
// check what was written and in which order. Starting clears it.
OBSAPI void DevRecordElementWrites(bool on);
// The writes as a JSON array of [element name, key, value] (value: integer, number
// or string); returns the length needed (excluding the NUL).
OBSAPI size_t DevElementWritesJson(char *buffer, size_t bufferSize);
