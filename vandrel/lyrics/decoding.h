// Reading UTF-8 sequences and writing them as UTF-16: what decoding shares with the
// one-pass scan, which decodes as it goes. Internal to the timed text library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vandrel {

// Number of continuation bytes a lead byte from 0xC0 up announces: one less than
// its leading one bits (0xC0 announces 1, 0xFF announces 7).
inline int ContinuationCount(uint8_t lead) {
    int ones = 0;
    while (ones < 8 && (lead & (0x80u >> ones))) ++ones;
    return ones - 1;
}

// The general form of ReadSequence: any lead byte, up to seven continuation bytes.
inline size_t ReadLongSequence(const uint8_t *bytes, size_t at, size_t count, uint32_t &value) {
    const uint8_t lead = bytes[at];
    if (lead < 0xC0) return 0;  // continuation byte with no lead
    const int extra = ContinuationCount(lead);
    if (count - at - 1 < static_cast<size_t>(extra)) return 0;
    uint64_t decoded = lead & (0x7Fu >> (extra + 1));
    for (int k = 1; k <= extra; ++k) {
        const uint8_t next = bytes[at + k];
        if ((next & 0xC0) != 0x80) return 0;
        decoded = (decoded << 6) | (next & 0x3F);
    }
    if (decoded > 0x10FFFF) return 0;
    value = static_cast<uint32_t>(decoded);
    return static_cast<size_t>(1 + extra);
}

// Reads the sequence that starts at bytes[at], a byte of 0x80 or above: sets
// `value` and returns the sequence's length, or 0 when it cannot be decoded.
// The two- and three-byte forms, which make up nearly all text, are read here.
inline size_t ReadSequence(const uint8_t *bytes, size_t at, size_t count, uint32_t &value) {
    const uint8_t lead = bytes[at];
    const size_t left = count - at;
    if (lead >= 0xE0 && lead < 0xF0 && left >= 3 && (bytes[at + 1] & 0xC0) == 0x80 && (bytes[at + 2] & 0xC0) == 0x80) {
        value = (static_cast<uint32_t>(lead & 0x0F) << 12) | ((bytes[at + 1] & 0x3Fu) << 6) | (bytes[at + 2] & 0x3Fu);
        return 3;
    }
    if (lead >= 0xC0 && lead < 0xE0 && left >= 2 && (bytes[at + 1] & 0xC0) == 0x80) {
        value = (static_cast<uint32_t>(lead & 0x1F) << 6) | (bytes[at + 1] & 0x3Fu);
        return 2;
    }
    return ReadLongSequence(bytes, at, count, value);
}

// Writes `value` as one UTF-16 unit or a surrogate pair.
inline char16_t *PutUnits(uint32_t value, char16_t *out) {
    if (value < 0x10000) {
        *out++ = static_cast<char16_t>(value);
    } else {
        value -= 0x10000;
        *out++ = static_cast<char16_t>(0xD800 + (value >> 10));
        *out++ = static_cast<char16_t>(0xDC00 + (value & 0x3FF));
    }
    return out;
}

// Decodes bytes that the scan has already checked, writing at most `room` units
// (a surrogate pair that does not fit is cut after its first unit). Returns the
// end of what was written.
char16_t *DecodeChecked(const uint8_t *first, const uint8_t *last, char16_t *out, size_t room);

}  // namespace vandrel
