// Scope-bound owners of the GDI and GDI+ objects a rebuild makes, so that every way
// out of it (early returns and exceptions included) releases them.
#pragma once

#include <memory>
#include <type_traits>

#include <windows.h>
// gdiplus.h needs the COM declarations that WIN32_LEAN_AND_MEAN leaves out.
#include <objidl.h>

#include <gdiplus.h>

namespace gdip {

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

template <class T, GpStatus(WINGDIPAPI *Release)(T *)>
struct GdipRelease {
    void operator()(T *object) const { if (object) Release(object); }
};
template <class T, GpStatus(WINGDIPAPI *Release)(T *)>
using GdipOwner = std::unique_ptr<T, GdipRelease<T, Release>>;

using GraphicsOwner = GdipOwner<GpGraphics, GdipDeleteGraphics>;
using FontOwner = GdipOwner<GpFont, GdipDeleteFont>;
using FamilyOwner = GdipOwner<GpFontFamily, GdipDeleteFontFamily>;
using FormatOwner = GdipOwner<GpStringFormat, GdipDeleteStringFormat>;
using BrushOwner = GdipOwner<GpBrush, GdipDeleteBrush>;
using PenOwner = GdipOwner<GpPen, GdipDeletePen>;
using PathOwner = GdipOwner<GpPath, GdipDeletePath>;
using ImageOwner = GdipOwner<GpImage, GdipDisposeImage>;

struct DcRelease {
    void operator()(HDC dc) const { if (dc) DeleteDC(dc); }
};
using DcOwner = std::unique_ptr<std::remove_pointer_t<HDC>, DcRelease>;

// Fonts, bitmaps and other GDI objects.
template <class H>
struct GdiObjectRelease {
    void operator()(H object) const { if (object) DeleteObject(object); }
};
template <class H>
using GdiOwner = std::unique_ptr<std::remove_pointer_t<H>, GdiObjectRelease<H>>;
using FontHandleOwner = GdiOwner<HFONT>;
using BitmapHandleOwner = GdiOwner<HBITMAP>;

// Keeps a GDI object selected into a device context while it lives.
class Selection {
public:
    Selection(HDC dc_, HGDIOBJ object) : dc(dc_), previous(SelectObject(dc_, object)) {}
    ~Selection() { if (previous) SelectObject(dc, previous); }
    Selection(const Selection &) = delete;
    Selection &operator=(const Selection &) = delete;

private:
    HDC dc;
    HGDIOBJ previous;
};

}  // namespace gdip
