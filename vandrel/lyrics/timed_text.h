// Timed text files and the cue list of a PlayerStatusSource.
//
// A timed text file is text in which lines are preceded by time tags such as
// [01:02.34]: UTF-8 (with or without a byte order mark), UTF-16 in either byte
// order, or the legacy Chinese encoding GBK/GB18030. Loading it yields a cue list
// in file order; a playback position then picks the first cue in list order whose
// time lies 1 to 499 ms before it.
//
// Everything here is free of the platform except the reading of the file
// (timed_text_file_win32.cpp or timed_text_file_posix.cpp) and the legacy Chinese
// converter (legacy_chinese_win32.cpp or legacy_chinese_posix.cpp). The rest is in
// decoding.cpp, time_tags.cpp, scan.cpp, reference_scan.cpp, cue_list.cpp and
// load.cpp, each named for what it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vandrel {

// Largest timed text file that loads, in bytes.
constexpr int32_t kMaxTimedTextBytes = 2097152;

// Most UTF-16 units of a bilingual text (CueList::TextOf with bilingual on): the
// lines of one time are joined up to here and no further, so that a time whose
// many tags share one long line cannot make a text many times the file.
constexpr size_t kMaxBilingualTextUnits = 65536;

// A file path as the platform's file functions take it: UTF-16 on Windows,
// UTF-8 elsewhere.
#ifdef _WIN32
using TimedTextPath = const wchar_t *;
#else
using TimedTextPath = const char *;
#endif

// A cue of a CueList: its time and where its line lies in the list's own line
// pool. CueList::LineOf gives the line. Twelve bytes, so that the list of the
// densest file stays small.
struct Cue {
    int32_t timeMs;       // negative when the tag starts with '-'
    uint32_t lineLength;  // in UTF-16 units; 0 for an empty line
    uint32_t lineFirst;   // where the line lies in the pool, and how (CueList's kWideLine)
};

// A time with its line, as CueList::Assign takes them.
struct TimedLine {
    int32_t timeMs;
    std::u16string_view line;
};

// The encoding a file's bytes were read as. A file is UTF-16 when it starts with
// the byte order mark FF FE (little-endian) or FE FF (big-endian), or without a
// mark with "[" in UTF-16 (5B 00 or 00 5B); otherwise UTF-8 when its bytes decode
// as UTF-8, and otherwise GBK/GB18030 when the platform's converter takes them.
enum class TextEncoding { utf8, utf16le, utf16be, legacyChinese };

// What a load ended with. `byteOffset` is set for notUtf8 and notUtf16 only: the
// offset in the file of the byte that starts what cannot be decoded (for a file
// that is neither UTF-8 nor GBK/GB18030, where UTF-8 decoding stopped).
enum class LoadStatus { ok, cannotOpen, cannotRead, empty, tooLarge, tooShort, notUtf8, notUtf16 };

struct LoadResult {
    LoadStatus status = LoadStatus::ok;
    int32_t byteOffset = -1;
    // How the bytes were read (for a failed decoding: what failed); meaningful
    // once the file was read.
    TextEncoding encoding = TextEncoding::utf8;
    bool byteOrderMark = false;
};

// A file in memory, for the scan of bytes at hand (ParseCueList, which leaves
// decodedText empty) and for a closer look (DecodeTimedText fills decodedText).
// LoadTimedTextFile reads the file in pieces instead.
struct TimedTextFile {
    std::vector<uint8_t> rawBytes;               // the whole file as read
    int32_t rawByteCount = 0;                    // 0 until a read succeeds
    std::vector<char16_t> decodedText;           // ends at its first NUL; NUL-terminated
    int32_t decodedLength = 0;                   // units decoded, NULs and what follows included
    int32_t failureOffset = -1;                  // where decoding failed, when it did
    TextEncoding encoding = TextEncoding::utf8;  // what the bytes were read (or refused) as
    bool byteOrderMark = false;                  // the bytes start with one
};

