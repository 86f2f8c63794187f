// UTF-8 and UTF-16 conversions of the development host (the platform's converters).
#pragma once

#include <string>

#include <windows.h>

// Converts in two calls, the first only to learn the length. Empty text returns early because the
// converter treats a length of 0 as an error.
inline std::wstring Utf8ToWide(const std::string &text) {
    if (text.empty()) return std::wstring();
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(length, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

inline std::string WideToUtf8(const wchar_t *text, int length = -1) {
    if (!text) return std::string();
    // A negative length means up to the terminator. The terminator itself is not converted;
    // std::string supplies its own.
    if (length < 0) length = static_cast<int>(wcslen(text));
    if (length == 0) return std::string();
    int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string narrow(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, &narrow[0], size, nullptr, nullptr);
    return narrow;
}

// Passes the size along, so null characters inside the string are kept.
inline std::string WideToUtf8(const std::wstring &text) {
    return WideToUtf8(text.c_str(), static_cast<int>(text.size()));
}
