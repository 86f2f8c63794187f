// Attach and detach against a scripted platform: Ostrim's own file name, which files
// are present, which entry points Quillon exports and what OleInitialize answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrim/player_loader.h"
#include "testing/lists.h"

namespace {

struct Script {
    std::wstring ostrimFile = L"C:\\Streaming Host\\plugins\\Ostrim.dll";
    std::wstring playerFolder = L"C:\\Streaming Host\\plugins\\Quillon\\";  // where the files are
    bool hasSearchFlags = true;
    unsigned presentFiles = 0xF;  // bit i: kPlayerLibraryFiles[i] loads
    // Null lets every entry point resolve; otherwise the one export of this name answers null.
    const char *missingEntry = nullptr;
    HRESULT oleAnswer = S_OK;
    // Holds OLE, load, find and free calls in the order made. Asking for the module's file name or
    // the search flags leaves no entry, so the expected lists don't mention them.
    std::vector<std::string> calls;
    std::vector<DWORD> loadFlags;
};
// LoaderPlatform holds plain function pointers, so its lambdas can't capture and reach the current
// case through this global. It must point to a live Script before AttachPlayer or DetachPlayer is
// called.
Script *script;

// Narrow names for the call log, in the order of playerLibraryFiles: index i here, bit i of
// presentFiles and FakeHandle(i) all mean the same library.
const char *const fileNames[4] = {"libgcc_s_seh-1.dll", "libvlccore.dll", "libvlc.dll", "Quillon.dll"};
// Gives 0x10000, 0x20000, 0x30000 and 0x40000: distinct, never null and different from
// ostrimModule, so a mixed-up handle shows. They are only compared, never dereferenced.
HMODULE FakeHandle(int i) { return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x10000 * (i + 1))); }
HMODULE const ostrimModule = reinterpret_cast<HMODULE>(0x7000);
// Only its address is used, as a resolved entry point that isn't null; the tests never call it.
void Entry() {}

