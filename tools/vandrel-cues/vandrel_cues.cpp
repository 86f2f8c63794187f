// vandrel-cues [--encoding E] FILE [POS...]: loads a timed text file exactly as a
// source loads it and prints its cue list, then the cue that each position picks.
// With --words, each cue's line is followed by its word marks, one a line: TAB place
// TAB time. --encoding gbk|big5|shift-jis (default gbk) is what a file without a byte
// order mark that is not UTF-8 is read as, as the source's setting says.
//
// Output, one line each:   <timeMs> TAB <line>      for every cue, in list order
//                          @<POS> TAB <index>|-     for every POS, in the order given
// Lines are UTF-8 with backslash, tab, CR and LF written as \\, \t, \r and \n.
//
// vandrel-cues --check FILE: loads the file the same way and prints, one finding a
// line, what someone preparing it for a stream wants to know: the encoding it was
// read as, its metadata tags, lines that show only with the bilingual lines, lines
// that clear the text, lines that lost word-time tags, angle brackets that look like
// word-time tags but are not, and text that never shows (before the first time tag,
// or after it where no cue takes it). For a file that does not decode it says where
// (line and column) and which encodings were tried. --check and --words take
// --encoding too.
//
// Exit status: 0 loaded, 1 the file does not load (one line on stderr says why),
// 2 bad arguments.
#include "vandrel/lyrics/timed_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using vandrel::LoadResult;
using vandrel::LoadStatus;

// UTF-16 text as UTF-8, with a backslash, a tab and the line breaks written as
// \\, \t, \r and \n when `escape` is set.
template <typename Char>
std::string ToUtf8(const Char *text, size_t length, bool escape) {
    std::u16string units;
    units.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const char16_t c = static_cast<char16_t>(text[i]);
        const char16_t escaped = c == u'\\' ? u'\\' : c == u'\t' ? u't' : c == u'\r' ? u'r' : c == u'\n' ? u'n' : 0;
        if (escape && escaped) {
            units += u'\\';
            units += escaped;
        } else {
            units += c;
        }
    }
    return vandrel::Utf16ToUtf8(units);
}

#ifdef _WIN32
std::string PathText(const wchar_t *path) { return ToUtf8(path, wcslen(path), false); }
#else
std::string PathText(const char *path) { return path; }
#endif

// A decimal 32-bit integer with an optional leading "-", nothing else.
template <typename Char>
bool ParsePosition(const Char *text, int32_t &position) {
    bool negative = *text == '-';
    if (negative) ++text;
    if (*text == 0) return false;
    int64_t value = 0;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9') return false;
        value = value * 10 + (*text - '0');
        if (value > int64_t{INT32_MAX} + 1) return false;
    }
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return false;
    position = static_cast<int32_t>(value);
    return true;
}

// The 1-based line of each place in a decoded text; a line ends at LF, CR LF or a
// lone CR.
class LineNumbers {
public:
    LineNumbers(const char16_t *text, size_t length) {
        starts_.push_back(0);
        for (size_t k = 0; k < length; ++k) {
            if (text[k] == u'\n' || (text[k] == u'\r' && (k + 1 == length || text[k + 1] != u'\n'))) {
                starts_.push_back(k + 1);
            }
        }
    }
    size_t LineOf(size_t at) const {
        return static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin());
    }

private:
    std::vector<size_t> starts_;
};

std::string Quoted(std::u16string_view text) { return "\"" + ToUtf8(text.data(), text.size(), true) + "\""; }

// A bracket's content of the form NAME:VALUE, NAME made of letters ([ti:...],
// [offset:...]): a metadata tag. Sets `name`.
bool IsMetadata(std::u16string_view content, std::string &name) {
    name.clear();
    size_t k = 0;
    for (; k < content.size(); ++k) {
        const char16_t c = content[k];
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) break;
        name += static_cast<char>(c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c);
    }
    return k > 0 && k < content.size() && content[k] == u':';
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xFEFF || c == 0x3000; }

// Calls `visit(from, to)` for each line of a stretch of text with more than blanks on
// it, its blanks at both ends left out.
template <typename Visit>
void ForEachTextLine(const char16_t *text, const vandrel::ScanFindings::Stretch &stretch, Visit &&visit) {
    const size_t end = stretch.at + stretch.count;
    for (size_t first = stretch.at; first < end;) {
        size_t last = first;
        while (last < end && text[last] != u'\r' && text[last] != u'\n') ++last;
        size_t from = first, to = last;
        while (from < to && IsBlank(text[from])) ++from;
        while (to > from && IsBlank(text[to - 1])) --to;
        if (from < to) visit(from, to);
        first = last + 1;
    }
}

