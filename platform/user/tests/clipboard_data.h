// Clipboard data of the clipboard tests, made and described alike in the test program and in
// its other process: a short text that tells the data apart from any other.
#pragma once

#include "win32/gdi.h"
#include "win32/kernel.h"
#include "win32/user.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace cliptest {

inline HGLOBAL TextBlock(const std::string& text) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(h), text.c_str(), text.size() + 1);
    GlobalUnlock(h);
    return h;
}

// Data of a format: text for memory formats, a 3 x 2 bitmap, a metafile picture of a line.
inline HANDLE Make(UINT format, const std::string& text) {
    if (format == CF_BITMAP) {
        const BYTE bits[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                             13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
        return CreateBitmap(3, 2, 1, 32, bits);
    }
    if (format == CF_METAFILEPICT) {
        HDC dc = CreateMetaFileA(nullptr);
        MoveToEx(dc, 0, 0, nullptr);
        LineTo(dc, 40, static_cast<int>(text.size()));
        METAFILEPICT pict{MM_ANISOTROPIC, 1500, 700, CloseMetaFile(dc)};
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof pict);
        std::memcpy(GlobalLock(h), &pict, sizeof pict);
        GlobalUnlock(h);
        return h;
    }
    return TextBlock(text);
}

inline std::string Describe(UINT format, HANDLE data) {
    if (!data) return "none";
    char line[160];
    if (format == CF_BITMAP) {
        BITMAP bm{};
        GetObjectA(data, sizeof bm, &bm);
        std::vector<BYTE> bits(static_cast<size_t>(bm.bmWidthBytes * bm.bmHeight));
        GetBitmapBits(static_cast<HBITMAP>(data), static_cast<LONG>(bits.size()), bits.data());
        unsigned sum = 0;
        for (BYTE b : bits)
            sum = sum * 31 + b;
        std::snprintf(line, sizeof line, "bitmap %dx%d %d bits %u", static_cast<int>(bm.bmWidth),
                      static_cast<int>(bm.bmHeight), bm.bmBitsPixel, sum);
        return line;
    }
    if (format == CF_METAFILEPICT) {
        METAFILEPICT pict = *static_cast<METAFILEPICT*>(GlobalLock(data));
        GlobalUnlock(data);
        std::snprintf(line, sizeof line, "picture %d %dx%d %u bytes", static_cast<int>(pict.mm),
                      static_cast<int>(pict.xExt), static_cast<int>(pict.yExt),
                      GetMetaFileBitsEx(pict.hMF, 0, nullptr));
        return line;
    }
    std::string text(static_cast<const char*>(GlobalLock(data)), GlobalSize(data));
    GlobalUnlock(data);
    return text.substr(0, text.find('\0'));
}

} // namespace cliptest
