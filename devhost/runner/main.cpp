// devhost.exe: the development host's runner.
//   devhost [--trace FILE] [--show] [--configure NAME] SCENARIO
// Loads the plug-ins the scenario names from plugins/ beside this program, plays its
// steps, and traces what happens as JSON lines (stdout, or FILE). A scenario that
// cannot be played gets one message naming the step and exit status 2.
// --configure NAME opens the settings dialog of source NAME after the last step;
// --show shows the host's main window and real message boxes (for a display).
#include <cstdio>
#include <utility>
#include <vector>

#include "devhost/runner/configure.h"
#include "devhost/runner/runner.h"
#include "win32/module_folder.h"
#include "win32/utf.h"

Json AllocatorTrace();
void RegisterStreamSteps(Runner &runner);
void RegisterFrameSteps(Runner &runner);
void RegisterPlayerSteps(Runner &runner);

namespace {

bool ReadWholeFile(const wchar_t *path, std::string &text) {
    FILE *file = _wfopen(path, L"rb");
    if (!file) return false;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    bool ok = !ferror(file);
    fclose(file);
    return ok;
}

// True when `root` nests no deeper than `limit` levels. Dumping a value and loading
// settings elements walk it recursively, so a deeper scenario would overflow the stack.
bool NestsWithin(const Json &root, int limit) {
    std::vector<std::pair<const Json *, int>> todo{{&root, 1}};
    while (!todo.empty()) {
        auto [value, depth] = todo.back();
        todo.pop_back();
        if (depth > limit) return false;
        if (value->is_structured())
            for (const Json &child : *value) todo.push_back({&child, depth + 1});
    }
    return true;
}

// The full form of a path; the path as given when it has none within MAX_PATH.
std::wstring FullPath(const std::wstring &path) {
    wchar_t full[MAX_PATH];
    DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    return length > 0 && length < MAX_PATH ? std::wstring(full, length) : path;
}

int Usage() {
    fprintf(stderr, "usage: devhost [--trace FILE] [--show] [--configure NAME] SCENARIO\n");
    return 2;
}

// The host's folder is the current folder, as for a host started from its own folder,
// so that plug-ins are found by the relative path "plugins\FILE".
void EnterHostFolder() { SetCurrentDirectoryW(ModuleFolder().c_str()); }

}  // namespace

int wmain(int argc, wchar_t **argv) {
    std::wstring tracePath, scenarioPath, configureName;
    bool show = false;
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        if (arg == L"--trace" && i + 1 < argc)
            tracePath = argv[++i];
        else if (arg == L"--configure" && i + 1 < argc)
            configureName = argv[++i];
        else if (arg == L"--show")
            show = true;
        else if (!arg.empty() && arg[0] == L'-')
            return Usage();
        else if (scenarioPath.empty())
            scenarioPath = arg;
        else
            return Usage();
    }
    if (scenarioPath.empty()) return Usage();

    // Paths given on the command line are relative to where the runner was started.
    scenarioPath = FullPath(scenarioPath);
    if (!tracePath.empty()) tracePath = FullPath(tracePath);

    std::string text;
    if (!ReadWholeFile(scenarioPath.c_str(), text)) {
        fprintf(stderr, "devhost: cannot read scenario %s\n", WideToUtf8(scenarioPath).c_str());
        return 2;
    }
    Json scenario;
    try {
        scenario = Json::parse(text);
    } catch (const std::exception &e) {
        fprintf(stderr, "devhost: scenario %s is not valid JSON: %s\n", WideToUtf8(scenarioPath).c_str(), e.what());
        return 2;
    }
    const int depthLimit = 64;
    if (!NestsWithin(scenario, depthLimit)) {
        fprintf(stderr, "devhost: scenario %s nests deeper than %d levels\n", WideToUtf8(scenarioPath).c_str(),
                depthLimit);
        return 2;
    }
    if (!tracePath.empty() && !DevTraceToFile(tracePath.c_str())) {
        fprintf(stderr, "devhost: cannot write trace %s\n", WideToUtf8(tracePath).c_str());
        return 2;
    }

    if (!configureName.empty()) AppendConfigureStep(scenario, WideToUtf8(configureName));

    EnterHostFolder();
    StartHostUi(show);
    try {
        Runner runner;
        RegisterCoreSteps(runner);
        RegisterStreamSteps(runner);
        RegisterConfigureSteps(runner);
        RegisterFrameSteps(runner);
        RegisterPlayerSteps(runner);
        runner.Play(scenario);
    } catch (const ScenarioError &e) {
        fprintf(stderr, "devhost: %s\n", e.what());
        return 2;
    }
    DevTraceLine(AllocatorTrace().dump().c_str());
    return 0;
}
