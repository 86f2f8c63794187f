// The runner as other tools see it: scenario files in, JSON trace lines and an exit
// status out.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "devhost/runner/run_devhost.h"

namespace {

// Compares two allocator events: the one the first step traces, before any source exists, and the
// one main writes after the runner is gone. Equal live blocks and bytes mean that creating, sizing
// and destroying the source gave everything back.
TEST(Runner, CreatesSizesAndDestroysASourceWithinTheAllocator) {
    DevhostRun run = RunDevhost(R"({"plugins":["Vandrel.dll"],"steps":[
        {"op":"allocator"},
        {"op":"create","name":"s","class":"PlayerStatusSource","data":{}},
        {"op":"size","source":"s"},
        {"op":"destroy","source":"s"}]})");
    ASSERT_EQ(run.status, 0) << run.errors;
    const nlohmann::json *before = run.First("allocator");
    // The "size" step is traced under the name GetSize, so that is the op to look for.
    const nlohmann::json *size = run.First("GetSize");
    ASSERT_TRUE(before && size && run.First("create"));
    EXPECT_EQ((*run.First("create"))["ok"], true);
    EXPECT_EQ((*size)["cx"], 32.0);
    EXPECT_EQ((*size)["cy"], 32.0);
    // The last event comes from main, not from a step; the scenario's own allocator step is its
    // first.
    const nlohmann::json &last = run.events.back();
    EXPECT_EQ(last["op"], "allocator");
    EXPECT_EQ(last["live"], (*before)["live"]);
    EXPECT_EQ(last["bytes"], (*before)["bytes"]);

    const nlohmann::json *sampler = run.First("CreateSampler");
    ASSERT_TRUE(sampler);
    EXPECT_EQ((*sampler)["words"], nlohmann::json::parse("[0,1,1,0,0,0,0,0,0,0,0,0]"));
    const nlohmann::json *plugin = run.First("plugin");
    ASSERT_TRUE(plugin);
    EXPECT_EQ((*plugin)["loaded"], true);
    // The non-ASCII name also checks the way from the plug-in's wide text through UTF-8 to the
    // trace.
    EXPECT_EQ((*plugin)["name"], "Vesko播放器显示");
}

// The failure is armed after the baseline is traced and before the source is made. A source that
// cannot be made is an "ok" of false in the trace and no scenario error, so the run still exits
// with 0.
TEST(Runner, AFailingAllocationGivesNoSourceAndLeaksNothing) {
    DevhostRun run = RunDevhost(R"({"plugins":["Vandrel.dll"],"steps":[
        {"op":"allocator"},
        {"op":"failAlloc","after":2},
        {"op":"create","name":"s","class":"PlayerStatusSource","data":{"font":"Tahoma"}},
        {"op":"failAlloc","after":-1}]})");
    ASSERT_EQ(run.status, 0) << run.errors;
    ASSERT_TRUE(run.First("create"));
    EXPECT_EQ((*run.First("create"))["ok"], false);
    // Live blocks are back at the baseline, so the half-made source and its element were released.
    EXPECT_EQ(run.events.back()["live"], (*run.First("allocator"))["live"]);
}

// Each case pairs a scenario with a part of the message it must give. Steps count from 1, so the
// setInt case, whose create succeeds first, fails at step 2. The first case names no step because
// parsing fails before there are steps.
TEST(Runner, BadScenariosNameTheStepAndExitWithTwo) {
    struct Case {
        const char *scenario;
        const char *message;
    } cases[] = {
        {"{not json", "not valid JSON"},
        {R"({"steps":[{"op":"dance"}]})", "step 1 (dance): unknown op"},
        {R"({"plugins":["Vandrel.dll"],"steps":[{"op":"size","source":"nobody"}]})", "step 1 (size): unknown source"},
        {R"({"plugins":["Vandrel.dll"],"steps":[
             {"op":"create","name":"s","class":"PlayerStatusSource"},
             {"op":"setInt","source":"s","key":"bold","value":"yes"}]})",
         "step 2 (setInt): \"value\" must be an integer"},
        {R"({"steps":[{"op":"create","name":"s","class":"Nothing"}]})", "step 1 (create): no source class"},
        {R"({"steps":[{"op":"frames","count":2,"seconds":-1.0,"realtime":true}]})",
         "step 1 (frames): \"seconds\" must not be negative"},
        {R"({"steps":[{"op":"waitFile","path":"x","ms":-1}]})", "step 1 (waitFile): \"ms\" must not be negative"},
    };
    for (const Case &c : cases) {
        DevhostRun run = RunDevhost(c.scenario);
        EXPECT_EQ(run.status, 2) << c.scenario;
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    }
    // Nesting far beyond any scenario's is refused before it reaches a recursive walk.
    std::string deep;
    // Builds {"a":{"a":...1...}} with 20000 objects, far over the limit of 64 levels in main. The
    // refusal comes before a Runner exists, so no plug-in is loaded.
    for (int i = 0; i < 20000; ++i) deep += "{\"a\":";
    deep += "1" + std::string(20000, '}');
    DevhostRun nested = RunDevhost(R"({"plugins":["Vandrel.dll"],"steps":[{"op":"create","name":"s",)"
                                   R"("class":"PlayerStatusSource","data":)" +
                                   deep + "}]}");
    EXPECT_EQ(nested.status, 2);
    EXPECT_NE(nested.errors.find("nests deeper than"), std::string::npos) << nested.errors;
    // An unreadable scenario file gives the same exit status as a bad scenario, but its message
    // names the path.
    DevhostRun missing = RunDevhostFile(L"C:\\no\\such\\scenario.json");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.errors.find("cannot read scenario"), std::string::npos) << missing.errors;
    // The path has 3 + 300 + 5 = 308 characters, more than MAX_PATH (260). FullPath then returns
    // it as given, so the message must show it whole and not cut off or empty.
    DevhostRun tooLong = RunDevhostFile(L"C:\\" + std::wstring(300, L'x') + L".json");
    EXPECT_EQ(tooLong.status, 2);
    EXPECT_NE(tooLong.errors.find("cannot read scenario C:\\" + std::string(300, 'x')), std::string::npos)
        << tooLong.errors;
}

