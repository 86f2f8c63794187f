// The host's graphics system as sources use it: textures, samplers, shaders and sprites.
#pragma once

#include <cstdint>

#include "host/host_export.h"
#include "host/vector.h"

// Pixel layout codes. Creation and upload name the same layout (4 bytes a pixel:
// blue, green, red, alpha) with different codes.
enum GSColorFormat { GS_BGRA = 6 };
enum GSImageFormat { GS_IMAGEFORMAT_BGRA = 9 };

enum GSSampleFilter : uint32_t { GS_FILTER_DEFAULT = 0, GS_FILTER_POINT = 1 };
enum GSAddressMode : uint32_t { GS_ADDRESS_DEFAULT = 0, GS_ADDRESS_REPEAT = 1 };

// Sampler description: twelve 32-bit words.
struct SamplerInfo {
    uint32_t filter;          // word 0
    uint32_t addressU;        // word 1
    uint32_t addressV;        // word 2
    uint32_t addressW;        // word 3
    uint32_t maxAnisotropy;   // word 4
    uint32_t borderColor[4];  // words 5-8
    uint32_t reserved[3];     // words 9-11
};
static_assert(sizeof(SamplerInfo) == 48, "a sampler description is twelve words");

class Texture {
public:
    virtual ~Texture() {}
    // Replaces the pixels; the data is copied during the call.
    virtual void UploadPixels(const void *pixels, GSImageFormat format, unsigned pitch) = 0;
    virtual unsigned Width() const = 0;
    virtual unsigned Height() const = 0;
};

class SamplerState {
public:
    virtual ~SamplerState() {}
};

class Shader {
public:
    virtual ~Shader() {}
};

class GraphicsSystem {
public:
    virtual ~GraphicsSystem() {}

    // Copies `pixels` during the call; null when no texture can be made.
    virtual Texture *CreateTexture(unsigned width, unsigned height, GSColorFormat format, const void *pixels,
                                   bool buildMipMaps, bool isStatic) = 0;
    virtual SamplerState *CreateSampler(const SamplerInfo &info) = 0;
    virtual void LoadSampler(SamplerState *sampler, unsigned index) = 0;

    virtual Shader *GetCurrentShaderA() = 0;
    virtual Shader *GetCurrentShaderB() = 0;
    virtual void LoadShaderA(Shader *shader) = 0;
    virtual void LoadShaderB(Shader *shader) = 0;

    virtual void DrawRect(const Vect2 &pos, const Vect2 &size) = 0;
    // Null switches clipping off.
    virtual void SetClipRect(const XRect *rect) = 0;
    virtual void DrawSpriteRegion(Texture *texture, uint32_t color, float x, float y, float x2, float y2, float u,
                                  float v, float u2, float v2) = 0;

    // Draws the whole texture into the rectangle (x, y)-(x2, y2).
    OBSAPI void DrawSprite(Texture *texture, uint32_t color, float x, float y, float x2, float y2);

protected:
    // The host's own sprite path behind DrawSprite.
    virtual void DrawWholeSprite(Texture *texture, uint32_t color, float x, float y, float x2, float y2) = 0;
};

OBSAPI extern GraphicsSystem *GS;
