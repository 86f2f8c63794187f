// The table of settings: every key of a source's settings element, written here and
// nowhere else.
#include "vandrel/settings/settings_table.h"

#include <cmath>
#include <iterator>
#include <limits>

namespace {

using S = SourceSettings;

// A setting held in `member` and read with `value` as its default.
constexpr SettingRow Stored(CTSTR key, SettingSlot member, SourceDefault value) {
    return {key, member, value, LiveSetter::none, LiveRule::none, DialogSide{}, 0, NumberRange{}};
}

constexpr int kWhite = -1;                             // 0xFFFFFFFF
constexpr int kBlack = static_cast<int>(0xFF000000u);  // -16777216
constexpr int kSungColor = static_cast<int>(0xFF33CCFFu);

constexpr LiveSetter kSetInt = LiveSetter::setInt;
constexpr LiveSetter kSetFloat = LiveSetter::setFloat;
constexpr LiveSetter kSetString = LiveSetter::setString;

// The dialog's side of a row.
constexpr DialogSide FontList() { return {DialogControl::fontList}; }
// A number field, which holds the row's range.
constexpr DialogSide Number(int readDefault) { return {DialogControl::number, readDefault}; }
constexpr DialogSide ColorControl(int readDefault) { return {DialogControl::color, readDefault}; }
constexpr DialogSide CheckBox() { return {DialogControl::checkBox}; }
// A check box whose clicks are not previewed: the setting shows once the dialog's OK
// reloads the source.
constexpr DialogSide CheckBoxWithoutPreview() {
    DialogSide side{DialogControl::checkBox};
    side.preview = false;
    return side;
}
template <int N>
constexpr DialogSide Choices(const CTSTR (&entries)[N]) {
    return {DialogControl::choices, 0, entries, N};
}
constexpr DialogSide EmptyOnOk() { return {DialogControl::emptyOnOk}; }
constexpr DialogSide BaseWidth() { return {DialogControl::baseWidth}; }
constexpr DialogSide BaseHeight() { return {DialogControl::baseHeight}; }

constexpr CTSTR kAlignments[] = {L"靠左对齐", L"中间对齐", L"靠右对齐"};  // left, centre, right
constexpr CTSTR kStatusKinds[] = {L"播放器当前片名", L"播放器时间状态"};  // the title, the playback time
// Off, the lines with word times, every line (a line without word times as one word).
constexpr CTSTR kKaraokeModes[] = {L"关闭", L"仅有逐字时间的行", L"所有行（无逐字时间的行整行匀速）"};
constexpr CTSTR kLegacyEncodings[] = {L"GBK（简体中文）", L"Big5（繁體中文）", L"Shift-JIS（日本語）"};

// In the order ReloadSettings reads them. Each row: the key, the field and its default;
// a number's range; the live setter; the dialog's control, and the row's place in the
// order OK writes.
constexpr SettingRow kRows[] = {
    Stored(L"font", &S::font, L"Arial").Live(kSetString).Dialog(FontList(), 3),
    Stored(L"color", &S::color, kWhite).Live(kSetInt).Dialog(ColorControl(kWhite), 4),
    Stored(L"fontSize", &S::fontSize, 48).Within(5, 8192).Live(kSetInt).Dialog(Number(48), 5),
    Stored(L"textOpacity", &S::textOpacity, 100).Within(0, 100).Live(kSetInt).Dialog(Number(100), 6),
    Stored(L"scrollSpeed", &S::scrollSpeed, 0)
        .Within(-4095, 4095)
        .Live(kSetInt, LiveRule::resetScrollOnStart)
        .Dialog(Number(0), 7),
    Stored(L"bold", &S::bold, 0).Live(kSetInt).Dialog(CheckBox(), 8),
    Stored(L"italic", &S::italic, 0).Live(kSetInt).Dialog(CheckBox(), 9),
    Stored(L"wrap", &S::wrap, 0).Live(kSetInt).Dialog(CheckBox(), 11),
    Stored(L"scrollMode", &S::scrollMode, 0).Live(kSetInt).Dialog(CheckBox(), 12),
    Stored(L"underline", &S::underline, 0).Live(kSetInt).Dialog(CheckBox(), 13),
    Stored(L"vertical", &S::vertical, 0).Live(kSetInt).Dialog(CheckBox(), 10),
    Stored(L"useTextExtents", &S::useTextExtents, 0).Live(kSetInt).Dialog(CheckBox(), 21),
    // The dialog's text area is never smaller than 32 by 32, so it reads 32 for a missing
    // size; the source keeps 0 for it.
    Stored(L"extentWidth", &S::extentWidth, 0)
        .Within(32, 8192)
        .Live(kSetInt, LiveRule::showExtentBox)
        .Dialog(Number(32), 22),
    Stored(L"extentHeight", &S::extentHeight, 0)
        .Within(32, 8192)
        .Live(kSetInt, LiveRule::showExtentBox)
        .Dialog(Number(32), 23),
    Stored(L"align", &S::align, 0).Live(kSetInt).Dialog(Choices(kAlignments), 24),
    Stored(L"file", &S::file, nullptr).Live(kSetString).Dialog(EmptyOnOk(), 25),
    // The shown text arrives from the player or a setter, never from storage.
    Stored(L"text", &S::text, SourceDefault::NeverRead()).Live(kSetString).Dialog(EmptyOnOk(), 26),
    Stored(L"mode", &S::mode, 0).Live(kSetInt).Dialog(EmptyOnOk(), 27),
    Stored(L"pointFiltering", &S::pointFiltering, 0).Dialog(CheckBox(), 14),
    Stored(L"baseSizeCX", &S::baseSizeCX, 32.0f).Dialog(BaseWidth(), 1),
    Stored(L"baseSizeCY", &S::baseSizeCY, 32.0f).Dialog(BaseHeight(), 2),
    Stored(L"useOutline", &S::useOutline, 0).Live(kSetInt).Dialog(CheckBox(), 17),
    Stored(L"outlineColor", &S::outlineColor, kBlack).Live(kSetInt).Dialog(ColorControl(kBlack), 18),
    // The dialog reads the thickness as a whole number of pixels; the source keeps a
    // fraction the host stores or sets.
    Stored(L"outlineSize", &S::outlineSize, 2.0f).Within(1, 20).Live(kSetFloat).Dialog(Number(2), 19),
    Stored(L"outlineOpacity", &S::outlineOpacity, 100).Within(0, 100).Live(kSetInt).Dialog(Number(100), 20),
    Stored(L"backgroundColor", &S::backgroundColor, kBlack).Live(kSetInt).Dialog(ColorControl(kBlack), 15),
    Stored(L"backgroundOpacity", &S::backgroundOpacity, 0).Within(0, 100).Live(kSetInt).Dialog(Number(0), 16),
    Stored(L"msgtype", &S::msgtype, 0).Dialog(Choices(kStatusKinds), 28),
    // Whether a position shows the lines of every cue of the picked time (an original
    // and its translation) or only the first of them.
    Stored(L"bilingual", &S::bilingual, 0).Live(kSetInt).Dialog(CheckBoxWithoutPreview(), 29),
    // The karaoke fill: its mode and the colours of the sung part.
    Stored(L"karaoke", &S::karaoke, 0).Within(0, 2).Live(kSetInt).Dialog(Choices(kKaraokeModes), 30),
    Stored(L"karaokeColor", &S::karaokeColor, kSungColor).Live(kSetInt).Dialog(ColorControl(kSungColor), 31),
    Stored(L"karaokeOutlineColor", &S::karaokeOutlineColor, kBlack).Live(kSetInt).Dialog(ColorControl(kBlack), 32),
    // When the lyrics show against the reported position.
    Stored(L"lyricsOffset", &S::lyricsOffset, 0).Within(-600000, 600000).Live(kSetInt).Dialog(Number(0), 33),
    Stored(L"useFileOffset", &S::useFileOffset, 0).Live(kSetInt).Dialog(CheckBox(), 34),
    // The next line and the change of lines.
    Stored(L"nextLine", &S::nextLine, 0).Live(kSetInt).Dialog(CheckBox(), 35),
    Stored(L"nextLineOpacity", &S::nextLineOpacity, 50).Within(0, 100).Live(kSetInt).Dialog(Number(50), 36),
    Stored(L"fadeMs", &S::fadeMs, 0).Within(0, 2000).Live(kSetInt).Dialog(Number(0), 37),
    // How a lyrics file without a byte order mark that is not UTF-8 is read.
    Stored(L"legacyEncoding", &S::legacyEncoding, 0).Within(0, 2).Live(kSetInt).Dialog(Choices(kLegacyEncodings), 38),
};
constexpr int kRowCount = static_cast<int>(std::size(kRows));

// A row is sound when its default is of the field's kind (ints, colour words and bools
// are stored as ints) and its live setter takes that kind.
constexpr bool IsSound(const SettingRow &row) {
    const SettingKind kind = row.member.Kind();
    const SettingKind stored = kind == SettingKind::color || kind == SettingKind::flag ? SettingKind::number : kind;
    if (kind == SettingKind::none || row.sourceDefault.kind != stored) return false;
    switch (row.setter) {
    case LiveSetter::none: return row.rule == LiveRule::none;
    case LiveSetter::setInt: return stored == SettingKind::number;
    case LiveSetter::setFloat: return kind == SettingKind::real && row.rule == LiveRule::none;
    case LiveSetter::setString: return kind == SettingKind::text && row.rule == LiveRule::none;
    }
    return false;
}

// A range is held by a number the source keeps (an int or a float), and every number
// field of the dialog holds one.
constexpr bool RangeIsSound(const SettingRow &row) {
    const SettingKind kind = row.member.Kind();
    if (row.dialog.control == DialogControl::number && !row.range.held) return false;
    if (!row.range.held) return true;
    return (kind == SettingKind::number || kind == SettingKind::real) && row.range.low <= row.range.high;
}

constexpr bool AllSound() {
    for (const SettingRow &row : kRows)
        if (!IsSound(row) || !RangeIsSound(row)) return false;
    return true;
}
static_assert(AllSound(), "a settings row whose member, default, range and live setter disagree");

// Each field is held by one row.
constexpr bool FieldsAreTheirRowsOwn() {
    for (int i = 0; i < kRowCount; ++i)
        for (int j = i + 1; j < kRowCount; ++j)
            if (kRows[i].member == kRows[j].member) return false;
    return true;
}
static_assert(FieldsAreTheirRowsOwn(), "two settings rows hold the same field");

// OK writes every setting that the dialog has, each once.
constexpr bool OkStepsAreAnOrder() {
    int steps = 0;
    for (const SettingRow &row : kRows) {
        if ((row.okStep == 0) != (row.dialog.control == DialogControl::none)) return false;
        if (row.okStep == 0) continue;
        ++steps;
        for (const SettingRow &other : kRows)
            if (&other != &row && other.okStep == row.okStep) return false;
        if (row.okStep > kRowCount) return false;
    }
    for (int step = 1; step <= steps; ++step) {
        bool found = false;
        for (const SettingRow &row : kRows) found = found || row.okStep == step;
        if (!found) return false;
    }
    return true;
}
static_assert(OkStepsAreAnOrder(), "the places of the settings in the order OK writes them are not 1, 2, 3, ...");

struct OkOrder {
    const SettingRow *rows[kRowCount] = {};
    int count = 0;
};
constexpr OkOrder InOkOrder() {
    OkOrder order;
    for (int step = 1; step <= kRowCount; ++step)
        for (const SettingRow &row : kRows)
            if (row.okStep == step) order.rows[order.count++] = &row;
    return order;
}
constexpr OkOrder kOkOrder = InOkOrder();

}  // namespace

