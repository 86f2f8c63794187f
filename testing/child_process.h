// A program that a test starts and waits for: the development host, a tool, a probe.
// Its standard output and error can go to files that the test reads back.
#pragma once

#include <windows.h>

#include <string>

#include "win32/handle_owner.h"

// Where a started program's output goes. Empty paths: nowhere of the test's choosing
// (the program inherits no handle of the test). The same path twice: one file for
// both, in the order they were written. Its standard input is the test's own.
struct ChildOutput {
    std::wstring outPath;
    std::wstring errorPath;
};

class ChildProcess {
public:
    // Starts `command` (a whole command line, the program first) with `folder` as its
    // current folder (empty: the test's). Started() tells whether it did.
    ChildProcess(std::wstring command, const ChildOutput &output = {}, const std::wstring &folder = L"");
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    // A program still running is ended.
    ~ChildProcess();

    bool Started() const { return static_cast<bool>(process_); }
    DWORD Pid() const { return pid_; }
    // Whether it has ended (or never started, or was finished).
    bool Ended() const;
    // Waits at most `timeoutMs` for its end and ends it after that. Its exit status; -1
    // when it had to be ended, did not start or was finished before.
    int Finish(DWORD timeoutMs);

private:
    HandleOwner process_;
    DWORD pid_ = 0;
};
