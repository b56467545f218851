// BMP writing: file header, info header, colour table and bottom-up rows, each field little-
// endian; screenshots of the screen, bitmaps and DCs.
#include "bmpfile.h"

#include "dc.h"
#include "support/bytes.h"
#include "win32/gdi.h"
#include "win32/kernel_save.h"
#include "win32/standin.h"

#include <cstdio>
#include <cstring>

namespace standin::gdi {

namespace {
constexpr uint32_t kPelsPerMeter96Dpi = 3780;
} // namespace

bool WriteBmp(const std::string& hostPath, int w, int h, int bpp, const std::vector<RGBQUAD>& table,
              const std::function<void(int y, uint8_t* row)>& fill) {
    if (w <= 0 || h <= 0) return false;
    size_t row = RowBytes(w, bpp, 4);
    size_t colors = bpp <= 8 ? (size_t(1) << bpp) : 0;
    uint32_t offBits = static_cast<uint32_t>(14 + 40 + 4 * colors);
    uint32_t imageBytes = static_cast<uint32_t>(row * h);
    support::ByteWriter head;
    head.U16(0x4D42); // "BM"
    head.U32(offBits + imageBytes);
    head.U16(0);
    head.U16(0);
    head.U32(offBits);
    head.U32(40);
    head.I32(w);
    head.I32(h);
    head.U16(1);
    head.U16(static_cast<uint32_t>(bpp));
    head.U32(BI_RGB);
    head.U32(imageBytes);
    head.U32(kPelsPerMeter96Dpi);
    head.U32(kPelsPerMeter96Dpi);
    head.U32(static_cast<uint32_t>(colors));
    head.U32(0);
    for (size_t i = 0; i < colors; ++i) {
        RGBQUAD q = i < table.size() ? table[i] : RGBQUAD{0, 0, 0, 0};
        head.U8(q.rgbBlue);
        head.U8(q.rgbGreen);
        head.U8(q.rgbRed);
        head.U8(0);
    }
    // Saved as every file is: the rows go aside as they are made (a printed page may be a
    // hundred megabytes) and the whole picture takes the file's place at the end.
    SaveAside save(hostPath.c_str(), "bmp");
    FILE* f = save.Ready() ? std::fopen(save.TempName(), "wb") : nullptr;
    if (!f) return false;
    bool ok = std::fwrite(head.bytes().data(), 1, head.size(), f) == head.size();
    std::vector<uint8_t> line(row);
    for (int y = h - 1; y >= 0 && ok; --y) {
        std::fill(line.begin(), line.end(), 0);
        fill(y, line.data());
        ok = std::fwrite(line.data(), 1, row, f) == row;
    }
    ok = std::fclose(f) == 0 && ok;
    return ok && save.Commit();
}

bool WriteSurfaceBmp(const Surface& s, const std::string& hostPath) {
    if (s.Indexed()) {
        Surface out;
        out.width = s.width;
        out.height = 1;
        out.bpp = s.bpp;
        return WriteBmp(hostPath, s.width, s.height, s.bpp, s.Table(), [&](int y, uint8_t* row) {
            out.bits = row;
            for (int x = 0; x < s.width; ++x)
                out.Put(x, 0, s.Get(x, y));
        });
    }
    // Printed pages and screenshots are mostly 24- or 32-bit with blue in the low byte: their
    // rows are copied as bytes (a page is millions of pixels).
    const bool bgr32 =
        s.bpp == 32 && s.masks[0] == 0xFF0000 && s.masks[1] == 0x00FF00 && s.masks[2] == 0x0000FF;
    return WriteBmp(hostPath, s.width, s.height, 24, {}, [&](int y, uint8_t* row) {
        const uint8_t* from = s.Row(y);
        if (s.bpp == 24) {
            std::memcpy(row, from, 3 * static_cast<size_t>(s.width));
            return;
        }
        if (bgr32) {
            for (int x = 0; x < s.width; ++x, row += 3, from += 4) {
                row[0] = from[0];
                row[1] = from[1];
                row[2] = from[2];
            }
            return;
        }
        for (int x = 0; x < s.width; ++x) {
            COLORREF c = s.ColorOf(s.Get(x, y));
            row[3 * x] = GetBValue(c);
            row[3 * x + 1] = GetGValue(c);
            row[3 * x + 2] = GetRValue(c);
        }
    });
}

} // namespace standin::gdi

namespace standin {

using namespace gdi;

bool WriteScreenBmp(const std::string& path) {
    return WriteSurfaceBmp(*TheScreen().surface, HostPath(path));
}

bool WriteBitmapBmp(HBITMAP bitmap, const std::string& path) {
    BitmapObject* b = ObjectFrom<BitmapObject>(bitmap);
    return b && WriteSurfaceBmp(*b->surface, HostPath(path));
}

bool WriteDCBmp(HDC hdc, const std::string& path) {
    DCObject* dc = DCFrom(hdc);
    Surface* s = dc ? dc->Target() : nullptr;
    return s && WriteSurfaceBmp(*s, HostPath(path));
}

} // namespace standin
