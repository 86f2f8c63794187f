// The settings dialog: reads the stored settings into the controls, pushes each edit
// to the running source at once, writes everything back on OK and reloads the
// running source on Cancel.
#include "vandrel/dialog/config_dialog.h"

#include <new>

#include <commctrl.h>
#include <initializer_list>
#include <objidl.h>
#include <gdiplus.h>

#include "vandrel/dialog/config_dialog_ids.h"
#include "vandrel/module_instance.h"
#include "win32/exception_fence.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

bool dialogReady = false;

namespace {

// One owner for every platform object the base-size measurement makes.
struct DcOwner {
    HDC dc = nullptr;
    ~DcOwner() { Reset(); }
    void Reset() { if (dc) DeleteDC(dc); dc = nullptr; }
};
struct WindowDcOwner {
    HWND window;
    HDC dc;
    ~WindowDcOwner() { if (dc) ReleaseDC(window, dc); }
};
struct FontOwner {
    GpFont *font = nullptr;
    ~FontOwner() { Reset(); }
    void Reset() { if (font) GdipDeleteFont(font); font = nullptr; }
};
struct GraphicsOwner {
    GpGraphics *graphics = nullptr;
    ~GraphicsOwner() { Reset(); }
    void Reset() { if (graphics) GdipDeleteGraphics(graphics); graphics = nullptr; }
};
struct FormatOwner {
    GpStringFormat *format = nullptr;
    ~FormatOwner() { Reset(); }
    void Reset() { if (format) GdipDeleteStringFormat(format); format = nullptr; }
};

ConfigDialogState *StateOf(HWND dialog) {
    return reinterpret_cast<ConfigDialogState *>(GetWindowLongPtrW(dialog, DWLP_USER));
}

HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }

