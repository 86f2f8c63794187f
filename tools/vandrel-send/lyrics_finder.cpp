/*
 * Finds the synced lyrics of a song, from a cache folder if its file is there, else over HTTP from
 * a lyrics service, and writes them to that folder. FindLyrics asks CachedLyrics first, then makes
 * the folder, works out the file's path and hands it to a Finder. The Finder asks for one exact
 * record, falls back to a search, and writes the text through a PartFile. One Deadline, started
 * when the Finder is made, covers both requests. Failures travel back as a sentence in `why`, put
 * together where the cause is still known.
 */
#include "tools/vandrel-send/lyrics_finder.h"

#include <winhttp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "win32/handle_owner.h"
#include "win32/utf.h"

#ifndef VANDREL_SEND_VERSION
#error "VANDREL_SEND_VERSION names the tool's version"
#endif

namespace vandrel_send {

// Two steps are needed: the argument of ## is not expanded, so a single macro would give the name
// VANDREL_SEND_VERSION an L in front instead of its text.
#define VANDREL_WIDEN2(text) L##text
#define VANDREL_WIDEN(text) VANDREL_WIDEN2(text)
const wchar_t kLyricsUserAgent[] = L"vandrel-send/" VANDREL_WIDEN(VANDREL_SEND_VERSION) L" (Vandrel)";

namespace {

using Json = nlohmann::json;

// Letter case aside, as the system compares file names.
bool EqualNoCase(std::wstring_view a, std::wstring_view b) {
    // The lengths are passed along because a view need not end in a null character.
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// The length test comes first, so that a text shorter than the prefix is refused and the
// comparison gets two views of equal length.
bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// A service's address taken apart.
struct ServerAddress {
    bool secure = false;
    std::wstring host;
    INTERNET_PORT port = 0;
    // Kept without the closing "/" because Find appends "/api/get" or "/api/search" directly.
    std::wstring path;  // its path without the closing "/": "" or "/mirror"
};

bool CrackServerAddress(std::wstring_view address, ServerAddress &server) {
    if (!StartsWithNoCase(address, L"http://") && !StartsWithNoCase(address, L"https://")) return false;
    // The API's path and query are appended to this address, which a query or fragment already in
    // it would break.
    if (address.find_first_of(L"?#") != std::wstring_view::npos) return false;
    const std::wstring text(address);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // A length of -1 with a null pointer asks WinHttpCrackUrl for pointers into `text` instead of
    // copies. They are not null-terminated, so each part is taken with its length, and `text` has
    // to outlive `parts`.
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUserNameLength = parts.dwPasswordLength =
        parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(text.c_str(), static_cast<DWORD>(text.size()), 0, &parts)) return false;
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return false;
    // A user name or password in the address is refused, not dropped, as the requests would not
    // send it.
    if (parts.dwHostNameLength == 0 || parts.dwUserNameLength || parts.dwPasswordLength || parts.dwExtraInfoLength)
        return false;
    server.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    server.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    server.port = parts.nPort;
    server.path.assign(parts.lpszUrlPath ? parts.lpszUrlPath : L"", parts.dwUrlPathLength);
    while (!server.path.empty() && server.path.back() == L'/') server.path.pop_back();
    return server.host.find_first_of(L" /\\") == std::wstring::npos;
}

// A query value: its UTF-8 bytes, each but the unreserved ones as %XX.
std::wstring PercentEncoded(const std::wstring &value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::wstring encoded;
    // The bytes are taken as unsigned: with a signed char, a byte from 0x80 up would give a
    // negative index into kHex. "é" is C3 A9 in UTF-8 and becomes "%C3%A9"; a space becomes "%20".
    for (const unsigned char byte : WideToUtf8(value)) {
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            encoded += static_cast<wchar_t>(byte);
        } else {
            encoded += L'%';
            encoded += static_cast<wchar_t>(kHex[byte >> 4]);
            encoded += static_cast<wchar_t>(kHex[byte & 15]);
        }
    }
    return encoded;
}

// Builds the query part of a request. Add returns the object, so that calls can be chained in one
// expression.
class Query {
public:
    // Adds name=value, unless the value is empty (not given).
    Query &Add(const wchar_t *name, const std::wstring &value) {
        // Skipping an empty value also keeps the separators right: title "A" with no artist and
        // duration "215" gives "?track_name=A&duration=215". With nothing added the text stays
        // empty, without a "?".
        if (value.empty()) return *this;
        text_ += text_.empty() ? L"?" : L"&";
        text_ += name;
        text_ += L'=';
        text_ += PercentEncoded(value);
        return *this;
    }
    const std::wstring &Text() const { return text_; }

private:
    std::wstring text_;
};

// The time left of a find.
class Deadline {
public:
    // The sum is made in 64 bits, so it does not wrap as a 32-bit tick count would.
    explicit Deadline(DWORD ms) : end_(GetTickCount64() + ms) {}
    DWORD LeftMs() const {
        // The clock is read once, so the comparison and the subtraction see the same time. A
        // second reading could pass `end_` in between and make the unsigned difference huge.
        const ULONGLONG now = GetTickCount64();
        return now >= end_ ? 0 : static_cast<DWORD>(end_ - now);
    }

private:
    ULONGLONG end_;
};

// WinHTTP handles must be closed with WinHttpCloseHandle, not CloseHandle. unique_ptr does not
// call this for a null handle, which is what the WinHTTP open calls return on failure.
struct InternetCloser {
    void operator()(void *handle) const { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetCloser>;

// One answer of the service.
struct Answer {
    // `answered` means that an HTTP status arrived, whichever it is; Find decides what the status
    // means. The order of the members matters to the braced Answer values in Get.
    enum class Kind { answered, unreachable, timedOut, tooLarge } kind = Kind::answered;
    DWORD error = 0;   // unreachable: the WinHTTP error
    DWORD status = 0;  // answered: the HTTP status
    std::string body;  // answered with 200: the body
};

// Every blocking step of the request waits at most what is left of the find.
bool SetTimeouts(HINTERNET request, const Deadline &deadline) {
    // At least 1 ms, because WinHTTP takes a timeout of 0 as no limit at all.
    const int left = static_cast<int>(std::max<DWORD>(deadline.LeftMs(), 1));
    // The wait for the response headers has a limit of its own in WinHTTP, which
    // WinHttpSetTimeouts does not set.
    DWORD responseMs = static_cast<DWORD>(left);
    return WinHttpSetTimeouts(request, left, left, left, left) &&
           WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseMs, sizeof responseMs);
}

// Has to be called straight after the call that failed, before anything else can change the
// thread's last error.
Answer Failed(const Deadline &deadline) {
    Answer answer;
    answer.error = GetLastError();
    // Once the time is up, any error counts as a timeout, since the shortened limits may have
    // caused it in another form.
    answer.kind = answer.error == ERROR_WINHTTP_TIMEOUT || deadline.LeftMs() == 0 ? Answer::Kind::timedOut
                                                                                  : Answer::Kind::unreachable;
    return answer;
}

// GET of `object` (the path and query) at the service. Only a 200 answer's body is
// read, and no more than kMaxAnswerBytes of it.
Answer Get(HINTERNET connection, const ServerAddress &server, const std::wstring &object, const Deadline &deadline) {
    // The search may start with nothing left after the first request; it then ends here without
    // being sent.
    if (deadline.LeftMs() == 0) return Answer{Answer::Kind::timedOut, ERROR_WINHTTP_TIMEOUT, 0, {}};
    const InternetHandle request(WinHttpOpenRequest(connection, L"GET", object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                                    WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                    server.secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request || !SetTimeouts(request.get(), deadline)) return Failed(deadline);
    const wchar_t accept[] = L"Accept: application/json";
    // A length of -1 lets WinHTTP measure the null-terminated header itself. The response has to
    // be received before its headers can be queried.
    if (!WinHttpSendRequest(request.get(), accept, static_cast<DWORD>(-1), WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.get(), nullptr))
        return Failed(deadline);
    Answer answer;
    DWORD size = sizeof answer.status;
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &answer.status, &size, WINHTTP_NO_HEADER_INDEX))
        return Failed(deadline);
    // Another status is still an answer: its body stays unread, and Find chooses by the status.
    if (answer.status != HTTP_STATUS_OK) return answer;
    DWORD declared = 0;
    // The query before this one wrote the length of its result to `size`, so it is set again.
    size = sizeof declared;
    // A declared length over the limit saves the download. An answer may come without
    // Content-Length; the query then fails and the loop below enforces the limit by itself.
    if (WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &declared, &size, WINHTTP_NO_HEADER_INDEX) &&
        declared > kMaxAnswerBytes)
        return Answer{Answer::Kind::tooLarge, 0, answer.status, {}};
    std::vector<char> chunk(64 * 1024);
    // At the start of each round the body holds at most kMaxAnswerBytes, so `want` is at least 1.
    // A read of 0 bytes can therefore only mean the end of the answer.
    for (;;) {
        // One byte past the limit is enough to know the answer is too large.
        const size_t want = std::min(chunk.size(), kMaxAnswerBytes + 1 - answer.body.size());
        // The receive timeout applies to a single read. It is set anew from the time left each
        // round, so that a service sending a few bytes at a time cannot stretch the find.
        DWORD receiveMs = std::max<DWORD>(deadline.LeftMs(), 1);
        DWORD got = 0;
        if (deadline.LeftMs() == 0 ||
            !WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &receiveMs, sizeof receiveMs) ||
            !WinHttpReadData(request.get(), chunk.data(), static_cast<DWORD>(want), &got))
            return Failed(deadline);
        if (got == 0) return answer;
        answer.body.append(chunk.data(), got);
        if (answer.body.size() > kMaxAnswerBytes) return Answer{Answer::Kind::tooLarge, 0, answer.status, {}};
    }
}

