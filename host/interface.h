// The host's services to plug-ins: source classes and scenes, the log, dialogs, the
// colour control and locale texts.
#pragma once

#include "host/host_export.h"
#include "host/element.h"
#include "host/image_source.h"
#include "host/text.h"

typedef ImageSource *(*OBSCREATEPROC)(XElement *data);
typedef bool (*OBSCONFIGPROC)(XElement *element, bool creating);

class SceneItem {
public:
    virtual ~SceneItem() {}
    virtual CTSTR GetName() const = 0;
    // Null when the item holds no source.
    virtual ImageSource *GetSource() = 0;
};

class Scene {
public:
    virtual ~Scene() {}
    // Null when no item has that name.
    virtual SceneItem *GetSceneItem(CTSTR name) = 0;
};

class APIInterface {
public:
    virtual ~APIInterface() {}
    virtual bool RegisterSourceClass(CTSTR className, CTSTR displayName, OBSCREATEPROC create,
                                     OBSCONFIGPROC configure) = 0;
    virtual Scene *GetCurrentScene() = 0;
    virtual HWND GetMainWindowHandle() = 0;
};

OBSAPI extern APIInterface *API;

// One warning line in the host's log (printf-style, wide).
OBSAPI void AppWarning(CTSTR format, ...);

OBSAPI INT_PTR OBSDialogBox(HINSTANCE instance, LPCWSTR resource, HWND owner, DLGPROC proc, LPARAM param);
OBSAPI int OBSMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// Registers the colour control class "OBSColorControl" for `instance`.
OBSAPI void InitColorControl(HINSTANCE instance);
OBSAPI void CCSetColor(HWND control, DWORD color);
OBSAPI DWORD CCGetColor(HWND control);

OBSAPI String GetEditText(HWND control);

class LocaleStringLookup {
public:
    virtual ~LocaleStringLookup() {}
    // The text for `key`; never null.
    virtual CTSTR LookupString(CTSTR key) = 0;
};

OBSAPI extern LocaleStringLookup *locale;
