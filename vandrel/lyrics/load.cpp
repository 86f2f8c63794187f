// The load that a source and vandrel-cues share: read, decode and scan a file
// into a cue list; and the words that say why a load failed.
#include <string>

#include "vandrel/lyrics/decoding.h"
#include "vandrel/lyrics/timed_text.h"

namespace vandrel {

// Empties `cues` and any `findings` before touching the file, so a load that fails at reading or
// decoding leaves both empty. A read failure returns at once with the reader's status; after that,
// encoding and mark are copied out even when decoding fails, because LoadFailureReason builds its
// UTF-16 message from the encoding.
LoadResult LoadTimedTextFile(TimedTextPath path, CueList &cues, ScanFindings *findings, LegacyEncoding legacy) {
    cues.Clear();
    if (findings) *findings = ScanFindings();
    LoadResult result;
    TimedTextFile file;
    file.legacyEncoding = legacy;
    result.status = ReadTimedTextFile(file, path);
    if (result.status != LoadStatus::ok) return result;
    // Taken before decoding, so the length test below does not depend on what DecodeTimedText
    // leaves in `file`.
    const size_t bytes = file.byteCount;
    const bool decoded = DecodeTimedText(file);
    result.encoding = file.encoding;
    result.byteOrderMark = file.byteOrderMark;
    if (decoded) {
        ScanTimedText(file, cues, findings);
    } else if (bytes <= 2) {
        result.status = LoadStatus::tooShort;
    } else {
        // Any encoding but the two UTF-16 ones is reported as notUtf8, the legacy ones included.
        const bool utf16 = file.encoding == TextEncoding::utf16le || file.encoding == TextEncoding::utf16be;
        result.status = utf16 ? LoadStatus::notUtf16 : LoadStatus::notUtf8;
        result.byteOffset = file.failureOffset;
    }
    return result;
}

const char *EncodingName(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::utf8: return "UTF-8";
    case TextEncoding::utf16le: return "UTF-16 LE";
    case TextEncoding::utf16be: return "UTF-16 BE";
    // The converter in the build picks this name: "GB18030" where Windows has code page 54936,
    // else "GBK".
    case TextEncoding::gbk: return LegacyEncodingName(LegacyEncoding::gbk);
    case TextEncoding::big5: return LegacyEncodingName(LegacyEncoding::big5);
    case TextEncoding::shiftJis: return LegacyEncodingName(LegacyEncoding::shiftJis);
    }
    return "?";
}

std::string LoadFailureReason(const LoadResult &result) {
    switch (result.status) {
    case LoadStatus::ok: return "loaded";
    case LoadStatus::cannotOpen: return "cannot open";
    case LoadStatus::cannotRead: return "cannot read";
    case LoadStatus::empty: return "empty";
    case LoadStatus::tooLarge: return "over 2,097,152 bytes";
    case LoadStatus::tooShort: return "fewer than 3 bytes";
    case LoadStatus::notUtf8: return "not UTF-8 at byte " + std::to_string(result.byteOffset);
    case LoadStatus::notUtf16:
        // With utf16le and byteOffset 4 this gives "not UTF-16 LE at byte 4".
        return std::string("not ") + EncodingName(result.encoding) + " at byte " + std::to_string(result.byteOffset);
    }
    return "cannot load";
}

}  // namespace vandrel
