// The legacy Chinese encoding through the platform's converter: code page 54936
// (GB18030) where Windows has it, else code page 936 (GBK).
//
// Wine has no code page 54936 (it refuses it with error 87), so there, as in the
// native build (legacy_chinese_posix.cpp), the repertoire is GBK's: one- and
// two-byte characters. A file with the four-byte sequences of GB18030 loads on
// Windows and fails under Wine and natively.
#include <windows.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vandrel/lyrics/decoding.h"
#include "vandrel/lyrics/scan.h"

namespace vandrel {

namespace {

// Asked once: under Wine the question costs as much as a short conversion.
UINT LegacyCodePage() {
    static const UINT codePage = IsValidCodePage(54936) ? 54936 : 936;
    return codePage;
}

// What the piece converter needs to know of the code page, learnt once.
struct CodePageFacts {
    UINT codePage = 0;
    bool fourByte = false;  // GB18030: a lead byte and a digit start a four-byte sequence
    bool lead[256] = {};
    // What the conversion without MB_ERR_INVALID_CHARS writes for a sequence it
    // cannot convert (the code page's default character), and the single bytes
    // that the conversion with it refuses although they convert to something
    // else (Wine's 936 converts 0xFF to U+F8F5 and refuses it).
    wchar_t defaultChar = L'?';
    uint8_t refusedAlone[8] = {};
    size_t refusedAloneCount = 0;
    bool checkAlways = false;  // more such bytes than are looked for
};

CodePageFacts LearnCodePage() {
    CodePageFacts facts;
    facts.codePage = LegacyCodePage();
    facts.fourByte = facts.codePage == 54936;
    CPINFOEXW info{};
    if (!GetCPInfoExW(facts.codePage, 0, &info)) {
        facts.checkAlways = true;
        return facts;
    }
    facts.defaultChar = info.UnicodeDefaultChar;
    for (int k = 0; k + 1 < MAX_LEADBYTES && info.LeadByte[k]; k += 2) {
        for (int b = info.LeadByte[k]; b <= info.LeadByte[k + 1]; ++b) facts.lead[b] = true;
    }
    for (int b = 0; b < 256; ++b) {
        if (facts.lead[b]) continue;
        const char byte = static_cast<char>(b);
        wchar_t unit = 0;
        if (MultiByteToWideChar(facts.codePage, MB_ERR_INVALID_CHARS, &byte, 1, &unit, 1) > 0) continue;
        if (facts.refusedAloneCount == sizeof facts.refusedAlone) {
            facts.checkAlways = true;
            break;
        }
        facts.refusedAlone[facts.refusedAloneCount++] = static_cast<uint8_t>(b);
    }
    return facts;
}

const CodePageFacts &Facts() {
    static const CodePageFacts facts = LearnCodePage();
    return facts;
}

bool HasUnit(const wchar_t *units, size_t count, wchar_t unit) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
    for (; count - i >= 8; i += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(block, wanted))) return true;
    }
#endif
    for (; i < count; ++i) {
        if (units[i] == unit) return true;
    }
    return false;
}

bool HasByte(const uint8_t *bytes, size_t count, uint8_t byte) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(byte));
    for (; count - i >= 16; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted))) return true;
    }
#endif
    for (; i < count; ++i) {
        if (bytes[i] == byte) return true;
    }
    return false;
}

// Where the whole characters at the start of `count` bytes end. A byte below
// 0x30 is a character of its own in both code pages (a second or fourth byte is
// 0x30 or above), so the piece ends after the last one near its end; without one
// there, the characters are counted from the piece's start.
size_t WholeCharactersEnd(const CodePageFacts &facts, const uint8_t *bytes, size_t count) {
    for (size_t k = count; k > 0 && count - k < kMostLeftOver; --k) {
        if (bytes[k - 1] < 0x30) return k;
    }
    size_t at = 0, end = 0;
    while (at < count) {
        end = at;
        if (!facts.lead[bytes[at]]) {
            ++at;
        } else if (facts.fourByte && at + 1 < count && bytes[at + 1] >= 0x30 && bytes[at + 1] <= 0x39) {
            at += 4;
        } else {
            at += 2;
        }
    }
    return at == count ? count : end;
}

}  // namespace

bool ConvertLegacyChinese(const uint8_t *bytes, size_t count, char16_t *out, size_t room, size_t &written) {
    const int units =
        MultiByteToWideChar(LegacyCodePage(), MB_ERR_INVALID_CHARS, reinterpret_cast<const char *>(bytes),
                            static_cast<int>(count), reinterpret_cast<wchar_t *>(out), static_cast<int>(room));
    if (units <= 0) return false;
    written = static_cast<size_t>(units);
    return true;
}

const char *LegacyChineseName() { return LegacyCodePage() == 54936 ? "GB18030" : "GBK"; }

struct LegacyChinesePieceConverter::State {};

LegacyChinesePieceConverter::LegacyChinesePieceConverter() = default;
LegacyChinesePieceConverter::~LegacyChinesePieceConverter() = default;

// The conversion that refuses what it cannot convert (MB_ERR_INVALID_CHARS) costs
// about twice the plain one under Wine. So a piece is converted plainly, and again
// with the flag only when what it wrote or read may hide a refusal: the default
// character, or a byte that is refused alone.
bool LegacyChinesePieceConverter::Convert(const uint8_t *bytes, size_t count, bool last, char16_t *out, size_t &used,
                                          size_t &written) {
    const CodePageFacts &facts = Facts();
    const size_t take = last ? count : WholeCharactersEnd(facts, bytes, count);
    used = take;
    written = 0;
    if (take == 0) return true;
    const char *const in = reinterpret_cast<const char *>(bytes);
    wchar_t *const units = reinterpret_cast<wchar_t *>(out);
    int n = MultiByteToWideChar(facts.codePage, 0, in, static_cast<int>(take), units, static_cast<int>(take));
    if (n <= 0) return false;
    bool doubtful = facts.checkAlways || HasUnit(units, static_cast<size_t>(n), facts.defaultChar);
    for (size_t k = 0; k < facts.refusedAloneCount && !doubtful; ++k) {
        doubtful = HasByte(bytes, take, facts.refusedAlone[k]);
    }
    if (doubtful) {
        n = MultiByteToWideChar(facts.codePage, MB_ERR_INVALID_CHARS, in, static_cast<int>(take), units,
                                static_cast<int>(take));
        if (n <= 0) return false;
    }
    written = static_cast<size_t>(n);
    return true;
}

}  // namespace vandrel
