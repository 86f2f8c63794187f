// What the rebuilds of one texture reuse from one to the next while the inputs an object
// was made for stay the same: making these anew costs about as much as drawing a short
// title. A rebuild checks each one against the style it draws and makes it again when it
// differs, so a texture's pixels are those a rebuild with nothing kept gives.
//
// GDI+ objects are kept only while the cache holds its own reference to GDI+
// (gdip::GdiplusReference): the host starts GDI+ for its plug-ins and may shut it down
// before it deletes the sources, or delete them after UnloadPlugin. The first rebuild
// takes the reference (on the frame thread, never in DllMain) and the cache gives it
// back when the source is deleted, after the objects (it is declared first, so it goes
// last); so the kept objects stay valid until the cache deletes them, whatever the order
// of the host's GDI+ shutdown, UnloadPlugin and the sources' deletion. A rebuild that
// cannot take the reference keeps nothing.
//
// Like the texture, the cache belongs to the thread that rebuilds (the frame thread):
// only RebuildTexture reads or writes it, and the source's destructor deletes it.
#pragma once

#include "win32/gdi_owners.h"

// A 32-bit top-down pixel buffer (B, G, R, A, not premultiplied) that GDI+ draws into:
// a DIB section of cx x cy and a GDI+ bitmap over its bits (the bitmap goes first).
struct PixelBuffer {
    gdip::BitmapHandleOwner section;
    gdip::ImageOwner bitmap;
    BYTE *bits = nullptr;
    int cx = 0, cy = 0;
    // Takes the buffer of `other`, which is left empty.
    void Take(PixelBuffer &other) noexcept;
    void Clear() {
        bitmap.reset();
        section.reset();
        bits = nullptr;
        cx = cy = 0;
    }
};

// The largest pixel buffer kept between rebuilds, 16 MiB (a 120-character line at 192 px
// takes 1.8 Mi pixels). A larger one, up to maxTexturePixels, would stay beside the
// host's copy of the texture for as long as the source lives; it is made for each
// rebuild instead, and released after it.
constexpr long long kMaxKeptBufferPixels = 1LL << 22;

struct RebuildCache {
    gdip::GdiplusReference gdiplus;

    // The drawing font, and the logical font it was made from (all of it compared,
    // face and the bytes after it included: FontDescription zero-fills it).
    LOGFONTW fontMadeFrom{};
    gdip::FontOwner drawingFont;

    // The pixel buffer of the last texture (up to maxKeptBufferPixels); a rebuild of the
    // same size zero-fills it.
    PixelBuffer buffer;
    // The same for the karaoke fill's sung texture.
    PixelBuffer sungBuffer;
};
