// The status window: its class, the hidden window, and what the player's three
// messages do to the source that owns it.
#include "vandrel/status/status_window.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "vandrel/module_instance.h"
#include "vandrel/status/player_protocol.h"
#include "win32/exception_fence.h"

namespace {

// Held while a private message is handled for a source, and while a window is cut off
// from its source. So a source that detaches its window (to reload or to go away)
// waits for a message in progress on the window's thread, and no later message finds
// it. Handlers take the source's lock inside this one, never the other way.
std::mutex dispatchLock;

StatusTarget *SourceOf(HWND window) {
    return reinterpret_cast<StatusTarget *>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The start of the host's log line for a timed text file that does not load; the
// path and the reason follow as vandrel-cues prints them ("PATH: REASON").
const wchar_t warnNotLoaded[] = L"PlayerStatusSource: lyrics file not loaded: %ls";

// Loads the file at `path` into the source (the empty path empties the list and the
// text). Returns the words of a failed load, for the caller to log once it holds no
// lock; empty when the file loaded or there was none.
std::wstring LoadCues(StatusTarget &source, const std::wstring &path) {
    // The old list goes first, so that no position picks a line of it meanwhile.
    source.ReplaceCues(vandrel::CueList());
    if (path.empty()) {
        // Nothing plays: the text goes too.
        source.ShowPlayerText(L"");
        return {};
    }
    // The file is read and scanned without the source's lock, so a rebuild on the
    // render thread does not wait for it; the finished list is handed over whole.
    vandrel::CueList loaded;
    const vandrel::LoadResult result = vandrel::LoadTimedTextFile(path.c_str(), loaded);
    source.ReplaceCues(std::move(loaded));
    if (result.status == vandrel::LoadStatus::ok) return {};
    return vandrel::DescribeLoadFailure(std::wstring_view(path), result);
}

// Whether the page at `address` is committed and may be read. Asked before each
// read as well, since Wine's ReadProcessMemory on the own process copies from pages
// that are free or PAGE_NOACCESS instead of failing.
bool IsReadable(const void *address) {
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery(address, &info, sizeof info) || info.State != MEM_COMMIT) return false;
    const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                           PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    return (info.Protect & readable) && !(info.Protect & PAGE_GUARD);
}

LRESULT HandleStatusMessage(HWND window, UINT message, LPARAM lParam) {
    // Strings are copied before the source is looked at: the copy needs nothing of it.
    std::wstring argument;
    if (message == SSM_SETTEXT && !CopyCallerText(lParam, STATUS_TEXT_MAX_CHARS, argument)) return 0;
    if (message == SSM_LOADCUES && !CopyCallerText(lParam, STATUS_PATH_MAX_CHARS, argument)) return 0;

    std::wstring failedLoad;
    {
        std::lock_guard<std::mutex> dispatching(dispatchLock);
        StatusTarget *source = SourceOf(window);
        if (!source) return 0;  // cut off from its source: reloading, going away, or never filled
        if (message == SSM_SETTEXT)
            source->ShowPlayerText(argument.c_str());
        else if (message == SSM_LOADCUES)
            failedLoad = LoadCues(*source, argument);
        else
            source->ShowCueFor(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uintptr_t>(lParam))));
    }
    // The host's log is written without holding a lock: it allocates, and a source
    // reloading on another thread need not wait for it.
    if (!failedLoad.empty()) AppWarning(warnNotLoaded, failedLoad.c_str());
    return 0;
}

}  // namespace

HWND CreateStatusWindow(StatusTarget *source, CTSTR className, CTSTR title) {
    CTSTR name = className ? className : L"";
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = StatusWindowProc;
    wc.hInstance = moduleInstance;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = name;
    RegisterClassW(&wc);  // fails when the class exists already; that class is the same

    HWND window = CreateWindowExW(0, name, title ? title : L"", 0, CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, nullptr,
                                  nullptr, moduleInstance, nullptr);
    if (!window) return nullptr;
    ShowWindow(window, SW_HIDE);
    UpdateWindow(window);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(source));
    return window;
}

LRESULT CALLBACK StatusWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case SSM_SETTEXT:
    case SSM_LOADCUES:
    case SSM_POSITION:
        // Running out of memory drops the message and leaves the source as the handler
        // left it (at worst an empty cue list).
        return CallFenced(LRESULT(0), [&] { return HandleStatusMessage(window, message, lParam); });
    case WM_CREATE:
    case WM_DESTROY:
    case WM_PAINT: return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool IsStatusWindow(HWND window) {
    return window && GetClassLongPtrW(window, GCLP_WNDPROC) == reinterpret_cast<ULONG_PTR>(&StatusWindowProc);
}

void DetachStatusWindow(HWND window) {
    // A handle kept after its window went (closed by a sender, or every window ended
    // with the plug-in) may name another window by now: only a status window is touched.
    if (!IsStatusWindow(window)) return;
    std::lock_guard<std::mutex> dispatching(dispatchLock);
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
}

bool CopyCallerText(LPARAM address, size_t maxChars, std::wstring &out) {
    out.clear();
    if (!address) return false;
    // Read page by page, so a text that ends just before an unreadable page copies,
    // and stop at the first NUL unit. ReadProcessMemory fails cleanly where a page
    // goes away between the check and the read.
    const size_t page = 4096;
    const char *at = reinterpret_cast<const char *>(address);
    const size_t limit = (maxChars + 1) * sizeof(wchar_t);  // the text and its NUL
    std::wstring copy;
    size_t got = 0, scanned = 0;
    while (got < limit) {
        size_t chunk = page - reinterpret_cast<uintptr_t>(at + got) % page;
        if (chunk > limit - got) chunk = limit - got;
        copy.resize((got + chunk + 1) / sizeof(wchar_t));
        SIZE_T read = 0;
        if (!IsReadable(at + got) ||
            !ReadProcessMemory(GetCurrentProcess(), at + got, reinterpret_cast<char *>(&copy[0]) + got, chunk, &read) ||
            read != chunk)
            return false;
        got += chunk;
        for (; scanned < got / sizeof(wchar_t); ++scanned) {
            if (copy[scanned] == 0) {
                copy.resize(scanned);
                out = std::move(copy);
                return true;
            }
        }
    }
    return false;
}
