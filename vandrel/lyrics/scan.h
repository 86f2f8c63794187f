// The scan a piece at a time: where the bytes of a load come from (a file read in
// pieces, or bytes in memory), and the platform's parts it needs, the file reader
// and the legacy Chinese converter that takes its bytes in pieces. Internal to the
// timed text library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "vandrel/lyrics/timed_text.h"

namespace vandrel {

// The bytes a load reads at a time from a file: small enough that the buffers of
// a load (this, and its UTF-16 form for GBK) come from the heap's
// reused blocks rather than fresh pages, large enough that reads are few.
constexpr size_t kPieceBytes = 32768;

// The most a scan leaves of a piece for the next: the start of a UTF-8 sequence,
// or of a character of the legacy Chinese encoding, which a converter may look
// for among a piece's last bytes.
constexpr size_t kMostLeftOver = 256;

// The first byte of 0x80 or above from `at` on, or `count` (sixteen bytes at a
// time where SSE2 is there).
size_t FindNonAscii(const uint8_t *bytes, size_t at, size_t count);

// A timed text file opened for reading in pieces (timed_text_file_win32.cpp or
// timed_text_file_posix.cpp). Others may read the file meanwhile.
class TimedTextFileReader {
public:
    TimedTextFileReader();
    ~TimedTextFileReader();
    TimedTextFileReader(const TimedTextFileReader &) = delete;
    TimedTextFileReader &operator=(const TimedTextFileReader &) = delete;

    // Opens the file and learns its size: ok, or cannotOpen, cannotRead, empty or
    // tooLarge as ReadTimedTextFile says.
    LoadStatus Open(TimedTextPath path);
    size_t Size() const { return size_; }
    // Reads the next `count` bytes, all of them, into `out`; false when that fails.
    bool Read(uint8_t *out, size_t count);
    // Reads from the first byte on again.
    bool Rewind();

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
    size_t size_ = 0;
};

// The bytes of a load a piece at a time, from a file or from memory. A piece is
// what is left of the last one (the scan may leave its last few bytes, which
// start a character the piece cuts) and the bytes after it.
class BytePieces {
public:
    BytePieces(const uint8_t *bytes, size_t count, size_t pieceBytes);
    BytePieces(TimedTextFileReader &reader, size_t pieceBytes);
    BytePieces(const BytePieces &) = delete;
    BytePieces &operator=(const BytePieces &) = delete;

    size_t Size() const { return size_; }
    // The next piece; `last` when it reaches the end. False when a read fails.
    bool Next(const uint8_t *&bytes, size_t &count, bool &last);
    // The piece's first `used` bytes are done with; the rest lead the next piece.
    void Use(size_t used) { first_ += used; }
    // How many bytes follow the current piece.
    size_t Later() const { return size_ - end_; }
    // Starts over at the first byte.
    bool Rewind();

private:
    const uint8_t *memory_ = nullptr;
    TimedTextFileReader *reader_ = nullptr;
    std::unique_ptr<uint8_t[]> buffer_;  // for a file: the piece
    size_t size_ = 0, pieceBytes_ = 0;
    size_t first_ = 0, end_ = 0;  // the current piece's bytes in the file
    size_t bufferFirst_ = 0;      // the byte of the file at the buffer's start
};

// How a scan of the pieces ended: decoded and scanned (ok), a read failed
// (cannotRead), or the bytes were refused (notUtf8, notUtf16, with
// failureOffset). `encoding` and `byteOrderMark` as in LoadResult.
struct PieceScanResult {
    LoadStatus status = LoadStatus::ok;
    int32_t failureOffset = -1;
    TextEncoding encoding = TextEncoding::utf8;
    bool byteOrderMark = false;
};

// Decodes and scans the pieces (at least 3 bytes in all) into `cues`, which is
// empty on entry and stays empty unless the result is ok: UTF-8 in one pass;
// bytes that are not UTF-8 as GBK/GB18030, through the platform's converter a
// piece at a time and their UTF-16 scanned as it comes; UTF-16 checked and
// scanned as it comes. The same cues and results as ParseCueListFromDecodedText.
PieceScanResult ScanPieces(BytePieces &pieces, CueList &cues);

// ParseCueList with the bytes handed to the scan in pieces of `pieceBytes`: the
// same cues and result for any size of piece.
bool ParseCueListInPieces(TimedTextFile &file, CueList &cues, size_t pieceBytes);

// The platform's converter of GBK/GB18030 (legacy_chinese_win32.cpp or
// legacy_chinese_posix.cpp) for bytes that come in pieces: the same characters,
// and the same refusals, as ConvertLegacyChinese of all the bytes at once.
class LegacyChinesePieceConverter {
public:
    LegacyChinesePieceConverter();
    ~LegacyChinesePieceConverter();
    LegacyChinesePieceConverter(const LegacyChinesePieceConverter &) = delete;
    LegacyChinesePieceConverter &operator=(const LegacyChinesePieceConverter &) = delete;

    // Converts the whole characters at the start of `count` bytes (with `last`, all
    // of them) into at most `count` UTF-16 units at `out`; sets how many bytes it
    // took and how many units it wrote. False when a byte sequence is refused.
    bool Convert(const uint8_t *bytes, size_t count, bool last, char16_t *out, size_t &used, size_t &written);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vandrel
