// What the timed text tests share: files made from bytes in memory, and cues with
// their own copies of the lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "vandrel/lyrics/text_encodings_test_support.h"
#include "vandrel/lyrics/timed_text.h"

namespace vandrel {

// A cue with its own copy of the line, to outlive the list it came from.
struct ScannedCue {
    int32_t timeMs;
    std::u16string line;
};

inline bool operator==(const ScannedCue &a, const ScannedCue &b) { return a.timeMs == b.timeMs && a.line == b.line; }

inline std::ostream &operator<<(std::ostream &out, const ScannedCue &cue) {
    out << "(" << cue.timeMs << ", \"";
    for (const char16_t c : cue.line) {
        if (c >= 0x20 && c < 0x7F)
            out << static_cast<char>(c);
        else
            out << "\\u" << std::hex << static_cast<unsigned>(c) << std::dec;
    }
    return out << "\")";
}

inline TimedTextFile FileOf(const std::string &bytes) {
    TimedTextFile file;
    file.AssignBytes(bytes.data(), bytes.size());
    return file;
}

inline std::vector<ScannedCue> Copies(const CueList &cues) {
    std::vector<ScannedCue> copies;
    for (const Cue &cue : cues.Cues()) copies.push_back({cue.timeMs, std::u16string(cues.LineOf(cue))});
    return copies;
}

inline std::vector<ScannedCue> Scan(const std::string &utf8) {
    TimedTextFile file = FileOf(utf8);
    CueList cues;
    EXPECT_TRUE(ParseCueList(file, cues)) << utf8;
    return Copies(cues);
}

inline int IndexOf(const CueList &cues, const Cue *cue) {
    return cue ? static_cast<int>(cue - cues.Cues().data()) : -1;
}

}  // namespace vandrel
