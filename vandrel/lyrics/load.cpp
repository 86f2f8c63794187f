// The load that a source and vandrel-cues share: read, decode and scan a file
// into a cue list.
#include "vandrel/lyrics/timed_text.h"

namespace vandrel {

LoadResult LoadTimedTextFile(TimedTextPath path, CueList &cues) {
    cues.Clear();
    TimedTextFile file;
    LoadResult result;
    result.status = ReadTimedTextFile(file, path);
    if (result.status != LoadStatus::ok) return result;
    if (!ParseCueList(file, cues)) {
        cues.Clear();
        if (file.rawByteCount <= 2) {
            result.status = LoadStatus::tooShort;
        } else {
            result.status = LoadStatus::notUtf8;
            result.byteOffset = file.failureOffset;
        }
    }
    return result;
}

}  // namespace vandrel
