// The settings dialog: reads the stored settings into the controls, pushes each edit
// to the running source at once, writes everything back on OK and reloads the
// running source on Cancel.
#include "vandrel/dialog/config_dialog.h"

#include <new>

#include <commctrl.h>
#include <initializer_list>

#include "vandrel/dialog/config_dialog_ids.h"
#include "vandrel/module_instance.h"
#include "vandrel/render/text_layout.h"
#include "vandrel/settings/settings_table.h"
#include "win32/exception_fence.h"
#include "win32/gdi_owners.h"

using namespace gdip;

bool dialogReady = false;

namespace {

using S = SourceSettings;

// The controls that show each setting the dialog has: the field, its control (of a
// number: the edit) and a number's spin control.
constexpr SettingControl kSettingControls[] = {
    {&S::font, IDC_FONT},
    {&S::color, IDC_COLOR},
    {&S::fontSize, IDC_TEXTSIZE, IDC_TEXTSIZE_SPIN},
    {&S::textOpacity, IDC_TEXTOPACITY, IDC_TEXTOPACITY_SPIN},
    {&S::scrollSpeed, IDC_SCROLLSPEED, IDC_SCROLLSPEED_SPIN},
    {&S::bold, IDC_BOLD},
    {&S::italic, IDC_ITALIC},
    {&S::wrap, IDC_WRAP},
    {&S::scrollMode, IDC_SCROLLMODE},
    {&S::underline, IDC_UNDERLINE},
    {&S::vertical, IDC_VERTICALSCRIPT},
    {&S::useTextExtents, IDC_USETEXTEXTENTS},
    {&S::extentWidth, IDC_EXTENTWIDTH, IDC_EXTENTWIDTH_SPIN},
    {&S::extentHeight, IDC_EXTENTHEIGHT, IDC_EXTENTHEIGHT_SPIN},
    {&S::align, IDC_ALIGN},
    {&S::pointFiltering, IDC_POINTFILTERING},
    {&S::useOutline, IDC_USEOUTLINE},
    {&S::outlineColor, IDC_OUTLINECOLOR},
    {&S::outlineSize, IDC_OUTLINETHICKNESS, IDC_OUTLINETHICKNESS_SPIN},
    {&S::outlineOpacity, IDC_OUTLINEOPACITY, IDC_OUTLINEOPACITY_SPIN},
    {&S::backgroundColor, IDC_BACKGROUNDCOLOR},
    {&S::backgroundOpacity, IDC_BACKGROUNDOPACITY, IDC_BACKGROUNDOPACITY_SPIN},
    {&S::msgtype, IDC_MSGTYPE},
    {&S::bilingual, IDC_BILINGUAL},
    {&S::karaoke, IDC_KARAOKE},
    {&S::karaokeColor, IDC_KARAOKECOLOR},
    {&S::karaokeOutlineColor, IDC_KARAOKEOUTLINECOLOR},
    {&S::lyricsOffset, IDC_LYRICSOFFSET, IDC_LYRICSOFFSET_SPIN},
    {&S::useFileOffset, IDC_USEFILEOFFSET},
    {&S::nextLine, IDC_NEXTLINE},
    {&S::nextLineOpacity, IDC_NEXTLINEOPACITY, IDC_NEXTLINEOPACITY_SPIN},
    {&S::fadeMs, IDC_FADEMS, IDC_FADEMS_SPIN},
    {&S::legacyEncoding, IDC_LEGACYENCODING},
};

ConfigDialogState *StateOf(HWND dialog) {
    return reinterpret_cast<ConfigDialogState *>(GetWindowLongPtrW(dialog, DWLP_USER));
}

HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }

bool IsChecked(HWND dialog, int id) { return SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED; }
int CheckBoxValue(HWND dialog, int id) { return IsChecked(dialog, id) ? 1 : 0; }
void SetCheckBox(HWND dialog, int id, bool on) {
    SendDlgItemMessageW(dialog, id, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

int SpinValue(HWND dialog, int spinId) {
    return static_cast<int>(SendDlgItemMessageW(dialog, spinId, UDM_GETPOS32, 0, 0));
}

// A numeric field: the spin control gets its range, then the stored value, held to
// the range (the nearest bound for a value outside it).
void SetUpSpin(HWND dialog, int spinId, int low, int high, int value) {
    SendDlgItemMessageW(dialog, spinId, UDM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
    if (value < low) value = low;
    if (value > high) value = high;
    SendDlgItemMessageW(dialog, spinId, UDM_SETPOS32, 0, static_cast<LPARAM>(value));
}

int ComboSelection(HWND dialog, int id) {
    return static_cast<int>(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0));
}

void FillComboBox(HWND dialog, int id, const CTSTR *entries, int count, int stored) {
    for (int i = 0; i < count; ++i)
        SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entries[i]));
    // A negative value selects the first entry; one past the end selects nothing.
    SendDlgItemMessageW(dialog, id, CB_SETCURSEL, stored < 0 ? 0 : stored, 0);
}

