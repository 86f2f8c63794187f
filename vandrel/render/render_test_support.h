// Shared by the rendering tests: GDI+ started for the whole program (the host's job),
// sources made from JSON settings, and access to the pixels of their textures.
#pragma once

#include <memory>
#include <string>

#include "devhost/obsapi/devhost_api.h"
#include "vandrel/source/create_source.h"
#include "vandrel/source/player_status_source.h"

struct RootDeleter {
    void operator()(XElement *e) const { DevDestroyRootElement(e); }
};
struct SourceDeleter {
    void operator()(ImageSource *s) const { delete s; }
};
using Source = std::unique_ptr<PlayerStatusSource, SourceDeleter>;

// A source made by the create callback from an element whose "data" holds `json`.
struct TestSource {
    explicit TestSource(const char *json = "{}");
    PlayerStatusSource *operator->() const { return source.get(); }
    std::unique_ptr<XElement, RootDeleter> root;
    Source source;
};

struct Pixel {
    unsigned char b, g, r, a;
};
// Pixel (x, y) of the source's texture in the development host's graphics.
Pixel TexturePixel(PlayerStatusSource &s, unsigned x, unsigned y);

std::wstring Text(const String &s);
// A file in the temporary folder, written as the given bytes.
std::wstring WriteTempFile(const wchar_t *name, const std::string &bytes);
