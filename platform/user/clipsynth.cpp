// Formats the clipboard makes from others when asked: each text format from any other (ANSI,
// OEM and Unicode text), a device-independent bitmap from a bitmap and a bitmap from a DIB. A
// program that reads a format only one of its kind was put in gets it converted; the made data
// belongs to the clipboard like any other.
#include "clipstore.h"
#include "support/bytes.h"

#include "win32/gdi.h"
#include "win32/kernel.h"
#include "win32/user.h"

#include <cstring>
#include <vector>

namespace standin::user {

namespace {

// What each format can be made from, in order of preference.
struct Recipe {
    UINT format;
    UINT from[2];
};
constexpr Recipe kRecipes[] = {
    {CF_TEXT, {CF_UNICODETEXT, CF_OEMTEXT}},
    {CF_OEMTEXT, {CF_UNICODETEXT, CF_TEXT}},
    {CF_UNICODETEXT, {CF_TEXT, CF_OEMTEXT}},
    {CF_DIB, {CF_BITMAP, 0}},
    {CF_BITMAP, {CF_DIB, 0}},
};

bool Holds(const ClipBoard& b, UINT format) {
    for (const ClipEntry& e : b.formats)
        if (e.format == format) return true;
    return false;
}

HGLOBAL Block(const void* bytes, size_t size) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size ? size : 1);
    if (!h) return nullptr;
    if (size) {
        std::memcpy(GlobalLock(h), bytes, size);
        GlobalUnlock(h);
    }
    return h;
}

// The characters of a text block up to its NUL (or its end): bytes or 16-bit units.
template <class Char> std::vector<Char> TextOf(HANDLE source) {
    std::vector<Char> text;
    size_t units = GlobalSize(source) / sizeof(Char);
    auto* p = static_cast<const Char*>(GlobalLock(source));
    if (!p) return text;
    for (size_t i = 0; i < units && p[i]; ++i)
        text.push_back(p[i]);
    GlobalUnlock(source);
    return text;
}

UINT CodePageOf(UINT format) {
    return format == CF_OEMTEXT ? CP_OEMCP : CP_ACP;
}

HANDLE Wide(UINT from, HANDLE source) {
    std::vector<char> bytes = TextOf<char>(source);
    int n = bytes.empty() ? 0
                          : MultiByteToWideChar(CodePageOf(from), 0, bytes.data(),
                                                static_cast<int>(bytes.size()), nullptr, 0);
    std::vector<WCHAR> wide(static_cast<size_t>(n) + 1, 0);
    if (n)
        MultiByteToWideChar(CodePageOf(from), 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                            n);
    return Block(wide.data(), wide.size() * sizeof(WCHAR));
}

HANDLE Narrow(UINT format, UINT from, HANDLE source) {
    std::vector<char> out;
    if (from == CF_UNICODETEXT) {
        std::vector<WCHAR> wide = TextOf<WCHAR>(source);
        int n = wide.empty()
                    ? 0
                    : WideCharToMultiByte(CodePageOf(format), 0, wide.data(), static_cast<int>(wide.size()),
                                          nullptr, 0, nullptr, nullptr);
        out.assign(static_cast<size_t>(n), 0);
        if (n)
            WideCharToMultiByte(CodePageOf(format), 0, wide.data(), static_cast<int>(wide.size()), out.data(),
                                n, nullptr, nullptr);
    } else {
        // Between the ANSI and the OEM code page.
        out = TextOf<char>(source);
        if (!out.empty()) {
            auto size = static_cast<DWORD>(out.size());
            if (format == CF_OEMTEXT)
                CharToOemBuffA(out.data(), out.data(), size);
            else
                OemToCharBuffA(out.data(), out.data(), size);
        }
    }
    out.push_back(0);
    return Block(out.data(), out.size());
}

