// The cue list: its cues in file order, the pool their lines point into, and the
// pick index that answers a position.
#include "vandrel/lyrics/timed_text.h"

#include <algorithm>
#include <climits>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vandrel {

namespace {

// The bits set in each number below 32 (the flags of a cell's first five spans).
constexpr uint8_t kBitCount[32] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,
                                   1, 2, 2, 3, 2, 3, 3, 4, 2, 3, 3, 4, 3, 4, 4, 5};

// Positions from 1 to this many ms after a cue's time pick it.
constexpr uint32_t kPickSpanMs = 499;

// The indices of `cues` in time order, list order among equal times. Lyrics are
// nearly in time order when a repeated line carries a second, later tag: the cues
// that keep the order stay in place, the few that break it (earlier than the last
// kept cue, or later than their successor) are sorted apart, by time and index in
// one number, and merged back from the end. That costs about a pass over the
// times plus a sort of the few, instead of a sort of all. When more than a
// quarter break the order, all are sorted at once instead (the few would neither
// be few nor cheap to hold).
std::vector<uint32_t> TimeOrder(const std::vector<Cue> &cues) {
    const size_t n = cues.size();
    const auto key = [&](size_t k) {
        return (uint64_t{static_cast<uint32_t>(cues[k].timeMs) ^ 0x80000000u} << 32) | k;
    };
    const auto breaksOrder = [&](size_t k, size_t lastKept) {
        return (lastKept < n && cues[k].timeMs < cues[lastKept].timeMs) ||
               (k + 1 < n && cues[k + 1].timeMs < cues[k].timeMs);
    };
    std::vector<uint32_t> order(n);
    size_t misplaced = 0;
    for (size_t k = 0, lastKept = n; k < n; ++k) {
        if (breaksOrder(k, lastKept)) {
            ++misplaced;
        } else {
            lastKept = k;
        }
    }
    if (misplaced > n / 4) {
        for (size_t k = 0; k < n; ++k) order[k] = static_cast<uint32_t>(k);
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return key(a) < key(b); });
        return order;
    }
    std::vector<uint64_t> rest;
    rest.reserve(misplaced);
    size_t kept = 0;
    for (size_t k = 0; k < n; ++k) {
        if (breaksOrder(k, kept ? order[kept - 1] : n)) {
            rest.push_back(key(k));
        } else {
            order[kept++] = static_cast<uint32_t>(k);
        }
    }
    std::sort(rest.begin(), rest.end());
    // From the back, the larger of the two tails goes last.
    size_t out = n, i = kept, j = rest.size();
    while (j > 0) {
        if (i > 0 && rest[j - 1] < key(order[i - 1])) {
            order[--out] = order[--i];
        } else {
            order[--out] = static_cast<uint32_t>(rest[--j]);
        }
    }
    return order;
}

// A time and a cue index in one number that orders by time, then index.
uint64_t TimeKey(int32_t timeMs, size_t cue) {
    return (uint64_t{static_cast<uint32_t>(timeMs) ^ 0x80000000u} << 32) | cue;
}
int32_t TimeOfKey(uint64_t key) { return static_cast<int32_t>(static_cast<uint32_t>(key >> 32) ^ 0x80000000u); }

constexpr size_t kNone = SIZE_MAX;

// An entry of the sweep that builds pick spans: where a cue's span begins (less
// one), and the cue.
struct SpanEntry {
    int64_t time;
    int32_t cue;
};

// Where a line of units kept as `wide` says begins when it is written right after
// pool byte `at`: a line in UTF-16 on an even byte.
uint32_t LineStartAfter(uint32_t at, bool wide) { return wide ? (at + 1) & ~uint32_t{1} : at; }

// The end of a text kept at pool byte `first`: a line of `firstLength` units and,
// when `secondLength` is not 0, the line after it, each length with `wideBit` set
// when its line is kept in UTF-16.
uint32_t TextEnd(uint32_t first, uint32_t firstLength, uint32_t secondLength, uint32_t wideBit) {
    const auto end = [&](uint32_t at, uint32_t length) {
        return at + ((length & (wideBit - 1)) << ((length & wideBit) ? 1 : 0));
    };
    uint32_t at = end(first, firstLength);
    if (secondLength) at = end(LineStartAfter(at, secondLength & wideBit), secondLength);
    return at;
}

// Whether `units` are all ASCII, so that their line is kept a byte a unit.
bool IsAscii(const char16_t *units, size_t count) {
    return std::all_of(units, units + count, [](char16_t c) { return c < 0x80; });
}

// The bytes a line of `count` units takes in a block that CopyIntoPool fills,
// with the byte before a line in UTF-16 that may follow an odd end.
size_t PooledBytes(const char16_t *units, size_t count) { return IsAscii(units, count) ? count : 2 * count + 1; }

// Writes the `count` units of a line kept at `at` to `out`: copied when it is
// kept in UTF-16 (`wide`), else widened from its bytes.
inline void PutLineUnits(const uint8_t *at, size_t count, bool wide, char16_t *out) {
    if (wide) {
        std::memcpy(out, at, count * sizeof(char16_t));
        return;
    }
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; count - i >= 16; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
    }
#endif
    for (; i < count; ++i) out[i] = at[i];
}

}  // namespace

uint32_t CueList::CopyIntoPool(const char16_t *units, size_t count, uint8_t *bytes, uint32_t base, uint32_t &next) {
    const bool wide = !IsAscii(units, count);
    const uint32_t first = LineStartAfter(next, wide);
    if (wide) {
        std::memcpy(bytes + first, units, count * sizeof(char16_t));
    } else {
        std::copy(units, units + count, bytes + first);
    }
    next = first + static_cast<uint32_t>(count << wide);
    return (base + first) | (wide ? kWideLine : 0);
}

void CueList::AppendPoolLine(std::u16string &text, uint32_t line, size_t units) const {
    if (units == 0) return;
    const size_t old = text.size();
    text.resize(old + units);
    PutLineUnits(PoolAt(line & ~kWideLine), units, line & kWideLine, &text[old]);
}

// Adds cue j's line to a bilingual text, after a LF when the text is not empty;
// an empty line adds nothing. The text stops at kMaxBilingualTextUnits: what does
// not fit is cut without splitting a surrogate pair. False once the text is full
// and the rest is left out.
bool CueList::AddBilingualLine(std::u16string &text, const Cue &cue) const {
    const size_t length = cue.lineLength;
    if (length == 0) return true;
    const size_t separator = text.empty() ? 0 : 1;
    if (text.size() + separator >= kMaxBilingualTextUnits) return false;
    const size_t room = kMaxBilingualTextUnits - text.size() - separator;
    size_t units = std::min(length, room);
    if (units < length && (cue.lineFirst & kWideLine)) {
        char16_t last;
        std::memcpy(&last, PoolAt(cue.lineFirst & ~kWideLine) + 2 * (units - 1), sizeof last);
        if (last >= 0xD800 && last <= 0xDBFF) --units;
    }
    if (units == 0) return false;
    if (separator) text += u'\n';
    AppendPoolLine(text, cue.lineFirst, units);
    return units == length;
}

uint32_t CueList::AddLineBlock(std::unique_ptr<uint8_t[]> block, size_t bytes) {
    const uint32_t first = static_cast<uint32_t>(lineSlots_.size()) << kSlotShift;
    lastBlockSlots_ = (bytes + kSlotBytes - 1) / kSlotBytes;
    for (size_t s = 0; s < lastBlockSlots_; ++s) lineSlots_.push_back(block.get() + s * kSlotBytes);
    linePool_.push_back(std::move(block));
    return first;
}

