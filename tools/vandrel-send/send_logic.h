// The parts of vandrel-send that need no window: reading its command line, telling a
// status window's class name apart from others, and the clock of `play`.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vandrel_send {

enum class Command { title, lyrics, position, play };

// What the command line asks for.
struct Request {
    Command command = Command::title;
    DWORD pid = 0;           // 0: the only host process that has status windows
    std::wstring argument;   // title: the text; lyrics, play: the file as given
    int32_t positionMs = 0;  // position: MS; play: --from (default 0)
    bool hasTitle = false;   // play: --title was given
    std::wstring title;      // play: its TEXT
};

// The usage line printed after a bad argument.
extern const wchar_t kUsage[];

// Reads argv[1..argc-1]. False with `why` (one line, no program name) for bad
// arguments: none, an unknown command or option, a value missing, an MS or a
// process id that is no number of its range, an option given twice, extra words.
bool ParseArguments(int argc, const wchar_t *const *argv, Request &request, std::wstring &why);

// A decimal signed 32-bit integer: an optional "-" and digits, nothing else.
bool ParseMilliseconds(std::wstring_view text, int32_t &value);

// A status window's class name, "playertitle<pid>" or "playerpos<pid>" as
// FormatStatusWindowClass writes it (decimal, no sign, no leading zero; letter case
// aside, as for the system): true with `kind` (STATUS_WINDOW_TITLE or
// STATUS_WINDOW_POSITION) and `pid` set.
bool ParseStatusWindowClass(std::wstring_view name, int &kind, DWORD &pid);

// The time `play` keeps: milliseconds since it started, and a wait that a stop
// request (Ctrl+C) cuts short.
class PlayClock {
public:
    virtual ~PlayClock() = default;
    virtual int64_t ElapsedMs() = 0;
    // Waits until ElapsedMs() reaches `elapsedMs`; false when a stop was asked for.
    virtual bool WaitUntil(int64_t elapsedMs) = 0;
};

// Reports in every 100 ms of the clock.
constexpr int64_t kReportIntervalMs = 100;

// Sends the position; false when the window refused it or is gone.
class PositionReport {
public:
    virtual ~PositionReport() = default;
    virtual bool Report(int32_t positionMs) = 0;
};

enum class PlayEnd { reachedEnd, stopped, failed };

// Reports `fromMs` plus the clock's elapsed time (at most INT32_MAX) at once and then
// each time the clock passes a multiple of kReportIntervalMs, until a reported
// position reaches `endMs` (at most INT32_MAX: that one is the last), a stop is asked
// for, or a report fails. Each position is read from the clock when it is sent, and
// the next report is due at the next multiple after it, so a late wake-up delays one
// report and never shifts the ones after it; reports missed in a stall are skipped,
// not sent in a burst.
PlayEnd PlayPositions(int32_t fromMs, int64_t endMs, PlayClock &clock, PositionReport &report);

}  // namespace vandrel_send
