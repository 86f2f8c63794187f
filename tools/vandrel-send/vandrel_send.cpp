// vandrel-send: drives the status windows of Vandrel's sources in a running host from
// another process, as a desktop player or a script would.
//
//   vandrel-send [--pid N] title TEXT                the title window shows TEXT
//   vandrel-send [--pid N] lyrics FILE               the time window loads FILE ("": none)
//   vandrel-send [--pid N] position MS               the time window shows the line for MS
//   vandrel-send [--pid N] play FILE [--from MS] [--title TEXT]
//       sends TEXT and FILE, then the position by the clock every 100 ms from MS
//       (default 0) until 5 s after the last cue, until Ctrl+C, or until a newer
//       play for the same host starts
//
// The windows are those of process N, or of the only process that has status windows.
// Requests go as WM_COPYDATA through player_protocol.h, each waiting at most 5 s.
// A file is loaded here first, as the source would load it, so that one that does
// not load is named before anything is sent; its full path is what is sent.
//
// Exit status: 0 every request was taken; 1 a window refused one, did not answer or
// is gone; 2 bad arguments, a file that does not load, or no window to send to. One
// line on stderr says why (a usage line follows bad arguments). Messages go to a
// console through WriteConsoleW and elsewhere (a file, a pipe) as UTF-8, like
// vandrel-cues' output.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/player_protocol.h"
#include "tools/vandrel-send/send_logic.h"
#include "vandrel/lyrics/timed_text.h"
#include "win32/handle_owner.h"
#include "win32/utf.h"

