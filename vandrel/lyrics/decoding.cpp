// Decoding a timed text file: its bytes, in UTF-8, UTF-16 or a legacy encoding
// (GBK/GB18030, Big5, Shift-JIS), become UTF-16 text.
#include "vandrel/lyrics/decoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "vandrel/lyrics/timed_text.h"

namespace vandrel {

namespace {

// Reads the UTF-8 sequence that starts at bytes[at], a byte of 0x80 or above: sets
// `value` and returns the sequence's length, or 0 when it cannot be decoded. A
// lead byte announces one continuation byte less than its leading one bits (up to
// seven); overlong forms and surrogates decode, values above U+10FFFF do not.
size_t ReadLongSequence(const uint8_t *bytes, size_t at, size_t count, uint32_t &value) {
    const uint8_t lead = bytes[at];
    if (lead < 0xC0) return 0;  // a continuation byte with no lead
    int extra = 0;
    while (extra < 7 && (lead & (0x40u >> extra))) ++extra;
    if (count - at - 1 < static_cast<size_t>(extra)) return 0;
    uint64_t decoded = lead & (0x3Fu >> extra);
    for (int k = 1; k <= extra; ++k) {
        const uint8_t next = bytes[at + k];
        if ((next & 0xC0) != 0x80) return 0;
        decoded = (decoded << 6) | (next & 0x3F);
    }
    if (decoded > 0x10FFFF) return 0;
    value = static_cast<uint32_t>(decoded);
    return static_cast<size_t>(1 + extra);
}

// The same, the three-byte form (most Chinese text) read first.
inline size_t ReadSequence(const uint8_t *bytes, size_t at, size_t count, uint32_t &value) {
    const uint8_t lead = bytes[at];
    if ((lead & 0xF0) == 0xE0 && count - at >= 3 && (bytes[at + 1] & 0xC0) == 0x80 && (bytes[at + 2] & 0xC0) == 0x80) {
        value = (uint32_t{lead & 0x0Fu} << 12) | ((bytes[at + 1] & 0x3Fu) << 6) | (bytes[at + 2] & 0x3Fu);
        return 3;
    }
    return ReadLongSequence(bytes, at, count, value);
}

// Nothing after the first NUL may form a tag or a line.
void EndAtFirstNul(TextBuffer &text) {
    text.SetSize(static_cast<size_t>(std::find(text.Data(), text.Data() + text.Size(), u'\0') - text.Data()));
}

// True when all eight bytes lie in 0x01..0x7F: subtracting one from every byte
// sets a top bit only in a NUL byte (and borrows only past one).
bool IsAsciiWithoutNul(uint64_t block) {
    constexpr uint64_t kOnes = 0x0101010101010101u, kTops = 0x8080808080808080u;
    return ((block | (block - kOnes)) & kTops) == 0;
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "ASCII is widened into UTF-16 units of a little-endian machine"
#endif
// Four bytes of ASCII as four UTF-16 units, in the machine's (little-endian) order.
uint64_t Widened(uint32_t bytes) {
    uint64_t units = bytes;
    units = (units | units << 16) & 0x0000FFFF0000FFFFu;
    return (units | units << 8) & 0x00FF00FF00FF00FFu;
}

// Reads `count` bytes of UTF-8 and, with kWrite, writes their units at `out`, which
// may lie below the bytes in the same storage: a unit is written after the bytes it
// comes from are read, and no further than them. Returns the offset of the first
// byte that cannot be decoded, or SIZE_MAX; sets how many units the bytes give and
// where the first NUL lies among them (SIZE_MAX: none).
template <bool kWrite>
size_t ReadUtf8(const uint8_t *bytes, size_t count, char16_t *out, size_t &units, size_t &firstNul) {
    size_t k = 0;
    firstNul = SIZE_MAX;
    for (size_t i = 0; i < count;) {
        // Plain ASCII, most of most lyrics, eight bytes at a time.
        uint64_t block;
        if (count - i >= 8 && (std::memcpy(&block, bytes + i, 8), IsAsciiWithoutNul(block))) {
            if (kWrite) {
                const uint64_t wide[2] = {Widened(static_cast<uint32_t>(block)),
                                          Widened(static_cast<uint32_t>(block >> 32))};
                std::memcpy(out + k, wide, sizeof wide);
            }
            k += 8;
            i += 8;
            continue;
        }
        uint32_t value = bytes[i];
        const size_t length = value < 0x80 ? 1 : ReadSequence(bytes, i, count, value);
        if (length == 0) return i;
        if (value == 0 && firstNul == SIZE_MAX) firstNul = k;
        if (value < 0x10000) {
            if (kWrite) out[k] = static_cast<char16_t>(value);
            ++k;
        } else {
            if (kWrite) {
                out[k] = static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
                out[k + 1] = static_cast<char16_t>(0xDC00 + (value & 0x3FF));
            }
            k += 2;
        }
        i += length;
    }
    units = k;
    return SIZE_MAX;
}

// UTF-8. Without the mark the bytes are checked first, so that bytes that are not
// UTF-8 stay whole for the legacy encoding; behind it they are UTF-8 or nothing.
bool DecodeUtf8(TimedTextFile &file) {
    size_t units = 0, firstNul = SIZE_MAX;
    size_t failure =
        file.byteOrderMark ? SIZE_MAX : ReadUtf8<false>(file.Bytes(), file.byteCount, nullptr, units, firstNul);
    if (failure == SIZE_MAX) failure = ReadUtf8<true>(file.Bytes(), file.byteCount, file.text.Data(), units, firstNul);
    if (failure != SIZE_MAX) {
        file.failureOffset = static_cast<int32_t>(failure);
        return false;
    }
    file.text.SetSize(std::min(units, firstNul));
    return true;
}

// UTF-16 in either byte order, the byte order mark (if any) decoded as U+FEFF like
// any other unit. A surrogate without its partner, or a byte left over at the end,
// refuses the text at the offset of its first byte.
bool DecodeUtf16(TimedTextFile &file, bool bigEndian) {
    const uint8_t *bytes = file.Bytes();
    const size_t units = file.byteCount / 2;
    char16_t *const text = file.text.Data();
    const int high = bigEndian ? 0 : 1;
    for (size_t k = 0; k < units; ++k) {
        text[k] = static_cast<char16_t>((bytes[2 * k + high] << 8) | bytes[2 * k + 1 - high]);
    }
    for (size_t k = 0; k < units; ++k) {
        const char16_t unit = text[k];
        if (unit < 0xD800 || unit >= 0xE000) continue;
        if (unit >= 0xDC00 || k + 1 == units || text[k + 1] < 0xDC00 || text[k + 1] >= 0xE000) {
            file.failureOffset = static_cast<int32_t>(2 * k);
            return false;
        }
        ++k;  // a high surrogate and its low one
    }
    if (file.byteCount % 2) {
        file.failureOffset = static_cast<int32_t>(file.byteCount - 1);
        return false;
    }
    file.text.SetSize(units);
    EndAtFirstNul(file.text);
    return true;
}

// The file's legacy encoding, converted from a copy of the bytes back into the room
// (the converter takes no overlapping storage).
bool DecodeLegacy(TimedTextFile &file) {
    const size_t count = file.byteCount;
    const std::vector<uint8_t> bytes(file.Bytes(), file.Bytes() + count);
    // A character takes one to four bytes (GB18030; Big5 and Shift-JIS one or two)
    // and one or two units, never more units than bytes.
    size_t written = 0;
    if (!ConvertLegacyText(file.legacyEncoding, bytes.data(), count, file.text.Data(), count, written)) return false;
    file.text.SetSize(written);
    EndAtFirstNul(file.text);
    file.encoding = TextEncodingOf(file.legacyEncoding);
    return true;
}

// What the first bytes announce (at least 3 bytes): UTF-16 in one byte order by a
// byte order mark or by "[" in UTF-16, or else UTF-8, and whether a byte order
// mark (of UTF-16 or of UTF-8) is there.
TextEncoding AnnouncedEncoding(const uint8_t *bytes, bool &byteOrderMark) {
    byteOrderMark = true;
    if (bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) return TextEncoding::utf8;
    if (bytes[0] == 0xFF && bytes[1] == 0xFE) return TextEncoding::utf16le;
    if (bytes[0] == 0xFE && bytes[1] == 0xFF) return TextEncoding::utf16be;
    byteOrderMark = false;
    if (bytes[0] == '[' && bytes[1] == 0) return TextEncoding::utf16le;
    if (bytes[0] == 0 && bytes[1] == '[') return TextEncoding::utf16be;
    return TextEncoding::utf8;
}

}  // namespace

bool DecodeTimedText(TimedTextFile &file) {
    file.failureOffset = -1;
    if (file.byteCount <= 2) {
        file.byteCount = 0;
        file.text = TextBuffer();
        return false;
    }

    file.encoding = AnnouncedEncoding(file.Bytes(), file.byteOrderMark);
    bool decoded = false;
    if (file.encoding == TextEncoding::utf8) {
        // Bytes without a mark that are not UTF-8 may be in the legacy encoding; when
        // they are not either, the load fails where UTF-8 decoding stopped. The UTF-8
        // mark decides: such a file is UTF-8 or nothing.
        decoded = DecodeUtf8(file) || (!file.byteOrderMark && DecodeLegacy(file));
        if (decoded) file.failureOffset = -1;
    } else {
        decoded = DecodeUtf16(file, file.encoding == TextEncoding::utf16be);
    }
    file.byteCount = 0;
    if (!decoded) {
        file.text = TextBuffer();
        return false;
    }
    // The room for the bytes goes when the text needs at most half of it.
    file.text.Fit();
    return true;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace vandrel
