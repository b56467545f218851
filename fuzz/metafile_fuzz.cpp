// Windows metafiles: SetMetaFileBitsEx's checks, then playback onto a small DC (every record
// kind the player knows, DIB records read within their record).
#include "fuzz_support.h"

#include "win32/gdi.h"
#include "win32/kernel.h"

#include <vector>

namespace {

// Plays onto a 48 x 40 device, the size of a thumbnail.
constexpr int kWidth = 48, kHeight = 40;

// The first call, with no buffer, returns the size in bytes; the second fills a vector of that
// size. The metafile is deleted here, so a handle from CloseMetaFile can be passed straight in but
// not used afterwards.
std::vector<uint8_t> BitsOf(HMETAFILE mf) {
    std::vector<uint8_t> bits(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, static_cast<UINT>(bits.size()), bits.data());
    DeleteMetaFile(mf);
    return bits;
}

// The lambda runs on the first call and later inputs share its DC. A new memory DC holds a 1 x 1
// monochrome bitmap, so playback needs the larger one selected here.
HDC TargetDC() {
    static HDC dc = [] {
        HDC screen = GetDC(nullptr);
        HDC mem = CreateCompatibleDC(screen);
        SelectObject(mem, CreateCompatibleBitmap(screen, kWidth, kHeight));
        ReleaseDC(nullptr, screen);
        return mem;
    }();
    return dc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(size), data);
    if (!mf) return 0;
    HDC dc = TargetDC();
    PatBlt(dc, 0, 0, kWidth, kHeight, WHITENESS); // each input starts on a blank device
    // Playback can change the mapping mode, clipping and selected objects of a DC that outlives
    // this input. Restoring to the numbered level also drops levels the metafile's own SaveDC
    // records left behind.
    int saved = SaveDC(dc);
    PlayMetaFile(dc, mf);
    RestoreDC(dc, saved);
    DeleteMetaFile(mf);
    return 0;
}

void FuzzSeeds() {
    HDC source = CreateCompatibleDC(nullptr);
    HBITMAP picture = CreateBitmap(8, 8, 1, 32, nullptr);
    HGDIOBJ oldPicture = SelectObject(source, picture);
    // Red grows with x and green with y: pixel (7, 7) is RGB(210, 210, 90).
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            SetPixel(source, x, y, RGB(x * 30, y * 30, 90));

    // Lines, shapes, text and objects.
    HDC meta = CreateMetaFileA(nullptr);
    HPEN pen = CreatePen(PS_DASH, 1, RGB(0, 0, 160));
    HPEN wide = CreatePen(PS_SOLID, 5, RGB(0, 128, 0));
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(160, 0, 0));
    SelectObject(meta, pen);
    SelectObject(meta, hatch);
    Rectangle(meta, 2, 2, 30, 20);
    SelectObject(meta, wide);
    Ellipse(meta, 25, 5, 46, 35);
    Arc(meta, 5, 5, 40, 38, 40, 20, 5, 20);
    Pie(meta, 10, 10, 30, 30, 30, 10, 10, 10);
    const POINT star[] = {{24, 2}, {30, 36}, {4, 14}, {44, 14}, {18, 36}};
    Polygon(meta, star, 5);
    HRGN region = CreateEllipticRgn(4, 4, 40, 30);
    FillRgn(meta, region, hatch);
    SetTextColor(meta, RGB(90, 0, 90));
    TextOutA(meta, 2, 20, "Zelta", 5);
    // Ten logical units span twenty device units with y turned over, so (3, 4) maps to (6, -8).
    // The mode comes first because MM_TEXT ignores the extents.
    SetMapMode(meta, MM_ANISOTROPIC);
    SetWindowExtEx(meta, 10, 10, nullptr);
    SetViewportExtEx(meta, 20, -20, nullptr);
    fuzz::Seed("shapes", BitsOf(CloseMetaFile(meta)));

    // Pixel transfers and pattern brushes: the DIB records.
    meta = CreateMetaFileA(nullptr);
    BitBlt(meta, 4, 4, 8, 8, source, 0, 0, SRCCOPY);
    StretchBlt(meta, 20, 4, 16, 8, source, 0, 0, 8, 8, SRCINVERT);
    HBRUSH pattern = CreatePatternBrush(picture);
    SelectObject(meta, pattern);
    PatBlt(meta, 0, 20, 48, 20, PATCOPY);
    // Header, colour table and rows lie back to back, so one address serves as BITMAPINFO and as
    // the brush's packed DIB. RGBQUAD stores blue first, making the entries red and blue; each
    // 1-bit row is padded to one DWORD.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD table[2];
        DWORD rows[2];
    } dib{{sizeof(BITMAPINFOHEADER), 2, 2, 1, 1, BI_RGB, 0, 0, 0, 2, 0},
          {{0, 0, 255, 0}, {255, 0, 0, 0}},
          {0x40000000u, 0x80000000u}};
    StretchDIBits(meta, 0, 0, 4, 4, 0, 0, 2, 2, dib.rows, reinterpret_cast<BITMAPINFO*>(&dib), DIB_RGB_COLORS,
                  SRCCOPY);
    SetDIBitsToDevice(meta, 8, 8, 2, 2, 0, 0, 0, 2, dib.rows, reinterpret_cast<BITMAPINFO*>(&dib),
                      DIB_RGB_COLORS);
    HBRUSH dibBrush = CreateDIBPatternBrushPt(&dib, DIB_RGB_COLORS);
    SelectObject(meta, dibBrush);
    PatBlt(meta, 30, 30, 10, 10, PATCOPY);
    fuzz::Seed("pixels", BitsOf(CloseMetaFile(meta)));

    for (HGDIOBJ o :
         {static_cast<HGDIOBJ>(pen), static_cast<HGDIOBJ>(wide), static_cast<HGDIOBJ>(hatch),
          static_cast<HGDIOBJ>(region), static_cast<HGDIOBJ>(pattern), static_cast<HGDIOBJ>(dibBrush)})
        DeleteObject(o);
    // Windows does not delete a bitmap that is still selected into a DC, so the old one goes back
    // first.
    SelectObject(source, oldPicture);
    DeleteObject(picture);
    DeleteDC(source);
}