const LoaderPlatform fakePlatform = {
    [] {
        script->calls.push_back("OleInitialize");
        return script->oleAnswer;
    },
    [] { script->calls.push_back("OleUninitialize"); },
    // As GetModuleFileNameW: a name that does not fit is cut off, and the answer is `size`.
    [](HMODULE module, wchar_t *name, DWORD size) -> DWORD {
        EXPECT_EQ(module, ostrimModule);
        const std::wstring &file = script->ostrimFile;
        // Leaves room for the terminating null: with a size of 32768, a 40014-character name is
        // cut to 32767 characters and the answer is 32768, which WritePlayerFolder takes as not
        // whole.
        size_t copied = std::min<size_t>(file.size(), size - 1);
        file.copy(name, copied);
        name[copied] = 0;
        return file.size() < size ? DWORD(file.size()) : size;
    },
    [] { return script->hasSearchFlags; },
    [](const wchar_t *path, DWORD flags) -> HMODULE {
        script->loadFlags.push_back(flags);
        for (int i = 0; i < 4; ++i) {
            if (std::wstring(path) != script->playerFolder + kPlayerLibraryFiles[i]) continue;
            script->calls.push_back(std::string("load ") + fileNames[i]);
            return script->presentFiles & (1u << i) ? FakeHandle(i) : nullptr;
        }
        script->calls.push_back("load ?");
        return nullptr;
    },
    [](HMODULE module, const char *name) -> FARPROC {
        script->calls.push_back(std::string("find ") + name);
        // Entry points come only from Quillon's handle; looking them up in one of the other
        // libraries would resolve nothing.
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
// The three lists fix the order: imported libraries load before their importers, and freeing runs
// exactly the other way round.
const Calls loadAll = {"load libgcc_s_seh-1.dll", "load libvlccore.dll", "load libvlc.dll", "load Quillon.dll"};
const Calls findAll = {"find LoadPlugin",   "find UnloadPlugin",  "find OnStartStream",
                       "find OnStopStream", "find GetPluginName", "find GetPluginDescription"};
const Calls freeAll = {"free Quillon.dll", "free libvlc.dll", "free libvlccore.dll", "free libgcc_s_seh-1.dll"};

TEST(PlayerLoader, AttachAndDetachFollowTheFixedOrders) {
    // A library whose bit is clear is still tried on attach but not freed on detach: 0xE lacks
    // only libgcc_s_seh-1.dll, while 0x7 lacks Quillon.dll and so has no find calls. When OLE
    // fails, the loads go on and detach makes no OleUninitialize call.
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
        {"no run-time library",
         0xE,
         nullptr,
         S_OK,
         true,
         6,
         Join({{"OleInitialize"}, loadAll, findAll}),
         {"OleUninitialize", "free Quillon.dll", "free libvlc.dll", "free libvlccore.dll"}},
        {"no Quillon",
         0x7,
         nullptr,
         S_OK,
         true,
         0,
         Join({{"OleInitialize"}, loadAll}),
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

        // The braces zero every member, which AttachPlayer relies on: when it returns early it
        // leaves the remaining handles and entry points unwritten.
        PlayerLoader loader{};
        AttachPlayer(loader, fakePlatform, ostrimModule);
        EXPECT_EQ(s.calls, c.attach);
        EXPECT_EQ(loader.oleInitialized, c.oleInitialized);
        HMODULE handles[4] = {loader.runtimeLibrary, loader.mediaCoreLibrary, loader.mediaLibrary,
                              loader.playerLibrary};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(handles[i], c.presentFiles & (1u << i) ? FakeHandle(i) : nullptr) << i;
        void *entries[6] = {reinterpret_cast<void *>(loader.playerLoadPlugin),
                            reinterpret_cast<void *>(loader.playerUnloadPlugin),
                            reinterpret_cast<void *>(loader.playerOnStartStream),
                            reinterpret_cast<void *>(loader.playerOnStopStream),
                            reinterpret_cast<void *>(loader.playerGetPluginName),
                            reinterpret_cast<void *>(loader.playerGetPluginDescription)};
        unsigned resolved = 0;
        for (void *entry : entries) resolved += entry != nullptr;
        EXPECT_EQ(resolved, c.resolvedEntries);
        EXPECT_EQ(loader.AllEntriesResolved(), c.resolvedEntries == 6);

        // Drops the attach calls, so that the next comparison sees detach alone.
        s.calls.clear();
        DetachPlayer(loader, fakePlatform, Detach::Unload);
        EXPECT_EQ(s.calls, c.detach);

        s.calls.clear();
        // DetachPlayer takes the loader as const and leaves its handles set, so a loader that held
        // libraries still holds them here. The empty log therefore comes from the ProcessExit
        // argument, not from there being nothing left to free.
        DetachPlayer(loader, fakePlatform, Detach::ProcessExit);
        EXPECT_EQ(s.calls, Calls{}) << "released at process exit";
    }
    // The last Script went out of scope with the loop body; clearing the pointer keeps it from
    // dangling.
    script = nullptr;
}

TEST(PlayerLoader, LoadsByFullPathFromTheFolderBesideOstrimOrNotAtAll) {
    // Spelled out from the platform's flags rather than taken from PLAYER_SEARCH_FLAGS, so a
    // change to that constant fails here.
    const DWORD searchFlags = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    // The folder part with its backslash is 3 + 32737 + 1 = 32741 characters; adding 7 for
    // "Quillon", 1 for the backslash and 18 for the longest file name gives 32767, just below
    // LONGEST_PATH. One more "a" reaches 32768 and is refused, although Ostrim's own
    // 32752-character name still comes whole.
    const std::wstring longFolder(32737, L'a');  // "C:\" + this + "\Quillon\libgcc_s_seh-1.dll" is 32767 long
    // In the cases with an empty playerFolder no load takes place, so their flags of 0 are never
    // compared.
    struct Case {
        const char *name;
        std::wstring ostrimFile;
        std::wstring playerFolder;  // empty: nothing is loaded
        bool hasSearchFlags;
        DWORD flags;
    } cases[] = {
        {"drive path", L"D:\\OBS\\plugins\\Ostrim.dll", L"D:\\OBS\\plugins\\Quillon\\", true, searchFlags},
        {"no search flags on this system", L"D:\\OBS\\plugins\\Ostrim.dll", L"D:\\OBS\\plugins\\Quillon\\", false,
         LOAD_WITH_ALTERED_SEARCH_PATH},
        {"network share", L"\\\\server\\obs\\plugins\\Ostrim.dll", L"\\\\server\\obs\\plugins\\Quillon\\", true,
         searchFlags},
        {"long path form", L"\\\\?\\D:\\OBS\\plugins\\Ostrim.dll", L"\\\\?\\D:\\OBS\\plugins\\Quillon\\", true,
         searchFlags},
        {"longest path that fits", L"C:\\" + longFolder + L"\\Ostrim.dll", L"C:\\" + longFolder + L"\\Quillon\\", true,
         searchFlags},
        {"one character too long", L"C:\\" + longFolder + L"a\\Ostrim.dll", L"", true, 0},
        {"file name cut off", L"C:\\" + std::wstring(40000, L'a') + L"\\Ostrim.dll", L"", true, 0},
        {"no file name", L"", L"", true, 0},
        {"no folder in the name", L"Ostrim.dll", L"", true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Script s;
        s.ostrimFile = c.ostrimFile;
        s.playerFolder = c.playerFolder;
        s.hasSearchFlags = c.hasSearchFlags;
        script = &s;

        PlayerLoader loader{};
        AttachPlayer(loader, fakePlatform, ostrimModule);
        if (c.playerFolder.empty()) {
            // OLE is started before the path is worked out, so this one call is expected even when
            // no usable folder is found.
            EXPECT_EQ(s.calls, Calls{"OleInitialize"});
            EXPECT_EQ(loader.playerLibrary, nullptr);
        } else {
            EXPECT_EQ(s.calls, Join({{"OleInitialize"}, loadAll, findAll}));
            // Parentheses, not braces: four copies of the flags, one for each library, where
            // braces would make a list of the two values 4 and c.flags.
            EXPECT_EQ(s.loadFlags, std::vector<DWORD>(4, c.flags));
            EXPECT_TRUE(loader.AllEntriesResolved());
        }
    }
    script = nullptr;
}

}  // namespace
