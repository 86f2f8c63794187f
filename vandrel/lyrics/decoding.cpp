// Decoding a timed text file: its UTF-8 bytes become UTF-16 text.
#include "vandrel/lyrics/timed_text.h"

#include <algorithm>
#include <cstring>

#include "vandrel/lyrics/decoding.h"

namespace vandrel {

namespace {

bool FailDecode(TimedTextFile &file, size_t offset) {
    file.failureOffset = static_cast<int32_t>(offset);
    std::vector<char16_t>().swap(file.decodedText);
    file.decodedLength = 0;
    return false;
}

// True when all eight bytes lie in 0x01..0x7F. Subtracting one from every byte
// sets a top bit only in a NUL byte (and borrows only past one).
bool IsAsciiWithoutNul(uint64_t block) {
    constexpr uint64_t kOnes = 0x0101010101010101u, kTops = 0x8080808080808080u;
    return ((block | (block - kOnes)) & kTops) == 0;
}

}  // namespace

bool DecodeTimedText(TimedTextFile &file) {
    file.failureOffset = -1;
    if (file.rawByteCount <= 2) return false;

    const uint8_t *bytes = file.rawBytes.data();
    const size_t count = static_cast<size_t>(file.rawByteCount);
    // No sequence gives more UTF-16 units than it has bytes, so count + 1 units
    // hold the text and its terminator; the buffer starts zero-filled.
    file.decodedText.assign(count + 1, 0);
    char16_t *const text = file.decodedText.data();
    char16_t *out = text;
    char16_t *firstNul = nullptr;

    size_t i = 0;
    while (i < count) {
        // Runs of plain ASCII without NUL go eight bytes at a time.
        for (uint64_t block; count - i >= 8; i += 8, out += 8) {
            std::memcpy(&block, bytes + i, 8);
            if (!IsAsciiWithoutNul(block)) break;
            for (int k = 0; k < 8; ++k) out[k] = bytes[i + k];
        }
        if (i == count) break;
        if (bytes[i] < 0x80) {
            if (bytes[i] == 0 && !firstNul) firstNul = out;
            *out++ = bytes[i++];
            continue;
        }
        uint32_t value = 0;
        const size_t length = ReadSequence(bytes, i, count, value);
        if (length == 0) return FailDecode(file, i);
        if (value == 0 && !firstNul) firstNul = out;
        out = PutUnits(value, out);
        i += length;
    }

    file.decodedLength = static_cast<int32_t>(out - text);
    // The stored text ends at its first NUL: nothing after it may form a tag or a line.
    if (firstNul) std::fill(firstNul, out, u'\0');

    std::vector<uint8_t>().swap(file.rawBytes);
    return true;
}

char16_t *DecodeChecked(const uint8_t *first, const uint8_t *last, char16_t *out, size_t room) {
    char16_t *const end = out + room;
    while (first != last && out != end) {
        if (*first < 0x80) {
            *out++ = *first++;
            continue;
        }
        uint32_t value = 0;
        first += ReadSequence(first, 0, static_cast<size_t>(last - first), value);
        if (value >= 0x10000 && end - out == 1) {
            *out++ = static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
            break;
        }
        out = PutUnits(value, out);
    }
    return out;
}

}  // namespace vandrel
