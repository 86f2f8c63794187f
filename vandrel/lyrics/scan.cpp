// The scan: a timed text file's bytes decoded and scanned in one pass into a cue
// list, whose lines it writes into the list's line pool; the bytes come a piece
// at a time, read from the file or from memory.
#include "vandrel/lyrics/timed_text.h"

#include <algorithm>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vandrel/lyrics/decoding.h"
#include "vandrel/lyrics/scan.h"
#include "vandrel/lyrics/time_tags.h"

namespace vandrel {

namespace {

#if defined(__SSE2__)
// A mask of the bytes in `block` equal to one of `stops`, or of 0x80 and above.
template <size_t N>
int StopMask(__m128i block, const __m128i (&stops)[N]) {
    __m128i hits = _mm_cmpeq_epi8(block, stops[0]);
    for (size_t k = 1; k < N; ++k) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, stops[k]));
    return _mm_movemask_epi8(hits) | _mm_movemask_epi8(block);
}
#endif

// Outside a line the scan stops at the bytes that can be "[", "]" or NUL, and at
// every multi-byte sequence (which may encode one of them in an overlong form,
// and must be checked in any case). Returns the first such byte from `at` on, or
// `count`.
size_t FindBracketStop(const uint8_t *bytes, size_t at, size_t count) {
#if defined(__SSE2__)
    const __m128i stops[] = {_mm_set1_epi8('['), _mm_set1_epi8(']'), _mm_setzero_si128()};
    for (; count - at >= 16; at += 16) {
        const int mask = StopMask(_mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + at)), stops);
        if (mask) return at + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; at < count; ++at) {
        const uint8_t b = bytes[at];
        if (b >= 0x80 || b == '[' || b == ']' || b == 0) return at;
    }
    return count;
}

// Where the whole UTF-8 sequences of a piece that more bytes follow end: before a
// lead byte near the end whose continuation bytes the piece does not all hold.
// Bytes that are no sequence at all end nowhere in particular; they are refused
// where the whole text refuses them.
size_t WholeSequencesEnd(const uint8_t *bytes, size_t count) {
    size_t continuations = 0;
    while (continuations < 7 && continuations < count && (bytes[count - 1 - continuations] & 0xC0) == 0x80) {
        ++continuations;
    }
    if (continuations == count) return count;
    const size_t lead = count - 1 - continuations;
    if (bytes[lead] >= 0xC0 && static_cast<size_t>(ContinuationCount(bytes[lead])) > continuations) return lead;
    return count;
}

bool EndsLine(uint32_t c) { return c == '[' || c == '\r' || c == '\n' || c == 0; }

// After the end of a line at `i` (CR, LF or CR LF), a tag of the usual form that
// starts the next line, whole before `end`: true with its time and `after`, the
// place after its "]". `findStop` finds the "]" as the scan of the text does.
template <typename Char, typename FindStop>
bool ReadTagAfterLineEnd(const Char *text, size_t i, size_t end, FindStop findStop, size_t &after, int32_t &timeMs) {
    size_t at = i;
    if (at < end && text[at] == '\r') ++at;
    if (at < end && text[at] == '\n') ++at;
    if (at == i || end - at < 17 || text[at] != '[') return false;
    const size_t contentFirst = at + 1;
    const size_t close = findStop(text, contentFirst, contentFirst + 16);
    if (close == contentFirst + 16 || text[close] != ']' ||
        !ReadUsualTimeTag(text + contentFirst, close - contentFirst, timeMs)) {
        return false;
    }
    after = close + 1;
    return true;
}

}  // namespace

size_t FindNonAscii(const uint8_t *bytes, size_t at, size_t count) {
#if defined(__SSE2__)
    for (; count - at >= 16; at += 16) {
        const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + at)));
        if (mask) return at + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; at < count && bytes[at] < 0x80; ++at) {}
    return at;
}

// Writes the lines of one scan into the cue list's pool: blocks that never move
// once allocated, so that cue lines can point into them while the scan goes on.
// A line is written in one piece; when it outgrows the rest of its block it
// moves to a new one, twice as large as it needs but no larger than the rest of
// the text can fill, and a block that held nothing but that line is freed.
// Blocks are one slot of the pool, small enough to come from the heap's reused
// blocks; only a longer line takes a larger block. A line is written a byte a
// unit while it is ASCII; its first unit past ASCII turns what it holds so far
// into UTF-16 in place (from the next even byte), and the rest follows so.
class LineWriter {
public:
    explicit LineWriter(CueList &cues) : cues_(cues) {}

