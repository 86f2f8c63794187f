// The output frame of the development host. Drawing comes with the frame loop.
#include "devhost/obsapi/graphics_internal.h"

namespace {

class NullCompositor : public DevCompositor {
public:
    void SetSampler(DevSampler *) override {}
    void SetClip(const XRect *) override {}
    void DrawBox(float, float, float, float) override {}
    void DrawSprite(DevTexture *, uint32_t, float, float, float, float, float, float, float, float) override {}
};

NullCompositor compositor;

}  // namespace

DevCompositor &Compositor() { return compositor; }
