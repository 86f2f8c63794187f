#include "vandrel/lyrics/timed_text.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vandrel/lyrics/decoding.h"
#include "vandrel/lyrics/time_tags.h"

namespace vandrel {

namespace {

// Positions from 1 to this many ms after a cue's time pick it.
constexpr uint32_t kPickSpanMs = 499;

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
size_t FindBracketStop(const uint8_t* bytes, size_t at, size_t count) {
#if defined(__SSE2__)
  const __m128i stops[] = {_mm_set1_epi8('['), _mm_set1_epi8(']'), _mm_setzero_si128()};
  for (; count - at >= 16; at += 16) {
    const int mask = StopMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)), stops);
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
size_t CountClosingBrackets(const uint8_t* bytes, size_t count) {
  size_t found = 0, at = 0;
#if defined(__SSE2__)
  // Per byte lane, up to 255 blocks are counted before the lanes are summed.
  const __m128i close = _mm_set1_epi8(']'), zero = _mm_setzero_si128();
  while (count - at >= 16) {
    __m128i lanes = zero;
    for (int k = 0; k < 255 && count - at >= 16; ++k, at += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(block, close));
    }
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    found += static_cast<size_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
  }
#endif
  return found + static_cast<size_t>(std::count(bytes + at, bytes + count, ']'));
}

// The first byte of 0x80 or above from `at` on, or `count`.
size_t FindNonAscii(const uint8_t* bytes, size_t at, size_t count) {
#if defined(__SSE2__)
  for (; count - at >= 16; at += 16) {
    const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)));
    if (mask) return at + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  for (; at < count && bytes[at] < 0x80; ++at) {
  }
  return at;
}

}  // namespace

// ---------------------------------------------------------------------------
// Scanning

namespace {

// Writes the lines of one scan into the cue list's pool: blocks that never move
// once allocated, so that cue lines can point into them while the scan goes on.
// A line is written in one piece; when it outgrows the rest of its block it
// moves to a new one, twice as large as it needs but no larger than the rest of
// the file can fill, and a block that held nothing but that line is freed.
class LineWriter {
 public:
  explicit LineWriter(std::vector<std::unique_ptr<char16_t[]>>& blocks) : blocks_(blocks) {}