    void Begin() {
        first_ = next_;
        wide_ = false;
    }
    bool Wide() const { return wide_; }
    // Room for `units` more ASCII units of a line still written a byte a unit,
    // of which no more than `most` can follow (units <= most).
    uint8_t *Room(size_t units, size_t most) { return RoomBytes(units, most); }
    // Room for `units` more units in UTF-16, as Room; the line turns to UTF-16
    // first when it is not yet.
    char16_t *WideRoom(size_t units, size_t most) {
        if (!wide_) Widen(units, most);
        return reinterpret_cast<char16_t *>(RoomBytes(2 * units, 2 * most));
    }
    void Advance(size_t units) { next_ += units << wide_; }
    size_t Length() const { return static_cast<size_t>(next_ - first_) >> wide_; }
    // Where the current line lies in the pool, as a cue's lineFirst.
    uint32_t First() const {
        return (blockBase_ + static_cast<uint32_t>(first_ - blockStart_)) | (wide_ ? CueList::kWideLine : 0);
    }
    // The current line, to be shortened in place by Keep: its bytes, or its
    // units once it is in UTF-16.
    uint8_t *LineStart() { return first_; }
    char16_t *WideLineStart() { return reinterpret_cast<char16_t *>(first_); }
    void Keep(size_t units) { next_ = first_ + (units << wide_); }

private:
    uint8_t *RoomBytes(size_t bytes, size_t most) {
        if (static_cast<size_t>(end_ - next_) >= bytes) return next_;
        return Grow(bytes, most);
    }
    // Moves the line to a new block with room for `bytes` more.
    [[gnu::noinline]] uint8_t *Grow(size_t bytes, size_t most) {
        const size_t written = static_cast<size_t>(next_ - first_);
        const size_t size = std::min(std::max<size_t>(CueList::kSlotBytes, 2 * (written + bytes)), written + most);
        std::unique_ptr<uint8_t[]> block(new uint8_t[size]);
        uint8_t *const start = block.get();  // even, as every block's start
        std::copy(first_, next_, start);
        if (first_ == blockStart_ && first_) cues_.DropLastLineBlock();
        blockBase_ = cues_.AddLineBlock(std::move(block), size);
        blockStart_ = first_ = start;
        next_ = first_ + written;
        end_ = first_ + size;
        return next_;
    }
    // The line's bytes so far become units, from the first even byte on, with
    // room for `units` more of the `most` that may follow.
    [[gnu::noinline]] void Widen(size_t units, size_t most) {
        const size_t written = static_cast<size_t>(next_ - first_);
        RoomBytes(written + 1 + 2 * units, written + 1 + 2 * most);
        uint8_t *const start = first_ + (reinterpret_cast<uintptr_t>(first_) & 1);
        // From the last unit back, so that no byte is written over before it is read.
        char16_t *const out = reinterpret_cast<char16_t *>(start);
        for (size_t i = written; i-- > 0;) out[i] = first_[i];
        first_ = start;
        next_ = start + 2 * written;
        wide_ = true;
    }

    CueList &cues_;
    uint8_t *blockStart_ = nullptr;  // the last block
    uint32_t blockBase_ = 0;         // the number of its first byte
    uint8_t *first_ = nullptr;
    uint8_t *next_ = nullptr;
    uint8_t *end_ = nullptr;
    bool wide_ = false;  // the current line is written in UTF-16
};

// What both scans write into the cue list: cues for tags, with room that grows
// as the cues so far foretell, and lines for the cues that wait for one.
class CueWriter {
public:
    explicit CueWriter(CueList &cues) : lines(cues), cues_(cues) {}

