// The frame operations against a recording graphics system: the rebuild only when
// something changed, scrolling, the extents box, the clip, the samplers and the sprite.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "vandrel/source/render_test_support.h"

namespace {

// Keeps the size it was made with and counts uploads instead of storing pixels, so a test can tell
// new pixels drawn into the same texture from a replaced texture.
class FakeTexture : public Texture {
public:
    FakeTexture(unsigned w, unsigned h) : w_(w), h_(h) {}
    void UploadPixels(const void *, GSImageFormat, unsigned) override { ++uploads; }
    unsigned Width() const override { return w_; }
    unsigned Height() const override { return h_; }
    unsigned w_, h_;
    int uploads = 0;
};

// Keeps the description it was made from, which is what Name later reads to tell one sampler from
// another.
class FakeSampler : public SamplerState {
public:
    explicit FakeSampler(const SamplerInfo &i) : info(i) {}
    SamplerInfo info;
};

// Records every call as a line of text, e.g. "LoadSampler point 0".
class RecordingGraphics : public GraphicsSystem {
public:
    // Pixels handed over at creation are ignored and do not count as an upload, so making a
    // texture shows as a recorded line and refilling one shows in its uploads.
    Texture *CreateTexture(unsigned w, unsigned h, GSColorFormat format, const void *, bool, bool) override {
        Add("CreateTexture " + std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(format));
        return new FakeTexture(w, h);
    }
    SamplerState *CreateSampler(const SamplerInfo &info) override {
        auto *s = new FakeSampler(info);
        Add(std::string("CreateSampler ") + Name(s));
        return s;
    }
    void LoadSampler(SamplerState *s, unsigned index) override {
        Add(std::string("LoadSampler ") + Name(s) + " " + std::to_string(index));
    }
    // Hands out the address of a member, so that LoadShaderA can check that exactly this shader
    // comes back after the extents box. A wrong one, such as the two shaders swapped, is recorded
    // as "?".
    Shader *GetCurrentShaderA() override {
        Add("GetCurrentShaderA");
        return &a;
    }
    Shader *GetCurrentShaderB() override {
        Add("GetCurrentShaderB");
        return &b;
    }
    void LoadShaderA(Shader *s) override { Add(s == &a ? "LoadShaderA a" : "LoadShaderA ?"); }
    void LoadShaderB(Shader *s) override { Add(s == &b ? "LoadShaderB b" : "LoadShaderB ?"); }
    void DrawRect(const Vect2 &p, const Vect2 &s) override { Add("DrawRect " + Box(p.x, p.y, s.x, s.y)); }
    // A null rectangle lifts the clip and is recorded as "none".
    void SetClipRect(const XRect *r) override {
        Add(r ? "SetClipRect " + Box(r->x, r->y, r->cx, r->cy) : std::string("SetClipRect none"));
    }
    void DrawSpriteRegion(Texture *, uint32_t color, float x, float y, float x2, float y2, float u, float v, float u2,
                          float v2) override {
        Add("DrawSpriteRegion " + Hex(color) + " " + Box(x, y, x2, y2) + " uv " + Box(u, v, u2, v2));
    }

    std::vector<std::string> calls;
    Shader a, b;

protected:
    void DrawWholeSprite(Texture *, uint32_t color, float x, float y, float x2, float y2) override {
        Add("DrawSprite " + Hex(color) + " " + Box(x, y, x2, y2));
    }

private:
    void Add(std::string call) { calls.push_back(std::move(call)); }
    // Recognises a sampler by the raw words of its SamplerInfo: word 0 is the filter, 1 and 2 the
    // address modes, 4 the anisotropy. This ties the tests to the field order and needs a
    // SamplerInfo of at least 48 bytes. The cast holds only for samplers made by this class's
    // CreateSampler.
    static std::string Name(SamplerState *s) {
        if (!s) return "none";
        const SamplerInfo &i = static_cast<FakeSampler *>(s)->info;
        uint32_t words[12];
        memcpy(words, &i, sizeof words);
        if (words[0] == 1 && words[4] == 16 && words[1] == 0 && words[2] == 0) return "point";
        if (words[0] == 0 && words[1] == 1 && words[2] == 1) return "scroll";
        return "other";
    }
    static std::string Hex(uint32_t v) {
        char t[16];
        snprintf(t, sizeof t, "%08X", v);
        return t;
    }
    // %g prints six significant digits, so 10.7f reads "10.7" and whole floats read like integers.
    // The expected strings rely on this.
    template <class T>
    static std::string Box(T x, T y, T z, T w) {
        char t[96];
        snprintf(t, sizeof t, "%g,%g,%g,%g", double(x), double(y), double(z), double(w));
        return t;
    }
};

// Puts the recording graphics in place of the host's for one test.
class FrameTest : public ::testing::Test {
protected:
    // Runs before the test body makes its source, so what the source creates through GS comes from
    // the fake. The source, a local of the body, is gone before TearDown puts the host's graphics
    // back.
    void SetUp() override {
        saved = GS;
        GS = &fake;
    }
    void TearDown() override { GS = saved; }