// What a scan of decoded text met besides its cues, for vandrel-cues --check.
// Places are offsets of UTF-16 units in the decoded text.
struct ScanFindings {
    struct Stretch {
        size_t at;
        size_t count;
    };
    // Lines handed out that had word-time tags removed: where the line starts, and
    // the first cue it went to (none, SIZE_MAX, when nothing was left of it).
    struct WordTimedLine {
        size_t at;
        size_t cue;
    };
    std::vector<size_t> cueTags;                // every cue's "[", in list order
    std::vector<Stretch> otherBrackets;         // contents of closed brackets that are no time tag
    std::vector<WordTimedLine> wordTimedLines;  // in file order
    std::vector<Stretch> textBeforeFirstTag;    // text outside brackets before the first time tag
};

class CueList;
bool ScanDecodedText(TimedTextFile &file, CueList &cues, ScanFindings *findings);

// Cues in file order (never sorted), with a pick index built when the list is
// filled, so that a position is answered by a short search instead of a walk.
class CueList {
public:
    CueList() = default;
    // The cues' lines point into the pool, which moves along but is never shared.
    CueList(const CueList &) = delete;
    CueList &operator=(const CueList &) = delete;
    CueList(CueList &&) = default;
    CueList &operator=(CueList &&) = default;

    const std::vector<Cue> &Cues() const { return cues_; }
    size_t Size() const { return cues_.size(); }
    bool IsEmpty() const { return cues_.empty(); }

    // The line of a cue of this list.
    std::u16string LineOf(const Cue &cue) const {
        std::u16string line;
        AppendPoolLine(line, cue.lineFirst, cue.lineLength);
        return line;
    }

    // Discards every cue and the pick index, and gives their storage back.
    void Clear();

    // Replaces the list with cues of these times and lines, kept in the order
    // given; the lines are copied.
    void Assign(const std::vector<TimedLine> &lines);

    // The first cue in list order that `position` lies 1 to 499 ms after, or null.
    const Cue *Find(int32_t position) const;

    // The text cue `k` shows, written into `text` (whose storage is reused): its
    // line; with `bilingual`, the lines of every cue with cue k's time (an original
    // and its translations), in list order, empty lines left out, joined by LF, and
    // no longer than kMaxBilingualTextUnits: whole lines while they fit, then as
    // much of the next as fits without splitting a surrogate pair.
    void TextOf(size_t k, bool bilingual, std::u16string &text) const;

    // The cue `position` picks, as Find, and the text it shows, as TextOf; null
    // with `text` emptied when it picks none.
    const Cue *FindText(int32_t position, bool bilingual, std::u16string &text) const;

private:
    friend class CueWriter;
    friend class LineWriter;
    friend bool ScanDecodedText(TimedTextFile &file, CueList &cues, ScanFindings *findings);
    struct PickCell;

