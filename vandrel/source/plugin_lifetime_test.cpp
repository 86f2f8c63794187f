// Vandrel.dll loaded, used and unloaded as a host does it, in the orders a host may
// choose: no status window, window class or thread of the library survives it, and
// nothing that arrives afterwards runs code of the unloaded library.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <thread>

#include "devhost/obsapi/devhost_api.h"
#include "host/plugin.h"
#include "sdk/player_protocol.h"

namespace {

struct Plugin {
    Plugin() : module(LoadLibraryW(L"plugins\\Vandrel.dll")) {
        if (!module) return;
        unload = FindEntryPoint<UNLOADPLUGINPROC>(module, "UnloadPlugin");
        auto load = FindEntryPoint<LOADPLUGINPROC>(module, "LoadPlugin");
        if (load && load())
            if (const DevSourceClass *cls = DevFindSourceClass(L"PlayerStatusSource")) create = cls->create;
    }
    // Frees the library and answers whether it is really gone from the process.
    bool Free() {
        FreeLibrary(module);
        return GetModuleHandleW(L"Vandrel.dll") == nullptr;
    }
    HMODULE module;
    UNLOADPLUGINPROC unload = nullptr;
    OBSCREATEPROC create = nullptr;
};

struct RootDeleter {
    void operator()(XElement *e) const { DevDestroyRootElement(e); }
};

std::wstring ClassName(int kind) {
    wchar_t name[STATUS_WINDOW_CLASS_CHARS];
    FormatStatusWindowClass(kind, GetCurrentProcessId(), name);
    return name;
}

bool ClassRegistered(HMODULE module, int kind) {
    WNDCLASSW wc;
    return GetClassInfoW(module, ClassName(kind).c_str(), &wc) != FALSE;
}

// After the library is gone: no window of its classes is found, the old window
// handle answers nothing, and the classes are unregistered.
void ExpectNothingLeft(HMODULE module, HWND oldWindow) {
    EXPECT_EQ(FindStatusWindow(STATUS_WINDOW_TITLE), nullptr);
    EXPECT_FALSE(IsWindow(oldWindow));
    DWORD_PTR result = 0;
    EXPECT_FALSE(
        SendMessageTimeoutW(oldWindow, SSM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"late"), SMTO_BLOCK, 2000, &result));
    EXPECT_FALSE(ClassRegistered(module, STATUS_WINDOW_TITLE));
}

// Dispatches this thread's messages for a while.
void Pump(DWORD ms) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(5);
    }
}

// A source made on a thread that dispatches nothing until told to, then pumps: before
// the library kept its windows on a thread of its own, that thread owned the window
// and ran the library's window procedure after the library was gone.
TEST(PluginLifetime, DestroyedElsewhereThenUnloadedBeforeTheCreatingThreadPumps) {
    Plugin plugin;
    ASSERT_TRUE(plugin.create && plugin.unload);
    std::unique_ptr<XElement, RootDeleter> root(DevCreateRootElement(L"title"));
    XElement *data = root->CreateElement(L"data");

    ImageSource *source = nullptr;
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr), made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread creator([&] {
        source = plugin.create(data);
        SetEvent(made);
        WaitForSingleObject(go, INFINITE);  // dispatches nothing meanwhile
        Pump(300);
    });
    WaitForSingleObject(made, INFINITE);
    ASSERT_TRUE(source);
    HWND window = FindStatusWindow(STATUS_WINDOW_TITLE);
    ASSERT_TRUE(window);
    // The window answers although the thread that made the source dispatches nothing.
    DWORD_PTR result = 1;
    EXPECT_TRUE(
        SendMessageTimeoutW(window, SSM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"on air"), SMTO_BLOCK, 5000, &result));
    EXPECT_EQ(result, 0u);

    delete source;  // not on the thread that made it
    plugin.unload();
    EXPECT_TRUE(plugin.Free());
    SetEvent(go);
    creator.join();
    ExpectNothingLeft(plugin.module, window);
    CloseHandle(go);
    CloseHandle(made);
}

// The other orders a host may take: unloading while a source still lives (the source
// is deleted afterwards), and freeing the library without UnloadPlugin once the
// sources are gone. The source has rendered, so it keeps GDI+ objects for its next
// rebuild (this program never starts GDI+ itself: the source's own reference does).
TEST(PluginLifetime, AnyOrderOfDestroyUnloadAndFreeLeavesNothing) {
    enum Order { UnloadThenDestroy, DestroyWithoutUnload, DestroyThenUnload };
    for (Order order : {UnloadThenDestroy, DestroyWithoutUnload, DestroyThenUnload}) {
        Plugin plugin;
        ASSERT_TRUE(plugin.create && plugin.unload);
        std::unique_ptr<XElement, RootDeleter> root(DevCreateRootElement(L"pos"));
        XElement *data = root->CreateElement(L"data");
        data->SetInt(L"msgtype", 1);
        ImageSource *source = plugin.create(data);
        ASSERT_TRUE(source);
        source->SetString(L"text", L"00:01");
        const unsigned long long calls = DevGraphicsCallCount();
        source->PrepareFrame();
        EXPECT_GT(DevGraphicsCallCount(), calls) << order;  // the texture was made
        HWND window = FindStatusWindow(STATUS_WINDOW_POSITION);
        ASSERT_TRUE(window);
        EXPECT_TRUE(ClassRegistered(plugin.module, STATUS_WINDOW_POSITION));

        if (order == UnloadThenDestroy) {
            plugin.unload();
            EXPECT_EQ(FindStatusWindow(STATUS_WINDOW_POSITION), nullptr) << order;
            EXPECT_FALSE(ClassRegistered(plugin.module, STATUS_WINDOW_POSITION)) << order;
            delete source;
        } else {
            delete source;
            if (order == DestroyThenUnload) plugin.unload();
        }
        EXPECT_TRUE(plugin.Free()) << order;
        EXPECT_EQ(FindStatusWindow(STATUS_WINDOW_POSITION), nullptr) << order;
        EXPECT_FALSE(IsWindow(window)) << order;
        EXPECT_FALSE(ClassRegistered(plugin.module, STATUS_WINDOW_POSITION)) << order;
    }
}

}  // namespace
