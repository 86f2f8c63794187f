#include "vandrel/status/timed_text.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace vandrel {

namespace {

// Positions from 1 to this many ms after a cue's time pick it.
constexpr uint32_t kPickSpanMs = 499;

constexpr size_t kTagCharsExamined = 100;

bool FailDecode(TimedTextFile& file, size_t offset) {
  file.failureOffset = static_cast<int32_t>(offset);
  std::vector<char16_t>().swap(file.decodedText);
  file.decodedLength = 0;
  return false;
}

// Number of continuation bytes a lead byte from 0xC0 up announces: one less than
// its leading one bits (0xC0 announces 1, 0xFF announces 7).
int ContinuationCount(uint8_t lead) {
  int ones = 0;
  while (ones < 8 && (lead & (0x80u >> ones))) ++ones;
  return ones - 1;
}

// True when all eight bytes lie in 0x01..0x7F. Subtracting one from every byte
// sets a top bit only in a NUL byte (and borrows only past one).
bool IsAsciiWithoutNul(uint64_t block) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kTops = 0x8080808080808080u;
  return ((block | (block - kOnes)) & kTops) == 0;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int32_t ReadDecimal(const char16_t* first, const char16_t* last) {
  int32_t value = 0;
  for (; first != last; ++first) value = value * 10 + (*first - u'0');
  return value;
}

}  // namespace

// ---------------------------------------------------------------------------
// Decoding

bool DecodeTimedText(TimedTextFile& file) {
  file.failureOffset = -1;
  if (file.rawByteCount <= 2) return false;

  const uint8_t* bytes = file.rawBytes.data();
  const size_t count = static_cast<size_t>(file.rawByteCount);
  // No sequence gives more UTF-16 units than it has bytes, so count + 1 units
  // hold the text and its terminator; the buffer starts zero-filled.
  file.decodedText.assign(count + 1, 0);
  char16_t* const text = file.decodedText.data();
  char16_t* out = text;
  char16_t* firstNul = nullptr;

  size_t i = 0;
  while (i < count) {
    // Runs of plain ASCII without NUL go eight bytes at a time.
    for (uint64_t block; count - i >= 8; i += 8, out += 8) {
      std::memcpy(&block, bytes + i, 8);
      if (!IsAsciiWithoutNul(block)) break;
      for (int k = 0; k < 8; ++k) out[k] = bytes[i + k];
    }
    if (i == count) break;
    const uint8_t lead = bytes[i];
    if (lead < 0x80) {
      if (lead == 0 && !firstNul) firstNul = out;
      *out++ = lead;
      ++i;
      continue;
    }
    if (lead < 0xC0) return FailDecode(file, i);  // continuation byte with no lead
    const int extra = ContinuationCount(lead);
    if (count - i - 1 < static_cast<size_t>(extra)) return FailDecode(file, i);
    uint64_t value = lead & (0x7Fu >> (extra + 1));
    for (int k = 1; k <= extra; ++k) {
      const uint8_t next = bytes[i + k];
      if ((next & 0xC0) != 0x80) return FailDecode(file, i);
      value = (value << 6) | (next & 0x3F);
    }
    if (value > 0x10FFFF) return FailDecode(file, i);
    if (value >= 0x10000) {
      value -= 0x10000;
      *out++ = static_cast<char16_t>(0xD800 + (value >> 10));
      *out++ = static_cast<char16_t>(0xDC00 + (value & 0x3FF));
    } else {
      if (value == 0 && !firstNul) firstNul = out;
      *out++ = static_cast<char16_t>(value);
    }
    i += 1 + extra;
  }

  file.decodedLength = static_cast<int32_t>(out - text);
  // The stored text ends at its first NUL: nothing after it may form a tag or a line.
  if (firstNul) std::fill(firstNul, out, u'\0');

  std::vector<uint8_t>().swap(file.rawBytes);
  return true;
}

// ---------------------------------------------------------------------------
// Time tags

bool ParseTimeTag(const char16_t* first, size_t count, int32_t& timeMs) {
  char16_t tag[kTagCharsExamined];
  size_t length = 0;
  for (size_t i = 0; i < std::min(count, kTagCharsExamined); ++i) {
    if (first[i] != u' ') tag[length++] = first[i];
  }
  if (length == 0) return false;

  size_t minus = 0, colons = 0, dots = 0, colon = 0, dot = 0;
  for (size_t i = 0; i < length; ++i) {
    const char16_t c = tag[i];
    if (c == u'-') {
      ++minus;
      if (i != 0) return false;
    } else if (c == u':') {
      ++colons;
      colon = i;
    } else if (c == u'.') {
      ++dots;
      dot = i;
    } else if (!IsDigit(c)) {
      return false;
    }
  }
  if (minus > 1 || colons != 1 || dots > 1) return false;

  const char16_t* minutesFirst = tag + minus;
  const char16_t* minutesLast = tag + colon;
  const char16_t* secondsFirst = tag + colon + 1;
  const char16_t* secondsLast = dots ? tag + dot : tag + length;
  const char16_t* fractionFirst = dots ? tag + dot + 1 : tag + length;
  const char16_t* fractionLast = tag + length;

  if (dots && dot < colon) return false;
  const ptrdiff_t minuteDigits = minutesLast - minutesFirst;
  const ptrdiff_t secondDigits = secondsLast - secondsFirst;
  if (minuteDigits < 1 || minuteDigits > 4) return false;
  if (secondDigits < 1 || secondDigits > 2) return false;
  if (secondDigits == 2 && secondsFirst[0] > u'5') return false;

  int32_t fractionMs = 0;
  const ptrdiff_t fractionDigits = fractionLast - fractionFirst;
  if (fractionDigits == 1) fractionMs = ReadDecimal(fractionFirst, fractionLast) * 100;
  if (fractionDigits == 2) fractionMs = ReadDecimal(fractionFirst, fractionLast) * 10;
  if (fractionDigits >= 3) fractionMs = ReadDecimal(fractionFirst, fractionFirst + 3);

  const int32_t seconds = ReadDecimal(minutesFirst, minutesLast) * 60 +
                          ReadDecimal(secondsFirst, secondsLast);
  const int32_t magnitude = seconds * 1000 + fractionMs;
  timeMs = minus ? -magnitude : magnitude;
  return true;
}

