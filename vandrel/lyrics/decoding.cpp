// Decoding a timed text file: its bytes, in UTF-8, UTF-16 or GBK/GB18030, become
// UTF-16 text.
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

// Sets the decoded length to `length` units and makes the stored text end at its
// first NUL: nothing after it may form a tag or a line.
void EndAtFirstNul(TimedTextFile &file, size_t length) {
    file.decodedLength = static_cast<int32_t>(length);
    char16_t *const text = file.decodedText.data();
    std::fill(std::find(text, text + length, u'\0'), text + length, u'\0');
}

// True when all eight bytes lie in 0x01..0x7F. Subtracting one from every byte
// sets a top bit only in a NUL byte (and borrows only past one).
bool IsAsciiWithoutNul(uint64_t block) {
    constexpr uint64_t kOnes = 0x0101010101010101u, kTops = 0x8080808080808080u;
    return ((block | (block - kOnes)) & kTops) == 0;
}

// UTF-8 into UTF-16, as fast as plain ASCII allows.
bool DecodeUtf8(TimedTextFile &file) {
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
    return true;
}

// UTF-16 in either byte order, the byte order mark (if any) decoded as U+FEFF like
// any other unit. A surrogate without its partner, or a byte left over at the end,
// refuses the text at the offset of its first byte.
bool DecodeUtf16(TimedTextFile &file, bool bigEndian) {
    const uint8_t *bytes = file.rawBytes.data();
    const size_t count = static_cast<size_t>(file.rawByteCount);
    const size_t units = count / 2;
    file.decodedText.assign(units + 1, 0);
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
    if (count % 2) return FailDecode(file, count - 1);
    EndAtFirstNul(file, units);
    return true;
}

}  // namespace

TextEncoding AnnouncedEncoding(const uint8_t *bytes, size_t count, bool &byteOrderMark) {
    byteOrderMark = true;
    if (count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) return TextEncoding::utf8;
    if (bytes[0] == 0xFF && bytes[1] == 0xFE) return TextEncoding::utf16le;
    if (bytes[0] == 0xFE && bytes[1] == 0xFF) return TextEncoding::utf16be;
    byteOrderMark = false;
    if (bytes[0] == '[' && bytes[1] == 0) return TextEncoding::utf16le;
    if (bytes[0] == 0 && bytes[1] == '[') return TextEncoding::utf16be;
    return TextEncoding::utf8;
}

bool DecodeLegacyChinese(TimedTextFile &file) {
    const size_t count = static_cast<size_t>(file.rawByteCount);
    // A character takes one to four bytes and one or two units, never more units
    // than bytes.
    file.decodedText.assign(count + 1, 0);
    size_t written = 0;
    if (!ConvertLegacyChinese(file.rawBytes.data(), count, file.decodedText.data(), count, written)) {
        std::vector<char16_t>().swap(file.decodedText);
        file.decodedLength = 0;
        return false;
    }
    file.encoding = TextEncoding::legacyChinese;
    file.byteOrderMark = false;
    EndAtFirstNul(file, written);
    return true;
}

bool DecodeTimedText(TimedTextFile &file) {
    file.failureOffset = -1;
    if (file.rawByteCount <= 2) return false;

    file.encoding = AnnouncedEncoding(file.rawBytes.data(), static_cast<size_t>(file.rawByteCount), file.byteOrderMark);
    bool decoded = false;
    if (file.encoding == TextEncoding::utf8) {
        decoded = DecodeUtf8(file);
        // Bytes that are not UTF-8 may be GBK/GB18030; when they are not either, the
        // load fails where UTF-8 decoding stopped.
        if (!decoded && DecodeLegacyChinese(file)) {
            file.failureOffset = -1;
            decoded = true;
        }
    } else {
        decoded = DecodeUtf16(file, file.encoding == TextEncoding::utf16be);
    }
    if (!decoded) return false;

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
