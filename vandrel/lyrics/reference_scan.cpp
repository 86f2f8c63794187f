// The reference scan, plain and slow: ParseCueList does the same in one pass
// over the bytes, and the tests and the fuzzer check that both agree.
#include "vandrel/lyrics/timed_text.h"

#include <algorithm>

namespace vandrel {

// The same result in the two steps the rules are stated in: decode the whole
// text, then scan its UTF-16 units.
bool ParseCueListFromDecodedText(TimedTextFile &file, CueList &cues) {
    if (!DecodeTimedText(file)) return false;

    const char16_t *text = file.decodedText.data();
    const size_t length = static_cast<size_t>(file.decodedLength);
    bool open = false;
    size_t start = 0;  // the "[" that opened the bracket
    size_t end = 0;    // the last "]" that closed one
    const auto handOut = [&](size_t last) {
        if (!cues.HasWaiting() || last - end <= 1) return;
        const char16_t *first = text + end + 1;
        const char16_t *cut = std::find_if(first, text + last, [](char16_t c) { return c == u'\r' || c == u'\n'; });
        if (cut != first) cues.GiveLineToWaiting(std::u16string_view(first, static_cast<size_t>(cut - first)));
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
            const size_t count = i - start - 1;
            int32_t timeMs = 0;
            if (count >= 3 && ParseTimeTag(text + start + 1, count, timeMs)) cues.AppendWaiting(timeMs);
        }
    }
    if (!open) handOut(i);

    // The lines point into the decoded text, which goes with the file.
    cues.PoolLines();
    std::vector<char16_t>().swap(file.decodedText);
    cues.BuildPickTable();
    return true;
}

}  // namespace vandrel
