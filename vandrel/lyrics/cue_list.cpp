// The cue list: the cues in file order, their times sorted beside them, and the
// pick of a position by one binary search.
#include <algorithm>
#include <utility>

#include "vandrel/lyrics/timed_text.h"

namespace vandrel {

void TextBuffer::Fit() {
    if (size_ * 2 > room_) return;
    TextBuffer fitted(size_);
    std::copy(Data(), Data() + size_, fitted.Data());
    fitted.SetSize(size_);
    *this = std::move(fitted);
}

void CueList::Clear() {
    text_ = TextBuffer();
    std::vector<WordMark>().swap(marks_);
    std::vector<LineMarks>().swap(lineMarks_);
    std::vector<Cue>().swap(cues_);
    std::vector<uint32_t>().swap(order_);
    std::vector<int32_t>().swap(times_);
    std::vector<uint32_t>().swap(timeStarts_);
    hasFileOffset_ = false;
    fileOffsetMs_ = 0;
}

CueList &CueList::operator=(CueList &&other) noexcept {
    if (this == &other) return *this;
    std::swap(text_, other.text_);
    cues_.swap(other.cues_);
    marks_.swap(other.marks_);
    lineMarks_.swap(other.lineMarks_);
    order_.swap(other.order_);
    times_.swap(other.times_);
    timeStarts_.swap(other.timeStarts_);
    std::swap(hasFileOffset_, other.hasFileOffset_);
    std::swap(fileOffsetMs_, other.fileOffsetMs_);
    other.Clear();
    return *this;
}

void CueList::Assign(const std::vector<TimedLine> &lines) {
    size_t units = 0;
    for (const TimedLine &line : lines) units += line.line.size();
    TextBuffer text(units);
    std::vector<Cue> cues;
    cues.reserve(lines.size());
    for (const TimedLine &line : lines) {
        cues.push_back({line.timeMs, static_cast<uint32_t>(text.Size()), static_cast<uint32_t>(line.line.size())});
        std::copy(line.line.begin(), line.line.end(), text.Data() + text.Size());
        text.SetSize(text.Size() + line.line.size());
    }
    Assign(std::move(text), std::move(cues));
}

void CueList::Assign(TextBuffer text, std::vector<Cue> cues, std::vector<WordMark> marks,
                     std::vector<LineMarks> lineMarks) {
    Clear();
    text_ = std::move(text);
    cues_ = std::move(cues);
    marks_ = std::move(marks);
    lineMarks_ = std::move(lineMarks);
    BuildTimes();
}

WordMarks CueList::MarksOf(const Cue &cue) const {
    const auto line = std::lower_bound(lineMarks_.begin(), lineMarks_.end(), cue.lineFirst,
                                       [](const LineMarks &marks, uint32_t first) { return marks.lineFirst < first; });
    if (line == lineMarks_.end() || line->lineFirst != cue.lineFirst || cue.lineLength == 0) return {};
    return {marks_.data() + line->first, marks_.data() + line->first + line->count};
}

// Notes each distinct time and where its cues begin in the time order, the cues
// taken in that order. They are sorted only when they are not in time order
// already, and the cues of one time stay in list order. Lyrics are mostly in time
// order but for a few cues (a repeated chorus's later tags): the cues that keep the
// order are taken as they are, the few (those later than the next cue, or earlier
// than the last one kept) are sorted, and the two merge.
void CueList::BuildTimes() {
    times_.reserve(cues_.size());
    timeStarts_.reserve(cues_.size() + 1);
    size_t entries = 0;
    const auto take = [&](uint32_t k) {
        if (times_.empty() || times_.back() != cues_[k].timeMs) {
            times_.push_back(cues_[k].timeMs);
            timeStarts_.push_back(static_cast<uint32_t>(entries));
        }
        if (!order_.empty()) order_[entries] = k;
        ++entries;
    };
    const auto earlier = [](const Cue &a, const Cue &b) { return a.timeMs < b.timeMs; };
    if (std::is_sorted(cues_.begin(), cues_.end(), earlier)) {
        for (uint32_t k = 0; k < cues_.size(); ++k) take(k);
    } else {
        // A cue's place in the time order: its time, offset to unsigned, above its index.
        const auto key = [this](uint32_t k) {
            return uint64_t{static_cast<uint32_t>(cues_[k].timeMs) ^ 0x80000000u} << 32 | k;
        };
        std::vector<bool> out(cues_.size());
        std::vector<uint64_t> few;
        bool kept = false;
        for (uint32_t k = 0, last = 0; k < cues_.size(); ++k) {
            const bool spike = k + 1 < cues_.size() && cues_[k].timeMs > cues_[k + 1].timeMs;
            out[k] = spike || (kept && cues_[k].timeMs < cues_[last].timeMs);
            if (out[k]) {
                few.push_back(key(k));
            } else {
                last = k;
                kept = true;
            }
        }
        std::sort(few.begin(), few.end());
        order_.resize(cues_.size());
        size_t f = 0;
        for (uint32_t k = 0; k < cues_.size(); ++k) {
            if (out[k]) continue;
            for (const uint64_t next = key(k); f < few.size() && few[f] < next; ++f)
                take(static_cast<uint32_t>(few[f]));
            take(k);
        }
        for (; f < few.size(); ++f) take(static_cast<uint32_t>(few[f]));
    }
    timeStarts_.push_back(static_cast<uint32_t>(cues_.size()));
}

size_t CueList::TimeAt(int32_t position) const {
    const size_t after = static_cast<size_t>(std::upper_bound(times_.begin(), times_.end(), position) - times_.begin());
    return after == 0 ? SIZE_MAX : after - 1;
}

const Cue *CueList::FindNext(int32_t position) const {
    const size_t after = static_cast<size_t>(std::upper_bound(times_.begin(), times_.end(), position) - times_.begin());
    return after == times_.size() ? nullptr : &cues_[CueAt(timeStarts_[after])];
}

const Cue *CueList::Find(int32_t position) const {
    const size_t t = TimeAt(position);
    return t == SIZE_MAX ? nullptr : &cues_[CueAt(timeStarts_[t])];
}

// The lines of the cues of time t, in list order, empty ones left out, joined by LF
// up to kMaxBilingualTextUnits.
void CueList::JoinLinesOfTime(size_t t, std::u16string &text) const {
    text.clear();
    for (size_t e = timeStarts_[t]; e < timeStarts_[t + 1]; ++e) {
        const Cue &cue = cues_[CueAt(e)];
        const char16_t *const line = text_.Data() + cue.lineFirst;
        if (cue.lineLength == 0) continue;
        const size_t separator = text.empty() ? 0 : 1;
        if (text.size() + separator + cue.lineLength <= kMaxBilingualTextUnits) {
            if (separator) text += u'\n';
            text.append(line, cue.lineLength);
            continue;
        }
        // The last line that fits in part: a surrogate pair is not split.
        if (text.size() + separator >= kMaxBilingualTextUnits) return;
        size_t units = kMaxBilingualTextUnits - text.size() - separator;
        if (line[units - 1] >= 0xD800 && line[units - 1] <= 0xDBFF) --units;
        if (units == 0) return;
        if (separator) text += u'\n';
        text.append(line, units);
        return;
    }
}

void CueList::TextOf(size_t k, bool bilingual, std::u16string &text) const {
    if (!bilingual) {
        text.assign(LineOf(cues_[k]));
        return;
    }
    JoinLinesOfTime(TimeAt(cues_[k].timeMs), text);
}

void CueList::NextTextOf(size_t k, bool bilingual, std::u16string &text) const {
    const size_t next = TimeAt(cues_[k].timeMs) + 1;
    if (next >= times_.size()) {
        text.clear();
        return;
    }
    if (bilingual) {
        JoinLinesOfTime(next, text);
    } else {
        text.assign(LineOf(cues_[CueAt(timeStarts_[next])]));
    }
}

const Cue *CueList::FindText(int32_t position, bool bilingual, std::u16string &text) const {
    const size_t t = TimeAt(position);
    if (t == SIZE_MAX) {
        text.clear();
        return nullptr;
    }
    const Cue *cue = &cues_[CueAt(timeStarts_[t])];
    if (bilingual) {
        JoinLinesOfTime(t, text);
    } else {
        text.assign(LineOf(*cue));
    }
    return cue;
}

std::vector<CueList::Word> CueList::WordsOf(size_t k, bool wholeLine) const {
    const Cue &cue = cues_[k];
    const WordMarks marks = MarksOf(cue);
    std::vector<Word> words;
    if (marks.empty() && !wholeLine) return words;
    // The end of a last word that no mark ends.
    const size_t t = TimeAt(cue.timeMs);
    const auto lastEnd = [&](int32_t start) {
        const int64_t most = int64_t{start} + (t + 1 < times_.size() ? kLastWordMostMs : kLastWordAloneMs);
        const int64_t next = t + 1 < times_.size() ? int64_t{times_[t + 1]} : most;
        return static_cast<int32_t>(std::min({most, std::max(next, int64_t{start}), int64_t{INT32_MAX}}));
    };
    uint32_t from = 0;
    int32_t start = cue.timeMs;
    for (const WordMark &mark : marks) {
        if (mark.place > from) words.push_back({from, mark.place, start, std::max(start, mark.timeMs)});
        from = mark.place;
        start = std::max(start, mark.timeMs);
    }
    if (from < cue.lineLength) words.push_back({from, cue.lineLength, start, lastEnd(start)});
    return words;
}

void CueList::ShownWordsOf(size_t k, bool bilingual, std::vector<ShownWord> &words) const {
    words.clear();
    // Appends the words of cue c, moved to `at` in the shown text and cut at `units`.
    const auto append = [&](size_t c, size_t at, size_t units, uint32_t line) {
        const bool timed = !MarksOf(cues_[c]).empty();
        for (const Word &word : WordsOf(c, true)) {
            if (word.from >= units) break;
            const uint32_t to = static_cast<uint32_t>(std::min<size_t>(word.to, units));
            words.push_back({static_cast<uint32_t>(at + word.from), static_cast<uint32_t>(at + to), word.startMs,
                             word.endMs, line, timed});
        }
    };
    if (!bilingual) {
        append(k, 0, cues_[k].lineLength, 0);
        return;
    }
    // The places JoinLinesOfTime gives the lines.
    const size_t t = TimeAt(cues_[k].timeMs);
    size_t size = 0;
    uint32_t line = 0;
    for (size_t e = timeStarts_[t]; e < timeStarts_[t + 1]; ++e) {
        const size_t c = CueAt(e);
        const Cue &cue = cues_[c];
        if (cue.lineLength == 0) continue;
        const size_t separator = size == 0 ? 0 : 1;
        if (size + separator + cue.lineLength <= kMaxBilingualTextUnits) {
            append(c, size + separator, cue.lineLength, line++);
            size += separator + cue.lineLength;
            continue;
        }
        if (size + separator >= kMaxBilingualTextUnits) return;
        size_t units = kMaxBilingualTextUnits - size - separator;
        const char16_t last = text_.Data()[cue.lineFirst + units - 1];
        if (last >= 0xD800 && last <= 0xDBFF) --units;
        if (units != 0) append(c, size + separator, units, line);
        return;
    }
}

const Cue *FindCueForPosition(const CueList &cues, int32_t position) { return cues.Find(position); }

const Cue *FindTextForPosition(const CueList &cues, int32_t position, bool bilingual, std::u16string &text) {
    return cues.FindText(position, bilingual, text);
}

const Cue *FindCueForPositionByWalk(const CueList &cues, int32_t position) {
    const Cue *picked = nullptr;
    for (const Cue &cue : cues.Cues()) {
        if (cue.timeMs <= position && (!picked || cue.timeMs > picked->timeMs)) picked = &cue;
    }
    return picked;
}

}  // namespace vandrel
