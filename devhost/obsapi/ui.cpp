// User-interface services of the development host: the main window, modal dialogs,
// message boxes (kept for tests), edit texts, locale texts and GDI+.
#include <windows.h>
#include <commctrl.h>
#include <objidl.h>
#include <gdiplus.h>

#include <mutex>
#include <string>
#include <vector>

#include "devhost/obsapi/devhost_api.h"
#include "devhost/obsapi/devhost_frame.h"
#include "devhost/obsapi/devhost_ui.h"
#include "devhost/obsapi/trace.h"
#include "win32/utf.h"

namespace {

// One recorded OBSMessageBox call. hasCaption tells a null caption from an empty one, which the
// string alone can't.
struct ShownBox {
    HWND owner;
    std::wstring text;
    std::wstring caption;
    bool hasCaption;
    UINT type;
};

// Guards both the recorded boxes and showBoxes.
std::mutex boxLock;
std::vector<ShownBox> boxes;
bool showBoxes = false;

// The main window shows the scene's last output frame, scaled to the window.
void PaintLastFrame(HDC dc, const RECT &client) {
    unsigned width = DevFrameWidth(), height = DevFrameHeight();
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    // With no frame yet, or one that can't be copied, the window shows its name.
    if (!width || !height || !DevCopyFrame(0, 0, width, height, pixels.data())) {
        // DrawTextW wants a non-const RECT, but without DT_CALCRECT it doesn't change it.
        DrawTextW(dc, L"devhost", -1, const_cast<RECT *>(&client), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        return;
    }
    for (size_t i = 0; i < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);  // RGBA to BGRA
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top row first
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a row is always a multiple of 4 bytes, as DIB rows must be, so the packed pixels
    // need no padding.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // HALFTONE averages pixels when the window is smaller than the frame.
    SetStretchBltMode(dc, HALFTONE);
    StretchDIBits(dc, 0, 0, client.right, client.bottom, 0, 0, width, height, pixels.data(), &info, DIB_RGB_COLORS,
                  SRCCOPY);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        // BeginPaint also marks the window as painted; without it Windows would keep sending
        // WM_PAINT.
        HDC dc = BeginPaint(window, &paint);
        RECT client;
        GetClientRect(window, &client);
        PaintLastFrame(dc, client);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

// The first call starts GDI+ and later ones return that first result, even from other threads or
// after a failure.
bool DevStartGdiplus() {
    static ULONG_PTR token = 0;
    static bool started = false;
    static std::once_flag once;
    std::call_once(once, [] {
        Gdiplus::GdiplusStartupInput input;
        started = Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    });
    return started;
}

HWND DevCreateMainWindow(bool show) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = MainWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // Windows takes a system colour as a class brush only with 1 added to its index.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"DevhostMainWindow";
    RegisterClassW(&wc);  // fails harmlessly when the class exists
    // Created without WS_VISIBLE, so the window stays hidden unless show is set.
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"devhost", WS_OVERLAPPEDWINDOW, 0, 0, 976, 588, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    if (window && show) ShowWindow(window, SW_SHOWNORMAL);
    // Also runs when creation failed, and then passes on null.
    DevSetMainWindow(window);
    return window;
}

INT_PTR OBSDialogBox(HINSTANCE instance, LPCWSTR resource, HWND owner, DLGPROC proc, LPARAM param) {
    // The host's dialogs may hold the common controls (spin controls among them).
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);
    // Blocks until the dialog closes, so its trace line comes after the events that happen while
    // it is open. A failure to open it is traced as its result too.
    INT_PTR result = DialogBoxParamW(instance, resource, owner, proc, param);
    Trace({{"op", "OBSDialogBox"}, {"result", static_cast<long long>(result)}});
    return result;
}

// Records and traces every call, and opens a real box only when DevShowMessageBoxes has asked for
// it. Otherwise it returns IDOK at once, whatever buttons type names.
int OBSMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    bool show;
    {
        std::lock_guard<std::mutex> hold(boxLock);
        boxes.push_back({owner, text ? text : L"", caption ? caption : L"", caption != nullptr, type});
        // The flag is copied so that the lock is free while MessageBoxW waits for the user; other
        // threads can still record or count boxes meanwhile.
        show = showBoxes;
    }
    Trace({{"op", "OBSMessageBox"},
           {"text", WideToUtf8(text)},
           {"caption", caption ? nlohmann::ordered_json(WideToUtf8(caption)) : nlohmann::ordered_json(nullptr)},
           {"type", type}});
    return show ? MessageBoxW(owner, text, caption, type) : IDOK;
}

void DevShowMessageBoxes(bool show) {
    std::lock_guard<std::mutex> hold(boxLock);
    showBoxes = show;
}

unsigned DevMessageBoxCount() {
    std::lock_guard<std::mutex> hold(boxLock);
    return static_cast<unsigned>(boxes.size());
}

// The pointers in *out lead into the stored box and are good only until the next OBSMessageBox or
// DevClearMessageBoxes. On false *out is untouched.
bool DevGetMessageBox(unsigned index, DevMessageBoxCall *out) {
    std::lock_guard<std::mutex> hold(boxLock);
    if (index >= boxes.size() || !out) return false;
    const ShownBox &box = boxes[index];
    *out = {box.owner, box.text.c_str(), box.hasCaption ? box.caption.c_str() : nullptr, box.type};
    return true;
}

void DevClearMessageBoxes() {
    std::lock_guard<std::mutex> hold(boxLock);
    boxes.clear();
}

String GetEditText(HWND control) {
    int length = GetWindowTextLengthW(control);
    // The reported length leaves out the terminator, so one more character is needed; an empty
    // control gets a buffer of one.
    std::wstring text(length + 1, L'\0');
    GetWindowTextW(control, &text[0], length + 1);
    // Going through c_str() ends the result at the terminator, even if the control reported more
    // than it then copied.
    return String(text.c_str());
}

namespace {

class DevLocale : public LocaleStringLookup {
public:
    // One key has a text, matched without regard to case. Any other key is returned as it came, so
    // that result lives only as long as the caller's key; null gives an empty text.
    CTSTR LookupString(CTSTR key) override {
        if (key && scmpi(key, L"Sources.TextSource.FontNotFound") == 0) return L"The font '$1' could not be found.";
        return key ? key : L"";
    }
};

DevLocale devLocale;

}  // namespace

LocaleStringLookup *locale = &devLocale;
