// The load that a source and vandrel-cues share: read, decode and scan a file
// into a cue list; and the words that say why a load failed.
#include <string>

#include "vandrel/lyrics/decoding.h"
#include "vandrel/lyrics/scan.h"
#include "vandrel/lyrics/timed_text.h"

namespace vandrel {

namespace {

// The result of a load whose read succeeded and whose decoding and scan returned
// `scanned`.
LoadResult ResultOf(const TimedTextFile &file, bool scanned) {
    LoadResult result;
    result.encoding = file.encoding;
    result.byteOrderMark = file.byteOrderMark;
    if (scanned) return result;
    if (file.rawByteCount <= 2) {
        result.status = LoadStatus::tooShort;
    } else {
        const bool utf16 = file.encoding == TextEncoding::utf16le || file.encoding == TextEncoding::utf16be;
        result.status = utf16 ? LoadStatus::notUtf16 : LoadStatus::notUtf8;
        result.byteOffset = file.failureOffset;
    }
    return result;
}

}  // namespace

// The whole file in one read request, through the platform's reader.
LoadStatus ReadTimedTextFile(TimedTextFile &file, TimedTextPath path) {
    TimedTextFileReader reader;
    const LoadStatus status = reader.Open(path);
    if (status != LoadStatus::ok) return status;
    file.rawBytes.resize(reader.Size());
    // One request for the whole file.
    if (!reader.Read(file.rawBytes.data(), reader.Size())) return LoadStatus::cannotRead;
    file.rawByteCount = static_cast<int32_t>(reader.Size());
    return LoadStatus::ok;
}

// The file is read a piece at a time as the scan goes, so that no more of it is
// held than a piece.
LoadResult LoadTimedTextFile(TimedTextPath path, CueList &cues) {
    cues.Clear();
    LoadResult result;
    TimedTextFileReader reader;
    result.status = reader.Open(path);
    if (result.status != LoadStatus::ok) return result;
    if (reader.Size() <= 2) {
        uint8_t bytes[2];
        result.status = reader.Read(bytes, reader.Size()) ? LoadStatus::tooShort : LoadStatus::cannotRead;
        return result;
    }
    BytePieces pieces(reader, kPieceBytes);
    const PieceScanResult scanned = ScanPieces(pieces, cues);
    result.status = scanned.status;
    if (result.status == LoadStatus::cannotRead) return result;
    result.byteOffset = scanned.failureOffset;
    result.encoding = scanned.encoding;
    result.byteOrderMark = scanned.byteOrderMark;
    return result;
}

LoadResult InspectTimedTextFile(TimedTextPath path, CueList &cues, TimedTextFile &file, ScanFindings &findings) {
    cues.Clear();
    file = TimedTextFile();
    findings = ScanFindings();
    LoadResult result;
    result.status = ReadTimedTextFile(file, path);
    if (result.status != LoadStatus::ok) return result;
    const bool scanned = DecodeTimedText(file) && ScanDecodedText(file, cues, &findings);
    if (!scanned) cues.Clear();
    return ResultOf(file, scanned);
}

const char *EncodingName(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::utf8: return "UTF-8";
    case TextEncoding::utf16le: return "UTF-16 LE";
    case TextEncoding::utf16be: return "UTF-16 BE";
    case TextEncoding::legacyChinese: return LegacyChineseName();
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
        return std::string("not ") + EncodingName(result.encoding) + " at byte " + std::to_string(result.byteOffset);
    }
    return "cannot load";
}

}  // namespace vandrel
