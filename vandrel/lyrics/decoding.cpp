// Decoding a timed text file: its bytes, in UTF-8, UTF-16 or GBK/GB18030, become
// UTF-16 text.
#include "vandrel/lyrics/decoding.h"

#include <algorithm>

#include "vandrel/lyrics/timed_text.h"

namespace vandrel {

namespace {

// Reads the UTF-8 sequence that starts at bytes[at], a byte of 0x80 or above: sets
// `value` and returns the sequence's length, or 0 when it cannot be decoded. A
// lead byte announces one continuation byte less than its leading one bits (up to
// seven); overlong forms and surrogates decode, values above U+10FFFF do not.
size_t ReadSequence(const uint8_t *bytes, size_t at, size_t count, uint32_t &value) {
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

bool FailDecode(TimedTextFile &file, size_t offset) {
    file.failureOffset = static_cast<int32_t>(offset);
    std::u16string().swap(file.decodedText);
    return false;
}

// Nothing after the first NUL may form a tag or a line.
void EndAtFirstNul(std::u16string &text) { text.resize(std::min(text.size(), text.find(u'\0'))); }

bool DecodeUtf8(TimedTextFile &file) {
    const uint8_t *bytes = file.rawBytes.data();
    const size_t count = file.rawBytes.size();
    // No sequence gives more UTF-16 units than it has bytes.
    file.decodedText.resize(count);
    char16_t *const text = file.decodedText.data();
    char16_t *out = text;
    for (size_t i = 0; i < count;) {
        if (bytes[i] < 0x80) {
            *out++ = bytes[i++];
            continue;
        }
        uint32_t value = 0;
        const size_t length = ReadSequence(bytes, i, count, value);
        if (length == 0) return FailDecode(file, i);
        if (value < 0x10000) {
            *out++ = static_cast<char16_t>(value);
        } else {
            *out++ = static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + (value & 0x3FF));
        }
        i += length;
    }
    file.decodedText.resize(static_cast<size_t>(out - text));
    return true;
}

// UTF-16 in either byte order, the byte order mark (if any) decoded as U+FEFF like
// any other unit. A surrogate without its partner, or a byte left over at the end,
// refuses the text at the offset of its first byte.
bool DecodeUtf16(TimedTextFile &file, bool bigEndian) {
    const uint8_t *bytes = file.rawBytes.data();
    const size_t units = file.rawBytes.size() / 2;
    file.decodedText.resize(units);
    char16_t *const text = file.decodedText.data();
    const int high = bigEndian ? 0 : 1;
    for (size_t k = 0; k < units; ++k) {
        text[k] = static_cast<char16_t>((bytes[2 * k + high] << 8) | bytes[2 * k + 1 - high]);
    }
    for (size_t k = 0; k < units; ++k) {
        const char16_t unit = text[k];
        if (unit < 0xD800 || unit >= 0xE000) continue;
        if (unit >= 0xDC00 || k + 1 == units || text[k + 1] < 0xDC00 || text[k + 1] >= 0xE000) {
            return FailDecode(file, 2 * k);
        }
        ++k;  // a high surrogate and its low one
    }
    if (file.rawBytes.size() % 2) return FailDecode(file, file.rawBytes.size() - 1);
    return true;
}

bool DecodeLegacyChinese(TimedTextFile &file) {
    const size_t count = file.rawBytes.size();
    // A character takes one to four bytes and one or two units, never more units
    // than bytes.
    file.decodedText.resize(count);
    size_t written = 0;
    if (!ConvertLegacyChinese(file.rawBytes.data(), count, file.decodedText.data(), count, written)) {
        std::u16string().swap(file.decodedText);
        return false;
    }
    file.decodedText.resize(written);
    file.encoding = TextEncoding::legacyChinese;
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
    if (file.rawBytes.size() <= 2) return false;

    file.encoding = AnnouncedEncoding(file.rawBytes.data(), file.byteOrderMark);
    bool decoded = false;
    if (file.encoding == TextEncoding::utf8) {
        decoded = DecodeUtf8(file);
        // Bytes without a mark that are not UTF-8 may be GBK/GB18030; when they are
        // not either, the load fails where UTF-8 decoding stopped. The UTF-8 mark
        // decides: such a file is UTF-8 or nothing.
        if (!decoded && !file.byteOrderMark && DecodeLegacyChinese(file)) {
            file.failureOffset = -1;
            decoded = true;
        }
    } else {
        decoded = DecodeUtf16(file, file.encoding == TextEncoding::utf16be);
    }
    if (!decoded) return false;

    EndAtFirstNul(file.decodedText);
    std::vector<uint8_t>().swap(file.rawBytes);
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
