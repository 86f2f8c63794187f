// A program of the same user as the host that sends the status windows and their
// thread what any such program can: the status window tests run it to show that
// nothing from outside takes the windows down. One action a run; the exit status is 0
// when the platform delivered it, 1 when it refused it or timed out, 2 for wrong
// arguments. Numbers are decimal or 0x-prefixed hexadecimal.
//
//   send WINDOW MESSAGE WPARAM LPARAM   a synchronous send, waiting at most 1 s
//   post WINDOW MESSAGE WPARAM LPARAM
//   postthread THREAD MESSAGE WPARAM LPARAM
//   copydata WINDOW DWDATA BYTES        a WM_COPYDATA of BYTES bytes of 'x', sent as above
//   settext WINDOW TEXT                 SetWindowTextW
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

unsigned long long Number(const wchar_t *text) { return wcstoull(text, nullptr, 0); }

HWND Window(const wchar_t *text) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(Number(text))); }

bool Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(window, message, wParam, lParam, SMTO_BLOCK, 1000, &result) != 0;
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
    const std::wstring action = argc > 1 ? argv[1] : L"";
    if ((action == L"send" || action == L"post" || action == L"postthread") && argc == 6) {
        const auto message = static_cast<UINT>(Number(argv[3]));
        const auto wParam = static_cast<WPARAM>(Number(argv[4]));
        const auto lParam = static_cast<LPARAM>(Number(argv[5]));
        if (action == L"send") return Send(Window(argv[2]), message, wParam, lParam) ? 0 : 1;
        if (action == L"post") return PostMessageW(Window(argv[2]), message, wParam, lParam) ? 0 : 1;
        return PostThreadMessageW(static_cast<DWORD>(Number(argv[2])), message, wParam, lParam) ? 0 : 1;
    }
    if (action == L"copydata" && argc == 5) {
        std::string bytes(static_cast<size_t>(Number(argv[4])), 'x');
        COPYDATASTRUCT copy{static_cast<ULONG_PTR>(Number(argv[3])), static_cast<DWORD>(bytes.size()), &bytes[0]};
        return Send(Window(argv[2]), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)) ? 0 : 1;
    }
    if (action == L"settext" && argc == 4) return SetWindowTextW(Window(argv[2]), argv[3]) ? 0 : 1;
    return 2;
}
