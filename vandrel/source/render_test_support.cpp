/*
 * A global object starts GDI+ before main runs any test and shuts it down at exit, while the
 * functions push settings past their ranges, read single texture pixels back and write files for
 * sources to load.
 */
#include "vandrel/source/render_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <objidl.h>

#include <gdiplus.h>

#include "vandrel/settings/settings_table.h"

namespace {

// The host process starts GDI+ before any source renders; so does this program.
struct GdiplusSession {
    GdiplusSession() {
        DevTraceEnable(false);  // tests read the counters, not the trace
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&token, &input, nullptr);
    }
    ~GdiplusSession() { Gdiplus::GdiplusShutdown(token); }
    ULONG_PTR token = 0;
} gdiplus;

}  // namespace

void TestSource::StoreUnheld() {
    PlayerStatusSource &s = *source;
    for (const SettingRow &row : AllSettings()) {
        if (!row.range.held) continue;
        // The present value is passed as the default, so a key the JSON leaves out keeps it.
        if (row.member.real)
            s.*row.member.real = settings.data->GetFloat(row.key, s.*row.member.real);
        else
            row.member.StoreNumber(s, settings.data->GetInt(row.key, s.*row.member.number));
    }
    s.dirty = true;
}

Pixel TexturePixel(PlayerStatusSource &s, unsigned x, unsigned y) {
    DevTexturePixels pixels{};
    if (!DevGetTexturePixels(s.texture, &pixels) || x >= pixels.width || y >= pixels.height) {
        ADD_FAILURE() << "no pixel " << x << "," << y;
        return {};
    }
    // Rows follow each other without padding, four bytes a pixel: in a texture 10 wide, pixel (2,
    // 1) starts at byte (1 * 10 + 2) * 4 = 48.
    const unsigned char *p = pixels.bgra + (static_cast<size_t>(y) * pixels.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

std::wstring WriteTempFile(const wchar_t *name, const std::string &bytes) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    std::wstring path = std::wstring(folder) + name;
    if (FILE *f = _wfopen(path.c_str(), L"wb")) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    return path;
}