void CueList::DropLastLineBlock() {
    lineSlots_.resize(lineSlots_.size() - lastBlockSlots_);
    lastBlockSlots_ = 0;
    linePool_.pop_back();
}

// Copies the lines into one pool block, one after another, and points the cues
// there. Neighbouring cues with the same line share one copy.
void CueList::PoolLines(const char16_t *text) {
    const auto sameLine = [](const Cue &a, const Cue &b) {
        return a.lineFirst == b.lineFirst && a.lineLength == b.lineLength;
    };
    size_t total = 0;
    Cue previous{0, 0, 0};
    for (const Cue &cue : cues_) {
        if (!cue.lineLength || sameLine(cue, previous)) continue;
        previous = cue;
        total += PooledBytes(text + cue.lineFirst, cue.lineLength);
    }
    linePool_.clear();
    lineSlots_.clear();
    if (!total) return;
    std::unique_ptr<uint8_t[]> block(new uint8_t[total]);
    uint8_t *const bytes = block.get();
    const uint32_t base = AddLineBlock(std::move(block), total);
    uint32_t next = 0, last = 0;  // the end of the copies so far; the last copy's lineFirst
    previous = Cue{0, 0, 0};
    for (Cue &cue : cues_) {
        if (!cue.lineLength) continue;
        if (sameLine(cue, previous)) {
            cue.lineFirst = last;
            continue;
        }
        previous = cue;
        last = cue.lineFirst = CopyIntoPool(text + cue.lineFirst, cue.lineLength, bytes, base, next);
    }
}

void CueList::Clear() {
    std::vector<Cue>().swap(cues_);
    std::vector<std::unique_ptr<uint8_t[]>>().swap(linePool_);
    std::vector<const uint8_t *>().swap(lineSlots_);
    lastBlockSlots_ = 0;
    timesDecrease_ = false;
    ClearPickIndex();
    firstWaiting_ = 0;
}

void CueList::ClearPickIndex() {
    byTime_ = false;
    std::vector<PickSpan>().swap(pick_);
    std::vector<PickCell>().swap(cells_);
    std::vector<uint32_t>().swap(sameTime_);
    std::vector<TextCell>().swap(textCells_);
    std::vector<uint64_t>().swap(picking_);
    std::vector<const uint8_t *>().swap(pickingText_);
    std::vector<uint64_t>().swap(fewBits_);
    std::vector<uint32_t>().swap(keptBefore_);
    std::vector<uint64_t>().swap(fewKeys_);
    std::vector<PickCell>().swap(fewCells_);
    std::vector<uint64_t>().swap(sharedTime_);
    std::vector<FewText>().swap(fewTexts_);
}

void CueList::Assign(const std::vector<TimedLine> &lines) {
    Clear();
    size_t total = 0;
    for (const TimedLine &line : lines) total += PooledBytes(line.line.data(), line.line.size());
    std::unique_ptr<uint8_t[]> block(total ? new uint8_t[total] : nullptr);
    uint8_t *const bytes = block.get();
    const uint32_t base = total ? AddLineBlock(std::move(block), total) : 0;
    uint32_t next = 0;
    cues_.reserve(lines.size());
    for (const TimedLine &line : lines) {
        timesDecrease_ |= !cues_.empty() && line.timeMs < cues_.back().timeMs;
        cues_.push_back(Cue{line.timeMs, static_cast<uint32_t>(line.line.size()),
                            CopyIntoPool(line.line.data(), line.line.size(), bytes, base, next)});
    }
    firstWaiting_ = cues_.size();
    BuildPickTable();
}

void CueList::BuildPickTable() {
    ClearPickIndex();
    const bool sorted = !timesDecrease_;
    byTime_ = !cues_.empty() && sorted && cues_.back().timeMs <= INT32_MAX - static_cast<int32_t>(kPickSpanMs);
    if (byTime_) {
        // Cues of one time are neighbours here.
        BuildTimeCells();
        return;
    }
    if (cues_.empty()) return;
    size_t sharedKept = 0;
    if (cues_.size() <= kFirstMask + 1 && MarkFew(sharedKept) <= cues_.size() / 4) {
        BuildFewIndex(sharedKept);
        return;
    }
    std::vector<uint64_t>().swap(fewBits_);
    // The cues in time order, list order among equal times (none: in list order).
    std::vector<uint32_t> order = sorted ? std::vector<uint32_t>() : TimeOrder(cues_);
    BuildSameTimeRing(order);
    BuildSpans(order);
    std::vector<uint32_t>().swap(order);  // given back before the cells are built
    if (pick_.size() > 1) BuildSpanCells(cells_, cellOrigin_, cellShift_);
    if (pick_.size() > 1 && !sameTime_.empty()) BuildCellTexts();
    if (!textCells_.empty() && cellShift_ >= 6) BuildPickingBits(cellOrigin_);
}

// The bits of picking_ from `origin` on, over as many 64ths as the cells hold:
// for every cue, the 64ths that its span touches (the part that wraps past
// INT32_MAX as well), so that a clear bit tells exactly that no position there
// picks. Later positions and earlier ones are not covered.
void CueList::BuildPickingBits(int64_t origin) {
    pickingOrigin_ = origin;
    pickingShift_ = cellShift_ - 6;
    picking_.assign(textCells_.size(), 0);
    const int64_t last = origin + (static_cast<int64_t>(textCells_.size()) << cellShift_) - 1;
    uint64_t *const words = picking_.data();
    const auto mark = [&](int64_t from, int64_t to) {
        from = std::max(from, origin);
        to = std::min(to, last);
        if (from > to) return;
        const uint64_t g0 = static_cast<uint64_t>(from - origin) >> pickingShift_;
        const uint64_t g1 = static_cast<uint64_t>(to - origin) >> pickingShift_;
        for (uint64_t w = g0 >> 6; w <= g1 >> 6; ++w) {
            uint64_t bits = ~uint64_t{0};
            if (w == g0 >> 6) bits &= ~uint64_t{0} << (g0 & 63);
            if (w == g1 >> 6) bits &= ~uint64_t{0} >> (63 - (g1 & 63));
            words[w] |= bits;
        }
    };
    pickingText_.assign(textCells_.size(), nullptr);
    for (size_t b = 0; b < textCells_.size(); ++b) {
        const uint32_t base = textCells_[b].texts.base;
        if ((base >> kSlotShift) < lineSlots_.size()) pickingText_[b] = PoolAt(base);
    }
    for (const Cue &cue : cues_) {
        const int64_t end = int64_t{cue.timeMs} + kPickSpanMs;
        mark(int64_t{cue.timeMs} + 1, std::min<int64_t>(end, INT32_MAX));
        if (end > INT32_MAX) mark(INT32_MIN, end - (int64_t{1} << 32));
    }
}

// Whether picking_ tells that `position` picks none; false where it holds no
// bit of the position. The position's cell is fetched meanwhile, for the
// lookup that reads it when the bit is set.
bool CueList::PicksNoneByBits(int32_t position) const {
    // Positions before the origin wrap to a 64th far past the last.
    const uint64_t g = static_cast<uint64_t>(int64_t{position} - pickingOrigin_) >> pickingShift_;
    const size_t b = static_cast<size_t>(g >> 6);
    if (b >= picking_.size()) return false;
    __builtin_prefetch(&textCells_[b]);
    if (!((picking_[b] >> (g & 63)) & 1)) return true;
    // The texts of the cell, one of which a pick most likely copies: a time
    // cell keeps up to five, which in lyrics (two lines of 40 to 60 bytes a time)
    // lie within the seven cache lines from base on (a prefetch never faults,
    // also where the pool ends).
    if (const uint8_t *const texts = pickingText_[b]) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(texts);
        for (const uintptr_t line : {0, 64, 128, 192, 256, 320, 384}) {
            __builtin_prefetch(reinterpret_cast<const void *>(at + line));
        }
    }
    return false;
}

