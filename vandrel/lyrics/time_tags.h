// Time tags as the one-pass scan reads them, straight from the bytes of plain
// ASCII content. Internal to the timed text library; ParseTimeTag for UTF-16
// content is declared in timed_text.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vandrel {

// At most this many characters of a tag's content are judged.
constexpr size_t kTagCharsExamined = 100;

// The usual tag content, 1 to 4 digits of minutes, ":", two digits of seconds,
// "." and 1 to 3 digits of fraction (as in "01:02.34"), read directly: true with
// `timeMs` set when the content has that form. ParseTimeTag gives the same for
// it, and judges every other content.
// Inline: the scan calls it for every tag. Reads bytes of UTF-8 or UTF-16 units.
template <typename Char>
inline bool ReadUsualTimeTag(const Char *c, size_t count, int32_t &timeMs) {
    const auto digit = [c](size_t k) { return c[k] >= '0' && c[k] <= '9'; };
    if (count >= 7 && count <= 10 && c[count - 6] == ':' && c[count - 3] == '.') {
        // Two digits of fraction, what nearly every file has: the seconds and the
        // fraction at fixed places from the end, read with no branch a digit.
        const auto value = [c](size_t k) { return static_cast<uint32_t>(c[k]) - uint32_t{'0'}; };
        const size_t colon = count - 6;
        uint32_t minutes = 0;
        bool digits = true;
        for (size_t k = 0; k < colon; ++k) {
            digits &= value(k) < 10;
            minutes = minutes * 10 + value(k);
        }
        const uint32_t s1 = value(colon + 1), s2 = value(colon + 2), f1 = value(colon + 4), f2 = value(colon + 5);
        if (!(digits & (s1 < 6) & (s2 < 10) & (f1 < 10) & (f2 < 10))) return false;
        timeMs = static_cast<int32_t>((minutes * 60 + s1 * 10 + s2) * 1000 + (f1 * 10 + f2) * 10);
        return true;
    }
    if (count < 6 || count > 11) return false;
    // The minutes end at the ":", which the rest follows at fixed places.
    size_t colon = 1;
    while (colon < 5 && c[colon] != ':') ++colon;
    if (colon == 5 || count - colon < 5 || count - colon > 7) return false;
    int32_t minutes = 0;
    for (size_t k = 0; k < colon; ++k) {
        if (!digit(k)) return false;
        minutes = minutes * 10 + (c[k] - '0');
    }
    if (!digit(colon + 1) || c[colon + 1] > '5' || !digit(colon + 2) || c[colon + 3] != '.') return false;
    const int32_t seconds = (c[colon + 1] - '0') * 10 + (c[colon + 2] - '0');
    int32_t fraction = 0;
    for (size_t k = colon + 4; k < count; ++k) {
        if (!digit(k)) return false;
        fraction = fraction * 10 + (c[k] - '0');
    }
    static const int32_t kScale[] = {0, 100, 10, 1};
    timeMs = (minutes * 60 + seconds) * 1000 + fraction * kScale[count - colon - 4];
    return true;
}

// ParseTimeTag for content that is plain ASCII, read from its bytes.
bool ParseTimeTag(const uint8_t *first, size_t count, int32_t &timeMs);

// Removes the word-time tags from the `length` units of a line, in place, and
// returns the length that is left. Left to right, at each "<": when a ">" follows
// and ParseTimeTag accepts the (at least 3) characters between them, the "<", they
// and the ">" go, and the reading goes on after the ">"; otherwise the "<" stays
// and the reading goes on after it. Any other "<...>" stays as text.
size_t RemoveWordTimeTags(char16_t *line, size_t length);
// The same for a line kept a byte a unit.
size_t RemoveWordTimeTags(uint8_t *line, size_t length);

}  // namespace vandrel
