// Comparing the inputs of two rebuilds, setting by setting as the settings table lists
// them, so that a setting added to the table is compared too.
#include "vandrel/render/rebuild_inputs.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "vandrel/settings/settings_table.h"

bool SameText(const String &a, const String &b) {
    if (!a.IsValid() || !b.IsValid()) return a.IsValid() == b.IsValid();
    return a.Length() == b.Length() && wmemcmp(a.Array(), b.Array(), a.Length()) == 0;
}

bool SameSettings(const SourceSettings &a, const SourceSettings &b) {
    for (const SettingRow &row : AllSettings()) {
        const SettingSlot &m = row.member;
        if (m.text && !SameText(a.*m.text, b.*m.text)) return false;
        if (m.number && a.*m.number != b.*m.number) return false;
        if (m.color && a.*m.color != b.*m.color) return false;
        if (m.flag && a.*m.flag != b.*m.flag) return false;
        // Bit for bit: a NaN is the same as itself, and -0 differs from 0.
        if (m.real && memcmp(&(a.*m.real), &(b.*m.real), sizeof(float)) != 0) return false;
    }
    return true;
}

bool SameInputs(const RebuildInputs &a, const RebuildInputs &b) {
    using Word = vandrel::CueList::ShownWord;
    const auto sameWord = [](const Word &x, const Word &y) {
        return x.from == y.from && x.to == y.to && x.startMs == y.startMs && x.endMs == y.endMs && x.line == y.line &&
               x.timed == y.timed;
    };
    return a.nextFrom == b.nextFrom && SameText(a.text, b.text) &&
           std::equal(a.words.begin(), a.words.end(), b.words.begin(), b.words.end(), sameWord) &&
           SameSettings(a.settings, b.settings);
}
