// libFuzzer target: decodes and scans the input as a timed text file in one pass,
// checks the result against decoding first and scanning the UTF-16 text, then
// checks the pick against the plain walk, on the scanned list and on lists whose
// times come straight from the input (to reach the 32-bit ends, where spans
// wrap), in input order and in time order.
#include "vandrel/lyrics/timed_text.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace vandrel;

namespace {

void CheckPicks(const CueList &cues, int32_t position) {
    const Cue *byTable = FindCueForPosition(cues, position);
    const Cue *byWalk = FindCueForPositionByWalk(cues, position);
    if (byTable != byWalk) {
        std::fprintf(stderr, "pick mismatch at %d: table %ld, walk %ld\n", position,
                     byTable ? static_cast<long>(byTable - cues.Cues().data()) : -1L,
                     byWalk ? static_cast<long>(byWalk - cues.Cues().data()) : -1L);
        std::abort();
    }
}

// Positions at and around the span edges of the first cues (the walk is slow
// under coverage instrumentation, so only the first `checked` cues).
void CheckList(const CueList &cues, size_t checked) {
    static const int32_t kFixed[] = {INT32_MIN, INT32_MIN + 1, INT32_MIN + 499, -1, 0, 1, INT32_MAX - 499, INT32_MAX};
    static const uint32_t kOffsets[] = {0, 1, 2, 250, 498, 499, 500, 0xFFFFFFFFu};
    for (const int32_t position : kFixed) CheckPicks(cues, position);
    if (checked > cues.Size()) checked = cues.Size();
    for (size_t k = 0; k < checked; ++k) {
        for (const uint32_t offset : kOffsets) {
            CheckPicks(cues, static_cast<int32_t>(static_cast<uint32_t>(cues.Cues()[k].timeMs) + offset));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > static_cast<size_t>(kMaxTimedTextBytes)) return 0;

    TimedTextFile file, twoStepFile;
    file.rawBytes.assign(data, data + size);
    file.rawByteCount = static_cast<int32_t>(size);
    twoStepFile.rawBytes = file.rawBytes;
    twoStepFile.rawByteCount = file.rawByteCount;
    CueList cues, twoStep;
    const bool scanned = ParseCueList(file, cues);
    if (scanned != ParseCueListFromDecodedText(twoStepFile, twoStep) ||
        file.failureOffset != twoStepFile.failureOffset || cues.Size() != twoStep.Size()) {
        std::fprintf(stderr, "one pass and two steps differ\n");
        std::abort();
    }
    for (size_t k = 0; k < cues.Size(); ++k) {
        const Cue &a = cues.Cues()[k], &b = twoStep.Cues()[k];
        if (a.timeMs != b.timeMs || a.line != b.line) {
            std::fprintf(stderr, "cue %zu differs between one pass and two steps\n", k);
            std::abort();
        }
    }
    if (scanned) {
        for (const Cue &cue : cues.Cues()) {
            if (cue.timeMs < -599999999 || cue.timeMs > 599999999) std::abort();
            for (const char16_t c : cue.line) {
                if (c == u'\r' || c == u'\n' || c == 0) std::abort();
            }
        }
        CheckList(cues, 24);
    } else if (!cues.IsEmpty()) {
        std::abort();  // bytes are refused before the scan appends anything
    }

    // Times clustered within +-32768 ms of a base read from the input.
    if (size >= 4) {
        uint32_t base;
        std::memcpy(&base, data, 4);
        std::vector<Cue> list;
        for (size_t at = 4; at + 2 <= size && list.size() < 64; at += 2) {
            int16_t delta;
            std::memcpy(&delta, data + at, 2);
            list.push_back({static_cast<int32_t>(base + static_cast<uint32_t>(int32_t{delta})), {}});
        }
        CueList raw;
        raw.Assign(list);
        CheckList(raw, 64);
        std::stable_sort(list.begin(), list.end(), [](const Cue &a, const Cue &b) { return a.timeMs < b.timeMs; });
        CueList sorted;
        sorted.Assign(std::move(list));
        CheckList(sorted, 64);
    }
    return 0;
}
