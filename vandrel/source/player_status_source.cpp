// Construction, settings and destruction of PlayerStatusSource.
#include "vandrel/source/player_status_source.h"

#include "vandrel/status/player_protocol.h"
#include "vandrel/status/status_window.h"
#include "vandrel/status/status_window_thread.h"
#include "win32/exception_fence.h"

namespace {

bool Is(CTSTR name, CTSTR key) { return scmpi(name, key) == 0; }

struct IntSetting {
    CTSTR key;
    int PlayerStatusSource::*member;
};
struct ColorSetting {
    CTSTR key;
    uint32_t PlayerStatusSource::*member;
};
struct BoolSetting {
    CTSTR key;
    bool PlayerStatusSource::*member;
};

// The keys SetInt changes on a live source ("scrollSpeed" and the extents have
// rules of their own below).
const IntSetting liveInts[] = {
    {L"fontSize", &PlayerStatusSource::fontSize},
    {L"textOpacity", &PlayerStatusSource::textOpacity},
    {L"align", &PlayerStatusSource::align},
    {L"mode", &PlayerStatusSource::mode},
    {L"outlineOpacity", &PlayerStatusSource::outlineOpacity},
    {L"backgroundOpacity", &PlayerStatusSource::backgroundOpacity},
};
const ColorSetting liveColors[] = {
    {L"color", &PlayerStatusSource::color},
    {L"outlineColor", &PlayerStatusSource::outlineColor},
    {L"backgroundColor", &PlayerStatusSource::backgroundColor},
};
const BoolSetting liveBools[] = {
    {L"bold", &PlayerStatusSource::bold},
    {L"italic", &PlayerStatusSource::italic},
    {L"wrap", &PlayerStatusSource::wrap},
    {L"scrollMode", &PlayerStatusSource::scrollMode},
    {L"underline", &PlayerStatusSource::underline},
    {L"vertical", &PlayerStatusSource::vertical},
    {L"useTextExtents", &PlayerStatusSource::useTextExtents},
    {L"useOutline", &PlayerStatusSource::useOutline},
};

}  // namespace

SamplerInfo ScrollSamplerInfo() {
    SamplerInfo info{};
    info.addressU = GS_ADDRESS_REPEAT;
    info.addressV = GS_ADDRESS_REPEAT;
    return info;
}

PlayerStatusSource::PlayerStatusSource(XElement *data_) {
    // The block arrives zero-filled, so every member not set here starts as 0, false
    // or null; the strings start empty.
    pointSampler = nullptr;
    msgtype = 0;
    data = data_;
    statusWindow = nullptr;
    Reload();  // a failure here ends the construction (the create callback reports it)
    scrollSampler = GS->CreateSampler(ScrollSamplerInfo());
    renderOpacity = 100;
}

PlayerStatusSource::~PlayerStatusSource() {
    RunFenced([&] {
        // The window goes first, so no message reaches a source on its way out.
        ReleaseStatusWindow(statusWindow);
        statusWindow = nullptr;
        delete texture;
        texture = nullptr;
        delete scrollSampler;
        if (monitoringFile) OSMonitorFileDestroy(fileMonitor);
        cues.Clear();
        delete pointSampler;
    });
    // The strings go with the members: font, file, text, then displayText.
}

void PlayerStatusSource::ReloadSettings() {
    RunFenced([&] { Reload(); });
}

