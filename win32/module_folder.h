// Where a module's file lies: what a program or a library finds beside itself (the
// host's folder, a player's files, a test's tools) is looked up from here.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

// The length of the folder part of the first `length` characters of `path`: up to and
// including its last separator ('\' or '/'); 0 when it has none.
inline size_t FolderPartLength(const wchar_t *path, size_t length) {
    while (length && path[length - 1] != L'\\' && path[length - 1] != L'/') --length;
    return length;
}

// The module that holds `address` (a function or a variable of it), or null; it takes
// no reference to the module.
inline HMODULE ModuleAt(const void *address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return nullptr;
    return module;
}

// The full name of `module`'s file (null: the program's); empty when the system gives
// none, or none that fits the longest path.
inline std::wstring ModuleFileName(HMODULE module = nullptr) {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        // A name that does not fit comes cut off, and the answer is the buffer's size.
        const DWORD length = GetModuleFileNameW(module, &name[0], static_cast<DWORD>(name.size()));
        if (length == 0) return {};
        if (length < name.size()) {
            name.resize(length);
            return name;
        }
        if (name.size() >= 32768) return {};
        name.resize(name.size() * 2);
    }
}

// The folder of `module`'s file (null: the program's), with its closing separator, so
// that a file name can follow at once; empty when the name cannot be had.
inline std::wstring ModuleFolder(HMODULE module = nullptr) {
    std::wstring folder = ModuleFileName(module);
    folder.resize(FolderPartLength(folder.data(), folder.size()));
    return folder;
}