    // A cue for a tag `seen` bytes (or units) into the text, with no more than
    // `rest` to come. A full list grows to what the cues so far foretell for the
    // whole text, an eighth more, and no more than the rest can hold (a tag takes
    // five bytes or units at least). The eighth covers what the first piece's
    // tags say of a whole file's (a few hundredths either way in lyrics): growing
    // again near the end would copy the whole list into a new block, which costs
    // its pages and, while both live, a second list at the peak.
    void Append(int32_t timeMs, size_t seen, size_t rest) {
        const size_t cues = cues_.Size();
        if (cues == cues_.cues_.capacity()) {
            const size_t foretold = cues + cues * rest / seen + (cues * rest / seen) / 8 + 16;
            cues_.ReserveCues(std::min(std::max(foretold, cues + cues / 8 + 16), cues + rest / 5 + 1));
        }
        cues_.AppendWaiting(timeMs);
    }
    bool HasWaiting() const { return cues_.HasWaiting(); }
    // The line written since lines.Begin(), rid of its word-time tags when it may
    // hold a "<", goes to the cues that wait, unless nothing is left of it.
    void HandOutLine(bool angle) {
        if (angle) {
            lines.Keep(lines.Wide() ? RemoveWordTimeTags(lines.WideLineStart(), lines.Length())
                                    : RemoveWordTimeTags(lines.LineStart(), lines.Length()));
        }
        if (lines.Length()) cues_.GiveLineToWaiting(lines.First(), static_cast<uint32_t>(lines.Length()));
    }
    // After the last piece: builds the pick index.
    void Finish() { cues_.BuildPickTable(); }

    LineWriter lines;

private:
    CueList &cues_;
};

namespace {

// Decodes the line that goes on at bytes[at], up to the first "[", CR, LF or NUL
// (also in an overlong form) or the end of the bytes, into `lines`. Returns where
// it stopped, with `failed` set when a sequence on the way does not decode (the
// offset is then that sequence's). `angle` is set when the line may hold a "<"
// (it is always set when it does). No more than `later` units follow the bytes.
size_t TakeLine(const uint8_t *bytes, size_t at, size_t count, size_t later, LineWriter &lines, bool &failed,
                bool &angle) {
    failed = false;
    for (;;) {
#if defined(__SSE2__)
        // Sixteen bytes at a time: all of them are widened, and the units up to the
        // first stop are kept.
        const __m128i stops[] = {_mm_set1_epi8('['), _mm_set1_epi8('\r'), _mm_set1_epi8('\n'), _mm_setzero_si128()};
        const __m128i zero = _mm_setzero_si128(), less = _mm_set1_epi8('<');
        while (count - at >= 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + at));
            // A "<" past the line's end sets it too, which costs only a look at the line.
            angle |= _mm_movemask_epi8(_mm_cmpeq_epi8(block, less)) != 0;
            if (lines.Wide()) {
                char16_t *const out = lines.WideRoom(16, count - at + later);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(block, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(block, zero));
            } else {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(lines.Room(16, count - at + later)), block);
            }
            const int mask = StopMask(block, stops);
            if (!mask) {
                lines.Advance(16);
                at += 16;
                continue;
            }
            const size_t plain = static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
            lines.Advance(plain);
            at += plain;
            break;
        }
#endif
        if (at == count) return at;
        const uint8_t b = bytes[at];
        if (b < 0x80) {
            if (EndsLine(b)) return at;
            angle |= b == '<';
            if (lines.Wide()) {
                *lines.WideRoom(1, count - at + later) = b;
            } else {
                *lines.Room(1, count - at + later) = b;
            }
            lines.Advance(1);
            ++at;
            continue;
        }
        // A run of multi-byte sequences, one by one; three-byte ones (most of CJK
        // text) up to sixteen at a time.
        do {
            if ((bytes[at] & 0xF0) == 0xE0 && count - at >= 3) {
                const size_t most = std::min<size_t>(16, (count - at) / 3);
                char16_t *const out = lines.WideRoom(most, count - at + later);
                size_t n = 0;
                for (; n < most; ++n, at += 3) {
                    const uint8_t *const sequence = bytes + at;
                    if ((sequence[0] & 0xF0) != 0xE0 || (sequence[1] & 0xC0) != 0x80 || (sequence[2] & 0xC0) != 0x80) {
                        break;
                    }
                    const uint32_t value =
                        ((sequence[0] & 0x0Fu) << 12) | ((sequence[1] & 0x3Fu) << 6) | (sequence[2] & 0x3Fu);
                    if (value < 0x80) break;  // an overlong form of ASCII, read below
                    out[n] = static_cast<char16_t>(value);
                }
                lines.Advance(n);
                if (n) continue;
            }
            uint32_t value = 0;
            const size_t length = ReadSequence(bytes, at, count, value);
            if (length == 0) {
                failed = true;
                return at;
            }
            if (EndsLine(value)) return at;
            angle |= value == '<';  // an overlong form
            char16_t *const out = lines.WideRoom(2, count - at + later);
            lines.Advance(static_cast<size_t>(PutUnits(value, out) - out));
            at += length;
        } while (at < count && bytes[at] >= 0x80);
    }
}

}  // namespace