namespace {

using namespace vandrel_send;

void WriteLine(DWORD which, const std::wstring &line) {
    HANDLE out = GetStdHandle(which);
    if (!out || out == INVALID_HANDLE_VALUE) return;  // started without one, as by a player's hook
    const std::wstring text = line + L"\n";
    DWORD mode = 0, written = 0;
    if (GetConsoleMode(out, &mode)) {
        WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    const std::string bytes = WideToUtf8(text);
    WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void Tell(const std::wstring &line) { WriteLine(STD_ERROR_HANDLE, L"vandrel-send: " + line); }

int BadArguments(const std::wstring &why) {
    Tell(why);
    WriteLine(STD_ERROR_HANDLE, kUsage);
    return 2;
}

const wchar_t *KindName(int kind) { return kind == STATUS_WINDOW_TITLE ? L"title window" : L"time window"; }

// "the time window playerpos1234"
std::wstring WindowName(int kind, DWORD pid) {
    wchar_t name[STATUS_WINDOW_CLASS_CHARS];
    FormatStatusWindowClass(kind, pid, name);
    return std::wstring(L"the ") + KindName(kind) + L" " + name;
}

// A process that has status windows, and of which kinds.
struct StatusHost {
    DWORD pid;
    bool has[2];
};

struct Collection {
    std::vector<StatusHost> hosts;
    bool failed = false;
};

BOOL CALLBACK CollectStatusWindow(HWND window, LPARAM param) {
    auto &collection = *reinterpret_cast<Collection *>(param);
    wchar_t name[STATUS_WINDOW_CLASS_CHARS];
    const int nameLength = GetClassNameW(window, name, STATUS_WINDOW_CLASS_CHARS);
    int kind = 0;
    DWORD pid = 0;
    if (nameLength <= 0 || !ParseStatusWindowClass(std::wstring_view(name, static_cast<size_t>(nameLength)), kind, pid))
        return TRUE;
    // The stored title, read without a message to the window's thread (which may hang).
    wchar_t title[8];
    const int titleLength = InternalGetWindowText(window, title, 8);
    if (std::wstring_view(title, static_cast<size_t>(std::max(titleLength, 0))) != STATUS_WINDOW_TITLE_TEXT)
        return TRUE;
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != pid) return TRUE;  // a class name that claims another process
    try {
        auto host = std::find_if(collection.hosts.begin(), collection.hosts.end(),
                                 [pid](const StatusHost &h) { return h.pid == pid; });
        if (host == collection.hosts.end()) host = collection.hosts.insert(host, StatusHost{pid, {false, false}});
        host->has[kind] = true;
    } catch (...) {  // out of memory: nothing may cross into the system's enumeration
        collection.failed = true;
        return FALSE;
    }
    return TRUE;
}

// Every process with a top-level status window, by process id.
std::vector<StatusHost> FindStatusHosts() {
    Collection collection;
    EnumWindows(CollectStatusWindow, reinterpret_cast<LPARAM>(&collection));
    if (collection.failed) throw std::bad_alloc();
    std::sort(collection.hosts.begin(), collection.hosts.end(),
              [](const StatusHost &a, const StatusHost &b) { return a.pid < b.pid; });
    return collection.hosts;
}

std::wstring Kinds(const StatusHost &host) {
    std::wstring kinds;
    for (const int kind : {STATUS_WINDOW_TITLE, STATUS_WINDOW_POSITION}) {
        if (!host.has[kind]) continue;
        if (!kinds.empty()) kinds += L", ";
        kinds += KindName(kind);
    }
    return kinds;
}

// The host process to send to: the one asked for, or the only one. 0 after telling
// why there is none.
DWORD ChooseHost(DWORD asked) {
    const std::vector<StatusHost> hosts = FindStatusHosts();
    if (asked) {
        for (const StatusHost &host : hosts)
            if (host.pid == asked) return asked;
        Tell(L"process " + std::to_wstring(asked) + L" has no status window");
        return 0;
    }
    if (hosts.empty()) {
        Tell(L"no status window found: no process has a source of Vandrel");
        return 0;
    }
    if (hosts.size() > 1) {
        Tell(L"status windows in " + std::to_wstring(hosts.size()) + L" processes; choose one with --pid:");
        for (const StatusHost &host : hosts)
            WriteLine(STD_ERROR_HANDLE, L"  pid " + std::to_wstring(host.pid) + L": " + Kinds(host));
        return 0;
    }
    return hosts[0].pid;
}

// A window to send to, and what a failed request is told as.
struct Target {
    int kind;
    DWORD pid;
    HWND window;

    // Sends with `send`; tells why `request` (as "the position 5000") failed, when it did.
    template <typename Send>
    bool Deliver(Send send, const std::wstring &request) const {
        SetLastError(0);
        const bool answered = send();
        const DWORD error = GetLastError();
        if (answered) return true;
        const std::wstring name = WindowName(kind, pid);
        if (!IsWindow(window))
            Tell(name + L" is gone; " + request + L" was not delivered");
        else if (error == ERROR_TIMEOUT)
            Tell(name + L" did not answer " + request + L" within 5 s");
        else
            Tell(name + L" refused " + request);
        return false;
    }
    // The request of `command` with a text or a file's full path.
    bool SendString(const RequestCommand &command, const std::wstring &text) const {
        std::wstring request;
        if (command.kind == ValueKind::file) {
            request = text.empty() ? L"the empty " + std::wstring(command.what)
                                   : L"the " + std::wstring(command.what) + L" " + text;
        } else {
            const std::wstring shown = text.size() > 40 ? text.substr(0, 40) + L"…" : text;
            request = L"the " + std::wstring(command.what) + L" \"" + shown + L"\"";
        }
        return Deliver([&] { return SendStatusCopyString(window, command.request, text.c_str(), 5000); }, request);
    }
    // The request of `command` with a position in ms, as 4 bytes, least significant first.
    bool SendMilliseconds(const RequestCommand &command, int32_t ms) const {
        const uint32_t bits = static_cast<uint32_t>(ms);
        const unsigned char bytes[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                        static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
        return Deliver([&] { return SendStatusCopyData(window, command.request, bytes, sizeof bytes, 5000); },
                       L"the " + std::wstring(command.what) + L" " + std::to_wstring(ms));
    }
    bool SendText(const std::wstring &text) const { return SendString(*CommandFor(STATUS_COPY_TEXT), text); }
    bool SendPath(const std::wstring &path) const { return SendString(*CommandFor(STATUS_COPY_CUES), path); }
    bool SendPosition(int32_t positionMs) const {
        return SendMilliseconds(*CommandFor(STATUS_COPY_POSITION), positionMs);
    }
};

// The window of `kind` in `pid`; false after telling that there is none.
bool FindTarget(int kind, DWORD pid, Target &target) {
    target = Target{kind, pid, FindStatusWindowOf(kind, pid)};
    if (target.window) return true;
    Tell(L"process " + std::to_wstring(pid) + L" has no " + KindName(kind) + L" (no source shows " +
         (kind == STATUS_WINDOW_TITLE ? L"the title" : L"the time status") + L")");
    return false;
}

// The full form of `path`, as the host (whose current folder is its own) must get it.
std::wstring FullPath(const std::wstring &path) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
        if (length == 0) return path;  // no full form: the load names it as given
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);
    }
}

