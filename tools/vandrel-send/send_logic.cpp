/*
 * Turns the command line into a Request, recognises status windows by their class names, and steps
 * the position while a file plays. ParseArguments reads the options before the command, then the
 * command word, then its value; the forms that look up a song go on to ParseFindOptions, which
 * takes the remaining words from a Words. When an argument is refused, ParseArguments returns
 * false with the message in why and the request possibly half filled. PlayPositions keeps no time
 * of its own: the clock and the report passed in decide how long it waits and where positions go.
 */
#include "tools/vandrel-send/send_logic.h"

#include <algorithm>

#include "sdk/player_protocol.h"

namespace vandrel_send {

const wchar_t kUsage[] =
    L"usage: vandrel-send [--pid N] [--encoding E] title TEXT | lyrics FILE | position MS | play FILE [--from MS] "
    L"[--title TEXT]\n"
    L"       vandrel-send find SONG | [--pid N] lyrics --find SONG | [--pid N] play --find SONG [--from MS]\n"
    L"       SONG: --title TEXT [--artist TEXT] [--album TEXT] [--duration S] [--refresh] [--server URL]";

// Opens with the same four lines as kUsage, so a change to the syntax has to be made in both.
const wchar_t kHelp[] =
    L"usage: vandrel-send [--pid N] [--encoding E] title TEXT | lyrics FILE | position MS | play FILE [--from MS] "
    L"[--title TEXT]\n"
    L"       vandrel-send find SONG | [--pid N] lyrics --find SONG | [--pid N] play --find SONG [--from MS]\n"
    L"       SONG: --title TEXT [--artist TEXT] [--album TEXT] [--duration S] [--refresh] [--server URL]\n"
    L"  title TEXT     the title source shows TEXT\n"
    L"  lyrics FILE    the lyrics source loads FILE (\"\": none, which clears it)\n"
    L"  position MS    the lyrics source shows the line of the position MS\n"
    L"  play FILE      sends the title TEXT (--title) and FILE, then the position every 100 ms from MS\n"
    L"                 (--from, default 0) until 5 s after the last line, and then clears the lyrics; a newer\n"
    L"                 play for the same host takes over, and a new window (after a settings change) gets\n"
    L"                 FILE again\n"
    L"  find SONG      finds the song's synced lyrics at the lyrics service (--server URL, else the environment\n"
    L"                 variable VANDREL_LYRICS_SERVER, else https://lrclib.net), keeps them as a file in\n"
    L"                 %LOCALAPPDATA%\\Vandrel\\lyrics and prints its full path; a file kept before is used\n"
    L"                 without asking (--refresh asks again)\n"
    L"  lyrics --find SONG, play --find SONG\n"
    L"                 find, then as with FILE; play sends the title \"ARTIST - TITLE\" (or TITLE)\n"
    L"  SONG           the title, artist, album and duration in seconds S (a search result must be within 2 s\n"
    L"                 of it) of the song\n"
    L"  --pid N        the host process N (default: the only one with sources of Vandrel)\n"
    L"  --encoding E   FILE without a byte order mark that is not UTF-8 is checked here as E: gbk (the\n"
    L"                 default), big5 or shift-jis, as the source's encoding setting should read it\n"
    L"exit status: 0 done; 1 a request refused or unanswered, the host gone, or no lyrics found (no record,\n"
    L"no synced lyrics, an instrumental, no answer within 10 s, an answer that is not the service's); 2 bad\n"
    L"arguments, a file that does not load, or no window to send to";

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
    // An empty text would otherwise pass as 0, as would "-" once ParseMilliseconds has cut off its
    // sign.
    if (text.empty()) return false;
    value = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        value = value * 10 + static_cast<uint64_t>(c - L'0');
        // Checked at each digit, so value is at most max before the next multiplication and cannot
        // wrap for the 32-bit limits used here. With a max of 4294967295, "4294967296" reaches
        // 429496729 and fails on its last digit.
        if (value > max) return false;
    }
    return true;
}

bool ParseProcessId(std::wstring_view text, DWORD &pid) {
    uint64_t value = 0;
    // 0 is refused because ParseArguments takes a pid of 0 to mean that none was given.
    if (!ParseUnsigned(text, UINT32_MAX, value) || value == 0) return false;
    pid = static_cast<DWORD>(value);
    return true;
}

// Reads the words after the command word.
class Words {
public:
    Words(int argc, const wchar_t *const *argv, int next) : argc_(argc), argv_(argv), next_(next) {}
    bool AtEnd() const { return next_ >= argc_; }
    // Has no bounds check, so AtEnd has to be asked first. The view points into argv.
    std::wstring_view Next() { return argv_[next_++]; }

private:
    int argc_;
    const wchar_t *const *argv_;
    int next_;
};

std::wstring NotMilliseconds(std::wstring_view text) {
    return Quoted(text) + L" is not a position in ms (a whole number from -2147483648 to 2147483647)";
}

