// render_bench: what rebuilding and drawing a source costs, as ratios measured side by
// side in one run (run it beside OBSApi.dll, e.g. under Wine in the host's folder).
//   R1  UpdateTexture against the bare GDI+ drawing it needs: 10, 40 and 120 characters
//       at 24, 48, 96 and 192 px, plain and outlined, with a hash of the pixels
//   R2  a steady frame: allocator calls, graphics calls beyond the frame's sequence,
//       and its time against a bare DrawSprite
//   R3  1000 setter calls between two frames: how many rebuilds
//   R4  a rebuild of a 65,536-character text, tall (32,768 lines) and wide (one line),
//       against a 400-line text and a 2,000-character line; and the same in a
//       scrolling text box, which keeps the last lines
//   K1  UpdateTexture with the karaoke fill on (a word-timed line, the fill's second
//       texture and the words measured) against the same bare GDI+ drawing, on R1's grid
//   K2  frames that only move the karaoke edge: allocator calls, and graphics calls
//       beyond the frame's DrawSprite and the regions of the sung texture
// It ends with a summary: the rebuild ratios of R1 and K1 and the extra calls of a
// steady frame of R2 and of an edge-moving frame of K2, one case a line.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devhost/obsapi/devhost_api.h"
#include "vandrel/lyrics/timed_text.h"
#include "vandrel/render/text_layout.h"
#include "vandrel/plugin/create_source.h"
#include "vandrel/source/player_status_source.h"
#include "win32/gdi_owners.h"

using namespace gdip;

namespace {

const wchar_t kLine40[] = L"The quick brown fox jumps over a lazy do";  // 40 characters

// The summary printed last: one case a line, the goal's id, the case and its figure,
// separated by tabs.
std::vector<std::string> summary;

double Now() {
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return double(t.QuadPart) / double(f.QuadPart);
}

// Seconds per call of each function, measured in alternating rounds; the best round counts.
std::vector<double> SideBySide(const std::vector<std::function<void()>> &runs, int perRound, int rounds) {
    std::vector<double> best(runs.size(), 1e30);
    for (int r = 0; r < rounds; ++r)
        for (size_t i = 0; i < runs.size(); ++i) {
            double start = Now();
            for (int k = 0; k < perRound; ++k) runs[i]();
            best[i] = std::min(best[i], (Now() - start) / perRound);
        }
    return best;
}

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
        source.reset(static_cast<PlayerStatusSource *>(CreateSourceCallback(data)));
    }
    PlayerStatusSource *operator->() const { return source.get(); }
    std::unique_ptr<XElement, Root> root;
    std::unique_ptr<PlayerStatusSource, Del> source;
};

// The floor of one rebuild: the same GDI+ drawing alone, with font, format and bitmap made once.
struct Floor {
    Floor(int cx, int cy, int fontSize, const std::wstring &text_, bool outline_) : text(text_), outline(outline_) {
        DcOwner dc(CreateCompatibleDC(nullptr));
        SourceSettings plain;
        plain.fontSize = fontSize;
        const LOGFONTW lf = FontDescription(plain, L"Arial");
        GpFont *f = nullptr;
        GdipCreateFontFromLogfontW(dc.get(), &lf, &f);
        font.reset(f);
        GpStringFormat *generic = nullptr, *copy = nullptr;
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
        GpFontFamily *fam = nullptr;
        GdipGetFamily(f, &fam);
        family.reset(fam);
        GdipGetFontStyle(f, &style);
        GdipGetFontSize(f, &emSize);
        rect = RectF(0, 0, float(cx), float(cy));
    }
    void Draw() {
        if (!outline) {
            GdipDrawString(graphics.get(), text.c_str(), -1, font.get(), &rect, format.get(), brush.get());
            return;
        }
        GpPath *path = nullptr;
        GdipCreatePath(FillModeAlternate, &path);
        PathOwner owner(path);
        GdipAddPathString(path, text.c_str(), -1, family.get(), style, emSize, &rect, format.get());
        GdipDrawPath(graphics.get(), pen.get(), path);
        GdipFillPath(graphics.get(), brush.get(), path);
    }
    std::wstring text;
    bool outline;
    FontOwner font;
    FormatOwner format;
    ImageOwner bitmap;
    GraphicsOwner graphics;
    BrushOwner brush;
    PenOwner pen;
    FamilyOwner family;
    INT style = 0;
    REAL emSize = 0;
    RectF rect;
};

