#include "devhost/runner/run_devhost.h"

#include <windows.h>

#include <memory>

#include "testing/child_process.h"
#include "testing/temp_files.h"
#include "win32/module_folder.h"

namespace {

std::wstring RunnerPath() { return ModuleFolder() + L"devhost.exe"; }

}  // namespace

DevhostProcess::DevhostProcess(const std::string &scenario, const std::wstring &options)
    : DevhostProcess(NewTempFile(L"scn"), options, true) {
    // Written before the runner starts: the delegated constructor only names the files.
    WriteWholeFile(scenarioPath_, scenario);
    Start(options);
}

DevhostProcess::DevhostProcess(const std::wstring &scenarioPath, const std::wstring &options, bool ownsScenario)
    : scenarioPath_(scenarioPath),
      tracePath_(NewTempFile(L"trc")),
      errorPath_(NewTempFile(L"err")),
      ownsScenario_(ownsScenario) {
    if (!ownsScenario_) Start(options);
}

void DevhostProcess::Start(const std::wstring &options) {
    // Its standard output and error go to one file, read back at the end.
    const std::wstring command =
        L"\"" + RunnerPath() + L"\" --trace \"" + tracePath_ + L"\" " + options + L" \"" + scenarioPath_ + L"\"";
    runner_ = std::make_unique<ChildProcess>(command, ChildOutput{errorPath_, errorPath_});
    pid_ = runner_->Pid();
}

// A timeout of 0 ends a runner that is still going; after an earlier Finish this does nothing.
DevhostProcess::~DevhostProcess() { Finish(0); }

DevhostRun DevhostProcess::Finish(DWORD timeoutMs) {
    DevhostRun run;
    if (finished_) return run;
    finished_ = true;
    if (runner_) {
        run.status = runner_->Finish(timeoutMs);
        runner_.reset();
    }
    run.errors = ReadWholeFile(errorPath_);
    std::string trace = ReadWholeFile(tracePath_);
    size_t start = 0;
    while (start < trace.size()) {
        size_t end = trace.find('\n', start);
        if (end == std::string::npos) end = trace.size();
        if (end > start) run.events.push_back(nlohmann::json::parse(trace.substr(start, end - start), nullptr, false));
        start = end + 1;
    }
    // The runner's handles may outlive the moment it is seen to end.
    DeleteFileOfEndedProgram(tracePath_);
    DeleteFileOfEndedProgram(errorPath_);
    if (ownsScenario_) DeleteFileOfEndedProgram(scenarioPath_);
    return run;
}

DevhostRun RunDevhostFile(const std::wstring &scenarioPath, const std::wstring &options) {
    return DevhostProcess(scenarioPath, options, false).Finish();
}

DevhostRun RunDevhost(const std::string &scenario, const std::wstring &options) {
    return DevhostProcess(scenario, options).Finish();
}
