// Ostrim.dll itself, against the stand-in player: each case lays out a host folder of
// its own and runs ostrim_probe.exe there, since everything happens at process attach.
// The probe sits at the top of that folder like a host program (with OBSApi.dll, and
// Ostrim.dll in plugins\), so that nothing is found in the build's host folder, which
// holds the complete player.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/child_process.h"
#include "testing/lists.h"
#include "win32/module_folder.h"

namespace fs = std::filesystem;

namespace {

fs::path HostFolder() { return fs::path(ModuleFolder()).parent_path(); }

// A host folder of its own under the temporary folder, removed afterwards.
struct CaseFolder {
    fs::path root;
    explicit CaseFolder(const char *name) {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        root = fs::path(temp) / (L"ostrim-" + std::to_wstring(GetCurrentProcessId()) + L"-" + fs::path(name).wstring());
        fs::remove_all(root);
        fs::create_directories(root / "plugins" / "Quillon");
    }
    ~CaseFolder() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

std::string ReadText(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct ProbeRun {
    nlohmann::json report;
    std::vector<std::string> log;
};

// Runs the probe of the host folder `folder` with `current` as its current folder.
ProbeRun RunProbe(const CaseFolder &folder, const char *ole, bool playerLoads, const fs::path &current) {
    fs::path logPath = folder.root / "standins.log", reportPath = folder.root / "report.json";
    SetEnvironmentVariableW(L"QUILLON_STANDIN_LOG", logPath.c_str());
    SetEnvironmentVariableW(L"QUILLON_LOADPLUGIN", playerLoads ? nullptr : L"0");
    std::wstring command = L"\"" + (folder.root / "ostrim_probe.exe").wstring() + L"\" \"" +
                           (folder.root / "plugins" / "Ostrim.dll").wstring() + L"\" " + fs::path(ole).wstring() +
                           L" \"" + reportPath.wstring() + L"\"";
    ProbeRun run;
    ChildProcess probe(command, ChildOutput{}, current.wstring());
    if (!probe.Started()) return run;
    probe.Finish(60000);
    SetEnvironmentVariableW(L"QUILLON_STANDIN_LOG", nullptr);
    SetEnvironmentVariableW(L"QUILLON_LOADPLUGIN", nullptr);
    run.report = nlohmann::json::parse(ReadText(reportPath), nullptr, false);
    run.log = Lines(ReadText(logPath));
    return run;
}

const char *const libraryFiles[3] = {"libgcc_s_seh-1.dll", "libvlccore.dll", "libvlc.dll"};
const std::vector<std::string> attachAll = {"libgcc_s_seh-1.dll attach", "libvlccore.dll attach", "libvlc.dll attach",
                                            "Quillon.dll attach"};
const std::vector<std::string> detachAll = {"Quillon.dll detach", "libvlc.dll detach", "libvlccore.dll detach",
                                            "libgcc_s_seh-1.dll detach"};
const std::vector<std::string> namesTwice = {"Quillon.dll GetPluginName", "Quillon.dll GetPluginDescription",
                                             "Quillon.dll GetPluginName", "Quillon.dll GetPluginDescription"};

// The probe and OBSApi.dll at the top of `folder`, Ostrim.dll in plugins\, and in
// plugins\Quillon\ the media libraries of `libraries` (bit i: libraryFiles[i]) and
// the Quillon.dll at `player` (relative to the build's host folder) when there is one.
void LayOutHost(const CaseFolder &folder, unsigned libraries, const char *player) {
    const fs::path host = HostFolder();
    for (const char *file : {"ostrim_probe.exe", "OBSApi.dll"}) fs::copy_file(host / file, folder.root / file);
    fs::copy_file(host / "plugins" / "Ostrim.dll", folder.root / "plugins" / "Ostrim.dll");
    fs::path quillon = folder.root / "plugins" / "Quillon";
    for (int i = 0; i < 3; ++i)
        if (libraries & (1u << i))
            fs::copy_file(host / "plugins" / "Quillon" / libraryFiles[i], quillon / libraryFiles[i]);
    if (player) fs::copy_file(host / player, quillon / "Quillon.dll");
}

TEST(OstrimDll, LoadsForwardsAndReleasesThePlayerAsTheFolderAllows) {
    struct Case {
        const char *name;
        unsigned libraries;  // bit i: libraryFiles[i] is in plugins\Quillon
        const char *player;  // the Quillon.dll to put there, relative to the host folder
        const char *ole;
        bool playerLoads;  // what the player's own LoadPlugin answers
        bool loaded;       // all four libraries came in
        bool loadPlugin;
        long oleAfter;
        std::vector<std::string> log;
    } cases[] = {
        {"complete", 0x7, "plugins/Quillon/Quillon.dll", "none", true, true, true, S_OK,
         Join({attachAll,
               namesTwice,
               {"Quillon.dll LoadPlugin", "Quillon.dll OnStartStream", "Quillon.dll OnStopStream",
                "Quillon.dll UnloadPlugin"},
               detachAll})},
        {"player refuses, OLE already initialised", 0x7, "plugins/Quillon/Quillon.dll", "sta", false, true, false, S_OK,
         Join({attachAll,
               namesTwice,
               {"Quillon.dll LoadPlugin", "Quillon.dll OnStartStream", "Quillon.dll OnStopStream",
                "Quillon.dll UnloadPlugin"},
               detachAll})},
        {"no OnStopStream, thread in the MTA", 0x7, "standin-variants/no-stop-stream/Quillon.dll", "mta", true, true,
         false, S_FALSE,
         Join({attachAll, namesTwice, {"Quillon.dll OnStartStream", "Quillon.dll UnloadPlugin"}, detachAll})},
        {"empty sub-folder", 0x0, nullptr, "none", true, false, false, S_OK, {}},
        {"no libgcc_s_seh-1.dll", 0x6, "plugins/Quillon/Quillon.dll", "none", true, false, false, S_OK, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CaseFolder folder(c.name);
        LayOutHost(folder, c.libraries, c.player);

        ProbeRun run = RunProbe(folder, c.ole, c.playerLoads, folder.root);
        const nlohmann::json &r = run.report;
        ASSERT_TRUE(r.is_object() && r.value("ostrimLoaded", false)) << r.dump();
        for (const char *file : {"libgcc_s_seh-1.dll", "libvlccore.dll", "libvlc.dll", "Quillon.dll"}) {
            EXPECT_EQ(r["libraries"][file], c.loaded) << file;
            EXPECT_EQ(r["librariesAfter"][file], false) << file;
        }
        EXPECT_EQ(r["loadPlugin"], c.loadPlugin);
        if (c.loaded) {
            EXPECT_EQ(r["name"], "Quillon 播放器 (stand-in)");
            EXPECT_EQ(r["samePointers"], true);
        } else {
            EXPECT_EQ(r["name"], "Ostrim");
            EXPECT_NE(r["description"].get<std::string>().find("Quillon"), std::string::npos);
        }
        if (r.contains("oleBefore")) {
            EXPECT_EQ(r["oleBefore"], S_OK);
        }
        EXPECT_EQ(r["oleAfter"], c.oleAfter);
        EXPECT_EQ(run.log, c.log);
    }
}

// The host started from another folder, one that holds planted libraries under the
// four names both in its plugins\Quillon\ and at its top, where the imports of a
// library would be looked for: only the libraries beside Ostrim.dll are ever loaded.
TEST(OstrimDll, NeverLoadsLibrariesPlantedInTheCurrentFolder) {
    struct Case {
        const char *name;
        unsigned libraries;  // as in LayOutHost
        const char *player;
        bool loaded;
        std::vector<std::string> log;
    } cases[] = {
        {"player installed", 0x7, "plugins/Quillon/Quillon.dll", true,
         Join({attachAll,
               namesTwice,
               {"Quillon.dll LoadPlugin", "Quillon.dll OnStartStream", "Quillon.dll OnStopStream",
                "Quillon.dll UnloadPlugin"},
               detachAll})},
        {"player not installed", 0x0, nullptr, false, {}},
        {"run-time library missing", 0x6, "plugins/Quillon/Quillon.dll", false, {}},
    };
    const fs::path planted = HostFolder() / "standin-variants" / "planted" / "planted.dll";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CaseFolder folder(c.name);
        LayOutHost(folder, c.libraries, c.player);
        CaseFolder current((std::string(c.name) + ", current folder").c_str());
        for (const char *file : {"libgcc_s_seh-1.dll", "libvlccore.dll", "libvlc.dll", "Quillon.dll"})
            for (const fs::path &into : {current.root, current.root / "plugins" / "Quillon"})
                fs::copy_file(planted, into / file);

        ProbeRun run = RunProbe(folder, "none", true, current.root);
        const nlohmann::json &r = run.report;
        ASSERT_TRUE(r.is_object() && r.value("ostrimLoaded", false)) << r.dump();
        EXPECT_EQ(run.log, c.log);
        EXPECT_EQ(r["loadPlugin"], c.loaded);
        EXPECT_EQ(r["name"], c.loaded ? "Quillon 播放器 (stand-in)" : "Ostrim");
    }
}

// A player whose every entry point throws a C++ exception: Ostrim stops each one, so
// the host sees LoadPlugin answer false and Ostrim's own texts, and carries on.
TEST(OstrimDll, NoExceptionOfThePlayerReachesTheHost) {
    CaseFolder folder("player throws");
    LayOutHost(folder, 0x7, "plugins/Quillon/Quillon.dll");
    SetEnvironmentVariableW(L"QUILLON_THROW", L"1");
    ProbeRun run = RunProbe(folder, "none", true, folder.root);
    SetEnvironmentVariableW(L"QUILLON_THROW", nullptr);
    const nlohmann::json &r = run.report;
    ASSERT_TRUE(r.is_object() && r.value("ostrimLoaded", false)) << "the probe did not finish: " << r.dump();
    EXPECT_EQ(r["loadPlugin"], false);
    EXPECT_EQ(r["name"], "Ostrim");
    // The probe's own look at the player's name stops at its first throw.
    EXPECT_EQ(run.log, Join({attachAll,
                             {"Quillon.dll GetPluginName", "Quillon.dll GetPluginDescription",
                              "Quillon.dll GetPluginName", "Quillon.dll LoadPlugin", "Quillon.dll OnStartStream",
                              "Quillon.dll OnStopStream", "Quillon.dll UnloadPlugin"},
                             detachAll}));
}

}  // namespace
