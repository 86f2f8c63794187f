// The scenario runner of the development host: the state a scenario works on and
// the table of its steps.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "devhost/obsapi/devhost_api.h"

using Json = nlohmann::ordered_json;

// A scenario that cannot be played: reported with the step it names, exit status 2.
struct ScenarioError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One scene item: its element (named like the item, with the child "data") and the
// source made from it.
struct Item {
    std::string name;
    std::string className;
    XElement *element = nullptr;  // owned root element
    ImageSource *source = nullptr;
    Vect2 pos;
    Vect2 size;
    bool hasSize = false;
};

struct LoadedPlugin {
    std::wstring file;
    HMODULE module = nullptr;
};

class Runner {
public:
    ~Runner();

    // Every scenario step is one of these, looked up by its "op".
    using Step = std::function<void(Runner &, const Json &step)>;
    void AddStep(const std::string &op, Step step) { steps[op] = std::move(step); }

    int Play(const Json &scenario);

    Item &FindItem(const Json &step);  // the item named by "source"
    std::vector<std::unique_ptr<Item>> items;
    std::vector<LoadedPlugin> plugins;

    void Trace(const Json &event);
    void PumpMessages();
    // Waits for `handle` (a thread, an event) while dispatching this thread's window
    // messages, so windows of the UI thread keep answering senders meanwhile.
    void WaitPumping(HANDLE handle);
    void DestroyItem(Item &item);

private:
    void LoadPlugins(const Json &list);
    void UnloadPlugins();

    std::map<std::string, Step> steps;
};

// Typed access to a step's members; a missing or mistyped member is a ScenarioError.
std::string TextMember(const Json &step, const char *name);
int IntMember(const Json &step, const char *name);
double NumberMember(const Json &step, const char *name);
bool BoolMember(const Json &step, const char *name, bool fallback);  // fallback when missing

void RegisterCoreSteps(Runner &runner);
