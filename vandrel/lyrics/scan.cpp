// The scan: a timed text file's bytes decoded and scanned in one pass into a cue
// list, whose lines it writes into the list's line pool.
#include "vandrel/lyrics/timed_text.h"

#include <algorithm>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vandrel/lyrics/decoding.h"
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

// How many bytes are "]".
size_t CountClosingBrackets(const uint8_t *bytes, size_t count) {
    size_t found = 0, at = 0;
#if defined(__SSE2__)
    // Per byte lane, up to 255 blocks are counted before the lanes are summed.
    const __m128i close = _mm_set1_epi8(']'), zero = _mm_setzero_si128();
    while (count - at >= 16) {
        __m128i lanes = zero;
        for (int k = 0; k < 255 && count - at >= 16; ++k, at += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + at));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(block, close));
        }
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        found += static_cast<size_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
    }
#endif
    return found + static_cast<size_t>(std::count(bytes + at, bytes + count, ']'));
}

// The first byte of 0x80 or above from `at` on, or `count`.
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
// the file can fill, and a block that held nothing but that line is freed.
class LineWriter {
public:
    explicit LineWriter(std::vector<std::unique_ptr<char16_t[]>> &blocks) : blocks_(blocks) {}

    void Begin() { first_ = next_; }
    // Room for `units` more units of the current line, of which no more than
    // `most` can follow (units <= most).
    char16_t *Room(size_t units, size_t most) {
        if (static_cast<size_t>(end_ - next_) >= units) return next_;
        const size_t written = static_cast<size_t>(next_ - first_);
        const size_t size = std::min(std::max(kBlockUnits, 2 * (written + units)), written + most);
        std::unique_ptr<char16_t[]> block(new char16_t[size]);
        std::copy(first_, next_, block.get());
        const bool alone = !blocks_.empty() && first_ == blocks_.back().get();
        first_ = block.get();
        next_ = first_ + written;
        end_ = first_ + size;
        if (alone) {
            blocks_.back() = std::move(block);
        } else {
            blocks_.push_back(std::move(block));
        }
        return next_;
    }
    void Advance(size_t units) { next_ += units; }
    std::u16string_view Line() const { return {first_, static_cast<size_t>(next_ - first_)}; }

private:
    static constexpr size_t kBlockUnits = 65536;
    std::vector<std::unique_ptr<char16_t[]>> &blocks_;
    char16_t *first_ = nullptr;
    char16_t *next_ = nullptr;
    char16_t *end_ = nullptr;
};

bool EndsLine(uint32_t c) { return c == '[' || c == '\r' || c == '\n' || c == 0; }

// Decodes the line that starts at bytes[at], up to the first "[", CR, LF or NUL
// (also in an overlong form) or the end of the bytes, into `lines`. Returns where
// it stopped, with `failed` set when a sequence on the way does not decode (the
// offset is then that sequence's).
size_t TakeLine(const uint8_t *bytes, size_t at, size_t count, LineWriter &lines, bool &failed) {
    failed = false;
    lines.Begin();
    for (;;) {
#if defined(__SSE2__)
        // Sixteen bytes at a time: all of them are widened, and the units up to the
        // first stop are kept.
        const __m128i stops[] = {_mm_set1_epi8('['), _mm_set1_epi8('\r'), _mm_set1_epi8('\n'), _mm_setzero_si128()};
        const __m128i zero = _mm_setzero_si128();
        while (count - at >= 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + at));
            char16_t *const out = lines.Room(16, count - at);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(block, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(block, zero));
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
            *lines.Room(1, count - at) = b;
            lines.Advance(1);
            ++at;
            continue;
        }
        // A run of multi-byte sequences, one by one.
        do {
            uint32_t value = 0;
            const size_t length = ReadSequence(bytes, at, count, value);
            if (length == 0) {
                failed = true;
                return at;
            }
            if (EndsLine(value)) return at;
            char16_t *const out = lines.Room(2, count - at);
            lines.Advance(static_cast<size_t>(PutUnits(value, out) - out));
            at += length;
        } while (at < count && bytes[at] >= 0x80);
    }
}

}  // namespace

