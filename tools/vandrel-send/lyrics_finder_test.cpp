// Finding lyrics by a song's title against the tests' own lyrics service on the
// loopback interface: what is asked, which record is taken, what the cache file holds
// and is called, when the cache is used, and each way a find fails.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/temp_files.h"
#include "tools/vandrel-send/lyrics_finder.h"
#include "tools/vandrel-send/lyrics_test_server.h"
#include "vandrel/lyrics/timed_text.h"
#include "win32/utf.h"

namespace {

using Json = nlohmann::json;
using vandrel_send::FindLyrics;
using vandrel_send::FindSettings;
using vandrel_send::FoundLyrics;
using vandrel_send::SongQuery;
using Answer = TestLyricsServer::Answer;

// UTF-8 form of a wide string, so that names, paths and reasons can be compared with the narrow
// strings the test service uses and streamed into failure messages.
std::string Narrow(const std::wstring &text) { return WideToUtf8(text); }

// A record as the API writes one; `synced` null when empty.
std::string Record(const std::string &synced, double duration = 215, bool instrumental = false) {
    // Both lyrics fields turn null together, so a record without synced lyrics has no plain ones
    // either. The Json(...) wrappers give both branches of each ?: one type. dump() escapes quotes
    // and line ends, so the body can be longer than `synced` by more than the fixed fields.
    return Json{{"id", 42},
                {"trackName", "Song"},
                {"artistName", "Artist"},
                {"albumName", "Album"},
                {"duration", duration},
                {"instrumental", instrumental},
                {"plainLyrics", synced.empty() ? Json(nullptr) : Json("plain")},
                {"syncedLyrics", synced.empty() ? Json(nullptr) : Json(synced)}}
        .dump();
}

// Sets only the status and body; the delays and the length declaration keep their defaults, and a
// test that needs others changes them on its own copy.
Answer Status(int status, const std::string &body) {
    Answer answer;
    answer.status = status;
    answer.body = body;
    return answer;
}
Answer Ok(const std::string &body) { return Status(200, body); }

// Fills both forms of a duration: the text, which goes into the request as given, and the seconds,
// which are compared with a search's results. Without a duration the text stays empty and the
// seconds 0, so only the text tells "not given" from a given 0.
SongQuery Song(const std::wstring &title, const std::wstring &artist, const std::wstring &duration = L"") {
    SongQuery song;
    song.title = title;
    song.artist = artist;
    song.durationText = duration;
    if (!duration.empty()) {
        // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function that
        // returns a SongQuery cannot do.
        EXPECT_TRUE(vandrel_send::ParseDurationSeconds(duration, song.durationSeconds));
    }
    return song;
}

// Leaves `refresh` false, so a find with these settings uses a file already in the folder. The
// 2000 ms default is below the tool's own 10 s, which keeps a find that hangs from holding up the
// tests for long.
FindSettings Settings(const std::wstring &server, const ScratchFolder &cache, DWORD timeoutMs = 2000) {
    FindSettings settings;
    settings.server = server;
    settings.folder = cache.Path(L"");
    settings.timeoutMs = timeoutMs;
    return settings;
}

// The names of the files in the cache folder.
std::vector<std::string> CacheFiles(const ScratchFolder &cache) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(cache.Path(L"*").c_str(), &found);
    // A search that cannot start gives an empty list, so a cache folder that was never made and
    // one that holds nothing look the same to the tests.
    if (search == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileW has already filled in the first entry, so it is handled before the next is
    // asked for. Names come in the file system's order, unsorted, which is enough while the tests
    // expect one name at most.
    do {
        // Skipping directories also drops the "." and ".." entries. Any other file counts, so a
        // leftover partial file would fail the comparison.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(Narrow(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// Each cue as "time|line".
std::vector<std::string> CuesOf(const vandrel::CueList &cues) {
    std::vector<std::string> lines;
    for (const vandrel::Cue &cue : cues.Cues())
        lines.push_back(std::to_string(cue.timeMs) + "|" + vandrel::Utf16ToUtf8(cues.LineOf(cue)));
    return lines;
}

// Follows one find from the request through the cache file to the cues loaded from it, with text
// chosen to break at each step: characters that a query must escape, that JSON must escape and
// that a file name cannot hold.
TEST(LyricsFinder, AFoundRecordIsKeptInTheCacheAsTheServiceWroteIt) {
    TestLyricsServer server;
    ScratchFolder cache(L"lyrics-finder-test-");
    // Mixes "\n" and "\r\n", has a cue with no text at 4 s, ends without a line end and holds a
    // character outside the basic plane, so any tidying of the text on its way to the file shows
    // in the byte comparison.
    const std::string synced = "[00:01.00]晚风 \"轻\" 吹\n[00:02.50]<AC/DC>: 第二行?\r\n[00:04.00]\n[00:05.00]🎵 end";
    server.Set("/mirror/api/get", Ok(Record(synced)));
    SongQuery song = Song(L"晚风 \"轻\" 吹: <1/2>?", L"AC/DC*", L"215.5");
    // Unescaped, "&" and "=" would split this value into further query parameters; the service
    // must get it back as one.
    song.album = L"专辑 & Co=1";
    // A service under a path of its own, named with a closing "/".
    const FoundLyrics found = FindLyrics(song, Settings(server.Address() + L"/mirror/", cache));
    ASSERT_TRUE(found.found) << Narrow(found.why);
    EXPECT_FALSE(found.cached);
    // Each forbidden character becomes its own "_", with no merging: "<1/2>?" turns into "_1_2__",
    // and "AC/DC*" into "AC_DC_".
    EXPECT_EQ(found.path, cache.Path(L"AC_DC_ - 晚风 _轻_ 吹_ _1_2__.lrc"));

    const std::vector<TestLyricsServer::Request> asked = server.Requests();
    // Fatal, because the lines below index the first request. One request also shows that a record
    // from /api/get is taken without a search.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].path, "/mirror/api/get");
    const std::map<std::string, std::string> query = {{"track_name", "晚风 \"轻\" 吹: <1/2>?"},
                                                      {"artist_name", "AC/DC*"},
                                                      {"album_name", "专辑 & Co=1"},
                                                      {"duration", "215.5"}};
    // Compares the whole map, so a parameter too many fails as well as one missing or changed. The
    // duration must arrive as the text that was given.
    EXPECT_EQ(asked[0].query, query);
    EXPECT_EQ(asked[0].userAgent, "vandrel-send/" VANDREL_SEND_VERSION " (Vandrel)");

    // UTF-8 with a byte order mark, which no guess of the encoding can read otherwise,
    // and cues exactly as the service's text reads.
    EXPECT_EQ(ReadWholeFile(found.path), "\xEF\xBB\xBF" + synced);
    // The cues are read in two ways, from the cache file with its byte order mark and from the
    // service's bare bytes, and both must match the same list, so the mark must not change the
    // first cue.
    vandrel::CueList loaded, reference;
    ASSERT_EQ(vandrel::LoadTimedTextFile(found.path.c_str(), loaded).status, vandrel::LoadStatus::ok);
    vandrel::TimedTextFile text;
    text.AssignBytes(synced.data(), synced.size());
    ASSERT_TRUE(vandrel::ParseCueList(text, reference));
    const std::vector<std::string> expected = {"1000|晚风 \"轻\" 吹", "2500|<AC/DC>: 第二行?", "4000|", "5000|🎵 end"};
    EXPECT_EQ(CuesOf(loaded), expected);
    EXPECT_EQ(CuesOf(reference), expected);
    EXPECT_EQ(CacheFiles(cache), std::vector<std::string>{Narrow(L"AC_DC_ - 晚风 _轻_ 吹_ _1_2__.lrc")});
}

// Without a record at /api/get (404, or 400 for a request the service wants more for),
// the search's first result is taken, or with a duration the first within 2 s of it.
TEST(LyricsFinder, TheSearchTakesTheFirstResultWithinTwoSecondsOfTheDuration) {
    TestLyricsServer server;
    // The order matters: C at 199 s stands before D at 201 s, so a search for 201 must take C,
    // exactly 2 s off, although D fits better. The first within range wins, not the nearest.
    const std::string results = "[" + Record("[00:01.00]A", 150) + "," + Record("[00:01.00]B", 203.5) + "," +
                                Record("[00:01.00]C", 199) + "," + Record("[00:01.00]D", 201) + "]";
    // For 205.6 the nearest result, 203.5, is 2.1 s off, so none is taken. For "0" none is either:
    // a given zero is a duration to match, whereas the empty text takes the first result whatever
    // its length.
    struct Case {
        int getStatus;
        const wchar_t *duration;
        const char *line;  // of the record taken; null: none
    } cases[] = {
        {404, L"", "A"},      {404, L"201", "C"},  // 199 is 2 s from it; 203.5 is not
        {404, L"203.4", "B"}, {400, L"152", "A"}, {404, L"205.6", nullptr}, {404, L"0", nullptr},
    };
    for (const Case &c : cases) {
        const std::string name = std::to_string(c.getStatus) + " " + Narrow(c.duration);
        // Each case looks for the same song, so a folder shared between cases would answer later
        // ones from the cache and no request would be made.
        ScratchFolder cache(L"lyrics-finder-test-");
        server.Reset();
        server.Set("/api/get", Status(c.getStatus, R"({"code":0,"name":"x","message":"x"})"));
        server.Set("/api/search", Ok(results));
        const FoundLyrics found = FindLyrics(Song(L"Song", L"Artist", c.duration), Settings(server.Address(), cache));
        const std::vector<TestLyricsServer::Request> asked = server.Requests();
        ASSERT_EQ(asked.size(), 2u) << name;
        EXPECT_EQ(asked[0].path, "/api/get");
        EXPECT_EQ(asked[0].query.count("duration"), *c.duration ? 1u : 0u) << name;
        EXPECT_EQ(asked[1].path, "/api/search");
        const std::map<std::string, std::string> query = {{"track_name", "Song"}, {"artist_name", "Artist"}};
        // The search is sent no duration, even when one is given; the 2 s rule is applied to the
        // results that come back.
        EXPECT_EQ(asked[1].query, query) << name;
        if (c.line) {
            ASSERT_TRUE(found.found) << name << ": " << Narrow(found.why);
            EXPECT_EQ(ReadWholeFile(found.path), std::string("\xEF\xBB\xBF[00:01.00]") + c.line) << name;
        } else {
            EXPECT_FALSE(found.found) << name;
            EXPECT_EQ(Narrow(found.why), Narrow(server.Address()) +
                                             " has no record of \"Artist - Song\" within 2 s of " + Narrow(c.duration) +
                                             " s");
        }
    }
}

// Every failure says which in one line and leaves nothing in the cache.
TEST(LyricsFinder, EachFailureSaysWhichAndKeepsNothing) {
    TestLyricsServer server;
    const std::string address = Narrow(server.Address());
    // The lyrics alone have as many letters as the limit has bytes, so the time tag and the other
    // fields take the answer over it.
    const std::string huge = Record("[00:01.00]" + std::string(vandrel_send::kMaxAnswerBytes, 'a'));
    Answer undeclared = Ok(huge);
    // With no length declared, the excess can only be noticed while the body is being read.
    undeclared.declareLength = false;
    // `slowBody` is copied before `slowHead` gets its delay, so each is slow in one place only.
    // Moving the delay up would make both slow at the head.
    Answer slowHead = Ok(Record("[00:01.00]late")), slowBody = slowHead, slowNotFound = Status(404, "{}");
    slowHead.delayMs = 3000;
    slowBody.bodyDelayMs = 3000;
    // Each of the two 300 ms delays fits the 500 ms limit, but together they take 600 ms, so the
    // find fails only if both requests share one limit.
    slowNotFound.delayMs = 300;
    Answer slowSearch = Ok("[]");
    slowSearch.delayMs = 300;
    const std::string notApi = "the answer of " + address + "/api/get is not the lyrics service's JSON";
    const std::string searchNotApi = "the answer of " + address + "/api/search is not the lyrics service's JSON";
    const std::string noRecord = address + " has no record of \"Artist - Song\"";
    const std::string record = "the record of \"Artist - Song\" at " + address;
    const std::string tooLarge = "the answer of " + address + "/api/get is larger than 4 MiB";
    const std::string late = address + " did not answer within 500 ms";
    const Answer unset;  // no answer set: the search is not asked
    // `why` is the entire expected line, so rewording a message means changing it here. Some rows
    // look alike but differ in what they prove: the nested arrays are valid JSON of 400,000 bytes,
    // refused for their shape and not their size, and a good first search result does not save a
    // list whose second element is 1.
    struct Case {
        const char *name;
        Answer get;
        Answer search;
        std::string why;
    } cases[] = {
        {"no record", Status(404, "{}"), Ok("[]"), noRecord},
        {"no search either", Status(404, "{}"), Status(404, "{}"), noRecord},
        {"no synced lyrics", Ok(Record("")), unset, record + " has no synced lyrics"},
        {"synced lyrics of white space", Ok(Record(" \r\n")), unset, record + " has no synced lyrics"},
        {"instrumental", Ok(Record("", 215, true)), unset, record + " is an instrumental"},
        {"not JSON", Ok("{\"syncedLyrics\": \"[00:01.00]a\""), unset, notApi},
        {"empty", Ok(""), unset, notApi},
        {"an array for a record", Ok("[" + Record("[00:01.00]a") + "]"), unset, notApi},
        {"synced lyrics a number", Ok(R"({"syncedLyrics":5,"instrumental":false,"duration":1})"), unset, notApi},
        {"no synced lyrics field", Ok(R"({"instrumental":false,"duration":1})"), unset, notApi},
        {"instrumental a text", Ok(R"({"syncedLyrics":"[00:01.00]a","instrumental":"no"})"), unset, notApi},
        {"nested deeply", Ok(std::string(200000, '[') + std::string(200000, ']')), unset, notApi},
        {"a search's record", Status(404, "{}"), Ok(Record("[00:01.00]a")), searchNotApi},
        {"a search's result not a record", Status(404, "{}"), Ok("[" + Record("[00:01.00]a") + ",1]"), searchNotApi},
        {"larger than 4 MiB", Ok(huge), unset, tooLarge},
        {"larger than 4 MiB, no length given", undeclared, unset, tooLarge},
        {"server error", Status(500, "oops"), unset, address + " answered /api/get with HTTP status 500"},
        {"search server error", Status(404, "{}"), Status(503, ""),
         address + " answered /api/search with HTTP status 503"},
        {"slow head", slowHead, unset, late},
        {"slow body", slowBody, unset, late},
        {"slow together", slowNotFound, slowSearch, late},  // the time is for the whole find
    };
    for (const Case &c : cases) {
        ScratchFolder cache(L"lyrics-finder-test-");
        server.Reset();
        server.Set("/api/get", c.get);
        // An answer with status 200 and no body stands for "not set", so this table cannot express
        // an empty 200 answer to a search. The 503 row has no body either, but its status gets it
        // set.
        if (c.search.status != 200 || !c.search.body.empty()) server.Set("/api/search", c.search);
        const auto start = std::chrono::steady_clock::now();
        const FoundLyrics found = FindLyrics(Song(L"Song", L"Artist"), Settings(server.Address(), cache, 500));
        // The bound lies between the 500 ms limit and the 3000 ms delays: loose enough for a slow
        // machine, yet a find that waits for a late answer to its end fails.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000)) << c.name;
        EXPECT_FALSE(found.found) << c.name;
        EXPECT_EQ(Narrow(found.why), c.why) << c.name;
        EXPECT_EQ(CacheFiles(cache), std::vector<std::string>{}) << c.name;
    }

    // Shared by the two finds below, which look for the same song. The first must leave nothing
    // here, or the second would be answered from the cache.
    ScratchFolder cache(L"lyrics-finder-test-");
    const std::wstring unreachable = UnreachableLyricsServer();
    const FoundLyrics found = FindLyrics(Song(L"Song", L"Artist"), Settings(unreachable, cache));
    EXPECT_FALSE(found.found);
    EXPECT_EQ(Narrow(found.why),
              "cannot reach " + Narrow(unreachable) + ": it does not take the connection (WinHTTP error 12029)");

    // An answer of exactly 4 MiB is read whole.
    server.Reset();
    // The record with a bare time tag gives the size of everything but the filler, and "a" needs
    // no escaping in JSON, so each letter adds one byte and the total lands exactly on the limit.
    const std::string synced =
        "[00:01.00]" + std::string(vandrel_send::kMaxAnswerBytes - Record("[00:01.00]").size(), 'a');
    const std::string largest = Record(synced);
    ASSERT_EQ(largest.size(), vandrel_send::kMaxAnswerBytes);
    server.Set("/api/get", Ok(largest));
    const FoundLyrics read = FindLyrics(Song(L"Song", L"Artist"), Settings(server.Address(), cache));
    ASSERT_TRUE(read.found) << Narrow(read.why);
    // The 3 extra bytes are the byte order mark.
    EXPECT_EQ(ReadWholeFile(read.path).size(), synced.size() + 3);
}

// A cached file is used without asking; --refresh asks again and replaces it, unless
// the service fails, which leaves it as it was.
TEST(LyricsFinder, ACachedFileIsUsedWithoutAskingAndARefreshAsksAgain) {
    TestLyricsServer server;
    ScratchFolder cache(L"lyrics-finder-test-");
    // Without an artist the file is named by the title alone, with no " - " before it.
    const SongQuery song = Song(L"晚风", L"");
    FindSettings settings = Settings(server.Address(), cache);
    server.Set("/api/get", Ok(Record("[00:01.00]first")));
    const FoundLyrics first = FindLyrics(song, settings);
    ASSERT_TRUE(first.found) << Narrow(first.why);
    EXPECT_EQ(first.path, cache.Path(L"晚风.lrc"));

    server.Reset();
    // A different text from the first, so that a find that asked anyway would show in the file as
    // well as in the request count.
    server.Set("/api/get", Ok(Record("[00:01.00]second")));
    const FoundLyrics again = FindLyrics(song, settings);
    EXPECT_TRUE(again.found && again.cached);
    EXPECT_EQ(again.path, first.path);
    EXPECT_EQ(server.Requests().size(), 0u);
    EXPECT_EQ(ReadWholeFile(first.path), "\xEF\xBB\xBF[00:01.00]first");

    settings.refresh = true;
    const FoundLyrics refreshed = FindLyrics(song, settings);
    EXPECT_TRUE(refreshed.found && !refreshed.cached);
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(ReadWholeFile(first.path), "\xEF\xBB\xBF[00:01.00]second");

    // `refresh` is still true, so this find asks although the cache has the song. It must report
    // the failure and not fall back on the cached file.
    server.Set("/api/get", Status(500, ""));
    EXPECT_FALSE(FindLyrics(song, settings).found);
    EXPECT_EQ(ReadWholeFile(first.path), "\xEF\xBB\xBF[00:01.00]second");
    EXPECT_EQ(CacheFiles(cache), std::vector<std::string>{Narrow(L"晚风.lrc")});
}

// Checks the name rules one by one and where they meet. Trimming comes before the device name
// check, as "LPT9 " shows. That check ignores case and looks only at what stands before the first
// dot, less its trailing spaces, so "Com1.live" and "AUX .b" get a "_" while "CONSOLE" and "COM10"
// do not.
TEST(LyricsFinder, FileNamesAreMadeSafe) {
    struct Case {
        const wchar_t *artist, *title, *name;
    } cases[] = {
        {L"周杰伦", L"晴天", L"周杰伦 - 晴天.lrc"},
        {L"", L"a<b>c:d\"e/f\\g|h?i*j", L"a_b_c_d_e_f_g_h_i_j.lrc"},
        {L"", L"..\\..\\evil", L".._.._evil.lrc"},
        {L"", L"tab\there\x7F\x01", L"tab_here__.lrc"},
        {L"", L"  spaced. . ", L"spaced.lrc"},
        {L"", L"...", L"_.lrc"},
        {L"", L"", L"_.lrc"},
        {L"", L"CON", L"_CON.lrc"},
        {L"", L"nul", L"_nul.lrc"},
        {L"", L"Com1.live", L"_Com1.live.lrc"},
        {L"", L"LPT9 ", L"_LPT9.lrc"},
        {L"", L"AUX .b", L"_AUX .b.lrc"},
        {L"", L"CONSOLE", L"CONSOLE.lrc"},
        {L"", L"COM10", L"COM10.lrc"},
        {L"", L"lone \xD800 surrogate", L"lone _ surrogate.lrc"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Narrow(vandrel_send::SafeLyricsFileName(c.artist, c.title)), Narrow(c.name)) << Narrow(c.title);

    // Long names are cut, never inside a surrogate pair.
    const std::wstring pairs = [] {
        std::wstring text;
        // Each of these characters takes two UTF-16 units, so the text is 160 units long, well
        // past the limit of 100.
        for (int k = 0; k < 80; ++k) text += L"🎵";
        return text;
    }();
    // The "x" puts the pairs at units 1-2, 3-4 and so on up to 99-100, so a cut after 100 units
    // would keep half of the last one. The name stops at 99 units instead: "x" and 49 pairs, which
    // are the 98 units of the substr below.
    const std::wstring cut = vandrel_send::SafeLyricsFileName(L"", L"x" + pairs);
    EXPECT_EQ(cut, L"x" + pairs.substr(0, vandrel_send::kMaxLyricsStemUnits - 2) + L".lrc");
}

TEST(LyricsFinder, OnlyHttpAndHttpsAddressesNameAService) {
    // The scheme may be in capitals, and a closing "/" is allowed.
    for (const wchar_t *good : {L"https://lrclib.net", L"http://127.0.0.1:8080/mirror/", L"HTTP://Example.org/"})
        EXPECT_TRUE(vandrel_send::IsLyricsServerAddress(good)) << Narrow(good);
    // One address for each reason to refuse: empty, no scheme, other schemes, no host, a single
    // slash, a query, a fragment, a user, a space. The API's path is added to the address, so
    // after a query or fragment it would no longer be part of the path.
    for (const wchar_t *bad : {L"", L"lrclib.net", L"ftp://lrclib.net", L"file:///C:/lyrics", L"http://", L"https:/x",
                               L"http://x/?q=1", L"http://x/#top", L"http://user:pw@x/", L"http://x y/"})
        EXPECT_FALSE(vandrel_send::IsLyricsServerAddress(bad)) << Narrow(bad);
}

}  // namespace
