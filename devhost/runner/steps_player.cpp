// The player step: what the player plug-in does to a status window, from a thread of
// its own, while the UI thread (which owns the windows) keeps dispatching messages.
#include <cstdint>

#include "devhost/runner/runner.h"
#include "sdk/player_protocol.h"
#include "win32/handle_owner.h"
#include "win32/utf.h"

namespace {

struct Delivery {
    int kind;
    UINT message;
    std::wstring argument;  // text or path
    int32_t positionMs;
    bool found;
    LRESULT result;
};

DWORD WINAPI PlayerThread(void *param) {
    Delivery &d = *static_cast<Delivery *>(param);
    HWND window = FindStatusWindow(d.kind);
    d.found = window != nullptr;
    if (!window) return 0;
    if (d.message == SSM_SETTEXT)
        d.result = SendStatusText(window, d.argument.c_str());
    else if (d.message == SSM_LOADCUES)
        d.result = SendTimedTextPath(window, d.argument.c_str());
    else
        d.result = SendPlaybackPosition(window, d.positionMs);
    return 0;
}

void Send(Runner &runner, const Json &step) {
    std::string window = TextMember(step, "window");
    std::string message = TextMember(step, "message");
    Delivery d{};
    if (window == "title")
        d.kind = STATUS_WINDOW_TITLE;
    else if (window == "pos")
        d.kind = STATUS_WINDOW_POSITION;
    else
        throw ScenarioError("\"window\" must be \"title\" or \"pos\"");

    Json event = {{"op", "send"}, {"window", window}, {"message", message}};
    if (message == "settext") {
        d.message = SSM_SETTEXT;
        event["text"] = TextMember(step, "text");
        d.argument = Utf8ToWide(event["text"].get<std::string>());
    } else if (message == "loadcues") {
        d.message = SSM_LOADCUES;
        event["path"] = TextMember(step, "path");
        d.argument = Utf8ToWide(event["path"].get<std::string>());
    } else if (message == "position") {
        d.message = SSM_POSITION;
        d.positionMs = IntMember(step, "ms");
        event["ms"] = d.positionMs;
    } else {
        throw ScenarioError("\"message\" must be \"settext\", \"loadcues\" or \"position\"");
    }

    HandleOwner thread(CreateThread(nullptr, 0, PlayerThread, &d, 0, nullptr));
    if (!thread) throw ScenarioError("no player thread could be started");
    runner.WaitPumping(thread.get());
    if (d.found)
        event["result"] = static_cast<long long>(d.result);
    else
        event["found"] = false;
    runner.Trace(event);
}

}  // namespace

void RegisterPlayerSteps(Runner &runner) { runner.AddStep("send", Send); }
