// The stream steps: OnStartStream and OnStopStream of every loaded plug-in that
// exports them, and a wait that keeps the UI thread's windows answering (a player
// plug-in's thread sends its status messages to them meanwhile).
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

}  // namespace

void RegisterStreamSteps(Runner &runner) {
    runner.AddStep("startStream", [](Runner &r, const Json &) { CallStreamEntry(r, "OnStartStream", "startStream"); });
    runner.AddStep("stopStream", [](Runner &r, const Json &) { CallStreamEntry(r, "OnStopStream", "stopStream"); });
    runner.AddStep("wait", Wait);
}
