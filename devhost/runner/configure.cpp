/*
 * Runs a source class's configure callback as a scenario step and traces what it did.
 * RegisterConfigureSteps ties the step name to Configure, which finds the item and its class, then
 * records element writes only around the callback. The writes and the final element come back from
 * the host library as text and are parsed into the trace event. AppendConfigureStep adds such a
 * step to a scenario's JSON.
 */
#include "devhost/runner/configure.h"

#include <vector>

#include "devhost/obsapi/devhost_ui.h"
#include "win32/utf.h"

namespace {

// The host library hands JSON out as text: asked once for the length, once for the text.
template <typename Write>
Json ParseHandedOut(Write write) {
    // The reported length leaves out the terminator, hence the extra character.
    std::vector<char> text(write(nullptr, 0) + 1);
    write(text.data(), text.size());
    return Json::parse(text.data());
}

Json ElementJson(XElement *element) {
    return ParseHandedOut([element](char *buffer, size_t size) { return DevSaveElementJson(element, buffer, size); });
}

Json WritesJson() { return ParseHandedOut(DevElementWritesJson); }

void Configure(Runner &runner, const Json &step) {
    Item &item = runner.FindItem(step);
    const DevSourceClass *sourceClass = DevFindSourceClass(Utf8ToWide(item.className).c_str());
    if (!sourceClass || !sourceClass->configure)
        throw ScenarioError("class \"" + item.className + "\" has no configure callback");
    DevRecordElementWrites(true);
    bool result = sourceClass->configure(item.element, false);
    DevRecordElementWrites(false);
    runner.Trace({{"op", "configure"},
                  {"source", item.name},
                  {"result", result},
                  {"writes", WritesJson()},
                  {"element", ElementJson(item.element)}});
}

}  // namespace

void StartHostUi(bool show) {
    DevStartGdiplus();
    DevCreateMainWindow(show);
    DevShowMessageBoxes(show);
}

void RegisterConfigureSteps(Runner &runner) { runner.AddStep("configure", Configure); }

void AppendConfigureStep(Json &scenario, const std::string &name) {
    if (!scenario.is_object()) return;  // Play reports it
    // A scenario without steps gets an empty list, so that the step can still be added.
    if (!scenario.contains("steps")) scenario["steps"] = Json::array();
    if (scenario["steps"].is_array()) scenario["steps"].push_back({{"op", "configure"}, {"source", name}});
}
