// Scope-bound owners of GDI and GDI+ objects (device contexts, fonts, bitmaps, GDI+
// graphics, fonts, formats, brushes, pens, paths, images) and a selection guard, so
// that every way out of a function (early returns and exceptions included) releases
// what it made.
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
    void operator()(T *object) const {
        if (object) Release(object);
    }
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

// A reference to GDI+ of its own. GdiplusStartup counts its callers and GDI+ stays up
// until the last of them has called GdiplusShutdown, so GDI+ objects made while one is
// held stay valid whatever other code in the process does, the host's start and
// shutdown included. Delete those objects before the reference goes. Never taken or
// given back in DllMain or in a function it calls (GDI+ forbids both).
class GdiplusReference {
public:
    GdiplusReference() = default;
    ~GdiplusReference() {
        if (held_) GdiplusShutdown(token_);
    }
    GdiplusReference(const GdiplusReference &) = delete;
    GdiplusReference &operator=(const GdiplusReference &) = delete;
    // Takes the reference unless it is held already; true when it is held.
    bool Take() {
        if (!held_) {
            GdiplusStartupInput input;
            held_ = GdiplusStartup(&token_, &input, nullptr) == Ok;
        }
        return held_;
    }
    explicit operator bool() const { return held_; }

private:
    ULONG_PTR token_ = 0;
    bool held_ = false;
};

// A memory device context (CreateCompatibleDC).
struct DcRelease {
    void operator()(HDC dc) const {
        if (dc) DeleteDC(dc);
    }
};
using DcOwner = std::unique_ptr<std::remove_pointer_t<HDC>, DcRelease>;

// A window's device context (GetDC), given back to its window.
class WindowDcOwner {
public:
    explicit WindowDcOwner(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~WindowDcOwner() {
        if (dc_) ReleaseDC(window_, dc_);
    }
    WindowDcOwner(const WindowDcOwner &) = delete;
    WindowDcOwner &operator=(const WindowDcOwner &) = delete;
    HDC get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// Fonts, bitmaps and other GDI objects.
template <class H>
struct GdiObjectRelease {
    void operator()(H object) const {
        if (object) DeleteObject(object);
    }
};
template <class H>
using GdiOwner = std::unique_ptr<std::remove_pointer_t<H>, GdiObjectRelease<H>>;
using FontHandleOwner = GdiOwner<HFONT>;
using BitmapHandleOwner = GdiOwner<HBITMAP>;

// Keeps a GDI object selected into a device context while it lives.
class SelectionGuard {
public:
    SelectionGuard(HDC dc_, HGDIOBJ object) : dc(dc_), previous(SelectObject(dc_, object)) {}
    ~SelectionGuard() {
        if (previous) SelectObject(dc, previous);
    }
    SelectionGuard(const SelectionGuard &) = delete;
    SelectionGuard &operator=(const SelectionGuard &) = delete;

private:
    HDC dc;
    HGDIOBJ previous;
};

}  // namespace gdip