// Where a bilingual text of `count` non-empty lines (the first of them in
// `lines`, three standing for more) lies when it is one line, or two back to back
// in one slot (so in one block), each shorter than `wideBit` units: the first
// line's first byte and the two lengths, each with `wideBit` set when its line is
// kept in UTF-16 (the second 0 for one line). False for any other text. A text of
// such lines is whole within kMaxBilingualTextUnits.
bool CueList::BackToBack(const Cue *const lines[3], int count, uint32_t wideBit, uint32_t &first, uint32_t &firstLength,
                         uint32_t &secondLength) {
    const auto length = [&](const Cue &cue) { return cue.lineLength | (cue.lineFirst & kWideLine ? wideBit : 0); };
    if (count == 0 || count == 3 || lines[0]->lineLength >= wideBit) return false;
    first = lines[0]->lineFirst & ~kWideLine;
    firstLength = length(*lines[0]);
    secondLength = 0;
    if (count == 1) return true;
    const Cue &b = *lines[1];
    const bool wide = b.lineFirst & kWideLine;
    const uint32_t second = b.lineFirst & ~kWideLine;
    secondLength = length(b);
    return b.lineLength < wideBit && second == LineStartAfter(TextEnd(first, firstLength, 0, wideBit), wide) &&
           (first >> kSlotShift) == ((second + (b.lineLength << wide) - 1) >> kSlotShift);
}

// Keeps text `r` of a cell's `texts` at `first` with its two lengths, when it
// lies within reach of the texts' base, the first kept text's first byte
// (`based`: a text is kept already).
void CueList::KeepCellText(CellText &texts, bool &based, int r, uint32_t first, uint32_t firstLength,
                           uint32_t secondLength) {
    if (!based) {
        texts.base = first;
        based = true;
    }
    const int64_t offset = static_cast<int64_t>(first) - texts.base;
    if (offset < INT16_MIN || offset > INT16_MAX) return;
    texts.text[r].offset = static_cast<int16_t>(offset);
    texts.text[r].firstLength = static_cast<uint8_t>(firstLength);
    texts.text[r].secondLength = static_cast<uint8_t>(secondLength);
}

// The cells with their texts (textCells_), for a list in which at least half of
// the cues share their time with another: only there do most picks join lines,
// and the texts cost 16 bytes a cell (8 bytes a span at most).
void CueList::BuildCellTexts() {
    const size_t n = cues_.size();
    size_t alone = 0;
    for (size_t k = 0; k < n; ++k) alone += sameTime_[k] == k;
    if (alone * 2 > n) return;
    textCells_.assign(cells_.size(), TextCell{});
    for (size_t b = 0; b < cells_.size(); ++b) {
        const PickCell &cell = cells_[b];
        textCells_[b].cell = cell;
        CellText &texts = textCells_[b].texts;
        texts.base = UINT32_MAX;
        int items = 0;
        while (items < kCellItems && cell.offset[items] != kNoItem) ++items;
        // The spans that the cell answers (SpanAt), and the r-th of them that picks.
        const int answered = cell.flags & kCrowded ? items - 1 : items;
        bool based = false;  // base is the first kept text's first byte
        for (int c = 0, r = 0; c <= answered && r < kCellTexts; ++c) {
            if (cell.flags & (1u << c)) continue;
            // The lines of the picked cue's time, along its ring.
            const Cue *lines[3] = {};
            int count = 0;
            for (size_t j = static_cast<size_t>(pick_[cell.first - 1 + static_cast<size_t>(c)].cue); count < 3;) {
                if (cues_[j].lineLength) lines[count++] = &cues_[j];
                const size_t next = sameTime_[j];
                if (next <= j) break;
                j = next;
            }
            uint32_t first = 0, firstLength = 0, secondLength = 0;
            if (BackToBack(lines, count, kWideText, first, firstLength, secondLength)) {
                KeepCellText(texts, based, r, first, firstLength, secondLength);
            }
            ++r;
        }
    }
    std::vector<PickCell>().swap(cells_);
}

// Links the cues of each time into a ring in list order, for a list that is not
// searched among its times (in which the cues of one time are neighbours), with
// the cues in time `order` (and in list order among equal times; none: the list
// is in time order). Nothing is kept when every time is different.
void CueList::BuildSameTimeRing(const std::vector<uint32_t> &order) {
    const size_t n = cues_.size();
    const bool sorted = order.empty();
    const auto cueAt = [&](size_t k) { return sorted ? static_cast<uint32_t>(k) : order[k]; };
    size_t k = 1;
    while (k < n && cues_[cueAt(k)].timeMs != cues_[cueAt(k - 1)].timeMs) ++k;
    if (k >= n) return;  // every time is different

    sameTime_.resize(n);
    // Each cue links to the next of its time; the last of a time to its first.
    uint32_t first = cueAt(0), previous = first;
    for (k = 1; k < n; ++k) {
        const uint32_t cue = cueAt(k);
        if (cues_[cue].timeMs != cues_[previous].timeMs) {
            sameTime_[previous] = first;
            first = cue;
        } else {
            sameTime_[previous] = cue;
        }
        previous = cue;
    }
    sameTime_[previous] = first;
}

// Where the bilingual text of kept cue k, the first of its time, lies when no
// few cue has the time and the text is one line, or two back to back in one slot,
// each shorter than 128 units (BackToBack).
bool CueList::KeptJoinedRange(size_t k, uint32_t &first, uint32_t &firstLength, uint32_t &secondLength) const {
    if (!sharedTime_.empty() && (sharedTime_[k >> 6] >> (k & 63)) & 1) return false;
    const Cue *lines[3] = {};
    int count = 0;
    const int32_t time = cues_[k].timeMs;
    for (size_t j = k; j < cues_.size() && cues_[j].timeMs == time && count < 3; j = NextKept(j + 1)) {
        if (cues_[j].lineLength) lines[count++] = &cues_[j];
    }
    return BackToBack(lines, count, kWideText, first, firstLength, secondLength);
}

// The time cells with the texts of their items (textCells_), for a list nearly
// in time order in which at least half of the kept cues share
// their time with another kept cue (bilingual lyrics), as BuildCellTexts does for
// a pick table.
void CueList::BuildKeptTexts(size_t sharedKept) {
    // Texts only where about half of the kept cues or more share their time with
    // a kept neighbour (a pair counts once here).
    if (sharedKept * 4 < keptBefore_.back()) return;
    textCells_.assign(cells_.size(), TextCell{});
    for (size_t b = 0; b < cells_.size(); ++b) {
        const PickCell &cell = cells_[b];
        textCells_[b].cell = cell;
        CellText &texts = textCells_[b].texts;
        texts.base = UINT32_MAX;
        for (auto &text : texts.run) text = {};  // the form that time cells use
        uint32_t next = 0;                       // where a text that follows on begins
        size_t k = cell.first & kFirstMask;
        for (int i = 0; i < kCellItems && cell.offset[i] != kNoItem; ++i) {
            if (i > 0) k += ((cell.flags >> (3 * (i - 1))) & 7u) + 1;
            uint32_t first = 0, firstLength = 0, secondLength = 0;
            const bool kept = KeptJoinedRange(k, first, firstLength, secondLength);
            const bool based = texts.base != UINT32_MAX;
            if (based && (!kept || first != LineStartAfter(next, firstLength & kWideText))) break;
            if (!kept) continue;
            if (!based) texts.base = first;
            texts.run[i] = {static_cast<uint8_t>(firstLength), static_cast<uint8_t>(secondLength)};
            next = TextEnd(first, firstLength, secondLength, kWideText);
        }
    }
    std::vector<PickCell>().swap(cells_);
}

