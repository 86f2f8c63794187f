// The plug-in library's entry: keeps the module instance and registers the host's
// colour control class for it, so the settings dialog can hold such controls. When the
// library is unloaded before the process ends, no class stays registered for it.
#include "host/obsapi.h"
#include "vandrel/module_instance.h"
#include "vandrel/status/status_window_thread.h"
#include "win32/exception_fence.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        moduleInstance = instance;
        RunFenced([&] { InitColorControl(instance); });
    } else if (reason == DLL_PROCESS_DETACH && !reserved) {
        // Unloaded by FreeLibrary: the status window thread holds a reference to the
        // library while it runs, so it has ended and no window of these classes is
        // left. At process exit (reserved not null) nothing is released: other
        // threads are gone already and the process frees everything.
        UnregisterStatusWindowClasses();
        UnregisterClassW(L"OBSColorControl", instance);
    }
    return TRUE;
}
