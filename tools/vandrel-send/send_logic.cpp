#include "tools/vandrel-send/send_logic.h"

#include <algorithm>

#include "sdk/player_protocol.h"

namespace vandrel_send {

const wchar_t kUsage[] =
    L"usage: vandrel-send [--pid N] [--encoding E] title TEXT | lyrics FILE | position MS | play FILE [--from MS] "
    L"[--title TEXT]";

const wchar_t kHelp[] =
    L"usage: vandrel-send [--pid N] [--encoding E] title TEXT | lyrics FILE | position MS | play FILE [--from MS] "
    L"[--title TEXT]\n"
    L"  title TEXT     the title source shows TEXT\n"
    L"  lyrics FILE    the lyrics source loads FILE (\"\": none, which clears it)\n"
    L"  position MS    the lyrics source shows the line of the position MS\n"
    L"  play FILE      sends the title TEXT (--title) and FILE, then the position every 100 ms from MS\n"
    L"                 (--from, default 0) until 5 s after the last line, and then clears the lyrics; a newer\n"
    L"                 play for the same host takes over, and a new window (after a settings change) gets\n"
    L"                 FILE again\n"
    L"  --pid N        the host process N (default: the only one with sources of Vandrel)\n"
    L"  --encoding E   FILE without a byte order mark that is not UTF-8 is checked here as E: gbk (the\n"
    L"                 default), big5 or shift-jis, as the source's encoding setting should read it\n"
    L"exit status: 0 done; 1 a request refused or unanswered, or the host gone; 2 bad arguments, a file that\n"
    L"does not load, or no window to send to";

namespace {

// Every command that sends one request, each once.
const RequestCommand kRequestCommands[] = {
    {L"title", ValueKind::text, STATUS_WINDOW_TITLE, STATUS_COPY_TEXT, L"title"},
    {L"lyrics", ValueKind::file, STATUS_WINDOW_POSITION, STATUS_COPY_CUES, L"lyrics path"},
    {L"position", ValueKind::milliseconds, STATUS_WINDOW_POSITION, STATUS_COPY_POSITION, L"position"},
};

std::wstring Quoted(std::wstring_view text) { return L"\"" + std::wstring(text) + L"\""; }

// Digits only, at most `max`, into `value`.
bool ParseUnsigned(std::wstring_view text, uint64_t max, uint64_t &value) {
    if (text.empty()) return false;
    value = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        value = value * 10 + static_cast<uint64_t>(c - L'0');
        if (value > max) return false;
    }
    return true;
}

bool ParseProcessId(std::wstring_view text, DWORD &pid) {
    uint64_t value = 0;
    if (!ParseUnsigned(text, UINT32_MAX, value) || value == 0) return false;
    pid = static_cast<DWORD>(value);
    return true;
}

// Reads the words after the command word.
class Words {
public:
    Words(int argc, const wchar_t *const *argv, int next) : argc_(argc), argv_(argv), next_(next) {}
    bool AtEnd() const { return next_ >= argc_; }
    std::wstring_view Next() { return argv_[next_++]; }

private:
    int argc_;
    const wchar_t *const *argv_;
    int next_;
};

std::wstring NotMilliseconds(std::wstring_view text) {
    return Quoted(text) + L" is not a position in ms (a whole number from -2147483648 to 2147483647)";
}

}  // namespace

const RequestCommand *CommandFor(ULONG_PTR request) {
    for (const RequestCommand &command : kRequestCommands)
        if (command.request == request) return &command;
    return nullptr;
}

const wchar_t *ValueName(ValueKind kind) {
    switch (kind) {
    case ValueKind::text: return L"TEXT";
    case ValueKind::file: return L"FILE";
    case ValueKind::milliseconds: return L"MS";
    }
    return L"";
}

bool ParseMilliseconds(std::wstring_view text, int32_t &value) {
    const bool negative = !text.empty() && text[0] == L'-';
    uint64_t magnitude = 0;
    if (!ParseUnsigned(negative ? text.substr(1) : text, negative ? uint64_t{INT32_MAX} + 1 : INT32_MAX, magnitude))
        return false;
    value = static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude));
    return true;
}