// Decoding and scanning UTF-8 in one pass over the bytes, handed over a piece at
// a time. Outside brackets and lines the scan stops only at "[", "]" and NUL;
// plain ASCII between them is skipped in blocks, and every multi-byte sequence is
// decoded on the way (checking the whole text, and seeing an overlong form of one
// of those characters as what it decodes to). A "]" after which cues wait for a
// line is followed by that line, which is decoded there and then (and rid of its
// word-time tags): as the rules stand it is exactly what the next "[" (or, with
// none, the end of the text) would hand out.
//
// What a piece leaves open goes on in the next: a line (already in the pool), a
// bracket (the first units of its content, all that a tag is judged on), the
// check of the bytes after a NUL. A piece that ends inside a sequence leaves
// that sequence to the next.
class Utf8Scan {
public:
    explicit Utf8Scan(CueList &cues) : out_(cues) {}

    // Scans the `count` bytes that follow those of the pieces before, `last` when
    // nothing follows, and otherwise no more than `later` UTF-16 units' worth of
    // text (bytes of UTF-8 or of the encoding it comes from, at least one byte a
    // unit). Sets how many bytes it took; the rest must lead the next piece.
    // False when a sequence does not decode; FailureOffset says where.
    bool Feed(const uint8_t *bytes, size_t count, bool last, size_t later, size_t &used);
    size_t FailureOffset() const { return failure_; }
    // After the last piece: builds the pick index.
    void Finish() { out_.Finish(); }

private:
    enum class Place { outside, inLine, afterNul };

    bool Refuse(size_t at) {
        failure_ = done_ + at;
        return false;
    }
    // Goes on with the current line from bytes[i]; true with the line handed out
    // or (at the piece's end, when more follows) still open. A line that ends
    // with a line break before a tag of the usual form is followed by that tag
    // and its line, taken there and then.
    bool ContinueLine(const uint8_t *bytes, size_t &i, size_t end, bool last, size_t later);
    // After a line handed out at bytes[i]: when CR, LF or both and then a
    // bracket whose content is a usual time tag (ReadUsualTimeTag, wholly in
    // the next 16 bytes) follow, takes them (as Feed takes a "[", the
    // content and the "]") and opens the tag's line at `i`, after the "]".
    // False, with nothing taken, otherwise.
    bool TakeNextLineTag(const uint8_t *bytes, size_t &i, size_t end, size_t later);
    // Adds the content bytes first .. last of a bracket that goes on past a piece
    // to its units.
    void CarryContent(const uint8_t *first, const uint8_t *last) {
        tagUnits_ =
            static_cast<size_t>(DecodeChecked(first, last, tag_ + tagUnits_, kTagCharsExamined - tagUnits_) - tag_);
    }

    CueWriter out_;
    size_t done_ = 0;  // bytes of the pieces before this one
    Place place_ = Place::outside;
    bool angle_ = false;    // the open line may hold a "<"
    bool open_ = false;     // a bracket is open
    bool carried_ = false;  // one opened in an earlier piece, its content so far in tag_
    char16_t tag_[kTagCharsExamined];
    size_t tagUnits_ = 0;
    size_t failure_ = 0;
};

inline bool Utf8Scan::TakeNextLineTag(const uint8_t *bytes, size_t &i, size_t end, size_t later) {
    int32_t timeMs = 0;
    if (!ReadTagAfterLineEnd(bytes, i, end, FindBracketStop, i, timeMs)) return false;
    out_.Append(timeMs, done_ + i, end - i + later);
    out_.lines.Begin();
    angle_ = false;
    place_ = Place::inLine;
    return true;
}

bool Utf8Scan::ContinueLine(const uint8_t *bytes, size_t &i, size_t end, bool last, size_t later) {
    do {
        bool failed = false;
        i = TakeLine(bytes, i, end, later, out_.lines, failed, angle_);
        if (failed) return false;
        if (i == end && !last) return true;  // the line goes on in the next piece
        place_ = Place::outside;
        out_.HandOutLine(angle_);
    } while (TakeNextLineTag(bytes, i, end, later));
    return true;
}

