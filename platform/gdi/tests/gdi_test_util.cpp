#include "gdi_test_util.h"

#include <cstring>
#include <gtest/gtest.h>

namespace gdi_test {

TestDC::TestDC(int width, int height, int bpp) : w(width), h(height) {
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colors[256];
    } info{};
    info.h.biSize = sizeof(BITMAPINFOHEADER);
    info.h.biWidth = width;
    info.h.biHeight = -height;
    info.h.biPlanes = 1;
    info.h.biBitCount = static_cast<WORD>(bpp);
    info.h.biCompression = BI_RGB;
    if (bpp == 1) {
        info.colors[1] = RGBQUAD{255, 255, 255, 0};
    } else if (bpp <= 8) {
        // Black, white, then a few primaries; the rest grey.
        const COLORREF base[] = {RGB(0, 0, 0),   RGB(255, 255, 255), RGB(255, 0, 0),   RGB(0, 255, 0),
                                 RGB(0, 0, 255), RGB(255, 255, 0),   RGB(0, 255, 255), RGB(255, 0, 255)};
        for (int i = 0; i < (1 << bpp); ++i) {
            COLORREF c = i < 8 ? base[i] : RGB(128, 128, 128);
            info.colors[i] = RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0};
        }
    }
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    old = SelectObject(dc, bitmap);
    RECT all{0, 0, width, height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

TestDC::~TestDC() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

std::string Picture(HDC dc, int w, int h, const std::map<COLORREF, char>& legend) {
    // Device pixels, whatever the DC's clip and mapping.
    int saved = SaveDC(dc);
    SelectClipRgn(dc, nullptr);
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    std::string out;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            COLORREF c = GetPixel(dc, x, y);
            auto it = legend.find(c);
            if (it != legend.end())
                out += it->second;
            else if (c == RGB(255, 255, 255))
                out += '.';
            else if (c == RGB(0, 0, 0))
                out += '#';
            else
                out += '?';
        }
        out += '\n';
    }
    RestoreDC(dc, saved);
    return out;
}

std::string Rows(std::initializer_list<const char*> rows) {
    std::string out;
    for (const char* r : rows)
        out += std::string(r) + "\n";
    return out;
}

} // namespace gdi_test
