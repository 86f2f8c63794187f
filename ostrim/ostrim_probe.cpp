// ostrim_probe.exe OSTRIM_DLL OLE OUTPUT: plays the host for one Ostrim.dll (in the
// plugins folder of a host folder laid out by the test) and writes what it saw as one
// JSON object to OUTPUT.
//   OLE: "none" (the thread starts without COM), "sta" (OleInitialize first),
//        "mta" (the thread joins the multithreaded apartment first).
// After Ostrim is unloaded, "oleAfter" is the answer of the call that shows whether
// Ostrim left this thread's OLE/COM state balanced:
//   none: OleInitialize (S_OK when Ostrim undid its own initialisation)
//   sta:  OleUninitialize, then OleInitialize (S_OK when only ours was left)
//   mta:  CoInitializeEx(MTA) (S_FALSE when our apartment was not torn down)
#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "host/plugin.h"
#include "win32/exception_fence.h"
#include "win32/utf.h"

namespace {

nlohmann::json LoadedLibraries() {
    nlohmann::json loaded = nlohmann::json::object();
    for (const wchar_t *name : {L"libgcc_s_seh-1.dll", L"libvlccore.dll", L"libvlc.dll", L"Quillon.dll"})
        loaded[WideToUtf8(name)] = GetModuleHandleW(name) != nullptr;
    return loaded;
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
    if (argc != 4) return 2;
    std::wstring ole = argv[2];
    nlohmann::json report;
    if (ole == L"sta")
        report["oleBefore"] = OleInitialize(nullptr);
    else if (ole == L"mta")
        report["oleBefore"] = CoInitializeEx(nullptr, COINIT_MULTITHREADED);

    HMODULE ostrim = LoadLibraryW(argv[1]);
    report["ostrimLoaded"] = ostrim != nullptr;
    if (ostrim) {
        report["libraries"] = LoadedLibraries();
        auto name = FindEntryPoint<GETPLUGINTEXTPROC>(ostrim, "GetPluginName");
        auto description = FindEntryPoint<GETPLUGINTEXTPROC>(ostrim, "GetPluginDescription");
        auto load = FindEntryPoint<LOADPLUGINPROC>(ostrim, "LoadPlugin");
        auto unload = FindEntryPoint<UNLOADPLUGINPROC>(ostrim, "UnloadPlugin");
        auto start = FindEntryPoint<STREAMPROC>(ostrim, "OnStartStream");
        auto stop = FindEntryPoint<STREAMPROC>(ostrim, "OnStopStream");

        CTSTR nameText = name(), descriptionText = description();
        report["name"] = WideToUtf8(nameText);
        report["description"] = WideToUtf8(descriptionText);
        // The player's own answers: Ostrim must hand on the very same pointers.
        // A player that throws (as the tests can ask it to) answers nothing here.
        if (HMODULE player = GetModuleHandleW(L"Quillon.dll")) {
            auto playerName = FindEntryPoint<GETPLUGINTEXTPROC>(player, "GetPluginName");
            auto playerDescription = FindEntryPoint<GETPLUGINTEXTPROC>(player, "GetPluginDescription");
            report["samePointers"] = CallFenced(false, [&] {
                return playerName && playerDescription && playerName() == nameText &&
                       playerDescription() == descriptionText;
            });
        }
        report["loadPlugin"] = load();
        start();
        stop();
        unload();
        FreeLibrary(ostrim);
        report["librariesAfter"] = LoadedLibraries();
    }

    if (ole == L"none") {
        report["oleAfter"] = OleInitialize(nullptr);
    } else if (ole == L"sta") {
        OleUninitialize();
        report["oleAfter"] = OleInitialize(nullptr);
    } else {
        report["oleAfter"] = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    }

    FILE *out = _wfopen(argv[3], L"wb");
    if (!out) return 2;
    std::string text = report.dump();
    fwrite(text.data(), 1, text.size(), out);
    fclose(out);
    return 0;
}