    void AppendWaiting(int32_t timeMs) {
        timesDecrease_ |= !cues_.empty() && timeMs < cues_.back().timeMs;
        cues_.emplace_back().timeMs = timeMs;  // written in place, the line given later
    }
    // Room for `count` cues in all, for a scan that knows how many may come.
    void ReserveCues(size_t count) { cues_.reserve(count); }
    bool HasWaiting() const { return firstWaiting_ < cues_.size(); }
    // Sets the line at `first` of `length` units as the line of every cue that
    // waits for one.
    void GiveLineToWaiting(uint32_t first, uint32_t length) {
        for (size_t k = firstWaiting_; k < cues_.size(); ++k) {
            cues_[k].lineLength = length;
            cues_[k].lineFirst = first;
        }
        firstWaiting_ = cues_.size();
    }
    // Adds a block of `bytes` bytes to the line pool; returns the number of its
    // first byte.
    uint32_t AddLineBlock(std::unique_ptr<uint8_t[]> block, size_t bytes);
    // Gives back the pool's last block (which a line outgrew).
    void DropLastLineBlock();
    // Copies the lines of the cues, which lie at unit lineFirst of `text` (outside
    // the pool), into one pool block and points the cues there.
    void PoolLines(const char16_t *text);
    // The pool's byte `at`.
    const uint8_t *PoolAt(uint32_t at) const { return lineSlots_[at >> kSlotShift] + (at & (kSlotBytes - 1)); }
    // Copies a line of `count` units into a pool block at `bytes` (whose first
    // byte is pool byte `base`), from its byte `next` on (which it moves past the
    // line), in the line's form; returns the line's lineFirst.
    static uint32_t CopyIntoPool(const char16_t *units, size_t count, uint8_t *bytes, uint32_t base, uint32_t &next);
    // Appends the `units` units of the pool line `line` (a lineFirst) to `text`.
    void AppendPoolLine(std::u16string &text, uint32_t line, size_t units) const;
    // Gives back the pick index, whatever kind it is.
    void ClearPickIndex();
    void BuildPickTable();
    void BuildSameTimeRing(const std::vector<uint32_t> &order);
    void BuildSpans(const std::vector<uint32_t> &order);
    template <typename Entries>
    void SweepSpans(const Entries &source);
    void BuildTimeCells();
    void BuildSpanCells(std::vector<PickCell> &cells, int64_t &origin, int &shift) const;
    static size_t ChooseCells(int64_t first, int64_t last, size_t most, int64_t &origin, int &shift);
    size_t MarkFew(size_t &sharedKept);
    void BuildFewIndex(size_t sharedKept);
    void MarkFewNear();
    void MarkSharedTimes();
    bool IsFew(size_t k) const { return !fewBits_.empty() && (fewBits_[k >> 6] >> (k & 63)) & 1; }
    size_t KeptRank(size_t k) const;
    size_t KeptSelect(size_t rank) const;
    size_t NextKept(size_t k) const;
    size_t PreviousKept(size_t k) const;
    size_t KeptLowerBound(size_t from, size_t end, int64_t time) const;
    size_t FirstKeptByTime(int64_t earliest, int64_t limit, bool &fewNear) const;
    template <bool kNearly, typename Cell>
    size_t FirstByTimeIn(const std::vector<Cell> &cells, int64_t earliest, int64_t limit, bool &fewNear,
                         const Cell *&at, int &item) const;
    bool KeptJoinedRange(size_t k, uint32_t &first, uint32_t &firstLength, uint32_t &secondLength) const;
    void BuildKeptTexts(size_t sharedKept);
    const Cue *FindNearlyInOrderText(int32_t position, std::u16string &text) const;
    const Cue *FindByTime(int32_t position) const;
    template <typename Cell>
    size_t SpanAt(const std::vector<Cell> &cells, int64_t origin, int shift, int32_t position, int &item,
                  const Cell *&at) const;
    const Cue *FindBySpan(int32_t position) const;
    const Cue *FindNearlyInOrder(int32_t position) const;
    void NearlyInOrderText(size_t k, std::u16string &text) const;
    template <typename Visit>
    void VisitNearlyInOrderTime(size_t k, Visit &&visit) const;
    void BuildFewTexts();
    static bool BackToBack(const Cue *const lines[3], int count, uint32_t wideBit, uint32_t &first,
                           uint32_t &firstLength, uint32_t &secondLength);
    void CopyBackToBack(uint32_t first, uint32_t firstLength, uint32_t secondLength, uint32_t wideBit,
                        std::u16string &text) const;
    void BuildCellTexts();
    bool AddBilingualLine(std::u16string &text, const Cue &cue) const;

    std::vector<Cue> cues_;
    size_t firstWaiting_ = 0;  // cues from here on still wait for a line
    // The characters of the lines: the lines of a scanned file, or copies of the
    // lines given to Assign, in blocks that never move, so lines stay where they
    // are while the pool grows and when the list moves. The bytes are numbered
    // across the blocks in slots of kSlotBytes: a block takes as many slots as it
    // needs, and lineSlots_[s] is where byte s * kSlotBytes lies. A line lies in
    // one block. A line of ASCII alone is kept a byte a unit (most lines of most
    // lyrics: half the pool's pages, which a load pays for), any other in UTF-16,
    // two bytes a unit from an even byte; kWideLine in a cue's lineFirst tells
    // which (the rest is the number of the line's first byte). The scan of UTF-16
    // units keeps every line in UTF-16.
    static constexpr int kSlotShift = 16;
    static constexpr uint32_t kSlotBytes = uint32_t{1} << kSlotShift;
    static constexpr uint32_t kWideLine = uint32_t{1} << 31;
    std::vector<std::unique_ptr<uint8_t[]>> linePool_;
    std::vector<const uint8_t *> lineSlots_;
    size_t lastBlockSlots_ = 0;  // the slots of the last block

    // Whether a cue's time is lower than the one before it in list order, noted
    // while the list is filled.
    bool timesDecrease_ = false;
    // When they never decrease (as in most files) and no span reaches the 32-bit
    // end, the cues that a position matches are a run of neighbours, and the first
    // of them is found among the times of the cues (byTime_).
    bool byTime_ = false;