// Nesting deeper than this is no answer of the API; refused before the parse builds it.
constexpr size_t kMaxJsonDepth = 32;

// Looks at the answer's structure only, to refuse deep nesting cheaply.
class DepthCheck : public nlohmann::json_sax<Json> {
public:
    // For the SAX parser true means go on and false means stop. The scalar values pass, as they do
    // not change the depth.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t &) override { return true; }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    // With a limit of 32, the 32nd nested object or array brings the depth to 32 and passes; the
    // 33rd makes it 33 and stops the parse. Objects and arrays share the one counter.
    bool start_object(std::size_t) override { return ++depth_ <= kMaxJsonDepth; }
    bool key(string_t &) override { return true; }
    // Each end undoes its start, so siblings do not add up: "[[],[]]" reaches depth 2, not 3.
    bool end_object() override { return --depth_, true; }
    bool start_array(std::size_t) override { return ++depth_ <= kMaxJsonDepth; }
    bool end_array() override { return --depth_, true; }
    // Returning false makes sax_parse report malformed text as false instead of throwing.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

private:
    size_t depth_ = 0;
};

// The answer as JSON; false when it is not JSON (or nests too deeply).
bool ParseJson(const std::string &body, Json &value) {
    DepthCheck check;
    // The text is read twice: this pass builds no values, and the parse below builds them once the
    // depth is known to be within the limit.
    if (!Json::sax_parse(body, &check)) return false;
    // With exceptions turned off, a failed parse gives a discarded value, which the next line
    // turns into false.
    value = Json::parse(body, nullptr, false);
    return !value.is_discarded();
}