  void Begin() { first_ = next_; }
  // Room for `units` more units of the current line, of which no more than
  // `most` can follow (units <= most).
  char16_t* Room(size_t units, size_t most) {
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
  std::vector<std::unique_ptr<char16_t[]>>& blocks_;
  char16_t* first_ = nullptr;
  char16_t* next_ = nullptr;
  char16_t* end_ = nullptr;
};

bool EndsLine(uint32_t c) { return c == '[' || c == '\r' || c == '\n' || c == 0; }

// Decodes the line that starts at bytes[at], up to the first "[", CR, LF or NUL
// (also in an overlong form) or the end of the bytes, into `lines`. Returns where
// it stopped, with `failed` set when a sequence on the way does not decode (the
// offset is then that sequence's).
size_t TakeLine(const uint8_t* bytes, size_t at, size_t count, LineWriter& lines, bool& failed) {
  failed = false;
  lines.Begin();
  for (;;) {
#if defined(__SSE2__)
    // Sixteen bytes at a time: all of them are widened, and the units up to the
    // first stop are kept.
    const __m128i stops[] = {_mm_set1_epi8('['), _mm_set1_epi8('\r'), _mm_set1_epi8('\n'),
                             _mm_setzero_si128()};
    const __m128i zero = _mm_setzero_si128();
    while (count - at >= 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
      char16_t* const out = lines.Room(16, count - at);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(block, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(block, zero));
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
      char16_t* const out = lines.Room(2, count - at);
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
bool ParseCueList(TimedTextFile& file, CueList& cues) {
  file.failureOffset = -1;
  if (file.rawByteCount <= 2) return false;
  const uint8_t* const bytes = file.rawBytes.data();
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

// The same result in the two steps the rules are stated in: decode the whole
// text, then scan its UTF-16 units.
bool ParseCueListFromDecodedText(TimedTextFile& file, CueList& cues) {
  if (!DecodeTimedText(file)) return false;

  const char16_t* text = file.decodedText.data();
  const size_t length = static_cast<size_t>(file.decodedLength);
  bool open = false;
  size_t start = 0;  // the "[" that opened the bracket
  size_t end = 0;    // the last "]" that closed one
  const auto handOut = [&](size_t last) {
    if (!cues.HasWaiting() || last - end <= 1) return;
    const char16_t* first = text + end + 1;
    const char16_t* cut = std::find_if(first, text + last, [](char16_t c) {
      return c == u'\r' || c == u'\n';
    });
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

void CueList::AppendWaiting(int32_t timeMs) {
  cues_.push_back(Cue{timeMs, {}});
  times_.push_back(timeMs);
}

void CueList::GiveLineToWaiting(std::u16string_view line) {
  for (size_t k = firstWaiting_; k < cues_.size(); ++k) cues_[k].line = line;
  firstWaiting_ = cues_.size();
}

// Copies the lines the cues point to into one pool block, back to back, and points
// the cues there. Neighbouring cues that point to the same characters share one copy.
void CueList::PoolLines() {
  const auto sameView = [](std::u16string_view a, std::u16string_view b) {
    return a.data() == b.data() && a.size() == b.size();
  };
  size_t total = 0;
  std::u16string_view previous;
  for (const Cue& cue : cues_) {
    if (cue.line.empty() || sameView(cue.line, previous)) continue;
    previous = cue.line;
    total += cue.line.size();
  }
  linePool_.clear();
  char16_t* next = nullptr;
  if (total) {
    std::unique_ptr<char16_t[]> block(new char16_t[total]);
    next = block.get();
    linePool_.push_back(std::move(block));
  }
  previous = {};
  std::u16string_view copy;
  for (Cue& cue : cues_) {
    if (cue.line.empty()) {
      cue.line = {};
      continue;
    }
    if (!sameView(cue.line, previous)) {
      previous = cue.line;
      copy = std::u16string_view(next, cue.line.size());
      next = std::copy(cue.line.begin(), cue.line.end(), next);
    }
    cue.line = copy;
  }
}

// ---------------------------------------------------------------------------
// The cue list and its pick index

void CueList::Clear() {
  std::vector<Cue>().swap(cues_);
  std::vector<std::unique_ptr<char16_t[]>>().swap(linePool_);
  std::vector<PickSpan>().swap(pick_);
  std::vector<int32_t>().swap(times_);
  std::vector<uint32_t>().swap(bucket_);
  firstWaiting_ = 0;
}

void CueList::Assign(std::vector<Cue> cues) {
  Clear();
  cues_ = std::move(cues);
  firstWaiting_ = cues_.size();
  times_.reserve(cues_.size());
  for (const Cue& cue : cues_) times_.push_back(cue.timeMs);
  PoolLines();
  BuildPickTable();
}

void CueList::BuildPickTable() {
  pick_.clear();
  bucket_.clear();
  if (!cues_.empty() && std::is_sorted(times_.begin(), times_.end()) &&
      times_.back() <= INT32_MAX - static_cast<int32_t>(kPickSpanMs)) {
    BuildBuckets(0, times_.size(), [this](size_t k) { return times_[k]; });
    return;
  }
  std::vector<int32_t>().swap(times_);
  if (cues_.empty()) return;
  BuildSpans();
  if (pick_.size() > 1) BuildBuckets(1, pick_.size(), [this](size_t k) { return pick_[k].start; });
}

// A cue's time T is picked by the positions T+1 .. T+499. All these spans have
// the same width, so, with the cues ordered by time, the cues whose span holds a
// position form one contiguous run that only slides forward as the position
// grows; its lowest list index is kept in a monotonic queue. The pick changes
// only where some span begins or ends, so the table holds at most one entry per
// span edge. A span that runs past INT32_MAX wraps to INT32_MIN; such a cue also
// enters the sweep shifted down by 2^32, which covers the wrapped part.
void CueList::BuildSpans() {
  struct Entry {
    int64_t time;
    int32_t cue;
  };
  std::vector<Entry> entries;
  entries.reserve(cues_.size());
  for (size_t k = 0; k < cues_.size(); ++k) {
    const int32_t t = cues_[k].timeMs;
    entries.push_back({t, static_cast<int32_t>(k)});
    if (t > INT32_MAX - static_cast<int32_t>(kPickSpanMs)) {
      entries.push_back({static_cast<int64_t>(t) - (int64_t{1} << 32), static_cast<int32_t>(k)});
    }
  }
  const auto byTime = [](const Entry& a, const Entry& b) { return a.time < b.time; };
  if (!std::is_sorted(entries.begin(), entries.end(), byTime)) {
    std::sort(entries.begin(), entries.end(), byTime);
  }

  const size_t n = entries.size();
  std::vector<int32_t> window(n);  // entry positions; their cue indices increase
  size_t head = 0, tail = 0;
  size_t entered = 0, left = 0;  // entries that entered / left the run so far
  const auto pickAt = [&](int64_t position) {
    for (; entered < n && entries[entered].time < position; ++entered) {
      while (tail > head && entries[window[tail - 1]].cue >= entries[entered].cue) --tail;
      window[tail++] = static_cast<int32_t>(entered);
    }
    for (; left < n && entries[left].time < position - static_cast<int64_t>(kPickSpanMs);
         ++left) {
      if (head < tail && static_cast<size_t>(window[head]) == left) ++head;
    }
    return head < tail ? entries[window[head]].cue : -1;
  };

  pick_.reserve(2 * n + 1);
  int64_t position = INT32_MIN;
  pick_.push_back({INT32_MIN, pickAt(position)});
  size_t nextBegin = 0, nextEnd = 0;  // entries whose span begin / end comes next
  while (nextBegin < n || nextEnd < n) {
    const int64_t begin = nextBegin < n ? entries[nextBegin].time + 1 : INT64_MAX;
    const int64_t end = nextEnd < n ? entries[nextEnd].time + kPickSpanMs + 1 : INT64_MAX;
    const int64_t edge = std::min(begin, end);
    if (edge == begin) ++nextBegin;
    if (edge == end) ++nextEnd;
    if (edge <= position) continue;
    if (edge > INT32_MAX) break;
    position = edge;
    const int32_t cue = pickAt(position);
    if (cue != pick_.back().cue) pick_.push_back({static_cast<int32_t>(position), cue});
  }
}

// About one bucket per four items, over the starts from the first item's to the
// last's.
template <typename StartOf>
void CueList::BuildBuckets(size_t first, size_t end, StartOf startOf) {
  bucketOrigin_ = startOf(first);
  const int64_t range = static_cast<int64_t>(startOf(end - 1)) - bucketOrigin_;
  bucketShift_ = 0;
  while ((range >> bucketShift_) >= static_cast<int64_t>((end - first) / 4 + 1)) ++bucketShift_;
  bucket_.resize(static_cast<size_t>(range >> bucketShift_) + 1);
  size_t item = first;
  for (size_t b = 0; b < bucket_.size(); ++b) {
    const int64_t bucketFirst = bucketOrigin_ + (static_cast<int64_t>(b) << bucketShift_);
    while (startOf(item) < bucketFirst) ++item;
    bucket_[b] = static_cast<uint32_t>(item);
  }
}

// The items that start inside the bucket of `position` (at or after the first
// start): a search for it needs to look only there.
std::pair<size_t, size_t> CueList::BucketRange(int64_t position, size_t end) const {
  const size_t b = static_cast<size_t>(
      std::min<uint64_t>(static_cast<uint64_t>(position - bucketOrigin_) >> bucketShift_, bucket_.size() - 1));
  return {bucket_[b], b + 1 < bucket_.size() ? bucket_[b + 1] : end};
}

const Cue* CueList::Find(int32_t position) const {
  if (cues_.empty()) return nullptr;
  if (!times_.empty()) {
    // The first cue with time >= position - 499 is the first match, if it matches.
    const int64_t earliest = static_cast<int64_t>(position) - static_cast<int64_t>(kPickSpanMs);
    size_t k = 0;
    if (earliest > bucketOrigin_) {
      const auto range = BucketRange(earliest, times_.size());
      k = static_cast<size_t>(
          std::lower_bound(times_.begin() + range.first, times_.begin() + range.second, earliest) -
          times_.begin());
    }
    return k < times_.size() && times_[k] < position ? &cues_[k] : nullptr;
  }
  size_t span = 0;
  if (pick_.size() > 1 && position >= bucketOrigin_) {
    // The last span that starts at or before the position.
    const auto range = BucketRange(position, pick_.size());
    span = static_cast<size_t>(
               std::upper_bound(pick_.begin() + range.first, pick_.begin() + range.second, position,
                                [](int32_t p, const PickSpan& s) { return p < s.start; }) -
               pick_.begin()) -
           1;
  }
  const int32_t cue = pick_[span].cue;
  return cue < 0 ? nullptr : &cues_[static_cast<size_t>(cue)];
}

const Cue* FindCueForPosition(const CueList& cues, int32_t position) {
  return cues.Find(position);
}

const Cue* FindCueForPositionByWalk(const CueList& cues, int32_t position) {
  for (const Cue& cue : cues.Cues()) {
    const uint32_t since = static_cast<uint32_t>(position) - static_cast<uint32_t>(cue.timeMs) - 1u;
    if (since <= kPickSpanMs - 1) return &cue;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// The load

LoadResult LoadTimedTextFile(TimedTextPath path, CueList& cues) {
  cues.Clear();
  TimedTextFile file;
  LoadResult result;
  result.status = ReadTimedTextFile(file, path);
  if (result.status != LoadStatus::ok) return result;
  if (!ParseCueList(file, cues)) {
    cues.Clear();
    if (file.rawByteCount <= 2) {
      result.status = LoadStatus::tooShort;
    } else {
      result.status = LoadStatus::notUtf8;
      result.byteOffset = file.failureOffset;
    }
  }
  return result;
}

}  // namespace vandrel