// Into `text`: the line of `firstLength` units from pool byte `first`, and when
// `secondLength` is not 0, a LF and the line right after it (lengths with
// `wideBit` as BackToBack gives them).
void CueList::CopyBackToBack(uint32_t first, uint32_t firstLength, uint32_t secondLength, uint32_t wideBit,
                             std::u16string &text) const {
    // Sized once, the lines written in place; the second lies in the first's slot.
    const uint32_t firstUnits = firstLength & (wideBit - 1), secondUnits = secondLength & (wideBit - 1);
    text.resize(secondLength ? firstUnits + 1 + secondUnits : firstUnits);
    if (text.empty()) return;
    const uint8_t *const at = PoolAt(first);
    PutLineUnits(at, firstUnits, firstLength & wideBit, &text[0]);
    if (secondLength) {
        text[firstUnits] = u'\n';
        const uint32_t second = LineStartAfter(TextEnd(first, firstLength, 0, wideBit), secondLength & wideBit);
        PutLineUnits(at + (second - first), secondUnits, secondLength & wideBit, &text[firstUnits + 1]);
    }
}

// Into `text`: text r that a cell keeps.
void CueList::CopyCellText(const CellText &texts, int r, std::u16string &text) const {
    const auto &kept = texts.text[r];
    CopyBackToBack(texts.base + static_cast<uint32_t>(static_cast<int32_t>(kept.offset)), kept.firstLength,
                   kept.secondLength, kWideText, text);
}

// Into `text`: text i that a time cell keeps.
void CueList::CopyRunText(const CellText &texts, int i, std::u16string &text) const {
    uint32_t first = texts.base;
    for (int j = 0; j < i; ++j) {
        first = LineStartAfter(TextEnd(first, texts.run[j].firstLength, texts.run[j].secondLength, kWideText),
                               texts.run[j + 1].firstLength & kWideText);
    }
    CopyBackToBack(first, texts.run[i].firstLength, texts.run[i].secondLength, kWideText, text);
}

// The bilingual pick of a list nearly in time order with texts in its cells:
// when the kept cues give the pick from the cell's items and the cell holds the
// text, it is copied from the pool with no cue read; otherwise as TextOf joins.
const Cue *CueList::FindNearlyInOrderText(int32_t position, std::u16string &text) const {
    if (PicksNoneByBits(position)) {
        text.clear();
        return nullptr;
    }
    const int64_t earliest = static_cast<int64_t>(position) - static_cast<int64_t>(kPickSpanMs);
    bool fewNear = true;
    const TextCell *at = nullptr;
    int item = -1;
    size_t k = kNone;
    // Positions before the first cell wrap to a cell far past the last.
    const uint64_t b = static_cast<uint64_t>(earliest - cellOrigin_) >> cellShift_;
    if (b < textCells_.size() && !(textCells_[b].cell.flags & kCrowded)) {
        // The cell holds all its items: as FirstByTimeIn reads them, but counted
        // without a branch on each, since the cell is most likely still on its
        // way (see TextSpanAt). Unused offsets (kNoItem) lie beyond every
        // position of a cell that holds items, and a cell too wide for them
        // holds none (it is crowded when it has any).
        at = &textCells_[b];
        const PickCell &cell = at->cell;
        const int64_t rel = earliest - cellOrigin_ - (static_cast<int64_t>(b) << cellShift_);
        fewNear = FewNear(cell.first, rel);
        int c = 0;  // the items before `rel`; item c, when used, is the first from there on
        for (int i = 0; i < kCellItems; ++i) c += cell.offset[i] < rel;
        size_t first = cell.first & kFirstMask;
        for (int i = 1; i < kCellItems; ++i) first += i <= c ? ((cell.flags >> (3 * (i - 1))) & 7u) + 1 : 0;
        const uint16_t offset = cell.offset[c < kCellItems ? c : kCellItems - 1];
        if (c < kCellItems && offset != kNoItem && offset < rel + static_cast<int64_t>(kPickSpanMs)) {
            k = first;
            item = c;
        }
    } else {
        k = FirstByTimeIn<true>(textCells_, earliest, position, fewNear, at, item);
    }
    size_t fewSpan = kNone;  // the few's span that gives the pick
    if (fewNear) {
        const PickCell *few;
        int fewItem;
        const size_t span = SpanAt(fewCells_, fewOrigin_, fewShift_, position, fewItem, few);
        if (span != kNoSpan && pick_[span].cue >= 0 && static_cast<size_t>(pick_[span].cue) < k) {
            k = static_cast<size_t>(pick_[span].cue);
            item = -1;
            fewSpan = span;
        }
    }
    if (k == kNone) {
        text.clear();
        return nullptr;
    }
    if (item >= 0 && at->texts.run[item].firstLength) {
        CopyRunText(at->texts, item, text);
    } else if (fewSpan != kNone && fewTexts_[fewSpan].firstLength) {
        const FewText &few = fewTexts_[fewSpan];
        CopyBackToBack(few.first, few.firstLength, few.secondLength, kWideFewText, text);
    } else {
        TextOf(k, true, text);
    }
    return &cues_[k];
}

// The bilingual text of cue k in a list nearly in time order, into the emptied
// `text`: the kept cues of its time are neighbours among the kept, its few
// neighbours in fewKeys_, and the two runs are joined in list order, as TextOf
// joins (kept out of TextOf, so that the paths of other lists stay as they are).
[[gnu::noinline]] void CueList::NearlyInOrderText(size_t k, std::u16string &text) const {
    // Adds cue j's line; false once the text is full and the rest is left out.
    VisitNearlyInOrderTime(k, [&](size_t j) { return AddBilingualLine(text, cues_[j]); });
}

// Calls `visit` with every cue of cue k's time in a list nearly in time order,
// in list order, until it returns false.
template <typename Visit>
void CueList::VisitNearlyInOrderTime(size_t k, Visit &&visit) const {
    const int32_t time = cues_[k].timeMs;
    const bool shared = !sharedTime_.empty() && (sharedTime_[k >> 6] >> (k & 63)) & 1;
    size_t kept = kNone, few = kNone;
    const auto firstFew = [&] {
        return static_cast<size_t>(std::lower_bound(fewKeys_.begin(), fewKeys_.end(), TimeKey(time, 0)) -
                                   fewKeys_.begin());
    };
    if (IsFew(k)) {
        few = firstFew();
        bool near;
        if (shared) kept = FirstKeptByTime(time, int64_t{time} + 1, near);
    } else {
        kept = k;
        for (size_t before = PreviousKept(k); before != kNone && cues_[before].timeMs == time;
             before = PreviousKept(before)) {
            kept = before;
        }
        if (shared) few = firstFew();
    }
    for (;;) {
        const size_t fewCue = few == kNone ? kNone : static_cast<uint32_t>(fewKeys_[few]);
        if (kept == kNone && fewCue == kNone) return;
        if (kept < fewCue) {
            if (!visit(kept)) return;
            kept = NextKept(kept + 1);
            if (kept == cues_.size() || cues_[kept].timeMs != time) kept = kNone;
        } else {
            if (!visit(fewCue)) return;
            if (++few == fewKeys_.size() || TimeOfKey(fewKeys_[few]) != time) few = kNone;
        }
    }
}

