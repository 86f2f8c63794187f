// The player step: what the player plug-in does to a status window, from a thread of
// its own, while the UI thread (which owns the windows) keeps dispatching messages.
#include <cstdint>

#include "devhost/runner/runner.h"
#include "sdk/player_protocol.h"
#include "win32/handle_owner.h"
#include "win32/utf.h"

namespace {

// The requests a "send" step names, each sent as a player sends the private message:
// a text by its address, a number in lParam's low 32 bits.
struct PlayerMessage {
    const char *name;  // the step's "message"
    UINT message;
    const char *member;  // the step's member that holds the argument, kept in the trace
    bool text;           // a text (UTF-8 in the step), else a signed 32-bit number
};

const PlayerMessage kPlayerMessages[] = {
    {"settext", SSM_SETTEXT, "text", true},
    {"loadcues", SSM_LOADCUES, "path", true},
    {"position", SSM_POSITION, "ms", false},
};

struct Delivery {
    int kind;
    const PlayerMessage *message;
    std::wstring argument;  // a text argument
    int32_t number;         // a number argument
    bool found;
    LRESULT result;
};

DWORD WINAPI PlayerThread(void *param) {
    Delivery &d = *static_cast<Delivery *>(param);
    HWND window = FindStatusWindow(d.kind);
    d.found = window != nullptr;
    if (!window) return 0;
    const LPARAM argument = d.message->text ? reinterpret_cast<LPARAM>(d.argument.c_str())
                                            : static_cast<LPARAM>(static_cast<uint32_t>(d.number));
    d.result = SendMessageW(window, d.message->message, 0, argument);
    return 0;
}

// "\"settext\", \"loadcues\" or \"position\"": the names a step may give.
std::string MessageNames() {
    std::string names;
    const size_t count = sizeof kPlayerMessages / sizeof kPlayerMessages[0];
    for (size_t i = 0; i < count; ++i) {
        if (i) names += i + 1 == count ? " or " : ", ";
        names += std::string("\"") + kPlayerMessages[i].name + "\"";
    }
    return names;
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

    for (const PlayerMessage &known : kPlayerMessages)
        if (message == known.name) d.message = &known;
    if (!d.message) throw ScenarioError("\"message\" must be " + MessageNames());
    Json event = {{"op", "send"}, {"window", window}, {"message", message}};
    if (d.message->text) {
        event[d.message->member] = TextMember(step, d.message->member);
        d.argument = Utf8ToWide(event[d.message->member].get<std::string>());
    } else {
        d.number = IntMember(step, d.message->member);
        event[d.message->member] = d.number;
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