bool Ticked(HWND dialog, int id) { return SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED; }
int Tick(HWND dialog, int id) { return Ticked(dialog, id) ? 1 : 0; }
void SetTick(HWND dialog, int id, bool on) { SendDlgItemMessageW(dialog, id, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }

int SpinPos(HWND dialog, int spinId) {
    return static_cast<int>(SendDlgItemMessageW(dialog, spinId, UDM_GETPOS32, 0, 0));
}

// A numeric field: the spin control gets its range, then the stored value, held to
// the range (the nearest bound for a value outside it).
void SetupField(HWND dialog, int spinId, int low, int high, int value) {
    SendDlgItemMessageW(dialog, spinId, UDM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
    if (value < low) value = low;
    if (value > high) value = high;
    SendDlgItemMessageW(dialog, spinId, UDM_SETPOS32, 0, static_cast<LPARAM>(value));
}

int Selection(HWND dialog, int id) { return static_cast<int>(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0)); }

void FillChoices(HWND dialog, int id, std::initializer_list<CTSTR> entries, int stored) {
    for (CTSTR entry : entries) SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    // A negative value selects the first entry; one past the end selects nothing.
    SendDlgItemMessageW(dialog, id, CB_SETCURSEL, stored < 0 ? 0 : stored, 0);
}

void Enable(HWND dialog, std::initializer_list<int> ids, bool on) {
    for (int id : ids) EnableWindow(Item(dialog, id), on);
}

void ApplyOutlineRule(HWND dialog) {
    Enable(dialog, {IDC_OUTLINECOLOR, IDC_OUTLINETHICKNESS, IDC_OUTLINETHICKNESS_SPIN, IDC_OUTLINEOPACITY,
                    IDC_OUTLINEOPACITY_SPIN},
           Ticked(dialog, IDC_USEOUTLINE));
}

void ApplyTextAreaRule(HWND dialog) {
    Enable(dialog, {IDC_EXTENTWIDTH, IDC_EXTENTWIDTH_SPIN, IDC_EXTENTHEIGHT, IDC_EXTENTHEIGHT_SPIN, IDC_WRAP},
           Ticked(dialog, IDC_USETEXTEXTENTS));
}

void ApplyWrapRules(HWND dialog, bool extents, bool wrap, bool vertical) {
    EnableWindow(Item(dialog, IDC_ALIGN), extents && wrap);
    EnableWindow(Item(dialog, IDC_SCROLLMODE), extents && wrap && !vertical);
}

void ApplyWrapRules(HWND dialog) {
    ApplyWrapRules(dialog, Ticked(dialog, IDC_USETEXTEXTENTS), Ticked(dialog, IDC_WRAP),
                   Ticked(dialog, IDC_VERTICALSCRIPT));
}

void FillFontList(HWND dialog, ConfigDialogState *state) {
    HWND list = Item(dialog, IDC_FONT);
    {
        WindowDcOwner dc{dialog, GetDC(dialog)};
        LOGFONTW query{};
        query.lfCharSet = ANSI_CHARSET;
        EnumFontFamiliesExW(dc.dc, &query, reinterpret_cast<FONTENUMPROCW>(FontEnumProc),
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

void InitDialog(HWND dialog, ConfigDialogState *state) {
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
    FillFontList(dialog, state);
    XElement *data = state->data;

    HWND fontList = Item(dialog, IDC_FONT);
    int pos = FindFontComboIndex(state, fontList, data->GetString(L"font"));
    if (pos == -1) pos = static_cast<int>(SendMessageW(fontList, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                       reinterpret_cast<LPARAM>(L"Arial")));
    SendMessageW(fontList, CB_SETCURSEL, pos, 0);

    SetupField(dialog, IDC_TEXTSIZE_SPIN, 5, 8192, data->GetInt(L"fontSize", 48));
    CCSetColor(Item(dialog, IDC_COLOR), static_cast<DWORD>(data->GetInt(L"color", -1)));
    SetupField(dialog, IDC_TEXTOPACITY_SPIN, 0, 100, data->GetInt(L"textOpacity", 100));
    SetupField(dialog, IDC_SCROLLSPEED_SPIN, -4095, 4095, data->GetInt(L"scrollSpeed", 0));

    SetTick(dialog, IDC_BOLD, data->GetInt(L"bold", 0) != 0);
    SetTick(dialog, IDC_ITALIC, data->GetInt(L"italic", 0) != 0);
    SetTick(dialog, IDC_UNDERLINE, data->GetInt(L"underline", 0) != 0);
    SetTick(dialog, IDC_VERTICALSCRIPT, data->GetInt(L"vertical", 0) != 0);
    SetTick(dialog, IDC_POINTFILTERING, data->GetInt(L"pointFiltering", 0) != 0);

    CCSetColor(Item(dialog, IDC_BACKGROUNDCOLOR), static_cast<DWORD>(data->GetInt(L"backgroundColor", 0xFF000000)));
    SetupField(dialog, IDC_BACKGROUNDOPACITY_SPIN, 0, 100, data->GetInt(L"backgroundOpacity", 0));

    SetTick(dialog, IDC_USEOUTLINE, data->GetInt(L"useOutline", 0) != 0);
    ApplyOutlineRule(dialog);
    SetupField(dialog, IDC_OUTLINETHICKNESS_SPIN, 1, 20, data->GetInt(L"outlineSize", 2));
    CCSetColor(Item(dialog, IDC_OUTLINECOLOR), static_cast<DWORD>(data->GetInt(L"outlineColor", 0xFF000000)));
    SetupField(dialog, IDC_OUTLINEOPACITY_SPIN, 0, 100, data->GetInt(L"outlineOpacity", 100));

    bool extents = data->GetInt(L"useTextExtents", 0) != 0;
    SetTick(dialog, IDC_USETEXTEXTENTS, extents);
    ApplyTextAreaRule(dialog);
    SetupField(dialog, IDC_EXTENTWIDTH_SPIN, 32, 8192, data->GetInt(L"extentWidth", 32));
    SetupField(dialog, IDC_EXTENTHEIGHT_SPIN, 32, 8192, data->GetInt(L"extentHeight", 32));

    bool wrap = data->GetInt(L"wrap", 0) != 0;
    SetTick(dialog, IDC_WRAP, wrap);
    SetTick(dialog, IDC_SCROLLMODE, data->GetInt(L"scrollMode", 0) != 0);
    ApplyWrapRules(dialog, extents, wrap, data->GetInt(L"vertical", 0) != 0);

    FillChoices(dialog, IDC_ALIGN, {L"靠左对齐", L"中间对齐", L"靠右对齐"}, data->GetInt(L"align", 0));
    FillChoices(dialog, IDC_MSGTYPE, {L"播放器当前片名", L"播放器时间状态"}, data->GetInt(L"msgtype", 0));

    dialogReady = true;
}

void ShowFontNotFound(HWND dialog, CTSTR typed) {
    String message(locale->LookupString(L"Sources.TextSource.FontNotFound"));
    message.FindReplace(L"$1", typed ? typed : L"");
    OBSMessageBox(dialog, message, nullptr, 0);
}

// The base size for a text area that grows with the text: the empty text measured
// with the chosen font, grown by the outline, at least the font size across the
// lines and at least 32 either way. False when no font can be made from the face.
bool MeasureBaseSize(CTSTR face, int fontSize, bool bold, bool italic, bool vertical, bool outline,
                     float outlineSize, float &cx, float &cy) {
    LOGFONTW logFont{};
    logFont.lfHeight = fontSize;
    logFont.lfWeight = bold ? FW_BOLD : 0;
    logFont.lfItalic = italic ? 1 : 0;
    logFont.lfQuality = ANTIALIASED_QUALITY;
    scpy_n(logFont.lfFaceName, face, 31);

    DcOwner dc{CreateCompatibleDC(nullptr)};
    FontOwner font;
    if (GdipCreateFontFromLogfontW(dc.dc, &logFont, &font.font) != Ok || !font.font) return false;

    GraphicsOwner graphics;
    FormatOwner format;
    GdipCreateFromHDC(dc.dc, &graphics.graphics);
    GpStringFormat *generic = nullptr;
    if (GdipStringFormatGetGenericTypographic(&generic) == Ok) GdipCloneStringFormat(generic, &format.format);
    if (format.format) {
        GdipSetStringFormatFlags(format.format, vertical ? 0x0807 : 0x0804);
        GdipSetStringFormatTrimming(format.format, StringTrimmingWord);
    }

    // The stored text is always empty; the box stays 0 x 0 when measuring fails.
    float w = 0.0f, h = 0.0f;
    RectF layout(0.0f, 0.0f, 0.0f, 0.0f), box(0.0f, 0.0f, 0.0f, 0.0f);
    if (graphics.graphics && format.format &&
        GdipMeasureString(graphics.graphics, L"", 0, font.font, &layout, format.format, &box, nullptr, nullptr) == Ok) {
        w = box.Width;
        h = box.Height;
    }
    if (outline) {
        w += outlineSize;
        h += outlineSize;
    }
    float size = static_cast<float>(fontSize);
    if (vertical) {
        if (size > w) w = size;
    } else if (size > h) {
        h = size;
    }
    cx = w > 32.0f ? w : 32.0f;
    cy = h > 32.0f ? h : 32.0f;

    format.Reset();
    graphics.Reset();
    dc.Reset();
    font.Reset();
    return true;
}

void Confirm(HWND dialog, ConfigDialogState *state) {
    HWND fontList = Item(dialog, IDC_FONT);
    bool extents = Ticked(dialog, IDC_USETEXTEXTENTS);
    bool outline = Ticked(dialog, IDC_USEOUTLINE);
    float outlineSize = static_cast<float>(SpinPos(dialog, IDC_OUTLINETHICKNESS_SPIN));
    int extentWidth = SpinPos(dialog, IDC_EXTENTWIDTH_SPIN);
    int extentHeight = SpinPos(dialog, IDC_EXTENTHEIGHT_SPIN);
    CTSTR face = GetSelectedFontFace(state, fontList);
    int fontSize = SpinPos(dialog, IDC_TEXTSIZE_SPIN);
    bool bold = Ticked(dialog, IDC_BOLD);
    bool italic = Ticked(dialog, IDC_ITALIC);
    bool vertical = Ticked(dialog, IDC_VERTICALSCRIPT);
    bool pointFiltering = Ticked(dialog, IDC_POINTFILTERING);
    String typed = GetEditText(fontList);

    if (!Present(face)) face = FaceOfFullName(state, typed);
    if (!Present(face)) {
        ShowFontNotFound(dialog, typed);
        return;
    }

    if (extents) {
        state->cx = static_cast<float>(extentWidth);
        state->cy = static_cast<float>(extentHeight);
    } else if (!MeasureBaseSize(face, fontSize, bold, italic, vertical, outline, outlineSize, state->cx, state->cy)) {
        ShowFontNotFound(dialog, typed);
        return;
    }

    XElement *data = state->data;
    data->SetFloat(L"baseSizeCX", state->cx);
    data->SetFloat(L"baseSizeCY", state->cy);
    data->SetString(L"font", face);
    data->SetInt(L"color", static_cast<int>(CCGetColor(Item(dialog, IDC_COLOR))));
    data->SetInt(L"fontSize", fontSize);
    data->SetInt(L"textOpacity", SpinPos(dialog, IDC_TEXTOPACITY_SPIN));
    data->SetInt(L"scrollSpeed", SpinPos(dialog, IDC_SCROLLSPEED_SPIN));
    data->SetInt(L"bold", bold ? 1 : 0);
    data->SetInt(L"italic", italic ? 1 : 0);
    data->SetInt(L"vertical", vertical ? 1 : 0);
    data->SetInt(L"wrap", Tick(dialog, IDC_WRAP));
    data->SetInt(L"scrollMode", Tick(dialog, IDC_SCROLLMODE));
    data->SetInt(L"underline", Tick(dialog, IDC_UNDERLINE));
    data->SetInt(L"pointFiltering", pointFiltering ? 1 : 0);
    data->SetInt(L"backgroundColor", static_cast<int>(CCGetColor(Item(dialog, IDC_BACKGROUNDCOLOR))));
    data->SetInt(L"backgroundOpacity", SpinPos(dialog, IDC_BACKGROUNDOPACITY_SPIN));
    data->SetInt(L"useOutline", outline ? 1 : 0);
    data->SetInt(L"outlineColor", static_cast<int>(CCGetColor(Item(dialog, IDC_OUTLINECOLOR))));
    data->SetFloat(L"outlineSize", outlineSize);
    data->SetInt(L"outlineOpacity", SpinPos(dialog, IDC_OUTLINEOPACITY_SPIN));
    data->SetInt(L"useTextExtents", extents ? 1 : 0);
    data->SetInt(L"extentWidth", extentWidth);
    data->SetInt(L"extentHeight", extentHeight);
    data->SetInt(L"align", Selection(dialog, IDC_ALIGN));
    data->SetString(L"file", L"");
    data->SetString(L"text", L"");
    data->SetInt(L"mode", 0);
    data->SetInt(L"msgtype", Selection(dialog, IDC_MSGTYPE));
    EndDialog(dialog, 1);
}

// Numeric fields: the edit whose change is pushed, and the key it is pushed as.
struct NumericPush {
    int edit;
    CTSTR key;
};
const NumericPush numericPushes[] = {
    {IDC_TEXTSIZE, L"fontSize"},         {IDC_TEXTOPACITY, L"textOpacity"},
    {IDC_SCROLLSPEED, L"scrollSpeed"},   {IDC_BACKGROUNDOPACITY, L"backgroundOpacity"},
    {IDC_OUTLINEOPACITY, L"outlineOpacity"}, {IDC_EXTENTWIDTH, L"extentWidth"},
    {IDC_EXTENTHEIGHT, L"extentHeight"},
};
const NumericPush colorPushes[] = {
    {IDC_COLOR, L"color"}, {IDC_BACKGROUNDCOLOR, L"backgroundColor"}, {IDC_OUTLINECOLOR, L"outlineColor"}};
const NumericPush tickPushes[] = {
    {IDC_USEOUTLINE, L"useOutline"}, {IDC_BOLD, L"bold"},       {IDC_ITALIC, L"italic"},
    {IDC_UNDERLINE, L"underline"},   {IDC_VERTICALSCRIPT, L"vertical"}, {IDC_USETEXTEXTENTS, L"useTextExtents"},
    {IDC_WRAP, L"wrap"},             {IDC_SCROLLMODE, L"scrollMode"},
};

CTSTR KeyOf(const NumericPush *table, size_t count, int id) {
    for (size_t i = 0; i < count; ++i)
        if (table[i].edit == id) return table[i].key;
    return nullptr;
}
template <size_t N>
CTSTR KeyOf(const NumericPush (&table)[N], int id) { return KeyOf(table, N, id); }

// The enabling rules that follow a click on a check box.
void ApplyRulesAfterClick(HWND dialog, int id) {
    if (id == IDC_USEOUTLINE) ApplyOutlineRule(dialog);
    if (id == IDC_USETEXTEXTENTS) ApplyTextAreaRule(dialog);
    if (id == IDC_USETEXTEXTENTS || id == IDC_WRAP || id == IDC_VERTICALSCRIPT) ApplyWrapRules(dialog);
}

// Pushes one change event to the running source, when the dialog is ready and a
// source of that name runs in the current scene.
void Preview(HWND dialog, ConfigDialogState *state, int id, int code, HWND control) {
    if (!dialogReady || !state) return;
    CTSTR key;
    if (id == IDC_FONT) {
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
        if (source && Present(face)) source->SetString(L"font", face);
    } else if ((key = KeyOf(numericPushes, id)) != nullptr) {
        if (code != EN_CHANGE) return;
        int value = static_cast<int>(SendMessageW(GetWindow(control, GW_HWNDNEXT), UDM_GETPOS32, 0, 0));
        if (ImageSource *source = FindLiveSource(state->sourceName)) source->SetInt(key, value);
    } else if (id == IDC_OUTLINETHICKNESS) {
        if (code != EN_CHANGE) return;
        int value = static_cast<int>(SendMessageW(GetWindow(control, GW_HWNDNEXT), UDM_GETPOS32, 0, 0));
        if (ImageSource *source = FindLiveSource(state->sourceName))
            source->SetFloat(L"outlineSize", static_cast<float>(value));
    } else if ((key = KeyOf(colorPushes, id)) != nullptr) {
        DWORD color = CCGetColor(Item(dialog, id));
        if (ImageSource *source = FindLiveSource(state->sourceName)) source->SetInt(key, static_cast<int>(color));
    } else if ((key = KeyOf(tickPushes, id)) != nullptr) {
        if (code != BN_CLICKED) return;
        if (ImageSource *source = FindLiveSource(state->sourceName)) source->SetInt(key, Tick(dialog, id));
    } else if (id == IDC_ALIGN) {
        if (code != CBN_SELCHANGE) return;
        int index = Selection(dialog, IDC_ALIGN);
        if (index == -1) return;
        if (ImageSource *source = FindLiveSource(state->sourceName)) source->SetInt(L"align", index);
    }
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
    if (dialogReady && code == BN_CLICKED && KeyOf(tickPushes, id)) ApplyRulesAfterClick(dialog, id);
}

}  // namespace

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
    }) ? 1 : 0;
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
    case WM_INITDIALOG:
        InitDialog(dialog, reinterpret_cast<ConfigDialogState *>(lParam));
        return 1;
    case WM_COMMAND:
        OnCommand(dialog, LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_CLOSE:
        RevertLiveSource(dialog);
        EndDialog(dialog, 2);
        return 0;
    case WM_DESTROY:
        dialogReady = false;
        return 0;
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