void PlayerStatusSource::Reload() {
    // The texts are copied first: they are what can fail.
    String nextFont(data->GetString(L"font", L"Arial"));
    String nextFile(data->GetString(L"file"));
    String emptyText(L"");  // the shown text arrives from the player or a setter, never from storage

    // Cut the old window off next: a message still being handled on its thread
    // finishes before the settings, the text and the cues are replaced, and none
    // arrives afterwards.
    DetachStatusWindow(statusWindow);
    {
        std::lock_guard<std::mutex> hold(settingsLock);
        font = std::move(nextFont);
        color = static_cast<uint32_t>(data->GetInt(L"color", -1));
        fontSize = data->GetInt(L"fontSize", 48);
        textOpacity = data->GetInt(L"textOpacity", 100);
        scrollSpeed = data->GetInt(L"scrollSpeed", 0);
        bold = data->GetInt(L"bold", 0) != 0;
        italic = data->GetInt(L"italic", 0) != 0;
        wrap = data->GetInt(L"wrap", 0) != 0;
        scrollMode = data->GetInt(L"scrollMode", 0) != 0;
        underline = data->GetInt(L"underline", 0) != 0;
        vertical = data->GetInt(L"vertical", 0) != 0;
        useTextExtents = data->GetInt(L"useTextExtents", 0) != 0;
        extentWidth = data->GetInt(L"extentWidth", 0);
        extentHeight = data->GetInt(L"extentHeight", 0);
        align = data->GetInt(L"align", 0);
        file = std::move(nextFile);
        text = std::move(emptyText);
        mode = data->GetInt(L"mode", 0);
        pointFiltering = data->GetInt(L"pointFiltering", 0) != 0;
        baseSizeCX = data->GetFloat(L"baseSizeCX", 32.0f);
        baseSizeCY = data->GetFloat(L"baseSizeCY", 32.0f);
        useOutline = data->GetInt(L"useOutline", 0) != 0;
        outlineColor = static_cast<uint32_t>(data->GetInt(L"outlineColor", static_cast<int>(0xFF000000)));
        outlineSize = data->GetFloat(L"outlineSize", 2.0f);
        outlineOpacity = data->GetInt(L"outlineOpacity", 100);
        backgroundColor = static_cast<uint32_t>(data->GetInt(L"backgroundColor", static_cast<int>(0xFF000000)));
        backgroundOpacity = data->GetInt(L"backgroundOpacity", 0);
        msgtype = data->GetInt(L"msgtype", 0);
        cues.Clear();
        dirty = true;
    }
    // The old window is destroyed and the new one made on the module's window thread,
    // which answers the player whatever thread this is.
    wchar_t className[STATUS_WINDOW_CLASS_CHARS];
    FormatStatusWindowClass(msgtype, GetCurrentProcessId(), className);
    HWND previous = statusWindow;
    statusWindow = nullptr;
    statusWindow = ReplaceStatusWindow(previous, this, className, STATUS_WINDOW_TITLE_TEXT);
}

Vect2 PlayerStatusSource::GetSize() const {
    return CallFenced(Vect2(32.0f, 32.0f), [&] {
        std::lock_guard<std::mutex> hold(settingsLock);
        return Vect2(baseSizeCX, baseSizeCY);
    });
}

// The setters change nothing when they fail: a string keeps its old value unless the
// copy of the new one was made.
void PlayerStatusSource::SetString(CTSTR name, CTSTR value) {
    RunFenced([&] {
        std::lock_guard<std::mutex> hold(settingsLock);
        if (Is(name, L"font")) font = value;
        else if (Is(name, L"text")) text = value;
        else if (Is(name, L"file")) file = value;
        dirty = true;
    });
}

void PlayerStatusSource::SetInt(CTSTR name, int value) {
    RunFenced([&] { StoreInt(name, value); });
}

void PlayerStatusSource::StoreInt(CTSTR name, int value) {
    std::lock_guard<std::mutex> hold(settingsLock);
    dirty = true;
    if (Is(name, L"scrollSpeed")) {
        if (scrollSpeed == 0) scrollValue = 0.0f;
        scrollSpeed = value;
        return;
    }
    if (Is(name, L"extentWidth") || Is(name, L"extentHeight")) {
        showExtentTime = 2.0f;
        (Is(name, L"extentWidth") ? extentWidth : extentHeight) = value;
        return;
    }
    for (const IntSetting &s : liveInts)
        if (Is(name, s.key)) { this->*s.member = value; return; }
    for (const ColorSetting &s : liveColors)
        if (Is(name, s.key)) { this->*s.member = static_cast<uint32_t>(value); return; }
    for (const BoolSetting &s : liveBools)
        if (Is(name, s.key)) { this->*s.member = value != 0; return; }
}

void PlayerStatusSource::SetFloat(CTSTR name, float value) {
    RunFenced([&] {
        std::lock_guard<std::mutex> hold(settingsLock);
        if (Is(name, L"outlineSize")) outlineSize = value;
        dirty = true;
    });
}
