// The status window: its class, the hidden window, and what the player's three
// messages, and the same three requests through WM_COPYDATA, do to the source that
// owns it.
#include "vandrel/status/status_window.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "sdk/player_protocol.h"
#include "vandrel/module_instance.h"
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

// Copies `count` bytes at `at` in this process to `into`, page by page; false when a
// part cannot be read. ReadProcessMemory fails cleanly where a page goes away between
// the check and the read.
bool ReadCallerBytes(const char *at, size_t count, char *into) {
    const size_t page = 4096;
    for (size_t got = 0; got < count;) {
        size_t chunk = page - reinterpret_cast<uintptr_t>(at + got) % page;
        if (chunk > count - got) chunk = count - got;
        SIZE_T read = 0;
        if (!IsReadable(at + got) || !ReadProcessMemory(GetCurrentProcess(), at + got, into + got, chunk, &read) ||
            read != chunk)
            return false;
        got += chunk;
    }
    return true;
}

// Copies the UTF-16 text of `units` units at `at` in this process, up to its first NUL
// unit if there is one, read page by page so that nothing past that NUL is touched.
// False, with `out` empty, when part of it cannot be read or the text has more than
// `maxChars` characters; at most `maxChars` + 1 units are read.
bool CopyCallerUnits(const char *at, size_t units, size_t maxChars, std::wstring &out) {
    out.clear();
    const size_t page = 4096;
    const size_t limit = (units <= maxChars ? units : maxChars + 1) * sizeof(wchar_t);
    std::wstring copy;
    size_t got = 0, scanned = 0;
    while (got < limit) {
        size_t chunk = page - reinterpret_cast<uintptr_t>(at + got) % page;
        if (chunk > limit - got) chunk = limit - got;
        copy.resize((got + chunk + 1) / sizeof(wchar_t));
        if (!ReadCallerBytes(at + got, chunk, reinterpret_cast<char *>(&copy[0]) + got)) return false;
        got += chunk;
        for (; scanned < got / sizeof(wchar_t); ++scanned) {
            if (copy[scanned] == 0) {
                copy.resize(scanned);
                out = std::move(copy);
                return true;
            }
        }
    }
    if (units > maxChars) return false;  // no NUL within the cap
    copy.resize(units);
    out = std::move(copy);
    return true;
}

// Does what `message` (SSM_SETTEXT, SSM_LOADCUES or SSM_POSITION) asks of the window's
// source, its text already copied. False when the window is cut off from its source.
bool ApplyStatusRequest(HWND window, UINT message, const std::wstring &argument, int32_t positionMs) {
    std::wstring failedLoad;
    {
        std::lock_guard<std::mutex> dispatching(dispatchLock);
        StatusTarget *source = SourceOf(window);
        if (!source) return false;  // cut off from its source: reloading, going away, or never filled
        if (message == SSM_SETTEXT)
            source->ShowPlayerText(argument.c_str());
        else if (message == SSM_LOADCUES)
            failedLoad = LoadCues(*source, argument);
        else
            source->ShowCueFor(positionMs);
    }
    // The host's log is written without holding a lock: it allocates, and a source
    // reloading on another thread need not wait for it.
    if (!failedLoad.empty()) AppWarning(warnNotLoaded, failedLoad.c_str());
    return true;
}

LRESULT HandleStatusMessage(HWND window, UINT message, LPARAM lParam) {
    // Strings are copied before the source is looked at: the copy needs nothing of it.
    std::wstring argument;
    if (message == SSM_SETTEXT && !CopyCallerText(lParam, STATUS_TEXT_MAX_CHARS, argument)) return 0;
    if (message == SSM_LOADCUES && !CopyCallerText(lParam, STATUS_PATH_MAX_CHARS, argument)) return 0;
    ApplyStatusRequest(window, message, argument,
                       static_cast<int32_t>(static_cast<uint32_t>(static_cast<uintptr_t>(lParam))));
    return 0;
}

// WM_COPYDATA: the request of the same number as a private message, its argument in
// the data the system copied from the sender (player_protocol.h has the layout). A
// sender in this process passes addresses of its own, so everything is read through
// the bounded copies as the private messages' arguments are.
LRESULT HandleCopyData(HWND window, LPARAM lParam) {
    COPYDATASTRUCT request;
    if (!lParam ||
        !ReadCallerBytes(reinterpret_cast<const char *>(lParam), sizeof request, reinterpret_cast<char *>(&request)))
        return FALSE;
    const char *data = static_cast<const char *>(request.lpData);
    if (request.cbData && !data) return FALSE;

    std::wstring argument;
    int32_t positionMs = 0;
    switch (request.dwData) {
    case STATUS_COPY_TEXT:
    case STATUS_COPY_CUES: {
        const size_t maxChars = request.dwData == STATUS_COPY_TEXT ? STATUS_TEXT_MAX_CHARS : STATUS_PATH_MAX_CHARS;
        if (request.cbData % sizeof(wchar_t) ||
            !CopyCallerUnits(data, request.cbData / sizeof(wchar_t), maxChars, argument))
            return FALSE;
        break;
    }
    case STATUS_COPY_POSITION: {
        unsigned char bytes[4];
        if (request.cbData != sizeof bytes || !ReadCallerBytes(data, sizeof bytes, reinterpret_cast<char *>(bytes)))
            return FALSE;
        positionMs = static_cast<int32_t>(bytes[0] | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                                          uint32_t(bytes[3]) << 24);
        break;
    }
    default: return FALSE;
    }
    return ApplyStatusRequest(window, static_cast<UINT>(request.dwData), argument, positionMs) ? TRUE : FALSE;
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
    case WM_COPYDATA:
        // As above; a request the host had no memory for answers FALSE.
        return CallFenced(LRESULT(FALSE), [&] { return HandleCopyData(window, lParam); });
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
    // A text without a count: it must end in a NUL within the cap.
    return CopyCallerUnits(reinterpret_cast<const char *>(address), SIZE_MAX, maxChars, out);
}
