// The settings dialog of a status text source: edits every style setting, previews
// each change on the running source of the same name, keeps the result with OK.
#pragma once

#include "host/obsapi.h"
#include "vandrel/settings/settings_table.h"

// What one opening of the dialog works on; lives for one call of ConfigureTextSource.
// fontNames and fontFaces are parallel: entry i of both belongs to one enumerated
// font, and each font list entry carries its i as item data.
struct ConfigDialogState {
    CTSTR sourceName;  // borrowed from the element
    XElement *data;    // borrowed: the element's child "data"
    float cx;
    float cy;
    StringList fontNames;  // full names, as the font list shows them
    StringList fontFaces;  // face names, as stored in "font"
};

// The controls of the dialog that show a setting: its control (of a number: its edit)
// and a number's spin control.
struct SettingControl {
    SettingSlot member;
    int id = 0;
    int spin = 0;
};
// The controls of the row's setting; ids 0 for a setting the dialog does not show.
SettingControl ControlOf(const SettingRow &row);

// True while a dialog is fully set up; change events are ignored while it is false.
extern bool dialogReady;

// The configure callback: true when the user left the dialog with OK.
bool ConfigureTextSource(XElement *element, bool creating);
INT_PTR CALLBACK ConfigDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Font enumeration callback: keeps the TrueType fonts; `param` is the state.
int CALLBACK FontEnumProc(const LOGFONTW *font, const TEXTMETRICW *metrics, DWORD type, LPARAM param);

// The running source of that name in the current scene, or null.
ImageSource *FindLiveSource(CTSTR name);
// Makes the running source re-read its stored settings (undoes the preview).
void RevertLiveSource(HWND dialog);
// The face of the selected font entry, or null when nothing is selected.
CTSTR GetSelectedFontFace(ConfigDialogState *state, HWND fontList);
// The list position of the entry whose face equals `face` (ignoring case), or -1.
int FindFontComboIndex(ConfigDialogState *state, HWND fontList, CTSTR face);
