#include "devhost/runner/run_devhost.h"

#include <windows.h>

#include <cstdio>

#include "win32/handle_owner.h"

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

std::wstring RunnerPath() {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    while (length && path[length - 1] != L'\\') --length;
    path[length] = 0;
    return std::wstring(path) + L"devhost.exe";
}

}  // namespace

DevhostRun RunDevhostFile(const std::wstring &scenarioPath, const std::wstring &options) {
    DevhostRun run;
    std::wstring tracePath = TempPath(L"trc"), errorPath = TempPath(L"err");
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HandleOwner errors(
        CreateFileW(errorPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = errors.get();
    startup.hStdError = errors.get();
    std::wstring command =
        L"\"" + RunnerPath() + L"\" --trace \"" + tracePath + L"\" " + options + L" \"" + scenarioPath + L"\"";
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        HandleOwner child(process.hProcess), childThread(process.hThread);
        WaitForSingleObject(child.get(), 120000);
        DWORD code = 0;
        GetExitCodeProcess(child.get(), &code);
        run.status = static_cast<int>(code);
    }
    errors.reset();  // the runner's messages are read back from the file
    run.errors = ReadAll(errorPath);
    std::string trace = ReadAll(tracePath);
    size_t start = 0;
    while (start < trace.size()) {
        size_t end = trace.find('\n', start);
        if (end == std::string::npos) end = trace.size();
        if (end > start) run.events.push_back(nlohmann::json::parse(trace.substr(start, end - start), nullptr, false));
        start = end + 1;
    }
    DeleteFileW(tracePath.c_str());
    DeleteFileW(errorPath.c_str());
    return run;
}

DevhostRun RunDevhost(const std::string &scenario, const std::wstring &options) {
    std::wstring path = TempPath(L"scn");
    if (FILE *f = _wfopen(path.c_str(), L"wb")) {
        fwrite(scenario.data(), 1, scenario.size(), f);
        fclose(f);
    }
    DevhostRun run = RunDevhostFile(path, options);
    DeleteFileW(path.c_str());
    return run;
}
