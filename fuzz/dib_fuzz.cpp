// Packed DIBs (header, masks or colour table, bits) as a memory block of known size: a pattern
// brush drawn with, and what decodes taken back through GetDIBits with the same header.
#include "fuzz_support.h"

#include "win32/gdi.h"
#include "win32/kernel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kSide = 24;
// The largest header and table a BITMAPINFO can have, and the bits we take back at most.
constexpr size_t kInfoRoom = 124 + 256 * 4;
constexpr DWORD kMostBits = 1u << 20;

HDC TargetDC() {
    static HDC dc = [] {
        HDC mem = CreateCompatibleDC(nullptr);
        SelectObject(mem, CreateBitmap(kSide, kSide, 1, 32, nullptr));
        return mem;
    }();
    return dc;
}

// Reads the bitmap back with the caller's header (its size, depth and masks as given).
void ReadBack(HDC dc, const uint8_t* data, size_t size, UINT usage) {
    // GetDIBits writes the colour table (or masks) after the header, however long the header
    // says it is: the caller's room is the header's size plus the largest table. The block
    // decoded, so its header lies inside the input.
    DWORD headerBytes = 0;
    std::memcpy(&headerBytes, data, sizeof headerBytes);
    const size_t room = std::max<size_t>(kInfoRoom, size_t{headerBytes} + 256 * 4);
    std::vector<uint8_t> info(room + 16, 0);
    std::memcpy(info.data(), data, size < room ? size : room);
    auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
    LONG width = bmi->bmiHeader.biWidth, height = bmi->bmiHeader.biHeight;
    if (width <= 0 || width > 4096 || height == 0 || height > 4096 || height < -4096) return;
    HBITMAP bm =
        CreateCompatibleBitmap(dc, static_cast<int>(width), static_cast<int>(height < 0 ? -height : height));
    if (!bm) return;
    if (GetDIBits(dc, bm, 0, static_cast<UINT>(height < 0 ? -height : height), nullptr, bmi, usage) &&
        bmi->bmiHeader.biSizeImage <= kMostBits) {
        // The size GetDIBits just reported is all it may write.
        std::vector<uint8_t> bits(bmi->bmiHeader.biSizeImage + 1, 0xA5);
        GetDIBits(dc, bm, 0, static_cast<UINT>(height < 0 ? -height : height), bits.data(), bmi, usage);
        if (bits.back() != 0xA5) std::abort();
    }
    DeleteObject(bm);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    HDC dc = TargetDC();
    PatBlt(dc, 0, 0, kSide, kSide, WHITENESS); // each input starts on a blank device
    for (UINT usage : {DIB_RGB_COLORS, DIB_PAL_COLORS}) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
        std::memcpy(GlobalLock(block), data, size);
        GlobalUnlock(block);
        HBRUSH brush = CreateDIBPatternBrush(block, usage);
        GlobalFree(block);
        if (!brush) continue;
        HGDIOBJ old = SelectObject(dc, brush);
        PatBlt(dc, 0, 0, kSide, kSide, PATCOPY);
        SelectObject(dc, old);
        DeleteObject(brush);
        // The block decoded: its header is whole.
        ReadBack(dc, data, size, usage);
    }
    return 0;
}

void FuzzSeeds() {
    // DIBs as GetDIBits writes them from the project's own bitmaps: each depth GDI reads,
    // bottom-up and top-down, with a colour table, masks or neither.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP picture = CreateBitmap(6, 5, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, picture);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            SetPixel(dc, x, y, RGB(x * 40, y * 50, (x + y) * 20));
    SelectObject(dc, old);
    struct Shape {
        const char* name;
        WORD bpp;
        DWORD compression;
        LONG height;
        DWORD headerSize;
    } shapes[] = {
        {"1bit", 1, BI_RGB, 5, 40},          {"4bit", 4, BI_RGB, 5, 40},
        {"8bit-topdown", 8, BI_RGB, -5, 40}, {"16bit-masks", 16, BI_BITFIELDS, 5, 40},
        {"24bit", 24, BI_RGB, 5, 40},        {"32bit-v5", 32, BI_BITFIELDS, 5, 124},
    };
    for (const Shape& s : shapes) {
        std::vector<uint8_t> packed(kInfoRoom + 6 * 5 * 4 + 64, 0);
        auto* bmi = reinterpret_cast<BITMAPINFO*>(packed.data());
        bmi->bmiHeader.biSize = s.headerSize;
        bmi->bmiHeader.biWidth = 6;
        bmi->bmiHeader.biHeight = s.height;
        bmi->bmiHeader.biPlanes = 1;
        bmi->bmiHeader.biBitCount = s.bpp;
        bmi->bmiHeader.biCompression = s.compression;
        if (!GetDIBits(dc, picture, 0, 5, nullptr, bmi, DIB_RGB_COLORS)) continue;
        size_t table = s.compression == BI_BITFIELDS ? (s.headerSize == 40 ? 12 : 0)
                       : s.bpp <= 8                  ? (size_t{4} << s.bpp)
                                                     : 0;
        size_t offset = s.headerSize + table;
        GetDIBits(dc, picture, 0, 5, packed.data() + offset, bmi, DIB_RGB_COLORS);
        packed.resize(offset + bmi->bmiHeader.biSizeImage);
        fuzz::Seed(s.name, packed);
    }
    DeleteObject(picture);
    DeleteDC(dc);
}