// FNV-1a of a texture's pixels (0 when it has none).
unsigned long long PixelHash(Texture *texture) {
    DevTexturePixels pixels{};
    if (!texture || !DevGetTexturePixels(texture, &pixels)) return 0;
    unsigned long long h = 1469598103934665603ull;
    const size_t n = size_t(pixels.width) * pixels.height * 4;
    for (size_t i = 0; i < n; ++i) h = (h ^ pixels.bgra[i]) * 1099511628211ull;
    return h;
}

// The pixels every case of R1 gave when they were recorded (Wine 8.0 and the fonts of the
// test machines, Arial standing for Liberation Sans). An optimisation of the rebuild must
// keep them; on a machine with other fonts or another Wine, compare with the old build.
struct Recorded {
    const char *name;
    unsigned long long hash;
};
const Recorded kRecordedPixels[] = {
    {"plain 10ch 24px", 0x1ebcbf6f9a0bbd2bull},     {"plain 10ch 48px", 0xd86ac37db574985bull},
    {"plain 10ch 96px", 0xadb75e4b6140dc1bull},     {"plain 10ch 192px", 0x84f2579609af7613ull},
    {"plain 40ch 24px", 0x2f06acbb0f648d6bull},     {"plain 40ch 48px", 0x9ad4e0bb4f7b7107ull},
    {"plain 40ch 96px", 0xd6eceadfe17b734bull},     {"plain 40ch 192px", 0xee5c08c2f42eb60bull},
    {"plain 120ch 24px", 0xec6c364442ede363ull},    {"plain 120ch 48px", 0xa9cbbbf017c58167ull},
    {"plain 120ch 96px", 0x7f3736408130ec87ull},    {"plain 120ch 192px", 0xe8b7f1b50d329a4full},
    {"outlined 10ch 24px", 0x4eb289ad07f397e7ull},  {"outlined 10ch 48px", 0x21db8dcbbd424d56ull},
    {"outlined 10ch 96px", 0x1f185a5ecb4df5e7ull},  {"outlined 10ch 192px", 0x6a48d2b11c654bbbull},
    {"outlined 40ch 24px", 0xa1fd94fef3442bd2ull},  {"outlined 40ch 48px", 0x4cf76662b7ecae92ull},
    {"outlined 40ch 96px", 0x06f4181fa1005acaull},  {"outlined 40ch 192px", 0xc84f7a79f72a427bull},
    {"outlined 120ch 24px", 0x8c4a0ab63ec6a637ull}, {"outlined 120ch 48px", 0x9563dc79ab05cfa6ull},
    {"outlined 120ch 96px", 0x84d965c7f52f5906ull}, {"outlined 120ch 192px", 0x448ec0d4b6364a6full},
};

const char *RecordedVerdict(const std::string &name, unsigned long long hash) {
    for (const Recorded &r : kRecordedPixels)
        if (name == r.name) return r.hash == hash ? "as recorded" : "CHANGED from the recorded pixels";
    return "not recorded";
}

