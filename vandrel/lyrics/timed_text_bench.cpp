// Benchmark of timed text loading and picking; prints ratios measured side by side
// in one run (not a test: timings depend on the machine).
//
//   P1  load of a generated 2 MiB file (read + decode + scan + pick index) against
//       converting the same bytes from UTF-8 to UTF-16 with the platform's converter
//       (MultiByteToWideChar on Windows, std::codecvt_utf8_utf16 elsewhere)
//   P2  FindCueForPosition with 60,000 cues against 60 cues
//   P3  peak bytes allocated during a load against the file size, and what is
//       still allocated after the load and after emptying the list
#include "vandrel/lyrics/timed_text.h"

#include <algorithm>
#include <chrono>
#include <codecvt>
#ifdef _WIN32
#include <windows.h>
#endif
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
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

// Lyrics-like text: one tag per line, every tenth line with two tags, every
// fourth line in Chinese, times rising by 1 to 4 s; at most `maxBytes` bytes.
// `tags` counts the tags.
std::string GenerateTimedText(size_t maxBytes, size_t maxTags, size_t &tags) {
    static const char *const kWords[] = {"love",    "night", "river", "stars", "we",  "run",
                                         "forever", "light", "home",  "away",  "and", "the"};
    static const char *const kHan[] = {"\xE6\x98\x9F", "\xE5\xA4\x9C", "\xE6\xB2\xB3",
                                       "\xE5\x85\x89", "\xE5\xAE\xB6", "\xE7\x88\xB1"};
    std::mt19937 random(7);
    std::string text = "\xEF\xBB\xBF[ti:Benchmark]\n[ar:Generator]\n";
    int64_t timeMs = 0;
    tags = 0;
    const auto tag = [&] {
        timeMs += 1000 + random() % 3000;
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "[%02d:%02d.%02d]", static_cast<int>(timeMs / 60000),
                      static_cast<int>(timeMs / 1000 % 60), static_cast<int>(timeMs / 10 % 100));
        text += buffer;
        ++tags;
    };
    for (size_t lineNo = 0; tags < maxTags; ++lineNo) {
        std::string line;
        tag();
        if (lineNo % 10 == 9 && tags < maxTags) tag();
        if (lineNo % 4 == 3) {
            for (int k = 0; k < 7; ++k) line += kHan[random() % 6];
        } else {
            while (line.size() < 18 + random() % 8) line += std::string(kWords[random() % 12]) + " ";
        }
        if (text.size() + line.size() + 1 + 40 > maxBytes) break;
        text += line + "\n";
    }
    return text;
}

