// Timed text files and the cue list of a PlayerStatusSource.
//
// A timed text file is text in which lines are preceded by time tags such as
// [01:02.34]: UTF-8 (with or without a byte order mark), UTF-16 in either byte
// order, or one legacy encoding chosen by the caller: GBK/GB18030, Big5 or
// Shift-JIS. Loading it yields a cue list in file order; a playback position then
// shows the line whose time is the latest not after it.
//
// Everything here is free of the platform except the reading of the file
// (timed_text_file_win32.cpp or timed_text_file_posix.cpp) and the converter of the
// legacy encodings (legacy_encoding_win32.cpp or legacy_encoding_posix.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// A cue of a CueList: its time and where its line lies in the list's text.
struct Cue {
    int32_t timeMs;       // negative when the tag starts with '-'
    uint32_t lineFirst;   // the line's first UTF-16 unit in the list's text
    uint32_t lineLength;  // in UTF-16 units; 0 for an empty line
};

// Where a word of a line begins being sung: a word-time tag that was removed from it,
// as the place in the line as shown where the text after the tag begins (in UTF-16
// units) and the tag's time. A word ends where the next mark of its line begins.
struct WordMark {
    uint32_t place;
    int32_t timeMs;
};

// The word marks of one line, in the order of the line.
struct WordMarks {
    const WordMark *first = nullptr;
    const WordMark *last = nullptr;
    const WordMark *begin() const { return first; }
    const WordMark *end() const { return last; }
    size_t size() const { return static_cast<size_t>(last - first); }
    bool empty() const { return first == last; }
};

// A time with its line, as CueList::Assign takes them.
struct TimedLine {
    int32_t timeMs;
    std::u16string_view line;
};

// What a file without a byte order mark whose bytes are not UTF-8 is read as: the
// source's setting "legacyEncoding" (0, 1, 2 in this order), and vandrel-cues' and
// vandrel-send's --encoding (gbk, big5, shift-jis). GBK is read as GB18030 where the
// platform has it (Windows' code page 54936).
enum class LegacyEncoding { gbk, big5, shiftJis };

// The legacy encoding of the setting's value: 1 Big5, 2 Shift-JIS, anything else GBK.
inline LegacyEncoding LegacyEncodingOfSetting(int value) {
    return value == 1 ? LegacyEncoding::big5 : value == 2 ? LegacyEncoding::shiftJis : LegacyEncoding::gbk;
}

// Reads the word of an --encoding option: "gbk", "big5" or "shift-jis", letter case
// aside. False for anything else.
template <typename Char>
bool ParseLegacyEncodingWord(std::basic_string_view<Char> word, LegacyEncoding &encoding) {
    static const char *const kWords[] = {"gbk", "big5", "shift-jis"};
    for (int k = 0; k < 3; ++k) {
        const std::string_view known = kWords[k];
        bool same = word.size() == known.size();
        for (size_t i = 0; same && i < word.size(); ++i) {
            const Char c = word[i];
            same = static_cast<Char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) == static_cast<Char>(known[i]);
        }
        if (same) {
            encoding = static_cast<LegacyEncoding>(k);
            return true;
        }
    }
    return false;
}

// The encoding a file's bytes were read as. A file is UTF-16 when it starts with
// the byte order mark FF FE (little-endian) or FE FF (big-endian), or without a
// mark with "[" in UTF-16 (5B 00 or 00 5B); UTF-8 when it starts with the UTF-8
// byte order mark, or, without a mark, when its bytes decode as UTF-8; otherwise
// the legacy encoding asked for (GBK/GB18030, Big5 or Shift-JIS) when the
// platform's converter takes them.
enum class TextEncoding { utf8, utf16le, utf16be, gbk, big5, shiftJis };

// The TextEncoding of a file read in a legacy encoding.
inline TextEncoding TextEncodingOf(LegacyEncoding legacy) {
    return legacy == LegacyEncoding::big5       ? TextEncoding::big5
           : legacy == LegacyEncoding::shiftJis ? TextEncoding::shiftJis
                                                : TextEncoding::gbk;
}

// What a load ended with. `byteOffset` is set for notUtf8 and notUtf16 only: the
// offset in the file of the byte that starts what cannot be decoded (for a file
// that is neither UTF-8 nor in the legacy encoding, where UTF-8 decoding stopped).
enum class LoadStatus { ok, cannotOpen, cannotRead, empty, tooLarge, tooShort, notUtf8, notUtf16 };

