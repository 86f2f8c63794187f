// The platform's converter of the legacy Chinese encoding, which decoding hands a
// file to when it is not UTF-8. Internal to the timed text library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vandrel {

// Converts all `count` bytes of GBK/GB18030 into at most `room` UTF-16 units at
// `out` in one call of the platform's converter (legacy_chinese_win32.cpp or
// legacy_chinese_posix.cpp) and sets `written`; false when any byte sequence is
// refused.
bool ConvertLegacyChinese(const uint8_t *bytes, size_t count, char16_t *out, size_t room, size_t &written);

// What that converter reads: "GB18030" or "GBK".
const char *LegacyChineseName();

}  // namespace vandrel
