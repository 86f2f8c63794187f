// Time tags: the content between "[" and "]" (or "<" and ">") read as a time in
// milliseconds, and word-time tags removed from a line.
#include <algorithm>

#include "vandrel/lyrics/timed_text.h"

namespace vandrel {

namespace {

// At most this many characters of a tag's content are judged.
constexpr size_t kTagCharsExamined = 100;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int32_t ReadDecimal(const char16_t *first, const char16_t *last) {
    int32_t value = 0;
    for (; first != last; ++first) value = value * 10 + (*first - u'0');
    return value;
}

}  // namespace

// "[-]m:s[.f]" with spaces anywhere: 1 to 4 digits of minutes, 1 or 2 of seconds
// (below 60 when two), any digits of fraction, of which the first three count.
bool ParseTimeTag(const char16_t *first, size_t count, int32_t &timeMs) {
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

    const char16_t *minutesFirst = tag + minus;
    const char16_t *minutesLast = tag + colon;
    const char16_t *secondsFirst = tag + colon + 1;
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
    if (fractionDigits == 1) fractionMs = ReadDecimal(fractionFirst, fractionLast) * 100;
    if (fractionDigits == 2) fractionMs = ReadDecimal(fractionFirst, fractionLast) * 10;
    if (fractionDigits >= 3) fractionMs = ReadDecimal(fractionFirst, fractionFirst + 3);

    const int32_t seconds = ReadDecimal(minutesFirst, minutesLast) * 60 + ReadDecimal(secondsFirst, secondsLast);
    const int32_t magnitude = seconds * 1000 + fractionMs;
    timeMs = minus ? -magnitude : magnitude;
    return true;
}

size_t RemoveWordTimeTags(char16_t *line, size_t length) {
    // The next ">" at or after the reading point; found again only once the reading
    // passes it, so that a line of many "<" is read in linear time.
    size_t close = 0;
    // The end of the word-time tag at line[at], or 0 when none starts there.
    const auto tagEnd = [&](size_t at) -> size_t {
        if (line[at] != u'<') return 0;
        if (close <= at) close = static_cast<size_t>(std::find(line + at + 1, line + length, u'>') - line);
        int32_t timeMs = 0;
        const size_t count = close - at - 1;
        return close != length && count >= 3 && ParseTimeTag(line + at + 1, count, timeMs) ? close + 1 : 0;
    };
    size_t to = 0;
    for (size_t from = 0; from < length;) {
        // A run of spaces and word-time tags.
        const size_t run = from;
        bool space = false, tag = false;
        for (size_t end = 0; from < length;) {
            if (line[from] == u' ') {
                space = true;
                ++from;
            } else if ((end = tagEnd(from)) != 0) {
                tag = true;
                from = end;
            } else {
                break;
            }
        }
        if (from == run) {
            line[to++] = line[from++];
        } else if (!tag) {
            if (to != run) std::copy(line + run, line + from, line + to);
            to += from - run;
        } else if (space && run != 0 && from != length) {
            line[to++] = u' ';
        }
    }
    return to;
}

}  // namespace vandrel
