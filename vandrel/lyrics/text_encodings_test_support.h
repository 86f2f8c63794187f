// Text written in the encodings a timed text file may have, for the tests and the
// fuzzer (which has no GoogleTest).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vandrel/lyrics/timed_text.h"

namespace vandrel {

// UTF-16 text as the bytes of a file, in either byte order, with a byte order mark
// or without.
inline std::string Utf16Bytes(std::u16string_view text, bool bigEndian, bool mark) {
    std::string bytes;
    const auto put = [&](char16_t unit) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    };
    if (mark) put(0xFEFF);
    for (const char16_t unit : text) put(unit);
    return bytes;
}

// UTF-16 text as UTF-8 bytes; a surrogate without its partner is written as its
// own three-byte form, which the decoder reads back.
inline std::string Utf8Bytes(std::u16string_view text) { return vandrel::Utf16ToUtf8(text); }

// Whether every surrogate in the text has its partner (so it can be written as UTF-16).
inline bool SurrogatesPaired(std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xDC00 && c < 0xE000) return false;
        if (c >= 0xD800 && c < 0xDC00) {
            if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] >= 0xE000) return false;
            ++i;
        }
    }
    return true;
}

}  // namespace vandrel
