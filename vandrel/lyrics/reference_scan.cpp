// The scan of decoded text, plain and slow: the scan of every file that is not
// UTF-8, and the reference for UTF-8, which ParseCueList scans in one pass over the
// bytes; the tests and the fuzzer check that both agree.
#include <algorithm>
#include <cstdint>

#include "vandrel/lyrics/time_tags.h"
#include "vandrel/lyrics/timed_text.h"

namespace vandrel {

bool ScanDecodedText(TimedTextFile &file, CueList &cues, ScanFindings *findings) {
    char16_t *const text = file.decodedText.data();
    const size_t length = static_cast<size_t>(file.decodedLength);
    bool open = false;
    size_t start = 0;       // the "[" that opened the bracket
    size_t end = 0;         // the last "]" that closed one
    size_t afterClose = 0;  // the first unit after it (0 before any)
    const auto handOut = [&](size_t last) {
        if (cues.IsEmpty()) {
            if (findings && last > afterClose) findings->textBeforeFirstTag.push_back({afterClose, last - afterClose});
            return;
        }
        if (!cues.HasWaiting() || last - end <= 1) return;
        char16_t *first = text + end + 1;
        char16_t *cut = std::find_if(first, text + last, [](char16_t c) { return c == u'\r' || c == u'\n'; });
        const size_t count = static_cast<size_t>(cut - first);
        // Word-time tags go before the line is judged: a line of nothing else is empty.
        const size_t kept = RemoveWordTimeTags(first, count);
        if (findings && kept != count) {
            findings->wordTimedLines.push_back(
                {static_cast<size_t>(first - text), kept ? cues.firstWaiting_ : SIZE_MAX});
        }
        if (kept) cues.GiveLineToWaiting(static_cast<uint32_t>(first - text), static_cast<uint32_t>(kept));
    };
    size_t i = 0;
    // Every unit after the first NUL reads as NUL and does nothing.
    for (; i < length && text[i] != u'\0'; ++i) {
        if (text[i] == u'[') {
            if (open) continue;
            open = true;
            start = i;
            handOut(i);
        } else if (text[i] == u']') {
            if (!open) continue;
            open = false;
            end = i;
            afterClose = i + 1;
            const size_t count = i - start - 1;
            int32_t timeMs = 0;
            if (count >= 3 && ParseTimeTag(text + start + 1, count, timeMs)) {
                cues.AppendWaiting(timeMs);
                if (findings) findings->cueTags.push_back(start);
            } else if (findings) {
                findings->otherBrackets.push_back({start + 1, count});
            }
        }
    }
    if (!open) handOut(i);

    // The lines lie in the decoded text, which goes with the file.
    cues.PoolLines(text);
    cues.BuildPickTable();
    return true;
}

// The same result in the two steps the rules are stated in: decode the whole
// text, then scan its UTF-16 units.
bool ParseCueListFromDecodedText(TimedTextFile &file, CueList &cues) {
    if (!DecodeTimedText(file)) return false;
    ScanDecodedText(file, cues, nullptr);
    std::vector<char16_t>().swap(file.decodedText);
    return true;
}

}  // namespace vandrel