fs::path WriteFile(const std::string &name, const std::string &bytes) {
    const fs::path path = fs::temp_directory_path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

#ifdef _WIN32
// The platform's own UTF-8 to UTF-16 conversion of the same bytes.
const char kFloorName[] = "MultiByteToWideChar";
double FloorConvert(const std::string &bytes, std::u16string &out) {
    out.assign(bytes.size() + 1, 0);
    int written = 0;
    const double seconds = Seconds([&] {
        written = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                                      reinterpret_cast<wchar_t *>(out.data()), static_cast<int>(out.size()));
    });
    if (written <= 0) std::printf("MultiByteToWideChar failed\n");
    return seconds;
}
#else
const char kFloorName[] = "std::codecvt_utf8_utf16";
double FloorConvert(const std::string &bytes, std::u16string &out) {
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

void BenchLoad(const fs::path &path, const std::string &bytes) {
    std::vector<double> load, floor, decodeOnly;
    size_t cueCount = 0;
    for (int round = 0; round < 21; ++round) {
        {
            vandrel::CueList cues;
            load.push_back(Seconds([&] { vandrel::LoadTimedTextFile(path.c_str(), cues); }));
            cueCount = cues.Size();
        }
        {
            std::u16string out;
            floor.push_back(FloorConvert(bytes, out));
        }
        {
            vandrel::TimedTextFile file;
            file.rawBytes.assign(bytes.begin(), bytes.end());
            file.rawByteCount = static_cast<int32_t>(bytes.size());
            decodeOnly.push_back(Seconds([&] { vandrel::DecodeTimedText(file); }));
        }
    }
    const double l = Median(load), f = Median(floor), d = Median(decodeOnly);
    std::printf("P1 file: %zu bytes, %zu cues\n", bytes.size(), cueCount);
    std::printf("P1 load (read+decode+scan+pick index): %.3f ms\n", l * 1e3);
    std::printf("P1 floor, %s on the bytes in memory: %.3f ms\n", kFloorName, f * 1e3);
    std::printf("P1 (for reference) own decoder alone: %.3f ms, load/own-decoder %.2f\n", d * 1e3, l / d);
    std::printf("P1 load/decode ratio: %.2f (target <= 4)\n", l / f);
}

// Nanoseconds per lookup over `positions`, repeated `repeats` times.
double RandomLookupNs(const vandrel::CueList &cues, const std::vector<int32_t> &positions, int repeats, size_t &sink) {
    const double seconds = Seconds([&] {
        for (int r = 0; r < repeats; ++r) {
            for (const int32_t position : positions) {
                sink += reinterpret_cast<uintptr_t>(vandrel::FindCueForPosition(cues, position));
            }
        }
    });
    return seconds * 1e9 / (static_cast<double>(positions.size()) * repeats);
}

// Nanoseconds per lookup for `count` positions as a player reports them, every
// 100 ms from 0 to past the last cue, starting over at 0.
double PlaybackLookupNs(const vandrel::CueList &cues, size_t count, size_t &sink) {
    const int32_t last = cues.Cues().back().timeMs + 1000;
    const double seconds = Seconds([&] {
        int32_t position = 0;
        for (size_t k = 0; k < count; ++k) {
            sink += reinterpret_cast<uintptr_t>(vandrel::FindCueForPosition(cues, position));
            position = position + 100 < last ? position + 100 : 0;
        }
    });
    return seconds * 1e9 / static_cast<double>(count);
}

std::vector<int32_t> RandomPositions(const vandrel::CueList &cues, size_t count) {
    std::mt19937 random(11);
    const int32_t last = cues.Cues().back().timeMs + 1000;
    std::vector<int32_t> positions(count);
    for (int32_t &p : positions) p = static_cast<int32_t>(random() % static_cast<uint32_t>(last));
    return positions;
}

void Report(const char *kind, const std::vector<double> &manyNs, const std::vector<double> &fewNs, size_t manySize,
            size_t fewSize) {
    const double m = Median(manyNs), f = Median(fewNs);
    std::printf("P2 %s: %zu cues %.1f ns, %zu cues %.1f ns per lookup\n", kind, manySize, m, fewSize, f);
    std::printf("P2 %s ratio: %.2f (target <= 2)\n", kind, m / f);
}

void BenchPick(const vandrel::CueList &many, const vandrel::CueList &few) {
    size_t sink = 0;
    const std::vector<int32_t> manyPositions = RandomPositions(many, 1 << 16);
    const std::vector<int32_t> fewPositions = RandomPositions(few, 1 << 16);
    std::vector<double> manyRandom, fewRandom, manyPlayback, fewPlayback;
    for (int round = 0; round < 15; ++round) {
        manyRandom.push_back(RandomLookupNs(many, manyPositions, 20, sink));
        fewRandom.push_back(RandomLookupNs(few, fewPositions, 20, sink));
        manyPlayback.push_back(PlaybackLookupNs(many, 1 << 21, sink));
        fewPlayback.push_back(PlaybackLookupNs(few, 1 << 21, sink));
    }
    Report("playback, every 100 ms", manyPlayback, fewPlayback, many.Size(), few.Size());
    Report("random positions", manyRandom, fewRandom, many.Size(), few.Size());
    if (sink == 42) std::printf(" ");
}

// Peak bytes allocated while `path` loads, against its size.
double LoadPeak(const fs::path &path, size_t fileSize) {
    const size_t baseline = liveBytes;
    vandrel::CueList cues;
    peakBytes = liveBytes;
    vandrel::LoadTimedTextFile(path.c_str(), cues);
    return static_cast<double>(peakBytes - baseline) / static_cast<double>(fileSize);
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
    std::printf("P3 peak during load: %zu bytes = %.2f x file size (target <= 5)\n", peak,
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

}  // namespace

int main() {
    size_t tags = 0, fewTags = 0;
    std::string bytes = GenerateTimedText(vandrel::kMaxTimedTextBytes, 1000000, tags);
    bytes.resize(vandrel::kMaxTimedTextBytes - 1, 'x');  // an untagged last line fills up
    bytes += '\n';
    const std::string fewBytes = GenerateTimedText(vandrel::kMaxTimedTextBytes, 60, fewTags);
    std::string badBytes = bytes;
    badBytes.back() = '\xC3';  // refused at the very end, after the whole decode
    const fs::path path = WriteFile("timed_text_bench.lrc", bytes);
    const fs::path fewPath = WriteFile("timed_text_bench_60.lrc", fewBytes);
    const fs::path badPath = WriteFile("timed_text_bench_bad.lrc", badBytes);

    BenchMemory(path, bytes.size(), badPath);
    {
        // Files unlike lyrics: one line as long as the file, brackets alone, and the
        // densest tags there are.
        const std::string longLine = "[00:01.00]" + std::string(vandrel::kMaxTimedTextBytes - 10, 'x');
        const std::string brackets(vandrel::kMaxTimedTextBytes, ']');
        std::string dense;
        while (dense.size() + 5 <= static_cast<size_t>(vandrel::kMaxTimedTextBytes)) dense += "[0:0]";
        const fs::path longPath = WriteFile("timed_text_bench_long.lrc", longLine);
        const fs::path bracketPath = WriteFile("timed_text_bench_brackets.lrc", brackets);
        const fs::path densePath = WriteFile("timed_text_bench_dense.lrc", dense);
        std::printf(
            "P3 peak for one line of 2 MiB: %.2f x, for 2 MiB of \"]\": %.2f x, "
            "for 2 MiB of \"[0:0]\": %.2f x file size\n",
            LoadPeak(longPath, longLine.size()), LoadPeak(bracketPath, brackets.size()),
            LoadPeak(densePath, dense.size()));
        fs::remove(longPath);
        fs::remove(bracketPath);
        fs::remove(densePath);
    }
    BenchLoad(path, bytes);
    {
        vandrel::CueList many, few;
        vandrel::LoadTimedTextFile(path.c_str(), many);
        vandrel::LoadTimedTextFile(fewPath.c_str(), few);
        BenchPick(many, few);
    }
    fs::remove(path);
    fs::remove(fewPath);
    fs::remove(badPath);
    return 0;
}
