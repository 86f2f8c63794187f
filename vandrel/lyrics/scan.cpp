// The scan: decoded text into cues. The load, vandrel-cues and --check share it.
#include <algorithm>
#include <utility>

#include "vandrel/lyrics/timed_text.h"

namespace vandrel {

void ScanTimedText(TimedTextFile &file, CueList &cues, ScanFindings *findings) {
    std::u16string text = std::move(file.decodedText);
    file.decodedText.clear();
    const size_t length = text.size();
    std::vector<Cue> list;
    size_t waiting = 0;     // cues from here on wait for their line
    bool open = false;      // a "[" opened a bracket that no "]" closed yet
    size_t start = 0;       // the "[" that opened it
    size_t afterClose = 0;  // the first unit after the last "]" that closed one (0 before any)

    // Hands the text from afterClose up to `last` (a "[" or the end) to the cues
    // that wait for a line.
    const auto handOut = [&](size_t last) {
        if (list.empty()) {
            if (findings && last > afterClose) findings->textBeforeFirstTag.push_back({afterClose, last - afterClose});
            return;
        }
        // Nothing between one bracket and the next: the tag group goes on.
        if (waiting == list.size() || last == afterClose) return;
        char16_t *const first = text.data() + afterClose;
        char16_t *const cut =
            std::find_if(first, text.data() + last, [](char16_t c) { return c == u'\r' || c == u'\n'; });
        const size_t count = static_cast<size_t>(cut - first);
        const size_t kept = std::find(first, cut, u'<') == cut ? count : RemoveWordTimeTags(first, count);
        // A line that nothing is left of waits on for one, unless it ends at a line
        // break: then it is the empty line.
        const bool waitOn = kept == 0 && cut == text.data() + last;
        if (findings && kept != count) findings->wordTimedLines.push_back({afterClose, waitOn ? SIZE_MAX : waiting});
        if (waitOn) return;
        for (; waiting < list.size(); ++waiting) {
            list[waiting].lineFirst = static_cast<uint32_t>(afterClose);
            list[waiting].lineLength = static_cast<uint32_t>(kept);
        }
    };

    for (size_t i = 0; i < length; ++i) {
        if (text[i] == u'[' && !open) {
            open = true;
            start = i;
            handOut(i);
        } else if (text[i] == u']' && open) {
            open = false;
            afterClose = i + 1;
            const size_t count = i - start - 1;
            int32_t timeMs = 0;
            if (count >= 3 && ParseTimeTag(text.data() + start + 1, count, timeMs)) {
                list.push_back({timeMs, 0, 0});
                if (findings) findings->cueTags.push_back(start);
            } else if (findings) {
                findings->otherBrackets.push_back({start + 1, count});
            }
        }
    }
    // The cues still waiting at the end keep the empty line.
    if (!open) handOut(length);
    cues.Assign(std::move(text), std::move(list));
}

bool ParseCueList(TimedTextFile &file, CueList &cues) {
    cues.Clear();
    if (!DecodeTimedText(file)) return false;
    ScanTimedText(file, cues, nullptr);
    return true;
}

}  // namespace vandrel