void EnableControls(HWND dialog, std::initializer_list<int> ids, bool on) {
    for (int id : ids) EnableWindow(Item(dialog, id), on);
}

void ApplyOutlineRule(HWND dialog) {
    EnableControls(dialog,
                   {IDC_OUTLINECOLOR, IDC_OUTLINETHICKNESS, IDC_OUTLINETHICKNESS_SPIN, IDC_OUTLINEOPACITY,
                    IDC_OUTLINEOPACITY_SPIN},
                   IsChecked(dialog, IDC_USEOUTLINE));
}

void ApplyTextAreaRule(HWND dialog) {
    EnableControls(dialog, {IDC_EXTENTWIDTH, IDC_EXTENTWIDTH_SPIN, IDC_EXTENTHEIGHT, IDC_EXTENTHEIGHT_SPIN, IDC_WRAP},
                   IsChecked(dialog, IDC_USETEXTEXTENTS));
}

void ApplyWrapRules(HWND dialog) {
    const bool extents = IsChecked(dialog, IDC_USETEXTEXTENTS), wrap = IsChecked(dialog, IDC_WRAP);
    EnableWindow(Item(dialog, IDC_ALIGN), extents && wrap);
    EnableWindow(Item(dialog, IDC_SCROLLMODE), extents && wrap && !IsChecked(dialog, IDC_VERTICALSCRIPT));
}

void FillFontList(HWND dialog, ConfigDialogState *state) {
    HWND list = Item(dialog, IDC_FONT);
    {
        WindowDcOwner dc(dialog);
        LOGFONTW query{};
        query.lfCharSet = ANSI_CHARSET;
        EnumFontFamiliesExW(dc.get(), &query, reinterpret_cast<FONTENUMPROCW>(FontEnumProc),
                            reinterpret_cast<LPARAM>(state), 0);
    }
    for (unsigned i = 0; i < state->fontNames.Num(); ++i) {
        LRESULT pos = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(state->fontNames[i].Array()));
        if (pos >= 0) SendMessageW(list, CB_SETITEMDATA, pos, i);
    }
}

// The face of a font given by its full name (ignoring case), or null.
CTSTR FaceOfFullName(ConfigDialogState *state, CTSTR fullName) {
    if (!fullName) return nullptr;
    unsigned i = state->fontNames.FindValueIndexI(fullName);
    return i == StringList::INVALID ? nullptr : state->fontFaces[i].Array();
}

bool Present(CTSTR text) { return text && text[0]; }

// Selects the stored face in the font list: the entry of that face, else the first
// entry shown as "Arial", else none.
void SelectStoredFont(HWND dialog, ConfigDialogState *state, CTSTR face) {
    HWND fontList = Item(dialog, IDC_FONT);
    int pos = FindFontComboIndex(state, fontList, face);
    if (pos == -1)
        pos = static_cast<int>(
            SendMessageW(fontList, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"Arial")));
    SendMessageW(fontList, CB_SETCURSEL, pos, 0);
}

// Puts the stored value of one setting into its control.
void ShowStoredValue(HWND dialog, ConfigDialogState *state, const SettingRow &row) {
    const DialogSide &side = row.dialog;
    const SettingControl control = ControlOf(row);
    XElement *data = state->data;
    switch (side.control) {
    case DialogControl::fontList:
        SelectStoredFont(dialog, state, data->GetString(row.key));  // no default: a missing key matches nothing
        break;
    case DialogControl::number:
        // Read as the source reads it, so that the field opens with the value the source shows.
        SetUpSpin(dialog, control.spin, row.range.low, row.range.high,
                  static_cast<int>(StoredNumber(*data, row, side.readDefault)));
        break;
    case DialogControl::color:
        CCSetColor(Item(dialog, control.id), static_cast<DWORD>(data->GetInt(row.key, side.readDefault)));
        break;
    case DialogControl::checkBox: SetCheckBox(dialog, control.id, data->GetInt(row.key, side.readDefault) != 0); break;
    case DialogControl::choices: {
        // A ranged list opens at the entry the source uses, as a number field does.
        const int stored = row.range.held ? static_cast<int>(StoredNumber(*data, row, side.readDefault))
                                          : data->GetInt(row.key, side.readDefault);
        FillComboBox(dialog, control.id, side.choices, side.choiceCount, stored);
        break;
    }
    case DialogControl::none:
    case DialogControl::emptyOnOk:
    case DialogControl::baseWidth:
    case DialogControl::baseHeight: break;
    }
}

