// Bitmaps: device-dependent bitmaps (monochrome, display-compatible, of a given depth), DIB
// sections whose bits the caller reads and writes directly, CreateDIBitmap, and the raw
// GetBitmapBits/SetBitmapBits layout (rows top down, each a multiple of 16 bits).
#include "detail/raise.h"
#include "dc.h"
#include "dib.h"
#include "win32/gdi.h"
#include "win32/kernel.h"
#include "win32/standin.h"

#include <algorithm>
#include <cstring>

using standin::Fail;

namespace standin::gdi {

namespace {

// A bitmap surface of the given depth as a device bitmap: monochrome at 1 bit, the 16 display
// colours at 4, the system palette at 8 on palette displays (a fixed table otherwise).
std::shared_ptr<Surface> DeviceSurface(int w, int h, int bpp) {
    bool mask565 = bpp == 16 && TheScreen().profile.bitsPerPixel == 16;
    if (bpp == 15) bpp = 16;
    std::shared_ptr<Surface> s = MakeSurface(w, h, bpp);
    if (!s) return nullptr;
    if (mask565) SetMasks565(*s);
    SetDeviceColors(*s, bpp == 8 && PaletteDisplay());
    return s;
}

std::shared_ptr<Surface> SurfaceLike(const Surface& like, int w, int h) {
    std::shared_ptr<Surface> s = MakeSurface(w, h, like.bpp);
    if (!s) return nullptr;
    std::memcpy(s->masks, like.masks, sizeof s->masks);
    s->table = like.Table();
    s->systemPalette = like.systemPalette;
    if (s->systemPalette) s->table.clear();
    s->mono = like.mono;
    return s;
}

int DisplayDepth() {
    return TheScreen().profile.bitsPerPixel;
}

void CopyDeviceBits(Surface& s, const void* bits, size_t available) {
    size_t row = RowBytes(s.width, s.bpp, 2), used = RowBytes(s.width, s.bpp, 1);
    const uint8_t* in = static_cast<const uint8_t*>(bits);
    for (int y = 0; y < s.height && (y + 1) * row <= available; ++y)
        std::memcpy(s.Row(y), in + y * row, used);
}

} // namespace

} // namespace standin::gdi

using namespace standin::gdi;

HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
    if (w < 0 || h < 0 || planes != 1) return Fail(ERROR_INVALID_PARAMETER);
    if (w == 0 || h == 0) return DefaultBitmap();
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 15 && bpp != 16 && bpp != 24 && bpp != 32)
        return Fail(ERROR_INVALID_PARAMETER);
    std::shared_ptr<Surface> s = DeviceSurface(w, h, static_cast<int>(bpp));
    if (!s) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    if (bits) CopyDeviceBits(*s, bits, SIZE_MAX);
    return NewBitmap(std::move(s));
}

HBITMAP CreateBitmapIndirect(const BITMAP* bm) {
    if (!bm) return Fail(ERROR_INVALID_PARAMETER);
    return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
    DCObject* dc = Enter(hdc, "CreateCompatibleBitmap", cx, cy);
    if (!dc) return Fail(ERROR_INVALID_HANDLE);
    if (cx < 0 || cy < 0) return Fail(ERROR_INVALID_PARAMETER);
    if (cx == 0 || cy == 0) return DefaultBitmap();
    std::shared_ptr<Surface> s;
    if (dc->kind == DCKind::Memory && dc->st.bitmapSurface)
        s = SurfaceLike(*dc->st.bitmapSurface, cx, cy);
    else if (dc->kind == DCKind::Printer ||
             (dc->kind == DCKind::Info && dc->device.technology == DT_RASPRINTER))
        s = DeviceSurface(cx, cy, 24);
    else
        s = DeviceSurface(cx, cy, DisplayDepth());
    if (!s) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    return NewBitmap(std::move(s));
}

