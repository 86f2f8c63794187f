// The isolation-aware load against a scripted activation-context platform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrim/isolation_aware_load.h"
#include "testing/lists.h"

namespace {

HANDLE const ownContext = reinterpret_cast<HANDLE>(0x100);
HANDLE const manifestContext = reinterpret_cast<HANDLE>(0x200);
HMODULE const loadedModule = reinterpret_cast<HMODULE>(0x3000);

struct Script {
    bool queryWorks = true;
    HANDLE associated = nullptr;        // the module's own context
    DWORD createError = ERROR_SUCCESS;  // CreateActCtxW fails with this when set
    bool redirectsComctl32 = false;
    bool activationWorks = true;
    DWORD loadError = ERROR_SUCCESS;  // LoadLibraryExW fails with this when set
    ACTCTXW request{};
    std::wstring requestSource;
    std::vector<std::string> calls;
};
Script *script;

std::string Narrow(const wchar_t *text) { return std::string(text, text + wcslen(text)); }
std::string HandleName(HANDLE h) {
    return h == ownContext ? "own" : h == manifestContext ? "manifest" : h ? "?" : "empty";
}

BOOL WINAPI Query(DWORD flags, HANDLE address, PVOID subInstance, ULONG infoClass, PVOID buffer, SIZE_T size,
                  SIZE_T *) {
    script->calls.push_back("query");
    if (!script->queryWorks) {
        SetLastError(ERROR_OUTOFMEMORY);
        return FALSE;
    }
    EXPECT_EQ(flags, DWORD(QUERY_ACTCTX_FLAG_ACTCTX_IS_ADDRESS | QUERY_ACTCTX_FLAG_NO_ADDREF));
    EXPECT_NE(address, nullptr);  // the address inside the module goes where the context would
    EXPECT_EQ(subInstance, nullptr);
    EXPECT_EQ(infoClass, ULONG(ActivationContextBasicInformation));
    EXPECT_EQ(size, sizeof(ACTIVATION_CONTEXT_BASIC_INFORMATION));
    static_cast<ACTIVATION_CONTEXT_BASIC_INFORMATION *>(buffer)->hActCtx = script->associated;
    return TRUE;
}
BOOL WINAPI ModuleHandle(DWORD, LPCWSTR, HMODULE *module) {
    script->calls.push_back("module");
    *module = reinterpret_cast<HMODULE>(0x7000);
    return TRUE;
}
DWORD WINAPI FileName(HMODULE, LPWSTR name, DWORD size) {
    script->calls.push_back("file name");
    EXPECT_GE(size, DWORD(MAX_PATH));
    wcscpy(name, L"C:\\host\\plugins\\Ostrim.dll");
    return DWORD(wcslen(name));
}
HANDLE WINAPI Create(PCACTCTXW request) {
    script->calls.push_back("create");
    script->request = *request;
    script->requestSource = request->lpSource;
    if (!script->createError) return manifestContext;
    SetLastError(script->createError);
    return INVALID_HANDLE_VALUE;
}
BOOL WINAPI Activate(HANDLE context, ULONG_PTR *cookie) {
    script->calls.push_back("activate " + HandleName(context));
    *cookie = 42;
    if (!script->activationWorks) SetLastError(ERROR_INVALID_PARAMETER);
    return script->activationWorks;
}
BOOL WINAPI Deactivate(DWORD, ULONG_PTR cookie) {
    script->calls.push_back(cookie == 42 ? "deactivate" : "deactivate ?");
    SetLastError(ERROR_SUCCESS);  // what the platform may do to the last error
    return TRUE;
}
BOOL WINAPI FindSection(DWORD, const GUID *, ULONG section, LPCWSTR name, PACTCTX_SECTION_KEYED_DATA) {
    script->calls.push_back("find " + Narrow(name));
    EXPECT_EQ(section, ULONG(ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION));
    return script->redirectsComctl32;
}
HMODULE WINAPI Load(LPCWSTR path, HANDLE file, DWORD flags) {
    EXPECT_EQ(file, nullptr);
    std::string call = "load " + Narrow(path);
    if (flags) call += " flags " + std::to_string(flags);
    script->calls.push_back(call);
    if (!script->loadError) return loadedModule;
    SetLastError(script->loadError);
    return nullptr;
}

const ActivationPlatform fakePlatform = {Query,    ModuleHandle, FileName,    Create,
                                         Activate, Deactivate,   FindSection, Load};

using Calls = std::vector<std::string>;
const Calls preload = {"activate empty", "find Comctl32.dll", "deactivate"};
const Calls plainLoad = {"activate empty", "load x.dll", "deactivate"};

TEST(IsolationAwareLoad, SettlesTheContextOnceAndLoadsInsideIt) {
    struct Case {
        const char *name;
        HANDLE associated;
        DWORD createError;
        bool redirectsComctl32;
        Calls firstLoad;
        HANDLE settled;
    } cases[] = {
        {"the module's own context",
         ownContext,
         0,
         false,
         {"query", "activate own", "find Comctl32.dll", "deactivate", "activate own", "load x.dll", "deactivate"},
         ownContext},
        {"a context from the manifest resource",
         nullptr,
         0,
         false,
         {"query", "module", "file name", "create", "activate manifest", "find Comctl32.dll", "deactivate",
          "activate manifest", "load x.dll", "deactivate"},
         manifestContext},
        {"a redirected Comctl32.dll is loaded once",
         ownContext,
         0,
         true,
         {"query", "activate own", "find Comctl32.dll", "load Comctl32.dll", "deactivate", "activate own", "load x.dll",
          "deactivate"},
         ownContext},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Script s;
        s.associated = c.associated;
        s.createError = c.createError;
        s.redirectsComctl32 = c.redirectsComctl32;
        script = &s;
        IsolationAwareLoader loader(fakePlatform);
        EXPECT_EQ(loader.Load(L"x.dll", 0), loadedModule);
        EXPECT_EQ(s.calls, c.firstLoad);
        EXPECT_TRUE(loader.Settled());
        EXPECT_EQ(loader.Context(), c.settled);
        s.calls.clear();
        EXPECT_EQ(loader.Load(L"x.dll", 0), loadedModule);
        std::string active = "activate " + HandleName(c.settled);
        EXPECT_EQ(s.calls, (Calls{active, "load x.dll", "deactivate"}));
    }
    script = nullptr;
}

TEST(IsolationAwareLoad, AsksForManifestResourceThreeOfTheModuleFile) {
    Script s;
    script = &s;
    IsolationAwareLoader loader(fakePlatform);
    loader.Load(L"x.dll", 0);
    EXPECT_EQ(s.request.cbSize, sizeof(ACTCTXW));
    EXPECT_EQ(s.request.dwFlags, DWORD(ACTCTX_FLAG_RESOURCE_NAME_VALID | ACTCTX_FLAG_HMODULE_VALID));
    EXPECT_EQ(s.request.lpResourceName, MAKEINTRESOURCEW(3));
    EXPECT_EQ(s.request.hModule, reinterpret_cast<HMODULE>(0x7000));
    EXPECT_EQ(s.requestSource, L"C:\\host\\plugins\\Ostrim.dll");
    script = nullptr;
}

TEST(IsolationAwareLoad, AMissingManifestSettlesTheEmptyContext) {
    for (DWORD error : {1812u, 1813u, 1814u, 1815u, 2u, 3u}) {
        SCOPED_TRACE(error);
        Script s;
        s.createError = error;
        script = &s;
        IsolationAwareLoader loader(fakePlatform);
        EXPECT_EQ(loader.Load(L"x.dll", 0), loadedModule);
        EXPECT_EQ(s.calls, Join({{"query", "module", "file name", "create"}, preload, plainLoad}));
        EXPECT_TRUE(loader.Settled());
        EXPECT_EQ(loader.Context(), nullptr);
    }
    script = nullptr;
}

TEST(IsolationAwareLoad, OtherSettlingFailuresFailThisLoadAndAreRetriedByTheNext) {
    Script s;
    s.createError = ERROR_ACCESS_DENIED;
    script = &s;
    IsolationAwareLoader loader(fakePlatform);
    EXPECT_EQ(loader.Load(L"x.dll", 0), nullptr);
    EXPECT_EQ(s.calls, (Calls{"query", "module", "file name", "create"}));
    EXPECT_FALSE(loader.Settled());

    s.calls.clear();
    s.createError = ERROR_SUCCESS;
    s.queryWorks = false;
    EXPECT_EQ(loader.Load(L"x.dll", 0), nullptr);
    EXPECT_EQ(s.calls, Calls{"query"});

    s.calls.clear();
    s.queryWorks = true;
    EXPECT_EQ(loader.Load(L"x.dll", 0), loadedModule);
    EXPECT_EQ(loader.Context(), manifestContext);
    script = nullptr;
}

TEST(IsolationAwareLoad, FailedActivationOrLoadGivesNullWithTheLoadsError) {
    Script s;
    s.createError = ERROR_RESOURCE_TYPE_NOT_FOUND;
    script = &s;
    IsolationAwareLoader loader(fakePlatform);
    s.activationWorks = false;
    EXPECT_EQ(loader.Load(L"x.dll", 0), nullptr);
    EXPECT_TRUE(loader.Settled());  // settled before activation failed

    s.calls.clear();
    s.activationWorks = true;
    s.loadError = ERROR_MOD_NOT_FOUND;
    EXPECT_EQ(loader.Load(L"x.dll", 0), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));  // not the deactivation's
    EXPECT_EQ(s.calls, plainLoad);
    script = nullptr;
}

TEST(IsolationAwareLoad, HandsTheFlagsToThisLoadOnly) {
    Script s;
    s.associated = ownContext;
    s.redirectsComctl32 = true;
    script = &s;
    IsolationAwareLoader loader(fakePlatform);
    const DWORD flags = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    EXPECT_EQ(loader.Load(L"x.dll", flags), loadedModule);
    EXPECT_EQ(s.calls, (Calls{"query", "activate own", "find Comctl32.dll", "load Comctl32.dll", "deactivate",
                              "activate own", "load x.dll flags " + std::to_string(flags), "deactivate"}));
    script = nullptr;
}

}  // namespace
