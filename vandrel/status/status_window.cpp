// The status window: its class, the hidden window, and what a player's requests do to
// the source that owns it. Every request is one row of a table (its private message,
// its WM_COPYDATA id, the form and cap of its argument, its handler), through which
// both ways in are dispatched. A request finds its source in the library's own table
// of windows, and the window answers nothing else a sender may try on it: it is
// destroyed only by the library and keeps its title.
#include "vandrel/status/status_window.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "sdk/player_protocol.h"
#include "vandrel/module_instance.h"
#include "vandrel/status/status_window_thread.h"
#include "win32/exception_fence.h"

namespace {

// Held while a request is handled for a source, and while a window is cut off from
// its source. So a source that detaches its window (to reload or to go away) waits
// for a request in progress on the window's thread, and no later request finds it.
// Handlers take the source's lock inside this one, never the other way.
std::mutex dispatchLock;

// The clock of the warnings' minutes, in milliseconds; null for GetTickCount64.
std::atomic<StatusWindowClock> warningClock{nullptr};

unsigned long long Now() {
    const StatusWindowClock clock = warningClock.load();
    return clock ? clock() : GetTickCount64();
}

}  // namespace

// The library's own table of status windows: every source whose window is not cut off,
// linked through the records in the sources themselves, so that keeping the table
// never allocates. Used with the dispatch lock held.
struct StatusWindowTable {
    static StatusTarget *first;

    // Records `window` as the window of `source`, in place of any earlier one, which
    // is cut off from it by that.
    static void Record(HWND window, StatusTarget &source) {
        if (!source.recordedWindow) {
            source.nextRecorded = first;
            first = &source;
        }
        source.recordedWindow = window;
    }

    // The source recorded for `window`; null when none is.
    static StatusTarget *SourceOf(HWND window) {
        for (StatusTarget *source = first; source; source = source->nextRecorded)
            if (source->recordedWindow == window) return source;
        return nullptr;
    }

    // Takes `window` out of the table; its source gets nothing through it any more.
    static void Forget(HWND window) {
        for (StatusTarget **link = &first; *link; link = &(*link)->nextRecorded) {
            StatusTarget *source = *link;
            if (source->recordedWindow != window) continue;
            *link = source->nextRecorded;
            source->recordedWindow = nullptr;
            source->nextRecorded = nullptr;
            return;
        }
    }

    // Takes the window of `source` out of the table; that window, or null.
    static HWND ForgetSourceOf(StatusTarget &source) {
        const HWND window = source.recordedWindow;
        if (window) Forget(window);
        return window;
    }

    // Whether one more failed-load warning of `source` may be told now: ten a minute.
    // The eleventh of a minute is told as the line that says the rest are not.
    enum class Warning { told, lastOfMinute, suppressed };
    static Warning NextWarning(StatusTarget &source) {
        const unsigned long long now = Now();
        if (source.warningsThisMinute == 0 || now - source.warningMinuteStart >= 60000) {
            source.warningMinuteStart = now;
            source.warningsThisMinute = 0;
        }
        ++source.warningsThisMinute;
        if (source.warningsThisMinute <= kWarningsPerMinute) return Warning::told;
        return source.warningsThisMinute == kWarningsPerMinute + 1 ? Warning::lastOfMinute : Warning::suppressed;
    }

    static const int kWarningsPerMinute = 10;
};

StatusTarget *StatusWindowTable::first = nullptr;

StatusTarget::~StatusTarget() {
    HWND left = nullptr;
    {
        std::lock_guard<std::mutex> dispatching(dispatchLock);
        left = StatusWindowTable::ForgetSourceOf(*this);
    }
    if (left) ReleaseStatusWindow(left);
}