void CueList::TextOf(size_t k, bool bilingual, std::u16string &text) const {
    text.clear();
    if (!bilingual) {
        AppendPoolLine(text, cues_[k].lineFirst, cues_[k].lineLength);
        return;
    }
    // Adds cue j's line; false once the text is full and the rest is left out.
    const auto add = [&](size_t j) { return AddBilingualLine(text, cues_[j]); };
    if (!byTime_ && sameTime_.empty()) {
        if (fewKeys_.empty()) {
            add(k);
        } else {
            NearlyInOrderText(k, text);
        }
        return;
    }
    if (byTime_) {
        // In time order: the neighbours of the same time.
        const int32_t time = cues_[k].timeMs;
        size_t first = k;
        while (first > 0 && cues_[first - 1].timeMs == time) --first;
        for (size_t j = first; j < cues_.size() && cues_[j].timeMs == time && add(j); ++j) {}
        return;
    }
    // Along the ring to its last cue in list order, whose next is the first.
    size_t first = k;
    while (sameTime_[first] > first) first = sameTime_[first];
    first = sameTime_[first];
    for (size_t j = first;;) {
        if (!add(j)) break;
        const size_t next = sameTime_[j];
        if (next <= j) break;
        j = next;
    }
}

// A cue's time T is picked by the positions T+1 .. T+499. All these spans have
// the same width, so, with the cues ordered by time, the cues whose span holds a
// position form one contiguous run that only slides forward as the position
// grows; its lowest list index is kept in a monotonic queue, whose first entry
// is the pick. The pick changes only where some span begins or where the queue's
// first entry leaves, so the table holds at most one entry per span edge. A span
// that runs past INT32_MAX wraps to INT32_MIN; such a cue also enters the sweep
// shifted down by 2^32, which covers the wrapped part.
//
// The sweep goes through the cues in time `order` (none: the list is in time
// order), after the shifted entries of
// the cues whose span wraps, which come first; the queue holds only the run, and
// starts over whenever it empties.
void CueList::BuildSpans(const std::vector<uint32_t> &order) {
    std::vector<SpanEntry> wrapped;
    for (size_t k = 0; k < cues_.size(); ++k) {
        const int32_t t = cues_[k].timeMs;
        if (t > INT32_MAX - static_cast<int32_t>(kPickSpanMs)) {
            wrapped.push_back({static_cast<int64_t>(t) - (int64_t{1} << 32), static_cast<int32_t>(k)});
        }
    }
    std::sort(wrapped.begin(), wrapped.end(), [](const SpanEntry &a, const SpanEntry &b) { return a.time < b.time; });
    // The entries in sweep order: the wrapped ones, then the cues in time order.
    struct Entries {
        const std::vector<SpanEntry> &wrapped;
        const std::vector<Cue> &cues;
        const std::vector<uint32_t> &order;
        size_t w = 0, k = 0;
        bool Next(SpanEntry &entry) {
            if (w < wrapped.size()) {
                entry = wrapped[w++];
                return true;
            }
            if (k == cues.size()) return false;
            const uint32_t cue = order.empty() ? static_cast<uint32_t>(k) : order[k];
            ++k;
            entry = SpanEntry{cues[cue].timeMs, static_cast<int32_t>(cue)};
            return true;
        }
    };
    SweepSpans(Entries{wrapped, cues_, order});
}

// The sweep over `source`'s entries (a copy of it restarts them), which come in
// time order.
template <typename Entries>
void CueList::SweepSpans(const Entries &source) {
    // At most one entry where each time's spans begin and one where they end.
    size_t times = 0;
    {
        Entries entries = source;
        SpanEntry entry{}, previous{};
        for (bool first = true; entries.Next(entry); first = false, previous = entry) {
            times += first || entry.time != previous.time;
        }
    }
    pick_.reserve(2 * times + 1);

    // The run's entries whose cue indices increase, from `head` on.
    std::vector<SpanEntry> window;
    size_t head = 0;
    Entries entries = source;
    SpanEntry next{};
    bool entering = entries.Next(next);  // `next` begins its span next
    // The pick changes only where a span begins or the queue's first leaves: at
    // the next of the two.
    for (int64_t position = INT32_MIN;;) {
        for (; entering && next.time < position; entering = entries.Next(next)) {
            while (window.size() > head && window.back().cue >= next.cue) window.pop_back();
            // An entry after one of its time (and a lower cue) never picks: both
            // leave together.
            if (window.size() == head || window.back().time != next.time) window.push_back(next);
        }
        const int64_t earliest = position - static_cast<int64_t>(kPickSpanMs);
        while (head < window.size() && window[head].time < earliest) ++head;
        if (head == window.size() || (head > 64 && 2 * head > window.size())) {
            window.erase(window.begin(), window.begin() + static_cast<ptrdiff_t>(head));
            head = 0;
        }
        const int32_t cue = head < window.size() ? window[head].cue : -1;
        if (pick_.empty() || cue != pick_.back().cue) pick_.push_back({static_cast<int32_t>(position), cue});
        const int64_t begin = entering ? next.time + 1 : INT64_MAX;
        const int64_t end = head < window.size() ? window[head].time + kPickSpanMs + 1 : INT64_MAX;
        position = std::min(begin, end);
        if (position > INT32_MAX) break;
    }
}

// The cells from `origin` to `last`: the fewest cells of a power of two ms that
// are no more than `most`; returns how many. Cells wider than an offset reaches
// hold no items, and a search reads the items of every cell.
size_t CueList::ChooseCells(int64_t first, int64_t last, size_t most, int64_t &origin, int &shift) {
    origin = first;
    const int64_t range = last - first;
    shift = 0;
    while ((range >> shift) >= static_cast<int64_t>(std::max<size_t>(most, 1))) ++shift;
    return static_cast<size_t>(range >> shift) + 1;
}

// The cells of a list searched by time. They take the place of a copy of the
// times: no more than 5 bytes a cue (one cell of 16 bytes per 3.2 cues at most),
// or 64 cells. One walk through the cues fills them in order: the items of a
// cell run on into the first 499 ms of the next, and the first of those that
// lies in the next cell is where the next cell's items begin, so only those few
// cues are read twice. In a list nearly in time order the items are kept cues
// only: the walk steps over the few.
void CueList::BuildTimeCells() {
    const size_t n = cues_.size();
    const Cue *const cues = cues_.data();
    // The first kept cue from k on, or n: found in the bits a word at a time.
    const uint64_t *const few = fewBits_.empty() ? nullptr : fewBits_.data();
    const auto kept = [&](size_t k) {
        if (!few) return k;
        for (; k < n; k = (k | 63) + 1) {
            const uint64_t open = ~few[k >> 6] >> (k & 63);
            if (open) return std::min(n, k + static_cast<size_t>(__builtin_ctzll(open)));
        }
        return n;
    };
    size_t last = n - 1;
    while (IsFew(last)) --last;
    const size_t keptCount = fewBits_.empty() ? n : keptBefore_.back();
    size_t first = kept(0);  // the first cue with a time from the cell's first position on
    const size_t count = ChooseCells(cues[first].timeMs, cues[last].timeMs, std::max<size_t>(keptCount * 5 / 16, 64),
                                     cellOrigin_, cellShift_);
    cells_.reserve(count);
    const int64_t width = int64_t{1} << cellShift_;
    const bool holdsItems = width + kPickSpanMs < kNoItem;
    for (size_t b = 0; b < count; ++b) {
        const int64_t cellFirst = cellOrigin_ + (static_cast<int64_t>(b) << cellShift_);
        const int64_t nextFirst = cellFirst + width;
        // Times from cellFirst + width + 499 on are picked by no position of the cell.
        const int64_t end = nextFirst + kPickSpanMs;
        // Written where it stays (a cell put together aside and copied waits for
        // its own pieces to be stored).
        PickCell &cell = cells_.emplace_back();
        cell.first = static_cast<uint32_t>(first);
        std::fill(std::begin(cell.offset), std::end(cell.offset), kNoItem);
        cell.flags = 0;
        size_t item = first, previous = first, following = n;
        bool found = false;  // `following` is the first cue of the next cell
        for (int i = 0; item < n; ++i) {
            const int32_t time = cues[item].timeMs;
            if (time >= end) break;
            if (!found && time >= nextFirst) {
                following = item;
                found = true;
            }
            if (!holdsItems || i == kCellItems || (i > 0 && item - previous > 8)) {
                cell.flags |= kCrowded;
                break;
            }
            if (i > 0) cell.flags |= static_cast<uint16_t>((item - previous - 1) << (3 * (i - 1)));
            cell.offset[i] = static_cast<uint16_t>(time - cellFirst);
            previous = item;
            do {
                item = kept(item + 1);
            } while (item < n && cues[item].timeMs == time);
        }
        if (!found) {
            // Every cue before `item` lies in this cell.
            while (item < n && cues[item].timeMs < nextFirst) item = kept(item + 1);
            following = item;
        }
        first = following;
    }
}

