// The host's colour control "OBSColorControl": a swatch of the colour it holds; a
// click (or Space) opens the platform's colour chooser, and a new colour notifies the
// parent with WM_COMMAND (control id, DEV_CCN_CHANGED). The colour word holds
// 0xRRGGBB in its low 24 bits; the top byte is kept as it was set.
#include <windows.h>
#include <commdlg.h>

#include "devhost/obsapi/devhost_ui.h"
#include "win32/gdi_owners.h"

namespace {

// A window class whose colour word lives in the window's own extra bytes, so controls share no
// colour state. Paint reads the word through Stored; changes go through Store, which also
// invalidates the window. User input runs Choose, which hands a changed colour to Pick, and Pick
// stores it and tells the parent. CCSetColor stores without that notification. InitColorControl
// has to run before a control can be created.
const wchar_t kClassName[] = L"OBSColorControl";

// COLORREF keeps red in the low byte, so the order is swapped: 0xFF8000 becomes 0x000080FF.
COLORREF ToColorRef(DWORD word) { return RGB((word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF); }

// Carries the top byte over from the previous word: with 0x80112233 before and RGB(255, 128, 0)
// chosen, the result is 0x80FF8000.
DWORD FromColorRef(COLORREF ref, DWORD previous) {
    return (previous & 0xFF000000u) | (static_cast<DWORD>(GetRValue(ref)) << 16) |
           (static_cast<DWORD>(GetGValue(ref)) << 8) | GetBValue(ref);
}

DWORD Stored(HWND control) { return static_cast<DWORD>(GetWindowLongW(control, 0)); }

void Store(HWND control, DWORD color) {
    SetWindowLongW(control, 0, static_cast<LONG>(color));
    InvalidateRect(control, nullptr, TRUE);
}

void Pick(HWND control, DWORD color) {
    Store(control, color);
    // SendMessageW returns only after the parent has handled it, so the colour is stored first and
    // a handler calling CCGetColor sees the new one.
    SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), DEV_CCN_CHANGED),
                 reinterpret_cast<LPARAM>(control));
}

void Choose(HWND control) {
    // The chooser reads and writes these custom colours; being static, they outlast each dialog
    // and are shared by every control.
    static COLORREF custom[16];
    DWORD previous = Stored(control);
    CHOOSECOLORW choose{};
    choose.lStructSize = sizeof choose;
    choose.hwndOwner = GetParent(control);
    choose.rgbResult = ToColorRef(previous);
    choose.lpCustColors = custom;
    choose.Flags = CC_FULLOPEN | CC_RGBINIT;
    if (!ChooseColorW(&choose)) return;
    DWORD color = FromColorRef(choose.rgbResult, previous);
    // Both words have the same top byte, so this compares the colours alone; confirming the same
    // colour sends nothing.
    if (color != previous) Pick(control, color);
}

void Paint(HWND control) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(control, &paint);
    RECT rect;
    GetClientRect(control, &rect);
    bool enabled = IsWindowEnabled(control) != FALSE;
    gdip::GdiOwner<HBRUSH> fill(CreateSolidBrush(enabled ? ToColorRef(Stored(control)) : GetSysColor(COLOR_BTNFACE)));
    FillRect(dc, &rect, fill.get());
    DrawEdge(dc, &rect, EDGE_SUNKEN, BF_RECT);
    if (GetFocus() == control) {
        InflateRect(&rect, -3, -3);
        DrawFocusRect(dc, &rect);
    }
    EndPaint(control, &paint);
}

LRESULT CALLBACK ColorControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: Paint(control); return 0;
    case WM_ENABLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS: InvalidateRect(control, nullptr, TRUE); return 0;
    case WM_LBUTTONDOWN: SetFocus(control); return 0;
    case WM_LBUTTONUP: Choose(control); return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE || wParam == VK_RETURN) {
            Choose(control);
            return 0;
        }
        break;
    case WM_GETDLGCODE: return DLGC_WANTCHARS;
    case DEV_CCM_PICK: Pick(control, static_cast<DWORD>(lParam)); return 0;
    }
    return DefWindowProcW(control, message, wParam, lParam);
}

}  // namespace

void InitColorControl(HINSTANCE instance) {
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ColorControlProc;
    // Reserves the bytes at offset 0 that Stored and Store use; Windows zeroes them, so a new
    // control starts as black.
    wc.cbWndExtra = sizeof(LONG);
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND));
    wc.lpszClassName = kClassName;
    RegisterClassW(&wc);  // a second call for the same instance fails harmlessly
}

void CCSetColor(HWND control, DWORD color) { Store(control, color); }

DWORD CCGetColor(HWND control) { return Stored(control); }
