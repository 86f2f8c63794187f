#include "ostrim/player_loader.h"

#include <initializer_list>

const wchar_t *const playerLibraryPaths[4] = {
    L".\\plugins\\Quillon\\libgcc_s_seh-1.dll",
    L".\\plugins\\Quillon\\libvlccore.dll",
    L".\\plugins\\Quillon\\libvlc.dll",
    L".\\plugins\\Quillon\\Quillon.dll",
};

namespace {

template <typename Proc>
void Resolve(Proc &entry, const LoaderPlatform &platform, HMODULE module, const char *name) {
    entry = reinterpret_cast<Proc>(reinterpret_cast<void *>(platform.find(module, name)));
}

}  // namespace

void AttachPlayer(PlayerLoader &loader, const LoaderPlatform &platform) {
    // S_FALSE (already initialised on this thread) counts as success: it too must be
    // balanced by OleUninitialize.
    loader.oleInitialized = SUCCEEDED(platform.oleInitialize());

    // Each library's imports are met by the ones loaded before it, so a failed load
    // does not stop the later ones from being tried.
    HMODULE *handles[4] = {&loader.runtimeLibrary, &loader.mediaCoreLibrary, &loader.mediaLibrary,
                           &loader.playerLibrary};
    for (int i = 0; i < 4; ++i) *handles[i] = platform.load(playerLibraryPaths[i]);
    if (!loader.playerLibrary) return;

    HMODULE player = loader.playerLibrary;
    Resolve(loader.playerLoadPlugin, platform, player, "LoadPlugin");
    Resolve(loader.playerUnloadPlugin, platform, player, "UnloadPlugin");
    Resolve(loader.playerOnStartStream, platform, player, "OnStartStream");
    Resolve(loader.playerOnStopStream, platform, player, "OnStopStream");
    Resolve(loader.playerGetPluginName, platform, player, "GetPluginName");
    Resolve(loader.playerGetPluginDescription, platform, player, "GetPluginDescription");
}

void DetachPlayer(const PlayerLoader &loader, const LoaderPlatform &platform) {
    if (loader.oleInitialized) platform.oleUninitialize();
    // Quillon first, then each library before the ones it imports.
    for (HMODULE module : {loader.playerLibrary, loader.mediaLibrary, loader.mediaCoreLibrary, loader.runtimeLibrary})
        if (module) platform.release(module);
}
