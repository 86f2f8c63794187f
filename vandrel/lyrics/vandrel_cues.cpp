// vandrel-cues FILE [POS...]: loads a timed text file exactly as a source loads it
// and prints its cue list, then the cue that each position picks.
//
// Output, one line each:   <timeMs> TAB <line>      for every cue, in list order
//                          @<POS> TAB <index>|-     for every POS, in the order given
// Lines are UTF-8 with backslash, tab, CR and LF written as \\, \t, \r and \n.
// Exit status: 0 loaded, 1 the file does not load (one line on stderr says why),
// 2 bad arguments.
#include "vandrel/lyrics/timed_text.h"

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using vandrel::LoadResult;
using vandrel::LoadStatus;

void AppendUtf8(std::string &out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16 to UTF-8; a surrogate without its partner is written as its own
// three-byte form, as the decoder reads it back.
template <typename Char>
std::string ToUtf8(const Char *text, size_t length, bool escape) {
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        uint32_t c = static_cast<char16_t>(text[i]);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length) {
            const uint32_t low = static_cast<char16_t>(text[i + 1]);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (escape && c == u'\\')
            out += "\\\\";
        else if (escape && c == u'\t')
            out += "\\t";
        else if (escape && c == u'\r')
            out += "\\r";
        else if (escape && c == u'\n')
            out += "\\n";
        else
            AppendUtf8(out, c);
    }
    return out;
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

std::string Reason(const LoadResult &result) {
    switch (result.status) {
    case LoadStatus::ok: return "loaded";
    case LoadStatus::cannotOpen: return "cannot open";
    case LoadStatus::cannotRead: return "cannot read";
    case LoadStatus::empty: return "empty";
    case LoadStatus::tooLarge: return "over 2,097,152 bytes";
    case LoadStatus::tooShort: return "fewer than 3 bytes";
    case LoadStatus::notUtf8: return "not UTF-8 at byte " + std::to_string(result.byteOffset);
    }
    return "cannot load";
}

template <typename Char>
int Run(int argc, Char **argv) {
    if (argc < 2) {
        std::fputs("usage: vandrel-cues FILE [POS...]\n", stderr);
        return 2;
    }
    std::vector<int32_t> positions;
    for (int k = 2; k < argc; ++k) {
        int32_t position = 0;
        if (!ParsePosition(argv[k], position)) {
            std::fputs("usage: vandrel-cues FILE [POS...]  (POS: a 32-bit integer, in ms)\n", stderr);
            return 2;
        }
        positions.push_back(position);
    }

    vandrel::CueList cues;
    const LoadResult result = vandrel::LoadTimedTextFile(argv[1], cues);
    if (result.status != LoadStatus::ok) {
        const std::string message = "vandrel-cues: " + PathText(argv[1]) + ": " + Reason(result) + "\n";
        std::fputs(message.c_str(), stderr);
        return 1;
    }

    std::string out;
    for (const vandrel::Cue &cue : cues.Cues()) {
        out += std::to_string(cue.timeMs);
        out += '\t';
        out += ToUtf8(cue.line.data(), cue.line.size(), true);
        out += '\n';
    }
    for (const int32_t position : positions) {
        const vandrel::Cue *cue = vandrel::FindCueForPosition(cues, position);
        out += '@' + std::to_string(position) + '\t';
        out += cue ? std::to_string(cue - cues.Cues().data()) : "-";
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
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