void R1() {
    printf(
        "R1  UpdateTexture against the bare GDI+ drawing of the same text (\"Arial\", horizontal, no extents);\n"
        "    pixels: a hash of the texture after the first build, the same after the timed rebuilds, and\n"
        "    against the hash recorded for the case\n");
    const std::wstring pangram = L"The quick brown fox jumps over a lazy dog. ";
    std::wstring longest;
    while (longest.size() < 120) longest += pangram;
    for (bool outline : {false, true})
        for (int chars : {10, 40, 120})
            for (int px : {24, 48, 96, 192}) {
                char json[96], name[48];
                snprintf(json, sizeof json, outline ? R"({"fontSize":%d,"useOutline":1})" : R"({"fontSize":%d})", px);
                snprintf(name, sizeof name, "%s %dch %dpx", outline ? "outlined" : "plain", chars, px);
                const std::wstring text = longest.substr(0, chars);
                Bench b(json);
                b->SetString(L"text", text.c_str());
                b->PrepareFrame();
                const unsigned long long first = PixelHash(b->texture);
                Floor floor(b->textureSize.cx, b->textureSize.cy, px, text, outline);
                // Rounds of at most 20 calls or about 20 ms; the best of 25 alternating rounds
                // counts, spread over long enough that a burst of other work on a shared
                // machine cannot cover them all (with 7, a short title's rounds fitted into
                // some 20 ms, and one burst could double its figure).
                double start = Now();
                b->UpdateTexture();
                const double once = Now() - start;
                const int perRound = std::max(1, std::min(20, int(0.02 / std::max(once, 1e-6))));
                auto t = SideBySide({[&] { b->UpdateTexture(); }, [&] { floor.Draw(); }}, perRound, 25);
                const unsigned long long after = PixelHash(b->texture);
                const double ratio = t[0] / t[1];
                printf(
                    "    %-20s texture %5dx%-4d UpdateTexture %7.3f ms  floor %7.3f ms  ratio %.2f (goal <= 1.5)\n"
                    "                         pixels %016llx, %s after the rebuilds, %s\n",
                    name, b->textureSize.cx, b->textureSize.cy, t[0] * 1e3, t[1] * 1e3, ratio, first,
                    after == first ? "the same" : "DIFFERENT", RecordedVerdict(name, first));
                char figure[32];
                snprintf(figure, sizeof figure, "%.2f", ratio);
                summary.push_back(std::string("1\t") + name + "\t" + figure);
            }
}

void R2() {
    printf("R2  steady frame (PrepareFrame, Tick, Render; nothing changed), 1000 frames each\n");
    struct Kind {
        const char *name, *summaryName, *settings;
        unsigned long long sequence;  // graphics calls of the frame's own sequence
    } kinds[] = {
        {"plain", "plain", R"({"fontSize":48})", 1},                           // DrawSprite
        {"scrolling", "scrolling", R"({"fontSize":48,"scrollSpeed":60})", 2},  // LoadSampler, DrawSpriteRegion
        {"point", "point-filtered", R"({"fontSize":48,"pointFiltering":1})",
         3},  // LoadSampler, DrawSprite, LoadSampler(none)
    };
    const Vect2 pos(0, 0), size(32, 32);
    for (const Kind &k : kinds) {
        Bench b(k.settings);
        b->SetString(L"text", kLine40);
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
        // Calls beyond the sequence over the 1000 frames (fewer than prescribed show as < 0).
        const long long extra = (long long)gfx - (long long)(k.sequence * frames);
        Texture *texture = b->texture;
        const float w = float(b->textureSize.cx), h = float(b->textureSize.cy);
        // The bare sequence: the same graphics calls issued directly.
        auto sequence = [&] {
            if (k.sequence == 1)
                GS->DrawSprite(texture, 0xFEFFFFFF, 0, 0, w, h);
            else if (k.sequence == 2) {
                GS->LoadSampler(b->scrollSampler, 0);
                GS->DrawSpriteRegion(texture, 0xFEFFFFFF, 0, 0, w, h, 0.1f, 0, 1.1f, 1);
            } else {
                GS->LoadSampler(b->pointSampler, 0);
                GS->DrawSprite(texture, 0xFEFFFFFF, 0, 0, w, h);
                GS->LoadSampler(nullptr, 0);
            }
        };
        auto t = SideBySide({[&] {
                                 b->PrepareFrame();
                                 b->Tick(0.016f);
                                 b->Render(pos, size);
                             },
                             [&] { GS->DrawSprite(texture, 0xFEFFFFFF, 0, 0, w, h); }, sequence},
                            50, 7);
        printf(
            "    %-9s allocator calls %lld  graphics calls beyond the sequence %lld\n"
            "              frame %.1f us  bare DrawSprite %.1f us (ratio %.2f)  bare sequence %.1f us (ratio %.3f)\n",
            k.name, allocCalls, extra, t[0] * 1e6, t[1] * 1e6, t[0] / t[1], t[2] * 1e6, t[0] / t[2]);
        summary.push_back(std::string("5\t") + k.summaryName + " allocator calls\t" + std::to_string(allocCalls));
        summary.push_back(std::string("5\t") + k.summaryName + " graphics calls\t" + std::to_string(extra));
    }
}

