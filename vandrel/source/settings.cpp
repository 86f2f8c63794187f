// The table of settings: every key of a source's settings element, written here and
// nowhere else.
#include "vandrel/source/settings.h"

#include <iterator>

#include "vandrel/dialog/config_dialog_ids.h"
#include "vandrel/source/player_status_source.h"

namespace {

using S = PlayerStatusSource;
using T = TextStyle;
using F = FrameStyle;

// A setting the source keeps in `member` and reads with `value` as its default.
constexpr SettingRow Stored(CTSTR key, SettingSlot<S> member, SourceDefault value) {
    return {key, member, {}, {}, value, LiveSetter::none, LiveRule::none, DialogSide{}, 0};
}

constexpr int white = -1;                             // 0xFFFFFFFF
constexpr int black = static_cast<int>(0xFF000000u);  // -16777216

constexpr LiveSetter setInt = LiveSetter::setInt;
constexpr LiveSetter setFloat = LiveSetter::setFloat;
constexpr LiveSetter setString = LiveSetter::setString;

// The dialog's side of a row.
constexpr DialogSide FontList(int id) { return {DialogControl::fontList, id}; }
constexpr DialogSide Number(int edit, int spin, int low, int high, int readDefault) {
    return {DialogControl::number, edit, spin, low, high, readDefault};
}
constexpr DialogSide ColorControl(int id, int readDefault) { return {DialogControl::color, id, 0, 0, 0, readDefault}; }
constexpr DialogSide CheckBox(int id) { return {DialogControl::checkBox, id}; }
// A check box whose clicks are not previewed: the setting shows once the dialog's OK
// reloads the source.
constexpr DialogSide CheckBoxWithoutPreview(int id) {
    DialogSide side{DialogControl::checkBox, id};
    side.preview = false;
    return side;
}
template <int N>
constexpr DialogSide Choices(int id, const CTSTR (&entries)[N]) {
    return {DialogControl::choices, id, 0, 0, 0, 0, entries, N};
}
constexpr DialogSide EmptyOnOk() { return {DialogControl::emptyOnOk}; }
constexpr DialogSide BaseWidth() { return {DialogControl::baseWidth}; }
constexpr DialogSide BaseHeight() { return {DialogControl::baseHeight}; }

constexpr CTSTR alignments[] = {L"靠左对齐", L"中间对齐", L"靠右对齐"};  // left, centre, right
constexpr CTSTR statusKinds[] = {L"播放器当前片名", L"播放器时间状态"};  // the title, the playback time

// In the order ReloadSettings reads them. Each row: the key, the source's member and its
// default; the live setter; where a rebuild (T) and a frame (F) read it; the dialog's
// control, and the row's place in the order OK writes.
constexpr SettingRow rows[] = {
    Stored(L"font", &S::font, L"Arial").Live(setString).Style(&T::font).Dialog(FontList(IDC_FONT), 3),
    Stored(L"color", &S::color, white).Live(setInt).Style(&T::color).Dialog(ColorControl(IDC_COLOR, white), 4),
    Stored(L"fontSize", &S::fontSize, 48)
        .Live(setInt)
        .Style(&T::fontSize)
        .Dialog(Number(IDC_TEXTSIZE, IDC_TEXTSIZE_SPIN, 5, 8192, 48), 5),
    Stored(L"textOpacity", &S::textOpacity, 100)
        .Live(setInt)
        .Style(&T::textOpacity)
        .Dialog(Number(IDC_TEXTOPACITY, IDC_TEXTOPACITY_SPIN, 0, 100, 100), 6),
    Stored(L"scrollSpeed", &S::scrollSpeed, 0)
        .Live(setInt, LiveRule::resetScrollOnStart)
        .Style(&T::scrollSpeed)
        .Frame(&F::scrollSpeed)
        .Dialog(Number(IDC_SCROLLSPEED, IDC_SCROLLSPEED_SPIN, -4095, 4095, 0), 7),
    Stored(L"bold", &S::bold, 0).Live(setInt).Style(&T::bold).Dialog(CheckBox(IDC_BOLD), 8),
    Stored(L"italic", &S::italic, 0).Live(setInt).Style(&T::italic).Dialog(CheckBox(IDC_ITALIC), 9),
    Stored(L"wrap", &S::wrap, 0).Live(setInt).Style(&T::wrap).Frame(&F::wrap).Dialog(CheckBox(IDC_WRAP), 11),
    Stored(L"scrollMode", &S::scrollMode, 0).Live(setInt).Style(&T::scrollMode).Dialog(CheckBox(IDC_SCROLLMODE), 12),
    Stored(L"underline", &S::underline, 0).Live(setInt).Style(&T::underline).Dialog(CheckBox(IDC_UNDERLINE), 13),
    Stored(L"vertical", &S::vertical, 0)
        .Live(setInt)
        .Style(&T::vertical)
        .Frame(&F::vertical)
        .Dialog(CheckBox(IDC_VERTICALSCRIPT), 10),
    Stored(L"useTextExtents", &S::useTextExtents, 0)
        .Live(setInt)
        .Style(&T::useTextExtents)
        .Frame(&F::useTextExtents)
        .Dialog(CheckBox(IDC_USETEXTEXTENTS), 21),
    // The dialog's text area is never smaller than 32 by 32, so it reads 32 for a missing size.
    Stored(L"extentWidth", &S::extentWidth, 0)
        .Live(setInt, LiveRule::showExtentBox)
        .Style(&T::extentWidth)
        .Frame(&F::extentWidth)
        .Dialog(Number(IDC_EXTENTWIDTH, IDC_EXTENTWIDTH_SPIN, 32, 8192, 32), 22),
    Stored(L"extentHeight", &S::extentHeight, 0)
        .Live(setInt, LiveRule::showExtentBox)
        .Style(&T::extentHeight)
        .Frame(&F::extentHeight)
        .Dialog(Number(IDC_EXTENTHEIGHT, IDC_EXTENTHEIGHT_SPIN, 32, 8192, 32), 23),
    Stored(L"align", &S::align, 0).Live(setInt).Style(&T::align).Dialog(Choices(IDC_ALIGN, alignments), 24),
    Stored(L"file", &S::file, nullptr).Live(setString).Style(&T::file).Dialog(EmptyOnOk(), 25),
    // The shown text arrives from the player or a setter, never from storage.
    Stored(L"text", &S::text, SourceDefault::NeverRead()).Live(setString).Style(&T::text).Dialog(EmptyOnOk(), 26),
    Stored(L"mode", &S::mode, 0).Live(setInt).Style(&T::mode).Dialog(EmptyOnOk(), 27),
    Stored(L"pointFiltering", &S::pointFiltering, 0).Frame(&F::pointFiltering).Dialog(CheckBox(IDC_POINTFILTERING), 14),
    Stored(L"baseSizeCX", &S::baseSizeCX, 32.0f).Frame(&F::baseSizeCX).Dialog(BaseWidth(), 1),
    Stored(L"baseSizeCY", &S::baseSizeCY, 32.0f).Frame(&F::baseSizeCY).Dialog(BaseHeight(), 2),
    Stored(L"useOutline", &S::useOutline, 0).Live(setInt).Style(&T::useOutline).Dialog(CheckBox(IDC_USEOUTLINE), 17),
    Stored(L"outlineColor", &S::outlineColor, black)
        .Live(setInt)
        .Style(&T::outlineColor)
        .Dialog(ColorControl(IDC_OUTLINECOLOR, black), 18),
    // The dialog reads the thickness as a whole number of pixels.
    Stored(L"outlineSize", &S::outlineSize, 2.0f)
        .Live(setFloat)
        .Style(&T::outlineSize)
        .Dialog(Number(IDC_OUTLINETHICKNESS, IDC_OUTLINETHICKNESS_SPIN, 1, 20, 2), 19),
    Stored(L"outlineOpacity", &S::outlineOpacity, 100)
        .Live(setInt)
        .Style(&T::outlineOpacity)
        .Dialog(Number(IDC_OUTLINEOPACITY, IDC_OUTLINEOPACITY_SPIN, 0, 100, 100), 20),
    Stored(L"backgroundColor", &S::backgroundColor, black)
        .Live(setInt)
        .Style(&T::backgroundColor)
        .Dialog(ColorControl(IDC_BACKGROUNDCOLOR, black), 15),
    Stored(L"backgroundOpacity", &S::backgroundOpacity, 0)
        .Live(setInt)
        .Style(&T::backgroundOpacity)
        .Dialog(Number(IDC_BACKGROUNDOPACITY, IDC_BACKGROUNDOPACITY_SPIN, 0, 100, 0), 16),
    Stored(L"msgtype", &S::msgtype, 0).Dialog(Choices(IDC_MSGTYPE, statusKinds), 28),
    // Whether a position shows the lines of every cue of the picked time (an original
    // and its translation) or only the first of them.
    Stored(L"bilingual", &S::bilingual, 0).Live(setInt).Dialog(CheckBoxWithoutPreview(IDC_BILINGUAL), 29),
};
constexpr int rowCount = static_cast<int>(std::size(rows));

// A row is sound when its default is of the member's kind (ints, colour words and
// bools are stored as ints), a rebuild and a frame read it as that kind, and its live
// setter takes that kind.
constexpr bool IsSound(const SettingRow &row) {
    const SettingKind kind = row.member.Kind();
    const SettingKind stored = kind == SettingKind::color || kind == SettingKind::flag ? SettingKind::number : kind;
    if (kind == SettingKind::none || row.sourceDefault.kind != stored) return false;
    if (row.style.Kind() != SettingKind::none && row.style.Kind() != kind) return false;
    if (row.frame.Kind() != SettingKind::none && row.frame.Kind() != kind) return false;
    switch (row.setter) {
    case LiveSetter::none: return row.rule == LiveRule::none;
    case LiveSetter::setInt: return stored == SettingKind::number;
    case LiveSetter::setFloat: return kind == SettingKind::real && row.rule == LiveRule::none;
    case LiveSetter::setString: return kind == SettingKind::text && row.rule == LiveRule::none;
    }
    return false;
}

constexpr bool AllSound() {
    for (const SettingRow &row : rows)
        if (!IsSound(row)) return false;
    return true;
}
static_assert(AllSound(), "a settings row whose member, default and live setter disagree");

// OK writes every setting that the dialog has, each once.
constexpr bool OkStepsAreAnOrder() {
    int steps = 0;
    for (const SettingRow &row : rows) {
        if ((row.okStep == 0) != (row.dialog.control == DialogControl::none)) return false;
        if (row.okStep == 0) continue;
        ++steps;
        for (const SettingRow &other : rows)
            if (&other != &row && other.okStep == row.okStep) return false;
        if (row.okStep > rowCount) return false;
    }
    for (int step = 1; step <= steps; ++step) {
        bool found = false;
        for (const SettingRow &row : rows) found = found || row.okStep == step;
        if (!found) return false;
    }
    return true;
}
static_assert(OkStepsAreAnOrder(), "the places of the settings in the order OK writes them are not 1, 2, 3, ...");

struct OkOrder {
    const SettingRow *rows[rowCount] = {};
    int count = 0;
};
constexpr OkOrder InOkOrder() {
    OkOrder order;
    for (int step = 1; step <= rowCount; ++step)
        for (const SettingRow &row : rows)
            if (row.okStep == step) order.rows[order.count++] = &row;
    return order;
}
constexpr OkOrder okOrder = InOkOrder();

}  // namespace

Rows<SettingRow> AllSettings() { return {std::begin(rows), std::end(rows)}; }

Rows<const SettingRow *> SettingsInOkOrder() { return {okOrder.rows, okOrder.rows + okOrder.count}; }

const SettingRow *FindSetting(CTSTR key) {
    if (!key) return nullptr;
    for (const SettingRow &row : rows)
        if (scmpi(key, row.key) == 0) return &row;
    return nullptr;
}

CTSTR KeyOf(String PlayerStatusSource::*member) {
    for (const SettingRow &row : rows)
        if (row.member.text == member) return row.key;
    return nullptr;
}
