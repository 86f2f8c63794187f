// What Ostrim does at process attach and detach: bring Quillon and its libraries in
// from the Quillon folder beside Ostrim.dll, look up Quillon's entry points, and
// release it all again.
#pragma once

#include <windows.h>

#include "host/plugin.h"

// Everything Ostrim knows, written only at process attach.
struct PlayerLoader {
    bool oleInitialized;
    HMODULE runtimeLibrary;    // libgcc_s_seh-1.dll
    HMODULE mediaCoreLibrary;  // libvlccore.dll
    HMODULE mediaLibrary;      // libvlc.dll
    HMODULE playerLibrary;     // Quillon.dll
    LOADPLUGINPROC playerLoadPlugin;
    UNLOADPLUGINPROC playerUnloadPlugin;
    STREAMPROC playerOnStartStream;
    STREAMPROC playerOnStopStream;
    GETPLUGINTEXTPROC playerGetPluginName;
    GETPLUGINTEXTPROC playerGetPluginDescription;

    bool AllEntriesResolved() const {
        return playerLoadPlugin && playerUnloadPlugin && playerOnStartStream && playerOnStopStream &&
               playerGetPluginName && playerGetPluginDescription;
    }
};

// The files, in loading order, in the folder "Quillon" beside Ostrim.dll (in the
// host's plugins folder).
extern const wchar_t *const kPlayerLibraryFiles[4];

// The longest path the platform knows, with its terminating null.
constexpr DWORD kLongestPath = 32768;

// LoadLibraryExW flags for the four libraries. Each is loaded by full path; the
// flags decide where the libraries they import are looked for. With the search
// flags: in the library's own folder, the host program's folder and the system
// folder, never the current folder. Where the platform lacks them (Windows 7
// without its loader update), the altered search order still looks in the
// library's own folder first.
constexpr DWORD kPlayerSearchFlags = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
constexpr DWORD kPlayerFallbackFlags = LOAD_WITH_ALTERED_SEARCH_PATH;

// The operations attach and detach go through (the system's in the plug-in).
struct LoaderPlatform {
    HRESULT (*oleInitialize)();
    void (*oleUninitialize)();
    // GetModuleFileNameW: the length written, `size` when the name did not fit.
    DWORD (*moduleFileName)(HMODULE module, wchar_t *name, DWORD size);
    bool (*hasSearchFlags)();  // LoadLibraryExW takes the LOAD_LIBRARY_SEARCH_* flags
    HMODULE (*load)(const wchar_t *path, DWORD flags);
    FARPROC (*find)(HMODULE module, const char *name);
    BOOL (*release)(HMODULE module);
};

// `self` is Ostrim's own module, whose folder holds the Quillon folder.
void AttachPlayer(PlayerLoader &loader, const LoaderPlatform &platform, HMODULE self);

// Why Ostrim is detached: FreeLibrary of Ostrim.dll, or the process ending (DllMain's
// reserved argument not null).
enum class Detach { Unload, ProcessExit };

// On unload, ends OLE when attach started it and frees the libraries, Quillon first.
// At process exit it releases nothing: the other threads are gone and the libraries
// may have been detached already, and the process takes everything with it.
void DetachPlayer(const PlayerLoader &loader, const LoaderPlatform &platform, Detach why);