// Reads the options of a song to find (after `find`, `lyrics --find` or
// `play --find`, which `name` is), and with `withFrom` --from MS as well.
bool ParseFindOptions(Words &words, const std::wstring &name, bool withFrom, Request &request, std::wstring &why) {
    request.find = true;
    SongQuery &song = request.found.song;
    bool hasTitle = false, hasArtist = false, hasAlbum = false, hasDuration = false, hasServer = false, hasFrom = false;
    while (!words.AtEnd()) {
        const std::wstring_view option = words.Next();
        if (option == L"--refresh") {
            if (request.found.refresh) {
                why = Quoted(option) + L" given twice";
                return false;
            }
            request.found.refresh = true;
            continue;
        }
        // The options with a value: each where it goes and what it is called.
        struct Valued {
            const wchar_t *word;
            const wchar_t *value;
            bool *given;
        } valued[] = {
            {L"--title", L"TEXT", &hasTitle},    {L"--artist", L"TEXT", &hasArtist}, {L"--album", L"TEXT", &hasAlbum},
            {L"--duration", L"S", &hasDuration}, {L"--server", L"URL", &hasServer},  {L"--from", L"MS", &hasFrom},
        };
        const Valued *known = nullptr;
        // --from is known only to "play --find"; after "find" or "lyrics --find" it ends in the
        // error below.
        for (const Valued &v : valued)
            if (option == v.word && (withFrom || v.given != &hasFrom)) known = &v;
        if (!known) {
            why = L"unexpected " + Quoted(option) + L" after " + Quoted(name) +
                  L" (--title TEXT, --artist TEXT, --album TEXT, --duration S, --refresh, --server URL" +
                  (withFrom ? L", --from MS)" : L")");
            return false;
        }
        if (*known->given) {
            why = Quoted(option) + L" given twice";
            return false;
        }
        if (words.AtEnd()) {
            why = Quoted(option) + L" needs " + known->value;
            return false;
        }
        // Taken whatever it looks like, so "--title --refresh" looks for a song titled
        // "--refresh".
        const std::wstring_view value = words.Next();
        *known->given = true;
        // There is one branch for each row of valued, with --from left to the last one. A row
        // added without a branch of its own would be read as milliseconds.
        if (option == L"--title") {
            song.title = value;
        } else if (option == L"--artist") {
            song.artist = value;
        } else if (option == L"--album") {
            song.album = value;
        } else if (option == L"--duration") {
            // Empty, as a hook's placeholder for an unknown length gives it: not given.
            if (!value.empty() && !ParseDurationSeconds(value, song.durationSeconds)) {
                why = Quoted(value) + L" is not a duration in seconds (a number from 0 to 86400, as 215 or 215.5)";
                return false;
            }
            // The text is kept beside the parsed number. An empty value leaves durationSeconds
            // untouched but still counts as given, so a second --duration is refused.
            song.durationText = value;
        } else if (option == L"--server") {
            if (!IsLyricsServerAddress(value)) {
                why = Quoted(value) + L" is not the address of a lyrics service (http://... or https://...)";
                return false;
            }
            request.found.server = value;
        } else if (!ParseMilliseconds(value, request.positionMs)) {
            why = NotMilliseconds(value);
            return false;
        }
    }
    // Catches a missing --title and an empty one alike.
    if (song.title.empty()) {
        why = Quoted(name) + L" needs the song's title: --title TEXT";
        return false;
    }
    return true;
}

}  // namespace

// The pointer is into a static table, so it stays valid; a request number that is in no row gives
// nullptr.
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
    // Negative numbers reach one further: "-2147483648" has the magnitude 2147483648, which is
    // allowed only with the sign. value is written only on success.
    if (!ParseUnsigned(negative ? text.substr(1) : text, negative ? uint64_t{INT32_MAX} + 1 : INT32_MAX, magnitude))
        return false;
    // Negated in 64 bits, as 2147483648 does not fit in int32_t until the sign is on it.
    value = static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude));
    return true;
}

