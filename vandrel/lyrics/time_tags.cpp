// Time tags: the content between "[" and "]" read as a time in milliseconds.
#include "vandrel/lyrics/timed_text.h"

#include <algorithm>

#include "vandrel/lyrics/time_tags.h"

namespace vandrel {

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Checks nothing: the caller passes digits only, and few enough to fit, four at most. An empty
// range gives 0.
int32_t ReadDecimal(const char16_t *first, const char16_t *last) {
    int32_t value = 0;
    for (; first != last; ++first) value = value * 10 + (*first - u'0');
    return value;
}

// Works on UTF-16 units, or on bytes when the content is plain ASCII.
template <typename Char>
bool ParseTimeTagOf(const Char *first, size_t count, int32_t &timeMs) {
    char16_t tag[kTagCharsExamined];
    size_t length = 0;
    // The limit counts characters before spaces are dropped, so spaces use it up: "00:01.00" and
    // 92 spaces still read as 1000 whatever follows. It also keeps writes inside `tag`.
    for (size_t i = 0; i < std::min(count, kTagCharsExamined); ++i) {
        if (first[i] != u' ') tag[length++] = first[i];
    }
    if (length == 0) return false;

    size_t minus = 0, colons = 0, dots = 0, colon = 0, dot = 0;
    for (size_t i = 0; i < length; ++i) {
        const char16_t c = tag[i];
        if (c == u'-') {
            ++minus;
            // A "-" passes only in front, so `minus` ends as 0 or 1 and serves below as the offset
            // of the first minute digit.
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

    const char16_t *minutesFirst = tag + minus;
    const char16_t *minutesLast = tag + colon;
    const char16_t *secondsFirst = tag + colon + 1;
    // Without a ".", the seconds run to the end and the fraction is an empty range, which leaves 0
    // ms.
    const char16_t *secondsLast = dots ? tag + dot : tag + length;
    const char16_t *fractionFirst = dots ? tag + dot + 1 : tag + length;
    const char16_t *fractionLast = tag + length;

    if (dots && dot < colon) return false;
    const ptrdiff_t minuteDigits = minutesLast - minutesFirst;
    const ptrdiff_t secondDigits = secondsLast - secondsFirst;
    if (minuteDigits < 1 || minuteDigits > 4) return false;
    if (secondDigits < 1 || secondDigits > 2) return false;
    if (secondDigits == 2 && secondsFirst[0] > u'5') return false;

    int32_t fractionMs = 0;
    const ptrdiff_t fractionDigits = fractionLast - fractionFirst;
    // The digit count sets the scale: "3" gives 300 and "34" gives 340, while "3456" is cut to
    // 345, not rounded.
    if (fractionDigits == 1) fractionMs = ReadDecimal(fractionFirst, fractionLast) * 100;
    if (fractionDigits == 2) fractionMs = ReadDecimal(fractionFirst, fractionLast) * 10;
    if (fractionDigits >= 3) fractionMs = ReadDecimal(fractionFirst, fractionFirst + 3);

    const int32_t seconds = ReadDecimal(minutesFirst, minutesLast) * 60 + ReadDecimal(secondsFirst, secondsLast);
    // Four minute digits keep this within int32_t: 9999:59.999 gives 599999 seconds and 599999999
    // ms. Five could overflow.
    const int32_t magnitude = seconds * 1000 + fractionMs;
    timeMs = minus ? -magnitude : magnitude;
    return true;
}

}  // namespace

bool ParseTimeTag(const char16_t *first, size_t count, int32_t &timeMs) { return ParseTimeTagOf(first, count, timeMs); }

bool ParseTimeTag(const uint8_t *first, size_t count, int32_t &timeMs) { return ParseTimeTagOf(first, count, timeMs); }

namespace {

// `to` never passes `from`, so copying in place overwrites only units already read. With no "<"
// the length comes back unchanged.
template <typename Unit>
size_t RemoveWordTimeTagsOf(Unit *line, size_t length) {
    Unit *const end = line + length;
    Unit *from = std::find(line, end, Unit{'<'});
    Unit *to = from;
    // The next ">" at or after the reading point; found again only once the reading
    // passes it, so that a line of many "<" is read in linear time.
    Unit *close = line;
    while (from != end) {
        if (*from == Unit{'<'}) {
            // For "<<1:02>" the first "<" finds the ">", but "<1:02" is no time, so it stays; the
            // second reuses that ">" and its tag goes, leaving "<". When none is found, `close`
            // stays at `end` and no later "<" searches again.
            if (close <= from) close = std::find(from + 1, end, Unit{'>'});
            const size_t count = static_cast<size_t>(close - from - 1);
            int32_t timeMs = 0;
            if (close != end && count >= 3 && ParseTimeTag(from + 1, count, timeMs)) {
                from = close + 1;
                continue;
            }
        }
        *to++ = *from++;
    }
    return static_cast<size_t>(to - line);
}

}  // namespace

size_t RemoveWordTimeTags(char16_t *line, size_t length) { return RemoveWordTimeTagsOf(line, length); }

size_t RemoveWordTimeTags(uint8_t *line, size_t length) { return RemoveWordTimeTagsOf(line, length); }

}  // namespace vandrel
