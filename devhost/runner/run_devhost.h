// Runs devhost.exe on a scenario from a test and collects its trace and messages.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/child_process.h"

struct DevhostRun {
    int status = -1;
    std::string errors;                  // what the runner wrote to stderr
    std::vector<nlohmann::json> events;  // the trace, one event a line

    const nlohmann::json *First(const std::string &op) const {
        for (const auto &e : events)
            if (e.value("op", "") == op) return &e;
        return nullptr;
    }
    std::vector<const nlohmann::json *> All(const std::string &op) const {
        std::vector<const nlohmann::json *> found;
        for (const auto &e : events)
            if (e.value("op", "") == op) found.push_back(&e);
        return found;
    }
};

// A runner that plays its scenario while the test goes on (a scenario can wait for the
// test with waitFile steps). Finish waits for its end and collects what RunDevhost
// returns; a runner still running when this goes is ended.
class DevhostProcess {
public:
    // Writes `scenario` to a file of its own and starts the runner beside this test on it.
    explicit DevhostProcess(const std::string &scenario, const std::wstring &options = L"");
    DevhostProcess(const DevhostProcess &) = delete;
    DevhostProcess &operator=(const DevhostProcess &) = delete;
    ~DevhostProcess();

    DWORD Pid() const { return pid_; }
    // Waits at most `timeoutMs` for the runner to end (after that it is ended, with
    // status -1); a second call returns an empty run.
    DevhostRun Finish(DWORD timeoutMs = 120000);

private:
    friend DevhostRun RunDevhostFile(const std::wstring &scenarioPath, const std::wstring &options);
    DevhostProcess(const std::wstring &scenarioPath, const std::wstring &options, bool ownsScenario);
    void Start(const std::wstring &options);

    std::wstring scenarioPath_, tracePath_, errorPath_;
    bool ownsScenario_ = false;
    std::unique_ptr<ChildProcess> runner_;  // none before Start and once finished
    DWORD pid_ = 0;
    bool finished_ = false;
};

// Writes `scenario` to a file of its own and runs the runner beside this test on it;
// `options` go on the command line before the scenario (for example --configure N).
DevhostRun RunDevhost(const std::string &scenario, const std::wstring &options = L"");
DevhostRun RunDevhostFile(const std::wstring &scenarioPath, const std::wstring &options = L"");