bool Utf8Scan::Feed(const uint8_t *bytes, size_t count, bool last, size_t later, size_t &used) {
    const size_t end = last ? count : WholeSequencesEnd(bytes, count);
    used = end;
    later += count - end;
    size_t i = 0;
    if (place_ == Place::inLine && !ContinueLine(bytes, i, end, last, later)) return Refuse(i);
    size_t contentFirst = 0;  // a bracket's content from the previous piece goes on here
    bool contentAscii = true;
    if (place_ == Place::outside) {
        while ((i = FindBracketStop(bytes, i, end)) < end) {
            uint32_t c = bytes[i];
            size_t length = 1;
            if (c >= 0x80) {
                // A run of multi-byte sequences is checked and passed over here; only an
                // overlong form of an ASCII character goes on to the scan below.
                if (open_) contentAscii = false;
                while ((length = ReadSequence(bytes, i, end, c)) != 0 && c >= 0x80) {
                    i += length;
                    if (i == end || bytes[i] < 0x80) break;
                }
                if (length == 0) return Refuse(i);
                if (c >= 0x80) continue;
            }
            if (c == 0) {  // the text ends here
                i += length;
                place_ = Place::afterNul;
                break;
            }
            i += length;
            if (c == '[' && !open_) {
                open_ = true;
                carried_ = false;
                contentFirst = i;
                contentAscii = true;
            } else if (c == ']' && open_) {
                open_ = false;
                const size_t contentLast = i - length;
                const size_t bytesInside = contentLast - contentFirst;
                int32_t timeMs = 0;
                bool isTag;
                if (carried_) {
                    CarryContent(bytes + contentFirst, bytes + contentLast);
                    isTag = tagUnits_ >= 3 && ParseTimeTag(tag_, tagUnits_, timeMs);
                } else if (contentAscii) {
                    isTag = ReadUsualTimeTag(bytes + contentFirst, bytesInside, timeMs) ||
                            (bytesInside >= 3 && ParseTimeTag(bytes + contentFirst, bytesInside, timeMs));
                } else {
                    char16_t units[kTagCharsExamined];
                    const size_t n = static_cast<size_t>(
                        DecodeChecked(bytes + contentFirst, bytes + contentLast, units, kTagCharsExamined) - units);
                    isTag = n >= 3 && ParseTimeTag(units, n, timeMs);
                }
                if (isTag) out_.Append(timeMs, done_ + i, end - i + later);
                if (out_.HasWaiting()) {
                    out_.lines.Begin();
                    angle_ = false;
                    place_ = Place::inLine;
                    if (!ContinueLine(bytes, i, end, last, later)) return Refuse(i);
                    if (place_ == Place::inLine) break;
                }
            }
        }
        if (open_ && !last) {
            // The bracket goes on in the next piece.
            if (!carried_) tagUnits_ = 0;
            CarryContent(bytes + contentFirst, bytes + end);
            carried_ = true;
        }
    }
    if (place_ == Place::afterNul) {
        // After the first NUL the bytes still have to decode.
        while ((i = FindNonAscii(bytes, i, end)) < end) {
            uint32_t value = 0;
            const size_t length = ReadSequence(bytes, i, end, value);
            if (length == 0) return Refuse(i);
            i += length;
        }
    }
    done_ += end;
    return true;
}

namespace {

#if defined(__SSE2__)
// A mask of two bits per unit of the eight in `block` equal to one of `stops`.
template <size_t N>
int UnitStopMask(__m128i block, const __m128i (&stops)[N]) {
    __m128i hits = _mm_cmpeq_epi16(block, stops[0]);
    for (size_t k = 1; k < N; ++k) hits = _mm_or_si128(hits, _mm_cmpeq_epi16(block, stops[k]));
    return _mm_movemask_epi8(hits);
}
#endif

// The first unit from `at` on that is "[", "]" or NUL, or `count`.
size_t FindBracketUnit(const char16_t *units, size_t at, size_t count) {
#if defined(__SSE2__)
    const __m128i stops[] = {_mm_set1_epi16('['), _mm_set1_epi16(']'), _mm_setzero_si128()};
    for (; count - at >= 8; at += 8) {
        const int mask = UnitStopMask(_mm_loadu_si128(reinterpret_cast<const __m128i *>(units + at)), stops);
        if (mask) return at + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
    }
#endif
    for (; at < count; ++at) {
        if (units[at] == u'[' || units[at] == u']' || units[at] == 0) return at;
    }
    return count;
}

// Copies the line that goes on at units[at], up to the first "[", CR, LF or NUL or
// the end of the units, into `lines`; returns where it stopped. `angle` as for
// TakeLine; no more than `later` units follow these.
size_t TakeUnitLine(const char16_t *units, size_t at, size_t count, size_t later, LineWriter &lines, bool &angle) {
#if defined(__SSE2__)
    const __m128i stops[] = {_mm_set1_epi16('['), _mm_set1_epi16('\r'), _mm_set1_epi16('\n'), _mm_setzero_si128()};
    const __m128i less = _mm_set1_epi16('<');
    while (count - at >= 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + at));
        angle |= _mm_movemask_epi8(_mm_cmpeq_epi16(block, less)) != 0;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(lines.WideRoom(8, count - at + later)), block);
        const int mask = UnitStopMask(block, stops);
        if (!mask) {
            lines.Advance(8);
            at += 8;
            continue;
        }
        const size_t plain = static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
        lines.Advance(plain);
        return at + plain;
    }
