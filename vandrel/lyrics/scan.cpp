// The scan: decoded text into cues. The load, vandrel-cues and --check share it.
#include <algorithm>
#include <utility>

#include "vandrel/lyrics/timed_text.h"

namespace vandrel {

namespace {

// The characters at which a line stops being read: "[", CR, LF; and "<", which may
// start a word-time tag.
struct LineStops {
    bool stop[0x80] = {};
    constexpr LineStops() { stop[u'['] = stop[u'\r'] = stop[u'\n'] = stop[u'<'] = true; }
    constexpr bool operator[](char16_t c) const { return stop[c]; }
};
constexpr LineStops kLineStop;

}  // namespace

void ScanTimedText(TimedTextFile &file, CueList &cues, ScanFindings *findings) {
    TextBuffer text = std::move(file.text);
    char16_t *const begin = text.Data(), *const end = begin + text.Size();
    std::vector<Cue> list;
    std::vector<WordMark> marks;
    std::vector<CueList::LineMarks> lineMarks;
    size_t waiting = 0;  // cues from here on wait for their line
    bool hasOffset = false;
    int32_t offsetMs = 0;

    // Gives the cues that wait the line from `first` up to `cut`, which stops at a
    // line break or the end (`lineEnds`) or at the "[" of the next bracket.
    const auto handOut = [&](char16_t *first, char16_t *cut, bool lineEnds, bool angle) {
        // Nothing between one bracket and the next: the tag group goes on.
        if (first == cut && !lineEnds) return;
        const size_t count = static_cast<size_t>(cut - first);
        const size_t marked = marks.size();
        const size_t kept = angle ? RemoveWordTimeTags(first, count, &marks) : count;
        // A line that nothing is left of waits on for one, unless it ends at a line
        // break: then it is the empty line.
        const bool waitOn = kept == 0 && !lineEnds;
        if (findings && kept != count) {
            findings->wordTimedLines.push_back({static_cast<size_t>(first - begin), waitOn ? SIZE_MAX : waiting});
        }
        if (waitOn || kept == 0) marks.resize(marked);
        if (waitOn) return;
        if (marks.size() != marked) {
            // Times never go backwards along a line: a word never ends before it starts.
            bool back = false;
            for (size_t m = marked + 1; m < marks.size(); ++m) {
                back |= marks[m].timeMs < marks[m - 1].timeMs;
                marks[m].timeMs = std::max(marks[m].timeMs, marks[m - 1].timeMs);
            }
            if (findings && back) findings->marksGoingBack.push_back(static_cast<size_t>(first - begin));
            lineMarks.push_back({static_cast<uint32_t>(first - begin), static_cast<uint32_t>(marked),
                                 static_cast<uint32_t>(marks.size() - marked)});
        }
        for (; waiting < list.size(); ++waiting) {
            list[waiting].lineFirst = static_cast<uint32_t>(first - begin);
            list[waiting].lineLength = static_cast<uint32_t>(kept);
        }
    };

    // A bracket opens at the first "[" of a run and closes at the next "]"; between
    // brackets, the line after the last tag group is read once, up to a "[", CR or LF.
    for (char16_t *at = begin; at != end;) {
        char16_t *cut = at;
        if (waiting < list.size()) {
            bool angle = false;
            for (; cut != end && !(*cut < 0x80 && kLineStop[*cut]); ++cut) {}
            // A word-time tag may only come before the line's end.
            while (cut != end && *cut == u'<') {
                angle = true;
                for (++cut; cut != end && !(*cut < 0x80 && kLineStop[*cut]); ++cut) {}
            }
            handOut(at, cut, cut == end || *cut != u'[', angle);
        }
        char16_t *const open = std::find(cut, end, u'[');
        if (findings && open != cut) {
            (list.empty() ? findings->textBeforeFirstTag : findings->textNoCueTakes)
                .push_back({static_cast<size_t>(cut - begin), static_cast<size_t>(open - cut)});
        }
        if (open == end) break;
        char16_t *const close = std::find(open + 1, end, u']');
        if (close == end) break;  // a bracket still open at the end hands out nothing
        const size_t count = static_cast<size_t>(close - open - 1);
        int32_t timeMs = 0;
        if (count >= 3 && ParseTimeTag(open + 1, count, timeMs)) {
            list.push_back({timeMs, 0, 0});
            if (findings) findings->cueTags.push_back(static_cast<size_t>(open - begin));
        } else {
            if (!hasOffset) hasOffset = ParseOffsetTag(open + 1, count, offsetMs);
            if (findings) findings->otherBrackets.push_back({static_cast<size_t>(open + 1 - begin), count});
        }
        at = close + 1;
    }
    // The cues still waiting at the end keep the empty line.
    cues.Assign(std::move(text), std::move(list), std::move(marks), std::move(lineMarks));
    if (hasOffset) cues.SetFileOffset(offsetMs);
}

bool ParseCueList(TimedTextFile &file, CueList &cues) {
    cues.Clear();
    if (!DecodeTimedText(file)) return false;
    ScanTimedText(file, cues, nullptr);
    return true;
}

}  // namespace vandrel
