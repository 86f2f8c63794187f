// Benchmark of timed text loading and picking; prints ratios measured side by side
// in one run (not a test: timings depend on the machine).
//
//   load     a load of 2 MiB files of three shapes (times in file order; one line
//            in ten with a second tag minutes later, as a repeated chorus has;
//            GBK) against the platform's converter on the same bytes in memory
//            (MultiByteToWideChar with MB_ERR_INVALID_CHARS: UTF-8, or code page
//            936 for GBK); Windows build only
//   load256  the same shapes at 256 KiB against opening the file, one read of it
//            and closing it, plus that converter
//   pick     a lookup among 60,000 cues against std::upper_bound over a sorted
//            array of the same times at the same positions, in both time orders,
//            at positions every 100 ms and at random ones; with bilingual on the
//            text of the picked time is joined too
//   pickHostile  the same for files unlike lyrics: "[0:0]" repeated to 2 MiB,
//            60,000 cues of one time, 60,000 cues 1 ms apart
//   peak     the peak allocated during a load against the file size, for the
//            three shapes and for the files unlike lyrics; and what is left after
//            emptying the list
//
// It ends with a summary, one case a line, tab-separated: the goal, the case and
// its figure (a ratio, rounded up to the hundredth). The goals: load <= 4,
// load256 <= 3, pick <= 1.5 (bilingual on <= 2.5), pickHostile <= 3, peak <= 4
// for lyrics and <= 8 for the files unlike lyrics.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "vandrel/lyrics/timed_text.h"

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
// The platform's conversion of the same bytes to UTF-16, refusing what is not
// UTF-8 (or, with `gbk`, GBK: code page 936, what Wine has), as a load refuses it.
constexpr bool kHasFloor = true;
double FloorConvert(const std::string &bytes, std::u16string &out, bool gbk) {
    out.resize(bytes.size());
    int written = 0;
    const double seconds = Seconds([&] {
        written =
            MultiByteToWideChar(gbk ? 936 : CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                                reinterpret_cast<wchar_t *>(out.data()), static_cast<int>(out.size()));
    });
    if (written <= 0) std::printf("MultiByteToWideChar failed\n");
    return seconds;
}
#else
// Natively there is no such converter to compare a load with.
constexpr bool kHasFloor = false;
double FloorConvert(const std::string &, std::u16string &, bool) { return 1.0; }
#endif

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

// The summary the program ends with: goal, case, figure.
struct SummaryLine {
    std::string goal, name;
    double figure;
};
std::vector<SummaryLine> summary;

void Summarize(const char *goal, const std::string &name, double figure) { summary.push_back({goal, name, figure}); }

// Peak bytes allocated while `path` loads, and the bytes still allocated once the
// list is emptied.
void ReportPeak(const char *goal, const std::string &name, const fs::path &path, size_t fileSize) {
    const size_t baseline = liveBytes;
    vandrel::CueList cues;
    peakBytes = liveBytes;
    vandrel::LoadTimedTextFile(path.c_str(), cues);
    const size_t peak = peakBytes - baseline, kept = liveBytes - baseline;
    cues.Clear();
    const double ratio = static_cast<double>(peak) / static_cast<double>(fileSize);
    std::printf("peak %s: %zu bytes = %.2f x the file; kept %.2f x; %zu bytes left after emptying the list\n",
                name.c_str(), peak, ratio, static_cast<double>(kept) / static_cast<double>(fileSize),
                liveBytes - baseline);
    Summarize(goal, name, ratio);
}

// A file shape of the load benchmark.
struct Shape {
    const char *name;
    Lyrics lyrics;
};

// The load of one shape at one size, side by side in every round with the
// converter on its bytes and with reading the file alone.
void BenchLoad(const char *sizeName, size_t maxBytes, const Shape &shape, int rounds) {
    size_t tags = 0;
    const std::string bytes = GenerateTimedText(maxBytes, SIZE_MAX, tags, shape.lyrics);
    const fs::path path = WriteFile("timed_text_bench_shape.lrc", bytes);
    std::vector<double> load, floor, read;
    size_t cueCount = 0;
    for (int round = 0; round < rounds; ++round) {
        vandrel::CueList cues;
        load.push_back(Seconds([&] { vandrel::LoadTimedTextFile(path.c_str(), cues); }));
        cueCount = cues.Size();
        std::u16string out;
        floor.push_back(FloorConvert(bytes, out, shape.lyrics.gbk));
        vandrel::TimedTextFile file;
        read.push_back(Seconds([&] { vandrel::ReadTimedTextFile(file, path.c_str()); }));
    }
    const double l = Median(load), f = Median(floor), r = Median(read);
    const std::string name = std::string(shape.name) + " " + sizeName;
    std::printf("load %s: %zu bytes, %zu cues: load %.3f ms, converter %.3f ms, opening, reading, closing %.3f ms\n",
                name.c_str(), bytes.size(), cueCount, l * 1e3, f * 1e3, r * 1e3);
    if (kHasFloor) {
        if (maxBytes == static_cast<size_t>(vandrel::kMaxTimedTextBytes)) {
            Summarize("load", name, l / f);
        } else {
            Summarize("load256", name, l / (f + r));
        }
    }
    if (maxBytes == static_cast<size_t>(vandrel::kMaxTimedTextBytes)) ReportPeak("peak", name, path, bytes.size());
    fs::remove(path);
}

