// LoadLibraryExW the way an isolation-aware module does it: inside the module's own
// activation context, settled once for the whole library.
#pragma once

#include <windows.h>

// The platform operations the load goes through (the system's by default; tests put
// their own in to drive every answer).
struct ActivationPlatform {
    BOOL(WINAPI *queryActCtx)(DWORD, HANDLE, PVOID, ULONG, PVOID, SIZE_T, SIZE_T *);
    BOOL(WINAPI *getModuleHandleEx)(DWORD, LPCWSTR, HMODULE *);
    DWORD(WINAPI *getModuleFileName)(HMODULE, LPWSTR, DWORD);
    HANDLE(WINAPI *createActCtx)(PCACTCTXW);
    BOOL(WINAPI *activateActCtx)(HANDLE, ULONG_PTR *);
    BOOL(WINAPI *deactivateActCtx)(DWORD, ULONG_PTR);
    BOOL(WINAPI *findActCtxSectionString)(DWORD, const GUID *, ULONG, LPCWSTR, PACTCTX_SECTION_KEYED_DATA);
    HMODULE(WINAPI *loadLibraryEx)(LPCWSTR, HANDLE, DWORD);
};

const ActivationPlatform &SystemActivationPlatform();

// The manifest resource an isolation-aware module carries its context in.
constexpr WORD kIsolationManifestResource = 3;

class IsolationAwareLoader {
public:
    explicit IsolationAwareLoader(const ActivationPlatform &platform) : platform(platform) {}

    // The library at `path`, loaded with the settled context active and the given
    // LoadLibraryExW flags; null when the context cannot be settled or activated, or
    // the load fails (the load's own last error is kept then).
    HMODULE Load(const wchar_t *path, DWORD flags);

    bool Settled() const { return settled; }
    HANDLE Context() const { return context; }  // null: the empty context

private:
    bool Settle();
    bool FindContext(HANDLE &found);
    void PreloadRedirectedComctl32();

    const ActivationPlatform &platform;
    bool settled = false;
    HANDLE context = nullptr;
};
