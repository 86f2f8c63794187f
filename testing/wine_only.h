// Expectations that hold only under Wine: facts of Wine's own implementation or of the
// test prefix (its font replacements and linked fonts), not of Windows. They are
// asserted through WINE_ONLY, so the same test run on Windows skips them instead of
// asserting a fact of this prefix as a truth; a test that skips a check only because
// Wine differs says so with RunningUnderWine().
#pragma once

#include <windows.h>

inline bool RunningUnderWine() {
    static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

#define WINE_ONLY(expectation)    \
    do {                          \
        if (RunningUnderWine()) { \
            expectation;          \
        }                         \
    } while (0)
