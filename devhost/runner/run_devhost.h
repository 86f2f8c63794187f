// Runs devhost.exe on a scenario from a test and collects its trace and messages.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

// Writes `scenario` to a file of its own and runs the runner beside this test on it;
// `options` go on the command line before the scenario (for example --configure N).
DevhostRun RunDevhost(const std::string &scenario, const std::wstring &options = L"");
DevhostRun RunDevhostFile(const std::wstring &scenarioPath, const std::wstring &options = L"");
