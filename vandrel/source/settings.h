// The settings of a PlayerStatusSource, each written down once: one row per key of
// the source's settings element, in the order ReloadSettings reads them. A row says
// where the source keeps the value and what it reads when the key is missing, and
// which live setter changes it on a running source. ReloadSettings and the setters
// loop over the rows; nothing else names a settings key.
#pragma once

#include <cstdint>

#include "host/obsapi.h"

class PlayerStatusSource;

// How a value is kept: a String, an int, a colour word, a bool or a float.
enum class SettingKind { none, text, number, color, flag, real };

// Where an object of class C keeps a setting: its member of the setting's kind, or
// none at all.
template <class C>
struct SettingSlot {
    String C::*text = nullptr;
    int C::*number = nullptr;
    uint32_t C::*color = nullptr;
    bool C::*flag = nullptr;
    float C::*real = nullptr;

    constexpr SettingSlot() = default;
    constexpr SettingSlot(String C::*member) : text(member) {}
    constexpr SettingSlot(int C::*member) : number(member) {}
    constexpr SettingSlot(uint32_t C::*member) : color(member) {}
    constexpr SettingSlot(bool C::*member) : flag(member) {}
    constexpr SettingSlot(float C::*member) : real(member) {}

    constexpr SettingKind Kind() const {
        return text     ? SettingKind::text
               : number ? SettingKind::number
               : color  ? SettingKind::color
               : flag   ? SettingKind::flag
               : real   ? SettingKind::real
                        : SettingKind::none;
    }
};

// What ReloadSettings reads when the key is missing: a text (null: read without a
// default, so a missing key gives the empty text), an int (for ints, colour words and
// bools, which are stored as ints) or a float. A setting that is never read is
// emptied instead.
struct SourceDefault {
    SettingKind kind;
    int number = 0;
    float real = 0.0f;
    CTSTR text = nullptr;
    bool read = true;

    constexpr SourceDefault(int value) : kind(SettingKind::number), number(value) {}
    constexpr SourceDefault(float value) : kind(SettingKind::real), real(value) {}
    constexpr SourceDefault(CTSTR value) : kind(SettingKind::text), text(value) {}
    static constexpr SourceDefault NeverRead() {
        SourceDefault none(static_cast<CTSTR>(nullptr));
        none.read = false;
        return none;
    }
};

// The setter that changes a setting on a running source (the host's, the settings
// dialog's preview and the status window's way in); keys without one change only
// through ReloadSettings.
enum class LiveSetter { none, setInt, setFloat, setString };

// What a live SetInt does besides storing the value.
enum class LiveRule {
    none,
    resetScrollOnStart,  // when the stored value was 0, the scroll offset starts again at 0
    showExtentBox,       // the extents box is drawn for the next two seconds, changed or not
};

struct SettingRow {
    CTSTR key;
    SettingSlot<PlayerStatusSource> member;  // where the source keeps it
    SourceDefault sourceDefault;
    LiveSetter setter = LiveSetter::none;
    LiveRule rule = LiveRule::none;

    constexpr SettingRow Live(LiveSetter liveSetter, LiveRule liveRule = LiveRule::none) const {
        SettingRow row = *this;
        row.setter = liveSetter;
        row.rule = liveRule;
        return row;
    }
};

// The rows, in the order ReloadSettings reads them.
struct SettingRows {
    const SettingRow *first, *last;
    const SettingRow *begin() const { return first; }
    const SettingRow *end() const { return last; }
};
SettingRows AllSettings();

// The row of `key`, matched without regard to case (the host's scmpi), or null.
const SettingRow *FindSetting(CTSTR key);

// The key of the text setting that the source keeps in `member`.
CTSTR KeyOf(String PlayerStatusSource::*member);
