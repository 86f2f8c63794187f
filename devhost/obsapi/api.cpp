// API of the development host: registered source classes, one current scene of named
// items, and the host's main window.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devhost/obsapi/devhost_api.h"
#include "devhost/obsapi/trace.h"
#include "win32/utf.h"

namespace {

// Keeps the registered source classes and the one scene behind the host interface, and lets the
// runner fill and query them through the Dev functions, which work on the single devApi object.
// Registration copies the names and stores a view that points into those copies; a lookup returns
// that view. The scene and the class list have separate locks, and in both the first name that
// scmpi accepts wins.
struct RegisteredClass {
    std::wstring className;
    std::wstring displayName;
    DevSourceClass view;
};

class Item : public SceneItem {
public:
    Item(CTSTR name_, XElement *element_, ImageSource *source_) : name(name_), element(element_), source(source_) {}
    CTSTR GetName() const override { return name.c_str(); }
    ImageSource *GetSource() override { return source; }

    std::wstring name;
    XElement *element;
    ImageSource *source;
};

class DevScene : public Scene {
public:
    SceneItem *GetSceneItem(CTSTR name) override {
        std::lock_guard<std::mutex> hold(lock);
        for (auto &item : items)
            if (scmpi(item->name.c_str(), name) == 0) return item.get();
        return nullptr;
    }

    std::mutex lock;
    // Held by unique_ptr so that an Item keeps its address when the vector grows, since callers
    // receive the raw pointer.
    std::vector<std::unique_ptr<Item>> items;
};

class DevAPI : public APIInterface {
public:
    bool RegisterSourceClass(CTSTR className, CTSTR displayName, OBSCREATEPROC create,
                             OBSCONFIGPROC configure) override {
        std::lock_guard<std::mutex> hold(lock);
        auto entry = std::make_unique<RegisteredClass>();
        entry->className = className ? className : L"";
        entry->displayName = displayName ? displayName : L"";
        // The view borrows the strings of this heap entry, so it is built after they are set.
        // Moving the unique_ptr into the vector leaves the entry in place; storing entries by
        // value would break the pointers.
        entry->view = DevSourceClass{entry->className.c_str(), entry->displayName.c_str(), create, configure};
        classes.push_back(std::move(entry));
        Trace({{"op", "RegisterSourceClass"}, {"class", WideToUtf8(className)}, {"name", WideToUtf8(displayName)}});
        return true;
    }

    Scene *GetCurrentScene() override { return sceneEnabled ? &scene : nullptr; }
    HWND GetMainWindowHandle() override { return mainWindow; }

    const DevSourceClass *Find(CTSTR className) {
        std::lock_guard<std::mutex> hold(lock);
        for (auto &entry : classes)
            if (scmpi(entry->className.c_str(), className) == 0) return &entry->view;
        return nullptr;
    }

    std::mutex lock;
    std::vector<std::unique_ptr<RegisteredClass>> classes;
    DevScene scene;
    bool sceneEnabled = true;
    HWND mainWindow = nullptr;
};

DevAPI devApi;

}  // namespace

APIInterface *API = &devApi;

const DevSourceClass *DevFindSourceClass(CTSTR className) { return devApi.Find(className); }

// The scene owns the returned item until DevRemoveSceneItem erases it; element and source are
// borrowed and must stay valid while the item can be reached.
SceneItem *DevAddSceneItem(CTSTR name, XElement *element, ImageSource *source) {
    std::lock_guard<std::mutex> hold(devApi.scene.lock);
    devApi.scene.items.push_back(std::make_unique<Item>(name, element, source));
    return devApi.scene.items.back().get();
}

void DevRemoveSceneItem(CTSTR name) {
    std::lock_guard<std::mutex> hold(devApi.scene.lock);
    auto &items = devApi.scene.items;
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (scmpi((*it)->name.c_str(), name) == 0) {
            // Erasing invalidates the iterator, so the search ends here and a second item of the
            // same name stays.
            items.erase(it);
            return;
        }
    }
}

void DevSetCurrentSceneEnabled(bool enabled) { devApi.sceneEnabled = enabled; }
void DevSetMainWindow(HWND window) { devApi.mainWindow = window; }
