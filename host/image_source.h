// Base class of every source the host draws in a scene. The slot order of the virtual
// operations is the host's; sources override what they need.
#pragma once

#include "host/host_export.h"
#include "host/text.h"
#include "host/vector.h"

class ImageSource {
public:
    virtual ~ImageSource() {}

    virtual void PrepareFrame() {}
    virtual void Tick(float seconds) { (void)seconds; }
    virtual void Render(const Vect2 &pos, const Vect2 &size) = 0;
    virtual Vect2 GetSize() const = 0;
    virtual void ReloadSettings() {}

    virtual void BeginScene() {}
    virtual void EndScene() {}
    virtual void GlobalSourceLeaveScene() {}
    virtual void GlobalSourceEnterScene() {}

    virtual void SetFloat(CTSTR name, float value) {
        (void)name;
        (void)value;
    }
    virtual void SetInt(CTSTR name, int value) {
        (void)name;
        (void)value;
    }
    virtual void SetString(CTSTR name, CTSTR value) {
        (void)name;
        (void)value;
    }
    virtual void SetVector(CTSTR name, const Vect &value) {
        (void)name;
        (void)value;
    }
    virtual void SetVector2(CTSTR name, const Vect2 &value) {
        (void)name;
        (void)value;
    }
    virtual void SetVector4(CTSTR name, const Vect4 &value) {
        (void)name;
        (void)value;
    }
    virtual void SetMatrix(CTSTR name, const Matrix &value) {
        (void)name;
        (void)value;
    }

    virtual bool GetFloat(CTSTR, float &) const { return false; }
    virtual bool GetInt(CTSTR, int &) const { return false; }
    virtual bool GetString(CTSTR, String &) const { return false; }
    virtual bool GetVector(CTSTR, Vect &) const { return false; }
    virtual bool GetVector2(CTSTR, Vect2 &) const { return false; }
    virtual bool GetVector4(CTSTR, Vect4 &) const { return false; }
    virtual bool GetMatrix(CTSTR, Matrix &) const { return false; }
};
