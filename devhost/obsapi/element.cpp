// Settings elements of the development host: a tree of named elements whose named
// values (int, float, string) match names without regard to case; kept as JSON.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "devhost/obsapi/devhost_api.h"
#include "devhost/obsapi/element_log.h"
#include "win32/utf.h"

namespace {

// Implements the XElement methods on a tree of nodes, each with a list of typed values and a list
// of children it owns. Setters find or add a value through Slot and then report to the write log;
// getters search with Find and fall back to the caller's default. JSON loading goes through the
// same setters, so loaded values are logged too, while saving reads the lists directly. The lock
// is recursive because loading holds it across setters that take it again.
struct Value {
    enum Kind { Int, Float, Text } kind;
    std::wstring name;
    int i = 0;
    float f = 0.0f;
    std::wstring s;
};

bool SameName(const std::wstring &a, CTSTR b) { return scmpi(a.c_str(), b) == 0; }

class Element : public XElement {
public:
    explicit Element(CTSTR name_) : name(name_ ? name_ : L"") {}

    std::wstring name;
    std::vector<Value> values;
    // Owned by pointer, so an element handed out by CreateElement keeps its address as more
    // children are added.
    std::vector<std::unique_ptr<Element>> children;

    const Value *Find(CTSTR key) const {
        for (const Value &v : values)
            if (SameName(v.name, key)) return &v;
        return nullptr;
    }

    // A new value starts as the int 0, and the setter gives it its kind right after. The reference
    // points into the vector and lasts only until another value is added.
    Value &Slot(CTSTR key) {
        for (Value &v : values)
            if (SameName(v.name, key)) return v;
        values.push_back(Value{Value::Int, key, 0, 0.0f, {}});
        return values.back();
    }

    Element *Child(CTSTR key) const {
        for (const auto &child : children)
            if (SameName(child->name, key)) return child.get();
        return nullptr;
    }
};

// Elements are shared between the runner, the dialog and the sources' threads.
std::recursive_mutex elementLock;

// The cast rests on the object being an Element, which is what both DevCreateRootElement and
// CreateElement make.
Element *Self(XElement *e) { return static_cast<Element *>(e); }
const Element *Self(const XElement *e) { return static_cast<const Element *>(e); }

// Keys arrive in sorted order, as nlohmann::json keeps its objects, not in document order. A null
// or an array ends the load with an exception.
void LoadJson(Element &element, const nlohmann::json &object) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        std::wstring key = Utf8ToWide(it.key());
        const nlohmann::json &v = it.value();
        if (v.is_object()) {
            Element *child = Self(element.CreateElement(key.c_str()));
            LoadJson(*child, v);
        } else if (v.is_boolean()) {
            element.SetInt(key.c_str(), v.get<bool>() ? 1 : 0);
        } else if (v.is_number_integer()) {
            element.SetInt(key.c_str(), static_cast<int>(v.get<long long>()));
        } else if (v.is_number_float()) {
            element.SetFloat(key.c_str(), v.get<float>());
        } else if (v.is_string()) {
            element.SetString(key.c_str(), Utf8ToWide(v.get<std::string>()).c_str());
        } else {
            throw std::runtime_error("value \"" + it.key() +
                                     "\" is neither a number, a string, a boolean nor an object");
        }
    }
}

// Values come out in the order they were first set, followed by the children. A float is widened
// exactly, so 0.1f is written as 0.10000000149011612.
nlohmann::ordered_json SaveJson(const Element &element) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const Value &v : element.values) {
        std::string key = WideToUtf8(v.name);
        if (v.kind == Value::Int)
            object[key] = v.i;
        else if (v.kind == Value::Float)
            object[key] = static_cast<double>(v.f);
        else
            object[key] = WideToUtf8(v.s);
    }
    for (const auto &child : element.children) object[WideToUtf8(child->name)] = SaveJson(*child);
    return object;
}

}  // namespace

CTSTR XElement::GetName() const { return Self(this)->name.c_str(); }