#endif
    for (; at < count; ++at) {
        const char16_t c = units[at];
        if (EndsLine(c)) return at;
        angle |= c == u'<';
        *lines.WideRoom(1, count - at + later) = c;
        lines.Advance(1);
    }
    return at;
}

}  // namespace

// The scan of UTF-16 text (what the legacy Chinese converter gives), handed over
// a piece at a time: the rules of the UTF-8 scan (and of ScanDecodedText), with
// nothing to decode.
class Utf16Scan {
public:
    explicit Utf16Scan(CueList &cues) : out_(cues) {}

    // Scans the `count` units that follow those of the pieces before, `last` when
    // nothing follows, and otherwise no more than `later` units.
    void Feed(const char16_t *units, size_t count, bool last, size_t later);
    void Finish() { out_.Finish(); }

private:
    enum class Place { outside, inLine, afterNul };

    // Goes on with the current line from units[i]: handed out, or (at the
    // piece's end, when more follows) still open; then, as in the UTF-8 scan,
    // the next line's usual tag and its line.
    void ContinueLine(const char16_t *units, size_t &i, size_t count, bool last, size_t later) {
        do {
            i = TakeUnitLine(units, i, count, later, out_.lines, angle_);
            if (i == count && !last) return;
            place_ = Place::outside;
            out_.HandOutLine(angle_);
        } while (TakeNextLineTag(units, i, count, later));
    }
    // Utf8Scan::TakeNextLineTag for units.
    bool TakeNextLineTag(const char16_t *units, size_t &i, size_t count, size_t later) {
        int32_t timeMs = 0;
        if (!ReadTagAfterLineEnd(units, i, count, FindBracketUnit, i, timeMs)) return false;
        out_.Append(timeMs, done_ + i, count - i + later);
        out_.lines.Begin();
        angle_ = false;
        place_ = Place::inLine;
        return true;
    }

    CueWriter out_;
    size_t done_ = 0;  // units of the pieces before this one
    Place place_ = Place::outside;
    bool angle_ = false;
    bool open_ = false;
    char16_t tag_[kTagCharsExamined];  // the first units of an open bracket's content
    size_t tagUnits_ = 0;              // of which there are this many
};

void Utf16Scan::Feed(const char16_t *units, size_t count, bool last, size_t later) {
    size_t i = 0;
    if (place_ == Place::inLine) ContinueLine(units, i, count, last, later);
    size_t contentFirst = 0;  // where the open bracket's content goes on in this piece
    while (place_ == Place::outside && (i = FindBracketUnit(units, i, count)) < count) {
        const char16_t c = units[i++];
        if (c == 0) {  // the text ends here
            place_ = Place::afterNul;
        } else if (c == u'[' && !open_) {
            open_ = true;
            contentFirst = i;
            tagUnits_ = 0;
        } else if (c == u']' && open_) {
            open_ = false;
            const size_t inside = i - 1 - contentFirst;
            int32_t timeMs = 0;
            bool isTag;
            if (tagUnits_) {
                const size_t more = std::min(inside, kTagCharsExamined - std::min(tagUnits_, kTagCharsExamined));
                std::copy(units + contentFirst, units + contentFirst + more,
                          tag_ + std::min(tagUnits_, kTagCharsExamined));
                tagUnits_ += inside;
                isTag = tagUnits_ >= 3 && ParseTimeTag(tag_, std::min(tagUnits_, kTagCharsExamined), timeMs);
            } else {
                isTag = ReadUsualTimeTag(units + contentFirst, inside, timeMs) ||
                        (inside >= 3 && ParseTimeTag(units + contentFirst, inside, timeMs));
            }
            if (isTag) out_.Append(timeMs, done_ + i, count - i + later);
            if (out_.HasWaiting()) {
                out_.lines.Begin();
                angle_ = false;
                place_ = Place::inLine;
                ContinueLine(units, i, count, last, later);
            }
        }
    }
    if (open_ && !last && place_ == Place::outside) {
        // The bracket goes on in the next piece: its first units are kept, and
        // how many there are in all.
        const size_t inside = count - contentFirst;
        const size_t kept = std::min(tagUnits_, kTagCharsExamined);
        std::copy(units + contentFirst, units + contentFirst + std::min(inside, kTagCharsExamined - kept), tag_ + kept);
        tagUnits_ += inside;
    }
    done_ += count;
}