    // Otherwise the pick is kept as a table. It is piecewise constant in the
    // position: from pick_[k].start up to the next start, positions pick cue
    // pick_[k].cue (-1: none). pick_[0].start is INT32_MIN.
    struct PickSpan {
        int32_t start;
        int32_t cue;
    };
    std::vector<PickSpan> pick_;

    // Either way, a table of cells answers most positions with one read: from
    // cellOrigin_ on, positions fall in cells of 2^cellShift_ ms, and a cell holds
    // where the items of its stretch begin (`first`) and, inline, the offsets of
    // up to kCellItems of them from its first position, so that a search reads the
    // items themselves only in a crowded cell.
    //   By time: the items are the first cues of the times from the cell's first
    //   position on that positions of the cell can pick (time < cell end + 499);
    //   `first` is the first of them, and the low 12 bits of `flags` hold the
    //   steps between their cue indices, 3 bits each (step - 1).
    //   By span: the items are the spans that start in the cell, `first` the first
    //   of them; flags bit c says whether span first - 1 + c picks none.
    // kCrowded: more items follow than the cell holds; unused offsets are kNoItem.
    static constexpr int kCellItems = 5;
    static constexpr uint16_t kNoItem = 0xFFFF;
    static constexpr uint16_t kCrowded = 0x8000;
    static constexpr size_t kNoSpan = SIZE_MAX;  // SpanAt: the cell tells that the span picks none
    struct PickCell {
        uint32_t first;
        uint16_t offset[kCellItems];
        uint16_t flags;
    };
    std::vector<PickCell> cells_;
    int64_t cellOrigin_ = 0;
    int cellShift_ = 0;

    // In a list not searched by time, the cues that share a time, linked in rings
    // in list order: sameTime_[k] is the next cue after k with k's time, or, from
    // the last of them, the first. Empty when no two cues share a time (every cue
    // its own ring) and in a list searched by time, in which the cues of one time
    // are neighbours.
    std::vector<uint32_t> sameTime_;

    // In a list with a pick table whose cues mostly share their time with others
    // (bilingual lyrics), each cell comes with where the bilingual texts of its
    // first kCellTexts spans that pick a cue lie, when such a text is one line or
    // two back to back in the pool, each line shorter than 128 units: text r (for
    // the r-th picking span in the cell's order) begins at pool byte base +
    // offset, and a length's top bit (kWideText) says that its line is kept in
    // UTF-16 (a line kept so after another begins on the next even byte). The cell
    // and its texts share 32 bytes (one cache line), so a bilingual pick reads
    // them, then the text and, beside it, the span's cue index, and no cue record.
    // firstLength 0: joined along the ring instead (more lines, lines apart, too
    // long, too far from base, a crowded cell's search). Such a list keeps its
    // cells here and cells_ empty. A list nearly in time order whose kept cues
    // mostly share their time does the same with its time cells, for all of a
    // cell's items: their texts lie in file order, so each follows the one
    // before in the pool, and the lengths alone tell where they lie (`run`: text
    // i, that of the cell's item i when no few cue has its time, begins where the
    // texts before it end, the first kept one at base; the texts from one that
    // does not follow on are joined instead). A pick that the cell's items answer
    // reads no cue. Any other list keeps this empty. base is UINT32_MAX while no
    // text is kept.
    static constexpr int kCellTexts = 3;
    static constexpr uint32_t kWideText = 0x80;
    struct CellText {
        uint32_t base;
        union {
            struct {
                int16_t offset;
                uint8_t firstLength;
                uint8_t secondLength;  // 0: one line
            } text[kCellTexts];        // a pick table's cells
            struct {
                uint8_t firstLength;
                uint8_t secondLength;
            } run[kCellItems];  // time cells
        };
    };
    struct alignas(32) TextCell {
        PickCell cell;
        CellText texts;
    };
    std::vector<TextCell> textCells_;
    static const PickCell &CellOf(const PickCell &cell) { return cell; }
    static const PickCell &CellOf(const TextCell &cell) { return cell.cell; }
    static void KeepCellText(CellText &texts, bool &based, int r, uint32_t first, uint32_t firstLength,
                             uint32_t secondLength);
    void CopyCellText(const CellText &texts, int r, std::u16string &text) const;
    void CopyRunText(const CellText &texts, int i, std::u16string &text) const;