// ---------------------------------------------------------------------------
// Scanning

bool ParseCueList(TimedTextFile& file, CueList& cues) {
  if (!DecodeTimedText(file)) return false;

  const char16_t* text = file.decodedText.data();
  const size_t length = static_cast<size_t>(file.decodedLength);
  bool open = false;
  size_t start = 0;  // the "[" that opened the bracket
  size_t end = 0;    // the last "]" that closed one
  size_t i = 0;
  // Every unit after the first NUL reads as NUL and does nothing.
  for (; i < length && text[i] != u'\0'; ++i) {
    if (text[i] == u'[') {
      if (open) continue;
      open = true;
      start = i;
      if (!cues.IsEmpty() && i - end > 1) cues.HandOutLine(text + end + 1, text + i);
    } else if (text[i] == u']') {
      if (!open) continue;
      open = false;
      end = i;
      const size_t count = i - start - 1;
      int32_t timeMs = 0;
      if (count >= 3 && ParseTimeTag(text + start + 1, count, timeMs)) {
        cues.AppendWaiting(timeMs);
      }
    }
  }
  // The text after the last "]" is the last tag group's line, handed out as a
  // following "[" would hand it out.
  if (!open && !cues.IsEmpty() && i - end > 1) cues.HandOutLine(text + end + 1, text + i);

  // The lines point into the decoded text, which becomes the list's line pool
  // (one block kept instead of one per line).
  if (!cues.IsEmpty()) cues.linePool_ = std::move(file.decodedText);
  std::vector<char16_t>().swap(file.decodedText);
  cues.BuildPickTable();
  return true;
}

void CueList::AppendWaiting(int32_t timeMs) { cues_.push_back(Cue{timeMs, {}}); }

void CueList::HandOutLine(const char16_t* first, const char16_t* last) {
  if (firstWaiting_ == cues_.size()) return;
  const char16_t* cut = std::find_if(first, last, [](char16_t c) {
    return c == u'\r' || c == u'\n';
  });
  if (cut == first) return;
  const std::u16string_view line(first, static_cast<size_t>(cut - first));
  for (size_t k = firstWaiting_; k < cues_.size(); ++k) cues_[k].line = line;
  firstWaiting_ = cues_.size();
}

// Copies the lines the cues point to into the pool, back to back, and points the
// cues there. Neighbouring cues that point to the same characters share one copy.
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
  linePool_.resize(total);
  char16_t* next = linePool_.data();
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
// The cue list and its pick table

void CueList::Clear() {
  std::vector<Cue>().swap(cues_);
  std::vector<char16_t>().swap(linePool_);
  std::vector<PickSpan>().swap(pick_);
  std::vector<uint32_t>().swap(bucket_);
  firstWaiting_ = 0;
}

void CueList::Assign(std::vector<Cue> cues) {
  Clear();
  cues_ = std::move(cues);
  firstWaiting_ = cues_.size();
  PoolLines();
  BuildPickTable();
}

// A cue's time T is picked by the positions T+1 .. T+499. All these spans have
// the same width, so, with the cues ordered by time, the cues whose span holds a
// position form one contiguous run that only slides forward as the position
// grows; its lowest list index is kept in a monotonic queue. The pick changes
// only where some span begins or ends, so the table holds at most one entry per
// span edge. A span that runs past INT32_MAX wraps to INT32_MIN; such a cue also
// enters the sweep shifted down by 2^32, which covers the wrapped part.
void CueList::BuildPickTable() {
  pick_.clear();
  bucket_.clear();
  if (cues_.empty()) return;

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
  BuildBuckets();
}

// About one bucket per span, over the positions from the first span edge to the last.
void CueList::BuildBuckets() {
  if (pick_.size() < 2) return;
  const int64_t first = pick_[1].start;
  const int64_t range = static_cast<int64_t>(pick_.back().start) - first;
  bucketShift_ = 0;
  while ((range >> bucketShift_) >= static_cast<int64_t>(pick_.size())) ++bucketShift_;
  bucket_.resize(static_cast<size_t>(range >> bucketShift_) + 1);
  size_t span = 1;
  for (size_t b = 0; b < bucket_.size(); ++b) {
    const int64_t bucketFirst = first + (static_cast<int64_t>(b) << bucketShift_);
    while (span + 1 < pick_.size() && pick_[span + 1].start <= bucketFirst) ++span;
    bucket_[b] = static_cast<uint32_t>(span);
  }
}

const Cue* CueList::Find(int32_t position) const {
  if (pick_.empty()) return nullptr;
  size_t span = 0;
  if (pick_.size() > 1 && position >= pick_[1].start) {
    const uint64_t offset = static_cast<uint64_t>(static_cast<int64_t>(position) - pick_[1].start);
    const size_t b = std::min<uint64_t>(offset >> bucketShift_, bucket_.size() - 1);
    const size_t last = b + 1 < bucket_.size() ? bucket_[b + 1] : pick_.size() - 1;
    const auto after = std::upper_bound(
        pick_.begin() + bucket_[b] + 1, pick_.begin() + last + 1, position,
        [](int32_t p, const PickSpan& s) { return p < s.start; });
    span = static_cast<size_t>(after - pick_.begin()) - 1;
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
