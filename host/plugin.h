// The entry points the host resolves by name in every plug-in library.
#pragma once

#include "host/host_export.h"

#define PLUGIN_EXPORT extern "C" __declspec(dllexport)

// LoadPlugin () -> bool, UnloadPlugin (), OnStartStream (), OnStopStream (),
// GetPluginName () and GetPluginDescription () -> text of static lifetime.
typedef bool (*LOADPLUGINPROC)();
typedef void (*UNLOADPLUGINPROC)();
typedef void (*STREAMPROC)();
typedef CTSTR (*GETPLUGINTEXTPROC)();

// An entry point of a loaded plug-in by name, as its own function type (null when the
// library does not export it).
template <typename Proc>
Proc FindEntryPoint(HMODULE module, const char *name) {
    return reinterpret_cast<Proc>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}