Rows<SettingRow> AllSettings() { return {std::begin(kRows), std::end(kRows)}; }

Rows<const SettingRow *> SettingsInOkOrder() { return {kOkOrder.rows, kOkOrder.rows + kOkOrder.count}; }

double HeldToRange(const SettingRow &row, double value) {
    const NumberRange &range = row.range;
    if (!range.held) return value;
    if (std::isnan(value)) return NumberDefault(row);
    if (value < range.low) return range.low;
    if (value > range.high) return range.high;
    return value;
}

int HeldToRange(const SettingRow &row, int value) {
    const NumberRange &range = row.range;
    if (!range.held) return value;
    return value < range.low ? range.low : value > range.high ? range.high : value;
}

double NumberDefault(const SettingRow &row) {
    return row.sourceDefault.kind == SettingKind::real ? row.sourceDefault.real : row.sourceDefault.number;
}

double StoredNumber(const XElement &data, const SettingRow &row, double missing) {
    const float stored = data.GetFloat(row.key, std::numeric_limits<float>::quiet_NaN());
    return std::isnan(stored) ? missing : HeldToRange(row, static_cast<double>(stored));
}

const SettingRow *FindSetting(CTSTR key) {
    if (!key) return nullptr;
    for (const SettingRow &row : kRows)
        if (scmpi(key, row.key) == 0) return &row;
    return nullptr;
}

CTSTR KeyOf(String SourceSettings::*member) {
    for (const SettingRow &row : kRows)
        if (row.member.text == member) return row.key;
    return nullptr;
}