// Angle brackets around what looks like a time (digits, ":", ".", "-" and spaces, with
// a ":") that ParseTimeTag refuses: no word-time tag, so they show as they are.
void FindRefusedWordTimes(std::u16string_view line, std::vector<std::u16string_view> &refused) {
    for (size_t open = line.find(u'<'); open != std::u16string_view::npos; open = line.find(u'<', open + 1)) {
        const size_t close = line.find(u'>', open + 1);
        if (close == std::u16string_view::npos) return;
        const std::u16string_view content = line.substr(open + 1, close - open - 1);
        const bool timeLike = content.size() >= 3 && content.find(u':') != std::u16string_view::npos &&
                              content.find_first_not_of(u"0123456789:.- ") == std::u16string_view::npos;
        int32_t timeMs = 0;
        if (timeLike && !vandrel::ParseTimeTag(content.data(), content.size(), timeMs)) {
            refused.push_back(line.substr(open, close - open + 1));
        }
    }
}

// What an offset tag would do: the file's first well-formed one moves every line when
// the source takes the file's offset ("useFileOffset" 1); the rest are not applied.
std::string OffsetEffect(bool wellFormed, bool offsetSeen, int32_t offsetMs) {
    if (!wellFormed) return "not applied: not a whole number of milliseconds";
    if (offsetSeen) return "not applied: the first offset tag counts";
    const std::string ms = std::to_string(offsetMs < 0 ? -static_cast<int64_t>(offsetMs) : offsetMs);
    if (offsetMs == 0) return "with useFileOffset 1: moves nothing";
    return "with useFileOffset 1: every line shows " + ms + " ms " + (offsetMs > 0 ? "earlier" : "later") +
           "; without it, at the times written in the file";
}

// "N, N, N" of the first few numbers, and ", ..." when there are more.
std::string FirstNumbers(const std::vector<size_t> &numbers, size_t most) {
    std::string out;
    for (size_t k = 0; k < numbers.size() && k < most; ++k) out += (k ? ", " : "") + std::to_string(numbers[k]);
    return numbers.size() > most ? out + ", ..." : out;
}