bool ParseArguments(int argc, const wchar_t *const *argv, Request &request, std::wstring &why) {
    request = Request();
    int next = 1;
    // The options before the command, each once and in any order.
    bool hasEncoding = false;
    for (;;) {
        const bool pid = next < argc && std::wstring_view(argv[next]) == L"--pid";
        const bool encoding = next < argc && std::wstring_view(argv[next]) == L"--encoding";
        if (!pid && !encoding) break;
        if (pid ? request.pid != 0 : hasEncoding) {
            why = Quoted(argv[next]) + L" given twice";
            return false;
        }
        if (next + 1 >= argc) {
            why = pid ? L"\"--pid\" needs a process id" : L"\"--encoding\" needs gbk, big5 or shift-jis";
            return false;
        }
        if (pid && !ParseProcessId(argv[next + 1], request.pid)) {
            why = Quoted(argv[next + 1]) + L" is not a process id";
            return false;
        }
        if (encoding && !vandrel::ParseLegacyEncodingWord(std::wstring_view(argv[next + 1]), request.encoding)) {
            why = Quoted(argv[next + 1]) + L" is no encoding (gbk, big5, shift-jis)";
            return false;
        }
        hasEncoding = hasEncoding || encoding;
        next += 2;
    }
    if (next >= argc) {
        why = L"no command given";
        return false;
    }
    const std::wstring_view command = argv[next];
    if (command == L"--help" || command == L"-h") {
        request.command = Command::help;
        if (next + 1 < argc) {
            why = L"unexpected " + Quoted(argv[next + 1]) + L" after " + Quoted(command);
            return false;
        }
        return true;
    }
    for (const RequestCommand &known : kRequestCommands)
        if (command == known.word) request.send = &known;
    const bool play = command == L"play";
    if (!request.send && !play) {
        std::wstring names;
        for (const RequestCommand &known : kRequestCommands) names += std::wstring(known.word) + L", ";
        why = Quoted(command) + L" is no command (" + names + L"play)";
        return false;
    }
    const wchar_t *value = play ? L"FILE" : ValueName(request.send->kind);
    Words words(argc, argv, next + 1);
    if (words.AtEnd()) {
        why = Quoted(command) + L" needs " + value;
        return false;
    }
    const std::wstring_view first = words.Next();
    if (request.send) {
        request.command = Command::send;
        if (request.send->kind != ValueKind::milliseconds) {
            request.argument = first;
        } else if (!ParseMilliseconds(first, request.positionMs)) {
            why = NotMilliseconds(first);
            return false;
        }
    } else {
        request.command = Command::play;
        request.argument = first;
        if (first.empty() || first.substr(0, 2) == L"--") {
            why = first.empty() ? L"\"play\" needs FILE" : L"\"play\" needs FILE before its options";
            return false;
        }
        bool hasFrom = false;
        while (!words.AtEnd()) {
            const std::wstring_view option = words.Next();
            const bool from = option == L"--from";
            if (!from && option != L"--title") {
                why = L"unexpected " + Quoted(option) + L" after the file (--from MS, --title TEXT)";
                return false;
            }
            if (from ? hasFrom : request.hasTitle) {
                why = Quoted(option) + L" given twice";
                return false;
            }
            if (words.AtEnd()) {
                why = Quoted(option) + (from ? L" needs MS" : L" needs TEXT");
                return false;
            }
            const std::wstring_view optionValue = words.Next();
            if (from) {
                hasFrom = true;
                if (!ParseMilliseconds(optionValue, request.positionMs)) {
                    why = NotMilliseconds(optionValue);
                    return false;
                }
            } else {
                request.hasTitle = true;
                request.title = optionValue;
            }
        }
    }
    if (!words.AtEnd()) {
        why = L"unexpected " + Quoted(words.Next()) + L" after " + Quoted(command) + L" " + value;
        return false;
    }
    return true;
}

bool ParseStatusWindowClass(std::wstring_view name, int &kind, DWORD &pid) {
    // Class names match without regard to letter case, as the system matches them
    // (FindWindowExW finds "Playerpos12" for "playerpos12").
    std::wstring lower(name);
    for (wchar_t &c : lower)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    for (const int k : {STATUS_WINDOW_TITLE, STATUS_WINDOW_POSITION}) {
        const std::wstring_view prefix = k == STATUS_WINDOW_TITLE ? L"playertitle" : L"playerpos";
        if (lower.compare(0, prefix.size(), prefix) != 0) continue;
        uint64_t value = 0;
        if (!ParseUnsigned(std::wstring_view(lower).substr(prefix.size()), INT32_MAX, value) || value == 0)
            return false;
        // Written back as the windows' own format writes it: "007" or "+7" is no pid.
        wchar_t again[STATUS_WINDOW_CLASS_CHARS];
        FormatStatusWindowClass(k, static_cast<DWORD>(value), again);
        if (lower != again) return false;
        kind = k;
        pid = static_cast<DWORD>(value);
        return true;
    }
    return false;
}

PlayEnd PlayPositions(int32_t fromMs, int64_t endMs, PlayClock &clock, PositionReport &report) {
    endMs = std::min<int64_t>(endMs, INT32_MAX);
    for (;;) {
        const int64_t elapsed = std::max<int64_t>(clock.ElapsedMs(), 0);
        const int32_t position = static_cast<int32_t>(std::min<int64_t>(int64_t{fromMs} + elapsed, INT32_MAX));
        if (!report.Report(position)) return PlayEnd::failed;
        if (position >= endMs) return PlayEnd::reachedEnd;
        if (!clock.WaitUntil((elapsed / kReportIntervalMs + 1) * kReportIntervalMs)) return PlayEnd::stopped;
    }
}

}  // namespace vandrel_send