// A record of the API, as far as a find reads it.
struct Record {
    bool instrumental = false;
    bool hasSynced = false;  // syncedLyrics is text that is more than white space
    std::string synced;
    // Keeps a missing or null duration apart from one of 0.
    bool hasDuration = false;
    double duration = 0;
};

// False when `value` is not a record of the API: an object whose syncedLyrics is text
// or null, and whose instrumental (when there) is true or false and duration (when
// there) a number or null.
bool ReadRecord(const Json &value, Record &record) {
    if (!value.is_object()) return false;
    const auto synced = value.find("syncedLyrics");
    // The key itself has to be there, even if null. An object without it, such as an error message
    // sent as JSON, is not taken for a record.
    if (synced == value.end() || !(synced->is_string() || synced->is_null())) return false;
    const auto instrumental = value.find("instrumental");
    if (instrumental != value.end() && !instrumental->is_boolean()) return false;
    const auto duration = value.find("duration");
    if (duration != value.end() && !(duration->is_number() || duration->is_null())) return false;
    // Reached once all checks have passed, so a refused value leaves the caller's record as it
    // was.
    record = Record();
    record.instrumental = instrumental != value.end() && instrumental->get<bool>();
    if (synced->is_string()) {
        record.synced = synced->get<std::string>();
        // Text of blanks alone counts as no lyrics, so that no empty lyrics file is written to the
        // cache.
        record.hasSynced = record.synced.find_first_not_of(" \t\r\n") != std::string::npos;
    }
    record.hasDuration = duration != value.end() && duration->is_number();
    if (record.hasDuration) record.duration = duration->get<double>();
    return true;
}

