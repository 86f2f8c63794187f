#include "ostrim/isolation_aware_load.h"

namespace {

// Any address inside this module names the module to the activation context calls.
void ModuleAnchor() {}

bool IsMissingManifest(DWORD error) {
    switch (error) {
    case ERROR_RESOURCE_DATA_NOT_FOUND:  // 1812
    case ERROR_RESOURCE_TYPE_NOT_FOUND:  // 1813
    case ERROR_RESOURCE_NAME_NOT_FOUND:  // 1814
    case ERROR_RESOURCE_LANG_NOT_FOUND:  // 1815
    case ERROR_FILE_NOT_FOUND:           // 2
    case ERROR_PATH_NOT_FOUND:           // 3
        return true;
    default: return false;
    }
}

const ActivationPlatform kSystemPlatform = {
    QueryActCtxW,   GetModuleHandleExW, GetModuleFileNameW,       CreateActCtxW,
    ActivateActCtx, DeactivateActCtx,   FindActCtxSectionStringW, LoadLibraryExW,
};

}  // namespace

const ActivationPlatform &SystemActivationPlatform() { return kSystemPlatform; }

// The context of this module: the one the platform associates with it, else one
// made from its own manifest resource, else (no manifest) the empty context.
// False on any other failure, so that the next load tries again.
bool IsolationAwareLoader::FindContext(HANDLE &found) {
    void *anchor = reinterpret_cast<void *>(&ModuleAnchor);
    ACTIVATION_CONTEXT_BASIC_INFORMATION info{};
    // With ACTCTX_IS_ADDRESS the context argument carries the address.
    if (!platform.queryActCtx(QUERY_ACTCTX_FLAG_ACTCTX_IS_ADDRESS | QUERY_ACTCTX_FLAG_NO_ADDREF, anchor, nullptr,
                              ActivationContextBasicInformation, &info, sizeof info, nullptr))
        return false;
    if (info.hActCtx) {
        found = info.hActCtx;
        return true;
    }

    HMODULE module = nullptr;
    if (!platform.getModuleHandleEx(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(anchor), &module))
        return false;
    wchar_t fileName[MAX_PATH + 1];
    DWORD length = platform.getModuleFileName(module, fileName, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    fileName[length] = 0;

    ACTCTXW request{};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID | ACTCTX_FLAG_HMODULE_VALID;
    request.lpSource = fileName;
    request.lpResourceName = MAKEINTRESOURCEW(kIsolationManifestResource);
    request.hModule = module;
    HANDLE created = platform.createActCtx(&request);
    if (created != INVALID_HANDLE_VALUE) {
        found = created;
        return true;
    }
    if (!IsMissingManifest(GetLastError())) return false;
    found = nullptr;
    return true;
}

// When the settled context redirects the common controls library, that library is
// loaded once now, inside the context, so later users get the redirected one.
void IsolationAwareLoader::PreloadRedirectedComctl32() {
    ULONG_PTR cookie = 0;
    if (!platform.activateActCtx(context, &cookie)) return;
    ACTCTX_SECTION_KEYED_DATA data{};
    data.cbSize = sizeof data;
    if (platform.findActCtxSectionString(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, L"Comctl32.dll",
                                         &data))
        platform.loadLibraryEx(L"Comctl32.dll", nullptr, 0);
    platform.deactivateActCtx(0, cookie);
}

bool IsolationAwareLoader::Settle() {
    if (settled) return true;
    HANDLE found = nullptr;
    if (!FindContext(found)) return false;
    context = found;
    settled = true;
    PreloadRedirectedComctl32();
    return true;
}

HMODULE IsolationAwareLoader::Load(const wchar_t *path, DWORD flags) {
    if (!Settle()) return nullptr;
    ULONG_PTR cookie = 0;
    if (!platform.activateActCtx(context, &cookie)) return nullptr;
    HMODULE module = platform.loadLibraryEx(path, nullptr, flags);
    DWORD loadError = module ? ERROR_SUCCESS : GetLastError();
    platform.deactivateActCtx(0, cookie);
    if (!module) SetLastError(loadError);
    return module;
}
