// The plug-in's entry points: its name and description, and the registration of the
// source class with its create and configure callbacks.
#include "host/obsapi.h"
#include "vandrel/dialog/config_dialog.h"
#include "vandrel/plugin/create_source.h"
#include "vandrel/status/status_window_thread.h"
#include "win32/exception_fence.h"

namespace {

const wchar_t kClassName[] = L"PlayerStatusSource";
// One object for the registration and for GetPluginName.
const wchar_t kDisplayName[] = L"Vesko播放器显示";
const wchar_t kDescription[] = L"Vesko播放器显示 v1.0 by Tobrel";

}  // namespace

PLUGIN_EXPORT bool LoadPlugin() {
    RunFenced([] { API->RegisterSourceClass(kClassName, kDisplayName, CreateSourceCallback, ConfigureTextSource); });
    return true;
}

// No status window and no window thread outlives the plug-in: once this returns, no
// code of the library runs for a player until a source is reloaded.
PLUGIN_EXPORT void UnloadPlugin() {
    RunFenced([] { EndStatusWindows(); });
}

PLUGIN_EXPORT CTSTR GetPluginName() { return kDisplayName; }

PLUGIN_EXPORT CTSTR GetPluginDescription() { return kDescription; }
