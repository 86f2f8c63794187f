// What Ostrim does at process attach and detach: bring Quillon and its libraries in
// from plugins\Quillon, look up Quillon's entry points, and release it all again.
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

// The files, relative to the host's current folder, in loading order.
extern const wchar_t *const playerLibraryPaths[4];

// The operations attach and detach go through (the system's in the plug-in).
struct LoaderPlatform {
    HRESULT (*oleInitialize)();
    void (*oleUninitialize)();
    HMODULE (*load)(const wchar_t *path);
    FARPROC (*find)(HMODULE module, const char *name);
    BOOL (*release)(HMODULE module);
};

void AttachPlayer(PlayerLoader &loader, const LoaderPlatform &platform);
void DetachPlayer(const PlayerLoader &loader, const LoaderPlatform &platform);