// A cue list of one line, `text`, with a word-time tag before each of its words (a word
// every `wordMs` from 1 s on), and a later line.
vandrel::CueList WordTimedLine(const std::wstring &text, int wordMs) {
    std::string lrc = "[00:01.00]";
    int ms = 1000;
    bool wordStart = true;
    char tag[32];
    for (const wchar_t c : text) {
        if (wordStart && c != L' ') {
            snprintf(tag, sizeof tag, "<%02d:%02d.%02d>", ms / 60000, ms / 1000 % 60, ms / 10 % 100);
            lrc += tag;
            ms += wordMs;
        }
        wordStart = c == L' ';
        lrc += static_cast<char>(c);
    }
    snprintf(tag, sizeof tag, "\n[%02d:%02d.00]next\n", (ms + 1000) / 60000, (ms + 1000) / 1000 % 60);
    lrc += tag;
    vandrel::TimedTextFile file;
    file.AssignBytes(lrc.data(), lrc.size());
    vandrel::CueList cues;
    vandrel::ParseCueList(file, cues);
    return cues;
}

void K1() {
    printf("K1  UpdateTexture with the karaoke fill on against the bare GDI+ drawing of the same text\n");
    const std::wstring pangram = L"The quick brown fox jumps over a lazy dog. ";
    std::wstring longest;
    while (longest.size() < 120) longest += pangram;
    for (bool outline : {false, true})
        for (int chars : {10, 40, 120})
            for (int px : {24, 48, 96, 192}) {
                char json[128], name[48];
                snprintf(json, sizeof json,
                         outline ? R"({"fontSize":%d,"useOutline":1,"karaoke":1,"msgtype":1})"
                                 : R"({"fontSize":%d,"karaoke":1,"msgtype":1})",
                         px);
                snprintf(name, sizeof name, "%s %dch %dpx", outline ? "outlined" : "plain", chars, px);
                Bench b(json);
                b->ReplaceCues(WordTimedLine(longest.substr(0, chars), 500));
                b->ShowCueFor(1000);
                b->PrepareFrame();
                const std::wstring shown = b->text.Array() ? b->text.Array() : L"";
                const size_t words = b->sungLayer.words.size();
                Floor floor(b->textureSize.cx, b->textureSize.cy, px, shown, outline);
                double start = Now();
                b->UpdateTexture();
                const double once = Now() - start;
                const int perRound = std::max(1, std::min(20, int(0.02 / std::max(once, 1e-6))));
                auto t = SideBySide({[&] { b->UpdateTexture(); }, [&] { floor.Draw(); }}, perRound, 25);
                const double ratio = t[0] / t[1];
                printf(
                    "    %-20s texture %5dx%-4d %2zu words  UpdateTexture %7.3f ms  floor %7.3f ms  ratio %.2f (goal "
                    "<= 2.5)\n",
                    name, b->textureSize.cx, b->textureSize.cy, words, t[0] * 1e3, t[1] * 1e3, ratio);
                char figure[32];
                snprintf(figure, sizeof figure, "%.2f", ratio);
                summary.push_back(std::string("k1\t") + name + "\t" + figure);
            }
}