// The cells of a pick table, one per two spans at most (8 bytes a span), or 64,
// over the starts of pick_[1] on.
void CueList::BuildSpanCells(std::vector<PickCell> &cells, int64_t &origin, int &shift) const {
    cells.resize(
        ChooseCells(pick_[1].start, pick_.back().start, std::max<size_t>(pick_.size() / 2, 64), origin, shift));
    const int64_t width = int64_t{1} << shift;
    const bool holdsItems = width < kNoItem;
    size_t first = 1;
    for (size_t b = 0; b < cells.size(); ++b) {
        PickCell &cell = cells[b];
        const int64_t cellFirst = origin + (static_cast<int64_t>(b) << shift);
        while (first < pick_.size() && pick_[first].start < cellFirst) ++first;
        cell.first = static_cast<uint32_t>(first);
        std::fill(std::begin(cell.offset), std::end(cell.offset), kNoItem);
        cell.flags = pick_[first - 1].cue < 0 ? 1 : 0;
        size_t item = first;
        for (int i = 0; item < pick_.size() && pick_[item].start < cellFirst + width; ++i, ++item) {
            if (!holdsItems || i == kCellItems) {
                cell.flags |= kCrowded;
                break;
            }
            cell.offset[i] = static_cast<uint16_t>(pick_[item].start - cellFirst);
            if (pick_[item].cue < 0) cell.flags |= static_cast<uint16_t>(1u << (i + 1));
        }
    }
}

// The first cue searched by time whose time lies from `earliest` on and before
// `limit` (at most 499 ms later), or kNone, searched in `cells`: in a list in time
// order among all cues; in a list nearly in time order (kNearly) among the kept
// cues, setting also whether the few may pick the position `earliest` + 499
// (`fewNear`, left as it is where no cell answers). When the cell's items answer,
// `at` is the cell and `item` the item, else `item` is -1.
template <bool kNearly, typename Cell>
size_t CueList::FirstByTimeIn(const std::vector<Cell> &cells, int64_t earliest, int64_t limit, bool &fewNear,
                              const Cell *&at, int &item) const {
    // The high bits of a nearly-in-order list's `first` tell where the few pick.
    constexpr uint32_t kFirst = kNearly ? kFirstMask : UINT32_MAX;
    item = -1;
    size_t k = CellOf(cells[0]).first & kFirst;
    if (earliest > cellOrigin_) {
        const size_t b = static_cast<size_t>(static_cast<uint64_t>(earliest - cellOrigin_) >> cellShift_);
        if (b >= cells.size()) return kNone;  // after the last time
        at = &cells[b];
        const PickCell &cell = CellOf(cells[b]);
        const int64_t rel = earliest - cellOrigin_ - (static_cast<int64_t>(b) << cellShift_);
        if constexpr (kNearly) fewNear = FewNear(cell.first, rel);
        k = cell.first & kFirst;
        for (int i = 0; i < kCellItems && cell.offset[i] != kNoItem; ++i) {
            if (i > 0) k += ((cell.flags >> (3 * (i - 1))) & 7u) + 1;
            if (cell.offset[i] >= rel) {
                if (cell.offset[i] >= rel + (limit - earliest)) return kNone;
                item = i;
                return k;
            }
        }
        if (!(cell.flags & kCrowded)) return kNone;
        // The cues after the ones the cell holds, up to the first of the next cell's
        // (which starts no earlier than the cell ends).
        const size_t end = b + 1 < cells.size() ? CellOf(cells[b + 1]).first & kFirst : cues_.size();
        if constexpr (kNearly) {
            k = KeptLowerBound(k, end, earliest);
        } else {
            k = static_cast<size_t>(std::lower_bound(cues_.begin() + static_cast<ptrdiff_t>(k),
                                                     cues_.begin() + static_cast<ptrdiff_t>(end), earliest,
                                                     [](const Cue &cue, int64_t t) { return cue.timeMs < t; }) -
                                    cues_.begin());
        }
    }
    return k < cues_.size() && cues_[k].timeMs < limit ? k : kNone;
}

const Cue *CueList::FindByTime(int32_t position) const {
    // The first cue with time >= position - 499 is the first match, if it matches.
    bool fewNear;
    const PickCell *at;
    int item;
    const size_t k = FirstByTimeIn<false>(cells_, static_cast<int64_t>(position) - static_cast<int64_t>(kPickSpanMs),
                                          position, fewNear, at, item);
    return k == kNone ? nullptr : &cues_[k];
}

size_t CueList::FirstKeptByTime(int64_t earliest, int64_t limit, bool &fewNear) const {
    int item;
    if (textCells_.empty()) {
        const PickCell *at;
        return FirstByTimeIn<true>(cells_, earliest, limit, fewNear, at, item);
    }
    const TextCell *at;
    return FirstByTimeIn<true>(textCells_, earliest, limit, fewNear, at, item);
}

// The kept cues before cue k.
size_t CueList::KeptRank(size_t k) const {
    const size_t w = k >> 6;
    if ((k & 63) == 0) return keptBefore_[w];
    return keptBefore_[w] + static_cast<size_t>(__builtin_popcountll(~fewBits_[w] & ((uint64_t{1} << (k & 63)) - 1)));
}

// The kept cue with `rank` kept cues before it (rank below their count).
size_t CueList::KeptSelect(size_t rank) const {
    const size_t w =
        static_cast<size_t>(std::upper_bound(keptBefore_.begin(), keptBefore_.end(), static_cast<uint32_t>(rank)) -
                            keptBefore_.begin() - 1);
    uint64_t bits = ~fewBits_[w];
    for (size_t j = rank - keptBefore_[w]; j > 0; --j) bits &= bits - 1;
    return (w << 6) + static_cast<size_t>(__builtin_ctzll(bits));
}

// The first kept cue from k on, or the size.
size_t CueList::NextKept(size_t k) const {
    const size_t n = cues_.size();
    if (k >= n) return n;
    const uint64_t bits = ~fewBits_[k >> 6] & (~uint64_t{0} << (k & 63));
    if (bits) return std::min(n, ((k >> 6) << 6) + static_cast<size_t>(__builtin_ctzll(bits)));
    const size_t rank = keptBefore_[(k >> 6) + 1];
    return rank == keptBefore_.back() ? n : KeptSelect(rank);
}

// The last kept cue before k, or kNone.
size_t CueList::PreviousKept(size_t k) const {
    const uint64_t bits = (k & 63) ? ~fewBits_[k >> 6] & ((uint64_t{1} << (k & 63)) - 1) : 0;
    if (bits) return ((k >> 6) << 6) + 63 - static_cast<size_t>(__builtin_clzll(bits));
    const size_t rank = keptBefore_[k >> 6];
    return rank == 0 ? kNone : KeptSelect(rank - 1);
}

