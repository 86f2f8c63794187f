// Finding a song's synced lyrics by its title at a lyrics service that speaks the LRCLIB
// HTTP API, and keeping them as lyrics files in a cache folder of the user's.
//
// A find asks GET /api/get with the title, artist, album and duration it knows; when
// the service has no such record (404, or 400 for a request it wants more fields for),
// it asks GET /api/search with the title and artist and takes the first result, or,
// with a duration, the first whose duration is within 2 s of it. The record's synced
// lyrics are written, as UTF-8 with a byte order mark, to a file named after the artist
// and title in the cache folder. A file already there is used without asking.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace vandrel_send {

// What a find looks for.
struct SongQuery {
    std::wstring title;         // never empty
    std::wstring artist;        // empty: not given
    std::wstring album;         // empty: not given
    std::wstring durationText;  // seconds as given (ParseDurationSeconds), empty: not given
    double durationSeconds = 0;
};

// "ARTIST - TITLE", or the title alone without an artist: the song as messages name
// it and as `play --find` sends it to the title window.
std::wstring SongName(const SongQuery &song);

// A duration in seconds: digits, optionally "." and digits, from 0 to 86400.
bool ParseDurationSeconds(std::wstring_view text, double &seconds);

constexpr wchar_t kDefaultLyricsServer[] = L"https://lrclib.net";
// The environment variable that names another service (a mirror, a test's own).
constexpr wchar_t kLyricsServerVariable[] = L"VANDREL_LYRICS_SERVER";
// How long a whole find may take, both of its requests together.
constexpr DWORD kFindTimeoutMs = 10000;
// The largest answer read; a longer one fails the find.
constexpr size_t kMaxAnswerBytes = 4 * 1024 * 1024;
// Most UTF-16 units of a cache file's name before its ".lrc".
constexpr size_t kMaxLyricsStemUnits = 100;

// What requests name the tool as: "vandrel-send/VERSION (Vandrel)".
extern const wchar_t kLyricsUserAgent[];

// True when `address` is an http:// or https:// address with a host, an optional port
// and path, and no user, query or fragment.
bool IsLyricsServerAddress(std::wstring_view address);

// The cache file's name for a song: "ARTIST - TITLE.lrc" (or "TITLE.lrc"), with each
// path separator, character a file name cannot hold (<>:"/\|?*) and control character
// made "_", cut to kMaxLyricsStemUnits units (no surrogate pair split), without
// leading spaces or trailing dots and spaces, "_" before a device name (CON, NUL,
// COM1, ...), and "_" for a name left empty. Other characters (Chinese among them)
// stay as they are.
std::wstring SafeLyricsFileName(const std::wstring &artist, const std::wstring &title);

// %LOCALAPPDATA%\Vandrel\lyrics\, or empty when LOCALAPPDATA is not set.
std::wstring DefaultLyricsFolder();

struct FindSettings {
    std::wstring server = kDefaultLyricsServer;  // as IsLyricsServerAddress takes it
    std::wstring folder;                         // the cache folder, made when missing
    DWORD timeoutMs = kFindTimeoutMs;
    bool refresh = false;  // ask even when the cache has the song
};

struct FoundLyrics {
    bool found = false;
    bool cached = false;  // taken from the cache without asking
    std::wstring path;    // the lyrics file's full path
    std::wstring why;     // when not found: one line saying why
};

// The cache file of `song` when the cache has it and `settings` does not ask to
// refresh: true with its full path.
bool CachedLyrics(const SongQuery &song, const FindSettings &settings, std::wstring &path);

// Finds the song's synced lyrics (in the cache, or at the service) and keeps them in
// the cache. Not found, `why` says which of these it was: no record, a record without
// synced lyrics, an instrumental, the service not reached, no answer in time, an
// answer that is not the API's JSON or is larger than kMaxAnswerBytes, another HTTP
// status, or a cache file that cannot be written. A refresh that fails leaves the
// cached file as it was.
FoundLyrics FindLyrics(const SongQuery &song, const FindSettings &settings);

}  // namespace vandrel_send
