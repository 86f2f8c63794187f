// Ostrim.dll: loads Quillon at process attach, by full path from the Quillon folder
// beside Ostrim.dll, and passes the host's six entry points on to it.
//
// All loading happens inside DllMain, under the platform's loader lock: Quillon and
// its libraries must therefore do nothing at their own attach that waits for another
// thread or loads a library on another thread.
//
// An entry point that Quillon does not export is never called through. LoadPlugin then
// answers false; UnloadPlugin, OnStartStream and OnStopStream do nothing;
// GetPluginName and GetPluginDescription answer fixed texts of their own, so that a
// host listing its plug-ins has something to show and never gets a null text.
#include <ole2.h>

#include "ostrim/isolation_aware_load.h"
#include "ostrim/player_loader.h"
#include "win32/exception_fence.h"

namespace {

const wchar_t kMissingName[] = L"Ostrim";
const wchar_t kMissingDescription[] =
    L"Ostrim: Quillon 播放器插件未能从 plugins\\Quillon 载入 (Quillon could not be loaded)";

PlayerLoader loader;
IsolationAwareLoader isolationAwareLoader(SystemActivationPlatform());

const LoaderPlatform kSystemPlatform = {
    [] { return OleInitialize(nullptr); },
    [] { OleUninitialize(); },
    [](HMODULE module, wchar_t *name, DWORD size) { return GetModuleFileNameW(module, name, size); },
    // The platform's own test for the loader update that brought the search flags.
    [] { return GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "AddDllDirectory") != nullptr; },
    [](const wchar_t *path, DWORD flags) { return isolationAwareLoader.Load(path, flags); },
    [](HMODULE module, const char *name) { return GetProcAddress(module, name); },
    [](HMODULE module) { return FreeLibrary(module); },
};

}  // namespace

// At process detach a reserved argument that is not null means the process is ending.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    RunFenced([&] {
        if (reason == DLL_PROCESS_ATTACH)
            AttachPlayer(loader, kSystemPlatform, instance);
        else if (reason == DLL_PROCESS_DETACH)
            DetachPlayer(loader, kSystemPlatform, reserved ? Detach::ProcessExit : Detach::Unload);
    });
    return TRUE;
}

// Each forwarder stops a C++ exception of the player at its edge, so none reaches the
// host: a failing LoadPlugin answers false, a failing text answers Ostrim's own.
PLUGIN_EXPORT bool LoadPlugin() {
    return CallFenced(false, [] { return loader.AllEntriesResolved() && loader.playerLoadPlugin(); });
}

PLUGIN_EXPORT void UnloadPlugin() {
    RunFenced([] {
        if (loader.playerUnloadPlugin) loader.playerUnloadPlugin();
    });
}

PLUGIN_EXPORT void OnStartStream() {
    RunFenced([] {
        if (loader.playerOnStartStream) loader.playerOnStartStream();
    });
}

PLUGIN_EXPORT void OnStopStream() {
    RunFenced([] {
        if (loader.playerOnStopStream) loader.playerOnStopStream();
    });
}

PLUGIN_EXPORT CTSTR GetPluginName() {
    return CallFenced<CTSTR>(kMissingName,
                             [] { return loader.playerGetPluginName ? loader.playerGetPluginName() : kMissingName; });
}

PLUGIN_EXPORT CTSTR GetPluginDescription() {
    return CallFenced<CTSTR>(kMissingDescription, [] {
        return loader.playerGetPluginDescription ? loader.playerGetPluginDescription() : kMissingDescription;
    });
}
