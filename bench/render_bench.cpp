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
//   M2  frames of a cross-fade and frames with the next line: allocator calls (those
//       of the position reports between them, which draw the next line ahead, left
//       out), and graphics calls beyond the sprites they draw
//   M1  the frame at which a new lyrics line appears, its pixels drawn ahead (as the
//       status window thread does a second before its time), against the frame that
//       rebuilds the same line, with a hash of the pixels of both (and of the sung
//       texture with the karaoke fill on)
//   M3  a 60-line song with a position report every 100 ms at 60 frames a second: the
//       lyrics source's texture uploads and creations per line shown
// It ends with a summary: the rebuild ratios of R1 and K1, the extra calls of a steady
// frame of R2, of an edge-moving frame of K2 and of fade and next-line frames of M2, and
// the frame ratios of M1 and the uploads per line of M3, one case a line.
#include <algorithm>
#include <cstdio>
#include <cstring>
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

// The first `chars` characters of a pangram said again and again: the text the
// rebuild figures are measured on.
std::wstring SampleText(size_t chars) {
    const std::wstring pangram = L"The quick brown fox jumps over a lazy dog. ";
    std::wstring text;
    while (text.size() < chars) text += pangram;
    return text.substr(0, chars);
}

// `text` with a word-time tag before each of its words, the first at `ms`, one every
// `wordMs`; `ms` is left at the time after the last word's.
std::string WithWordTimes(const std::wstring &text, int &ms, int wordMs) {
    std::string line;
    bool wordStart = true;
    char tag[32];
    for (const wchar_t c : text) {
        if (wordStart && c != L' ') {
            snprintf(tag, sizeof tag, "<%02d:%02d.%02d>", ms / 60000, ms / 1000 % 60, ms / 10 % 100);
            line += tag;
            ms += wordMs;
        }
        wordStart = c == L' ';
        line += static_cast<char>(c);
    }
    return line;
}

// The cues of a lyrics file's text.
vandrel::CueList CuesOf(const std::string &lrc) {
    vandrel::TimedTextFile file;
    file.AssignBytes(lrc.data(), lrc.size());
    vandrel::CueList cues;
    vandrel::ParseCueList(file, cues);
    return cues;
}

void R1() {
    printf(
        "R1  UpdateTexture against the bare GDI+ drawing of the same text (\"Arial\", horizontal, no extents);\n"
        "    pixels: a hash of the texture after the first build, the same after the timed rebuilds, and\n"
        "    against the hash recorded for the case\n");
    const std::wstring longest = SampleText(120);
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
    int ms = 1000;
    std::string lrc = "[00:01.00]" + WithWordTimes(text, ms, wordMs);
    char next[32];
    snprintf(next, sizeof next, "\n[%02d:%02d.00]next\n", (ms + 1000) / 60000, (ms + 1000) / 1000 % 60);
    return CuesOf(lrc + next);
}

