// Inside the development host's graphics system: its textures and samplers, and the
// compositor that draws sprites into the output frame.
#pragma once

#include <vector>

#include "host/graphics.h"

class DevTexture : public Texture {
public:
    DevTexture(unsigned width, unsigned height, const void *pixels);
    ~DevTexture() override;
    void UploadPixels(const void *pixels, GSImageFormat format, unsigned pitch) override;
    unsigned Width() const override { return width; }
    unsigned Height() const override { return height; }

    const unsigned width, height;
    const int id;
    std::vector<unsigned char> bgra;  // B, G, R, A; rows top down; not premultiplied
};

class DevSampler : public SamplerState {
public:
    explicit DevSampler(const SamplerInfo &info);
    ~DevSampler() override;

    const SamplerInfo info;
    const int id;
};

// Draws into the output frame what the graphics calls describe.
class DevCompositor {
public:
    virtual ~DevCompositor() {}
    virtual void SetSampler(DevSampler *sampler) = 0;  // sampler index 0; null unbinds
    virtual void SetClip(const XRect *rect) = 0;
    virtual void DrawBox(float x, float y, float w, float h) = 0;
    virtual void DrawSprite(DevTexture *texture, uint32_t color, float x, float y, float x2, float y2, float u, float v,
                            float u2, float v2) = 0;
};

DevCompositor &Compositor();
