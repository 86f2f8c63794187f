// The module's status window thread: one thread, started on demand, that owns every
// status window and dispatches their messages. Other threads hand it their requests
// (replace a source's window, release one, end everything) by a synchronous send to a
// message-only control window on it, so a caller waits for the work to be done and
// still answers messages sent to its own windows meanwhile. Anyone can find that
// window and send it anything: it acts only on the request the library registered for
// the send in progress, and the thread ends only at the library's own end request.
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

// Requests to the control window, one message for each kind. lParam is the address of
// the Request, which the control window acts on only when it is the request the
// library registered for this send; every other message of these numbers, from
// whoever sends it, is ignored.
const UINT kRequestReplace = WM_APP + 1;  // destroys `window`, makes the source's new one
const UINT kRequestRelease = WM_APP + 2;  // destroys `window`
const UINT kRequestEnd = WM_APP + 3;      // destroys every window and ends the thread

const wchar_t kControlClassName[] = L"VandrelStatusWindowThread";

struct Request {
    UINT message;
    HWND window = nullptr;  // replace: the previous window; release: the window to destroy
    StatusTarget *source = nullptr;
    const wchar_t *className = nullptr;
    const wchar_t *title = nullptr;
    HWND made = nullptr;      // replace: the new window
    LRESULT windowsLeft = 0;  // the status windows left once the request was done
    bool done = false;
};

std::mutex threadLock;
HandleOwner thread;  // the three are set together while the thread runs
DWORD threadId = 0;
HWND control = nullptr;

// The one request being sent to the control window, registered under requestLock for
// the time of its send (requests never overlap: threadLock is held for each).
std::mutex requestLock;
Request *registered = nullptr;

// Set on the window thread by the library's own end request, and read there only: the
// message loop ends at a WM_QUIT after it, never at one from elsewhere.
bool endAsked = false;

// The registered request when `lParam` is its address and `message` its kind; taken
// once, so a copy of the same message finds nothing.
Request *TakeRequest(UINT message, LPARAM lParam) {
    std::lock_guard<std::mutex> hold(requestLock);
    Request *request = registered;
    if (!request || reinterpret_cast<LPARAM>(request) != lParam || request->message != message) return nullptr;
    registered = nullptr;
    return request;
}

bool IsStatusWindowOfThisThread(HWND window) {
    return IsStatusWindow(window) && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

bool DestroyOnThisThread(HWND window) {
    if (!IsStatusWindowOfThisThread(window)) return false;  // gone already (every window ended)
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

void DoRequest(Request &request) {
    switch (request.message) {
    case kRequestReplace:
        DestroyOnThisThread(request.window);
        request.made = CreateStatusWindow(request.source, request.className, request.title);
        break;
    case kRequestRelease: DestroyOnThisThread(request.window); break;
    case kRequestEnd:
        DestroyEveryStatusWindow();
        endAsked = true;
        PostQuitMessage(0);
        break;
    }
    request.windowsLeft = StatusWindowsLeft();
    request.done = true;
}

LRESULT HandleRequest(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kRequestReplace:
    case kRequestRelease:
    case kRequestEnd:
        if (Request *request = TakeRequest(message, lParam)) DoRequest(*request);
        return 0;
    case WM_CLOSE: return 0;  // the control window goes only with its thread
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Nothing here allocates; the fence is the rule for every procedure all the same.
    return CallFenced(LRESULT(0), [&] { return HandleRequest(window, message, wParam, lParam); });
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
        // Only the library's end request ends the loop. A WM_QUIT that anyone may post
        // to the thread or to one of its windows is not an end, nor is GetMessageW
        // failing (seen under Wine for a WM_COPYDATA of megabytes from another
        // process): the loop goes on with the next message.
        endAsked = false;
        MSG msg;
        while (!endAsked) {
            if (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        }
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

// With threadLock held. Sends `request` to the control window; whether it was done.
bool Send(Request &request) {
    {
        std::lock_guard<std::mutex> hold(requestLock);
        registered = &request;
    }
    SendMessageW(control, request.message, 0, reinterpret_cast<LPARAM>(&request));
    std::lock_guard<std::mutex> hold(requestLock);
    registered = nullptr;
    return request.done;
}

// With threadLock held.
void ForgetThread() {
    thread.reset();
    threadId = 0;
    control = nullptr;
}

// With threadLock held. A thread that ended without being asked to (whatever took it)
// is forgotten, so that the next window starts a new one.
bool ThreadRuns() {
    if (thread && WaitForSingleObject(thread.get(), 0) != WAIT_TIMEOUT) ForgetThread();
    return static_cast<bool>(thread);
}

// With threadLock held.
void StopThread() {
    if (!thread) return;
    Request end{kRequestEnd};
    Send(end);
    WaitForSingleObject(thread.get(), INFINITE);
    ForgetThread();
}

}  // namespace

HWND ReplaceStatusWindow(HWND previous, StatusTarget *source, const wchar_t *className, const wchar_t *title) {
    std::lock_guard<std::mutex> hold(threadLock);
    if (!ThreadRuns() && !StartThread()) return nullptr;
    Request request{kRequestReplace};
    request.window = previous;
    request.source = source;
    request.className = className;
    request.title = title;
    if (!Send(request) || request.windowsLeft == 0) StopThread();
    return request.made;
}

void ReleaseStatusWindow(HWND window) {
    if (!window) return;
    // Cut off at once, from this thread: no message reaches the source from here on.
    DetachStatusWindow(window);
    std::lock_guard<std::mutex> hold(threadLock);
    if (!ThreadRuns()) return;
    Request request{kRequestRelease};
    request.window = window;
    if (!Send(request) || request.windowsLeft == 0) StopThread();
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
