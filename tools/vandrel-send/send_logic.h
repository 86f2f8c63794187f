// The parts of vandrel-send that need no window: its commands (one table row for each
// that sends one request) and reading its command line, telling a status window's
// class name apart from others, and the clock of `play`.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "vandrel/lyrics/timed_text.h"
#include "tools/vandrel-send/lyrics_finder.h"

namespace vandrel_send {

// What the value of a command that sends one request is, and so how it is read and
// sent: a text (TEXT), a timed text file (FILE: loaded here first, its full path sent)
// or a position in ms (MS: four bytes).
enum class ValueKind { text, file, milliseconds };

// A command that sends one request to one status window.
struct RequestCommand {
    const wchar_t *word;  // the command word
    ValueKind kind;
    int window;           // STATUS_WINDOW_TITLE or STATUS_WINDOW_POSITION
    ULONG_PTR request;    // the WM_COPYDATA request (STATUS_COPY_*)
    const wchar_t *what;  // what it sends, as a failure names it: "the title \"TEXT\""
};

// The command that sends `request` (STATUS_COPY_*), or null. Every such command is
// one row of a table in send_logic.cpp; `play` sends the requests of several.
const RequestCommand *CommandFor(ULONG_PTR request);

// The usage's name of a command's value: "TEXT", "FILE" or "MS".
const wchar_t *ValueName(ValueKind kind);

// `find` finds a song's lyrics file (lyrics_finder.h) and prints its path.
enum class Command { send, play, help, find };

// What `find`, `lyrics --find` and `play --find` look for, and where.
struct FindRequest {
    SongQuery song;
    std::wstring server;  // --server; empty: the environment's or the default
    bool refresh = false;
};

// What the command line asks for.
struct Request {
    Command command = Command::send;
    const RequestCommand *send = nullptr;  // Command::send: the one request
    DWORD pid = 0;                         // 0: the only host process that has status windows
    // --encoding: what a FILE without a byte order mark that is not UTF-8 is checked as
    vandrel::LegacyEncoding encoding = vandrel::LegacyEncoding::gbk;
    std::wstring argument;   // a text or file value; play: the file as given
    int32_t positionMs = 0;  // an MS value; play: --from (default 0)
    bool hasTitle = false;   // play: --title was given
    std::wstring title;      // play: its TEXT (with --find: the song's name)
    bool find = false;       // find, or lyrics or play with --find instead of FILE
    FindRequest found;       // with `find`: what to find
};

// The usage line printed after a bad argument.
extern const wchar_t kUsage[];

// What --help (or -h) prints: the usage line, then what each command does and the
// exit status, one line each.
extern const wchar_t kHelp[];

// Reads argv[1..argc-1]: "--pid N" and "--encoding E" (each at most once) before the
// command word. "--help" or "-h" in the place of the command word, alone,
// asks for Command::help. False with `why` (one line, no program name) for bad
// arguments: none, an unknown command or option, a value missing, an MS, a
// duration or a process id that is no number of its range, a server address that
// is not http:// or https://, an option given twice, extra words.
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