XElement *XElement::GetElement(CTSTR name) {
    std::lock_guard<std::recursive_mutex> hold(elementLock);
    return Self(this)->Child(name);
}

// Appends even when a child of that name exists; GetElement then still returns the first one.
XElement *XElement::CreateElement(CTSTR name) {
    std::lock_guard<std::recursive_mutex> hold(elementLock);
    Self(this)->children.push_back(std::make_unique<Element>(name));
    return Self(this)->children.back().get();
}

// A string is not parsed but yields the default; a float loses its fraction, so 2.9 gives 2 and
// -2.9 gives -2.
int XElement::GetInt(CTSTR name, int def) const {
    std::lock_guard<std::recursive_mutex> hold(elementLock);
    const Value *v = Self(this)->Find(name);
    if (!v || v->kind == Value::Text) return def;
    return v->kind == Value::Int ? v->i : static_cast<int>(v->f);
}

float XElement::GetFloat(CTSTR name, float def) const {
    std::lock_guard<std::recursive_mutex> hold(elementLock);
    const Value *v = Self(this)->Find(name);
    if (!v || v->kind == Value::Text) return def;
    return v->kind == Value::Float ? v->f : static_cast<float>(v->i);
}

// The result points into the stored value, so copy it before the next write to this element, which
// may replace the string or move the list. Numbers are not turned into text; they yield the
// default.
CTSTR XElement::GetString(CTSTR name, CTSTR def) const {
    std::lock_guard<std::recursive_mutex> hold(elementLock);
    const Value *v = Self(this)->Find(name);
    if (!v || v->kind != Value::Text) return def;
    return v->s.c_str();
}

void XElement::SetInt(CTSTR name, int value) {
    std::lock_guard<std::recursive_mutex> hold(elementLock);
    Value &v = Self(this)->Slot(name);
    // Only the kind and its matching field change; the other fields keep old contents, which is
    // why the getters test the kind first.
    v.kind = Value::Int;
    v.i = value;
    LogElementWrite(Self(this)->name.c_str(), name, value);
}

void XElement::SetFloat(CTSTR name, float value) {
    std::lock_guard<std::recursive_mutex> hold(elementLock);
    Value &v = Self(this)->Slot(name);
    v.kind = Value::Float;
    v.f = value;
    LogElementWrite(Self(this)->name.c_str(), name, static_cast<double>(value));
}

void XElement::SetString(CTSTR name, CTSTR value) {
    std::lock_guard<std::recursive_mutex> hold(elementLock);
    Value &v = Self(this)->Slot(name);
    v.kind = Value::Text;
    v.s = value ? value : L"";
    LogElementWrite(Self(this)->name.c_str(), name, WideToUtf8(v.s));
}

XElement *DevCreateRootElement(CTSTR name) { return new Element(name); }
// Frees the whole tree below the root. A child belongs to its parent and must not be passed here,
// or it would be deleted twice.
void DevDestroyRootElement(XElement *root) { delete Self(root); }

// Parsing comes before any change, so malformed text leaves the element as it was, whereas an
// unsupported value found later keeps what was set before it.
bool DevLoadElementJson(XElement *element, const char *json, char *error, size_t errorSize) {
    try {
        nlohmann::json document = nlohmann::json::parse(json);
        if (!document.is_object()) throw std::runtime_error("not a JSON object");
        std::lock_guard<std::recursive_mutex> hold(elementLock);
        LoadJson(*Self(element), document);
        return true;
    } catch (const std::exception &e) {
        if (error && errorSize) snprintf(error, errorSize, "%s", e.what());
        return false;
    }
}

size_t DevSaveElementJson(XElement *element, char *buffer, size_t bufferSize) {
    std::string text;
    {
        std::lock_guard<std::recursive_mutex> hold(elementLock);
        text = SaveJson(*Self(element)).dump();
    }
    if (buffer && bufferSize) snprintf(buffer, bufferSize, "%s", text.c_str());
    // The full length even when the text was cut: {"a":1} returns 7 and needs a buffer of 8.
    return text.size();
}
