// The host's settings element: a named node with named values and child elements.
// Names of values and children match without regard to case.
#pragma once

#include "host/host_export.h"

class OBSAPI XElement {
public:
    CTSTR GetName() const;

    XElement *GetElement(CTSTR name);
    XElement *CreateElement(CTSTR name);

    int GetInt(CTSTR name, int def = 0) const;
    float GetFloat(CTSTR name, float def = 0.0f) const;
    // The stored text (valid until the value changes), or `def` when missing.
    CTSTR GetString(CTSTR name, CTSTR def = nullptr) const;

    void SetInt(CTSTR name, int value);
    void SetFloat(CTSTR name, float value);
    void SetString(CTSTR name, CTSTR value);

protected:
    XElement() = default;
    ~XElement() = default;
    XElement(const XElement &) = delete;
    XElement &operator=(const XElement &) = delete;
};