void K2() {
    printf("K2  frames that only move the karaoke edge (PrepareFrame, Tick, Render; a report every 6th), 1000 each\n");
    struct Kind {
        const char *name, *settings;
    } kinds[] = {
        {"plain one line", R"({"fontSize":48,"karaoke":1,"msgtype":1})"},
        {"outlined one line", R"({"fontSize":48,"karaoke":1,"msgtype":1,"useOutline":1,"outlineSize":4.0})"},
        {"plain two lines",
         R"({"fontSize":48,"karaoke":1,"msgtype":1,"useTextExtents":1,"wrap":1,"extentWidth":600,"extentHeight":200})"},
        {"outlined two lines",
         R"({"fontSize":48,"karaoke":1,"msgtype":1,"useOutline":1,"outlineSize":4.0,"useTextExtents":1,"wrap":1,)"
         R"("extentWidth":600,"extentHeight":200})"},
    };
    const Vect2 pos(0, 0), size(32, 32);
    for (const Kind &k : kinds) {
        Bench b(k.settings);
        b->ReplaceCues(WordTimedLine(kLine40, 2500));  // 8 words over 20 s
        b->ShowCueFor(1000);
        b->PrepareFrame();
        const size_t lines = b->sungLayer.lines.size();
        const int frames = 1000;
        long long allocBefore = DevGetAllocatorStats().calls;
        unsigned long long gfxBefore = DevGraphicsCallCount();
        unsigned long long regions = 0;
        for (int i = 0; i < frames; ++i) {
            if (i % 6 == 0) b->ShowCueFor(1000 + i * 16);
            b->PrepareFrame();
            b->Tick(0.016f);
            b->Render(pos, size);
            regions += b->sungLayer.lastRegions;
        }
        const long long allocCalls = DevGetAllocatorStats().calls - allocBefore;
        const long long extra = (long long)(DevGraphicsCallCount() - gfxBefore) - frames - (long long)regions;
        printf(
            "    %-18s visual lines %zu  regions drawn %llu  allocator calls %lld  graphics calls beyond the "
            "sprite and the regions %lld\n",
            k.name, lines, regions, allocCalls, extra);
        summary.push_back(std::string("k2\t") + k.name + " allocator calls\t" + std::to_string(allocCalls));
        summary.push_back(std::string("k2\t") + k.name + " graphics calls\t" + std::to_string(extra));
    }
}

void R3() {
    Bench b(R"({"fontSize":48})");
    b->SetString(L"text", L"abc");
    b->PrepareFrame();
    unsigned long long before = DevGraphicsCallCount();
    for (int i = 0; i < 1000; ++i) {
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

void R4() {
    printf("R4  UpdateTexture of long texts, 48 px \"Arial\": 65,536 characters against shorter ones\n");
    std::wstring tall, lines400, wide(65536, L'a'), line2000(2000, L'a');
    for (int i = 0; i < 32768; ++i) tall += L"a\n";
    for (int i = 0; i < 400; ++i) lines400 += L"a\n";
    struct Kind {
        const char *name, *settings;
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
        a->PrepareFrame();
        b->PrepareFrame();
        auto t = SideBySide({[&] { a->UpdateTexture(); }, [&] { b->UpdateTexture(); }}, 2, 5);
        printf("    %s 65,536: %dx%d %.1f ms   %s: %dx%d %.1f ms   ratio %.2f\n", k.name, a->textureSize.cx,
               a->textureSize.cy, t[0] * 1e3, &k.shorter == &lines400 ? "400 lines" : "2,000 characters",
               b->textureSize.cx, b->textureSize.cy, t[1] * 1e3, t[0] / t[1]);
    }
}

}  // namespace

int main() {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    DevTraceEnable(false);
    R1();
    R2();
    R3();
    R4();
    K1();
    K2();
    printf("Summary (goal, case, figure):\n");
    for (const std::string &line : summary) printf("%s\n", line.c_str());
    Gdiplus::GdiplusShutdown(token);
    return 0;
}