// A plug-in that is not there does not fail the run: the status is 0, and the file is named both
// in the trace and in the messages.
TEST(Runner, APlugInThatDoesNotLoadIsReportedByName) {
    DevhostRun run = RunDevhost(R"({"plugins":["Missing.dll"],"steps":[]})");
    EXPECT_EQ(run.status, 0);
    ASSERT_TRUE(run.First("plugin"));
    EXPECT_EQ((*run.First("plugin"))["file"], "Missing.dll");
    EXPECT_EQ((*run.First("plugin"))["loaded"], false);
    EXPECT_NE(run.errors.find("Missing.dll"), std::string::npos);
}

// Source t takes the default kind, whose window is "title", and p takes msgtype 1, whose window is
// "pos". The sends show that each window can be reached while its source lives, that "title" still
// answers after t is reloaded, and that it is gone once t is destroyed although p remains.
TEST(Runner, SendStepsReachTheStatusWindowOfTheirKind) {
    DevhostRun run = RunDevhost(R"({"plugins":["Vandrel.dll"],"steps":[
        {"op":"allocator"},
        {"op":"create","name":"t","class":"PlayerStatusSource","data":{}},
        {"op":"create","name":"p","class":"PlayerStatusSource","data":{"msgtype":1}},
        {"op":"send","window":"title","message":"settext","text":"Hello 你好"},
        {"op":"send","window":"pos","message":"loadcues","path":"testdata\\sample.lrc"},
        {"op":"send","window":"pos","message":"position","ms":1001},
        {"op":"reload","source":"t"},
        {"op":"send","window":"title","message":"settext","text":"again"},
        {"op":"destroy","source":"t"},
        {"op":"send","window":"title","message":"settext","text":"nobody"},
        {"op":"destroy","source":"p"},
        {"op":"send","window":"side","message":"position","ms":0}]})");
    // The last step names a window kind that does not exist, so the run ends with 2. The events
    // traced before it are still collected.
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("step 12 (send): \"window\" must be"), std::string::npos) << run.errors;
    std::vector<const nlohmann::json *> sends = run.All("send");
    // Steps 4, 5, 6, 8 and 10 are traced; step 12 is refused before it traces anything.
    ASSERT_EQ(sends.size(), 5u);
    const char *expected[] = {
        R"({"op":"send","window":"title","message":"settext","text":"Hello 你好","result":0})",
        R"({"op":"send","window":"pos","message":"loadcues","path":"testdata\\sample.lrc","result":0})",
        R"({"op":"send","window":"pos","message":"position","ms":1001,"result":0})",
        R"({"op":"send","window":"title","message":"settext","text":"again","result":0})",
        R"({"op":"send","window":"title","message":"settext","text":"nobody","found":false})",
    };
    // Both sides are parsed values, so the order of members does not matter. A send that finds its
    // window carries "result", and one that does not carries "found" false instead.
    for (size_t i = 0; i < sends.size(); ++i) EXPECT_EQ(*sends[i], nlohmann::json::parse(expected[i])) << i;
}

// A text the player sends is in the source's next texture: the empty source's texture is
// the 32-pixel minimum, the sent line makes it as wide as the measured text, and a
// line the timed text picks for a position replaces it on the frame after.
TEST(Runner, ASentTextIsInTheNextTexture) {
    // Each of the three frames steps plays one frame, and each is expected to create one texture,
    // so widths[0], [1] and [2] belong to the empty, the sent and the timed text.
    DevhostRun run = RunDevhost(R"({"plugins":["Vandrel.dll"],"steps":[
        {"op":"create","name":"t","class":"PlayerStatusSource","data":{"msgtype":1,"fontSize":24}},
        {"op":"frames","count":1,"seconds":0.033},
        {"op":"send","window":"pos","message":"settext","text":"Now playing: a rather long title line"},
        {"op":"frames","count":1,"seconds":0.033},
        {"op":"send","window":"pos","message":"loadcues","path":"testdata\\sample.lrc"},
        {"op":"send","window":"pos","message":"position","ms":1001},
        {"op":"frames","count":1,"seconds":0.033}]})");
    ASSERT_EQ(run.status, 0) << run.errors;
    std::vector<int> widths;
    for (const nlohmann::json *e : run.All("CreateTexture")) widths.push_back((*e)["cx"].get<int>());
    ASSERT_EQ(widths.size(), 3u);
    EXPECT_EQ(widths[0], 32);
    // Only bounds are checked, since the exact width depends on how the font measures.
    EXPECT_GT(widths[1], 200);
    // A different width shows that the timed line replaced the sent one; being above the minimum
    // shows that it is not empty.
    EXPECT_NE(widths[2], widths[1]);
    EXPECT_GT(widths[2], 32);
}

}  // namespace
