// Shared by the rendering tests: GDI+ started for the whole program (the host's job),
// sources made from JSON settings, and access to the pixels of their textures.
#pragma once

#include <memory>
#include <string>

#include "vandrel/source/source_test_support.h"

// A source made by the create callback from an element whose "data" holds `json`.
struct TestSource {
    explicit TestSource(const char *json = "{}") : settings(json), source(Create(settings.data)) {}
    PlayerStatusSource *operator->() const { return source.get(); }
    // Puts the ranged numbers that `json` stores into the source as they are, past the
    // ranges that reading and the setters hold them to, and asks for a rebuild: for the
    // renderer's and the frame's own limits, which hold for any value.
    void StoreUnheld();
    Settings settings;
    Source source;
};

struct Pixel {
    unsigned char b, g, r, a;
};
// Pixel (x, y) of the source's texture in the development host's graphics.
Pixel TexturePixel(PlayerStatusSource &s, unsigned x, unsigned y);

// A file in the temporary folder, written as the given bytes.
std::wstring WriteTempFile(const wchar_t *name, const std::string &bytes);