void InitDialog(HWND dialog, ConfigDialogState *state) {
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
    FillFontList(dialog, state);
    for (const SettingRow &row : AllSettings()) ShowStoredValue(dialog, state, row);
    ApplyOutlineRule(dialog);
    ApplyTextAreaRule(dialog);
    ApplyWrapRules(dialog);
    dialogReady = true;
}

void ShowFontNotFound(HWND dialog, CTSTR typed) {
    String message(locale->LookupString(L"Sources.TextSource.FontNotFound"));
    message.FindReplace(L"$1", typed ? typed : L"");
    OBSMessageBox(dialog, message, nullptr, 0);
}

// The number a setting's control holds now: a spin's position, a colour, a check box
// as 1 or 0, a list's selection (-1: none). False for a control that holds no number.
bool ControlNumber(HWND dialog, const SettingRow &row, int &value) {
    const SettingControl control = ControlOf(row);
    switch (row.dialog.control) {
    case DialogControl::number: value = SpinValue(dialog, control.spin); return true;
    case DialogControl::color: value = static_cast<int>(CCGetColor(Item(dialog, control.id))); return true;
    case DialogControl::checkBox: value = CheckBoxValue(dialog, control.id); return true;
    case DialogControl::choices: value = ComboSelection(dialog, control.id); return true;
    default: return false;
    }
}

// The settings as the dialog's controls hold them now (the texts stay empty).
SourceSettings ChosenSettings(HWND dialog) {
    SourceSettings chosen;
    for (const SettingRow &row : AllSettings()) {
        int value;
        if (ControlNumber(dialog, row, value)) row.member.StoreNumber(chosen, value);
    }
    return chosen;
}

// The base size for a text box that grows with its text: the empty text, which is all
// the dialog stores, measured with the chosen font and format, and sized by the base
// size rule (text_layout.h). False when no font can be made from the face.
bool MeasureBaseSize(const SourceSettings &style, CTSTR face, float &cx, float &cy) {
    LOGFONTW logFont = FontDescription(style, face);
    logFont.lfUnderline = FALSE;  // the size of the empty text does not depend on it

    DcOwner dc(CreateCompatibleDC(nullptr));
    GpFont *made = nullptr;
    const GpStatus status = GdipCreateFontFromLogfontW(dc.get(), &logFont, &made);
    FontOwner font(made);
    if (status != Ok || !font) return false;

    GpGraphics *graphics = nullptr;
    GdipCreateFromHDC(dc.get(), &graphics);
    GraphicsOwner graphicsOwner(graphics);
    GpStringFormat *generic = nullptr, *copy = nullptr;
    if (GdipStringFormatGetGenericTypographic(&generic) == Ok) GdipCloneStringFormat(generic, &copy);
    FormatOwner format(copy);
    if (format) {
        GdipSetStringFormatFlags(format.get(), TextFormatFlags(style.vertical));
        GdipSetStringFormatTrimming(format.get(), StringTrimmingWord);
    }

    // The box stays 0 x 0 when measuring fails.
    RectF layout(0.0f, 0.0f, 0.0f, 0.0f), box(0.0f, 0.0f, 0.0f, 0.0f);
    if (!graphics || !format ||
        GdipMeasureString(graphics, L"", 0, font.get(), &layout, format.get(), &box, nullptr, nullptr) != Ok)
        box = RectF(0.0f, 0.0f, 0.0f, 0.0f);
    BaseSize(style, box.Width, box.Height, cx, cy);

    format.reset();
    graphicsOwner.reset();
    dc.reset();
    font.reset();
    return true;
}

