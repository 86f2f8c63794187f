// Timed text files and the cue list of a PlayerStatusSource.
//
// A timed text file is UTF-8 text in which lines are preceded by time tags such as
// [01:02.34]. Loading it yields a cue list in file order; a playback position then
// picks the first cue in list order whose time lies 1 to 499 ms before it.
//
// Everything here is free of the platform except the reading of the file, which
// lives in timed_text_file_win32.cpp or timed_text_file_posix.cpp. The rest is in
// decoding.cpp, time_tags.cpp, scan.cpp, reference_scan.cpp, cue_list.cpp and
// load.cpp, each named for what it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vandrel {

// Largest timed text file that loads, in bytes.
constexpr int32_t kMaxTimedTextBytes = 2097152;

// A file path as the platform's file functions take it: UTF-16 on Windows,
// UTF-8 elsewhere.
#ifdef _WIN32
using TimedTextPath = const wchar_t *;
#else
using TimedTextPath = const char *;
#endif

// In a CueList, `line` points into the list's own line pool and stays valid as
// long as the list is not emptied or refilled.
struct Cue {
    int32_t timeMs;            // negative when the tag starts with '-'
    std::u16string_view line;  // may be empty
};

// What a load ended with. `byteOffset` is set for notUtf8 only: the offset of the
// byte that starts the sequence that cannot be decoded.
enum class LoadStatus { ok, cannotOpen, cannotRead, empty, tooLarge, tooShort, notUtf8 };

struct LoadResult {
    LoadStatus status = LoadStatus::ok;
    int32_t byteOffset = -1;
};

// One load's file; nothing of it outlives the load. ParseCueList decodes and
// scans the raw bytes in one pass and leaves decodedText empty; DecodeTimedText
// fills it.
struct TimedTextFile {
    std::vector<uint8_t> rawBytes;      // the whole file as read
    int32_t rawByteCount = 0;           // 0 until a read succeeds
    std::vector<char16_t> decodedText;  // ends at its first NUL; NUL-terminated
    int32_t decodedLength = 0;          // units decoded, NULs and what follows included
    int32_t failureOffset = -1;         // where decoding failed, when it did
};

class CueList;
bool ParseCueList(TimedTextFile &file, CueList &cues);
bool ParseCueListFromDecodedText(TimedTextFile &file, CueList &cues);

// Cues in file order (never sorted), with a pick index built when the list is
// filled, so that a position is answered by a short search instead of a walk.
class CueList {
public:
    CueList() = default;
    // The cues' lines point into the pool, which moves along but is never shared.
    CueList(const CueList &) = delete;
    CueList &operator=(const CueList &) = delete;
    CueList(CueList &&) = default;
    CueList &operator=(CueList &&) = default;

    const std::vector<Cue> &Cues() const { return cues_; }
    size_t Size() const { return cues_.size(); }
    bool IsEmpty() const { return cues_.empty(); }

    // Discards every cue and the pick index, and gives their storage back.
    void Clear();

    // Replaces the list with `cues`, kept in the order given; their lines are copied.
    void Assign(std::vector<Cue> cues);

    // The first cue in list order that `position` lies 1 to 499 ms after, or null.
    const Cue *Find(int32_t position) const;

private:
    friend bool ParseCueList(TimedTextFile &file, CueList &cues);
    friend bool ParseCueListFromDecodedText(TimedTextFile &file, CueList &cues);

    void AppendWaiting(int32_t timeMs) {
        cues_.push_back(Cue{timeMs, {}});
        times_.push_back(timeMs);
    }
    bool HasWaiting() const { return firstWaiting_ < cues_.size(); }
    // Sets `line` as the line of every cue that waits for one.
    void GiveLineToWaiting(std::u16string_view line) {
        for (size_t k = firstWaiting_; k < cues_.size(); ++k) cues_[k].line = line;
        firstWaiting_ = cues_.size();
    }
    void PoolLines();
    void BuildPickTable();
    void BuildSpans();
    template <typename StartOf>
    void BuildBuckets(size_t first, size_t end, StartOf startOf);
    std::pair<size_t, size_t> BucketRange(int64_t position, size_t end) const;

    std::vector<Cue> cues_;
    size_t firstWaiting_ = 0;  // cues from here on still wait for a line
    // The characters the lines point into: the lines of a scanned file, or copies
    // of the lines given to Assign. Blocks never move, so the views stay valid
    // while the pool grows and when the list moves.
    std::vector<std::unique_ptr<char16_t[]>> linePool_;

    // The cue times in list order, kept apart from the cues so that a search reads
    // as little memory as it can. When they never decrease (as in most files) and
    // no span reaches the 32-bit end, the cues that a position matches are a run
    // of neighbours, and the first of them is found among the times. Otherwise
    // (and when the list is empty) this is emptied once the list is filled.
    std::vector<int32_t> times_;

    // Otherwise the pick is kept as a table. It is piecewise constant in the
    // position: from pick_[k].start up to the next start, positions pick cue
    // pick_[k].cue (-1: none). pick_[0].start is INT32_MIN.
    struct PickSpan {
        int32_t start;
        int32_t cue;
    };
    std::vector<PickSpan> pick_;

    // An index over the searched starts (the cue times, or the span starts from
    // pick_[1] on): from the first start on, positions fall in buckets of
    // 2^bucketShift_ ms, and bucket_[b] is the first item whose start lies at or
    // after bucket b's first position. A search then looks only at the few items
    // that start inside one bucket.
    std::vector<uint32_t> bucket_;
    int64_t bucketOrigin_ = 0;
    int bucketShift_ = 0;
};

// Reads the whole file into `file.rawBytes` with one read request of its size.
// Returns ok, or why the file could not be read (cannotOpen, cannotRead, empty,
// tooLarge). Implemented once per platform.
LoadStatus ReadTimedTextFile(TimedTextFile &file, TimedTextPath path);

// Decodes the raw bytes as UTF-8 into UTF-16 and releases them. False when there
// are fewer than 3 bytes or the bytes are not decodable (then failureOffset is set).
bool DecodeTimedText(TimedTextFile &file);

// Decodes the file and scans it into `cues`, which is empty on entry. Returns
// false when decoding refused the bytes (then `cues` stays empty and
// failureOffset is set), true otherwise (also with no cue found). Decoding and
// scanning are one pass over the raw bytes, which are released afterwards.
bool ParseCueList(TimedTextFile &file, CueList &cues);

// The same in two steps, DecodeTimedText and a scan of the decoded UTF-16 text:
// slower, and the reference that ParseCueList is checked against.
bool ParseCueListFromDecodedText(TimedTextFile &file, CueList &cues);

// Reads a tag's content (`count` characters from `first`, the characters between
// "[" and "]"). True with `timeMs` set when it is a time tag.
bool ParseTimeTag(const char16_t *first, size_t count, int32_t &timeMs);

// The first cue in list order whose time the position lies 1 to 499 ms after,
// in wrapping 32-bit arithmetic; null when none does.
const Cue *FindCueForPosition(const CueList &cues, int32_t position);

// The same pick by walking the list from its first cue: the reference for the
// pick index.
const Cue *FindCueForPositionByWalk(const CueList &cues, int32_t position);

// The whole load: empties the list, reads, decodes and scans the file, and empties
// the list again when decoding refused the bytes. The file's buffers are released
// before it returns; on failure the list is empty.
LoadResult LoadTimedTextFile(TimedTextPath path, CueList &cues);

}  // namespace vandrel
