// Attach and detach against a scripted platform: which files are present, which
// entry points Quillon exports and what OleInitialize answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrim/player_loader.h"

namespace {

struct Script {
    unsigned presentFiles = 0xF;  // bit i: playerLibraryPaths[i] loads
    const char *missingEntry = nullptr;
    HRESULT oleAnswer = S_OK;
    std::vector<std::string> calls;
};
Script *script;

const char *const fileNames[4] = {"libgcc_s_seh-1.dll", "libvlccore.dll", "libvlc.dll", "Quillon.dll"};
HMODULE FakeHandle(int i) { return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x10000 * (i + 1))); }
void Entry() {}

const LoaderPlatform fakePlatform = {
    [] {
        script->calls.push_back("OleInitialize");
        return script->oleAnswer;
    },
    [] { script->calls.push_back("OleUninitialize"); },
    [](const wchar_t *path) -> HMODULE {
        for (int i = 0; i < 4; ++i) {
            if (std::wstring(path) != playerLibraryPaths[i]) continue;
            script->calls.push_back(std::string("load ") + fileNames[i]);
            return script->presentFiles & (1u << i) ? FakeHandle(i) : nullptr;
        }
        script->calls.push_back("load ?");
        return nullptr;
    },
    [](HMODULE module, const char *name) -> FARPROC {
        script->calls.push_back(std::string("find ") + name);
        if (module != FakeHandle(3)) return nullptr;
        if (script->missingEntry && std::string(name) == script->missingEntry) return nullptr;
        return reinterpret_cast<FARPROC>(&Entry);
    },
    [](HMODULE module) -> BOOL {
        for (int i = 0; i < 4; ++i)
            if (module == FakeHandle(i)) script->calls.push_back(std::string("free ") + fileNames[i]);
        return TRUE;
    },
};

using Calls = std::vector<std::string>;
const Calls loadAll = {"load libgcc_s_seh-1.dll", "load libvlccore.dll", "load libvlc.dll", "load Quillon.dll"};
const Calls findAll = {"find LoadPlugin",    "find UnloadPlugin",  "find OnStartStream",
                       "find OnStopStream",  "find GetPluginName", "find GetPluginDescription"};
const Calls freeAll = {"free Quillon.dll", "free libvlc.dll", "free libvlccore.dll", "free libgcc_s_seh-1.dll"};

Calls Join(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls &part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(PlayerLoader, AttachAndDetachFollowTheFixedOrders) {
    struct Case {
        const char *name;
        unsigned presentFiles;
        const char *missingEntry;
        HRESULT oleAnswer;
        bool oleInitialized;
        unsigned resolvedEntries;
        Calls attach, detach;
    } cases[] = {
        {"complete", 0xF, nullptr, S_OK, true, 6, Join({{"OleInitialize"}, loadAll, findAll}),
         Join({{"OleUninitialize"}, freeAll})},
        {"empty sub-folder", 0x0, nullptr, S_OK, true, 0, Join({{"OleInitialize"}, loadAll}), {"OleUninitialize"}},
        {"no OnStopStream", 0xF, "OnStopStream", S_OK, true, 5, Join({{"OleInitialize"}, loadAll, findAll}),
         Join({{"OleUninitialize"}, freeAll})},
        {"no run-time library", 0xE, nullptr, S_OK, true, 6, Join({{"OleInitialize"}, loadAll, findAll}),
         {"OleUninitialize", "free Quillon.dll", "free libvlc.dll", "free libvlccore.dll"}},
        {"no Quillon", 0x7, nullptr, S_OK, true, 0, Join({{"OleInitialize"}, loadAll}),
         {"OleUninitialize", "free libvlc.dll", "free libvlccore.dll", "free libgcc_s_seh-1.dll"}},
        {"OLE already initialised", 0xF, nullptr, S_FALSE, true, 6, Join({{"OleInitialize"}, loadAll, findAll}),
         Join({{"OleUninitialize"}, freeAll})},
        {"OLE refused (thread in the MTA)", 0xF, nullptr, RPC_E_CHANGED_MODE, false, 6,
         Join({{"OleInitialize"}, loadAll, findAll}), freeAll},
        {"OLE failing, nothing there", 0x0, nullptr, E_OUTOFMEMORY, false, 0, Join({{"OleInitialize"}, loadAll}), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Script s;
        s.presentFiles = c.presentFiles;
        s.missingEntry = c.missingEntry;
        s.oleAnswer = c.oleAnswer;
        script = &s;

        PlayerLoader loader{};
        AttachPlayer(loader, fakePlatform);
        EXPECT_EQ(s.calls, c.attach);
        EXPECT_EQ(loader.oleInitialized, c.oleInitialized);
        HMODULE handles[4] = {loader.runtimeLibrary, loader.mediaCoreLibrary, loader.mediaLibrary, loader.playerLibrary};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(handles[i], c.presentFiles & (1u << i) ? FakeHandle(i) : nullptr) << i;
        void *entries[6] = {reinterpret_cast<void *>(loader.playerLoadPlugin), reinterpret_cast<void *>(loader.playerUnloadPlugin),
                            reinterpret_cast<void *>(loader.playerOnStartStream), reinterpret_cast<void *>(loader.playerOnStopStream),
                            reinterpret_cast<void *>(loader.playerGetPluginName),
                            reinterpret_cast<void *>(loader.playerGetPluginDescription)};
        unsigned resolved = 0;
        for (void *entry : entries) resolved += entry != nullptr;
        EXPECT_EQ(resolved, c.resolvedEntries);
        EXPECT_EQ(loader.AllEntriesResolved(), c.resolvedEntries == 6);

        s.calls.clear();
        DetachPlayer(loader, fakePlatform);
        EXPECT_EQ(s.calls, c.detach);
    }
    script = nullptr;
}

}  // namespace