// Writes what one setting's control holds now (or what OK computed) into `data`.
void WriteSetting(HWND dialog, ConfigDialogState *state, const SettingRow &row, CTSTR face) {
    XElement *data = state->data;
    int value;
    if (ControlNumber(dialog, row, value)) {
        // A number the source keeps as a float is stored as one.
        if (row.member.real)
            data->SetFloat(row.key, static_cast<float>(value));
        else
            data->SetInt(row.key, value);
        return;
    }
    switch (row.dialog.control) {
    case DialogControl::fontList: data->SetString(row.key, face); break;
    case DialogControl::emptyOnOk:
        if (row.member.text)
            data->SetString(row.key, L"");
        else
            data->SetInt(row.key, 0);
        break;
    case DialogControl::baseWidth: data->SetFloat(row.key, state->cx); break;
    case DialogControl::baseHeight: data->SetFloat(row.key, state->cy); break;
    default: break;
    }
}

void Confirm(HWND dialog, ConfigDialogState *state) {
    HWND fontList = Item(dialog, IDC_FONT);
    CTSTR face = GetSelectedFontFace(state, fontList);
    String typed = GetEditText(fontList);
    if (!Present(face)) face = FaceOfFullName(state, typed);
    if (!Present(face)) {
        ShowFontNotFound(dialog, typed);
        return;
    }

    // A text area has its own size; a box that grows with the text starts at the base size.
    const SourceSettings chosen = ChosenSettings(dialog);
    if (chosen.useTextExtents) {
        state->cx = static_cast<float>(chosen.extentWidth);
        state->cy = static_cast<float>(chosen.extentHeight);
    } else if (!MeasureBaseSize(chosen, face, state->cx, state->cy)) {
        ShowFontNotFound(dialog, typed);
        return;
    }

    for (const SettingRow *row : SettingsInOkOrder()) WriteSetting(dialog, state, *row, face);
    EndDialog(dialog, 1);
}

// The setting that a control of the dialog shows, or null.
const SettingRow *SettingOfControl(int id) {
    for (const SettingRow &row : AllSettings())
        if (ShownInDialog(row) && ControlOf(row).id == id) return &row;
    return nullptr;
}

// Pushes a control's value to the running source through the setting's live setter.
void PushValue(ConfigDialogState *state, const SettingRow &row, int value) {
    ImageSource *source = FindLiveSource(state->sourceName);
    if (!source) return;
    if (row.setter == LiveSetter::setFloat)
        source->SetFloat(row.key, static_cast<float>(value));
    else
        source->SetInt(row.key, value);
}

// Pushes one change event to the running source, when the dialog is ready and a
// source of that name runs in the current scene.
void Preview(HWND dialog, ConfigDialogState *state, int id, int code, HWND control) {
    if (!dialogReady || !state) return;
    const SettingRow *row = SettingOfControl(id);
    // Some settings take effect only on a reload.
    if (!row || row->setter == LiveSetter::none || !row->dialog.preview) return;
    switch (row->dialog.control) {
    case DialogControl::fontList: {
        CTSTR face = nullptr;
        String typed;
        if (code == CBN_SELCHANGE) {
            face = GetSelectedFontFace(state, control);
        } else if (code == CBN_EDITCHANGE) {
            typed = GetEditText(control);
            face = FaceOfFullName(state, typed);
        } else {
            return;
        }
        ImageSource *source = FindLiveSource(state->sourceName);
        if (source && Present(face)) source->SetString(row->key, face);
        break;
    }
    case DialogControl::number:
        if (code == EN_CHANGE) PushValue(state, *row, SpinValue(dialog, ControlOf(*row).spin));
        break;
    case DialogControl::color: PushValue(state, *row, static_cast<int>(CCGetColor(Item(dialog, id)))); break;
    case DialogControl::checkBox:
        if (code == BN_CLICKED) PushValue(state, *row, CheckBoxValue(dialog, id));
        break;
    case DialogControl::choices: {
        if (code != CBN_SELCHANGE) return;
        const int index = ComboSelection(dialog, id);
        if (index != -1) PushValue(state, *row, index);
        break;
    }
    default: break;
    }
}

// The enabling rules that follow a click on a check box.
void ApplyRulesAfterClick(HWND dialog, int id) {
    if (id == IDC_USEOUTLINE) ApplyOutlineRule(dialog);
    if (id == IDC_USETEXTEXTENTS) ApplyTextAreaRule(dialog);
    if (id == IDC_USETEXTEXTENTS || id == IDC_WRAP || id == IDC_VERTICALSCRIPT) ApplyWrapRules(dialog);
}

void OnCommand(HWND dialog, int id, int code, HWND control) {
    ConfigDialogState *state = StateOf(dialog);
    if (id == IDOK) {
        if (state) Confirm(dialog, state);
        return;
    }
    if (id == IDCANCEL) {
        RevertLiveSource(dialog);
        EndDialog(dialog, 2);
        return;
    }
    Preview(dialog, state, id, code, control);
    if (dialogReady && code == BN_CLICKED) ApplyRulesAfterClick(dialog, id);
}

}  // namespace