HBITMAP CreateDiscardableBitmap(HDC hdc, int cx, int cy) {
    return CreateCompatibleBitmap(hdc, cx, cy);
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* bmih, DWORD init, const void* bits,
                       const BITMAPINFO* bmi, UINT usage) {
    if (hdc) Enter(hdc, "CreateDIBitmap", Hex{init}, usage);
    if (!bmih || bmih->biSize < sizeof(BITMAPCOREHEADER)) return Fail(ERROR_INVALID_PARAMETER);
    int w, h, bpp;
    if (bmih->biSize == sizeof(BITMAPCOREHEADER)) {
        const auto* core = reinterpret_cast<const BITMAPCOREHEADER*>(bmih);
        w = core->bcWidth, h = core->bcHeight, bpp = core->bcBitCount;
    } else {
        w = bmih->biWidth, h = std::abs(bmih->biHeight), bpp = bmih->biBitCount;
    }
    if (w <= 0 || h <= 0) return Fail(ERROR_INVALID_PARAMETER);
    // A monochrome DIB makes a monochrome bitmap; anything else takes the device's format.
    DCObject* dc = hdc ? DCFrom(hdc) : nullptr;
    int depth = bpp == 1 ? 1 : DisplayDepth();
    if (dc && bpp != 1 && (dc->kind == DCKind::Printer || dc->device.technology == DT_RASPRINTER)) depth = 24;
    std::shared_ptr<Surface> s = DeviceSurface(w, h, depth);
    if (!s) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    HBITMAP hbm = NewBitmap(std::move(s));
    if ((init & CBM_INIT) && bits && bmi) {
        if (!SetDIBits(hdc, hbm, 0, static_cast<UINT>(h), bits, bmi, usage)) {
            DeleteObject(hbm);
            return nullptr;
        }
    }
    return hbm;
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* bmi, UINT usage, void** ppvBits, HANDLE section, DWORD) {
    DCObject* dc = hdc ? Enter(hdc, "CreateDIBSection", usage) : nullptr;
    if (ppvBits) *ppvBits = nullptr;
    DibFormat f;
    if (section || !ReadDibFormat(bmi, usage, f)) return Fail(ERROR_INVALID_PARAMETER);
    if (usage == DIB_PAL_COLORS && !dc) return Fail(ERROR_INVALID_PARAMETER);
    size_t bytes = f.rowBytes * f.height;
    if (!standin::AllocationAllowed(bytes)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    auto s = std::make_shared<Surface>();
    s->own.assign(bytes, 0);
    s->width = f.width;
    s->height = f.height;
    s->bpp = f.bpp;
    std::memcpy(s->masks, f.masks, sizeof s->masks);
    ptrdiff_t row = static_cast<ptrdiff_t>(f.rowBytes);
    s->bits = f.topDown ? s->own.data() : s->own.data() + (f.height - 1) * row;
    s->stride = f.topDown ? row : -row;
    if (f.bpp <= 8) {
        for (COLORREF c : f.colors) {
            COLORREF plain = PlainColor(dc, c);
            s->table.push_back(Quad(GetRValue(plain), GetGValue(plain), GetBValue(plain)));
        }
        s->table.resize(size_t(1) << f.bpp, Quad(0, 0, 0));
    }
    auto b = std::make_unique<BitmapObject>();
    b->dibSection = true;
    b->dibBits = s->own.data();
    b->info = bmi->bmiHeader.biSize >= sizeof(BITMAPINFOHEADER) ? bmi->bmiHeader : BITMAPINFOHEADER{};
    if (bmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) FillInfoForSurface(*s, b->info);
    b->info.biSize = sizeof(BITMAPINFOHEADER);
    b->info.biSizeImage = static_cast<DWORD>(bytes);
    if (f.compression == BI_BITFIELDS) std::memcpy(b->bitfields, f.masks, sizeof b->bitfields);
    b->surface = std::move(s);
    void* bitsOut = b->dibBits;
    HBITMAP h = HandleNew<HBITMAP>(std::move(b));
    if (h && ppvBits) *ppvBits = bitsOut;
    return h;
}

LONG GetBitmapBits(HBITMAP hbm, LONG cb, LPVOID out) {
    BitmapObject* bm = ObjectFrom<BitmapObject>(hbm);
    if (!bm || cb < 0) return 0;
    const Surface& s = *bm->surface;
    size_t row = RowBytes(s.width, s.bpp, 2), used = RowBytes(s.width, s.bpp, 1);
    LONG total = static_cast<LONG>(row * s.height);
    if (!out) return total;
    LONG n = std::min(cb, total);
    auto* dst = static_cast<uint8_t*>(out);
    std::memset(dst, 0, static_cast<size_t>(n));
    for (int y = 0; y < s.height; ++y) {
        size_t at = y * row;
        if (at >= static_cast<size_t>(n)) break;
        std::memcpy(dst + at, s.Row(y), std::min(used, static_cast<size_t>(n) - at));
    }
    return n;
}

LONG SetBitmapBits(HBITMAP hbm, DWORD cb, const void* bits) {
    BitmapObject* bm = ObjectFrom<BitmapObject>(hbm);
    if (!bm || !bits) return 0;
    Surface& s = *bm->surface;
    size_t row = RowBytes(s.width, s.bpp, 2), used = RowBytes(s.width, s.bpp, 1);
    size_t n = std::min<size_t>(cb, row * s.height);
    const auto* in = static_cast<const uint8_t*>(bits);
    for (int y = 0; y < s.height; ++y) {
        size_t at = y * row;
        if (at >= n) break;
        std::memcpy(s.Row(y), in + at, std::min(used, n - at));
    }
    return static_cast<LONG>(n);
}

BOOL GetBitmapDimensionEx(HBITMAP hbm, LPSIZE size) {
    BitmapObject* bm = ObjectFrom<BitmapObject>(hbm);
    if (!bm || !size) return FALSE;
    *size = bm->dimension;
    return TRUE;
}

BOOL SetBitmapDimensionEx(HBITMAP hbm, int w, int h, LPSIZE old) {
    BitmapObject* bm = ObjectFrom<BitmapObject>(hbm);
    if (!bm) return FALSE;
    if (old) *old = bm->dimension;
    bm->dimension = SIZE{w, h};
    return TRUE;
}