// The first kept cue from `from` (a kept cue) up to `end` (one, or the size)
// whose time is `time` or later, or `end`: a binary search among the kept cues by
// their ranks, so that the few between them cost nothing.
size_t CueList::KeptLowerBound(size_t from, size_t end, int64_t time) const {
    size_t low = KeptRank(from), high = KeptRank(end);
    const size_t last = high;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (cues_[KeptSelect(middle)].timeMs < time) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low == last ? end : KeptSelect(low);
}

// The span that `position` lies in, or kNoSpan when its cell tells that the span
// picks none; when the cell answers, `at` is the cell and `item` the span's place
// c in it (span cell.first - 1 + c), else `item` is -1.
template <typename Cell>
size_t CueList::SpanAt(const std::vector<Cell> &cells, int64_t origin, int shift, int32_t position, int &item,
                       const Cell *&at) const {
    item = -1;
    if (pick_.size() <= 1 || position < origin) return 0;
    // The last span that starts at or before the position.
    const size_t b =
        std::min<size_t>(static_cast<size_t>(static_cast<uint64_t>(position - origin) >> shift), cells.size() - 1);
    at = &cells[b];
    const PickCell &cell = CellOf(cells[b]);
    const int64_t rel = position - origin - (static_cast<int64_t>(b) << shift);
    int c = 0;
    while (c < kCellItems && cell.offset[c] != kNoItem && cell.offset[c] <= rel) ++c;
    if ((c == kCellItems || cell.offset[c] == kNoItem) && (cell.flags & kCrowded)) {
        const size_t end = b + 1 < cells.size() ? CellOf(cells[b + 1]).first : pick_.size();
        return static_cast<size_t>(std::upper_bound(pick_.begin() + cell.first + c, pick_.begin() + end, position,
                                                    [](int32_t p, const PickSpan &s) { return p < s.start; }) -
                                   pick_.begin()) -
               1;
    }
    if (cell.flags & (1u << c)) return kNoSpan;
    item = c;
    return cell.first - 1 + static_cast<size_t>(c);
}

// SpanAt over the cells with texts, for the bilingual pick. A position that
// picking_ tells picks none is answered without its cell; otherwise the cell,
// fetched meanwhile, is read, and when it holds all its spans their offsets are
// counted without a branch on each: most such lookups miss the cache for the
// cell, and a mispredicted branch on its contents would hold up the lookups
// that follow until it arrives. Crowded cells and positions outside the bits
// go to SpanAt.
size_t CueList::TextSpanAt(int32_t position, int &item, const TextCell *&at) const {
    item = -1;
    if (PicksNoneByBits(position)) return kNoSpan;
    const uint64_t b = static_cast<uint64_t>(int64_t{position} - cellOrigin_) >> cellShift_;
    if (!picking_.empty() && b < textCells_.size() && !(textCells_[b].cell.flags & kCrowded)) {
        const PickCell &cell = textCells_[b].cell;
        // The offsets rise, and unused ones (kNoItem) come last, beyond every
        // position of a cell that holds offsets. (A cell too wide for them is
        // crowded when a span starts in it, and otherwise lies in one span,
        // which picks none: a span that picks lasts 499 ms at most, so no bit of
        // such a cell is set.)
        const int64_t rel = position - cellOrigin_ - (static_cast<int64_t>(b) << cellShift_);
        int c = 0;
        for (int i = 0; i < kCellItems; ++i) c += cell.offset[i] <= rel;
        at = &textCells_[b];
        if (cell.flags & (1u << c)) return kNoSpan;
        item = c;
        return cell.first - 1 + static_cast<size_t>(c);
    }
    return SpanAt(textCells_, cellOrigin_, cellShift_, position, item, at);
}

const Cue *CueList::FindBySpan(int32_t position) const {
    int item;
    size_t span;
    if (textCells_.empty()) {
        const PickCell *at;
        span = SpanAt(cells_, cellOrigin_, cellShift_, position, item, at);
    } else {
        const TextCell *at;
        span = SpanAt(textCells_, cellOrigin_, cellShift_, position, item, at);
    }
    if (span == kNoSpan) return nullptr;
    const int32_t cue = pick_[span].cue;
    return cue < 0 ? nullptr : &cues_[static_cast<size_t>(cue)];
}

const Cue *CueList::Find(int32_t position) const {
    if (cues_.empty()) return nullptr;
    if (byTime_) return FindByTime(position);
    return fewKeys_.empty() ? FindBySpan(position) : FindNearlyInOrder(position);
}

const Cue *CueList::FindText(int32_t position, bool bilingual, std::u16string &text) const {
    if (bilingual && !textCells_.empty()) {
        if (!fewKeys_.empty()) return FindNearlyInOrderText(position, text);
        int item;
        const TextCell *at = nullptr;
        const size_t span = TextSpanAt(position, item, at);
        if (span == kNoSpan) {
            text.clear();
            return nullptr;
        }
        const int32_t cue = pick_[span].cue;
        if (item >= 0) {
            // The spans before this one in the cell that pick none do not count.
            const int r = item - kBitCount[at->cell.flags & ((1u << item) - 1)];
            if (r < kCellTexts && at->texts.text[r].firstLength) {
                CopyCellText(at->texts, r, text);
                return &cues_[static_cast<size_t>(cue)];
            }
        }
        if (cue < 0) {
            text.clear();
            return nullptr;
        }
        TextOf(static_cast<size_t>(cue), true, text);
        return &cues_[static_cast<size_t>(cue)];
    }
    const Cue *cue = Find(position);
    if (cue) {
        TextOf(static_cast<size_t>(cue - cues_.data()), bilingual, text);
    } else {
        text.clear();
    }
    return cue;
}

// Marks the few of a list out of time order in fewBits_ and returns how many
// there are: as TimeOrder's first pass finds them (a cue earlier than the last
// cue kept before it, or later than its successor), and every cue whose span
// wraps past INT32_MAX. The rest, the kept cues, are in time order;
// `sharedKept` counts those with the time of the kept cue before them.
size_t CueList::MarkFew(size_t &sharedKept) {
    const size_t n = cues_.size();
    const Cue *const cues = cues_.data();
    fewBits_.assign((n + 63) / 64, 0);
    size_t few = 0;
    sharedKept = 0;
    int32_t lastKept = INT32_MIN;
    bool kept = false;  // a cue is kept before this one
    for (size_t k = 0; k < n; ++k) {
        const int32_t t = cues[k].timeMs;
        if (t < lastKept || (k + 1 < n && cues[k + 1].timeMs < t) ||
            t > INT32_MAX - static_cast<int32_t>(kPickSpanMs)) {
            fewBits_[k >> 6] |= uint64_t{1} << (k & 63);
            ++few;
        } else {
            sharedKept += kept && t == lastKept;
            lastKept = t;
            kept = true;
        }
    }
    return few;
}

