// Time tags: the content between "[" and "]" (or "<" and ">") read as a time in
// milliseconds, and word-time tags removed from a line.
#include <algorithm>

#include "vandrel/lyrics/timed_text.h"

namespace vandrel {

namespace {

// At most this many characters of a tag's content are judged.
constexpr size_t kTagCharsExamined = 100;

}  // namespace

bool ParseOffsetTag(const char16_t *first, size_t count, int32_t &offsetMs) {
    static constexpr char16_t kName[] = u"offset:";
    constexpr size_t kNameChars = 7;
    if (count <= kNameChars) return false;
    for (size_t k = 0; k < kNameChars; ++k) {
        const char16_t c = first[k] >= u'A' && first[k] <= u'Z' ? first[k] - u'A' + u'a' : first[k];
        if (c != kName[k]) return false;
    }
    size_t k = kNameChars;
    while (k < count && first[k] == u' ') ++k;
    const bool negative = k < count && first[k] == u'-';
    if (k < count && (first[k] == u'-' || first[k] == u'+')) ++k;
    int32_t value = 0;
    size_t digits = 0;
    for (; k < count && first[k] >= u'0' && first[k] <= u'9'; ++k) {
        if (++digits > 9) return false;
        value = value * 10 + (first[k] - u'0');
    }
    while (k < count && first[k] == u' ') ++k;
    if (digits == 0 || k != count) return false;
    offsetMs = negative ? -value : value;
    return true;
}

// "[-]m:s[.f]" with spaces anywhere: 1 to 4 digits of minutes, 1 or 2 of seconds
// (below 60 when two), any digits of fraction, of which the first three count. Read
// in one pass, since the scan reads every bracket.
bool ParseTimeTag(const char16_t *first, size_t count, int32_t &timeMs) {
    // The form nearly every file has, "m:ss.xx" with 1 to 4 digits of minutes, read
    // at its places from the end.
    const auto digit = [first](size_t k) { return static_cast<uint32_t>(first[k]) - uint32_t{u'0'}; };
    if (count >= 7 && count <= 10 && first[count - 6] == u':' && first[count - 3] == u'.') {
        uint32_t minutes = 0;
        bool digits = true;
        for (size_t k = 0; k + 6 < count; ++k) {
            digits &= digit(k) < 10;
            minutes = minutes * 10 + digit(k);
        }
        if (digits && digit(count - 5) < 6 && digit(count - 4) < 10 && digit(count - 2) < 10 && digit(count - 1) < 10) {
            timeMs = static_cast<int32_t>((minutes * 60 + digit(count - 5) * 10 + digit(count - 4)) * 1000 +
                                          (digit(count - 2) * 10 + digit(count - 1)) * 10);
            return true;
        }
    }
    enum Part { kStart, kMinutes, kSeconds, kFraction } part = kStart;
    bool negative = false;
    int minuteDigits = 0, secondDigits = 0, fractionDigits = 0, firstSecondDigit = 0;
    int32_t minutes = 0, seconds = 0, fraction = 0;
    for (size_t i = 0; i < std::min(count, kTagCharsExamined); ++i) {
        const char16_t c = first[i];
        if (c == u' ') continue;
        if (c == u'-') {
            if (part != kStart) return false;  // a sign comes first, once
            negative = true;
            part = kMinutes;
        } else if (c == u':') {
            if (part > kMinutes) return false;  // one colon, before any dot
            part = kSeconds;
        } else if (c == u'.') {
            if (part != kSeconds) return false;  // one dot, after the colon
            part = kFraction;
        } else if (c >= u'0' && c <= u'9') {
            const int digit = c - u'0';
            if (part == kStart) part = kMinutes;
            if (part == kMinutes) {
                if (++minuteDigits > 4) return false;
                minutes = minutes * 10 + digit;
            } else if (part == kSeconds) {
                if (++secondDigits > 2) return false;
                if (secondDigits == 1) firstSecondDigit = digit;
                seconds = seconds * 10 + digit;
            } else if (++fractionDigits <= 3) {
                fraction = fraction * 10 + digit;
            }
        } else {
            return false;
        }
    }
    if (part < kSeconds || minuteDigits == 0 || secondDigits == 0) return false;
    if (secondDigits == 2 && firstSecondDigit > 5) return false;
    const int32_t fractionMs = fractionDigits == 1 ? fraction * 100 : fractionDigits == 2 ? fraction * 10 : fraction;
    const int32_t magnitude = (minutes * 60 + seconds) * 1000 + fractionMs;
    timeMs = negative ? -magnitude : magnitude;
    return true;
}

size_t RemoveWordTimeTags(char16_t *line, size_t length, std::vector<WordMark> *marks) {
    // The next ">" at or after the reading point; found again only once the reading
    // passes it, so that a line of many "<" is read in linear time.
    size_t close = 0;
    // The end of the word-time tag at line[at], or 0 when none starts there.
    const auto tagEnd = [&](size_t at, int32_t &timeMs) -> size_t {
        if (line[at] != u'<') return 0;
        if (close <= at) close = static_cast<size_t>(std::find(line + at + 1, line + length, u'>') - line);
        const size_t count = close - at - 1;
        return close != length && count >= 3 && ParseTimeTag(line + at + 1, count, timeMs) ? close + 1 : 0;
    };
    size_t to = 0;
    for (size_t from = 0; from < length;) {
        // A run of spaces and word-time tags.
        const size_t run = from;
        const size_t marked = marks ? marks->size() : 0;
        bool space = false, tag = false;
        for (size_t end = 0; from < length;) {
            int32_t timeMs = 0;
            if (line[from] == u' ') {
                space = true;
                ++from;
            } else if ((end = tagEnd(from, timeMs)) != 0) {
                tag = true;
                from = end;
                if (marks) marks->push_back({0, timeMs});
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
        // The text after the run's tags begins where the run's space (if any) ends.
        if (marks) {
            for (size_t m = marked; m < marks->size(); ++m) (*marks)[m].place = static_cast<uint32_t>(to);
        }
    }
    return to;
}

}  // namespace vandrel
