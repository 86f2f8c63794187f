// The runner as a host for Ostrim: the stand-in player comes in from
// plugins\Quillon, its entry points are reached through Ostrim, and it goes away again
// in the right order. The stand-ins log to a file this test names.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "devhost/runner/run_devhost.h"
#include "testing/lists.h"
#include "testing/temp_files.h"

namespace {

struct StandinLog {
    std::wstring path;
    StandinLog() : path(NewTempFile(L"qlg")) {
        DeleteFileW(path.c_str());
        SetEnvironmentVariableW(L"QUILLON_STANDIN_LOG", path.c_str());
    }
    ~StandinLog() {
        SetEnvironmentVariableW(L"QUILLON_STANDIN_LOG", nullptr);
        DeleteFileW(path.c_str());
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        if (FILE *f = _wfopen(path.c_str(), L"rb")) {
            char line[256];
            while (fgets(line, sizeof line, f)) lines.push_back(std::string(line, strcspn(line, "\r\n")));
            fclose(f);
        }
        return lines;
    }
};

// The order matters: each library comes after the one it imports, and the player is asked for its
// name and description before LoadPlugin.
const std::vector<std::string> attachAll = {"libgcc_s_seh-1.dll attach", "libvlccore.dll attach",
                                            "libvlc.dll attach",         "Quillon.dll attach",
                                            "Quillon.dll GetPluginName", "Quillon.dll GetPluginDescription",
                                            "Quillon.dll LoadPlugin"};
// The reverse of the attach order, so no library goes while another still needs it.
const std::vector<std::string> detachAll = {"Quillon.dll detach", "libvlc.dll detach", "libvlccore.dll detach",
                                            "libgcc_s_seh-1.dll detach"};

TEST(StreamSteps, ReachThePlayerThroughOstrimWhichIsReleasedAtTheEnd) {
    StandinLog log;
    DevhostRun run = RunDevhost(R"({"plugins":["Vandrel.dll","Ostrim.dll"],"steps":[
        {"op":"startStream"},{"op":"wait","ms":250},{"op":"stopStream"}]})");
    ASSERT_EQ(run.status, 0) << run.errors;
    auto plugins = run.All("plugin");
    ASSERT_EQ(plugins.size(), 2u);
    EXPECT_EQ((*plugins[1])["file"], "Ostrim.dll");
    EXPECT_EQ((*plugins[1])["name"], "Quillon 播放器 (stand-in)");
    EXPECT_EQ((*plugins[1])["loaded"], true);
    ASSERT_TRUE(run.First("startStream") && run.First("stopStream"));
    // Only plug-ins that export the entry point are listed, so Vandrel.dll is loaded but absent
    // here.
    EXPECT_EQ((*run.First("startStream"))["plugins"], nlohmann::json::parse(R"(["Ostrim.dll"])"));
    EXPECT_EQ((*run.First("stopStream"))["plugins"], nlohmann::json::parse(R"(["Ostrim.dll"])"));
    // Compares the whole log, so an extra, missing or misplaced call fails the test.
    EXPECT_EQ(log.Lines(), Join({attachAll,
                                 {"Quillon.dll OnStartStream", "Quillon.dll OnStopStream", "Quillon.dll UnloadPlugin"},
                                 detachAll}));
}

TEST(StreamSteps, APlayerThatRefusesToLoadIsReleasedAtOnce) {
    StandinLog log;
    SetEnvironmentVariableW(L"QUILLON_LOADPLUGIN", L"0");
    // The negative wait ends the run with an error on purpose; steps are counted from 1, hence
    // "step 2" below.
    DevhostRun run = RunDevhost(R"({"plugins":["Ostrim.dll"],"steps":[{"op":"startStream"},{"op":"wait","ms":-1}]})");
    SetEnvironmentVariableW(L"QUILLON_LOADPLUGIN", nullptr);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("step 2 (wait): \"ms\" must not be negative"), std::string::npos) << run.errors;
    ASSERT_TRUE(run.First("plugin"));
    EXPECT_EQ((*run.First("plugin"))["loaded"], false);
    ASSERT_TRUE(run.First("startStream"));
    // The step still leaves its trace, with an empty list, when no plug-in could be called.
    EXPECT_EQ((*run.First("startStream"))["plugins"], nlohmann::json::array());
    EXPECT_EQ(log.Lines(), Join({attachAll, detachAll}));  // no stream calls, no UnloadPlugin
}

TEST(StreamSteps, ThePlayerReachesTheTitleAndTimeSources) {
    StandinLog log;
    // The player looks for missing windows about every 100 ms, so each 500 ms wait leaves it
    // several rounds. Reloading "lyrics" replaces only that window, which is why the title is
    // found once and the time window twice.
    DevhostRun run = RunDevhost(R"({"plugins":["Vandrel.dll","Ostrim.dll"],"steps":[
        {"op":"create","name":"title","class":"PlayerStatusSource","data":{"msgtype":0}},
        {"op":"create","name":"lyrics","class":"PlayerStatusSource","data":{"msgtype":1}},
        {"op":"wait","ms":500},
        {"op":"reload","source":"lyrics"},
        {"op":"wait","ms":500}]})");
    ASSERT_EQ(run.status, 0) << run.errors;
    std::vector<std::string> lines = log.Lines();
    auto count = [&](const char *line) { return std::count(lines.begin(), lines.end(), std::string(line)); };
    EXPECT_EQ(count("Quillon.dll title window found"), 1);
    EXPECT_EQ(count("Quillon.dll time window found"), 2);  // again after the reload
}

// waitFile goes on once a file that another thread makes appears, and gives up on one
// that does not after its time.
TEST(StreamSteps, WaitFileGoesOnWhenTheFileAppearsAndGivesUpAfterItsTime) {
    const std::wstring marker = TempFolder() + L"vandrel-wait-file-" + std::to_wstring(GetCurrentProcessId());
    DeleteFileW(marker.c_str());
    std::string path;
    for (const wchar_t c : marker) path += c == L'\\' ? '/' : static_cast<char>(c);
    std::thread maker([&] {
        Sleep(300);
        CloseHandle(CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    });
    DevhostRun run = RunDevhost(R"({"steps":[{"op":"waitFile","path":")" + path +
                                R"(","ms":20000},{"op":"waitFile","path":")" + path + R"(.none","ms":50}]})");
    maker.join();
    DeleteFileW(marker.c_str());
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("step 2 (waitFile): " + path + ".none did not appear within 50 ms"), std::string::npos)
        << run.errors;
    ASSERT_EQ(run.All("waitFile").size(), 1u);
    EXPECT_EQ(*run.First("waitFile"), nlohmann::json({{"op", "waitFile"}, {"path", path}}));
}

}  // namespace
