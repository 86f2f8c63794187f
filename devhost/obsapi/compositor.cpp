// The output frame of the development host: a software compositor that draws what the
// graphics calls describe into a B, G, R, A frame (opaque), with colour multiply,
// alpha blending, point or linear filtering as the bound sampler says, repeat or
// clamp addressing, the clip rectangle and the box of DrawRect. The render thread
// draws while the UI thread copies the frame to paint the host's window, so every
// operation holds the compositor's lock.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "devhost/obsapi/devhost_frame.h"
#include "devhost/obsapi/graphics_internal.h"

namespace {

// Rasterises sprites and box outlines in software into one fixed-size frame held in memory.
// DevBeginFrame clears it, then sampler and clip settings stay in force for the draws that follow,
// and DevCopyFrame reads the result out. A sprite is limited to the visible pixels, sampled at
// each pixel's centre, multiplied by its colour and blended over what is there, so drawing order
// matters. Texels are premultiplied on fetching and stay so until blended.
const unsigned kFrameWidth = 1920, kFrameHeight = 1080;
const uint32_t kBackdrop = 0xFF303030;  // the empty scene: dark grey
const uint32_t kBoxColor = 0xFFFFA000;  // the extents box: an orange frame, 2 px (0xAARRGGBB)

struct Texel {
    float b, g, r, a;  // premultiplied, 0..1
};

// Repeat keeps the fractional part, also below zero: 1.25 gives 0.25 and -0.25 gives 0.75.
float Wrap(float t, bool repeat) {
    if (repeat) return t - std::floor(t);
    return std::min(std::max(t, 0.0f), 1.0f);
}

int WrapIndex(int i, int n, bool repeat) {
    // The % operator keeps the sign of a negative index, hence the added n: for i = -1 and n = 4,
    // -1 + 4 gives 3, the last texel.
    if (repeat) return ((i % n) + n) % n;
    return std::min(std::max(i, 0), n - 1);
}

// Takes indices already brought into range by WrapIndex; it does no bounds check. The factor k
// scales a colour byte to 0..1 and multiplies it by alpha in one step.
Texel Fetch(const DevTexture &t, int x, int y) {
    const unsigned char *p = &t.bgra[(static_cast<size_t>(y) * t.width + x) * 4];
    const float unit = 1.0f / 255.0f;
    float a = p[3] * unit;
    float k = a * unit;
    return {p[0] * k, p[1] * k, p[2] * k, a};
}

class SoftCompositor : public DevCompositor {
public:
    SoftCompositor() : frame(static_cast<size_t>(kFrameWidth) * kFrameHeight, kBackdrop) {}

    void SetSampler(DevSampler *sampler) override {
        std::lock_guard<std::mutex> hold(lock);
        // The settings are copied, so later draws don't go back to the sampler object. Null
        // selects linear filtering with clamping, because DrawSprite tests hasSampler first.
        bound = sampler ? sampler->info : SamplerInfo{};
        hasSampler = sampler;
    }

    void SetClip(const XRect *rect) override {
        std::lock_guard<std::mutex> hold(lock);
        clipping = rect != nullptr;
        if (rect) clip = *rect;
    }

    void DrawBox(float x, float y, float w, float h) override {
        std::lock_guard<std::mutex> hold(lock);
        int x1 = static_cast<int>(std::lround(x)), y1 = static_cast<int>(std::lround(y));
        int x2 = static_cast<int>(std::lround(x + w)), y2 = static_cast<int>(std::lround(y + h));
        // The border lies inside the rectangle: for x = 10 and w = 100 the side columns are 10,
        // 11, 108 and 109. A box up to 4 pixels wide or high is filled solid.
        for (int py = y1; py < y2; ++py)
            for (int px = x1; px < x2; ++px)
                if (px < x1 + 2 || px >= x2 - 2 || py < y1 + 2 || py >= y2 - 2) Plot(px, py, kBoxColor);
    }