BytePieces::BytePieces(const uint8_t *bytes, size_t count, size_t pieceBytes)
    : memory_(bytes), size_(count), pieceBytes_(pieceBytes) {}

BytePieces::BytePieces(TimedTextFileReader &reader, size_t pieceBytes)
    : reader_(&reader), size_(reader.Size()), pieceBytes_(pieceBytes) {}

bool BytePieces::Next(const uint8_t *&bytes, size_t &count, bool &last) {
    const size_t end = std::min(size_, end_ + pieceBytes_);
    if (memory_) {
        bytes = memory_ + first_;
    } else {
        // What is left of the last piece moves to the front, and the next bytes
        // follow it.
        const size_t left = end_ - first_;
        if (left > kMostLeftOver) return false;
        if (!buffer_) buffer_.reset(new uint8_t[pieceBytes_ + kMostLeftOver]);
        std::copy(buffer_.get() + (first_ - bufferFirst_), buffer_.get() + (end_ - bufferFirst_), buffer_.get());
        bufferFirst_ = first_;
        if (!reader_->Read(buffer_.get() + left, end - end_)) return false;
        bytes = buffer_.get();
    }
    end_ = end;
    count = end_ - first_;
    last = end_ == size_;
    return true;
}

bool BytePieces::Rewind() {
    first_ = end_ = bufferFirst_ = 0;
    return memory_ || reader_->Rewind();
}

namespace {

// A piece of UTF-8 scanned; false when refused.
bool FeedAll(Utf8Scan &scan, BytePieces &pieces, const uint8_t *bytes, size_t count, bool last) {
    size_t used = 0;
    if (!scan.Feed(bytes, count, last, pieces.Later(), used)) return false;
    pieces.Use(used);
    return true;
}

// The pieces as GBK/GB18030, from the first byte on: each converted by the
// platform's converter and its UTF-16 scanned. False when the converter
// refuses a byte sequence (or a read fails: `readFailed`).
bool ScanLegacyChinese(BytePieces &pieces, CueList &cues, bool &readFailed) {
    readFailed = false;
    if (!pieces.Rewind()) {
        readFailed = true;
        return false;
    }
    LegacyChinesePieceConverter converter;
    Utf16Scan scan(cues);
    std::unique_ptr<char16_t[]> units;
    size_t room = 0;
    for (bool last = false; !last;) {
        const uint8_t *bytes = nullptr;
        size_t count = 0;
        if (!pieces.Next(bytes, count, last)) {
            readFailed = true;
            return false;
        }
        if (count > room) {
            // No character gives more units than it has bytes.
            room = count;
            units.reset(new char16_t[room]);
        }
        size_t used = 0, written = 0;
        if (!converter.Convert(bytes, count, last, units.get(), used, written)) return false;
        pieces.Use(used);
        scan.Feed(units.get(), written, last, pieces.Later() + (count - used));
    }
    scan.Finish();
    return true;
}

// The pieces as UTF-16 in one byte order, from the piece at hand on: their units
// checked (a surrogate without its partner, then a byte left over at the end,
// refuse the text at the offset of its first byte, as DecodeTimedText does) and
// scanned. False when refused (`failure` says where) or when a read fails.
bool ScanUtf16(BytePieces &pieces, const uint8_t *bytes, size_t count, bool last, bool bigEndian, CueList &cues,
               size_t &failure, bool &readFailed) {
    readFailed = false;
    Utf16Scan scan(cues);
    std::unique_ptr<char16_t[]> units;
    size_t room = 0;
    size_t done = 0;  // bytes of the pieces before this one
    const int high = bigEndian ? 0 : 1;
    for (;;) {
        size_t n = count / 2;
        if (n > room) {
            room = n;
            units.reset(new char16_t[room]);
        }
        for (size_t k = 0; k < n; ++k) {
            units[k] = static_cast<char16_t>((bytes[2 * k + high] << 8) | bytes[2 * k + 1 - high]);
        }
        for (size_t k = 0; k < n; ++k) {
            const char16_t unit = units[k];
            if (unit < 0xD800 || unit >= 0xE000) continue;
            if (k + 1 == n && unit < 0xDC00 && !last) {
                n = k;  // a high surrogate whose partner comes with the next piece
                break;
            }
            if (unit >= 0xDC00 || k + 1 == n || units[k + 1] < 0xDC00 || units[k + 1] >= 0xE000) {
                failure = done + 2 * k;
                return false;
            }
            ++k;  // a high surrogate and its low one
        }
        if (last && count % 2) {
            failure = done + count - 1;
            return false;
        }
        pieces.Use(2 * n);
        scan.Feed(units.get(), n, last, pieces.Later() + (count - 2 * n));
        done += 2 * n;
        if (last) break;
        if (!pieces.Next(bytes, count, last)) {
            readFailed = true;
            return false;
        }
    }
    scan.Finish();
    return true;
}

}  // namespace

