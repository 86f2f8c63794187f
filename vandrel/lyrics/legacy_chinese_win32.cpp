// The legacy Chinese encoding through the platform's converter: code page 54936
// (GB18030) where Windows has it, else code page 936 (GBK).
//
// Wine has no code page 54936 (it refuses it with error 87), so there, as in the
// native build (legacy_chinese_posix.cpp), the repertoire is GBK's: one- and
// two-byte characters. A file with the four-byte sequences of GB18030 loads on
// Windows and fails under Wine and natively.
#include <windows.h>

#include <climits>

#include "vandrel/lyrics/decoding.h"

namespace vandrel {

namespace {

// Asked once: under Wine the question costs as much as a short conversion.
UINT LegacyCodePage() {
    static const UINT codePage = IsValidCodePage(54936) ? 54936 : 936;
    return codePage;
}

}  // namespace

bool ConvertLegacyChinese(const uint8_t *bytes, size_t count, char16_t *out, size_t room, size_t &written) {
    if (count == 0) {
        written = 0;
        return true;
    }
    if (count > INT_MAX || room > INT_MAX) return false;
    // MB_ERR_INVALID_CHARS refuses what the code page cannot convert instead of
    // writing its default character.
    const int units =
        MultiByteToWideChar(LegacyCodePage(), MB_ERR_INVALID_CHARS, reinterpret_cast<const char *>(bytes),
                            static_cast<int>(count), reinterpret_cast<wchar_t *>(out), static_cast<int>(room));
    if (units <= 0) return false;
    written = static_cast<size_t>(units);
    return true;
}

const char *LegacyChineseName() { return LegacyCodePage() == 54936 ? "GB18030" : "GBK"; }

}  // namespace vandrel
