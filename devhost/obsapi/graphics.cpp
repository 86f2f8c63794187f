// The graphics system of the development host: textures keep their pixels, samplers
// keep their descriptions, and every call is counted and traced.
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "devhost/obsapi/devhost_api.h"
#include "devhost/obsapi/devhost_frame.h"
#include "devhost/obsapi/graphics_internal.h"
#include "devhost/obsapi/trace.h"

namespace {

// Raised outside textureLock and read by DevGraphicsCallCount without a lock, so the counter has
// to be atomic by itself.
std::atomic<unsigned long long> callCount{0};
// Textures and samplers draw from this one counter, so an id names one object of either kind and
// texture ids can have gaps. Starting at 1 leaves 0 free to mean "no texture" in DevTextureId and
// lastTextureId.
std::atomic<int> nextId{1};

// Live textures by id, so that the runner can write a source's texture as a picture.
std::mutex textureLock;
// The pointers are not owned: the DevTexture constructor adds an entry and the destructor takes it
// out. Guarded by textureLock, as is lastTextureId.
std::map<int, DevTexture *> liveTextures;
// Not reset when a texture is deleted, so it can hold an id that liveTextures no longer has.
int lastTextureId = 0;

}  // namespace

// Without pixels the buffer stays zeroed, which is transparent black. Given pixels must be tightly
// packed, w * 4 bytes to a row, since they are copied as one block. The texture enters the map
// last, so a lookup by id finds a filled buffer.
DevTexture::DevTexture(unsigned w, unsigned h, const void *pixels)
    : width(w), height(h), id(nextId++), bgra(static_cast<size_t>(w) * h * 4) {
    if (pixels) memcpy(bgra.data(), pixels, bgra.size());
    std::lock_guard<std::mutex> hold(textureLock);
    liveTextures[id] = this;
    lastTextureId = id;
}

// The inner block gives up textureLock before Trace takes the trace's own lock, so the two are not
// held together here. The entry goes before the members are destroyed, which keeps a lookup from
// reaching a dying texture.
DevTexture::~DevTexture() {
    {
        std::lock_guard<std::mutex> hold(textureLock);
        liveTextures.erase(id);
    }
    ++callCount;
    Trace({{"op", "DeleteTexture"}, {"texture", id}});
}

// The call is counted and traced first, so an upload that changes nothing still shows in the
// trace.
void DevTexture::UploadPixels(const void *pixels, GSImageFormat format, unsigned pitch) {
    ++callCount;
    Trace(
        {{"op", "UploadPixels"}, {"texture", id}, {"cx", width}, {"cy", height}, {"format", format}, {"pitch", pitch}});
    // Another format or null pixels leave the old contents in place.
    if (format != GS_IMAGEFORMAT_BGRA || !pixels) return;
    const auto *rows = static_cast<const unsigned char *>(pixels);
    // Rows are copied one by one because the source pitch may exceed the packed row. With width
    // 100 and pitch 512, each row copies 400 bytes and skips 112.
    for (unsigned y = 0; y < height; ++y)
        memcpy(&bgra[y * width * 4], rows + static_cast<size_t>(y) * pitch, width * 4);
}

DevSampler::DevSampler(const SamplerInfo &info_) : info(info_), id(nextId++) {}

DevSampler::~DevSampler() {
    ++callCount;
    Trace({{"op", "DeleteSampler"}, {"sampler", id}});
}

