#include "testing/child_process.h"

namespace {

// The exit status of a program that had to be ended: none that the programs the tests
// start give themselves.
constexpr UINT kEndedStatus = static_cast<UINT>(-1);

}  // namespace

ChildProcess::ChildProcess(std::wstring command, const ChildOutput &output, const std::wstring &folder) {
    // Under Wine the first process that needs the desktop starts the process behind
    // it, which inherits that one's handles and lives on: the test itself is that
    // process, before it holds any handle to inherit, so that no output file of a
    // started program stays held.
    GetDesktopWindow();

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // Not shared for deleting: a file deleted while the program's handle lingers would
    // stay behind until that handle goes, and keep its folder from being removed.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    const auto open = [&](const std::wstring &path) {
        return HandleOwner(CreateFileW(path.c_str(), GENERIC_WRITE, share, &inherit, CREATE_ALWAYS, 0, nullptr));
    };
    HandleOwner out, error;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    const bool redirected = !output.outPath.empty() || !output.errorPath.empty();
    if (redirected) {
        if (!output.outPath.empty()) out = open(output.outPath);
        if (output.errorPath == output.outPath)
            startup.hStdError = out.get();
        else if (!output.errorPath.empty())
            error = open(output.errorPath);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = out.get();
        if (error) startup.hStdError = error.get();
    }
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, redirected ? TRUE : FALSE, 0, nullptr,
                       folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
        process_.reset(process.hProcess);
        HandleOwner thread(process.hThread);
        pid_ = process.dwProcessId;
    }
    // The program has handles of its own to the output files, read back at its end.
}

ChildProcess::~ChildProcess() { Finish(0); }

bool ChildProcess::Ended() const { return !process_ || WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0; }

int ChildProcess::Finish(DWORD timeoutMs) {
    if (!process_) return -1;
    int status = -1;
    if (WaitForSingleObject(process_.get(), timeoutMs) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process_.get(), &code);
        status = static_cast<int>(code);
    } else {
        TerminateProcess(process_.get(), kEndedStatus);
        WaitForSingleObject(process_.get(), 10000);
    }
    process_.reset();
    return status;
}
