// User-interface services of the development host: modal dialogs, message boxes, the
// colour control, edit texts and locale texts.
#include <string>

#include "devhost/obsapi/devhost_api.h"
#include "devhost/obsapi/trace.h"
#include "devhost/obsapi/utf.h"

INT_PTR OBSDialogBox(HINSTANCE instance, LPCWSTR resource, HWND owner, DLGPROC proc, LPARAM param) {
    return DialogBoxParamW(instance, resource, owner, proc, param);
}

int OBSMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    Trace({{"op", "OBSMessageBox"}, {"text", WideToUtf8(text)}, {"caption", WideToUtf8(caption)}, {"type", type}});
    return IDOK;
}

void InitColorControl(HINSTANCE) {}
void CCSetColor(HWND, DWORD) {}
DWORD CCGetColor(HWND) { return 0; }

String GetEditText(HWND control) {
    int length = GetWindowTextLengthW(control);
    std::wstring text(length + 1, L'\0');
    GetWindowTextW(control, &text[0], length + 1);
    return String(text.c_str());
}

namespace {

class DevLocale : public LocaleStringLookup {
public:
    CTSTR LookupString(CTSTR key) override {
        if (key && scmpi(key, L"Sources.TextSource.FontNotFound") == 0)
            return L"The font '$1' could not be found.";
        return key ? key : L"";
    }
};

DevLocale devLocale;

}  // namespace

LocaleStringLookup *locale = &devLocale;