// Set by Ctrl+C (or Ctrl+Break) while `play` reports positions.
HANDLE stopRequested = nullptr;

BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    SetEvent(stopRequested);
    return TRUE;
}

class SteadyClock : public PlayClock {
public:
    explicit SteadyClock(HANDLE stop) : stop_(stop), start_(std::chrono::steady_clock::now()) {}
    int64_t ElapsedMs() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
    }
    bool WaitUntil(int64_t elapsedMs) override {
        for (;;) {
            const int64_t left = std::max<int64_t>(elapsedMs - ElapsedMs(), 0);
            if (WaitForSingleObject(stop_, static_cast<DWORD>(std::min<int64_t>(left, 60000))) == WAIT_OBJECT_0)
                return false;
            if (ElapsedMs() >= elapsedMs) return true;
        }
    }

private:
    HANDLE stop_;
    std::chrono::steady_clock::time_point start_;
};

// Which `play` reports to a host's time window: the newest, so that a player's hook
// that starts one at every track change leaves one running. Each play writes its
// process id into a small named memory block of the host at its start, and one that
// finds another id there stops. The claim and each report are made holding one named
// mutex: once a newer play has claimed, no report of an older one follows (not even
// one on its way), so the newer one's lyrics path comes after the last of them.
class PlayClaim {
public:
    explicit PlayClaim(DWORD hostPid) {
        const std::wstring name = L"Local\\vandrel-send-play-" + std::to_wstring(hostPid);
        lock_.reset(CreateMutexW(nullptr, FALSE, (name + L"-lock").c_str()));
        block_.reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DWORD),
                                        (name + L"-id").c_str()));
        if (block_) view_.reset(MapViewOfFile(block_.get(), FILE_MAP_ALL_ACCESS, 0, 0, sizeof(DWORD)));
        if (!lock_ || !view_) throw std::runtime_error("no shared claim for play");
    }
    void Claim() {
        const Held held(lock_.get());
        *Id() = GetCurrentProcessId();
    }
    // Runs `report` holding the lock while this play holds the claim; false, without
    // running it, once a newer play has claimed.
    template <typename Report>
    bool WhileClaimed(Report report) {
        const Held held(lock_.get());
        if (*Id() != GetCurrentProcessId()) return false;
        report();
        return true;
    }

private:
    // Held for at most a report's wait; a holder stuck for longer (suspended, say) is
    // not waited for.
    class Held {
    public:
        explicit Held(HANDLE lock) : lock_(lock) {
            const DWORD waited = WaitForSingleObject(lock, 10000);
            owned_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;  // abandoned: its holder ended
        }
        ~Held() {
            if (owned_) ReleaseMutex(lock_);
        }
        Held(const Held &) = delete;
        Held &operator=(const Held &) = delete;

    private:
        HANDLE lock_;
        bool owned_;
    };
    struct Unmap {
        void operator()(void *view) const { UnmapViewOfFile(view); }
    };
    DWORD *Id() { return static_cast<DWORD *>(view_.get()); }

    HandleOwner lock_, block_;
    std::unique_ptr<void, Unmap> view_;
};

