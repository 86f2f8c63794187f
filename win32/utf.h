// UTF-8 and UTF-16 conversions through the platform's converters (CP_UTF8). Text that
// is not well formed converts as the platform converts it: each bad sequence becomes
// U+FFFD. Pointer and length forms convert exactly `length` units, NULs included; a
// null pointer converts as empty text.
#pragma once

#include <windows.h>

#include <climits>
#include <cstddef>
#include <cwchar>
#include <stdexcept>
#include <string>

namespace win32_utf_detail {

// The platform's converters count in int.
inline int UnitCount(size_t length) {
    if (length > static_cast<size_t>(INT_MAX)) throw std::length_error("text too long to convert");
    return static_cast<int>(length);
}

}  // namespace win32_utf_detail

inline std::wstring Utf8ToWide(const char *text, size_t length) {
    if (!text || length == 0) return std::wstring();
    const int count = win32_utf_detail::UnitCount(length);
    const int size = MultiByteToWideChar(CP_UTF8, 0, text, count, nullptr, 0);
    if (size <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(size), L'\0');
    const int written = MultiByteToWideChar(CP_UTF8, 0, text, count, &wide[0], size);
    wide.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return wide;
}

inline std::wstring Utf8ToWide(const std::string &text) { return Utf8ToWide(text.data(), text.size()); }

inline std::string WideToUtf8(const wchar_t *text, size_t length) {
    if (!text || length == 0) return std::string();
    const int count = win32_utf_detail::UnitCount(length);
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, count, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string narrow(static_cast<size_t>(size), '\0');
    const int written = WideCharToMultiByte(CP_UTF8, 0, text, count, &narrow[0], size, nullptr, nullptr);
    narrow.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return narrow;
}

// Text up to its terminating NUL.
inline std::string WideToUtf8(const wchar_t *text) { return text ? WideToUtf8(text, wcslen(text)) : std::string(); }

inline std::string WideToUtf8(const std::wstring &text) { return WideToUtf8(text.data(), text.size()); }