// UTF-8 is scanned as it comes. Bytes that are not UTF-8 are read again from the
// first as GBK/GB18030; when they are not that either, the load fails where UTF-8
// failed. A file that announces UTF-16 is scanned as it comes too.
PieceScanResult ScanPieces(BytePieces &pieces, CueList &cues) {
    PieceScanResult result;
    const uint8_t *bytes = nullptr;
    size_t count = 0;
    bool last = false;
    // The first piece, with at least the three bytes that tell the encoding.
    do {
        if (!pieces.Next(bytes, count, last)) {
            result.status = LoadStatus::cannotRead;
            return result;
        }
    } while (count < 3 && !last);
    result.encoding = AnnouncedEncoding(bytes, count, result.byteOrderMark);
    if (result.encoding != TextEncoding::utf8) {
        size_t failure = 0;
        bool readFailed = false;
        if (!ScanUtf16(pieces, bytes, count, last, result.encoding == TextEncoding::utf16be, cues, failure,
                       readFailed)) {
            cues.Clear();
            result.status = readFailed ? LoadStatus::cannotRead : LoadStatus::notUtf16;
            result.failureOffset = readFailed ? -1 : static_cast<int32_t>(failure);
        }
        return result;
    }

    size_t failure = 0;
    {
        Utf8Scan scan(cues);
        bool scanned = true;
        for (;;) {
            if (!FeedAll(scan, pieces, bytes, count, last)) {
                scanned = false;
                failure = scan.FailureOffset();
                break;
            }
            if (last) break;
            if (!pieces.Next(bytes, count, last)) {
                cues.Clear();
                result.status = LoadStatus::cannotRead;
                return result;
            }
        }
        if (scanned) {
            scan.Finish();
            return result;
        }
    }
    cues.Clear();
    bool readFailed = false;
    if (ScanLegacyChinese(pieces, cues, readFailed)) {
        result.encoding = TextEncoding::legacyChinese;
        result.byteOrderMark = false;
        return result;
    }
    cues.Clear();
    result.status = readFailed ? LoadStatus::cannotRead : LoadStatus::notUtf8;
    result.failureOffset = readFailed ? -1 : static_cast<int32_t>(failure);
    return result;
}

bool ParseCueListInPieces(TimedTextFile &file, CueList &cues, size_t pieceBytes) {
    file.failureOffset = -1;
    if (file.rawByteCount <= 2) return false;
    BytePieces pieces(file.rawBytes.data(), static_cast<size_t>(file.rawByteCount), pieceBytes);
    const PieceScanResult result = ScanPieces(pieces, cues);
    file.encoding = result.encoding;
    file.byteOrderMark = result.byteOrderMark;
    file.failureOffset = result.failureOffset;
    if (result.status != LoadStatus::ok) return false;
    std::vector<uint8_t>().swap(file.rawBytes);
    return true;
}

bool ParseCueList(TimedTextFile &file, CueList &cues) {
    return ParseCueListInPieces(file, cues, static_cast<size_t>(std::max(file.rawByteCount, 1)));
}

}  // namespace vandrel
