// The platform's converter of the legacy encodings, which decoding hands a file to
// when it is not UTF-8. Internal to the timed text library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vandrel/lyrics/timed_text.h"

namespace vandrel {

// Converts all `count` bytes of `encoding` into at most `room` UTF-16 units at `out`
// in one call of the platform's converter (legacy_encoding_win32.cpp or
// legacy_encoding_posix.cpp) and sets `written`; false when any byte sequence is
// refused.
bool ConvertLegacyText(LegacyEncoding encoding, const uint8_t *bytes, size_t count, char16_t *out, size_t room,
                       size_t &written);

// What that converter reads for `encoding`: "GB18030" or "GBK", "Big5", "Shift-JIS".
const char *LegacyEncodingName(LegacyEncoding encoding);

}  // namespace vandrel