void K1() {
    printf("K1  UpdateTexture with the karaoke fill on against the bare GDI+ drawing of the same text\n");
    const std::wstring longest = SampleText(120);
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

// A song of `lines` lines, one every 2 s from 1 s on.
vandrel::CueList Song(int lines) {
    std::vector<std::u16string> texts;
    for (int i = 0; i < lines; ++i)
        texts.push_back(u"Line " + std::u16string(1, u'A' + i % 26) + u" of the song, sung");
    std::vector<vandrel::TimedLine> timed;
    for (int i = 0; i < lines; ++i) timed.push_back({1000 + 2000 * i, texts[i]});
    vandrel::CueList cues;
    cues.Assign(timed);
    return cues;
}

void M2() {
    printf("M2  fade and next-line frames (PrepareFrame, Tick, Render), 1000 frames each\n");
    struct Kind {
        const char *name, *settings;
        bool fade;
        unsigned long long sprites;  // sprites a frame draws
    } kinds[] = {
        {"fade", R"({"fontSize":48,"useOutline":1,"fadeMs":2000})", true, 2},
        {"next line", R"({"fontSize":48,"useOutline":1,"nextLine":1})", false, 1},
        {"fade with next line", R"({"fontSize":48,"useOutline":1,"nextLine":1,"fadeMs":2000})", true, 2},
    };
    const Vect2 pos(0, 0), size(32, 32);
    for (const Kind &k : kinds) {
        Bench b(k.settings);
        b->ReplaceCues(Song(60));
        b->ShowCueFor(1100);
        b->PrepareFrame();
        b->ShowCueFor(3100);  // the next line: a change, which fades
        b->PrepareFrame();
        b->Tick(0.001f);
        b->Render(pos, size);
        const int frames = 1000;
        long long reportCalls = 0;  // the reports' own, on the status window thread in a host
        const long long allocBefore = DevGetAllocatorStats().calls;
        const unsigned long long gfxBefore = DevGraphicsCallCount();
        // Reports inside the line shown, every sixth frame; 1 ms a frame keeps the fade going.
        for (int i = 0; i < frames; ++i) {
            if (i % 6 == 0) {
                const long long before = DevGetAllocatorStats().calls;
                b->ShowCueFor(3100 + i);
                reportCalls += DevGetAllocatorStats().calls - before;
            }
            b->PrepareFrame();
            b->Tick(0.001f);
            b->Render(pos, size);
        }
        const long long allocCalls = DevGetAllocatorStats().calls - allocBefore - reportCalls;
        const long long extra = (long long)(DevGraphicsCallCount() - gfxBefore) - (long long)(k.sprites * frames);
        const bool fading = b->fade.clock.running;
        printf("    %-20s allocator calls %lld  graphics calls beyond the %llu sprite(s) %lld%s\n", k.name, allocCalls,
               k.sprites, extra, k.fade && !fading ? "  (the fade ENDED before the last frame)" : "");
        summary.push_back(std::string("m2\t") + k.name + " allocator calls\t" + std::to_string(allocCalls));
        summary.push_back(std::string("m2\t") + k.name + " graphics calls\t" + std::to_string(extra));
    }
}

// A lead line at 1 s, `text` at 3 s with a word-time tag before each of its words (a
// word every 300 ms), and a last line at 60 s.
vandrel::CueList LeadThenLine(const std::wstring &text) {
    int ms = 3000;
    return CuesOf("[00:01.00]lead\n[00:03.00]" + WithWordTimes(text, ms, 300) + "\n[01:00.00]last\n");
}

void M1() {
    printf("M1  the frame at which a new line appears: drawn ahead against rebuilt on the frame thread\n");
    const std::wstring longest = SampleText(120);
    struct Case {
        bool outline;
        int chars, px;
    } cases[] = {{true, 40, 48},  {true, 40, 96},  {true, 40, 192},  {true, 120, 24},
                 {true, 120, 48}, {true, 120, 96}, {false, 120, 96}, {false, 120, 192}};
    for (int karaoke : {0, 1})
        for (const Case &c : cases) {
            char json[128], name[64];
            snprintf(json, sizeof json, R"({"fontSize":%d,"useOutline":%d,"karaoke":%d,"msgtype":1})", c.px,
                     c.outline ? 1 : 0, karaoke);
            snprintf(name, sizeof name, "%s %dch %dpx karaoke %s", c.outline ? "outlined" : "plain", c.chars, c.px,
                     karaoke ? "on" : "off");
            Bench b(json);
            b->ReplaceCues(LeadThenLine(longest.substr(0, c.chars)));
            // The lead line shows; then the frame of the line change, timed, with the
            // line drawn ahead at 2.5 s or not.
            auto change = [&](bool ahead, unsigned long long &hash, unsigned long long &sungHash) {
                b->ShowCueFor(1000);
                b->PrepareFrame();
                if (ahead) b->ShowCueFor(2500);
                const bool drawn = b->drawnAhead != nullptr;
                b->ShowCueFor(3000);
                const double start = Now();
                b->PrepareFrame();
                const double took = Now() - start;
                hash = PixelHash(b->texture);
                sungHash = PixelHash(b->sungLayer.texture.get());
                return drawn == ahead ? took : 1e30;  // a drawing ahead that did not happen counts as failed
            };
            double rebuilt = 1e30, ahead = 1e30;
            unsigned long long hashes[2][2] = {};
            bool same = true;
            for (int round = 0; round < 9; ++round) {
                unsigned long long h[2][2];
                rebuilt = std::min(rebuilt, change(false, h[0][0], h[0][1]));
                ahead = std::min(ahead, change(true, h[1][0], h[1][1]));
                if (round == 0) memcpy(hashes, h, sizeof h);
                same = same && memcmp(hashes, h, sizeof h) == 0 && h[0][0] == h[1][0] && h[0][1] == h[1][1];
            }
            const double ratio = ahead / rebuilt;
            printf(
                "    %-32s texture %5dx%-4d rebuilt %7.3f ms  drawn ahead %7.3f ms  ratio %.3f (goal <= 0.2)\n"
                "                                     pixels %016llx sung %016llx, %s\n",
                name, b->textureSize.cx, b->textureSize.cy, rebuilt * 1e3, ahead * 1e3, ratio, hashes[0][0],
                hashes[0][1], same ? "the same drawn ahead and rebuilt" : "DIFFERENT drawn ahead and rebuilt");
            char figure[48];
            snprintf(figure, sizeof figure, "%.3f%s", ratio, same ? "" : " (pixels DIFFERENT)");
            summary.push_back(std::string("m1\t") + name + "\t" + figure);
        }
}

// How many lines of the trace file name the operation.
size_t CountOps(const wchar_t *path, const char *op) {
    FILE *f = _wfopen(path, L"rb");
    if (!f) return 0;
    const std::string needle = std::string("\"op\":\"") + op + "\"";
    size_t count = 0;
    char line[4096];
    while (fgets(line, sizeof line, f))
        if (strstr(line, needle.c_str())) ++count;
    fclose(f);
    return count;
}

void M3() {
    printf("M3  a 60-line song, reports every 100 ms, 60 frames a second: uploads and creations per line\n");
    struct Kind {
        const char *name, *settings;
        int goal;
    } kinds[] = {
        {"karaoke off", R"({"fontSize":48,"useOutline":1,"msgtype":1})", 1},
        {"karaoke on", R"({"fontSize":48,"useOutline":1,"msgtype":1,"karaoke":2})", 2},
    };
    const Vect2 pos(0, 0), size(32, 32);
    const int lines = 60;
    for (const Kind &k : kinds) {
        Bench b(k.settings);
        b->ReplaceCues(Song(lines));
        b->PrepareFrame();  // the empty text before the song
        wchar_t folder[MAX_PATH], path[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        swprintf(path, MAX_PATH, L"%lsrender_bench_m3.jsonl", folder);
        DevTraceToFile(path);
        DevTraceEnable(true);
        // The song, and 1 s after its last line starts.
        for (int ms = 0; ms <= 1000 + 2000 * lines; ms += 100) {
            b->ShowCueFor(ms);
            for (int f = 0; f < 6; ++f) {
                b->PrepareFrame();
                b->Tick(1.0f / 60);
                b->Render(pos, size);
            }
        }
        DevTraceEnable(false);
        DevTraceToFile(nullptr);
        const size_t uploads = CountOps(path, "UploadPixels"), created = CountOps(path, "CreateTexture");
        DeleteFileW(path);
        const double perLine = double(uploads + created) / lines;
        printf("    %-12s uploads %zu  creations %zu  lines %d  per line %.2f (goal <= %d)\n", k.name, uploads, created,
               lines, perLine, k.goal);
        char figure[32];
        snprintf(figure, sizeof figure, "%.2f", perLine);
        summary.push_back(std::string("m3\t") + k.name + "\t" + figure);
    }
}

}  // namespace

// With an argument, only the parts it names run (e.g. "M1,M2").
int main(int argc, char **argv) {
    const auto runs = [&](const char *id) { return argc < 2 || strstr(argv[1], id) != nullptr; };
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    DevTraceEnable(false);
    if (runs("R1")) R1();
    if (runs("R2")) R2();
    if (runs("R3")) R3();
    if (runs("R4")) R4();
    if (runs("K1")) K1();
    if (runs("K2")) K2();
    if (runs("M1")) M1();
    if (runs("M2")) M2();
    if (runs("M3")) M3();
    printf("Summary (goal, case, figure):\n");
    for (const std::string &line : summary) printf("%s\n", line.c_str());
    Gdiplus::GdiplusShutdown(token);
    return 0;
}