struct LoadResult {
    LoadStatus status = LoadStatus::ok;
    int32_t byteOffset = -1;
    // How the bytes were read (for a failed decoding: what failed); meaningful
    // once the file was read.
    TextEncoding encoding = TextEncoding::utf8;
    bool byteOrderMark = false;
};

// UTF-16 units in storage that is not filled when it is made: a load writes every
// unit it keeps anyway, and under Wine filling the room of a 2 MiB file costs about
// as much as decoding it.
class TextBuffer {
public:
    TextBuffer() = default;
    explicit TextBuffer(size_t room) : units_(room ? new char16_t[room] : nullptr), room_(room) {}
    TextBuffer(TextBuffer &&other) noexcept { *this = std::move(other); }
    TextBuffer &operator=(TextBuffer &&other) noexcept {
        units_ = std::move(other.units_);
        room_ = std::exchange(other.room_, 0);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }

    char16_t *Data() { return units_.get(); }
    const char16_t *Data() const { return units_.get(); }
    size_t Size() const { return size_; }
    size_t Room() const { return room_; }
    // The first `size` units (at most the room, all of them written) are the text.
    void SetSize(size_t size) { size_ = size; }
    std::u16string_view View() const { return std::u16string_view(units_.get(), size_); }
    // Gives back the room past the text, when the text takes at most half of it.
    void Fit();

private:
    std::unique_ptr<char16_t[]> units_;
    size_t room_ = 0, size_ = 0;
};

// A file in memory: its bytes as read, then its text as decoded. The bytes lie in
// the second half of the text's room, which has a unit for every byte (no byte
// gives more), so that the text is decoded in place and the bytes need no memory
// of their own.
struct TimedTextFile {
    TextBuffer text;                             // the text once decoded, up to its first NUL
    size_t byteCount = 0;                        // the file's bytes until decoded, then 0
    int32_t failureOffset = -1;                  // where decoding failed, when it did
    TextEncoding encoding = TextEncoding::utf8;  // what the bytes were read (or refused) as
    bool byteOrderMark = false;                  // the bytes start with one
    // What bytes without a mark that are not UTF-8 are tried as; set before decoding.
    LegacyEncoding legacyEncoding = LegacyEncoding::gbk;

    // Room for `count` bytes, where Bytes() then points.
    void MakeRoom(size_t count) {
        text = TextBuffer(count);
        byteCount = count;
    }
    uint8_t *Bytes() { return reinterpret_cast<uint8_t *>(text.Data()) + byteCount; }
    void AssignBytes(const void *bytes, size_t count) {
        MakeRoom(count);
        if (count) std::memcpy(Bytes(), bytes, count);
    }
    std::u16string_view Text() const { return text.View(); }
};

// What the scan met besides its cues, for vandrel-cues --check. Places are offsets
// of UTF-16 units in the list's text (CueList::Text).
struct ScanFindings {
    struct Stretch {
        size_t at;
        size_t count;
    };
    // A line from which word-time tags were removed: where it starts, and the
    // first cue it went to.
    struct WordTimedLine {
        size_t at;
        size_t cue;
    };
    std::vector<size_t> cueTags;                // every cue's "[", in list order
    std::vector<Stretch> otherBrackets;         // contents of closed brackets that are no time tag
    std::vector<WordTimedLine> wordTimedLines;  // in file order
    std::vector<Stretch> textBeforeFirstTag;    // text outside brackets before the first time tag
    std::vector<Stretch> textNoCueTakes;        // text outside brackets after it that no cue takes
    std::vector<size_t> marksGoingBack;         // lines (where they start) with a mark earlier than the one before
};

// Cues in file order, with their times sorted beside them so that a position is
// answered by one binary search.
class CueList {
public:
    CueList() = default;
    CueList(const CueList &) = delete;
    CueList &operator=(const CueList &) = delete;
    CueList(CueList &&) = default;
    // Takes the other list's cues; the storage of its own goes at once.
    CueList &operator=(CueList &&other) noexcept;

    const std::vector<Cue> &Cues() const { return cues_; }
    size_t Size() const { return cues_.size(); }
    bool IsEmpty() const { return cues_.empty(); }
    // The text the lines lie in (for a scanned file, its decoded text).
    std::u16string_view Text() const { return text_.View(); }

    // The line of a cue of this list.
    std::u16string_view LineOf(const Cue &cue) const {
        return std::u16string_view(text_.Data() + cue.lineFirst, cue.lineLength);
    }

