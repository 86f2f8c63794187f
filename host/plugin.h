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