// Without a duration asked for, each record fits. With 215 s, records from 213 to 217 s fit, both
// ends included; a record that gives no duration does not.
bool WithinDuration(const Record &record, const SongQuery &song) {
    return song.durationText.empty() ||
           (record.hasDuration && std::fabs(record.duration - song.durationSeconds) <= 2.0);
}

// Creates `folder` and the folders above it that are missing; false with the
// system's error when it is not a folder afterwards.
bool MakeFolder(const std::wstring &folder, DWORD &error) {
    // Each part up to a separator is made in turn, so `folder` has to end in one or its last part
    // is not made: "C:\a\b\" tries "C:", "C:\a" and "C:\a\b". FindLyrics adds the separator.
    error = 0;
    for (size_t at = folder.find_first_of(L"\\/"); at != std::wstring::npos;
         at = folder.find_first_of(L"\\/", at + 1)) {
        // Above the folder there may be a drive or a share that cannot be made: only
        // the end counts.
        if (!CreateDirectoryW(folder.substr(0, at).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            error = GetLastError();
    }
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring FullPathOf(const std::wstring &path) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
        if (length == 0) return std::wstring();
        // The result has two meanings: on success the length without the closing null, which is
        // less than the buffer's size; otherwise the size needed with the null, which the next
        // round uses.
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);
    }
}

// The cache file's full path for `song`, checked to be a file directly inside the
// cache folder; empty when it is not.
std::wstring CachePath(const SongQuery &song, const std::wstring &folder) {
    std::wstring base = FullPathOf(folder);
    if (base.empty()) return std::wstring();
    if (base.back() != L'\\') base += L'\\';
    const std::wstring path = FullPathOf(base + SafeLyricsFileName(song.artist, song.title));
    // Both paths were made full by the system first, so the comparison is of where they really
    // lead. The path must go on after the base, or it would name the folder itself.
    if (path.size() <= base.size() || !EqualNoCase(path.substr(0, base.size()), base)) return std::wstring();
    // A separator after the base would mean a file in a folder further down.
    if (path.find_first_of(L"\\/", base.size()) != std::wstring::npos) return std::wstring();
    return path;
}

