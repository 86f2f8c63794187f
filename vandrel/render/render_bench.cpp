// render_bench: what rebuilding and drawing a source costs, as ratios measured side by
// side in one run (run it beside OBSApi.dll, e.g. under Wine in the host's folder).
//   R1  UpdateTexture against the bare GDI+ drawing it needs (plain and outlined text)
//   R2  a steady frame: allocator calls, graphics calls beyond the frame's sequence,
//       and its time against a bare DrawSprite
//   R3  1000 setter calls between two frames: how many rebuilds
//   R4  a rebuild of a 65,536-character text, tall (32,768 lines) and wide (one line),
//       against a 400-line text and a 2,000-character line; and the same in a
//       scrolling text box, which keeps the last lines
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devhost/obsapi/devhost_api.h"
#include "vandrel/render/text_layout.h"
#include "vandrel/source/create_source.h"
#include "vandrel/source/player_status_source.h"
#include "win32/gdi_owners.h"

using namespace gdip;

namespace {

// R1 and R2 set this text on their source, and Floor draws it too, so both sides of an R1 ratio
// shape the same 40 glyphs. Changing it changes what the printed figures stand for; R3 and R4 use
// texts of their own.
const wchar_t line40[] = L"The quick brown fox jumps over a lazy do";  // 40 characters

// Seconds on the performance counter, whose zero is arbitrary, so only the difference of two calls
// means something.
double Now() {
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return double(t.QuadPart) / double(f.QuadPart);
}

// Seconds per call of each function, measured in alternating rounds; the best round counts.
std::vector<double> SideBySide(const std::vector<std::function<void()>> &runs, int perRound, int rounds) {
    // Starts above any real time, so the first round always replaces it.
    std::vector<double> best(runs.size(), 1e30);
    // Every round runs each function in turn, so a slow spell of the machine falls on all sides
    // and not on one; the minimum then keeps the least disturbed round.
    for (int r = 0; r < rounds; ++r)
        for (size_t i = 0; i < runs.size(); ++i) {
            double start = Now();
            // The clock is read once before and once after the whole block, which spreads the cost
            // of reading it over perRound calls.
            for (int k = 0; k < perRound; ++k) runs[i]();
            best[i] = std::min(best[i], (Now() - start) / perRound);
        }
    return best;
}

// One source built from JSON settings, together with the element tree it was created from. The
// arrow operator reaches the source directly, so the benches can call its methods and read its
// fields.
struct Bench {
    struct Root {
        void operator()(XElement *e) const { DevDestroyRootElement(e); }
    };
    struct Del {
        void operator()(ImageSource *s) const { delete s; }
    };
    explicit Bench(const char *json) : root(DevCreateRootElement(L"bench")) {
        XElement *data = root->CreateElement(L"data");
        char error[128];
        DevLoadElementJson(data, json, error, sizeof error);
        // The cast is unchecked: it holds only as long as the create callback makes a
        // PlayerStatusSource.
        source.reset(static_cast<PlayerStatusSource *>(CreateSourceCallback(data)));
    }
    PlayerStatusSource *operator->() const { return source.get(); }
    // Declared before the source so that it is destroyed after it: members go in reverse order,
    // and the source was created from an element of this tree.
    std::unique_ptr<XElement, Root> root;
    std::unique_ptr<PlayerStatusSource, Del> source;
};

// The floor of one rebuild: the same GDI+ drawing alone, with font, format and bitmap made once.
struct Floor {
    Floor(int cx, int cy, bool outline_) : outline(outline_) {
        // Needed only while the font is created from the logical font; it is released when the
        // constructor ends.
        DcOwner dc(CreateCompatibleDC(nullptr));
        TextStyle plain;
        plain.fontSize = 48;
        const LOGFONTW lf = FontDescription(plain, L"Arial");
        GpFont *f = nullptr;
        GdipCreateFontFromLogfontW(dc.get(), &lf, &f);
        font.reset(f);
        GpStringFormat *generic = nullptr, *copy = nullptr;
        // The generic typographic format is an object GDI+ shares, so the flags are set on a clone
        // and other users of the generic one are not affected.
        GdipStringFormatGetGenericTypographic(&generic);
        GdipCloneStringFormat(generic, &copy);
        format.reset(copy);
        GdipSetStringFormatFlags(copy, TextFormatFlags(false));
        GpBitmap *b = nullptr;
        GdipCreateBitmapFromScan0(cx, cy, 0, PixelFormat32bppARGB, nullptr, &b);
        bitmap.reset(b);
        GpGraphics *g = nullptr;
        GdipGetImageGraphicsContext(b, &g);
        graphics.reset(g);
        GdipSetTextRenderingHint(g, TextRenderingHintAntiAlias);
        GdipSetSmoothingMode(g, SmoothingModeAntiAlias);
        GpSolidFill *s = nullptr;
        GdipCreateSolidFill(0xFFFFFFFF, &s);
        brush.reset(s);
        GpPen *p = nullptr;
        GdipCreatePen1(0xFF000000, 2.0f, UnitWorld, &p);
        GdipSetPenLineJoin(p, LineJoinRound);
        pen.reset(p);
        // GdipAddPathString takes a family, a style and an em size instead of a font, so they are
        // read back from the font made above; plain and outlined text then use the same face and
        // size.
        GpFontFamily *fam = nullptr;
        GdipGetFamily(f, &fam);
        family.reset(fam);
        GdipGetFontStyle(f, &style);
        GdipGetFontSize(f, &emSize);
        rect = RectF(0, 0, float(cx), float(cy));
    }
    // Draws over whatever the last call left: clearing, measuring and uploading are not part of
    // the floor, only the text drawing itself.
    void Draw() {
        if (!outline) {
            GdipDrawString(graphics.get(), line40, -1, font.get(), &rect, format.get(), brush.get());
            return;
        }
        // The path is built again on each call, so its cost counts in the outlined floor. The
        // stroke goes first and the fill over it, which leaves only the outer half of the stroke
        // visible.
        GpPath *path = nullptr;
        GdipCreatePath(FillModeAlternate, &path);
        PathOwner owner(path);
        GdipAddPathString(path, line40, -1, family.get(), style, emSize, &rect, format.get());
        GdipDrawPath(graphics.get(), pen.get(), path);
        GdipFillPath(graphics.get(), brush.get(), path);
    }
    bool outline;
    FontOwner font;
    FormatOwner format;
    // Must stay declared before the graphics, which draws into it: the graphics is then deleted
    // first.
    ImageOwner bitmap;
    GraphicsOwner graphics;
    BrushOwner brush;
    PenOwner pen;
    FamilyOwner family;
    INT style = 0;
    REAL emSize = 0;
    RectF rect;
};

// Compares a full rebuild with the bare drawing, once plain and once outlined. The target in the
// output is only printed; a ratio above it does not make the program fail.
void R1() {
    printf("R1  UpdateTexture, 48 px \"Arial\", 40 characters, horizontal, no extents\n");
    for (bool outline : {false, true}) {
        Bench b(outline ? R"({"fontSize":48,"useOutline":1})" : R"({"fontSize":48})");
        b->SetString(L"text", line40);
        // Builds the texture once, so that textureSize is known when the floor's bitmap is made in
        // the same size.
        b->PrepareFrame();
        Floor floor(b->textureSize.cx, b->textureSize.cy, outline);
        // 20 calls in each of 7 rounds, so 140 rebuilds against 140 bare drawings.
        auto t = SideBySide({[&] { b->UpdateTexture(); }, [&] { floor.Draw(); }}, 20, 7);
        printf("    %-8s texture %dx%d  UpdateTexture %.3f ms  floor %.3f ms  ratio %.2f (target <= 2)\n",
               outline ? "outline" : "plain", b->textureSize.cx, b->textureSize.cy, t[0] * 1e3, t[1] * 1e3,
               t[0] / t[1]);
    }
}

// Counts first and times afterwards: the counters are read around a plain loop of 1000 frames, so
// nothing that SideBySide allocates or draws gets into them.
void R2() {
    printf("R2  steady frame (PrepareFrame, Tick, Render; nothing changed), 1000 frames each\n");
    struct Kind {
        const char *name, *settings;
        // Must match what Render issues for these settings, since it is subtracted from the count:
        // for "scrolling", 2 calls times 1000 frames is 2000, and a count of 2000 prints 0.
        unsigned long long sequence;  // graphics calls of the frame's own sequence
    } kinds[] = {
        {"plain", R"({"fontSize":48})", 1},                       // DrawSprite
        {"scrolling", R"({"fontSize":48,"scrollSpeed":60})", 2},  // LoadSampler, DrawSpriteRegion
        {"point", R"({"fontSize":48,"pointFiltering":1})", 3},    // LoadSampler, DrawSprite, LoadSampler(none)
    };
    const Vect2 pos(0, 0), size(32, 32);
    for (const Kind &k : kinds) {
        Bench b(k.settings);
        b->SetString(L"text", line40);
        for (int i = 0; i < 3; ++i) {  // first build, point sampler made
            b->PrepareFrame();
            b->Tick(0.016f);
            b->Render(pos, size);
        }
        const int frames = 1000;
        long long allocBefore = DevGetAllocatorStats().calls;
        unsigned long long gfxBefore = DevGraphicsCallCount();
        for (int i = 0; i < frames; ++i) {
            b->PrepareFrame();
            b->Tick(0.016f);
            b->Render(pos, size);
        }
        long long allocCalls = DevGetAllocatorStats().calls - allocBefore;
        unsigned long long gfx = DevGraphicsCallCount() - gfxBefore;
        // Taken once for all the bare draws, which relies on no frame rebuilding the texture from
        // here on; nothing is set on the source after this point.
        Texture *texture = b->texture;
        const float w = float(b->textureSize.cx), h = float(b->textureSize.cy);
        // The bare sequence: the same graphics calls issued directly.
        auto sequence = [&] {
            if (k.sequence == 1)
                GS->DrawSprite(texture, 0xFEFFFFFF, 0, 0, w, h);
            else if (k.sequence == 2) {
                GS->LoadSampler(b->scrollSampler, 0);
                // From 0.1 to 1.1 is one whole texture width starting a tenth of the way in, like
                // a scrolled frame.
                GS->DrawSpriteRegion(texture, 0xFEFFFFFF, 0, 0, w, h, 0.1f, 0, 1.1f, 1);
            } else {
                GS->LoadSampler(b->pointSampler, 0);
                GS->DrawSprite(texture, 0xFEFFFFFF, 0, 0, w, h);
                GS->LoadSampler(nullptr, 0);
            }
        };
        // The results keep this order: t[0] the source's frame, t[1] one DrawSprite, t[2] the bare
        // sequence of this kind.
        auto t = SideBySide({[&] {
                                 b->PrepareFrame();
                                 b->Tick(0.016f);
                                 b->Render(pos, size);
                             },
                             [&] { GS->DrawSprite(texture, 0xFEFFFFFF, 0, 0, w, h); }, sequence},
                            50, 7);
        // The subtraction is unsigned; the cast turns a count below the expected sequence into a
        // negative number instead of a huge one.
        printf(
            "    %-9s allocator calls %lld  graphics calls beyond the sequence %lld\n"
            "              frame %.1f us  bare DrawSprite %.1f us (ratio %.2f)  bare sequence %.1f us (ratio %.3f)\n",
            k.name, allocCalls, (long long)(gfx - k.sequence * frames), t[0] * 1e6, t[1] * 1e6, t[0] / t[1], t[2] * 1e6,
            t[0] / t[2]);
    }
}

// Shows whether setter calls are gathered into one rebuild. The count starts before the loop, so
// an upload made inside a setter would show up in the first figure as well.
void R3() {
    Bench b(R"({"fontSize":48})");
    b->SetString(L"text", L"abc");
    b->PrepareFrame();
    unsigned long long before = DevGraphicsCallCount();
    for (int i = 0; i < 1000; ++i) {
        // The last call is i = 999, and 999 % 4 is 3, so the text ends as "abc" again, the one
        // already built, while the colour was last set at i = 997.
        switch (i % 4) {
        case 0: b->SetString(L"text", L"abd"); break;
        case 1: b->SetInt(L"color", 0xFF0000 + i); break;
        case 2: b->SetFloat(L"outlineSize", 2.0f); break;
        default: b->SetString(L"text", L"abc"); break;
        }
    }
    b->PrepareFrame();  // a rebuild of the same size is exactly one UploadPixels
    unsigned long long first = DevGraphicsCallCount() - before;
    b->PrepareFrame();
    unsigned long long second = DevGraphicsCallCount() - before - first;
    printf(
        "R3  1000 setter calls between two frames: rebuilds (texture uploads) in the next frame %llu, in the one "
        "after %llu\n",
        first, second);
}

// Shows how the cost grows with length: each kind times a long and a shorter text under the same
// settings, in its own pair of sources.
void R4() {
    printf("R4  UpdateTexture of long texts, 48 px \"Arial\": 65,536 characters against shorter ones\n");
    std::wstring tall, lines400, wide(65536, L'a'), line2000(2000, L'a');
    // Two characters a turn, so 32,768 turns give the 65,536 characters that the wide text has in
    // a single line.
    for (int i = 0; i < 32768; ++i) tall += L"a\n";
    for (int i = 0; i < 400; ++i) lines400 += L"a\n";
    struct Kind {
        const char *name, *settings;
        // References to the strings above, not copies; the label printed below depends on that.
        const std::wstring &longText, &shorter;
    } kinds[] = {
        {"tall    ", R"({"fontSize":48})", tall, lines400},
        {"wide    ", R"({"fontSize":48})", wide, line2000},
        {"tall box",
         R"({"fontSize":48,"useTextExtents":1,"wrap":1,"scrollMode":1,"extentWidth":400,"extentHeight":300})", tall,
         lines400},
        {"wide box",
         R"({"fontSize":48,"useTextExtents":1,"wrap":1,"scrollMode":1,"extentWidth":400,"extentHeight":300})", wide,
         line2000},
    };
    for (const Kind &k : kinds) {
        Bench a(k.settings), b(k.settings);
        a->SetString(L"text", k.longText.c_str());
        b->SetString(L"text", k.shorter.c_str());
        // The first build happens outside the timing, so both sides measure repeated rebuilds.
        a->PrepareFrame();
        b->PrepareFrame();
        auto t = SideBySide({[&] { a->UpdateTexture(); }, [&] { b->UpdateTexture(); }}, 2, 5);
        // The label is chosen by the address of the shorter text, not by its contents, which works
        // because the field refers to lines400 itself.
        printf("    %s 65,536: %dx%d %.1f ms   %s: %dx%d %.1f ms   ratio %.2f\n", k.name, a->textureSize.cx,
               a->textureSize.cy, t[0] * 1e3, &k.shorter == &lines400 ? "400 lines" : "2,000 characters",
               b->textureSize.cx, b->textureSize.cy, t[1] * 1e3, t[0] / t[1]);
    }
}

}  // namespace

// GDI+ runs from before the first bench until after the last. Each bench keeps its sources and
// floors in local variables, so their GDI+ objects are gone before the shutdown.
int main() {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    DevTraceEnable(false);
    R1();
    R2();
    R3();
    R4();
    Gdiplus::GdiplusShutdown(token);
    return 0;
}