    // The word marks of a cue's line (none for a line without word-time tags): their
    // times never go backwards along the line (a mark earlier than the one before it
    // is moved to that one's time).
    WordMarks MarksOf(const Cue &cue) const;

    // A word of a line as a karaoke fill times it: units [from, to) of the line, sung
    // from startMs to endMs.
    struct Word {
        uint32_t from, to;
        int32_t startMs, endMs;
    };
    // The words of cue k's line, in the order of the line. A word ends where the next
    // mark begins; text before the first mark is a word from the cue's own time. A
    // mark at the line's end ends the last word and starts none; otherwise the last
    // word ends at the next later time of the list, at most kLastWordMostMs after its
    // start, or kLastWordAloneMs after it when no later time follows. A line without
    // marks has no words, unless `wholeLine`: then it is one word from the cue's time.
    static constexpr int32_t kLastWordMostMs = 10000;
    static constexpr int32_t kLastWordAloneMs = 3000;
    std::vector<Word> WordsOf(size_t k, bool wholeLine) const;

    // The file's own offset: its first offset tag (ParseOffsetTag), 0 when it has none.
    bool HasFileOffset() const { return hasFileOffset_; }
    int32_t FileOffsetMs() const { return fileOffsetMs_; }
    void SetFileOffset(int32_t offsetMs) {
        hasFileOffset_ = true;
        fileOffsetMs_ = offsetMs;
    }

    // A word of the text cue k shows (TextOf), in that text's units: of its shown line
    // `line` (0 for the first), which carries word marks or not (`timed`).
    struct ShownWord {
        uint32_t from, to;
        int32_t startMs, endMs;
        uint32_t line;
        bool timed;
    };
    // The words of the text TextOf(k, bilingual) gives, each line by its own marks and a
    // line without marks as one word (WordsOf with wholeLine), in the order of the text;
    // what the joined text leaves out of a line is left out of its words.
    void ShownWordsOf(size_t k, bool bilingual, std::vector<ShownWord> &words) const;

    // Discards every cue and gives their storage back.
    void Clear();

    // Replaces the list with cues of these times and lines, kept in the order
    // given; the lines are copied.
    void Assign(const std::vector<TimedLine> &lines);

    // Replaces the list with `cues`, whose lines lie in `text`, with the word marks
    // of the lines that have them.
    struct LineMarks {
        uint32_t lineFirst;  // the line's first unit in the text
        uint32_t first;      // its first mark in the marks
        uint32_t count;
    };
    void Assign(TextBuffer text, std::vector<Cue> cues, std::vector<WordMark> marks = {},
                std::vector<LineMarks> lineMarks = {});

    // The cue `position` picks: of the cues with the latest time not after it, the
    // first in list order; null before the first cue's time.
    const Cue *Find(int32_t position) const;

    // The text cue `k` shows, written into `text` (whose storage is reused): its
    // line; with `bilingual`, the lines of every cue with cue k's time (an original
    // and its translations), in list order, empty lines left out, joined by LF, and
    // no longer than kMaxBilingualTextUnits: whole lines while they fit, then as
    // much of the next as fits without splitting a surrogate pair.
    void TextOf(size_t k, bool bilingual, std::u16string &text) const;

    // The text of the next later time after cue k's, as TextOf shows the first cue of
    // that time (its lines, with `bilingual`); empty when no later time follows.
    void NextTextOf(size_t k, bool bilingual, std::u16string &text) const;

    // The cue a position at the first time after `position` picks (the first in list
    // order of that time), or null when no later time is in the list.
    const Cue *FindNext(int32_t position) const;

    // The cue `position` picks, as Find, and the text it shows, as TextOf; null
    // with `text` emptied when it picks none.
    const Cue *FindText(int32_t position, bool bilingual, std::u16string &text) const;

private:
    // The cue index of entry `e` of the time order.
    size_t CueAt(size_t e) const { return order_.empty() ? e : order_[e]; }
    // The index in times_ of the latest time not after `position`, or SIZE_MAX.
    size_t TimeAt(int32_t position) const;
    void JoinLinesOfTime(size_t t, std::u16string &text) const;
    void BuildTimes();

