// The settings of a PlayerStatusSource, each written down once: one row per key of
// the source's settings element, in the order ReloadSettings reads them. A row says
// which field of SourceSettings holds the value and what is read when the key is
// missing, which live setter changes it on a running source, and how the settings
// dialog shows, previews and writes it (the dialog's own table gives each row its
// controls). ReloadSettings, the setters and the dialog loop over the rows; nothing
// else names a settings key.
#pragma once

#include <cstdint>

#include "host/obsapi.h"
#include "vandrel/settings/source_settings.h"

// How a value is kept: a String, an int, a colour word, a bool or a float.
enum class SettingKind { none, text, number, color, flag, real };

// The field of SourceSettings that holds a setting, of the setting's kind.
struct SettingSlot {
    using S = SourceSettings;
    String S::*text = nullptr;
    int S::*number = nullptr;
    uint32_t S::*color = nullptr;
    bool S::*flag = nullptr;
    float S::*real = nullptr;

    constexpr SettingSlot() = default;
    constexpr SettingSlot(String S::*member) : text(member) {}
    constexpr SettingSlot(int S::*member) : number(member) {}
    constexpr SettingSlot(uint32_t S::*member) : color(member) {}
    constexpr SettingSlot(bool S::*member) : flag(member) {}
    constexpr SettingSlot(float S::*member) : real(member) {}

    constexpr bool operator==(const SettingSlot &o) const {
        return text == o.text && number == o.number && color == o.color && flag == o.flag && real == o.real;
    }

    constexpr SettingKind Kind() const {
        return text     ? SettingKind::text
               : number ? SettingKind::number
               : color  ? SettingKind::color
               : flag   ? SettingKind::flag
               : real   ? SettingKind::real
                        : SettingKind::none;
    }

    // Stores a number as the member of its kind takes it: an int as it is, a colour
    // word as its bits, a bool as value != 0, a float converted; a text member or no
    // member takes nothing.
    void StoreNumber(SourceSettings &object, int value) const {
        if (number)
            object.*number = value;
        else if (color)
            object.*color = static_cast<uint32_t>(value);
        else if (flag)
            object.*flag = value != 0;
        else if (real)
            object.*real = static_cast<float>(value);
    }
    // Stores a number that may have a fraction and lies within what the member can hold
    // (a ranged number, held): a float member takes it, an int member its whole part
    // towards zero (as a host's GetInt makes one of a stored fraction).
    void StoreReal(SourceSettings &object, double value) const {
        if (real)
            object.*real = static_cast<float>(value);
        else
            StoreNumber(object, static_cast<int>(value));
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

// How the settings dialog shows a setting and writes it on OK. A change of a control
// is previewed on the running source through the row's live setter; a setting without
// one, or whose side says so, is not previewed. The dialog's own table says which of
// its controls shows the setting.
enum class DialogControl {
    none,        // not in the dialog, and not written
    fontList,    // the font list: the stored face is selected; the face is previewed and written
    number,      // an edit with its spin control: the stored number (StoredNumber) as a whole number; its change
                 // (EN_CHANGE) previews the spin's position; written as an int, or as a float
                 // where the source keeps a float
    color,       // a colour control: any notification previews its colour; written as an int
    checkBox,    // ticked when the stored value is not 0; a click previews 1 or 0; written so
    choices,     // a drop-down list: the stored index is selected (a negative one selects the
                 // first; a ranged one is held to its range first); a selection previews its
                 // index; the selection is written (-1: none)
    emptyOnOk,   // not shown: OK writes the empty text, or 0
    baseWidth,   // not shown: OK writes the width it computes for the text
    baseHeight,  // not shown: OK writes the height it computes for the text
};

struct DialogSide {
    DialogControl control = DialogControl::none;
    int readDefault = 0;             // what the dialog reads when the key is missing
    const CTSTR *choices = nullptr;  // choices: the entries, in order
    int choiceCount = 0;
    bool preview = true;  // false: a change of the control is not pushed to the running source
};

// The values a number setting may hold, low to high: those its field in the settings
// dialog can make. Reading and setting it hold a value to them (HeldToRange), so that
// the source never renders a value the dialog could not have made.
struct NumberRange {
    bool held = false;  // false: any value of the kind
    int low = 0, high = 0;
};

struct SettingRow {
    CTSTR key;
    SettingSlot member;  // the field that holds it
    SourceDefault sourceDefault;
    LiveSetter setter = LiveSetter::none;
    LiveRule rule = LiveRule::none;
    DialogSide dialog;
    int okStep = 0;  // where OK writes it: 1 first, 0 never
    NumberRange range;

    constexpr SettingRow Within(int low, int high) const {
        SettingRow row = *this;
        row.range = {true, low, high};
        return row;
    }

    constexpr SettingRow Live(LiveSetter liveSetter, LiveRule liveRule = LiveRule::none) const {
        SettingRow row = *this;
        row.setter = liveSetter;
        row.rule = liveRule;
        return row;
    }
    constexpr SettingRow Dialog(DialogSide side, int step) const {
        SettingRow row = *this;
        row.dialog = side;
        row.okStep = step;
        return row;
    }
};

template <class Row>
struct Rows {
    const Row *first, *last;
    const Row *begin() const { return first; }
    const Row *end() const { return last; }
};
// The rows, in the order ReloadSettings reads them.
Rows<SettingRow> AllSettings();
// The rows that OK writes, in the order it writes them.
Rows<const SettingRow *> SettingsInOkOrder();

// A number as the row's setting holds it: within the range the value itself, outside
// it the nearest bound (infinities too), and NaN the row's default (what a missing key
// gives). A row without a range takes any value as it is.
double HeldToRange(const SettingRow &row, double value);
int HeldToRange(const SettingRow &row, int value);
// The default of a number setting (an int or a float row).
double NumberDefault(const SettingRow &row);
// The ranged number that `data` stores under the row's key, held to the range, or
// `missing` when the key is missing or holds NaN. It is read as a float, so that an
// infinity or NaN is seen as what it is, whatever the host would make of it as an int.
// The source and the settings dialog read their numbers so.
double StoredNumber(const XElement &data, const SettingRow &row, double missing);

// The row of `key`, matched without regard to case (the host's scmpi), or null.
const SettingRow *FindSetting(CTSTR key);

// The key of the text setting held in `member`.
CTSTR KeyOf(String SourceSettings::*member);

// Whether the settings dialog shows the row's setting in a control of its own.
constexpr bool ShownInDialog(const SettingRow &row) {
    switch (row.dialog.control) {
    case DialogControl::fontList:
    case DialogControl::number:
    case DialogControl::color:
    case DialogControl::checkBox:
    case DialogControl::choices: return true;
    default: return false;
    }
}
