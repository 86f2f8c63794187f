// Plays a scenario: loads the plug-ins it names from plugins/, runs its steps in
// order on this thread (the UI thread, which pumps window messages between steps),
// then deletes what is left and unloads the plug-ins.
#include "devhost/runner/runner.h"

#include "host/plugin.h"
#include "win32/utf.h"

namespace {

// The reference points into the step itself. The error names just the member; Play puts the step
// number and op in front of it.
const Json &Member(const Json &step, const char *name) {
    auto it = step.find(name);
    if (it == step.end()) throw ScenarioError(std::string("missing \"") + name + "\"");
    return *it;
}

}  // namespace

std::string TextMember(const Json &step, const char *name) {
    const Json &v = Member(step, name);
    if (!v.is_string()) throw ScenarioError(std::string("\"") + name + "\" must be a string");
    return v.get<std::string>();
}

// Only JSON integers pass: 3 is accepted, while 3.0 and "3" are refused.
int IntMember(const Json &step, const char *name) {
    const Json &v = Member(step, name);
    if (!v.is_number_integer()) throw ScenarioError(std::string("\"") + name + "\" must be an integer");
    return v.get<int>();
}

double NumberMember(const Json &step, const char *name) {
    const Json &v = Member(step, name);
    if (!v.is_number()) throw ScenarioError(std::string("\"") + name + "\" must be a number");
    return v.get<double>();
}

// Only an absent member gives the fallback. One that is present with another type, null included,
// is an error.
bool BoolMember(const Json &step, const char *name, bool fallback) {
    auto it = step.find(name);
    if (it == step.end()) return fallback;
    if (!it->is_boolean()) throw ScenarioError(std::string("\"") + name + "\" must be true or false");
    return it->get<bool>();
}

// Does the cleanup when Play leaves by an exception. After a complete Play both lists are already
// empty, so nothing is released twice.
Runner::~Runner() {
    for (auto &item : items) DestroyItem(*item);
    items.clear();
    UnloadPlugins();
}

void Runner::Trace(const Json &event) {
    // Indent -1 keeps the event on one line, as the trace format needs. Invalid UTF-8 in a value
    // is replaced, where the default handler would throw.
    DevTraceLine(event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

void Runner::PumpMessages() {
    MSG msg;
    // Empties the queue and returns at once when nothing is waiting.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// With one handle, WAIT_OBJECT_0 + 1 means that messages arrived, so they are dispatched and the
// wait resumes. Any other result, the handle being signalled or the wait failing, ends the loop.
void Runner::WaitPumping(HANDLE handle) {
    while (MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) PumpMessages();
}

// The reference stays valid while other items are added, because the list holds pointers; it ends
// when the item is erased.
Item &Runner::FindItem(const Json &step) {
    std::string name = TextMember(step, "source");
    for (auto &item : items)
        if (item->name == name) return *item;
    throw ScenarioError("unknown source \"" + name + "\"");
}

// The source goes before its element because it was created from that element's "data" child. The
// caller still has to take the item off the list.
void Runner::DestroyItem(Item &item) {
    DevRemoveSceneItem(Utf8ToWide(item.name).c_str());
    delete item.source;  // the source's own deleting destructor
    item.source = nullptr;
    if (item.element) DevDestroyRootElement(item.element);
    item.element = nullptr;
}

// A plug-in that cannot be loaded or refuses is traced with "loaded" false and skipped, and the
// scenario goes on. Only a malformed list stops it.
void Runner::LoadPlugins(const Json &list) {
    if (!list.is_array()) throw ScenarioError("\"plugins\" must be a list of file names");
    for (const Json &entry : list) {
        if (!entry.is_string()) throw ScenarioError("\"plugins\" must be a list of file names");
        LoadedPlugin plugin{Utf8ToWide(entry.get<std::string>()), nullptr};
        // Relative to the current folder, which main sets to the program's own folder before
        // playing.
        std::wstring path = L"plugins\\" + plugin.file;
        plugin.module = LoadLibraryW(path.c_str());
        Json event = {{"op", "plugin"}, {"file", entry}};
        if (!plugin.module) {
            event["loaded"] = false;
            Trace(event);
            fprintf(stderr, "devhost: plug-in %s could not be loaded (error %lu)\n", entry.get<std::string>().c_str(),
                    GetLastError());
            continue;
        }
        auto name = FindEntryPoint<GETPLUGINTEXTPROC>(plugin.module, "GetPluginName");
        auto description = FindEntryPoint<GETPLUGINTEXTPROC>(plugin.module, "GetPluginDescription");
        auto load = FindEntryPoint<LOADPLUGINPROC>(plugin.module, "LoadPlugin");
        event["name"] = name ? Json(WideToUtf8(name())) : Json(nullptr);
        event["description"] = description ? Json(WideToUtf8(description())) : Json(nullptr);
        // A missing LoadPlugin export counts as a refusal, whereas a missing name or description
        // is merely traced as null.
        bool loaded = load && load();
        event["loaded"] = loaded;
        Trace(event);
        if (!loaded) {
            // A plug-in that refuses to load is released at once and gets no further calls.
            fprintf(stderr, "devhost: plug-in %s did not load\n", entry.get<std::string>().c_str());
            FreeLibrary(plugin.module);
            continue;
        }
        plugins.push_back(plugin);
    }
}

void Runner::UnloadPlugins() {
    // Last loaded, first unloaded. UnloadPlugin runs for the whole list before the first module is
    // freed, so during these calls each listed plug-in's code is still mapped.
    for (auto it = plugins.rbegin(); it != plugins.rend(); ++it) {
        auto unload = FindEntryPoint<UNLOADPLUGINPROC>(it->module, "UnloadPlugin");
        if (unload) unload();
    }
    for (auto it = plugins.rbegin(); it != plugins.rend(); ++it) FreeLibrary(it->module);
    plugins.clear();
}

// Failures leave as ScenarioError; the return value is 0 whenever it returns.
int Runner::Play(const Json &scenario) {
    if (!scenario.is_object()) throw ScenarioError("a scenario is a JSON object");
    if (scenario.contains("plugins")) LoadPlugins(scenario["plugins"]);
    const Json empty = Json::array();
    const Json &list = scenario.contains("steps") ? scenario["steps"] : empty;
    if (!list.is_array()) throw ScenarioError("\"steps\" must be a list");

    int index = 0;
    for (const Json &step : list) {
        ++index;
        // A step without a usable "op" gets an empty one, so the message reads "step 3: ..." with
        // no op in brackets. Numbers count from 1.
        std::string op =
            step.is_object() && step.contains("op") && step["op"].is_string() ? step["op"].get<std::string>() : "";
        try {
            if (op.empty()) throw ScenarioError("a step is an object with an \"op\"");
            auto it = steps.find(op);
            if (it == steps.end()) throw ScenarioError("unknown op");
            it->second(*this, step);
        } catch (const std::exception &e) {  // a scenario error, or a value the step could not use
            throw ScenarioError("step " + std::to_string(index) + (op.empty() ? "" : " (" + op + ")") + ": " +
                                e.what());
        }
        // Messages a step has posted to this thread's windows are handled before the next step
        // runs.
        PumpMessages();
    }
    // Sources go before the plug-ins, since their destructors are code inside those modules.
    for (auto &item : items) DestroyItem(*item);
    items.clear();
    UnloadPlugins();
    return 0;
}
