// Benchmark of timed text loading and picking; prints ratios measured side by side
// in one run (not a test: timings depend on the machine).
//
//   P1  loads of 2 MiB and 256 KiB files of three shapes (times in file order; one
//       line in ten with a second tag minutes later, as a repeated chorus has; GBK)
//       against converting the same bytes with the platform's converter
//       (MultiByteToWideChar on Windows: UTF-8, or code page 936 for GBK;
//       std::codecvt_utf8_utf16 elsewhere, for UTF-8 only), and against the
//       library's own decoder alone (DecodeTimedText); for reference, what the
//       load spends on the file outside the scan: opening it, a first read and
//       closing it (under Wine, requests to its server)
//   P1  also: the load of the same lyrics (1 MiB of UTF-8) in UTF-16 and in GBK
//       against their load in UTF-8
//   P2  FindCueForPosition with 60,000 cues against 60 cues, in both time orders,
//       at positions as a player reports them and at random ones; and the same
//       with bilingual on (FindTextForPosition), on lyrics with a translation
//       under every line; for reference, the random lookups among 60,000 cues
//       with positions among their first thousandth, so that what they read is
//       in the cache
//   M   what one read costs on this machine at the time, a random walk through
//       256 KiB, 1 MiB and 4 MiB (one cache line a step), before and after P2:
//       a lookup among 60,000 cues reads cells and texts from megabytes where one
//       among 60 reads a kilobyte, so P2's random cases follow these figures;
//       and what 4 KiB of heap memory costs taken and written once, as a load
//       takes it, before and after P1 (a load of lyrics writes about as much
//       memory as the file's size)
//   P3  peak bytes allocated during a load against the file size, and what is
//       still allocated after the load and after emptying the list, for the three
//       shapes, for files unlike lyrics, and for UTF-16 and GBK
//
// It ends with a summary, one case a line, tab-separated: the goal, the case and
// its figure (a ratio). The goals: 2a a 2 MiB load <= 3 x the converter, 2b a
// 256 KiB load <= 4 x (both in the Windows build only, against
// MultiByteToWideChar); 3 a lookup among 60,000 cues <= 1.5 x one among 60; 4a the
// peak of a 2 MiB load of the three shapes <= 2.5 x the file, 4b <= 4 x for files
// unlike lyrics.
#include "vandrel/lyrics/timed_text.h"

#include "vandrel/lyrics/scan.h"
#include "vandrel/lyrics/text_encodings_test_support.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <codecvt>
#ifdef _WIN32
#include <windows.h>
#endif
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Counting allocator: every operator new of this program goes through here.

namespace {
size_t liveBytes = 0;
size_t peakBytes = 0;
constexpr size_t kHeader = alignof(std::max_align_t);

void *CountedAllocate(size_t size) {
    void *block = std::malloc(size + kHeader);
    if (!block) throw std::bad_alloc();
    *static_cast<size_t *>(block) = size;
    liveBytes += size;
    peakBytes = std::max(peakBytes, liveBytes);
    return static_cast<char *>(block) + kHeader;
}

void CountedFree(void *pointer) {
    if (!pointer) return;
    void *block = static_cast<char *>(pointer) - kHeader;
    liveBytes -= *static_cast<size_t *>(block);
    std::free(block);
}
}  // namespace