namespace {

// The static_cast does no check, so the argument must be null or a DevTexture. Null stays null
// through the cast and becomes JSON null.
nlohmann::ordered_json IdOf(Texture *texture) {
    auto *t = static_cast<DevTexture *>(texture);
    return t ? nlohmann::ordered_json(t->id) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json IdOf(SamplerState *sampler) {
    auto *s = static_cast<DevSampler *>(sampler);
    return s ? nlohmann::ordered_json(s->id) : nlohmann::ordered_json(nullptr);
}

// Carries no state: shaders serve only as pointers to hand out, and the load calls ignore what
// they are given.
class DevShader : public Shader {};

class DevGraphics : public GraphicsSystem {
public:
    // Only GS_BGRA with a nonzero width and height makes a texture; anything else returns null and
    // is traced with a null texture. The mipmap and static flags have no effect. The caller owns
    // the result.
    Texture *CreateTexture(unsigned width, unsigned height, GSColorFormat format, const void *pixels, bool buildMipMaps,
                           bool isStatic) override {
        ++callCount;
        DevTexture *texture = nullptr;
        if (format == GS_BGRA && width && height) texture = new DevTexture(width, height, pixels);
        Trace({{"op", "CreateTexture"}, {"cx", width}, {"cy", height}, {"format", format}, {"texture", IdOf(texture)}});
        return texture;
    }

    SamplerState *CreateSampler(const SamplerInfo &info) override {
        ++callCount;
        auto *sampler = new DevSampler(info);
        // The description is traced as its first twelve 32-bit words, so SamplerInfo must be at
        // least 48 bytes long. A field appears as raw bits, not as a formatted value.
        uint32_t words[12];
        memcpy(words, &info, sizeof words);
        Trace({{"op", "CreateSampler"}, {"words", std::vector<uint32_t>(words, words + 12)}, {"sampler", sampler->id}});
        return sampler;
    }

    void LoadSampler(SamplerState *sampler, unsigned index) override {
        ++callCount;
        Trace({{"op", "LoadSampler"}, {"sampler", IdOf(sampler)}, {"index", index}});
        // Samplers for other indexes are traced but don't reach the compositor.
        if (index == 0) Compositor().SetSampler(static_cast<DevSampler *>(sampler));
    }

    Shader *GetCurrentShaderA() override {
        ++callCount;
        Trace({{"op", "GetCurrentShaderA"}});
        // Points to a member of this object, so the caller must not delete it.
        return &shaderA;
    }
    Shader *GetCurrentShaderB() override {
        ++callCount;
        Trace({{"op", "GetCurrentShaderB"}});
        return &shaderB;
    }
    void LoadShaderA(Shader *) override {
        ++callCount;
        Trace({{"op", "LoadShaderA"}});
    }
    void LoadShaderB(Shader *) override {
        ++callCount;
        Trace({{"op", "LoadShaderB"}});
    }

    void DrawRect(const Vect2 &pos, const Vect2 &size) override {
        ++callCount;
        Trace({{"op", "DrawRect"}, {"x", pos.x}, {"y", pos.y}, {"w", size.x}, {"h", size.y}});
        Compositor().DrawBox(pos.x, pos.y, size.x, size.y);
    }

    void SetClipRect(const XRect *rect) override {
        ++callCount;
        // A null rect is traced as JSON null and passed on to the compositor as null.
        nlohmann::ordered_json r = nullptr;
        if (rect) r = {rect->x, rect->y, rect->cx, rect->cy};
        Trace({{"op", "SetClipRect"}, {"rect", r}});
        Compositor().SetClip(rect);
    }

    void DrawSpriteRegion(Texture *texture, uint32_t color, float x, float y, float x2, float y2, float u, float v,
                          float u2, float v2) override {
        ++callCount;
        Trace({{"op", "DrawSpriteRegion"},
               {"texture", IdOf(texture)},
               {"color", color},
               {"x1", x},
               {"y1", y},
               {"x2", x2},
               {"y2", y2},
               {"u1", u},
               {"v1", v},
               {"u2", u2},
               {"v2", v2}});
        Compositor().DrawSprite(static_cast<DevTexture *>(texture), color, x, y, x2, y2, u, v, u2, v2);
    }

protected:
    // Doesn't raise callCount, because GraphicsSystem::DrawSprite has done so before it calls
    // this. Texture coordinates 0 to 1 span the whole texture.
    void DrawWholeSprite(Texture *texture, uint32_t color, float x, float y, float x2, float y2) override {
        Trace({{"op", "DrawSprite"},
               {"texture", IdOf(texture)},
               {"color", color},
               {"x1", x},
               {"y1", y},
               {"x2", x2},
               {"y2", y2}});
        Compositor().DrawSprite(static_cast<DevTexture *>(texture), color, x, y, x2, y2, 0.0f, 0.0f, 1.0f, 1.0f);
    }

private:
    DevShader shaderA, shaderB;
};

DevGraphics devGraphics;

}  // namespace

GraphicsSystem *GS = &devGraphics;

// The public, non-virtual way in: it counts the call, then hands over to the virtual
// DrawWholeSprite, which traces and draws.
void GraphicsSystem::DrawSprite(Texture *texture, uint32_t color, float x, float y, float x2, float y2) {
    ++callCount;
    DrawWholeSprite(texture, color, x, y, x2, y2);
}

unsigned long long DevGraphicsCallCount() { return callCount; }

// Here the cast is checked, so null or a texture of another class gives false and leaves *out
// alone. The pixel pointer leads into the texture's own buffer: it lasts as long as the texture
// and shows later uploads.
bool DevGetTexturePixels(Texture *texture, DevTexturePixels *out) {
    auto *t = dynamic_cast<DevTexture *>(texture);
    if (!t || !out) return false;
    *out = DevTexturePixels{t->width, t->height, t->bgra.data()};
    return true;
}

int DevTextureId(Texture *texture) {
    auto *t = dynamic_cast<DevTexture *>(texture);
    return t ? t->id : 0;
}

int DevLastCreatedTextureId() {
    std::lock_guard<std::mutex> hold(textureLock);
    return lastTextureId;
}

// The lock covers the lookup only. The caller must keep the texture alive while it reads through
// the pointer.
bool DevGetTexturePixelsById(int id, DevTexturePixels *out) {
    std::lock_guard<std::mutex> hold(textureLock);
    auto it = liveTextures.find(id);
    if (it == liveTextures.end() || !out) return false;
    *out = DevTexturePixels{it->second->width, it->second->height, it->second->bgra.data()};
    return true;
}