// The index of a list nearly in time order (fewBits_ marked): the ranks of the
// kept cues, their time cells, the few in time order with their pick spans and
// cells, where the few pick, and the times the two parts share.
void CueList::BuildFewIndex(size_t sharedKept) {
    const size_t n = cues_.size();
    const size_t words = fewBits_.size();
    keptBefore_.resize(words + 1);
    uint32_t kept = 0;
    for (size_t w = 0; w < words; ++w) {
        keptBefore_[w] = kept;
        kept += static_cast<uint32_t>(64 - __builtin_popcountll(fewBits_[w]));
    }
    keptBefore_[words] = kept - static_cast<uint32_t>(words * 64 - n);  // bits past the last cue read as kept
    fewKeys_.reserve(n - keptBefore_[words]);
    for (size_t w = 0; w < words; ++w) {
        for (uint64_t bits = fewBits_[w]; bits; bits &= bits - 1) {
            const size_t k = (w << 6) + static_cast<size_t>(__builtin_ctzll(bits));
            fewKeys_.push_back(TimeKey(cues_[k].timeMs, k));
        }
    }
    std::sort(fewKeys_.begin(), fewKeys_.end());
    BuildTimeCells();

    // The few whose span wraps come last in time order; they enter the sweep
    // first, shifted down by 2^32.
    const size_t wrapFrom =
        static_cast<size_t>(std::lower_bound(fewKeys_.begin(), fewKeys_.end(),
                                             TimeKey(INT32_MAX - static_cast<int32_t>(kPickSpanMs) + 1, 0)) -
                            fewKeys_.begin());
    struct Entries {
        const std::vector<uint64_t> &keys;
        size_t w, k;
        bool Next(SpanEntry &entry) {
            const bool wrapped = w < keys.size();
            const size_t at = wrapped ? w++ : k++;
            if (at >= keys.size()) return false;
            entry = SpanEntry{TimeOfKey(keys[at]) - (wrapped ? int64_t{1} << 32 : 0),
                              static_cast<int32_t>(static_cast<uint32_t>(keys[at]))};
            return true;
        }
    };
    SweepSpans(Entries{fewKeys_, wrapFrom, 0});
    if (pick_.size() > 1) BuildSpanCells(fewCells_, fewOrigin_, fewShift_);
    MarkFewNear();
    MarkSharedTimes();
    BuildKeptTexts(sharedKept);
    if (textCells_.empty()) return;
    BuildFewTexts();
    if (cellShift_ >= 6) BuildPickingBits(cellOrigin_ + kPickSpanMs);
}

void CueList::BuildFewTexts() {
    fewTexts_.assign(pick_.size(), FewText{0, 0, 0});
    for (size_t s = 0; s < pick_.size(); ++s) {
        if (pick_[s].cue < 0) continue;
        const Cue *lines[3] = {};
        int count = 0;
        VisitNearlyInOrderTime(static_cast<size_t>(pick_[s].cue), [&](size_t j) {
            if (cues_[j].lineLength) lines[count++] = &cues_[j];
            return count < 3;
        });
        uint32_t first = 0, firstLength = 0, secondLength = 0;
        if (BackToBack(lines, count, kWideFewText, first, firstLength, secondLength)) {
            fewTexts_[s] = FewText{first, static_cast<uint16_t>(firstLength), static_cast<uint16_t>(secondLength)};
        }
    }
}

// Sets the few-near range of the time cells: from the first to the last 64th of
// a cell (by the earliest time, the position less 499, that it is read with)
// that holds a position the few pick. The spans come in order, so each 64th is
// taken in once.
void CueList::MarkFewNear() {
    for (PickCell &cell : cells_) cell.first = (cell.first & kFirstMask) | kFewNearNowhere;
    const size_t slots = cells_.size() * 64;
    const auto slotOf = [&](int64_t earliest) -> size_t {
        if (earliest <= cellOrigin_) return 0;
        const size_t b = static_cast<size_t>(static_cast<uint64_t>(earliest - cellOrigin_) >> cellShift_);
        if (b >= cells_.size()) return slots;
        const int64_t rel = earliest - cellOrigin_ - (static_cast<int64_t>(b) << cellShift_);
        return b * 64 + static_cast<size_t>((rel << 6) >> cellShift_);
    };
    // Widens the 64ths of cell b where the few may pick to take in low .. high.
    const auto widen = [&](size_t b, uint32_t low, uint32_t high) {
        uint32_t &first = cells_[b].first;
        const uint32_t from = FewNearFrom(first), to = FewNearTo(first);
        if (from <= to) {
            low = std::min(low, from);
            high = std::max(high, to);
        }
        first = (first & kFirstMask) | (low << kFewNearShift) | (high << (kFewNearShift + 6));
    };
    size_t next = 0;  // the first slot not yet taken in
    for (size_t s = 0; s < pick_.size() && next < slots; ++s) {
        if (pick_[s].cue < 0) continue;
        const int64_t end = s + 1 < pick_.size() ? pick_[s + 1].start : int64_t{INT32_MAX} + 1;
        const size_t from = std::max(next, slotOf(pick_[s].start - static_cast<int64_t>(kPickSpanMs)));
        const size_t to = std::min(slots, slotOf(end - 1 - static_cast<int64_t>(kPickSpanMs)) + 1);
        for (size_t slot = from; slot < to; slot = (slot / 64 + 1) * 64) {
            const size_t b = slot / 64;
            widen(b, static_cast<uint32_t>(slot % 64), static_cast<uint32_t>(std::min(to - 1, b * 64 + 63) % 64));
        }
        next = std::max(next, to);
    }
}

// Whether the few may pick a position that reads a time cell whose `first` is
// `first`, `rel` ms into the cell (by the position's earliest time).
bool CueList::FewNear(uint32_t first, int64_t rel) const {
    const uint32_t slot = static_cast<uint32_t>((rel << 6) >> cellShift_);
    return FewNearFrom(first) <= slot && slot <= FewNearTo(first);
}

// Marks in sharedTime_ the cues of every time that both the kept cues and the
// few have (nothing is kept when there is none).
void CueList::MarkSharedTimes() {
    for (size_t at = 0; at < fewKeys_.size();) {
        const int32_t time = TimeOfKey(fewKeys_[at]);
        bool near;
        size_t kept = FirstKeptByTime(time, int64_t{time} + 1, near);
        const size_t from = at;
        while (at < fewKeys_.size() && TimeOfKey(fewKeys_[at]) == time) ++at;
        if (kept == kNone) continue;
        if (sharedTime_.empty()) sharedTime_.assign(fewBits_.size(), 0);
        const auto mark = [&](size_t k) { sharedTime_[k >> 6] |= uint64_t{1} << (k & 63); };
        for (; kept < cues_.size() && cues_[kept].timeMs == time; kept = NextKept(kept + 1)) mark(kept);
        for (size_t j = from; j < at; ++j) mark(static_cast<uint32_t>(fewKeys_[j]));
    }
}

// The pick of a list nearly in time order: the lower cue index of the kept
// cues' pick and the few's.
[[gnu::noinline]] const Cue *CueList::FindNearlyInOrder(int32_t position) const {
    bool fewNear = true;
    size_t k = FirstKeptByTime(static_cast<int64_t>(position) - static_cast<int64_t>(kPickSpanMs), position, fewNear);
    if (fewNear) {
        int item;
        const PickCell *at;
        const size_t span = SpanAt(fewCells_, fewOrigin_, fewShift_, position, item, at);
        if (span != kNoSpan && pick_[span].cue >= 0) k = std::min(k, static_cast<size_t>(pick_[span].cue));
    }
    return k == kNone ? nullptr : &cues_[k];
}

const Cue *FindCueForPosition(const CueList &cues, int32_t position) { return cues.Find(position); }

const Cue *FindTextForPosition(const CueList &cues, int32_t position, bool bilingual, std::u16string &text) {
    return cues.FindText(position, bilingual, text);
}

const Cue *FindCueForPositionByWalk(const CueList &cues, int32_t position) {
    for (const Cue &cue : cues.Cues()) {
        const uint32_t since = static_cast<uint32_t>(position) - static_cast<uint32_t>(cue.timeMs) - 1u;
        if (since <= kPickSpanMs - 1) return &cue;
    }
    return nullptr;
}

}  // namespace vandrel
