#include "ostrim/player_loader.h"

#include <algorithm>
#include <cwchar>
#include <initializer_list>

#include "win32/module_folder.h"

const wchar_t *const kPlayerLibraryFiles[4] = {
    L"libgcc_s_seh-1.dll",
    L"libvlccore.dll",
    L"libvlc.dll",
    L"Quillon.dll",
};

namespace {

const wchar_t kPlayerFolderName[] = L"Quillon";

// One library's full path at a time. Static rather than on the stack: attach runs on
// whichever thread loads Ostrim, whatever its stack size, and only ever under the
// platform's loader lock, so one buffer serves.
wchar_t libraryPath[kLongestPath];

// Writes "<Ostrim's folder>\Quillon\" into libraryPath and answers its length: 0 when
// Ostrim's file name does not come whole or the longest library name would not fit
// after the folder, so that nothing is loaded rather than a cut-off path.
size_t WritePlayerFolder(const LoaderPlatform &platform, HMODULE self) {
    DWORD length = platform.moduleFileName(self, libraryPath, kLongestPath);
    if (length == 0 || length >= kLongestPath) return 0;
    size_t folder = FolderPartLength(libraryPath, length);
    if (folder == 0) return 0;

    size_t longestFile = 0;
    for (const wchar_t *file : kPlayerLibraryFiles) longestFile = std::max(longestFile, wcslen(file));
    const size_t subFolder = wcslen(kPlayerFolderName);
    if (folder + subFolder + 1 + longestFile >= kLongestPath) return 0;
    wmemcpy(libraryPath + folder, kPlayerFolderName, subFolder);
    folder += subFolder;
    libraryPath[folder++] = L'\\';
    return folder;
}

template <typename Proc>
void Resolve(Proc &entry, const LoaderPlatform &platform, HMODULE module, const char *name) {
    entry = reinterpret_cast<Proc>(reinterpret_cast<void *>(platform.find(module, name)));
}

}  // namespace

void AttachPlayer(PlayerLoader &loader, const LoaderPlatform &platform, HMODULE self) {
    // S_FALSE (already initialised on this thread) counts as success: it too must be
    // balanced by OleUninitialize.
    loader.oleInitialized = SUCCEEDED(platform.oleInitialize());

    // The libraries come from Ostrim's own folder, never from wherever the current
    // folder happens to be.
    const size_t folder = WritePlayerFolder(platform, self);
    if (folder == 0) return;
    const DWORD flags = platform.hasSearchFlags() ? kPlayerSearchFlags : kPlayerFallbackFlags;

    // Each library's imports are met by the ones loaded before it, so a failed load
    // does not stop the later ones from being tried.
    HMODULE *handles[4] = {&loader.runtimeLibrary, &loader.mediaCoreLibrary, &loader.mediaLibrary,
                           &loader.playerLibrary};
    for (int i = 0; i < 4; ++i) {
        wcscpy(libraryPath + folder, kPlayerLibraryFiles[i]);
        *handles[i] = platform.load(libraryPath, flags);
    }
    if (!loader.playerLibrary) return;

    HMODULE player = loader.playerLibrary;
    Resolve(loader.playerLoadPlugin, platform, player, "LoadPlugin");
    Resolve(loader.playerUnloadPlugin, platform, player, "UnloadPlugin");
    Resolve(loader.playerOnStartStream, platform, player, "OnStartStream");
    Resolve(loader.playerOnStopStream, platform, player, "OnStopStream");
    Resolve(loader.playerGetPluginName, platform, player, "GetPluginName");
    Resolve(loader.playerGetPluginDescription, platform, player, "GetPluginDescription");
}

void DetachPlayer(const PlayerLoader &loader, const LoaderPlatform &platform, Detach why) {
    if (why == Detach::ProcessExit) return;
    if (loader.oleInitialized) platform.oleUninitialize();
    // Quillon first, then each library before the ones it imports.
    for (HMODULE module : {loader.playerLibrary, loader.mediaLibrary, loader.mediaCoreLibrary, loader.runtimeLibrary})
        if (module) platform.release(module);
}