SettingControl ControlOf(const SettingRow &row) {
    for (const SettingControl &control : kSettingControls)
        if (control.member == row.member) return control;
    return {};
}

// The callbacks below run inside the platform's own frames, which an exception must
// not cross: an allocation failure ends the enumeration, or leaves a message unhandled.
int CALLBACK FontEnumProc(const LOGFONTW *font, const TEXTMETRICW *, DWORD type, LPARAM param) {
    if (type != TRUETYPE_FONTTYPE) return 1;
    auto *state = reinterpret_cast<ConfigDialogState *>(param);
    const auto *entry = reinterpret_cast<const ENUMLOGFONTEXW *>(font);
    // On a failure the enumeration ends; an entry without its face is never selected
    // (GetSelectedFontFace).
    return RunFenced([&] {
        state->fontNames.Add(entry->elfFullName);
        state->fontFaces.Add(entry->elfLogFont.lfFaceName);
    })
               ? 1
               : 0;
}

ImageSource *FindLiveSource(CTSTR name) {
    Scene *scene = API->GetCurrentScene();
    if (!scene) return nullptr;
    SceneItem *item = scene->GetSceneItem(name);
    return item ? item->GetSource() : nullptr;
}

void RevertLiveSource(HWND dialog) {
    ConfigDialogState *state = StateOf(dialog);
    if (!state) return;
    if (ImageSource *source = FindLiveSource(state->sourceName)) source->ReloadSettings();
}

CTSTR GetSelectedFontFace(ConfigDialogState *state, HWND fontList) {
    LRESULT pos = SendMessageW(fontList, CB_GETCURSEL, 0, 0);
    if (pos == CB_ERR) return nullptr;
    LRESULT i = SendMessageW(fontList, CB_GETITEMDATA, pos, 0);
    if (i < 0 || static_cast<unsigned>(i) >= state->fontFaces.Num()) return nullptr;
    return state->fontFaces[static_cast<unsigned>(i)].Array();
}

int FindFontComboIndex(ConfigDialogState *state, HWND fontList, CTSTR face) {
    if (!face) return -1;
    unsigned i = state->fontFaces.FindValueIndexI(face);
    if (i == StringList::INVALID) return -1;
    for (unsigned pos = 0; pos < state->fontFaces.Num(); ++pos)
        if (SendMessageW(fontList, CB_GETITEMDATA, pos, 0) == static_cast<LRESULT>(i)) return static_cast<int>(pos);
    return -1;
}

namespace {

INT_PTR HandleDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: InitDialog(dialog, reinterpret_cast<ConfigDialogState *>(lParam)); return 1;
    case WM_COMMAND: OnCommand(dialog, LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)); return 0;
    case WM_CLOSE:
        RevertLiveSource(dialog);
        EndDialog(dialog, 2);
        return 0;
    case WM_DESTROY: dialogReady = false; return 0;
    }
    return 0;
}

bool Configure(XElement *element) {
    if (!element) {
        AppWarning(L"ConfigureTextSource: NULL element");
        return false;
    }
    XElement *data = element->GetElement(L"data");
    if (!data) data = element->CreateElement(L"data");

    ConfigDialogState state{element->GetName(), data, 0.0f, 0.0f, {}, {}};
    if (!moduleInstance) OutputDebugStringW(L"hinstDLL NULL");
    HWND owner = API->GetMainWindowHandle();
    INT_PTR result = OBSDialogBox(moduleInstance, MAKEINTRESOURCEW(IDD_CONFIGURETEXTSOURCE), owner, ConfigDialogProc,
                                  reinterpret_cast<LPARAM>(&state));
    bool confirmed = result == 1;
    if (confirmed) {
        element->SetFloat(L"cx", state.cx);
        element->SetFloat(L"cy", state.cy);
    }
    state.fontNames.Clear();
    state.fontFaces.Clear();
    return confirmed;
}

}  // namespace

INT_PTR CALLBACK ConfigDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallFenced(INT_PTR(message == WM_INITDIALOG ? 1 : 0),
                      [&] { return HandleDialogMessage(dialog, message, wParam, lParam); });
}

// A failure (out of memory) before the dialog opens, or while its answer is stored,
// counts as a cancelled dialog.
bool ConfigureTextSource(XElement *element, bool) {
    return CallFenced(false, [&] { return Configure(element); });
}