bool ParseArguments(int argc, const wchar_t *const *argv, Request &request, std::wstring &why) {
    // Clears what an earlier call left, since the checks for repeated options read the request
    // itself.
    request = Request();
    int next = 1;
    // The options before the command, each once and in any order.
    bool hasEncoding = false;
    for (;;) {
        const bool pid = next < argc && std::wstring_view(argv[next]) == L"--pid";
        const bool encoding = next < argc && std::wstring_view(argv[next]) == L"--encoding";
        if (!pid && !encoding) break;
        // The pid needs no flag, since 0 is not accepted as one. The encoding does: a gbk that was
        // given looks the same as the default.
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
    // Comes after the options, so "--pid 5 --help" is accepted, while a further word after --help
    // is not.
    if (command == L"--help" || command == L"-h") {
        request.command = Command::help;
        if (next + 1 < argc) {
            why = L"unexpected " + Quoted(argv[next + 1]) + L" after " + Quoted(command);
            return false;
        }
        return true;
    }
    if (command == L"find") {
        request.command = Command::find;
        if (request.pid) {
            why = L"\"--pid\" does not go with \"find\", which sends nothing";
            return false;
        }
        Words words(argc, argv, next + 1);
        return ParseFindOptions(words, L"find", false, request, why);
    }
    // play has no row in the table, so request.send stays unset for it, and the branches below
    // tell it from the commands that send one request by that.
    for (const RequestCommand &known : kRequestCommands)
        if (command == known.word) request.send = &known;
    const bool play = command == L"play";
    if (!request.send && !play) {
        std::wstring names;
        // Built from the table, so a new row shows up in the message, which now lists "title,
        // lyrics, position, play, find".
        for (const RequestCommand &known : kRequestCommands) names += std::wstring(known.word) + L", ";
        why = Quoted(command) + L" is no command (" + names + L"play, find)";
        return false;
    }
    const wchar_t *value = play ? L"FILE" : ValueName(request.send->kind);
    Words words(argc, argv, next + 1);
    if (words.AtEnd()) {
        why = Quoted(command) + L" needs " + value;
        return false;
    }
    const std::wstring_view first = words.Next();
    // --find is an option only where a file is expected: "title --find" sends the text "--find",
    // and "position --find" is refused as not a number.
    if (first == L"--find" && (play || request.send->kind == ValueKind::file)) {
        request.command = play ? Command::play : Command::send;
        // Reads to the last word or fails, so this path can return without the check for leftover
        // words at the end.
        if (!ParseFindOptions(words, std::wstring(command) + L" --find", play, request, why)) return false;
        if (play) {
            request.hasTitle = true;
            request.title = SongName(request.found.song);
        }
        return true;
    }
    if (request.send) {
        request.command = Command::send;
        if (request.send->kind != ValueKind::milliseconds) {
            // Text and file names go through unchanged, an empty one included: an empty lyrics
            // FILE is how the lyrics are cleared.
            request.argument = first;
        } else if (!ParseMilliseconds(first, request.positionMs)) {
            why = NotMilliseconds(first);
            return false;
        }
    } else {
        request.command = Command::play;
        request.argument = first;
        // Without this, "play --from 500" would take "--from" as the file and then complain of
        // "500".
        if (first.empty() || first.substr(0, 2) == L"--") {
            why = first.empty() ? L"\"play\" needs FILE" : L"\"play\" needs FILE before its options";
            return false;
        }
        // A flag is needed because 0 is a position like any other. For the title, request.hasTitle
        // does the same and also tells an empty --title from none.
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
    // Can fire only for the commands that send one request, as the play loop runs to the end of
    // the words. An unquoted "title Hello World" ends here, with: unexpected "World" after "title"
    // TEXT.
    if (!words.AtEnd()) {
        why = L"unexpected " + Quoted(words.Next()) + L" after " + Quoted(command) + L" " + value;
        return false;
    }
    return true;
}

// Accepts a prefix for the kind and then a pid from 1 to 2147483647, and writes kind and pid only
// when the whole name fits. "PlayerPos12" gives STATUS_WINDOW_POSITION and 12.
bool ParseStatusWindowClass(std::wstring_view name, int &kind, DWORD &pid) {
    // Class names match without regard to letter case, as the system matches them
    // (FindWindowExW finds "Playerpos12" for "playerpos12").
    std::wstring lower(name);
    for (wchar_t &c : lower)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    for (const int k : {STATUS_WINDOW_TITLE, STATUS_WINDOW_POSITION}) {
        const std::wstring_view prefix = k == STATUS_WINDOW_TITLE ? L"playertitle" : L"playerpos";
        // A name shorter than the prefix compares unequal here, so the substr below stays in
        // range.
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
    // Positions stop at INT32_MAX, so a later end could not be reached and the loop would go on
    // reporting that position.
    endMs = std::min<int64_t>(endMs, INT32_MAX);
    for (;;) {
        const int64_t elapsed = std::max<int64_t>(clock.ElapsedMs(), 0);
        // Added in 64 bits and then capped, so a play near the top of the range holds at INT32_MAX
        // instead of wrapping.
        const int32_t position = static_cast<int32_t>(std::min<int64_t>(int64_t{fromMs} + elapsed, INT32_MAX));
        // Reports before it looks at the end, so a position is sent even when fromMs is already
        // past endMs, and the one that reaches the end is sent too.
        if (!report.Report(position)) return PlayEnd::failed;
        if (position >= endMs) return PlayEnd::reachedEnd;
        // Waits for the next multiple of the interval on the clock, not for one interval from now,
        // so late wake-ups do not add up. With an interval of 100, an elapsed 250 waits until 300,
        // skipping what was missed, and an elapsed 300 waits until 400.
        if (!clock.WaitUntil((elapsed / kReportIntervalMs + 1) * kReportIntervalMs)) return PlayEnd::stopped;
    }
}

}  // namespace vandrel_send
