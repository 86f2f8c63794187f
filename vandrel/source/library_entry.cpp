// The plug-in library's entry: keeps the module instance and registers the host's
// colour control class for it, so the settings dialog can hold such controls.
#include "host/obsapi.h"
#include "vandrel/source/module_instance.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        moduleInstance = instance;
        InitColorControl(instance);
    }
    return TRUE;
}