    // Each distinct time once, ascending, and where its entries begin in the time
    // order (timeStarts_ has one more: the number of cues).
    std::vector<int32_t> times_;
    std::vector<uint32_t> timeStarts_;
    // The cues in time order, of one time in list order (empty when the list is in
    // time order already: entry e is cue e).
    std::vector<uint32_t> order_;
    std::vector<Cue> cues_;
    TextBuffer text_;
    // The word marks, line by line in the order of the text, and where each line's lie.
    std::vector<WordMark> marks_;
    std::vector<LineMarks> lineMarks_;
    bool hasFileOffset_ = false;
    int32_t fileOffsetMs_ = 0;
};

// Reads the whole file into `file` (MakeRoom, Bytes) with one read request of its
// size.
// Returns ok, or why the file could not be read (cannotOpen for anything but a
// file on a disk, cannotRead, empty, tooLarge). Implemented once per platform.
LoadStatus ReadTimedTextFile(TimedTextFile &file, TimedTextPath path);

// Decodes the bytes into UTF-16 (UTF-16, UTF-8 or the file's legacyEncoding, as
// TextEncoding says) and sets `encoding` and `byteOrderMark`. A byte order mark becomes U+FEFF at the start of the
// text; the text ends before its first NUL. False when there are fewer than 3 bytes or the bytes are not decodable
// (then failureOffset is set).
bool DecodeTimedText(TimedTextFile &file);

// Scans the decoded text into `cues`, which take the text as the store of their
// lines, and, when `findings` is given, notes what the scan met.
//   A time tag is a bracket "[...]" whose content ParseTimeTag accepts; the first
//   "[" of a run opens a bracket and the next "]" closes it. Tags in a row (other
//   brackets between them count for nothing) share the line that follows them, up
//   to the next "[", CR or LF; with word-time tags removed (RemoveWordTimeTags).
//   A line that is empty once they are removed, and ends at a line break or the
//   end of the text, is the empty line: it clears the text shown.
void ScanTimedText(TimedTextFile &file, CueList &cues, ScanFindings *findings);

// Decodes and scans a file in memory (DecodeTimedText, then ScanTimedText into
// `cues`, which is empty afterwards when decoding refused the bytes).
bool ParseCueList(TimedTextFile &file, CueList &cues);

// UTF-16 units as UTF-8 (for printing lines and paths); a surrogate without its
// partner is written in its own three-byte form, which DecodeTimedText reads back.
std::string Utf16ToUtf8(std::u16string_view text);

// Reads a tag's content (`count` characters from `first`, the characters between
// "[" and "]"). True with `timeMs` set when it is a time tag.
bool ParseTimeTag(const char16_t *first, size_t count, int32_t &timeMs);

// Reads a bracket's content as an offset tag: "offset:" (the name in any case), spaces,
// an optional sign and at most nine digits of whole milliseconds, spaces. True with
// `offsetMs` set when it is one; positive shows the lines earlier.
bool ParseOffsetTag(const char16_t *first, size_t count, int32_t &offsetMs);

// Removes the word-time tags ("<" ParseTimeTag's content ">") from the `length`
// units of a line, in place, and returns the length that is left. Each run of
// spaces and removed tags that holds a tag becomes one space when it held a space
// and lies inside the line, and nothing otherwise (at the line's start or end, or
// without a space). Spaces that hold no tag, and any other "<...>", stay.
// With `marks`, appends a mark for each removed tag (a tag's time is kept as written).
size_t RemoveWordTimeTags(char16_t *line, size_t length, std::vector<WordMark> *marks = nullptr);

// The cue a position picks (CueList::Find).
const Cue *FindCueForPosition(const CueList &cues, int32_t position);

// The same pick by walking the list from its first cue: the reference for the
// search.
const Cue *FindCueForPositionByWalk(const CueList &cues, int32_t position);

// The cue a position picks and the text it shows (CueList::FindText).
const Cue *FindTextForPosition(const CueList &cues, int32_t position, bool bilingual, std::u16string &text);

// The whole load: empties the list, reads the file, decodes it (bytes without a
// byte order mark that are not UTF-8 as `legacy`) and scans it (noting what the scan
// met when `findings` is given); on failure the list is empty.
LoadResult LoadTimedTextFile(TimedTextPath path, CueList &cues, ScanFindings *findings = nullptr,
                             LegacyEncoding legacy = LegacyEncoding::gbk);

// The name of an encoding as vandrel-cues --check prints it: "UTF-8", "UTF-16 LE",
// "UTF-16 BE", "GB18030" or "GBK" after what the platform's converter reads, "Big5",
// "Shift-JIS".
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
