// A library planted where Ostrim must never look (the current folder), copied under
// each of the four names Ostrim loads. It imports nothing of ours, so it loads on its
// own wherever it is found, and its attach and detach leave "planted NAME attach" in
// the stand-ins' log, NAME being the file name it was copied to. It exports no entry
// point: loaded as "Quillon.dll", it would leave Ostrim without a player.
#include <string>

#include "devhost/standins/standin_log.h"
#include "win32/module_folder.h"

namespace {

// This library's own file name without its folder, as the lines of the log name it.
void OwnFileName(HINSTANCE self, char (&name)[64]) {
    const std::wstring path = ModuleFileName(self);
    size_t used = 0;
    for (size_t i = FolderPartLength(path.data(), path.size()); i < path.size() && used + 1 < sizeof name; ++i)
        name[used++] = char(path[i]);
    name[used] = 0;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH && reason != DLL_PROCESS_DETACH) return TRUE;
    char name[64], module[80] = "planted ";
    OwnFileName(self, name);
    lstrcatA(module, name);
    StandinLog(module, reason == DLL_PROCESS_ATTACH ? "attach" : "detach");
    return TRUE;
}