    // Beside the cells with texts, when a cell spans 64 ms or more: 64 bits a
    // cell, bit g of picking_[b] set when some position of the g-th 64th of cell
    // b picks a cue (of either part, in a list nearly in time order). Most
    // positions of lyrics pick none (the gaps between lines are longer than the
    // 499 ms a time picks), and these 8 bytes a cell stay in the cache where the
    // 32-byte cells do not, so such a position is answered without reading its
    // cell. Bit 0 of picking_[0] holds position pickingOrigin_: the cells' origin
    // for a pick table's cells, which the position reads, and 499 ms after it for
    // time cells, which the position less 499 reads. Empty otherwise.
    std::vector<uint64_t> picking_;
    // Beside each word of bits, where the texts of its cell begin in the pool (the
    // cell's text base; null without texts), so that a position whose bit is set
    // fetches its cell and the texts at once instead of one after the other.
    std::vector<const uint8_t *> pickingText_;
    int64_t pickingOrigin_ = 0;
    int pickingShift_ = 0;  // a 64th of a cell is 2^pickingShift_ ms
    void BuildPickingBits(int64_t origin);
    bool PicksNoneByBits(int32_t position) const;
    size_t TextSpanAt(int32_t position, int &item, const TextCell *&at) const;

    // A list in time order but for a few cues (at most a quarter; those later
    // than their successor or earlier than the last cue kept before them, and
    // those whose span wraps past INT32_MAX) is searched in two parts. The cues
    // that keep the order are searched by time through cells_ as a list in time
    // order is, skipping the few, which fewBits_ marks (a bit a cue; keptBefore_[w]
    // counts the kept cues before cue 64 w, so that a crowded cell's search ranks
    // and selects kept cues in logarithmic time). The few have a pick table of
    // their own: fewKeys_ holds them in time order (the time, offset to unsigned,
    // above the cue index), and pick_ holds the spans of their picks, with
    // fewCells_ over them. A position picks the lower cue index of
    // the two parts' picks. The time cells' `first` needs 20 bits here (such a
    // list has at most 2^20 cues); the 12 above hold the 64ths of the cell (by
    // the earliest time a position reads it with) from which to which the few may
    // pick, 6 bits each (the first above the last where they pick nowhere, as in
    // most cells), and outside them the few are not looked at. sharedTime_ marks the cues whose time a
    // cue of the other part has (empty when there are none), for the bilingual
    // text, which joins the cues of one time from both parts.
    static constexpr int kFewNearShift = 20;
    static constexpr uint32_t kFewNearNowhere = uint32_t{63} << kFewNearShift;
    bool FewNear(uint32_t first, int64_t rel) const;
    // The first and the last 64th of that range, from a time cell's `first`.
    static uint32_t FewNearFrom(uint32_t first) { return (first >> kFewNearShift) & 63; }
    static uint32_t FewNearTo(uint32_t first) { return first >> (kFewNearShift + 6); }
    static constexpr uint32_t kFirstMask = (uint32_t{1} << kFewNearShift) - 1;
    std::vector<uint64_t> fewBits_;
    std::vector<uint32_t> keptBefore_;
    std::vector<uint64_t> fewKeys_;
    std::vector<PickCell> fewCells_;
    int64_t fewOrigin_ = 0;
    int fewShift_ = 0;
    std::vector<uint64_t> sharedTime_;
    // With texts in the time cells, where the bilingual text of each of the
    // few's spans lies (its cue's time, of both parts), when it is one line or
    // two back to back in one slot and whole within the bound (firstLength 0:
    // joined instead), so that a pick of the few reads no cue either. As in a
    // cell's texts, with kWideFewText as a length's top bit.
    static constexpr uint32_t kWideFewText = 0x8000;
    struct FewText {
        uint32_t first;
        uint16_t firstLength;
        uint16_t secondLength;  // 0: one line
    };
    std::vector<FewText> fewTexts_;
};

// Reads the whole file into `file.rawBytes` with one read request of its size.
// Returns ok, or why the file could not be read (cannotOpen, cannotRead, empty,
// tooLarge). Implemented once per platform.
LoadStatus ReadTimedTextFile(TimedTextFile &file, TimedTextPath path);