    void DrawSprite(DevTexture *texture, uint32_t color, float x, float y, float x2, float y2, float u, float v,
                    float u2, float v2) override {
        // A zero width or height would divide by zero in the interpolation below.
        if (!texture || !texture->width || !texture->height || x2 == x || y2 == y) return;
        std::lock_guard<std::mutex> hold(lock);
        const bool point = hasSampler && bound.filter == GS_FILTER_POINT;
        const bool repeatU = hasSampler && bound.addressU == GS_ADDRESS_REPEAT;
        const bool repeatV = hasSampler && bound.addressV == GS_ADDRESS_REPEAT;
        const float cb = (color & 0xFF) / 255.0f, cg = ((color >> 8) & 0xFF) / 255.0f;
        const float cr = ((color >> 16) & 0xFF) / 255.0f, ca = ((color >> 24) & 0xFF) / 255.0f;

        // A pixel is drawn when its centre lies in the half-open span: 10.5 to 12.5 covers pixels
        // 10 and 11. Sprites sharing an edge therefore neither overlap nor leave a gap. Min and
        // max allow mirrored sprites, whose x2 is below x.
        int left = static_cast<int>(std::ceil(std::min(x, x2) - 0.5f));
        int right = static_cast<int>(std::ceil(std::max(x, x2) - 0.5f));
        int top = static_cast<int>(std::ceil(std::min(y, y2) - 0.5f));
        int bottom = static_cast<int>(std::ceil(std::max(y, y2) - 0.5f));
        Limit(left, top, right, bottom);
        const float tw = static_cast<float>(texture->width), th = static_cast<float>(texture->height);

        for (int py = top; py < bottom; ++py) {
            // Measured from the sprite's own y rather than from top, so clipping doesn't shift the
            // image and a flipped sprite still maps v to y.
            float tv = v + (py + 0.5f - y) / (y2 - y) * (v2 - v);
            for (int px = left; px < right; ++px) {
                float tu = u + (px + 0.5f - x) / (x2 - x) * (u2 - u);
                Texel s = point ? Point(*texture, tu, tv, repeatU, repeatV, tw, th)
                                : Linear(*texture, tu, tv, repeatU, repeatV, tw, th);
                // Colour channels are multiplied by ca as well, which keeps the texel
                // premultiplied as Blend expects.
                s = {s.b * cb * ca, s.g * cg * ca, s.r * cr * ca, s.a * ca};
                Blend(px, py, s);
            }
        }
    }

    void Begin() {
        std::lock_guard<std::mutex> hold(lock);
        std::fill(frame.begin(), frame.end(), kBackdrop);
        // Only the clip is reset; the bound sampler carries over into the next frame.
        clipping = false;
    }

    // Fills rgba with w * h * 4 bytes, rows packed without padding. An area outside the frame
    // returns false with the buffer untouched.
    bool Copy(unsigned x, unsigned y, unsigned w, unsigned h, unsigned char *rgba) {
        if (x + w > kFrameWidth || y + h > kFrameHeight) return false;
        std::lock_guard<std::mutex> hold(lock);
        for (unsigned row = 0; row < h; ++row)
            for (unsigned col = 0; col < w; ++col) {
                uint32_t p = frame[static_cast<size_t>(y + row) * kFrameWidth + x + col];
                unsigned char *out = rgba + (static_cast<size_t>(row) * w + col) * 4;
                out[0] = (p >> 16) & 0xFF;
                out[1] = (p >> 8) & 0xFF;
                out[2] = p & 0xFF;
                out[3] = 0xFF;
            }
        return true;
    }

private:
    static Texel Point(const DevTexture &t, float tu, float tv, bool ru, bool rv, float tw, float th) {
        tu = Wrap(tu, ru);
        tv = Wrap(tv, rv);
        // A clamped coordinate of 1.0 lands one past the end, for example 64 in a texture 64 wide;
        // WrapIndex brings it back to 63.
        int ix = WrapIndex(static_cast<int>(std::floor(tu * tw)), t.width, ru);
        int iy = WrapIndex(static_cast<int>(std::floor(tv * th)), t.height, rv);
        return Fetch(t, ix, iy);
    }

