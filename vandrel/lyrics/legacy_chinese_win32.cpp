// The legacy Chinese encoding through the platform's converter: code page 54936
// (GB18030) where Windows has it, else code page 936 (GBK).
//
// Wine has no code page 54936 (it refuses it with error 87), so there, as in the
// native build (legacy_chinese_posix.cpp), the repertoire is GBK's: one- and
// two-byte characters. A file with the four-byte sequences of GB18030 loads on
// Windows and fails under Wine and natively.
#include <windows.h>

#include <algorithm>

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
    // Every ASCII byte is a character of its own that converts to the same unit,
    // and no byte the conversion refuses alone is ASCII: ASCII may then be widened
    // without the converter (see ConvertPacked).
    bool asciiAlone = false;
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
    char ascii[128];
    wchar_t units[128] = {};
    for (int b = 0; b < 128; ++b) ascii[b] = static_cast<char>(b);
    facts.asciiAlone = !facts.checkAlways && MultiByteToWideChar(facts.codePage, 0, ascii, 128, units, 128) == 128;
    for (int b = 0; b < 128 && facts.asciiAlone; ++b) facts.asciiAlone = !facts.lead[b] && units[b] == b;
    for (size_t k = 0; k < facts.refusedAloneCount && facts.asciiAlone; ++k) {
        facts.asciiAlone = facts.refusedAlone[k] >= 0x80;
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

// The number of bytes of the character at bytes[at] as the code page reads it.
size_t CharacterLength(const CodePageFacts &facts, const uint8_t *bytes, size_t at, size_t count) {
    if (!facts.lead[bytes[at]]) return 1;
    return facts.fourByte && at + 1 < count && bytes[at + 1] >= 0x30 && bytes[at + 1] <= 0x39 ? 4 : 2;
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

// Lyrics in the legacy encoding are mostly ASCII (tags, Latin words), which the
// converter reads a byte at a time. So, where ASCII bytes are characters of their
// own (asciiAlone), only the other characters go through the converter, packed
// together in one call, and the ASCII between them is widened here, sixteen bytes
// at a time. The packed bytes are written at the start of `out`, their units
// at its end, and the text is then put together from the front: it never
// overtakes the units still to be placed. True with the `count` bytes (whole
// characters) converted into `written` units; false when the packed conversion
// cannot vouch for its result (a character cut at the end, more units than
// characters, the default character, a byte refused alone), which the plain
// conversion of the whole piece then settles.
bool ConvertPacked(const CodePageFacts &facts, const uint8_t *bytes, size_t count, char16_t *out, size_t &written) {
    uint8_t *const packed = reinterpret_cast<uint8_t *>(out);
    size_t packedBytes = 0, characters = 0;
    for (size_t at = 0; (at = FindNonAscii(bytes, at, count)) < count;) {
        do {
            const size_t length = CharacterLength(facts, bytes, at, count);
            if (length > count - at) return false;
            packed[packedBytes] = bytes[at];
            packed[packedBytes + 1] = length > 1 ? bytes[at + 1] : 0;
            for (size_t k = 2; k < length; ++k) packed[packedBytes + k] = bytes[at + k];
            packedBytes += length;
            at += length;
            ++characters;
        } while (at < count && bytes[at] >= 0x80);
    }
    // The packed bytes end before their units start.
    const size_t unitsFirst = count - characters;
    if (packedBytes > 2 * unitsFirst) return false;
    char16_t *const units = out + unitsFirst;
    if (characters) {
        const int n = MultiByteToWideChar(facts.codePage, 0, reinterpret_cast<const char *>(packed),
                                          static_cast<int>(packedBytes), reinterpret_cast<wchar_t *>(units),
                                          static_cast<int>(characters));
        if (n <= 0 || static_cast<size_t>(n) != characters) return false;
        if (HasUnit(reinterpret_cast<const wchar_t *>(units), characters, facts.defaultChar)) return false;
        for (size_t k = 0; k < facts.refusedAloneCount; ++k) {
            if (HasByte(packed, packedBytes, facts.refusedAlone[k])) return false;
        }
    }
    size_t to = 0, from = unitsFirst;
    for (size_t at = 0; at < count;) {
#if defined(__SSE2__)
        // Sixteen bytes widened at once while they cannot reach the units still to
        // be placed; the units up to the first character of 0x80 or above are kept.
        const __m128i zero = _mm_setzero_si128();
        while (count - at >= 16 && from - to >= 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + at));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + to), _mm_unpacklo_epi8(block, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + to + 8), _mm_unpackhi_epi8(block, zero));
            const int mask = _mm_movemask_epi8(block);
            const size_t plain = mask ? static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask))) : 16;
            at += plain;
            to += plain;
            if (mask) break;
        }
#endif
        for (; at < count && bytes[at] < 0x80; ++at) out[to++] = bytes[at];
        while (at < count && bytes[at] >= 0x80) {
            at += CharacterLength(facts, bytes, at, count);
            out[to++] = out[from++];
        }
    }
    written = to;
    return true;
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
    if (facts.asciiAlone && ConvertPacked(facts, bytes, take, out, written)) return true;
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