    // A source with a texture of the given size in place, so that no rebuild runs.
    void GiveTexture(TestSource &s, int cx, int cy) {
        // Lets any pending rebuild happen first; otherwise the next PrepareFrame would replace the
        // texture put in here.
        s->PrepareFrame();
        delete s->texture;
        // Made directly rather than through CreateTexture; the clear below also drops what the
        // rebuild recorded, so a test starts from an empty list.
        s->texture = new FakeTexture(cx, cy);
        s->textureSize.cx = cx;
        s->textureSize.cy = cy;
        fake.calls.clear();
    }
    // Runs one whole frame and returns only its calls. Tick comes before Render, so the drawn
    // offset and extents box already include this frame's seconds.
    std::vector<std::string> Frame(TestSource &s, float seconds, Vect2 pos, Vect2 size) {
        fake.calls.clear();
        s->PrepareFrame();
        s->Tick(seconds);
        s->Render(pos, size);
        return fake.calls;
    }

    RecordingGraphics fake;
    GraphicsSystem *saved = nullptr;
};

using Calls = std::vector<std::string>;

// The texture is 256 pixels on both sides, so speed 64 moves 64 / 256 = 0.25 a second, negated for
// vertical text. An offset of exactly 1 stays, and the next step, 1.25, wraps to 0.25. Speed 1000
// gives 3.90625, which wraps to 0.90625.
TEST_F(FrameTest, ScrollOffsetSequences) {
    struct Case {
        const char *settings;
        // Whether the source gets a texture; without one the offset stays at 0.
        bool texture;
        // Seconds of each tick and the offset expected after it; both lists need the same length.
        std::vector<float> ticks, values;
    } cases[] = {
        {R"({"scrollSpeed":64})", true, {1, 1, 1, 1, 1}, {0.25f, 0.5f, 0.75f, 1.0f, 0.25f}},
        {R"({"scrollSpeed":64,"vertical":1})", true, {1, 1, 1, 1, 1}, {-0.25f, -0.5f, -0.75f, -1.0f, -0.25f}},
        {R"({"scrollSpeed":-64})", true, {1, 1}, {-0.25f, -0.5f}},
        {R"({"scrollSpeed":64})", true, {8}, {1.0f}},  // a long pause is brought back to 1, not 0
        {R"({"scrollSpeed":1000})", true, {1}, {0.90625f}},
        // Offsets far beyond what a float can count down by 1 still wrap, and at once
        // (speeds beyond the setting's range, stored past it).
        {R"({"scrollSpeed":2147483647})", true, {4}, {1.0f}},
        {R"({"scrollSpeed":-2147483647})", true, {4}, {-1.0f}},
        {R"({"scrollSpeed":64})", false, {1, 1}, {0.0f, 0.0f}},
        {R"({"scrollSpeed":0})", true, {1}, {0.0f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings);
        TestSource s(c.settings);
        s.StoreUnheld();
        if (c.texture) GiveTexture(s, 256, 256);
        for (size_t i = 0; i < c.ticks.size(); ++i) {
            s->Tick(c.ticks[i]);
            EXPECT_FLOAT_EQ(s->scrollValue, c.values[i]) << "tick " << i;
        }
    }
}

// The scale is the item's size over the base size. 100x50 over 100x50 draws the 200x40 texture at
// its own size, ending at 210,60; 200x100 doubles it to 400x80.
TEST_F(FrameTest, PlainSpriteAtScaleWithAlpha254) {
    TestSource s(R"({"baseSizeCX":100.0,"baseSizeCY":50.0})");
    GiveTexture(s, 200, 40);
    EXPECT_EQ(Frame(s, 0.016f, Vect2(10, 20), Vect2(100, 50)), (Calls{"DrawSprite FEFFFFFF 10,20,210,60"}));
    EXPECT_EQ(Frame(s, 0.016f, Vect2(0, 0), Vect2(200, 100)), (Calls{"DrawSprite FEFFFFFF 0,0,400,80"}));
}

// One second at speed 64 over a height of 256 gives -0.25. The region still spans one whole
// texture, from -0.25 to 0.75, and the repeating sampler fills the part outside 0 to 1.
TEST_F(FrameTest, ScrollingDrawsARegionThroughTheScrollSampler) {
    TestSource s(R"({"scrollSpeed":64,"vertical":1})");
    GiveTexture(s, 32, 256);
    EXPECT_EQ(Frame(s, 1, Vect2(0, 0), Vect2(32, 32)),
              (Calls{"LoadSampler scroll 0", "DrawSpriteRegion FEFFFFFF 0,0,32,256 uv 0,-0.25,1,0.75"}));
    s->SetInt(L"vertical", 0);
    // Clearing the flag keeps PrepareFrame from rebuilding and replacing the 32x256 texture. The
    // frame of 0 seconds then keeps the offset, which moves from the v to the u coordinates.
    s->dirty = false;
    EXPECT_EQ(Frame(s, 0, Vect2(0, 0), Vect2(32, 32)),
              (Calls{"LoadSampler scroll 0", "DrawSpriteRegion FEFFFFFF 0,0,32,256 uv -0.25,0,0.75,1"}));
}

// Both samplers go to slot 0, so the one loaded last serves the draw. The slot is emptied
// afterwards whenever point filtering is on, scrolling or not.
TEST_F(FrameTest, PointSamplerIsCreatedOnceBoundForTheDrawAndUnbound) {
    TestSource s(R"({"pointFiltering":1})");
    GiveTexture(s, 64, 64);
    EXPECT_EQ(Frame(s, 0, Vect2(0, 0), Vect2(32, 32)), (Calls{"CreateSampler point", "LoadSampler point 0",
                                                              "DrawSprite FEFFFFFF 0,0,64,64", "LoadSampler none 0"}));
    EXPECT_EQ(Frame(s, 0, Vect2(0, 0), Vect2(32, 32)),
              (Calls{"LoadSampler point 0", "DrawSprite FEFFFFFF 0,0,64,64", "LoadSampler none 0"}));
    // While scrolling the scroll sampler replaces it for the draw.
    s->SetInt(L"scrollSpeed", 64);
    s->dirty = false;
    EXPECT_EQ(Frame(s, 0, Vect2(0, 0), Vect2(32, 32)),
              (Calls{"LoadSampler point 0", "LoadSampler scroll 0", "DrawSpriteRegion FEFFFFFF 0,0,64,64 uv 0,0,1,1",
                     "LoadSampler none 0"}));
}

// The item is twice the base size, so the 100x40 box is drawn as 200x80. With half-second ticks it
// shows after 1.5 seconds and is gone after 2. Wrapping is on, so no clip is set.
TEST_F(FrameTest, ExtentsBoxCountsDownUnderTheText) {
    TestSource s(R"({"useTextExtents":1,"wrap":1,"extentWidth":100,"extentHeight":40})");
    GiveTexture(s, 100, 40);
    s->SetInt(L"extentWidth", 100);  // the same width still shows the box
    s->dirty = false;
    const Calls withBox{"GetCurrentShaderA", "GetCurrentShaderB", "DrawRect 5,6,200,80",
                        "LoadShaderB b",     "LoadShaderA a",     "DrawSprite FEFFFFFF 5,6,205,86"};
    const Calls withoutBox{"DrawSprite FEFFFFFF 5,6,205,86"};
    for (int tick = 1; tick <= 5; ++tick)
        EXPECT_EQ(Frame(s, 0.5f, Vect2(5, 6), Vect2(64, 64)), tick < 4 ? withBox : withoutBox) << "tick " << tick;
    // The count-down stops at 0 although the five ticks add up to 2.5 seconds.
    EXPECT_FLOAT_EQ(s->showExtentTime, 0.0f);

    // Without useTextExtents a changed extent draws no box.
    TestSource off(R"({"extentWidth":100,"extentHeight":40})");
    GiveTexture(off, 100, 40);
    off->SetInt(L"extentHeight", 41);
    off->dirty = false;
    EXPECT_EQ(Frame(off, 0.5f, Vect2(0, 0), Vect2(32, 32)), (Calls{"DrawSprite FEFFFFFF 0,0,100,40"}));
}

// The clip takes whole pixels, cutting 10.7,20.2 to 10,20, while the sprite keeps its fractions
// and its full width of 350. The clip is lifted after the draw.
TEST_F(FrameTest, ExtentsWithoutWrapClipTheSprite) {
    TestSource s(R"({"useTextExtents":1,"extentWidth":200,"extentHeight":50})");
    GiveTexture(s, 350, 50);
    EXPECT_EQ(Frame(s, 0, Vect2(10.7f, 20.2f), Vect2(32, 32)),
              (Calls{"SetClipRect 10,20,200,50", "DrawSprite FEFFFFFF 10.7,20.2,360.7,70.2", "SetClipRect none"}));
}

// The flag is cleared before the first PrepareFrame, so no texture is ever built; then no sampler
// is made and the offset does not move.
TEST_F(FrameTest, NoTextureDrawsNothing) {
    TestSource s(R"({"scrollSpeed":10,"pointFiltering":1})");
    s->dirty = false;
    EXPECT_EQ(Frame(s, 1, Vect2(0, 0), Vect2(32, 32)), Calls{});
    EXPECT_EQ(s->scrollValue, 0.0f);
}

TEST_F(FrameTest, ManyChangesBetweenFramesCostOneRebuild) {
    TestSource s;
    s->PrepareFrame();
    auto *texture = static_cast<FakeTexture *>(s->texture);
    ASSERT_TRUE(texture);
    for (int i = 0; i < 1000; ++i) s->SetString(L"text", i % 2 ? L"odd" : L"even");
    fake.calls.clear();
    s->SetInt(L"fontSize", 48);
    // The first call does the rebuild for all the changes; the second must find nothing left to
    // do.
    s->PrepareFrame();
    s->PrepareFrame();
    // "even" then a size that may differ from the empty one: one upload or one new texture.
    int rebuilds = (s->texture == texture ? texture->uploads : 0);
    // Counts lines that begin with "CreateTexture". Uploads are read only while the source still
    // holds the old texture, since a replaced one may already be deleted.
    for (auto &c : fake.calls) rebuilds += c.rfind("CreateTexture", 0) == 0;
    EXPECT_EQ(rebuilds, 1);
    EXPECT_FALSE(s->dirty);
}

// The host's graphics, a render thread running frames and the UI thread changing the
// source meanwhile: no crash, and every block back after the source is gone.
TEST(FrameStress, SettersAgainstFrames) {
    // Taken before the source exists and compared after its scope closes, so whatever the source
    // allocated must have been freed by then.
    const long long liveBefore = DevGetAllocatorStats().liveBlocks;
    {
        TestSource s(R"({"scrollSpeed":30,"useTextExtents":1,"extentWidth":300,"extentHeight":60,"pointFiltering":1})");
        std::atomic<bool> stop{false};
        std::thread render([&] {
            for (int frame = 0; frame < 400 && !stop; ++frame) {
                s->PrepareFrame();
                s->Tick(0.016f);
                s->Render(Vect2(0, 0), Vect2(32, 32));
            }
            // Only the render thread sets this, after its last frame, so the setters keep running
            // against all 400 frames.
            stop = true;
        });
        const wchar_t *texts[] = {L"short", L"a much longer line of text that changes size", L"", L"中文 text"};
        // The settings cycle with periods of 4, 2, 30, 5 and 3, so a combination comes back only
        // after 60 passes. The extent width changes every 50 passes, between 200 and 250.
        for (int i = 0; !stop; ++i) {
            s->SetString(L"text", texts[i % 4]);
            s->SetInt(L"wrap", i & 1);
            s->SetInt(L"fontSize", 20 + i % 30);
            s->SetFloat(L"outlineSize", float(i % 5));
            s->SetString(L"font", i % 3 ? L"Arial" : L"");
            if (i % 50 == 0) s->SetInt(L"extentWidth", 200 + i % 100);
        }
        // The thread uses the source and the flag by reference, so it must end before they leave
        // scope.
        render.join();
    }
    EXPECT_EQ(DevGetAllocatorStats().liveBlocks, liveBefore);
}

}  // namespace
