// The table of settings: every key of a source's settings element, written here and
// nowhere else.
#include "vandrel/source/settings.h"

#include <iterator>

#include "vandrel/source/player_status_source.h"

namespace {

using S = PlayerStatusSource;

// A setting the source keeps in `member` and reads with `value` as its default.
constexpr SettingRow Stored(CTSTR key, SettingSlot<S> member, SourceDefault value) { return {key, member, value}; }

constexpr int white = -1;                                 // 0xFFFFFFFF
constexpr int black = static_cast<int>(0xFF000000u);      // -16777216

constexpr LiveSetter setInt = LiveSetter::setInt;
constexpr LiveSetter setFloat = LiveSetter::setFloat;
constexpr LiveSetter setString = LiveSetter::setString;

// In the order ReloadSettings reads them.
constexpr SettingRow rows[] = {
    Stored(L"font", &S::font, L"Arial").Live(setString),
    Stored(L"color", &S::color, white).Live(setInt),
    Stored(L"fontSize", &S::fontSize, 48).Live(setInt),
    Stored(L"textOpacity", &S::textOpacity, 100).Live(setInt),
    Stored(L"scrollSpeed", &S::scrollSpeed, 0).Live(setInt, LiveRule::resetScrollOnStart),
    Stored(L"bold", &S::bold, 0).Live(setInt),
    Stored(L"italic", &S::italic, 0).Live(setInt),
    Stored(L"wrap", &S::wrap, 0).Live(setInt),
    Stored(L"scrollMode", &S::scrollMode, 0).Live(setInt),
    Stored(L"underline", &S::underline, 0).Live(setInt),
    Stored(L"vertical", &S::vertical, 0).Live(setInt),
    Stored(L"useTextExtents", &S::useTextExtents, 0).Live(setInt),
    Stored(L"extentWidth", &S::extentWidth, 0).Live(setInt, LiveRule::showExtentBox),
    Stored(L"extentHeight", &S::extentHeight, 0).Live(setInt, LiveRule::showExtentBox),
    Stored(L"align", &S::align, 0).Live(setInt),
    Stored(L"file", &S::file, nullptr).Live(setString),
    // The shown text arrives from the player or a setter, never from storage.
    Stored(L"text", &S::text, SourceDefault::NeverRead()).Live(setString),
    Stored(L"mode", &S::mode, 0).Live(setInt),
    Stored(L"pointFiltering", &S::pointFiltering, 0),
    Stored(L"baseSizeCX", &S::baseSizeCX, 32.0f),
    Stored(L"baseSizeCY", &S::baseSizeCY, 32.0f),
    Stored(L"useOutline", &S::useOutline, 0).Live(setInt),
    Stored(L"outlineColor", &S::outlineColor, black).Live(setInt),
    Stored(L"outlineSize", &S::outlineSize, 2.0f).Live(setFloat),
    Stored(L"outlineOpacity", &S::outlineOpacity, 100).Live(setInt),
    Stored(L"backgroundColor", &S::backgroundColor, black).Live(setInt),
    Stored(L"backgroundOpacity", &S::backgroundOpacity, 0).Live(setInt),
    Stored(L"msgtype", &S::msgtype, 0),
};

// A row is sound when its default is of the member's kind (ints, colour words and
// bools are stored as ints) and its live setter takes that kind.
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

constexpr bool AllSound() {
    for (const SettingRow &row : rows)
        if (!IsSound(row)) return false;
    return true;
}
static_assert(AllSound(), "a settings row whose member, default and live setter disagree");

}  // namespace

SettingRows AllSettings() { return {std::begin(rows), std::end(rows)}; }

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