// Decodes the raw bytes into UTF-16 (UTF-16, UTF-8 or GBK/GB18030, as
// TextEncoding says), sets `encoding` and `byteOrderMark`, and releases the raw
// bytes. A byte order mark becomes U+FEFF at the start of the text. False when
// there are fewer than 3 bytes or the bytes are not decodable (then failureOffset
// is set).
bool DecodeTimedText(TimedTextFile &file);

// UTF-16 units as UTF-8 (for printing lines and paths); a surrogate without its
// partner is written in its own three-byte form, which DecodeTimedText reads back.
std::string Utf16ToUtf8(std::u16string_view text);

// Decodes the file and scans it into `cues`, which is empty on entry. Returns
// false when decoding refused the bytes (then `cues` stays empty and
// failureOffset is set), true otherwise (also with no cue found). The bytes are
// decoded and scanned in one pass (UTF-8 by its own scan; GBK through the
// platform's converter and UTF-16 by the scan of UTF-16 units), with the same
// cues as ScanDecodedText gives. The raw bytes are released afterwards.
bool ParseCueList(TimedTextFile &file, CueList &cues);

// Scans `file.decodedText` (after DecodeTimedText) into `cues`, which is empty on
// entry, and, when `findings` is given, notes what the scan met. The decoded text
// is kept; lines from which word-time tags were removed are shortened in it.
// Returns true.
bool ScanDecodedText(TimedTextFile &file, CueList &cues, ScanFindings *findings);

// The same as ParseCueList in two steps, DecodeTimedText and ScanDecodedText:
// slower, and the reference that the one-pass scan is checked against.
bool ParseCueListFromDecodedText(TimedTextFile &file, CueList &cues);

// Reads a tag's content (`count` characters from `first`, the characters between
// "[" and "]"). True with `timeMs` set when it is a time tag.
bool ParseTimeTag(const char16_t *first, size_t count, int32_t &timeMs);

// The first cue in list order whose time the position lies 1 to 499 ms after,
// in wrapping 32-bit arithmetic; null when none does.
const Cue *FindCueForPosition(const CueList &cues, int32_t position);

// The same pick by walking the list from its first cue: the reference for the
// pick index.
const Cue *FindCueForPositionByWalk(const CueList &cues, int32_t position);

// The cue a position picks, as FindCueForPosition, and the text it shows
// (CueList::TextOf) in `text`; null with `text` emptied when it picks none.
const Cue *FindTextForPosition(const CueList &cues, int32_t position, bool bilingual, std::u16string &text);

// The whole load: empties the list, then reads, decodes and scans the file a piece
// at a time (so that no more of the file is held than a piece), and empties the
// list again when decoding refused the bytes; on failure the list is empty.
LoadResult LoadTimedTextFile(TimedTextPath path, CueList &cues);

// The same load, done by DecodeTimedText and ScanDecodedText, that also notes what
// the scan met and keeps the file with its decoded text for a closer look. The
// same result and cues as LoadTimedTextFile.
LoadResult InspectTimedTextFile(TimedTextPath path, CueList &cues, TimedTextFile &file, ScanFindings &findings);

// The name of an encoding as vandrel-cues --check prints it: "UTF-8", "UTF-16 LE",
// "UTF-16 BE", and "GB18030" or "GBK" after what the platform's converter reads.
const char *EncodingName(TextEncoding encoding);

// Why a load failed, in the words vandrel-cues prints: "cannot open", "cannot
// read", "empty", "over 2,097,152 bytes", "fewer than 3 bytes", "not UTF-8 at byte
// N", "not UTF-16 LE at byte N" (or BE); "loaded" for a load that did not fail.
// Plain ASCII.
std::string LoadFailureReason(const LoadResult &result);

// "PATH: REASON", the line vandrel-cues prints after its own name for a file that
// does not load, in the path's own characters (char as UTF-8, wchar_t, char16_t).
template <typename Char>
std::basic_string<Char> DescribeLoadFailure(std::basic_string_view<Char> path, const LoadResult &result) {
    std::basic_string<Char> text(path);
    text += static_cast<Char>(':');
    text += static_cast<Char>(' ');
    for (const char c : LoadFailureReason(result)) text += static_cast<Char>(c);
    return text;
}

}  // namespace vandrel