std::string Check(const vandrel::CueList &cues, const vandrel::ScanFindings &findings, const LoadResult &result) {
    const char16_t *text = cues.Text().data();
    const LineNumbers lines(text, cues.Text().size());
    const std::vector<vandrel::Cue> &list = cues.Cues();
    const auto lineOfCue = [&](size_t k) { return lines.LineOf(findings.cueTags[k]); };
    std::string out = "encoding: " + std::string(vandrel::EncodingName(result.encoding));
    if (result.byteOrderMark) out += " with a byte order mark";
    out += "\ncues: " + std::to_string(list.size()) + "\n";
    if (list.empty()) out += "no time tag: nothing in this file will show\n";

    std::string name;
    bool offsetSeen = false;
    for (const vandrel::ScanFindings::Stretch &bracket : findings.otherBrackets) {
        const std::u16string_view content(text + bracket.at, bracket.count);
        const std::string place = ", line " + std::to_string(lines.LineOf(bracket.at)) + ": [" +
                                  ToUtf8(content.data(), content.size(), true) + "]";
        if (!IsMetadata(content, name)) {
            out += "ignored bracket" + place + "\n";
        } else if (name == "offset") {
            int32_t offsetMs = 0;
            const bool wellFormed = vandrel::ParseOffsetTag(content.data(), content.size(), offsetMs);
            out += "metadata" + place + " (" + OffsetEffect(wellFormed, offsetSeen, offsetMs) + ")\n";
            offsetSeen |= wellFormed;
        } else {
            out += "metadata" + place + "\n";
        }
    }

    // A cue whose time an earlier cue has shows only with the bilingual lines (an
    // empty one not even then); the first cue of a time whose line is empty clears
    // the text.
    std::map<int32_t, size_t> firstOfTime;
    std::vector<size_t> sharing;
    for (size_t k = 0; k < list.size(); ++k) {
        const bool first = firstOfTime.emplace(list[k].timeMs, k).second;
        if (first && list[k].lineLength == 0) {
            out += "clears the text, line " + std::to_string(lineOfCue(k)) + ": cue " + std::to_string(k) + " at " +
                   std::to_string(list[k].timeMs) + " ms\n";
        } else if (!first && list[k].lineLength != 0) {
            sharing.push_back(lineOfCue(k));
        }
    }
    if (!sharing.empty()) {
        out += std::to_string(sharing.size()) + (sharing.size() == 1 ? " line shares" : " lines share") +
               " a time with a line before: they show only with 双语歌词 on (line" +
               (sharing.size() == 1 ? " " : "s ") + FirstNumbers(sharing, 5) + ")\n";
    }

    for (const vandrel::ScanFindings::WordTimedLine &line : findings.wordTimedLines) {
        const size_t number = lines.LineOf(line.at);
        if (line.cue >= list.size()) {
            out += "word timing removed, line " + std::to_string(number) +
                   ": nothing left; the cues waiting for a line take the next one\n";
            continue;
        }
        const size_t words = cues.WordsOf(line.cue, false).size();
        if (words == 0) continue;  // the empty line, which clears the text
        out += "word timing, line " + std::to_string(number) + ": " + std::to_string(words) +
               (words == 1 ? " word\n" : " words\n");
    }
    for (const size_t at : findings.marksGoingBack) {
        out += "word timing goes back, line " + std::to_string(lines.LineOf(at)) +
               ": a word-time tag earlier than the one before it is taken at that one's time\n";
    }
    std::vector<uint32_t> linesSeen;
    for (const vandrel::Cue &cue : list) {
        if (std::find(linesSeen.begin(), linesSeen.end(), cue.lineFirst) != linesSeen.end()) continue;
        linesSeen.push_back(cue.lineFirst);
        std::vector<std::u16string_view> refused;
        FindRefusedWordTimes(cues.LineOf(cue), refused);
        for (const std::u16string_view tag : refused) {
            out += "no word-time tag, line " + std::to_string(lines.LineOf(cue.lineFirst)) + ": " + Quoted(tag) +
                   " shows as it is\n";
        }
    }

    for (const vandrel::ScanFindings::Stretch &stretch : findings.textBeforeFirstTag) {
        ForEachTextLine(text, stretch, [&](size_t from, size_t to) {
            out += "before the first time tag, never shown, line " + std::to_string(lines.LineOf(from)) + ": " +
                   Quoted(std::u16string_view(text + from, to - from)) + "\n";
        });
    }
    // Text after the first tag that no cue takes: on a line without a time tag of its
    // own, or after a bracket that is no time tag. The first five, then a count.
    size_t lost = 0;
    for (const vandrel::ScanFindings::Stretch &stretch : findings.textNoCueTakes) {
        const auto after = std::find_if(findings.otherBrackets.begin(), findings.otherBrackets.end(),
                                        [&](const vandrel::ScanFindings::Stretch &bracket) {
                                            return bracket.at + bracket.count + 1 == stretch.at;
                                        });
        ForEachTextLine(text, stretch, [&](size_t from, size_t to) {
            if (++lost > 5) return;
            out += "never shown, line " + std::to_string(lines.LineOf(from)) + ": " +
                   Quoted(std::u16string_view(text + from, to - from));
            if (after != findings.otherBrackets.end() && lines.LineOf(from) == lines.LineOf(after->at)) {
                out += " (after [" + ToUtf8(text + after->at, after->count, true) + "], which is no time tag)";
            }
            out += "\n";
        });
    }
    if (lost > 5) out += "never shown: " + std::to_string(lost - 5) + " more lines of text no cue takes\n";
    return out;
}

template <typename Char>
bool IsOption(const Char *argument, const char *option) {
    size_t k = 0;
    for (; option[k] && argument[k] == static_cast<Char>(option[k]); ++k) {}
    return !option[k] && !argument[k];
}

void TellLoadFailure(const std::string &path, const LoadResult &result, const std::string &more = "") {
    const std::string message =
        "vandrel-cues: " + vandrel::DescribeLoadFailure(std::string_view(path), result) + more + "\n";
    std::fputs(message.c_str(), stderr);
}

// Where a file that does not decode stops, for --check: the line and column of the
// byte (columns count characters), and the other encoding tried for a file without a
// byte order mark.
template <typename Char>
std::string WhereDecodingStops(const Char *path, const LoadResult &result, vandrel::LegacyEncoding legacy) {
    if (result.status != LoadStatus::notUtf8 && result.status != LoadStatus::notUtf16) return "";
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t at = std::min(bytes.size(), static_cast<size_t>(result.byteOffset));
    size_t line = 1, column = 1;
    if (result.status == LoadStatus::notUtf8) {
        for (size_t k = 0; k < at; ++k) {
            const unsigned char c = static_cast<unsigned char>(bytes[k]);
            if (c == '\n') {
                ++line;
                column = 1;
            } else if ((c & 0xC0) != 0x80) {
                ++column;
            }
        }
    } else {
        const bool bigEndian = result.encoding == vandrel::TextEncoding::utf16be;
        for (size_t k = 0; k + 1 < at; k += 2) {
            const unsigned char high = static_cast<unsigned char>(bytes[k + (bigEndian ? 0 : 1)]);
            const unsigned char low = static_cast<unsigned char>(bytes[k + (bigEndian ? 1 : 0)]);
            const unsigned unit = high << 8 | low;
            if (unit == '\n') {
                ++line;
                column = 1;
            } else if (unit < 0xDC00 || unit >= 0xE000) {
                ++column;
            }
        }
    }
    std::string out = ", line " + std::to_string(line) + ", column " + std::to_string(column);
    if (result.status == LoadStatus::notUtf8 && !result.byteOrderMark) {
        out += std::string("; not ") + vandrel::EncodingName(vandrel::TextEncodingOf(legacy)) + " either";
    }
    return out;
}