class WindowReport : public PositionReport {
public:
    WindowReport(const Target &target, PlayClaim &claim) : target_(target), claim_(claim) {}
    bool Report(int32_t positionMs) override {
        bool sent = false;
        replaced = !claim_.WhileClaimed([&] { sent = target_.SendPosition(positionMs); });
        return sent;
    }
    bool replaced = false;  // a newer play has claimed the window

private:
    const Target &target_;
    PlayClaim &claim_;
};

int Play(const Target &time, PlayClaim &claim, const std::wstring &path, int32_t fromMs, int64_t endMs) {
    HandleOwner stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stop) throw std::runtime_error("no event for Ctrl+C");
    stopRequested = stop.get();
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    WriteLine(STD_OUTPUT_HANDLE, L"vandrel-send: playing " + path + L" from " + std::to_wstring(fromMs) + L" ms to " +
                                     std::to_wstring(std::min<int64_t>(endMs, INT32_MAX)) + L" ms (Ctrl+C stops)");
    SteadyClock clock(stop.get());
    WindowReport report(time, claim);
    const PlayEnd end = PlayPositions(fromMs, endMs, clock, report);
    SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    stopRequested = nullptr;
    if (report.replaced) {
        WriteLine(STD_OUTPUT_HANDLE,
                  L"vandrel-send: stopped: a newer play reports to " + WindowName(time.kind, time.pid));
        return 0;
    }
    return end == PlayEnd::failed ? 1 : 0;
}

int Run(int argc, wchar_t **argv) {
    Request request;
    std::wstring why;
    if (!ParseArguments(argc, argv, request, why)) return BadArguments(why);

    // The file first: one that does not load is named before anything is sent.
    std::wstring path;
    int64_t endMs = 0;
    const RequestCommand *send = request.command == Command::send ? request.send : nullptr;  // null: play
    if ((send && send->kind == ValueKind::file && !request.argument.empty()) || request.command == Command::play) {
        path = FullPath(request.argument);
        vandrel::CueList cues;
        const vandrel::LoadResult loaded = vandrel::LoadTimedTextFile(path.c_str(), cues);
        if (loaded.status != vandrel::LoadStatus::ok) {
            Tell(vandrel::DescribeLoadFailure(std::wstring_view(path), loaded));
            return 2;
        }
        // Until 5 s after the last cue's time; a file without cues plays 5 s.
        int64_t last = request.positionMs;
        if (!cues.IsEmpty()) {
            last = INT32_MIN;
            for (const vandrel::Cue &cue : cues.Cues()) last = std::max<int64_t>(last, cue.timeMs);
        }
        endMs = last + 5000;
    }

    const DWORD pid = ChooseHost(request.pid);
    if (!pid) return 2;
    if (send) {
        Target target{};
        if (!FindTarget(send->window, pid, target)) return 2;
        switch (send->kind) {
        case ValueKind::text: return target.SendString(*send, request.argument) ? 0 : 1;
        case ValueKind::file: return target.SendString(*send, path) ? 0 : 1;
        case ValueKind::milliseconds: return target.SendMilliseconds(*send, request.positionMs) ? 0 : 1;
        }
        return 1;
    }
    Target title{}, time{};
    if ((request.hasTitle && !FindTarget(STATUS_WINDOW_TITLE, pid, title)) ||
        !FindTarget(STATUS_WINDOW_POSITION, pid, time))
        return 2;
    PlayClaim claim(pid);
    claim.Claim();  // an older play for the host stops before the path goes
    if (request.hasTitle && !title.SendText(request.title)) return 1;
    if (!time.SendPath(path)) return 1;
    return Play(time, claim, path, request.positionMs, endMs);
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception &e) {
        Tell(Utf8ToWide(e.what()));
        return 1;
    }
}
