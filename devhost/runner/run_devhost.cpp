#include "devhost/runner/run_devhost.h"

#include <windows.h>

#include <cstdio>

#include "win32/handle_owner.h"
#include "win32/module_folder.h"

namespace {

std::wstring TempPath(const wchar_t *prefix) {
    wchar_t folder[MAX_PATH], path[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    GetTempFileNameW(folder, prefix, 0, path);
    return path;
}

std::string ReadAll(const std::wstring &path) {
    std::string text;
    if (FILE *f = _wfopen(path.c_str(), L"rb")) {
        char buffer[65536];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
        fclose(f);
    }
    return text;
}

std::wstring RunnerPath() { return ModuleFolder() + L"devhost.exe"; }

void WriteAll(const std::wstring &path, const std::string &text) {
    if (FILE *f = _wfopen(path.c_str(), L"wb")) {
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
}

}  // namespace

DevhostProcess::DevhostProcess(const std::string &scenario, const std::wstring &options)
    : DevhostProcess(TempPath(L"scn"), options, true) {
    // Written before the runner starts: the delegated constructor only names the files.
    WriteAll(scenarioPath_, scenario);
    Start(options);
}

DevhostProcess::DevhostProcess(const std::wstring &scenarioPath, const std::wstring &options, bool ownsScenario)
    : scenarioPath_(scenarioPath),
      tracePath_(TempPath(L"trc")),
      errorPath_(TempPath(L"err")),
      ownsScenario_(ownsScenario) {
    if (!ownsScenario_) Start(options);
}

void DevhostProcess::Start(const std::wstring &options) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // Shared for deleting too: the runner's handle may outlive the moment it is
    // seen to end, and Finish deletes the file then (it goes once that handle
    // is closed).
    HandleOwner errors(CreateFileW(errorPath_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, &inherit,
                                   CREATE_ALWAYS, 0, nullptr));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = errors.get();
    startup.hStdError = errors.get();
    std::wstring command =
        L"\"" + RunnerPath() + L"\" --trace \"" + tracePath_ + L"\" " + options + L" \"" + scenarioPath_ + L"\"";
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        process_.reset(process.hProcess);
        HandleOwner thread(process.hThread);
        pid_ = process.dwProcessId;
    }
    // The runner has its own handle of the message file, which is read back at the end.
}

DevhostProcess::~DevhostProcess() { Finish(0); }

DevhostRun DevhostProcess::Finish(DWORD timeoutMs) {
    DevhostRun run;
    if (finished_) return run;
    finished_ = true;
    if (process_) {
        if (WaitForSingleObject(process_.get(), timeoutMs) != WAIT_OBJECT_0) {
            TerminateProcess(process_.get(), static_cast<UINT>(-1));
            WaitForSingleObject(process_.get(), 10000);
        }
        DWORD code = 0;
        GetExitCodeProcess(process_.get(), &code);
        run.status = static_cast<int>(code);
        process_.reset();
    }
    run.errors = ReadAll(errorPath_);
    std::string trace = ReadAll(tracePath_);
    size_t start = 0;
    while (start < trace.size()) {
        size_t end = trace.find('\n', start);
        if (end == std::string::npos) end = trace.size();
        if (end > start) run.events.push_back(nlohmann::json::parse(trace.substr(start, end - start), nullptr, false));
        start = end + 1;
    }
    DeleteFileW(tracePath_.c_str());
    DeleteFileW(errorPath_.c_str());
    if (ownsScenario_) DeleteFileW(scenarioPath_.c_str());
    return run;
}

DevhostRun RunDevhostFile(const std::wstring &scenarioPath, const std::wstring &options) {
    return DevhostProcess(scenarioPath, options, false).Finish();
}

DevhostRun RunDevhost(const std::string &scenario, const std::wstring &options) {
    return DevhostProcess(scenario, options).Finish();
}
