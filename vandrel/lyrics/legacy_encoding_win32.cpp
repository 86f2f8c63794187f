// The legacy encodings through the platform's converter: GBK as code page 54936
// (GB18030) where Windows has it, else code page 936; Big5 as code page 950;
// Shift-JIS as code page 932.
//
// Wine has no code page 54936 (it refuses it with error 87), so there, as in the
// native build (legacy_encoding_posix.cpp), GBK's repertoire is one- and two-byte
// characters. A file with the four-byte sequences of GB18030 loads on Windows and
// fails under Wine and natively.
#include <windows.h>

#include <climits>

#include "vandrel/lyrics/decoding.h"

namespace vandrel {

namespace {

// Asked once: under Wine the question costs as much as a short conversion.
UINT GbkCodePage() {
    static const UINT codePage = IsValidCodePage(54936) ? 54936 : 936;
    return codePage;
}

UINT CodePageOf(LegacyEncoding encoding) {
    switch (encoding) {
    case LegacyEncoding::gbk: break;
    case LegacyEncoding::big5: return 950;
    case LegacyEncoding::shiftJis: return 932;
    }
    return GbkCodePage();
}

}  // namespace

bool ConvertLegacyText(LegacyEncoding encoding, const uint8_t *bytes, size_t count, char16_t *out, size_t room,
                       size_t &written) {
    if (count == 0) {
        written = 0;
        return true;
    }
    if (count > INT_MAX || room > INT_MAX) return false;
    // MB_ERR_INVALID_CHARS refuses what the code page cannot convert instead of
    // writing its default character.
    const int units =
        MultiByteToWideChar(CodePageOf(encoding), MB_ERR_INVALID_CHARS, reinterpret_cast<const char *>(bytes),
                            static_cast<int>(count), reinterpret_cast<wchar_t *>(out), static_cast<int>(room));
    if (units <= 0) return false;
    written = static_cast<size_t>(units);
    return true;
}

const char *LegacyEncodingName(LegacyEncoding encoding) {
    switch (encoding) {
    case LegacyEncoding::gbk: break;
    case LegacyEncoding::big5: return "Big5";
    case LegacyEncoding::shiftJis: return "Shift-JIS";
    }
    return GbkCodePage() == 54936 ? "GB18030" : "GBK";
}

}  // namespace vandrel
