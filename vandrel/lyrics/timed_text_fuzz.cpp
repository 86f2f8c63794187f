// libFuzzer target: decodes and scans the input as a timed text file, checks what
// a cue list must be, and checks the result against the same decoded text written
// in UTF-16 in both byte orders (and in UTF-8, when it was read in a legacy
// encoding). The same is done for the input behind a UTF-16 byte order mark of
// either order, and for the input made to look like GBK, Big5 and Shift-JIS (every
// lead byte followed by a trail byte of the encoding) read in that encoding, so that
// the decoders of every encoding see inputs they take. The legacy encoding asked for
// changes nothing but the reading of bytes that are not UTF-8: the input read in
// each gives the same result unless it was read in the legacy encoding. Then it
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

TimedTextFile FileOf(const std::string &bytes, LegacyEncoding legacy = LegacyEncoding::gbk) {
    TimedTextFile file;
    file.AssignBytes(bytes.data(), bytes.size());
    file.legacyEncoding = legacy;
    return file;
}

bool IsLegacy(TextEncoding encoding) {
    return encoding == TextEncoding::gbk || encoding == TextEncoding::big5 || encoding == TextEncoding::shiftJis;
}

bool SameCues(const CueList &a, const CueList &b) {
    if (a.Size() != b.Size()) return false;
    for (size_t k = 0; k < a.Size(); ++k) {
        if (a.Cues()[k].timeMs != b.Cues()[k].timeMs || a.LineOf(a.Cues()[k]) != b.LineOf(b.Cues()[k])) return false;
    }
    return true;
}

// Scans `bytes` as a file (bytes that are not UTF-8 read as `legacy`) and checks what
// a cue list must be; the scanned list is left in `cues`.
void CheckFile(const std::string &bytes, LegacyEncoding legacy, CueList &cues) {
    TimedTextFile file = FileOf(bytes, legacy), decodedFile = FileOf(bytes, legacy);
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
    if (IsLegacy(decodedFile.encoding)) others.push_back("\xEF\xBB\xBF" + Utf8Bytes(text));
    for (const std::string &other : others) {
        TimedTextFile otherFile = FileOf(other);
        CueList otherCues;
        if (!ParseCueList(otherFile, otherCues) || !SameCues(otherCues, cues)) {
            std::fprintf(stderr, "the same text in another encoding gives other cues\n");
            std::abort();
        }
    }
}

// The input with every lead byte of `legacy` followed by one of its trail bytes:
// bytes that the encoding nearly always takes. GBK: leads 81 to FE, trails 40 to FE
// but 7F; Big5: leads A1 to F9, trails 40 to 7E and A1 to FE; Shift-JIS: leads 81 to
// 9F and E0 to FC, trails 40 to FC but 7F.
std::string LegacyLooking(const uint8_t *data, size_t size, LegacyEncoding legacy) {
    std::string bytes(reinterpret_cast<const char *>(data), size);
    for (size_t k = 0; k + 1 < bytes.size(); ++k) {
        const uint8_t lead = static_cast<uint8_t>(bytes[k]), next = static_cast<uint8_t>(bytes[k + 1]);
        uint8_t trail = 0;
        switch (legacy) {
        case LegacyEncoding::gbk:
            if (lead < 0x81 || lead == 0xFF) continue;
            trail = static_cast<uint8_t>(0x40 + next % 0xBF);
            if (trail == 0x7F) trail = 0x80;
            break;
        case LegacyEncoding::big5:
            if (lead < 0xA1 || lead > 0xF9) continue;
            trail = static_cast<uint8_t>(next % 0x9D);
            trail = static_cast<uint8_t>(trail < 0x3F ? 0x40 + trail : 0xA1 + (trail - 0x3F));
            break;
        case LegacyEncoding::shiftJis:
            if (lead < 0x81 || (lead > 0x9F && lead < 0xE0) || lead > 0xFC) continue;
            trail = static_cast<uint8_t>(0x40 + next % 0xBD);
            if (trail == 0x7F) trail = 0x80;
            break;
        }
        bytes[++k] = static_cast<char>(trail);
    }
    return bytes;
}

// The input read in each legacy encoding: where one reads it otherwise than as a
// legacy encoding (UTF-8, UTF-16, or refused where UTF-8 stops), all read it alike.
void CheckLegacyChangesOnlyLegacy(const std::string &input) {
    TimedTextFile files[3] = {FileOf(input, LegacyEncoding::gbk), FileOf(input, LegacyEncoding::big5),
                              FileOf(input, LegacyEncoding::shiftJis)};
    bool decoded[3];
    for (int k = 0; k < 3; ++k) decoded[k] = DecodeTimedText(files[k]);
    for (int k = 1; k < 3; ++k) {
        const TimedTextFile &a = files[0], &b = files[k];
        if (IsLegacy(a.encoding) || IsLegacy(b.encoding)) {
            if ((decoded[0] && !IsLegacy(a.encoding)) || (decoded[k] && !IsLegacy(b.encoding))) std::abort();
            continue;
        }
        if (decoded[0] != decoded[k] || a.encoding != b.encoding || a.byteOrderMark != b.byteOrderMark ||
            a.failureOffset != b.failureOffset || a.Text() != b.Text()) {
            std::fprintf(stderr, "the legacy encoding changed how bytes that are no legacy text are read\n");
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > static_cast<size_t>(kMaxTimedTextBytes) - 2) return 0;

    const std::string input(reinterpret_cast<const char *>(data), size);
    for (const std::string &bytes : {std::string("\xFF\xFE") + input, std::string("\xFE\xFF") + input}) {
        CueList cues;
        CheckFile(bytes, LegacyEncoding::gbk, cues);
    }
    for (const LegacyEncoding legacy : {LegacyEncoding::gbk, LegacyEncoding::big5, LegacyEncoding::shiftJis}) {
        CueList cues;
        CheckFile(LegacyLooking(data, size, legacy), legacy, cues);
    }
    CheckLegacyChangesOnlyLegacy(input);
    CueList cues;
    CheckFile(input, LegacyEncoding::gbk, cues);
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