// A folder that happens to have the file's name does not count as cached lyrics.
bool IsFile(const std::wstring &path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A file written beside the cache file, deleted unless it took the cache file's place.
class PartFile {
public:
    // The process id keeps two programs that fetch the same song from writing one part file. It
    // lies in the cache folder itself, so that placing it is a rename and not a copy between
    // volumes.
    explicit PartFile(const std::wstring &path)
        : path_(path + L"." + std::to_wstring(GetCurrentProcessId()) + L".part") {}
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;
    ~PartFile() {
        // This also removes what a failed or incomplete write left behind.
        if (!placed_) DeleteFileW(path_.c_str());
    }
    bool Write(const std::string &bytes) {
        HandleOwner file(
            CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return false;
        DWORD written = 0;
        return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
               written == bytes.size();
    }
    bool Place(const std::wstring &path) {
        // Replaces lyrics cached before, as a refresh needs. The cache file's name is given to
        // text already written in full, so a write that breaks off leaves the old file alone.
        placed_ = MoveFileExW(path_.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
        return placed_;
    }

private:
    std::wstring path_;
    bool placed_ = false;
};

std::wstring Quoted(const std::wstring &text) { return L"\"" + text + L"\""; }

// Whole seconds are shown as such: 8000 gives "8 s", 1500 gives "1500 ms".
std::wstring Seconds(DWORD ms) {
    return ms % 1000 == 0 ? std::to_wstring(ms / 1000) + L" s" : std::to_wstring(ms) + L" ms";
}

// What is known of a few errors of the platform's HTTP client.
std::wstring NetworkFailure(DWORD error) {
    // Stands for errors not listed below; the number is added to the message in either case.
    const wchar_t *what = L"no connection";
    switch (error) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: what = L"its name is not known"; break;
    case ERROR_WINHTTP_CANNOT_CONNECT: what = L"it does not take the connection"; break;
    case ERROR_WINHTTP_CONNECTION_ERROR: what = L"the connection broke"; break;
    case ERROR_WINHTTP_SECURE_FAILURE: what = L"its certificate is not trusted"; break;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: what = L"its answer is not HTTP"; break;
    }
    return std::wstring(what) + L" (WinHTTP error " + std::to_wstring(error) + L")";
}

// One find, from its first request to the file written.
class Finder {
public:
    // Song and settings are kept as references and have to outlive the Finder. The time of the
    // find starts to run here.
    Finder(const SongQuery &song, const FindSettings &settings)
        : song_(song), settings_(settings), deadline_(settings.timeoutMs) {
        server_ = settings.server;
        while (!server_.empty() && server_.back() == L'/') server_.pop_back();
    }

    // `path` is the checked cache path, whose folder must exist already. Each failure returns at
    // once, so the file is written only from a record that passed all the checks.
    FoundLyrics Find(const std::wstring &path) {
        ServerAddress server;
        if (!CrackServerAddress(settings_.server, server))
            return Fail(Quoted(settings_.server) + L" is not the address of a lyrics server");
        // The system's proxy settings where the system has them (Windows 8.1 on), else
        // those of WinHTTP's own configuration.
        InternetHandle session(WinHttpOpen(kLyricsUserAgent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                           WINHTTP_NO_PROXY_BYPASS, 0));
        // Systems before Windows 8.1 do not know the automatic proxy type and refuse the first
        // open.
        if (!session)
            session.reset(WinHttpOpen(kLyricsUserAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                      WINHTTP_NO_PROXY_BYPASS, 0));
        // This makes a handle without contacting the server; a name that does not resolve shows up
        // when Get sends. Declared after the session, the connection is closed before it.
        const InternetHandle connection(session ? WinHttpConnect(session.get(), server.host.c_str(), server.port, 0)
                                                : nullptr);
        if (!connection) return Fail(L"cannot reach " + server_ + L": " + NetworkFailure(GetLastError()));

        const std::wstring getPath = L"/api/get";
        Answer answer = Get(connection.get(), server,
                            server.path + getPath +
                                Query()
                                    .Add(L"track_name", song_.title)
                                    .Add(L"artist_name", song_.artist)
                                    .Add(L"album_name", song_.album)
                                    .Add(L"duration", song_.durationText)
                                    .Text(),
                            deadline_);
        std::wstring why;
        if (!Answered(answer, getPath, why)) return Fail(why);
        Record record;
        if (answer.status == HTTP_STATUS_OK) {
            Json value;
            // JSON of the wrong shape under status 200 is reported as a different service, not as
            // a missing song, and no search follows.
            if (!ParseJson(answer.body, value) || !ReadRecord(value, record)) return Fail(NotTheApi(getPath));
        } else if (answer.status == HTTP_STATUS_NOT_FOUND || answer.status == HTTP_STATUS_BAD_REQUEST) {
            // The search gets title and artist but not album or duration, so it can find what the
            // exact request missed. The duration is then compared here, in WithinDuration.
            const std::wstring searchPath = L"/api/search";
            answer = Get(connection.get(), server,
                         server.path + searchPath +
                             Query().Add(L"track_name", song_.title).Add(L"artist_name", song_.artist).Text(),
                         deadline_);
            if (!Answered(answer, searchPath, why)) return Fail(why);
            if (answer.status == HTTP_STATUS_NOT_FOUND) return Fail(NoRecord());
            if (answer.status != HTTP_STATUS_OK) return Fail(OtherStatus(answer.status, searchPath));
            Json results;
            // An empty array is a proper answer; it picks nothing and ends as no record.
            if (!ParseJson(answer.body, results) || !results.is_array()) return Fail(NotTheApi(searchPath));
            bool picked = false;
            // The first fitting result wins, in the service's order. The loop goes on after that
            // to check the shape of the others: one that is no record fails the find.
            for (const Json &result : results) {
                Record candidate;
                if (!ReadRecord(result, candidate)) return Fail(NotTheApi(searchPath));
                if (!picked && WithinDuration(candidate, song_)) {
                    record = std::move(candidate);
                    picked = true;
                }
            }
            if (!picked) return Fail(NoRecord());
        } else {
            return Fail(OtherStatus(answer.status, getPath));
        }
        const std::wstring theRecord = L"the record of " + Quoted(SongName(song_)) + L" at " + server_;
        // Asked before the missing lyrics, so that an instrumental, which may well have none, gets
        // the more exact reason.
        if (record.instrumental) return Fail(theRecord + L" is an instrumental");
        if (!record.hasSynced) return Fail(theRecord + L" has no synced lyrics");
        return Write(path, record.synced);
    }

private:
    FoundLyrics Fail(const std::wstring &why) const {
        FoundLyrics found;
        found.why = why;
        return found;
    }

    // False with `why` for a request that got no HTTP answer to read.
    bool Answered(const Answer &answer, const std::wstring &path, std::wstring &why) const {
        switch (answer.kind) {
        case Answer::Kind::answered: return true;
        case Answer::Kind::unreachable: why = L"cannot reach " + server_ + L": " + NetworkFailure(answer.error); break;
        case Answer::Kind::timedOut: why = server_ + L" did not answer within " + Seconds(settings_.timeoutMs); break;
        case Answer::Kind::tooLarge:
            // The limit is shown in whole MiB; the integer division drops any remainder.
            why = L"the answer of " + server_ + path + L" is larger than " +
                  std::to_wstring(kMaxAnswerBytes / (1024 * 1024)) + L" MiB";
            break;
        }
        return false;
    }
    std::wstring NotTheApi(const std::wstring &path) const {
        return L"the answer of " + server_ + path + L" is not the lyrics service's JSON";
    }
    std::wstring OtherStatus(DWORD status, const std::wstring &path) const {
        return server_ + L" answered " + path + L" with HTTP status " + std::to_wstring(status);
    }
    std::wstring NoRecord() const {
        std::wstring why = server_ + L" has no record of " + Quoted(SongName(song_));
        // The 2 s named here is the tolerance in WithinDuration; the two have to change together.
        if (!song_.durationText.empty()) why += L" within 2 s of " + song_.durationText + L" s";
        return why;
    }

    FoundLyrics Write(const std::wstring &path, const std::string &synced) const {
        PartFile part(path);
        // The UTF-8 byte order mark in front tells readers the encoding, so that they need not
        // guess it. Place runs only if the whole text was written.
        if (!part.Write("\xEF\xBB\xBF" + synced) || !part.Place(path))
            return Fail(L"cannot write the lyrics file " + path + L" (error " + std::to_wstring(GetLastError()) + L")");
        FoundLyrics found;
        found.found = true;
        found.path = path;
        return found;
    }

    const SongQuery &song_;
    const FindSettings &settings_;
    Deadline deadline_;
    std::wstring server_;  // as messages name it: without a closing "/"
};

}  // namespace

std::wstring SongName(const SongQuery &song) {
    return song.artist.empty() ? song.title : song.artist + L" - " + song.title;
}

// Accepts digits with an optional fraction, whatever the locale: "215" and "215.5" pass, while "",
// ".5", "215.", "-1" and "1e3" do not. `seconds` is set only on success.
bool ParseDurationSeconds(std::wstring_view text, double &seconds) {
    const size_t point = text.find(L'.');
    // Without a point, `point` is npos and this takes the whole text.
    const std::wstring_view whole = text.substr(0, point);
    const std::wstring_view fraction = point == std::wstring_view::npos ? std::wstring_view() : text.substr(point + 1);
    const auto digits = [](std::wstring_view part) {
        // At most nine digits a part, which a double holds exactly as a whole number.
        return !part.empty() && part.size() <= 9 &&
               std::all_of(part.begin(), part.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
    };
    if (!digits(whole) || (point != std::wstring_view::npos && !digits(fraction))) return false;
    double value = 0;
    for (const wchar_t c : whole) value = value * 10 + (c - L'0');
    double scale = 0.1;
    // For "215.25" this adds 2 * 0.1 and then 5 * 0.01 to 215.
    for (const wchar_t c : fraction) {
        value += (c - L'0') * scale;
        scale /= 10;
    }
    if (value > 86400) return false;
    seconds = value;
    return true;
}

bool IsLyricsServerAddress(std::wstring_view address) {
    ServerAddress server;
    return CrackServerAddress(address, server);
}

// Turns a song's name into a single file name: "AC/DC" with "T.N.T." gives "AC_DC - T.N.T.lrc".
// The same song has to give the same name each time, or its cached file is not found again.
std::wstring SafeLyricsFileName(const std::wstring &artist, const std::wstring &title) {
    const std::wstring name = artist.empty() ? title : artist + L" - " + title;
    std::wstring stem;
    for (size_t k = 0; k < name.size(); ++k) {
        wchar_t c = name[k];
        // A character outside the basic plane takes two UTF-16 units, a high and a low surrogate.
        // A pair is kept or cut off as a whole; a half without its partner becomes "_".
        const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
        const bool paired = high && k + 1 < name.size() && name[k + 1] >= 0xDC00 && name[k + 1] <= 0xDFFF;
        if (paired) {
            if (stem.size() + 2 > kMaxLyricsStemUnits) break;
            stem += c;
            stem += name[++k];
            continue;
        }
        if (stem.size() + 1 > kMaxLyricsStemUnits) break;
        if (c < 0x20 || c == 0x7F || high || low ||
            std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos)
            c = L'_';
        stem += c;
    }
    while (!stem.empty() && (stem.back() == L' ' || stem.back() == L'.')) stem.pop_back();
    // An empty stem gives npos here, which the minimum turns into its size, so that erase stays in
    // range.
    stem.erase(0, std::min(stem.find_first_not_of(L' '), stem.size()));
    if (stem.empty()) stem = L"_";
    // The system takes a device name before the first dot (spaces after it aside) for
    // the device, whatever the extension.
    std::wstring_view device = std::wstring_view(stem).substr(0, stem.find(L'.'));
    while (!device.empty() && device.back() == L' ') device.remove_suffix(1);
    bool reserved = false;
    for (const wchar_t *name : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
        reserved = reserved || EqualNoCase(device, name);
    // COM and LPT are devices only with one digit after them, and Windows takes the superscripts
    // 1, 2 and 3 as digits too. "com1" is reserved, "com" and "com10" are not.
    if (device.size() == 4 && (StartsWithNoCase(device, L"com") || StartsWithNoCase(device, L"lpt"))) {
        const wchar_t n = device[3];
        reserved = reserved || (n >= L'0' && n <= L'9') || n == L'\u00B9' || n == L'\u00B2' || n == L'\u00B3';
    }
    // The underscore goes in front because the part before the dot is what counts: "CON" becomes
    // "_CON.lrc". It comes after the length limit, so the stem can be one unit over it.
    if (reserved) stem.insert(0, 1, L'_');
    return stem + L".lrc";
}

std::wstring DefaultLyricsFolder() {
    const DWORD size = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
    // The size includes the closing null: 0 means that the variable is not set, 1 that it is
    // empty.
    if (size <= 1) return std::wstring();
    std::wstring folder(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", &folder[0], size);
    // On success the length leaves out the null and is below `size`. A result of `size` or more
    // means that the value grew between the two calls.
    if (length == 0 || length >= size) return std::wstring();
    folder.resize(length);
    if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    return folder + L"Vandrel\\lyrics\\";
}

// Makes no request and creates nothing; `path` is set only when this returns true. With `refresh`
// it reports no file, so that FindLyrics fetches the lyrics anew and replaces it.
bool CachedLyrics(const SongQuery &song, const FindSettings &settings, std::wstring &path) {
    if (settings.refresh) return false;
    const std::wstring cached = CachePath(song, settings.folder);
    if (cached.empty() || !IsFile(cached)) return false;
    path = cached;
    return true;
}

FoundLyrics FindLyrics(const SongQuery &song, const FindSettings &settings) {
    FoundLyrics found;
    if (CachedLyrics(song, settings, found.path)) {
        found.found = found.cached = true;
        return found;
    }
    std::wstring folder = settings.folder;
    // MakeFolder creates the last folder only when a separator follows it.
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    DWORD error = 0;
    if (folder.empty() || !MakeFolder(folder, error)) {
        found.why = L"cannot make the lyrics cache folder " + folder + L" (error " + std::to_wstring(error) + L")";
        return found;
    }
    // Worked out after the folder is made, and checked again to lie directly in it, because Find
    // writes to this path without a check of its own.
    const std::wstring path = CachePath(song, folder);
    if (path.empty()) {
        found.why = L"no cache file inside " + folder + L" for " + Quoted(SongName(song));
        return found;
    }
    return Finder(song, settings).Find(path);
}

}  // namespace vandrel_send