// The list a file's bytes give, scanned from memory (60,000 cues are more than
// 2 MiB of lyrics hold).
vandrel::CueList ListFromBytes(const std::string &bytes) {
    vandrel::TimedTextFile file;
    file.AssignBytes(bytes.data(), bytes.size());
    vandrel::CueList cues;
    vandrel::ParseCueList(file, cues);
    return cues;
}

// Positions as a player reports them, every 100 ms from 0 to a second past the
// last cue, starting over; or random ones in that stretch.
class Positions {
public:
    Positions(int32_t first, int32_t last, bool random)
        : first_(first), last_(last), random_(random), draw_(last - first), at_(first) {}
    int32_t Next() {
        if (random_) return first_ + draw_.Next();
        const int32_t position = at_;
        at_ = at_ + 100 < last_ ? at_ + 100 : first_;
        return position;
    }

private:
    int32_t first_, last_;
    bool random_;
    RandomPositions draw_;
    int32_t at_;
};

// Nanoseconds per lookup of `lookup` at `count` positions.
template <typename Lookup>
double LookupNs(int32_t first, int32_t last, bool random, size_t count, Lookup &&lookup) {
    Positions positions(first, last, random);
    const double seconds = Seconds([&] {
        for (size_t k = 0; k < count; ++k) lookup(positions.Next());
    });
    return seconds * 1e9 / static_cast<double>(count);
}

// Lookups in `cues` (with bilingual, the text joined too) against upper_bound
// over the sorted times of the same cues, at the same positions, side by side.
void BenchPick(const char *goal, const std::string &name, const vandrel::CueList &cues, bool bilingual, bool random) {
    std::vector<int32_t> times;
    for (const vandrel::Cue &cue : cues.Cues()) times.push_back(cue.timeMs);
    std::sort(times.begin(), times.end());
    const int32_t first = std::min(0, times.front() - 1000), last = times.back() + 1000;
    size_t sink = 0;
    std::u16string text;
    constexpr size_t kLookups = 1 << 20;
    std::vector<double> ours, floor;
    for (int round = 0; round < 15; ++round) {
        ours.push_back(LookupNs(first, last, random, kLookups, [&](int32_t position) {
            if (bilingual) {
                sink += reinterpret_cast<uintptr_t>(vandrel::FindTextForPosition(cues, position, true, text));
                sink += text.size();
            } else {
                sink += reinterpret_cast<uintptr_t>(vandrel::FindCueForPosition(cues, position));
            }
        }));
        floor.push_back(LookupNs(first, last, random, kLookups, [&](int32_t position) {
            sink += static_cast<size_t>(std::upper_bound(times.begin(), times.end(), position) - times.begin());
        }));
    }
    const double o = Median(ours), f = Median(floor);
    std::printf("%s %s: %zu cues, %.1f ns per lookup, upper_bound %.1f ns, ratio %.2f\n", goal, name.c_str(),
                cues.Size(), o, f, o / f);
    Summarize(goal, name, o / f);
    if (sink == 42) std::printf(" ");
}

// Files unlike lyrics: the densest tags there are, brackets alone, and one line as
// long as the file.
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
        ReportPeak("peak", file.name, path, file.bytes.size());
        fs::remove(path);
    }
    BenchPick("pickHostile", "densest tags [0:0]", ListFromBytes(dense), false, true);
    std::string oneTime, apart;
    for (int k = 0; k < 60000; ++k) {
        oneTime += "[00:01.00]line\n";
        char tag[32];
        std::snprintf(tag, sizeof tag, "[%d:%02d.%03d]", k / 60000, k / 1000 % 60, k % 1000);
        apart += std::string(tag) + "line\n";
    }
    BenchPick("pickHostile", "one time", ListFromBytes(oneTime), false, true);
    BenchPick("pickHostile", "1 ms apart", ListFromBytes(apart), false, true);
}

}  // namespace

int main() {
    Lyrics chorus, gbk;
    chorus.chorus = true;
    gbk.gbk = true;
    const Shape shapes[] = {{"in file order", {}}, {"chorus", chorus}, {"GBK", gbk}};
    for (const Shape &shape : shapes) BenchLoad("2 MiB", vandrel::kMaxTimedTextBytes, shape, 21);
    for (const Shape &shape : shapes) BenchLoad("256 KiB", 256 * 1024, shape, 61);
    BenchUnlikeLyrics();

    for (const bool bilingual : {false, true}) {
        for (const Shape &shape : {shapes[0], shapes[1]}) {
            Lyrics lyrics = shape.lyrics;
            lyrics.translated = bilingual;
            size_t tags = 0;
            const vandrel::CueList cues = ListFromBytes(GenerateTimedText(SIZE_MAX, 60000, tags, lyrics));
            for (const bool random : {false, true}) {
                const std::string name = std::string(bilingual ? "bilingual on, " : "bilingual off, ") + shape.name +
                                         (random ? ", random" : ", every 100 ms");
                BenchPick("pick", name, cues, bilingual, random);
            }
        }
    }

    // One case a line, by goal. Figures are rounded up to the hundredth, so that one
    // printed at its goal meets it.
    const char *const order[] = {"load", "load256", "pick", "pickHostile", "peak"};
    std::printf("summary%s\n", kHasFloor ? ""
                                         : " (natively without load and load256, which compare with "
                                           "MultiByteToWideChar)");
    for (const char *goal : order) {
        for (const SummaryLine &line : summary) {
            if (line.goal != goal) continue;
            std::printf("%s\t%s\t%.2f\n", goal, line.name.c_str(), std::ceil(line.figure * 100 - 1e-9) / 100);
        }
    }
    return 0;
}
