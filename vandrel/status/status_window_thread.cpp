// The module's status window thread: one thread, started on demand, that owns every
// status window and dispatches their messages. Other threads hand it their requests
// (replace a source's window, release one, end everything) by a synchronous send to a
// message-only control window on it, so a caller waits for the work to be done and
// still answers messages sent to its own windows meanwhile.
//
// Locks: `threadLock` is held for a whole request, start and end included, so requests
// never overlap and the thread cannot end under one. The thread itself never takes it.
// A caller never holds a source's lock or the dispatch lock while it waits
// here, and the thread takes the dispatch lock only to detach a window it destroys,
// so the documented order (dispatch lock, then the source's lock) is kept.
#include "vandrel/status/status_window_thread.h"

#include <mutex>

#include "sdk/player_protocol.h"
#include "vandrel/module_instance.h"
#include "vandrel/status/status_window.h"
#include "win32/exception_fence.h"
#include "win32/handle_owner.h"

namespace {

// Requests to the control window. Each answers the number of status windows left.
const UINT kRequestReplace = WM_APP + 1;  // lParam: ReplaceRequest *
const UINT kRequestRelease = WM_APP + 2;  // wParam: the window to destroy
const UINT kRequestEnd = WM_APP + 3;      // destroys every window and ends the thread

const wchar_t kControlClassName[] = L"VandrelStatusWindowThread";

struct ReplaceRequest {
    HWND previous;
    StatusTarget *source;
    const wchar_t *className;
    const wchar_t *title;
    HWND made;
};

std::mutex threadLock;
HandleOwner thread;  // the three are set together while the thread runs
DWORD threadId = 0;
HWND control = nullptr;

bool IsStatusWindowOfThisThread(HWND window) {
    return IsStatusWindow(window) && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

bool DestroyOnThisThread(HWND window) {
    if (!IsStatusWindowOfThisThread(window)) return false;  // gone already (closed by a sender)
    DetachStatusWindow(window);
    return DestroyWindow(window) != FALSE;
}

BOOL CALLBACK FirstStatusWindow(HWND window, LPARAM found) {
    if (!IsStatusWindowOfThisThread(window)) return TRUE;
    *reinterpret_cast<HWND *>(found) = window;
    return FALSE;
}

BOOL CALLBACK CountStatusWindow(HWND window, LPARAM count) {
    if (IsStatusWindowOfThisThread(window)) ++*reinterpret_cast<LRESULT *>(count);
    return TRUE;
}

LRESULT StatusWindowsLeft() {
    LRESULT count = 0;
    EnumThreadWindows(GetCurrentThreadId(), CountStatusWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

void DestroyEveryStatusWindow() {
    // One at a time: destroying while enumerating is not safe.
    for (;;) {
        HWND window = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), FirstStatusWindow, reinterpret_cast<LPARAM>(&window));
        if (!window || !DestroyOnThisThread(window)) return;
    }
}

LRESULT HandleRequest(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kRequestReplace: {
        auto *request = reinterpret_cast<ReplaceRequest *>(lParam);
        DestroyOnThisThread(request->previous);
        request->made = CreateStatusWindow(request->source, request->className, request->title);
        return StatusWindowsLeft();
    }
    case kRequestRelease: DestroyOnThisThread(reinterpret_cast<HWND>(wParam)); return StatusWindowsLeft();
    case kRequestEnd:
        DestroyEveryStatusWindow();
        PostQuitMessage(0);
        return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Nothing here allocates; the fence is the rule for every procedure all the same.
    // A failure answers "windows left", so the thread keeps running.
    return CallFenced(LRESULT(1), [&] { return HandleRequest(window, message, wParam, lParam); });
}

struct StartInfo {
    HMODULE self;  // the reference the thread gives back as it ends
    HANDLE ready;
    HWND control;
};

DWORD WINAPI RunWindowThread(void *parameter) {
    auto *start = static_cast<StartInfo *>(parameter);
    const HMODULE self = start->self;

    WNDCLASSW wc{};
    wc.lpfnWndProc = ControlProc;
    wc.hInstance = moduleInstance;
    wc.lpszClassName = kControlClassName;
    RegisterClassW(&wc);
    HWND made =
        CreateWindowExW(0, kControlClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, moduleInstance, nullptr);
    start->control = made;
    SetEvent(start->ready);  // `start` belongs to the starter from here on

    if (made) {
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        DestroyEveryStatusWindow();  // none is left when the end was asked for; a quit from elsewhere
        DestroyWindow(made);
    }
    UnregisterStatusWindowClasses();
    FreeLibraryAndExitThread(self, 0);
}

// With threadLock held.
bool StartThread() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&RunWindowThread), &self))
        return false;
    HandleOwner ready(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    StartInfo start{self, ready.get(), nullptr};
    DWORD id = 0;
    HandleOwner started(ready ? CreateThread(nullptr, 0, RunWindowThread, &start, 0, &id) : nullptr);
    if (!started) {
        FreeLibrary(self);
        return false;
    }
    WaitForSingleObject(ready.get(), INFINITE);
    if (!start.control) {  // the thread ends at once
        WaitForSingleObject(started.get(), INFINITE);
        return false;
    }
    thread = std::move(started);
    threadId = id;
    control = start.control;
    return true;
}

// With threadLock held.
void StopThread() {
    if (!thread) return;
    SendMessageW(control, kRequestEnd, 0, 0);
    WaitForSingleObject(thread.get(), INFINITE);
    thread.reset();
    threadId = 0;
    control = nullptr;
}

}  // namespace

HWND ReplaceStatusWindow(HWND previous, StatusTarget *source, const wchar_t *className, const wchar_t *title) {
    std::lock_guard<std::mutex> hold(threadLock);
    if (!thread && !StartThread()) return nullptr;
    ReplaceRequest request{previous, source, className, title, nullptr};
    if (SendMessageW(control, kRequestReplace, 0, reinterpret_cast<LPARAM>(&request)) == 0) StopThread();
    return request.made;
}

void ReleaseStatusWindow(HWND window) {
    if (!window) return;
    // Cut off at once, from this thread: no message reaches the source from here on.
    DetachStatusWindow(window);
    std::lock_guard<std::mutex> hold(threadLock);
    if (!thread) return;
    if (SendMessageW(control, kRequestRelease, reinterpret_cast<WPARAM>(window), 0) == 0) StopThread();
}

void EndStatusWindows() {
    std::lock_guard<std::mutex> hold(threadLock);
    StopThread();
}

DWORD StatusWindowThreadId() {
    std::lock_guard<std::mutex> hold(threadLock);
    return threadId;
}

void UnregisterStatusWindowClasses() {
    for (int kind : {int(STATUS_WINDOW_TITLE), int(STATUS_WINDOW_POSITION), -1}) {
        wchar_t name[STATUS_WINDOW_CLASS_CHARS];
        FormatStatusWindowClass(kind, GetCurrentProcessId(), name);
        UnregisterClassW(name, moduleInstance);
    }
    UnregisterClassW(kControlClassName, moduleInstance);
}
