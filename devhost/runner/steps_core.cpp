// The core steps: make, change, size and delete sources, and the allocator switches.
#include "devhost/runner/runner.h"
#include "win32/utf.h"

namespace {

// The steps and the closing line of main share this shape, so their numbers can be compared
// directly.
Json AllocatorEvent(const char *op) {
    AllocatorStats stats = DevGetAllocatorStats();
    return {{"op", op}, {"live", stats.liveBlocks}, {"bytes", stats.liveBytes}, {"peak", stats.peakBytes}};
}

// The caller must have checked that the member exists, because indexing a const JSON object with a
// missing key is undefined. [100, 50.5] gives Vect2(100, 50.5).
Vect2 PairMember(const Json &step, const char *name) {
    const Json &v = step[name];
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
        throw ScenarioError(std::string("\"") + name + "\" must be a pair of numbers");
    return Vect2(v[0].get<float>(), v[1].get<float>());
}

// Makes the element, fills its "data" child from the step and hands that child to the class's
// create function. The item joins the runner's list only when a source came out.
void Create(Runner &runner, const Json &step) {
    std::string name = TextMember(step, "name");
    std::string className = TextMember(step, "class");
    // Names must be unique because FindItem returns the first match.
    for (auto &item : runner.items)
        if (item->name == name) throw ScenarioError("a source named \"" + name + "\" exists already");
    const DevSourceClass *sourceClass = DevFindSourceClass(Utf8ToWide(className).c_str());
    if (!sourceClass) throw ScenarioError("no source class \"" + className + "\" is registered");

    auto item = std::make_unique<Item>();
    item->name = name;
    item->className = className;
    // Every member is checked before the element exists, so no error path leaves it behind.
    if (step.contains("pos")) item->pos = PairMember(step, "pos");
    if (step.contains("size")) {
        item->size = PairMember(step, "size");
        item->hasSize = true;
    }
    if (step.contains("data") && !step["data"].is_object()) throw ScenarioError("\"data\" must be an object");
    item->element = DevCreateRootElement(Utf8ToWide(name).c_str());
    XElement *data = item->element->CreateElement(L"data");
    if (step.contains("data")) {
        char error[256] = "";
        if (!DevLoadElementJson(data, step["data"].dump().c_str(), error, sizeof error)) {
            // Item does not free its element, so it has to be destroyed by hand before the throw.
            DevDestroyRootElement(item->element);
            throw ScenarioError(std::string("\"data\": ") + error);
        }
    }

    Json event = {{"op", "create"}, {"source", name}};
    // A failing create function is a result to trace, not a scenario error: the event gets "ok"
    // false and the next step runs.
    try {
        item->source = sourceClass->create(data);
    } catch (const std::exception &e) {
        event["error"] = e.what();
    } catch (...) {
        event["error"] = "exception";
    }
    event["ok"] = item->source != nullptr;
    runner.Trace(event);
    // This item never reaches runner.items, so DestroyItem would not see it and the element is
    // released here.
    if (!item->source) {
        DevDestroyRootElement(item->element);
        return;
    }
    DevAddSceneItem(Utf8ToWide(name).c_str(), item->element, item->source);
    runner.items.push_back(std::move(item));
}

// The op decides which type "value" must have; a wrong type throws before the source is called.
// What is neither setInt nor setFloat is set as text.
void SetValue(Runner &runner, const Json &step, const char *op) {
    Item &item = runner.FindItem(step);
    std::wstring key = Utf8ToWide(TextMember(step, "key"));
    std::string kind = op;
    if (kind == "setInt")
        item.source->SetInt(key.c_str(), IntMember(step, "value"));
    else if (kind == "setFloat")
        item.source->SetFloat(key.c_str(), static_cast<float>(NumberMember(step, "value")));
    else
        item.source->SetString(key.c_str(), Utf8ToWide(TextMember(step, "value")).c_str());
}

void Destroy(Runner &runner, const Json &step) {
    Item &item = runner.FindItem(step);
    // Must come before the erase, since dropping an Item does not delete its source or element.
    runner.DestroyItem(item);
    for (auto it = runner.items.begin(); it != runner.items.end(); ++it) {
        if (it->get() == &item) {
            runner.items.erase(it);
            break;
        }
    }
    // The name is taken from the step because `item` refers to freed memory once it is erased.
    runner.Trace({{"op", "destroy"}, {"source", step["source"]}});
}

}  // namespace

// Gives main the closing event after the Runner is gone.
Json AllocatorTrace() { return AllocatorEvent("allocator"); }

void RegisterCoreSteps(Runner &runner) {
    runner.AddStep("create", Create);
    for (const char *op : {"setInt", "setFloat", "setString"})
        runner.AddStep(op, [op](Runner &r, const Json &step) { SetValue(r, step, op); });
    runner.AddStep("reload", [](Runner &r, const Json &step) { r.FindItem(step).source->ReloadSettings(); });
    // Asks the source itself for its size; the "size" member given to create is not used here.
    runner.AddStep("size", [](Runner &r, const Json &step) {
        Item &item = r.FindItem(step);
        Vect2 size = item.source->GetSize();
        r.Trace({{"op", "GetSize"}, {"source", item.name}, {"cx", size.x}, {"cy", size.y}});
    });
    runner.AddStep("destroy", Destroy);
    runner.AddStep("failAlloc", [](Runner &, const Json &step) { DevFailAllocationAfter(IntMember(step, "after")); });
    runner.AddStep("allocator", [](Runner &r, const Json &) { r.Trace(AllocatorEvent("allocator")); });
}
