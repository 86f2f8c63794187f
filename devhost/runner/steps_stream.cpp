// The stream steps: OnStartStream and OnStopStream of every loaded plug-in that
// exports them, and the waits that keep the UI thread's windows answering (a player
// plug-in's thread, or a player in another process, sends its status messages to
// them meanwhile).
#include <algorithm>
#include <string>

#include "devhost/runner/runner.h"
#include "host/plugin.h"
#include "win32/handle_owner.h"
#include "win32/utf.h"

namespace {

void CallStreamEntry(Runner &runner, const char *entry, const char *op) {
    Json called = Json::array();
    for (const LoadedPlugin &plugin : runner.plugins) {
        auto proc = FindEntryPoint<STREAMPROC>(plugin.module, entry);
        if (!proc) continue;
        proc();
        called.push_back(WideToUtf8(plugin.file));
    }
    runner.Trace({{"op", op}, {"plugins", called}});
}

void Wait(Runner &runner, const Json &step) {
    int ms = IntMember(step, "ms");
    if (ms < 0) throw ScenarioError("\"ms\" must not be negative");
    HandleOwner timer(CreateWaitableTimerW(nullptr, TRUE, nullptr));
    LARGE_INTEGER due;
    due.QuadPart = -10000LL * ms;  // relative, in 100 ns units
    if (!timer || !SetWaitableTimer(timer.get(), &due, 0, nullptr, nullptr, FALSE)) throw ScenarioError("no timer");
    runner.WaitPumping(timer.get());
}

// Waits until the file at "path" exists, dispatching the UI thread's messages: the
// signal of another process (a test, a player) that it has done its part. Checked
// every few milliseconds; a file that has not appeared after "ms" is an error.
void WaitFile(Runner &runner, const Json &step) {
    const std::string path = TextMember(step, "path");
    const int ms = IntMember(step, "ms");
    if (ms < 0) throw ScenarioError("\"ms\" must not be negative");
    const std::wstring wide = Utf8ToWide(path);
    const ULONGLONG start = GetTickCount64();
    while (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const ULONGLONG waited = GetTickCount64() - start;
        if (waited >= static_cast<ULONGLONG>(ms))
            throw ScenarioError(path + " did not appear within " + std::to_string(ms) + " ms");
        const DWORD slice = static_cast<DWORD>(std::min<ULONGLONG>(5, ms - waited));
        MsgWaitForMultipleObjects(0, nullptr, FALSE, slice, QS_ALLINPUT);
        runner.PumpMessages();
    }
    runner.Trace({{"op", "waitFile"}, {"path", path}});
}

}  // namespace

void RegisterStreamSteps(Runner &runner) {
    runner.AddStep("startStream", [](Runner &r, const Json &) { CallStreamEntry(r, "OnStartStream", "startStream"); });
    runner.AddStep("stopStream", [](Runner &r, const Json &) { CallStreamEntry(r, "OnStopStream", "stopStream"); });
    runner.AddStep("wait", Wait);
    runner.AddStep("waitFile", WaitFile);
}
