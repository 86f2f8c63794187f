// The stand-ins' shared log: one line per event ("libvlc.dll attach", "Quillon.dll
// LoadPlugin", ...) appended to the file that QUILLON_STANDIN_LOG names, so tests see
// the order in which libraries were loaded, called and released. Safe inside DllMain:
// only kernel32 file calls, no allocation.
#pragma once

#include <windows.h>

#include <cstring>
#include <initializer_list>

#include "win32/handle_owner.h"

inline void StandinLog(const char *module, const char *event) {
    wchar_t path[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"QUILLON_STANDIN_LOG", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    HandleOwner file(CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    char line[128];
    size_t used = 0;
    for (const char *part : {module, " ", event, "\n"}) {
        size_t n = strlen(part);
        if (used + n >= sizeof line) break;
        memcpy(line + used, part, n);
        used += n;
    }
    DWORD written = 0;
    WriteFile(file.get(), line, static_cast<DWORD>(used), &written, nullptr);
}

// Logs process attach and detach of the library it is used in.
#define STANDIN_LIBRARY_ENTRY(fileName)                               \
    extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) { \
        if (reason == DLL_PROCESS_ATTACH)                             \
            StandinLog(fileName, "attach");                           \
        else if (reason == DLL_PROCESS_DETACH)                        \
            StandinLog(fileName, "detach");                           \
        return TRUE;                                                  \
    }
