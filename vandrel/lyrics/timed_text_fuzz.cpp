// libFuzzer target: decodes and scans the input as a timed text file, checks what
// a cue list must be, and checks the result against the same decoded text written
// in UTF-16 in both byte orders (and in UTF-8, when it was read as GBK). The same
// is done for the input behind a UTF-16 byte order mark of either order, and for
// the input made to look like GBK (every byte from 81 on followed by a GBK trail
// byte), so that the decoders of every encoding see inputs they take. Then it
// checks the pick (and the bilingual text) against the plain walk, on the scanned
// list and on lists whose times come straight from the input (to reach the 32-bit
// ends), in input order and in time order.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vandrel/lyrics/text_encodings_test_support.h"
#include "vandrel/lyrics/timed_text.h"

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
    std::u16string bilingual, joined;
    FindTextForPosition(cues, position, true, bilingual);
    for (const Cue &cue : cues.Cues()) {
        if (!byWalk || cue.timeMs != byWalk->timeMs || cues.LineOf(cue).empty()) continue;
        if (!joined.empty()) joined += u'\n';
        joined += cues.LineOf(cue);
    }
    if (bilingual != joined) {
        std::fprintf(stderr, "bilingual text differs from the walk's at %d\n", position);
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

TimedTextFile FileOf(const std::string &bytes) {
    TimedTextFile file;
    file.AssignBytes(bytes.data(), bytes.size());
    return file;
}

bool SameCues(const CueList &a, const CueList &b) {
    if (a.Size() != b.Size()) return false;
    for (size_t k = 0; k < a.Size(); ++k) {
        if (a.Cues()[k].timeMs != b.Cues()[k].timeMs || a.LineOf(a.Cues()[k]) != b.LineOf(b.Cues()[k])) return false;
    }
    return true;
}

// Scans `bytes` as a file and checks what a cue list must be; the scanned list is
// left in `cues`.
void CheckFile(const std::string &bytes, CueList &cues) {
    TimedTextFile file = FileOf(bytes), decodedFile = FileOf(bytes);
    const bool scanned = ParseCueList(file, cues);
    if (!scanned) {
        if (!cues.IsEmpty()) std::abort();  // bytes are refused before the scan appends anything
        return;
    }
    for (const Cue &cue : cues.Cues()) {
        if (cue.timeMs < -599999999 || cue.timeMs > 599999999) std::abort();
        if (cue.lineFirst > cues.Text().size() || cue.lineLength > cues.Text().size() - cue.lineFirst) std::abort();
        for (const char16_t c : cues.LineOf(cue)) {
            if (c == u'\r' || c == u'\n' || c == 0) std::abort();
        }
    }

    // The decoded text in the other encodings gives the same cues; a byte order
    // mark in front only adds U+FEFF before the first tag.
    if (!DecodeTimedText(decodedFile)) std::abort();
    const std::u16string_view text = decodedFile.Text();
    std::vector<std::string> others;
    if (text.empty()) return;
    if (SurrogatesPaired(text)) {
        others.push_back(Utf16Bytes(text, false, true));
        others.push_back(Utf16Bytes(text, true, true));
    }
    if (decodedFile.encoding != TextEncoding::utf8) others.push_back("\xEF\xBB\xBF" + Utf8Bytes(text));
    for (const std::string &other : others) {
        TimedTextFile otherFile = FileOf(other);
        CueList otherCues;
        if (!ParseCueList(otherFile, otherCues) || !SameCues(otherCues, cues)) {
            std::fprintf(stderr, "the same text in another encoding gives other cues\n");
            std::abort();
        }
    }
}

// The input with every byte from 81 to FE followed by a GBK trail byte (40 to FE,
// not 7F): bytes that GBK nearly always takes.
std::string GbkLooking(const uint8_t *data, size_t size) {
    std::string bytes(reinterpret_cast<const char *>(data), size);
    for (size_t k = 0; k + 1 < bytes.size(); ++k) {
        const uint8_t lead = static_cast<uint8_t>(bytes[k]);
        if (lead < 0x81 || lead == 0xFF) continue;
        uint8_t trail = static_cast<uint8_t>(0x40 + static_cast<uint8_t>(bytes[k + 1]) % 0xBF);
        if (trail == 0x7F) trail = 0x80;
        bytes[++k] = static_cast<char>(trail);
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > static_cast<size_t>(kMaxTimedTextBytes) - 2) return 0;

    const std::string input(reinterpret_cast<const char *>(data), size);
    for (const std::string &bytes :
         {std::string("\xFF\xFE") + input, std::string("\xFE\xFF") + input, GbkLooking(data, size)}) {
        CueList cues;
        CheckFile(bytes, cues);
    }
    CueList cues;
    CheckFile(input, cues);
    if (!cues.IsEmpty()) CheckList(cues, 24);

    // Times clustered within +-32768 ms of a base read from the input, with lines
    // that repeat now and then so that some cues share times and lines.
    if (size >= 4) {
        static const char16_t kLines[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-*/=%&$#@!?";
        uint32_t base;
        std::memcpy(&base, data, 4);
        std::vector<TimedLine> list;
        for (size_t at = 4; at + 2 <= size && list.size() < 64; at += 2) {
            int16_t delta;
            std::memcpy(&delta, data + at, 2);
            list.push_back({static_cast<int32_t>(base + static_cast<uint32_t>(int32_t{delta})),
                            std::u16string_view(kLines + list.size(), static_cast<size_t>(delta & 1))});
        }
        CueList raw;
        raw.Assign(list);
        CheckList(raw, 64);
        std::stable_sort(list.begin(), list.end(),
                         [](const TimedLine &a, const TimedLine &b) { return a.timeMs < b.timeMs; });
        CueList sorted;
        sorted.Assign(std::move(list));
        CheckList(sorted, 64);
    }
    return 0;
}