namespace {

// The start of the host's log line for a timed text file that does not load; the
// path and the reason follow as vandrel-cues prints them ("PATH: REASON").
const wchar_t kNotLoaded[] = L"PlayerStatusSource: lyrics file not loaded: ";
// Told instead of the eleventh failed load of a source within a minute.
const wchar_t kNotLoadedSuppressed[] =
    L"PlayerStatusSource: lyrics files not loaded: further ones are not told for the rest of this minute";

// `text` with its control characters written out, so that a sender's path cannot
// break the host's log into lines of its own choosing: CR, LF and tab as \r, \n and
// \t, every other C0 or C1 control and DEL as \xHH, the line and paragraph
// separators as \u2028 and \u2029. Everything else, backslashes included, is kept.
std::wstring EscapeControlCharacters(std::wstring_view text) {
    static const wchar_t hex[] = L"0123456789ABCDEF";
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        const unsigned code = static_cast<unsigned>(c);
        if (c == L'\r') {
            out += L"\\r";
        } else if (c == L'\n') {
            out += L"\\n";
        } else if (c == L'\t') {
            out += L"\\t";
        } else if (code < 0x20 || (code >= 0x7f && code <= 0x9f)) {
            out += L"\\x";
            out += hex[code >> 4];
            out += hex[code & 15];
        } else if (code == 0x2028 || code == 0x2029) {
            out += L"\\u202";
            out += hex[code & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// Loads the file at `path` into the source, emptying the shown text first (the empty
// path only empties the list and the text); a file without a byte order mark that is
// not UTF-8 is read in the legacy encoding the source is set to now. Returns the words of a failed load, for the caller
// to log once it holds no lock; empty when the file loaded or there was none.
std::wstring LoadCues(StatusTarget &source, const std::wstring &path) {
    // The old list and its line go first, so that no position picks a line of it
    // meanwhile and the new song starts clean, whether its file loads or not.
    source.ReplaceCues(vandrel::CueList());
    source.ShowPlayerText(L"");
    if (path.empty()) return {};
    // The file is read and scanned without the source's lock, so a rebuild on the
    // render thread does not wait for it; the finished list is handed over whole.
    vandrel::CueList loaded;
    const vandrel::LoadResult result =
        vandrel::LoadTimedTextFile(path.c_str(), loaded, nullptr, source.LyricsEncoding());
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

// A request's argument as the window copied it from the sender.
struct RequestArgument {
    std::wstring text;  // ArgumentForm::text
    int32_t value = 0;  // ArgumentForm::int32
};

// How a request's argument arrives.
//   text   a private message's lParam is the address of a NUL-terminated UTF-16 text;
//          WM_COPYDATA's data is UTF-16 units, an even number of bytes, the NUL
//          optional. Either way at most the request's cap of characters.
//   int32  a private message's lParam holds it in its low 32 bits; WM_COPYDATA's
//          data is exactly 4 bytes, least significant first.
enum class ArgumentForm { text, int32 };

// What a request does to the window's source, called with the dispatch lock held.
// Returns a line for the host's log, written once no lock is held (it allocates, and
// a source reloading on another thread need not wait for it); empty for none.
using RequestHandler = std::wstring (*)(StatusTarget &source, const RequestArgument &argument);

// One request a player may send: as the private message and as the WM_COPYDATA
// request (player_protocol.h has both), the form of its argument and what it does.
struct StatusRequest {
    UINT message;
    ULONG_PTR copyId;
    ArgumentForm form;
    size_t maxChars;  // the cap of a text argument
    RequestHandler handle;
};

std::wstring ShowText(StatusTarget &source, const RequestArgument &argument) {
    source.ShowPlayerText(argument.text.c_str());
    return {};
}

std::wstring LoadCuesOf(StatusTarget &source, const RequestArgument &argument) {
    const std::wstring failed = LoadCues(source, argument.text);
    if (failed.empty()) return failed;
    switch (StatusWindowTable::NextWarning(source)) {
    case StatusWindowTable::Warning::told: return kNotLoaded + EscapeControlCharacters(failed);
    case StatusWindowTable::Warning::lastOfMinute: return kNotLoadedSuppressed;
    case StatusWindowTable::Warning::suppressed: break;
    }
    return {};
}

std::wstring ShowCueForPosition(StatusTarget &source, const RequestArgument &argument) {
    source.ShowCueFor(argument.value);
    return {};
}

// Every request, once. Both ways in, the private messages and WM_COPYDATA, go through
// this table.
const StatusRequest kRequests[] = {
    {SSM_SETTEXT, STATUS_COPY_TEXT, ArgumentForm::text, STATUS_TEXT_MAX_CHARS, ShowText},
    {SSM_LOADCUES, STATUS_COPY_CUES, ArgumentForm::text, STATUS_PATH_MAX_CHARS, LoadCuesOf},
    {SSM_POSITION, STATUS_COPY_POSITION, ArgumentForm::int32, 0, ShowCueForPosition},
};

const StatusRequest *RequestOfMessage(UINT message) {
    for (const StatusRequest &request : kRequests)
        if (request.message == message) return &request;
    return nullptr;
}

const StatusRequest *RequestOfCopy(ULONG_PTR copyId) {
    for (const StatusRequest &request : kRequests)
        if (request.copyId == copyId) return &request;
    return nullptr;
}

// The argument of a private message, from its lParam. False when a text cannot be
// copied.
bool ReadMessageArgument(const StatusRequest &request, LPARAM lParam, RequestArgument &argument) {
    switch (request.form) {
    case ArgumentForm::text: return CopyCallerText(lParam, request.maxChars, argument.text);
    case ArgumentForm::int32:
        argument.value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uintptr_t>(lParam)));
        return true;
    }
    return false;
}

// The argument of a WM_COPYDATA request, from the `byteCount` bytes at `data`. False
// when they are not of the request's form or cannot be read.
bool ReadCopiedArgument(const StatusRequest &request, const char *data, DWORD byteCount, RequestArgument &argument) {
    switch (request.form) {
    case ArgumentForm::text:
        return byteCount % sizeof(wchar_t) == 0 &&
               CopyCallerUnits(data, byteCount / sizeof(wchar_t), request.maxChars, argument.text);
    case ArgumentForm::int32: {
        unsigned char bytes[4];
        if (byteCount != sizeof bytes || !ReadCallerBytes(data, sizeof bytes, reinterpret_cast<char *>(bytes)))
            return false;
        argument.value = static_cast<int32_t>(bytes[0] | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                                              uint32_t(bytes[3]) << 24);
        return true;
    }
    }
    return false;
}

// Does `request` to the window's source, its argument already copied: the copy needs
// nothing of the source. False when the window is cut off from its source.
bool ApplyRequest(HWND window, const StatusRequest &request, const RequestArgument &argument) {
    std::wstring logLine;
    {
        std::lock_guard<std::mutex> dispatching(dispatchLock);
        StatusTarget *source = StatusWindowTable::SourceOf(window);
        if (!source) return false;  // cut off from its source: reloading, going away, or never recorded
        logLine = request.handle(*source, argument);
    }
    if (!logLine.empty()) AppWarning(L"%ls", logLine.c_str());
    return true;
}

// A private message: an argument that cannot be copied drops it. The result is 0
// either way.
LRESULT HandleMessage(HWND window, const StatusRequest &request, LPARAM lParam) {
    RequestArgument argument;
    if (ReadMessageArgument(request, lParam, argument)) ApplyRequest(window, request, argument);
    return 0;
}

// WM_COPYDATA: a request of the table by its copy id, its argument in the data the
// system copied from the sender (player_protocol.h has the layout). A sender in this
// process passes addresses of its own, so everything is read through the bounded
// copies as the private messages' arguments are. TRUE when the request was taken.
LRESULT HandleCopyData(HWND window, LPARAM lParam) {
    COPYDATASTRUCT copy;
    if (!lParam ||
        !ReadCallerBytes(reinterpret_cast<const char *>(lParam), sizeof copy, reinterpret_cast<char *>(&copy)))
        return FALSE;
    const char *data = static_cast<const char *>(copy.lpData);
    if (copy.cbData && !data) return FALSE;
    const StatusRequest *request = RequestOfCopy(copy.dwData);
    RequestArgument argument;
    return request && ReadCopiedArgument(*request, data, copy.cbData, argument) &&
                   ApplyRequest(window, *request, argument)
               ? TRUE
               : FALSE;
}

bool IsRecorded(HWND window) {
    std::lock_guard<std::mutex> dispatching(dispatchLock);
    return StatusWindowTable::SourceOf(window) != nullptr;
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
    // The user data names the source for whoever reads it; the handlers go by the
    // table, which no other program can change.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(source));
    if (source) {
        std::lock_guard<std::mutex> dispatching(dispatchLock);
        StatusWindowTable::Record(window, *source);
    }
    return window;
}

LRESULT CALLBACK StatusWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (const StatusRequest *request = RequestOfMessage(message)) {
        // Running out of memory drops the message and leaves the source as the handler
        // left it (at worst an empty cue list).
        return CallFenced(LRESULT(0), [&] { return HandleMessage(window, *request, lParam); });
    }
    switch (message) {
    case WM_COPYDATA:
        // As above; a request the host had no memory for answers FALSE.
        return CallFenced(LRESULT(FALSE), [&] { return HandleCopyData(window, lParam); });
    case WM_CREATE:
    case WM_DESTROY:
    case WM_PAINT: return 0;
    // Only the library destroys a status window, and its title stays the one it was
    // made with: players look for it by that title.
    case WM_CLOSE: return 0;
    case WM_SETTEXT: return FALSE;
    case WM_NCDESTROY:
        // The library cuts a window off before it destroys it: one still recorded is
        // not being destroyed, and the default procedure would drop its title.
        if (IsRecorded(window)) return 0;
        return DefWindowProcW(window, message, wParam, lParam);
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool IsStatusWindow(HWND window) {
    return window && GetClassLongPtrW(window, GCLP_WNDPROC) == reinterpret_cast<ULONG_PTR>(&StatusWindowProc);
}

void DetachStatusWindow(HWND window) {
    if (!window) return;
    std::lock_guard<std::mutex> dispatching(dispatchLock);
    StatusWindowTable::Forget(window);
    // A handle kept after its window went (every window ended with the plug-in) may
    // name another window by now: only a status window's user data is cleared.
    if (IsStatusWindow(window)) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
}

void SetStatusWindowClock(StatusWindowClock clock) { warningClock = clock; }

bool CopyCallerText(LPARAM address, size_t maxChars, std::wstring &out) {
    out.clear();
    if (!address) return false;
    // A text without a count: it must end in a NUL within the cap.
    return CopyCallerUnits(reinterpret_cast<const char *>(address), SIZE_MAX, maxChars, out);
}