void *operator new(size_t size) { return CountedAllocate(size); }
void *operator new[](size_t size) { return CountedAllocate(size); }
void *operator new(size_t size, const std::nothrow_t &) noexcept {
    try {
        return CountedAllocate(size);
    } catch (...) {
        return nullptr;
    }
}
void *operator new[](size_t size, const std::nothrow_t &) noexcept {
    try {
        return CountedAllocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void *p) noexcept { CountedFree(p); }
void operator delete[](void *p) noexcept { CountedFree(p); }
void operator delete(void *p, size_t) noexcept { CountedFree(p); }
void operator delete[](void *p, size_t) noexcept { CountedFree(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { CountedFree(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { CountedFree(p); }

// ---------------------------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Work>
double Seconds(Work &&work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// How GenerateTimedText writes its lyrics.
struct Lyrics {
    bool gbk = false;         // Chinese in GBK (and no byte order mark) instead of UTF-8
    bool translated = false;  // under every line a translation with the same tags
    bool chorus = false;      // the second tag of every tenth line is 3 minutes later
};

// Lyrics-like text: one tag per line, every tenth line with two tags, every
// fourth line in Chinese, times rising by 1 to 4 s (with `chorus`, the second tag
// of those lines lies 3 minutes ahead, so the times are out of order); at most
// `maxBytes` bytes.
// `tags` counts the tags.
std::string GenerateTimedText(size_t maxBytes, size_t maxTags, size_t &tags, Lyrics lyrics = {}) {
    static const char *const kWords[] = {"love",    "night", "river", "stars", "we",  "run",
                                         "forever", "light", "home",  "away",  "and", "the"};
    // 星 夜 河 光 家 爱, in UTF-8 and in GBK.
    static const char *const kHan[] = {"\xE6\x98\x9F", "\xE5\xA4\x9C", "\xE6\xB2\xB3",
                                       "\xE5\x85\x89", "\xE5\xAE\xB6", "\xE7\x88\xB1"};
    static const char *const kHanGbk[] = {"\xD0\xC7", "\xD2\xB9", "\xBA\xD3", "\xB9\xE2", "\xBC\xD2", "\xB0\xAE"};
    const char *const *han = lyrics.gbk ? kHanGbk : kHan;
    std::mt19937 random(7);
    std::string text = lyrics.gbk ? "" : "\xEF\xBB\xBF";
    text += "[ti:Benchmark]\n[ar:Generator]\n";
    int64_t timeMs = 0;
    tags = 0;
    std::string lineTags;
    const auto tagAt = [&](int64_t ms) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "[%02d:%02d.%02d]", static_cast<int>(ms / 60000),
                      static_cast<int>(ms / 1000 % 60), static_cast<int>(ms / 10 % 100));
        lineTags += buffer;
        ++tags;
    };
    const auto tag = [&] {
        timeMs += 1000 + random() % 3000;
        tagAt(timeMs);
    };
    const size_t tagsPerLine = lyrics.translated ? 2 : 1;
    for (size_t lineNo = 0; tags + tagsPerLine <= maxTags; ++lineNo) {
        std::string line, translation;
        lineTags.clear();
        const size_t before = tags;
        tag();
        if (lineNo % 10 == 9 && tags + tagsPerLine <= maxTags) {
            if (lyrics.chorus) {
                tagAt(timeMs + 180000);
            } else {
                tag();
            }
        }
        if (lineNo % 4 == 3) {
            for (int k = 0; k < 7; ++k) line += han[random() % 6];
        } else {
            while (line.size() < 18 + random() % 8) line += std::string(kWords[random() % 12]) + " ";
        }
        if (lyrics.translated) {
            for (int k = 0; k < 7; ++k) translation += han[random() % 6];
            translation = lineTags + translation + "\n";
            tags += tags - before;
        }
        if (text.size() + lineTags.size() + line.size() + 1 + translation.size() + 40 > maxBytes) break;
        text += lineTags + line + "\n" + translation;
    }
    return text;
}

fs::path WriteFile(const std::string &name, const std::string &bytes) {
    const fs::path path = fs::temp_directory_path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

#ifdef _WIN32
// The platform's own conversion of the same bytes to UTF-16: from UTF-8, or with
// `gbk` from GBK (code page 936, what Wine has).
const char kFloorName[] = "MultiByteToWideChar";
constexpr bool kFloorReadsGbk = true;
// With `strict`, invalid bytes fail the conversion (MB_ERR_INVALID_CHARS), as
// they fail a load.
double FloorConvert(const std::string &bytes, std::u16string &out, bool gbk = false, bool strict = false) {
    out.assign(bytes.size() + 1, 0);
    int written = 0;
    const double seconds = Seconds([&] {
        written = MultiByteToWideChar(gbk ? 936 : CP_UTF8, strict ? MB_ERR_INVALID_CHARS : 0, bytes.data(),
                                      static_cast<int>(bytes.size()), reinterpret_cast<wchar_t *>(out.data()),
                                      static_cast<int>(out.size()));
    });
    if (written <= 0) std::printf("MultiByteToWideChar failed\n");
    return seconds;
}
#else
// UTF-8 only: there is no GBK floor natively.
const char kFloorName[] = "std::codecvt_utf8_utf16";
constexpr bool kFloorReadsGbk = false;
double FloorConvert(const std::string &bytes, std::u16string &out, bool = false, bool = false) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    std::codecvt_utf8_utf16<char16_t> convert;
#pragma GCC diagnostic pop
    out.assign(bytes.size() + 1, 0);
    std::mbstate_t state{};
    const char *fromNext = nullptr;
    char16_t *toNext = nullptr;
    const double seconds = Seconds([&] {
        convert.in(state, bytes.data(), bytes.data() + bytes.size(), fromNext, out.data(), out.data() + out.size(),
                   toNext);
    });
    if (fromNext != bytes.data() + bytes.size()) std::printf("codecvt stopped early\n");
    return seconds;
}

#endif

// The summary the program ends with: goal, case, figure.
struct SummaryLine {
    std::string goal, name;
    double figure;
};
std::vector<SummaryLine> summary;

void Summarize(const char *goal, const std::string &name, double figure) {
    summary.push_back(SummaryLine{goal, name, figure});
}

// Peak bytes allocated while `path` loads, against its size, and the bytes still
// allocated once the list is emptied.
struct LoadMemory {
    double peak;
    size_t peakBytes, left;
};

LoadMemory MeasureLoadMemory(const fs::path &path, size_t fileSize) {
    const size_t baseline = liveBytes;
    vandrel::CueList cues;
    peakBytes = liveBytes;
    vandrel::LoadTimedTextFile(path.c_str(), cues);
    const size_t peak = peakBytes - baseline;
    cues.Clear();
    return LoadMemory{static_cast<double>(peak) / static_cast<double>(fileSize), peak, liveBytes - baseline};
}

double LoadPeak(const fs::path &path, size_t fileSize) { return MeasureLoadMemory(path, fileSize).peak; }

// Seconds for what a load spends on the file outside the scan: opening it, its
// first read (of one byte here) and closing it.
double OpenReadClose(const fs::path &path) {
    bool read = false;
    const double seconds = Seconds([&] {
        vandrel::TimedTextFileReader reader;
        uint8_t byte;
        read = reader.Open(path.c_str()) == vandrel::LoadStatus::ok && reader.Read(&byte, 1);
    });
    if (!read) std::printf("the file could not be read\n");
    return seconds;
}

// Microseconds per 4 KiB of heap memory taken and written once, as a load takes
// its memory: 1 MiB taken, a byte written in every 4 KiB, given back. Under Wine
// the heap gives such blocks back to the system, so every round pays for fresh
// pages; natively the C library keeps them for the next round.
double FreshPageUs() {
    constexpr size_t kBytes = 1 << 20, kPage = 4096;
    std::vector<double> rounds;
    for (int round = 0; round < 15; ++round) {
        rounds.push_back(Seconds([&] {
            const std::unique_ptr<char[]> block(new char[kBytes]);
            volatile char *const bytes = block.get();
            for (size_t at = 0; at < kBytes; at += kPage) bytes[at] = 1;
        }));
    }
    return Median(rounds) * 1e6 / static_cast<double>(kBytes / kPage);
}

void ReportFreshPage() { std::printf("M 4 KiB of heap memory taken and written once: %.2f us\n", FreshPageUs()); }

// A file shape of the load benchmark.
struct Shape {
    const char *name;
    Lyrics lyrics;
};

std::vector<Shape> LoadShapes() {
    Lyrics chorus, gbk;
    chorus.chorus = true;
    gbk.gbk = true;
    return {{"in file order", {}}, {"chorus", chorus}, {"GBK", gbk}};
}

// The load of one shape at one size against the converter and the own decoder,
// side by side in every round; with `memoryGoal`, also its peak.
void BenchLoadShape(const char *goal, const char *sizeName, size_t maxBytes, const Shape &shape, int rounds,
                    const char *memoryGoal) {
    size_t tags = 0;
    const std::string bytes = GenerateTimedText(maxBytes, SIZE_MAX, tags, shape.lyrics);
    const fs::path path = WriteFile("timed_text_bench_shape.lrc", bytes);
    const bool hasFloor = !shape.lyrics.gbk || kFloorReadsGbk;
    std::vector<double> load, floor, strictFloor, decodeOnly, openOnly;
    size_t cueCount = 0;
    for (int round = 0; round < rounds; ++round) {
        {
            vandrel::CueList cues;
            load.push_back(Seconds([&] { vandrel::LoadTimedTextFile(path.c_str(), cues); }));
            cueCount = cues.Size();
        }
        if (hasFloor) {
            std::u16string out;
            floor.push_back(FloorConvert(bytes, out, shape.lyrics.gbk));
#ifdef _WIN32
            strictFloor.push_back(FloorConvert(bytes, out, shape.lyrics.gbk, true));
#endif
        }
        {
            vandrel::TimedTextFile file;
            file.rawBytes.assign(bytes.begin(), bytes.end());
            file.rawByteCount = static_cast<int32_t>(bytes.size());
            decodeOnly.push_back(Seconds([&] { vandrel::DecodeTimedText(file); }));
        }
        openOnly.push_back(OpenReadClose(path));
    }
    const double l = Median(load), d = Median(decodeOnly);
    std::printf("P1 %s, %s: %zu bytes, %zu cues; load (read+decode+scan+pick index) %.3f ms\n", sizeName, shape.name,
                bytes.size(), cueCount, l * 1e3);
    std::printf("P1   own decoder alone (DecodeTimedText) %.3f ms: load/own decoder %.2f\n", d * 1e3, l / d);
    std::printf("P1   (for reference) opening the file, a first read and closing it %.3f ms\n", Median(openOnly) * 1e3);
    if (hasFloor) {
        const double f = Median(floor);
        std::printf("P1   %s%s on the bytes in memory %.3f ms: load/%s %.2f\n", kFloorName,
                    shape.lyrics.gbk ? " (code page 936)" : "", f * 1e3, kFloorName, l / f);
#ifdef _WIN32
        const double strict = Median(strictFloor);
        std::printf("P1   (for reference) the same with MB_ERR_INVALID_CHARS %.3f ms: load/that %.2f\n", strict * 1e3,
                    l / strict);
        Summarize(goal, std::string(shape.name) + " " + sizeName, l / f);
#else
        (void)goal;
#endif
    } else {
        std::printf("P1   %s reads no GBK: no converter to compare with\n", kFloorName);
    }
    if (memoryGoal) {
        const LoadMemory memory = MeasureLoadMemory(path, bytes.size());
        std::printf(
            "P3 %s, %s: peak during load %zu bytes = %.3f x file size, %zu bytes left after emptying the list\n",
            sizeName, shape.name, memory.peakBytes, memory.peak, memory.left);
        Summarize(memoryGoal, std::string(shape.name) + " " + sizeName, memory.peak);
    }
    fs::remove(path);
}

// Random positions from 0 up to `range`, drawn as the lookups go: a stored list
// of them would stream through the cache between the lookups and push out what
// the list keeps there, which no player's position does.
class RandomPositions {
public:
    explicit RandomPositions(int32_t range) : range_(static_cast<uint64_t>(range)) {}
    int32_t Next() {
        state_ = state_ * 6364136223846793005u + 1442695040888963407u;
        return static_cast<int32_t>(((state_ >> 32) * range_) >> 32);
    }

private:
    uint64_t state_ = 11;
    uint64_t range_;
};

// The range of random positions of a list: up to a second past its last cue.
int32_t PositionRange(const vandrel::CueList &cues) { return cues.Cues().back().timeMs + 1000; }

// Nanoseconds per lookup at `count` random positions up to `range`.
double RandomLookupNs(const vandrel::CueList &cues, int32_t range, size_t count, size_t &sink) {
    RandomPositions positions(range);
    const double seconds = Seconds([&] {
        for (size_t k = 0; k < count; ++k) {
            sink += reinterpret_cast<uintptr_t>(vandrel::FindCueForPosition(cues, positions.Next()));
        }
    });
    return seconds * 1e9 / static_cast<double>(count);
}

// Nanoseconds per lookup for `count` positions as a player reports them, every
// 100 ms from 0 to past the last cue, starting over at 0.
double PlaybackLookupNs(const vandrel::CueList &cues, size_t count, size_t &sink) {
    const int32_t last = PositionRange(cues);
    const double seconds = Seconds([&] {
        int32_t position = 0;
        for (size_t k = 0; k < count; ++k) {
            sink += reinterpret_cast<uintptr_t>(vandrel::FindCueForPosition(cues, position));
            position = position + 100 < last ? position + 100 : 0;
        }
    });
    return seconds * 1e9 / static_cast<double>(count);
}

// The same two, with bilingual on: the picked time's lines joined.
double RandomTextLookupNs(const vandrel::CueList &cues, int32_t range, size_t count, size_t &sink) {
    RandomPositions positions(range);
    std::u16string text;
    const double seconds = Seconds([&] {
        for (size_t k = 0; k < count; ++k) {
            sink += reinterpret_cast<uintptr_t>(vandrel::FindTextForPosition(cues, positions.Next(), true, text));
            sink += text.size();
        }
    });
    return seconds * 1e9 / static_cast<double>(count);
}

double PlaybackTextLookupNs(const vandrel::CueList &cues, size_t count, size_t &sink) {
    const int32_t last = PositionRange(cues);
    std::u16string text;
    const double seconds = Seconds([&] {
        int32_t position = 0;
        for (size_t k = 0; k < count; ++k) {
            sink += reinterpret_cast<uintptr_t>(vandrel::FindTextForPosition(cues, position, true, text));
            sink += text.size();
            position = position + 100 < last ? position + 100 : 0;
        }
    });
    return seconds * 1e9 / static_cast<double>(count);
}

// Nanoseconds per read of a walk that visits every cache line of `bytes` once, in
// a random order, each read waiting for the one before.
double ReadLatencyNs(size_t bytes) {
    constexpr size_t kLine = 64 / sizeof(uint32_t);
    const size_t lines = bytes / 64;
    std::vector<uint32_t> order(lines);
    for (size_t i = 0; i < lines; ++i) order[i] = static_cast<uint32_t>(i);
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    std::vector<uint32_t> next(lines * kLine);
    for (size_t i = 0; i < lines; ++i) next[order[i] * kLine] = order[(i + 1) % lines] * kLine;
    const size_t steps = 1 << 21;
    uint32_t at = 0;
    const double seconds = Seconds([&] {
        for (size_t k = 0; k < steps; ++k) at = next[at];
    });
    if (at == 1) std::printf(" ");
    return seconds * 1e9 / static_cast<double>(steps);
}

void ReportReadLatency() {
    std::printf("M one read, walking at random: 256 KiB %.1f ns, 1 MiB %.1f ns, 4 MiB %.1f ns\n",
                ReadLatencyNs(256 * 1024), ReadLatencyNs(1024 * 1024), ReadLatencyNs(4096 * 1024));
}

// The list a file's bytes give, scanned from memory (60,000 cues are more than
// 2 MiB of lyrics hold).
vandrel::CueList ListFromBytes(const std::string &bytes) {
    vandrel::TimedTextFile file;
    file.rawBytes.assign(bytes.begin(), bytes.end());
    file.rawByteCount = static_cast<int32_t>(bytes.size());
    vandrel::CueList cues;
    vandrel::ParseCueList(file, cues);
    return cues;
}

// Lookups among 60,000 cues against lookups among 60, for one time order, with
// bilingual off (lyrics without translations) or on (a translation under every
// line): at positions every 100 ms and at random positions.
void BenchPick(const char *order, Lyrics lyrics, bool bilingual) {
    lyrics.translated = bilingual;
    size_t tags = 0;
    const vandrel::CueList many = ListFromBytes(GenerateTimedText(SIZE_MAX, 60000, tags, lyrics));
    const vandrel::CueList few = ListFromBytes(GenerateTimedText(SIZE_MAX, 60, tags, lyrics));
    size_t sink = 0;
    const int32_t manyRange = PositionRange(many), fewRange = PositionRange(few);
    // Random positions among the first thousandth of the many cues' stretch,
    // about as long as the few cues' stretch: the same lookups with what they
    // read in the cache, which tells the code's cost from the memory's.
    const int32_t nearRange = manyRange / 1000;
    constexpr size_t kRandomLookups = 20 << 16;
    std::vector<double> manyRandom, fewRandom, manyPlayback, fewPlayback, manyNear;
    for (int round = 0; round < 15; ++round) {
        if (bilingual) {
            manyRandom.push_back(RandomTextLookupNs(many, manyRange, kRandomLookups, sink));
            fewRandom.push_back(RandomTextLookupNs(few, fewRange, kRandomLookups, sink));
            manyNear.push_back(RandomTextLookupNs(many, nearRange, kRandomLookups, sink));
            manyPlayback.push_back(PlaybackTextLookupNs(many, 1 << 21, sink));
            fewPlayback.push_back(PlaybackTextLookupNs(few, 1 << 21, sink));
        } else {
            manyRandom.push_back(RandomLookupNs(many, manyRange, kRandomLookups, sink));
            fewRandom.push_back(RandomLookupNs(few, fewRange, kRandomLookups, sink));
            manyNear.push_back(RandomLookupNs(many, nearRange, kRandomLookups, sink));
            manyPlayback.push_back(PlaybackLookupNs(many, 1 << 21, sink));
            fewPlayback.push_back(PlaybackLookupNs(few, 1 << 21, sink));
        }
    }
    const auto report = [&](const char *positions, const std::vector<double> &manyNs,
                            const std::vector<double> &fewNs) {
        const double m = Median(manyNs), f = Median(fewNs);
        const std::string name =
            std::string(bilingual ? "bilingual on, " : "bilingual off, ") + order + ", " + positions;
        std::printf("P2 %s: %zu cues %.1f ns, %zu cues %.1f ns per lookup, ratio %.2f\n", name.c_str(), many.Size(), m,
                    few.Size(), f, m / f);
        Summarize("3", name, m / f);
    };
    report("every 100 ms", manyPlayback, fewPlayback);
    report("random", manyRandom, fewRandom);
    std::printf(
        "P2   (for reference) the %zu cues at random positions among their first thousandth: %.1f ns, "
        "ratio %.2f\n",
        many.Size(), Median(manyNear), Median(manyNear) / Median(fewRandom));
    if (sink == 42) std::printf(" ");
}

// The same lyrics in UTF-8, UTF-16 LE and GBK: load time and peak against UTF-8's.
void BenchEncodings() {
    // As many tags as fit into 1 MiB of UTF-8 (the count includes the one that did
    // not fit), for both texts.
    size_t tags = 0;
    GenerateTimedText(vandrel::kMaxTimedTextBytes / 2, 1000000, tags);
    const std::string utf8 = GenerateTimedText(vandrel::kMaxTimedTextBytes / 2, tags - 1, tags);
    Lyrics gbkLyrics;
    gbkLyrics.gbk = true;
    const std::string gbk = GenerateTimedText(vandrel::kMaxTimedTextBytes / 2, tags, tags, gbkLyrics);
    vandrel::TimedTextFile decoded;
    decoded.rawBytes.assign(utf8.begin(), utf8.end());
    decoded.rawByteCount = static_cast<int32_t>(utf8.size());
    vandrel::DecodeTimedText(decoded);
    const std::string utf16 = vandrel::Utf16Bytes(
        std::u16string_view(decoded.decodedText.data(), static_cast<size_t>(decoded.decodedLength)), false, false);
    struct Form {
        const char *name;
        const std::string &bytes;
        double ms = 0, peak = 0;
        size_t cues = 0;
    };
    Form forms[] = {{"UTF-8", utf8}, {"UTF-16 LE", utf16}, {"GBK", gbk}};
    for (Form &form : forms) {
        const fs::path path = WriteFile("timed_text_bench_encoding.lrc", form.bytes);
        std::vector<double> load;
        for (int round = 0; round < 21; ++round) {
            vandrel::CueList cues;
            vandrel::LoadResult result;
            load.push_back(Seconds([&] { result = vandrel::LoadTimedTextFile(path.c_str(), cues); }));
            form.cues = result.status == vandrel::LoadStatus::ok ? cues.Size() : 0;
        }
        form.ms = Median(load) * 1e3;
        form.peak = LoadPeak(path, form.bytes.size());
        fs::remove(path);
    }
    for (const Form &form : forms) {
        std::printf(
            "P1 the same lyrics in %s: %zu bytes, %zu cues, load %.3f ms = %.2f x UTF-8's; P3 peak %.2f x file size\n",
            form.name, form.bytes.size(), form.cues, form.ms, form.ms / forms[0].ms, form.peak);
    }
}

void BenchMemory(const fs::path &path, size_t fileSize, const fs::path &badPath) {
    const size_t baseline = liveBytes;
    vandrel::CueList cues;
    peakBytes = liveBytes;
    vandrel::LoadTimedTextFile(path.c_str(), cues);
    const size_t peak = peakBytes - baseline;
    const size_t afterLoad = liveBytes - baseline;
    cues.Clear();
    const size_t afterClear = liveBytes - baseline;
    std::printf("P3 peak during load: %zu bytes = %.2f x file size\n", peak,
                static_cast<double>(peak) / static_cast<double>(fileSize));
    std::printf("P3 kept after load (cues, lines, pick index): %zu bytes = %.2f x file size\n", afterLoad,
                static_cast<double>(afterLoad) / static_cast<double>(fileSize));
    std::printf("P3 still allocated after emptying the list: %zu bytes\n", afterClear);

    peakBytes = liveBytes;
    const vandrel::LoadResult failed = vandrel::LoadTimedTextFile(badPath.c_str(), cues);
    std::printf("P3 failed load (status %d at byte %d): peak %.2f x file size, %zu bytes left\n",
                static_cast<int>(failed.status), failed.byteOffset,
                static_cast<double>(peakBytes - baseline) / static_cast<double>(fileSize), liveBytes - baseline);
}

// Files unlike lyrics: the densest tags there are, brackets alone, and one line as
// long as the file; their peak during a load and what is left after emptying.
void BenchUnlikeLyrics() {
    std::string dense;
    while (dense.size() + 5 <= static_cast<size_t>(vandrel::kMaxTimedTextBytes)) dense += "[0:0]";
    const std::string brackets(vandrel::kMaxTimedTextBytes, ']');
    const std::string longLine = "[00:01.00]" + std::string(vandrel::kMaxTimedTextBytes - 10, 'x');
    const struct {
        const char *name;
        const std::string &bytes;
    } files[] = {{"densest tags [0:0]", dense}, {"only ]", brackets}, {"one line of 2 MiB", longLine}};
    for (const auto &file : files) {
        const fs::path path = WriteFile("timed_text_bench_unlike.lrc", file.bytes);
        const LoadMemory memory = MeasureLoadMemory(path, file.bytes.size());
        std::printf(
            "P3 %s: %zu bytes, peak during load %zu bytes = %.3f x file size, %zu bytes left after emptying "
            "the list\n",
            file.name, file.bytes.size(), memory.peakBytes, memory.peak, memory.left);
        Summarize("4b", file.name, memory.peak);
        fs::remove(path);
    }
}

}  // namespace

int main() {
    size_t tags = 0;
    std::string bytes = GenerateTimedText(vandrel::kMaxTimedTextBytes, 1000000, tags);
    bytes.resize(vandrel::kMaxTimedTextBytes - 1, 'x');  // an untagged last line fills up
    bytes += '\n';
    std::string badBytes = bytes;
    badBytes.back() = '\xC3';  // refused at the very end, after the whole decode
    const fs::path path = WriteFile("timed_text_bench.lrc", bytes);
    const fs::path badPath = WriteFile("timed_text_bench_bad.lrc", badBytes);
    BenchMemory(path, bytes.size(), badPath);
    fs::remove(path);
    fs::remove(badPath);
    BenchUnlikeLyrics();

    ReportFreshPage();
    for (const Shape &shape : LoadShapes()) {
        BenchLoadShape("2a", "2 MiB", vandrel::kMaxTimedTextBytes, shape, 21, "4a");
    }
    for (const Shape &shape : LoadShapes()) BenchLoadShape("2b", "256 KiB", 256 * 1024, shape, 61, nullptr);
    BenchEncodings();
    ReportFreshPage();

    Lyrics chorus;
    chorus.chorus = true;
    ReportReadLatency();
    for (const bool bilingual : {false, true}) {
        BenchPick("in file order", {}, bilingual);
        BenchPick("chorus", chorus, bilingual);
    }
    ReportReadLatency();

    // One case a line, by goal: goal, case, figure. Figures are rounded up to the
    // hundredth, so that one printed at its goal meets it (a peak 976 bytes over 4
    // x 2 MiB reads 4.01, not 4.00).
    std::stable_sort(summary.begin(), summary.end(),
                     [](const SummaryLine &a, const SummaryLine &b) { return a.goal < b.goal; });
    std::printf("summary%s\n",
                kFloorReadsGbk ? "" : " (natively without 2a and 2b, which compare with MultiByteToWideChar)");
    for (const SummaryLine &line : summary) {
        std::printf("%s\t%s\t%.2f\n", line.goal.c_str(), line.name.c_str(), std::ceil(line.figure * 100 - 1e-9) / 100);
    }
    return 0;
}