int Write(const std::string &out) {
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

constexpr char kUsage[] =
    "usage: vandrel-cues [--encoding E] FILE [POS...]  or  vandrel-cues [--encoding E] --check FILE  or  "
    "vandrel-cues [--encoding E] --words FILE  (E: gbk, big5 or shift-jis)\n";

template <typename Char>
int Run(int argc, Char **argv) {
    // The options come before the file, each once: --encoding E, and --check or --words.
    vandrel::LegacyEncoding legacy = vandrel::LegacyEncoding::gbk;
    bool check = false, words = false, encoding = false;
    int file = 1;
    for (; file < argc; ++file) {
        const bool isCheck = IsOption(argv[file], "--check"), isWords = IsOption(argv[file], "--words");
        if (isCheck || isWords) {
            if (check || words) break;
            (isCheck ? check : words) = true;
        } else if (IsOption(argv[file], "--encoding")) {
            if (encoding || file + 1 == argc ||
                !vandrel::ParseLegacyEncodingWord(std::basic_string_view<Char>(argv[file + 1]), legacy)) {
                std::fputs(encoding ? "vandrel-cues: --encoding given twice\n"
                                    : "vandrel-cues: --encoding takes gbk, big5 or shift-jis\n",
                           stderr);
                std::fputs(kUsage, stderr);
                return 2;
            }
            encoding = true;
            ++file;
        } else {
            break;
        }
    }
    if (file >= argc || ((check || words) && file + 1 != argc) || IsOption(argv[file], "--check") ||
        IsOption(argv[file], "--words") || IsOption(argv[file], "--encoding")) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (check) {
        vandrel::CueList cues;
        vandrel::ScanFindings findings;
        const LoadResult result = vandrel::LoadTimedTextFile(argv[file], cues, &findings, legacy);
        if (result.status != LoadStatus::ok) {
            TellLoadFailure(PathText(argv[file]), result, WhereDecodingStops(argv[file], result, legacy));
            return 1;
        }
        return Write(Check(cues, findings, result));
    }
    std::vector<int32_t> positions;
    for (int k = file + 1; k < argc; ++k) {
        int32_t position = 0;
        if (!ParsePosition(argv[k], position)) {
            std::fputs("usage: vandrel-cues FILE [POS...]  (POS: a 32-bit integer, in ms)\n", stderr);
            return 2;
        }
        positions.push_back(position);
    }

    vandrel::CueList cues;
    const LoadResult result = vandrel::LoadTimedTextFile(argv[file], cues, nullptr, legacy);
    if (result.status != LoadStatus::ok) {
        TellLoadFailure(PathText(argv[file]), result);
        return 1;
    }

    std::string out;
    for (const vandrel::Cue &cue : cues.Cues()) {
        out += std::to_string(cue.timeMs);
        out += '\t';
        const std::u16string_view line = cues.LineOf(cue);
        out += ToUtf8(line.data(), line.size(), true);
        out += '\n';
        if (!words) continue;
        for (const vandrel::WordMark &mark : cues.MarksOf(cue)) {
            out += '\t' + std::to_string(mark.place) + '\t' + std::to_string(mark.timeMs) + '\n';
        }
    }
    for (const int32_t position : positions) {
        const vandrel::Cue *cue = vandrel::FindCueForPosition(cues, position);
        out += '@' + std::to_string(position) + '\t';
        out += cue ? std::to_string(cue - cues.Cues().data()) : "-";
        out += '\n';
    }
    return Write(out);
}

}  // namespace

#ifdef _WIN32
// Wide arguments, so that any path opens; output with LF line ends like elsewhere.
int wmain(int argc, wchar_t **argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    return Run(argc, argv);
}
#else
int main(int argc, char **argv) { return Run(argc, argv); }
#endif