// Decoding and scanning in one pass over the bytes. Outside brackets and lines
// the scan stops only at "[", "]" and NUL; plain ASCII between them is skipped in
// blocks, and every multi-byte sequence is decoded on the way (checking the whole
// file, and seeing an overlong form of one of those characters as what it
// decodes to). A "]" after which cues wait for a line is followed by that line,
// which is decoded there and then: as the rules stand it is exactly what the
// next "[" (or, with none, the end of the text) would hand out.
bool ParseCueList(TimedTextFile &file, CueList &cues) {
    file.failureOffset = -1;
    if (file.rawByteCount <= 2) return false;
    const uint8_t *const bytes = file.rawBytes.data();
    const size_t count = static_cast<size_t>(file.rawByteCount);
    const auto refuse = [&](size_t at) {
        file.failureOffset = static_cast<int32_t>(at);
        cues.Clear();
        return false;
    };

    // Room for one cue per "]" (the list grows past that only for overlong forms),
    // and for no more than one per five bytes, the fewest a tag takes.
    const size_t room = std::min(CountClosingBrackets(bytes, count), count / 5);
    cues.cues_.reserve(room);
    cues.times_.reserve(room);

    LineWriter lines(cues.linePool_);
    bool open = false;
    bool contentAscii = true;  // no multi-byte sequence since the bracket opened
    size_t contentFirst = 0;   // the byte after the "[" that opened the bracket
    size_t i = 0;
    while ((i = FindBracketStop(bytes, i, count)) < count) {
        uint32_t c = bytes[i];
        size_t length = 1;
        if (c >= 0x80) {
            // A run of multi-byte sequences is checked and passed over here; only an
            // overlong form of an ASCII character goes on to the scan below.
            if (open) contentAscii = false;
            while ((length = ReadSequence(bytes, i, count, c)) != 0 && c >= 0x80) {
                i += length;
                if (i == count || bytes[i] < 0x80) break;
            }
            if (length == 0) return refuse(i);
            if (c >= 0x80) continue;
        }
        if (c == 0) {  // the text ends here
            i += length;
            break;
        }
        i += length;
        if (c == '[' && !open) {
            open = true;
            contentFirst = i;
            contentAscii = true;
        } else if (c == ']' && open) {
            open = false;
            const size_t contentLast = i - length;
            const size_t bytesInside = contentLast - contentFirst;
            int32_t timeMs = 0;
            bool isTag;
            if (contentAscii) {
                isTag = ReadUsualTimeTag(bytes + contentFirst, bytesInside, timeMs) ||
                        (bytesInside >= 3 && ParseTimeTag(bytes + contentFirst, bytesInside, timeMs));
            } else {
                char16_t units[kTagCharsExamined];
                const size_t n = static_cast<size_t>(
                    DecodeChecked(bytes + contentFirst, bytes + contentLast, units, kTagCharsExamined) - units);
                isTag = n >= 3 && ParseTimeTag(units, n, timeMs);
            }
            if (isTag) cues.AppendWaiting(timeMs);
            if (cues.HasWaiting()) {
                bool failed = false;
                i = TakeLine(bytes, i, count, lines, failed);
                if (failed) return refuse(i);
                if (!lines.Line().empty()) cues.GiveLineToWaiting(lines.Line());
            }
        }
    }
    // After the first NUL the bytes still have to decode.
    while ((i = FindNonAscii(bytes, i, count)) < count) {
        uint32_t value = 0;
        const size_t length = ReadSequence(bytes, i, count, value);
        if (length == 0) return refuse(i);
        i += length;
    }

    std::vector<uint8_t>().swap(file.rawBytes);
    cues.BuildPickTable();
    return true;
}

}  // namespace vandrel
