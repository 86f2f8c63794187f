// vandrel-send: drives the status windows of Vandrel's sources in a running host from
// another process, as a desktop player or a script would.
//
//   vandrel-send [--pid N] title TEXT                the title window shows TEXT
//   vandrel-send [--pid N] lyrics FILE               the time window loads FILE ("": none)
//   vandrel-send [--pid N] position MS               the time window shows the line for MS
//   vandrel-send [--pid N] play FILE [--from MS] [--title TEXT]
//       sends TEXT and FILE, then the position by the clock every 100 ms from MS
//       (default 0) until 5 s after the last cue, and then the empty path (the lyrics
//       cleared); or until Ctrl+C, or until a newer play for the same host starts,
//       which leave the lyrics as they are
//   vandrel-send find SONG                           finds the song's lyrics file, prints its path
//   vandrel-send [--pid N] lyrics --find SONG        finds it, then as `lyrics FILE`
//   vandrel-send [--pid N] play --find SONG [--from MS]
//       finds it, then as `play FILE` with the title "ARTIST - TITLE"
//       SONG: --title TEXT [--artist TEXT] [--album TEXT] [--duration S] [--refresh] [--server URL]
//   vandrel-send --help | -h                         the usage and what each command does
//
// --encoding gbk|big5|shift-jis (before the command) is what a FILE without a byte
// order mark that is not UTF-8 is read as when it is checked here; the source reads
// it as its own setting says, which should name the same.
//
// A find (lyrics_finder.h) asks the lyrics service of --server, of the environment
// variable VANDREL_LYRICS_SERVER or https://lrclib.net, through WinHTTP, and keeps
// the file in %LOCALAPPDATA%\Vandrel\lyrics\, where a later find takes it without
// asking (unless --refresh). `play --find` claims the host before it asks.
//
// The windows are those of process N, or of the only process that has status windows.
// Requests go as WM_COPYDATA through player_protocol.h, each waiting at most 5 s.
// A file is loaded here first, as the source would load it, so that one that does
// not load is named before anything is sent; its full path is what is sent. A `play`
// whose file does not load, or that finds no time window, still takes over from an
// older one for the host and clears the lyrics. While `play` runs, a time window that
// goes (the source reloaded its settings) is looked up again, and the path is sent to
// the new one before the next position.
//
// Exit status: 0 every request was taken; 1 a window refused one or did not answer,
// the window of a single request is gone, the host ended during `play`, or a find
// found no lyrics (no record, none synced, an instrumental, a service that cannot be
// reached or does not answer in 10 s, an answer that is not the API's); 2 bad
// arguments, a file that does not load, or no window to send to. One line on stderr
// says why (a usage line follows bad arguments). Messages go to a console through
// WriteConsoleW and elsewhere (a file, a pipe) as UTF-8, like vandrel-cues' output.
// vandrel-sendw.exe is the same program built for the Windows subsystem, for hooks
// that would otherwise show a console window: it writes nothing, its exit status
// alone tells the outcome.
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
#include "tools/vandrel-send/lyrics_finder.h"
#include "tools/vandrel-send/send_logic.h"
#include "vandrel/lyrics/timed_text.h"
#include "win32/handle_owner.h"
#include "win32/utf.h"