// A packed DIB (header, colour table, bits) of the bitmap, at its own depth where a DIB has it.
HANDLE DibOf(HANDLE source) {
    BITMAP bm{};
    if (!GetObjectA(source, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return nullptr;
    int bpp = bm.bmBitsPixel;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) bpp = 24;
    size_t colours = bpp <= 8 ? size_t(1) << bpp : 0;
    size_t row = ((static_cast<size_t>(bm.bmWidth) * static_cast<size_t>(bpp) + 31) / 32) * 4;
    size_t head = sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD);
    std::vector<BYTE> packed(head + row * static_cast<size_t>(bm.bmHeight));
    auto* info = reinterpret_cast<BITMAPINFO*>(packed.data());
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = bm.bmWidth;
    info->bmiHeader.biHeight = bm.bmHeight;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = static_cast<WORD>(bpp);
    info->bmiHeader.biCompression = BI_RGB;
    info->bmiHeader.biSizeImage = static_cast<DWORD>(row * static_cast<size_t>(bm.bmHeight));
    info->bmiHeader.biClrUsed = static_cast<DWORD>(colours);
    HDC dc = GetDC(nullptr);
    int rows = GetDIBits(dc, static_cast<HBITMAP>(source), 0, static_cast<UINT>(bm.bmHeight),
                         packed.data() + head, info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    if (rows != bm.bmHeight) return nullptr;
    return Block(packed.data(), packed.size());
}

// Where a packed DIB's bits start, or 0 when the header is damaged or the bits do not fit in
// `size` bytes (the data may come from another program).
size_t BitsOffset(const void* packed, size_t size) {
    support::ByteReader in(packed, size);
    uint32_t headerSize = in.U32();
    int32_t width = in.I32(), height = in.I32();
    uint16_t planes = in.U16(), bpp = in.U16();
    uint32_t compression = in.U32();
    in.Skip(12);
    uint32_t used = in.U32();
    if (!in.ok() || headerSize < sizeof(BITMAPINFOHEADER) || headerSize > size || planes != 1) return 0;
    if (width <= 0 || width > 32767 || height == 0 || height < -32767 || height > 32767) return 0;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;
    bool masks = compression == BI_BITFIELDS && (bpp == 16 || bpp == 32);
    if (compression != BI_RGB && !masks) return 0;
    size_t colours = used ? used : bpp <= 8 ? size_t(1) << bpp : 0;
    if (colours > 256) return 0;
    size_t head = headerSize + (masks && headerSize == sizeof(BITMAPINFOHEADER) ? 12 : 0) + colours * 4;
    size_t row = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
    size_t rows = static_cast<size_t>(height < 0 ? -height : height);
    if (head > size || (size - head) / row < rows) return 0;
    return head;
}

HANDLE BitmapOf(HANDLE source) {
    auto* info = static_cast<const BITMAPINFO*>(GlobalLock(source));
    if (!info) return nullptr;
    HANDLE made = nullptr;
    if (size_t head = BitsOffset(info, GlobalSize(source))) {
        HDC dc = GetDC(nullptr);
        made = CreateDIBitmap(dc, &info->bmiHeader, CBM_INIT, reinterpret_cast<const BYTE*>(info) + head,
                              info, DIB_RGB_COLORS);
        ReleaseDC(nullptr, dc);
    }
    GlobalUnlock(source);
    return made;
}

} // namespace

uint32_t SynthesisSource(const ClipBoard& b, uint32_t format) {
    if (Holds(b, format)) return 0;
    for (const Recipe& r : kRecipes)
        if (r.format == format)
            for (UINT from : r.from)
                if (from && Holds(b, from)) return from;
    return 0;
}

std::vector<uint32_t> SynthesizedFormats(const ClipBoard& b) {
    std::vector<uint32_t> out;
    for (const Recipe& r : kRecipes)
        if (SynthesisSource(b, r.format)) out.push_back(r.format);
    return out;
}

void* Synthesize(uint32_t format, uint32_t from, void* source) {
    if (!source) return nullptr;
    switch (format) {
    case CF_UNICODETEXT:
        return Wide(from, source);
    case CF_TEXT:
    case CF_OEMTEXT:
        return Narrow(format, from, source);
    case CF_DIB:
        return DibOf(source);
    case CF_BITMAP:
        return BitmapOf(source);
    default:
        return nullptr;
    }
}

} // namespace standin::user