    static Texel Linear(const DevTexture &t, float tu, float tv, bool ru, bool rv, float tw, float th) {
        // Texel centres sit at half positions, hence the 0.5: tu = 0.5 on a width of 4 gives 1.5,
        // an equal mix of texels 1 and 2.
        float fx = tu * tw - 0.5f, fy = tv * th - 0.5f;
        int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
        float ax = fx - x0, ay = fy - y0;
        // Each neighbour is wrapped separately, so at the left edge x0 = -1 blends with the last
        // texel under repeat and with texel 0 under clamp.
        int xa = WrapIndex(x0, t.width, ru), xb = WrapIndex(x0 + 1, t.width, ru);
        int ya = WrapIndex(y0, t.height, rv), yb = WrapIndex(y0 + 1, t.height, rv);
        // Mixing premultiplied texels keeps the colour of fully transparent ones from bleeding
        // into the edges.
        Texel p = Fetch(t, xa, ya), q = Fetch(t, xb, ya), r = Fetch(t, xa, yb), s = Fetch(t, xb, yb);
        auto mix = [&](float a, float b, float c, float d) {
            return (a * (1 - ax) + b * ax) * (1 - ay) + (c * (1 - ax) + d * ax) * ay;
        };
        return {mix(p.b, q.b, r.b, s.b), mix(p.g, q.g, r.g, s.g), mix(p.r, q.r, r.r, s.r), mix(p.a, q.a, r.a, s.a)};
    }

    // Intersects the area with the frame, then with the clip. The result may be empty, with left
    // at or beyond right; callers must treat that as nothing to draw.
    void Limit(int &left, int &top, int &right, int &bottom) const {
        left = std::max(left, 0);
        top = std::max(top, 0);
        right = std::min(right, static_cast<int>(kFrameWidth));
        bottom = std::min(bottom, static_cast<int>(kFrameHeight));
        if (clipping) {
            left = std::max(left, clip.x);
            top = std::max(top, clip.y);
            right = std::min(right, clip.x + clip.cx);
            bottom = std::min(bottom, clip.y + clip.cy);
        }
    }

    // Overwrites the pixel without blending, and tests each one because DrawBox doesn't limit its
    // loops.
    void Plot(int x, int y, uint32_t color) {
        int l = x, t = y, r = x + 1, b = y + 1;
        Limit(l, t, r, b);
        if (l < r && t < b) frame[static_cast<size_t>(y) * kFrameWidth + x] = color;
    }

    // Source over an opaque frame; the source is premultiplied.
    void Blend(int x, int y, const Texel &s) {
        uint32_t &d = frame[static_cast<size_t>(y) * kFrameWidth + x];
        auto channel = [&](int shift, float src) {
            // For example, premultiplied red 0.5 with alpha 0.5 over 0x30 gives 127.5 + 24 =
            // 151.5, stored as 152. The position must already be inside the frame.
            float out = src * 255.0f + static_cast<float>((d >> shift) & 0xFF) * (1.0f - s.a);
            return static_cast<uint32_t>(std::min(std::max(out, 0.0f), 255.0f) + 0.5f) << shift;
        };
        d = 0xFF000000u | channel(16, s.r) | channel(8, s.g) | channel(0, s.b);
    }

    // Not recursive: the public operations take it, and the private helpers rely on their caller
    // holding it.
    std::mutex lock;
    std::vector<uint32_t> frame;  // 0xAARRGGBB, rows top down
    SamplerInfo bound{};
    bool hasSampler = false;
    bool clipping = false;
    XRect clip{};
};

SoftCompositor compositor;

}  // namespace

DevCompositor &Compositor() { return compositor; }

void DevBeginFrame() { compositor.Begin(); }

unsigned DevFrameWidth() { return kFrameWidth; }
unsigned DevFrameHeight() { return kFrameHeight; }

bool DevCopyFrame(unsigned x, unsigned y, unsigned width, unsigned height, unsigned char *rgba) {
    return rgba && compositor.Copy(x, y, width, height, rgba);
}