namespace {

using namespace vandrel_send;

#ifdef VANDREL_SEND_WINDOWLESS
constexpr bool kWindowless = true;  // vandrel-sendw.exe
#else
constexpr bool kWindowless = false;
#endif

void WriteLine(DWORD which, const std::wstring &line) {
    if (kWindowless) return;  // messages nowhere: the exit status says it all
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
// why there is none (with `tell`; without, saying nothing).
DWORD ChooseHost(DWORD asked, bool tell = true) {
    const std::vector<StatusHost> hosts = FindStatusHosts();
    if (asked) {
        for (const StatusHost &host : hosts)
            if (host.pid == asked) return asked;
        if (tell) Tell(L"process " + std::to_wstring(asked) + L" has no status window");
        return 0;
    }
    if (hosts.empty()) {
        if (tell) Tell(L"no status window found: no process has a source of Vandrel");
        return 0;
    }
    if (hosts.size() > 1) {
        if (!tell) return 0;
        Tell(L"status windows in " + std::to_wstring(hosts.size()) + L" processes; choose one with --pid:");
        for (const StatusHost &host : hosts)
            WriteLine(STD_ERROR_HANDLE, L"  pid " + std::to_wstring(host.pid) + L": " + Kinds(host));
        return 0;
    }
    return hosts[0].pid;
}

// What became of one request.
enum class Outcome { taken, refused, gone, unanswered };

// A request as a failure names it: "the title \"x\"", "the lyrics path C:\\a.lrc",
// "the empty lyrics path", "the position 5000".
std::wstring Describe(const RequestCommand &command, const std::wstring &text) {
    if (command.kind == ValueKind::file)
        return text.empty() ? L"the empty " + std::wstring(command.what)
                            : L"the " + std::wstring(command.what) + L" " + text;
    const std::wstring shown = text.size() > 40 ? text.substr(0, 40) + L"…" : text;
    return L"the " + std::wstring(command.what) + L" \"" + shown + L"\"";
}
std::wstring Describe(const RequestCommand &command, int32_t ms) {
    return L"the " + std::wstring(command.what) + L" " + std::to_wstring(ms);
}

const RequestCommand &TextCommand() { return *CommandFor(STATUS_COPY_TEXT); }
const RequestCommand &PathCommand() { return *CommandFor(STATUS_COPY_CUES); }
const RequestCommand &PositionCommand() { return *CommandFor(STATUS_COPY_POSITION); }

// A window to send to, and what a failed request is told as.
struct Target {
    int kind;
    DWORD pid;
    HWND window;

    // Sends with `send`, saying nothing.
    template <typename Send>
    Outcome Try(Send send) const {
        SetLastError(0);
        const bool answered = send();
        const DWORD error = GetLastError();
        if (answered) return Outcome::taken;
        if (!IsWindow(window)) return Outcome::gone;
        return error == ERROR_TIMEOUT ? Outcome::unanswered : Outcome::refused;
    }
    // The request of `command` with a text or a file's full path.
    Outcome TryString(const RequestCommand &command, const std::wstring &text) const {
        return Try([&] { return SendStatusCopyString(window, command.request, text.c_str(), 5000); });
    }
    // The request of `command` with a position in ms, as 4 bytes, least significant first.
    Outcome TryMilliseconds(const RequestCommand &command, int32_t ms) const {
        const uint32_t bits = static_cast<uint32_t>(ms);
        const unsigned char bytes[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                        static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
        return Try([&] { return SendStatusCopyData(window, command.request, bytes, sizeof bytes, 5000); });
    }
    // True when `request` (as "the position 5000") was taken; otherwise tells why not.
    bool Told(Outcome outcome, const std::wstring &request) const {
        const std::wstring name = WindowName(kind, pid);
        switch (outcome) {
        case Outcome::taken: return true;
        case Outcome::gone: Tell(name + L" is gone; " + request + L" was not delivered"); break;
        case Outcome::unanswered: Tell(name + L" did not answer " + request + L" within 5 s"); break;
        case Outcome::refused: Tell(name + L" refused " + request); break;
        }
        return false;
    }
    bool SendString(const RequestCommand &command, const std::wstring &text) const {
        return Told(TryString(command, text), Describe(command, text));
    }
    bool SendMilliseconds(const RequestCommand &command, int32_t ms) const {
        return Told(TryMilliseconds(command, ms), Describe(command, ms));
    }
    bool SendText(const std::wstring &text) const { return SendString(TextCommand(), text); }
    bool SendPath(const std::wstring &path) const { return SendString(PathCommand(), path); }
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

// The host's time window as `play` keeps it. A window that goes, or that no longer
// takes a position, has been cut off from its source: the source reloaded its
// settings (its window destroyed and a new one made, with an empty cue list) or was
// removed. Each request after that looks the host's time window up again, sends the
// lyrics path to a new one first and goes on; a request while there is none is
// skipped. Only the host's end, or a window that does not answer, ends the play.
class TimeWindow {
public:
    TimeWindow(const Target &target, const std::wstring &path)
        : target_(target), path_(path), host_(OpenProcess(SYNCHRONIZE, FALSE, target.pid)) {}

    // False when the play ends, after telling why.
    bool Position(int32_t positionMs) {
        return Send([&](const Target &to) { return to.TryMilliseconds(PositionCommand(), positionMs); },
                    Describe(PositionCommand(), positionMs));
    }
    // The empty path: the cue list and the shown text emptied.
    bool Clear() {
        return Send([&](const Target &to) { return to.TryString(PathCommand(), L""); }, Describe(PathCommand(), L""));
    }

private:
    enum class Search { found, none, ended };

    template <typename TryOn>
    bool Send(TryOn tryOn, const std::wstring &request) {
        // A second round for a window lost on this request: a reload makes the new one at once.
        for (int round = 0; round < 2; ++round) {
            if (lost_) {
                const Search search = FindAgain(request);
                if (search == Search::ended) return false;
                if (search == Search::none) return true;
            }
            const Outcome outcome = tryOn(target_);
            if (outcome == Outcome::taken) return true;
            if (outcome == Outcome::unanswered) return target_.Told(outcome, request);
            if (!lost_)
                WriteLine(STD_OUTPUT_HANDLE, L"vandrel-send: lost " + WindowName(target_.kind, target_.pid) +
                                                 L"; waiting for a new one (as after a settings change)");
            lost_ = true;
        }
        return true;
    }

    Search FindAgain(const std::wstring &request) {
        const bool hostEnded = host_ && WaitForSingleObject(host_.get(), 0) == WAIT_OBJECT_0;
        const Target next{target_.kind, target_.pid,
                          hostEnded ? nullptr : FindStatusWindowOf(target_.kind, target_.pid)};
        if (!next.window) {
            if (host_ && !hostEnded) return Search::none;
            // Without a handle on the host (one not granted), a window that is gone
            // and not found again ends the play as the host's end would.
            if (hostEnded)
                Tell(L"the host process " + std::to_wstring(target_.pid) + L" has ended; " + request +
                     L" was not delivered");
            else
                target_.Told(Outcome::gone, request);
            return Search::ended;
        }
        const Outcome outcome = next.TryString(PathCommand(), path_);
        if (outcome == Outcome::unanswered) {
            next.Told(outcome, Describe(PathCommand(), path_));
            return Search::ended;
        }
        if (outcome != Outcome::taken) return Search::none;  // a window on its way out
        target_ = next;
        lost_ = false;
        WriteLine(STD_OUTPUT_HANDLE, L"vandrel-send: " + WindowName(target_.kind, target_.pid) +
                                         L" is a new one: sent " + path_ + L" again");
        return Search::found;
    }

    Target target_;
    std::wstring path_;
    HandleOwner host_;
    bool lost_ = false;
};

class WindowReport : public PositionReport {
public:
    WindowReport(TimeWindow &time, PlayClaim &claim) : time_(time), claim_(claim) {}
    bool Report(int32_t positionMs) override {
        bool sent = false;
        replaced = !claim_.WhileClaimed([&] { sent = time_.Position(positionMs); });
        return sent;
    }
    bool replaced = false;  // a newer play has claimed the window

private:
    TimeWindow &time_;
    PlayClaim &claim_;
};

int Replaced(const Target &time) {
    WriteLine(STD_OUTPUT_HANDLE, L"vandrel-send: stopped: a newer play reports to " + WindowName(time.kind, time.pid));
    return 0;
}

// Reports positions until the end, Ctrl+C, a newer play or a failure; at the end
// (and only there) clears the lyrics.
int Play(const Target &time, PlayClaim &claim, const std::wstring &path, int32_t fromMs, int64_t endMs) {
    HandleOwner stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stop) throw std::runtime_error("no event for Ctrl+C");
    stopRequested = stop.get();
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    WriteLine(STD_OUTPUT_HANDLE, L"vandrel-send: playing " + path + L" from " + std::to_wstring(fromMs) + L" ms to " +
                                     std::to_wstring(std::min<int64_t>(endMs, INT32_MAX)) + L" ms (Ctrl+C stops)");
    SteadyClock clock(stop.get());
    TimeWindow window(time, path);
    WindowReport report(window, claim);
    const PlayEnd end = PlayPositions(fromMs, endMs, clock, report);
    SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    stopRequested = nullptr;
    if (report.replaced) return Replaced(time);
    if (end != PlayEnd::reachedEnd) return end == PlayEnd::failed ? 1 : 0;
    bool cleared = false;
    if (!claim.WhileClaimed([&] { cleared = window.Clear(); })) return Replaced(time);
    return cleared ? 0 : 1;
}

// Empties the lyrics of the host's time window, if it has one, while this play holds
// the claim: a play that cannot play leaves no older song's lyrics behind.
void ClearLyrics(PlayClaim &claim, DWORD pid) {
    claim.WhileClaimed([&] {
        const Target time{STATUS_WINDOW_POSITION, pid, FindStatusWindowOf(STATUS_WINDOW_POSITION, pid)};
        if (time.window) time.SendPath(L"");
    });
}

// Where a find looks and keeps: the service of --server, else of the environment
// variable, else the default; the cache folder in LOCALAPPDATA. False after telling
// why, with the exit status.
bool FindSettingsFor(const Request &request, FindSettings &settings, int &status) {
    settings = FindSettings();
    settings.refresh = request.found.refresh;
    if (!request.found.server.empty()) {
        settings.server = request.found.server;
    } else {
        std::wstring named(1024, L'\0');
        const DWORD length =
            GetEnvironmentVariableW(kLyricsServerVariable, &named[0], static_cast<DWORD>(named.size()));
        named.resize(length < named.size() ? length : 0);
        if (length >= 1024 || (!named.empty() && !IsLyricsServerAddress(named))) {
            Tell(std::wstring(kLyricsServerVariable) + L" \"" + named +
                 L"\" is not the address of a lyrics service (http://... or https://...)");
            status = 2;
            return false;
        }
        if (!named.empty()) settings.server = named;
    }
    settings.folder = DefaultLyricsFolder();
    if (settings.folder.empty()) {
        Tell(L"no folder to keep lyrics in: the environment variable LOCALAPPDATA is not set");
        status = 1;
        return false;
    }
    return true;
}

// The song's lyrics file, found or from the cache; false after telling why, with the
// exit status.
bool FindLyricsFile(const Request &request, std::wstring &path, int &status) {
    FindSettings settings;
    if (!FindSettingsFor(request, settings, status)) return false;
    const FoundLyrics found = FindLyrics(request.found.song, settings);
    if (!found.found) {
        Tell(found.why);
        status = 1;
        return false;
    }
    path = found.path;
    return true;
}

// `find`: the lyrics file's full path on stdout.
int RunFind(const Request &request) {
    std::wstring path;
    int status = 0;
    if (!FindLyricsFile(request, path, status)) return status;
    WriteLine(STD_OUTPUT_HANDLE, path);
    return 0;
}

int PlayLoaded(const Request &request, PlayClaim &claim, DWORD pid, const std::wstring &path,
               const vandrel::CueList &cues);

// `play --find`: the host is claimed before the find, which may take seconds at the
// service, so that a newer play started meanwhile takes over from this one; the
// lyrics of the song before are cleared while the service is asked, and when the
// find fails.
int RunPlayFound(const Request &request) {
    const DWORD pid = ChooseHost(request.pid);
    if (!pid) {
        if (request.pid) PlayClaim(request.pid).Claim();
        return 2;
    }
    PlayClaim claim(pid);
    claim.Claim();
    FindSettings settings;
    int status = 0;
    if (!FindSettingsFor(request, settings, status)) {
        ClearLyrics(claim, pid);
        return status;
    }
    std::wstring path;
    const bool cached = CachedLyrics(request.found.song, settings, path);
    if (!cached) {
        ClearLyrics(claim, pid);
        const FoundLyrics found = FindLyrics(request.found.song, settings);
        if (!found.found) {
            Tell(found.why);
            return 1;
        }
        path = found.path;
    }
    vandrel::CueList cues;
    const vandrel::LoadResult loaded = vandrel::LoadTimedTextFile(path.c_str(), cues);
    if (loaded.status != vandrel::LoadStatus::ok) {
        Tell(vandrel::DescribeLoadFailure(std::wstring_view(path), loaded));
        if (cached) ClearLyrics(claim, pid);
        return 2;
    }
    return PlayLoaded(request, claim, pid, path, cues);
}

// `play`: every run that finds its host takes the host over from an older play first
// (the claim), so a newer one whose file does not load, or that finds no time
// window, still stops the older one, and clears the lyrics where it can.
int RunPlay(const Request &request) {
    if (request.find) return RunPlayFound(request);
    const std::wstring path = FullPath(request.argument);
    vandrel::CueList cues;
    const vandrel::LoadResult loaded = vandrel::LoadTimedTextFile(path.c_str(), cues, nullptr, request.encoding);
    const bool loads = loaded.status == vandrel::LoadStatus::ok;
    if (!loads) Tell(vandrel::DescribeLoadFailure(std::wstring_view(path), loaded));
    const DWORD pid = ChooseHost(request.pid, loads);
    if (!pid) {
        if (request.pid) PlayClaim(request.pid).Claim();  // its windows may be on their way back
        return 2;
    }
    PlayClaim claim(pid);
    claim.Claim();
    if (!loads) {
        ClearLyrics(claim, pid);
        return 2;
    }
    return PlayLoaded(request, claim, pid, path, cues);
}

// The title and the loaded file `path` sent to the claimed host, then its positions.
int PlayLoaded(const Request &request, PlayClaim &claim, DWORD pid, const std::wstring &path,
               const vandrel::CueList &cues) {
    Target time{};
    if (!FindTarget(STATUS_WINDOW_POSITION, pid, time)) return 2;
    Target title{STATUS_WINDOW_TITLE, pid, request.hasTitle ? FindStatusWindowOf(STATUS_WINDOW_TITLE, pid) : nullptr};
    if (request.hasTitle && !title.window)
        Tell(L"process " + std::to_wstring(pid) +
             L" has no title window (no source shows the title); the lyrics play without the title");

    // Until 5 s after the last cue's time; a file without cues plays 5 s.
    int64_t last = request.positionMs;
    if (!cues.IsEmpty()) {
        last = INT32_MIN;
        for (const vandrel::Cue &cue : cues.Cues()) last = std::max<int64_t>(last, cue.timeMs);
    }
    const int64_t endMs = last + 5000;

    int failed = 0;
    const bool claimed = claim.WhileClaimed([&] {
        if (title.window && !title.SendText(request.title)) {
            failed = 1;
            time.SendPath(L"");
        } else if (!time.SendPath(path)) {
            failed = 1;
        }
    });
    if (!claimed) return Replaced(time);
    if (failed) return failed;
    return Play(time, claim, path, request.positionMs, endMs);
}

int Run(int argc, wchar_t **argv) {
    Request request;
    std::wstring why;
    if (!ParseArguments(argc, argv, request, why)) return BadArguments(why);
    if (request.command == Command::help) {
        WriteLine(STD_OUTPUT_HANDLE, kHelp);
        return 0;
    }
    if (request.command == Command::play) return RunPlay(request);
    if (request.command == Command::find) return RunFind(request);

    // The file first: one that does not load is named before anything is sent.
    const RequestCommand &send = *request.send;
    std::wstring path;
    int status = 0;
    if (send.kind == ValueKind::file && request.find) {
        if (!FindLyricsFile(request, path, status)) return status;
    } else if (send.kind == ValueKind::file && !request.argument.empty()) {
        path = FullPath(request.argument);
    }
    if (!path.empty()) {
        vandrel::CueList cues;
        const vandrel::LoadResult loaded = vandrel::LoadTimedTextFile(path.c_str(), cues, nullptr, request.encoding);
        if (loaded.status != vandrel::LoadStatus::ok) {
            Tell(vandrel::DescribeLoadFailure(std::wstring_view(path), loaded));
            return 2;
        }
    }
    const DWORD pid = ChooseHost(request.pid);
    if (!pid) return 2;
    Target target{};
    if (!FindTarget(send.window, pid, target)) return 2;
    switch (send.kind) {
    case ValueKind::text: return target.SendString(send, request.argument) ? 0 : 1;
    case ValueKind::file: return target.SendString(send, path) ? 0 : 1;
    case ValueKind::milliseconds: return target.SendMilliseconds(send, request.positionMs) ? 0 : 1;
    }
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
#ifdef VANDREL_SEND_WINDOWLESS
    // A program of the Windows subsystem shows the starting cursor until it first
    // asks for a message (or for some seconds): take one posted to itself at once.
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // makes the thread's queue
    if (PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0)) GetMessageW(&message, nullptr, 0, 0);
#endif
    try {
        return Run(argc, argv);
    } catch (const std::exception &e) {
        Tell(Utf8ToWide(e.what()));
        return 1;
    }
}
