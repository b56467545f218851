// Device-independent bitmaps: header reading, DIB bits viewed as surfaces, and the DIB transfer
// calls GetDIBits, SetDIBits, StretchDIBits, SetDIBitsToDevice and the DIB colour tables.
// Bottom-up DIBs count rows (and source y) from the bottom, as GDI does.
#include "detail/raise.h"
#include "dib.h"

#include "blit.h"
#include "metafile.h"
#include "win32/gdi.h"
#include "support/bytes.h"
#include "win32/kernel.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

using standin::Fail;

namespace standin::gdi {

namespace {

// Turns DIB headers and rows into surfaces that the blitting code can use, and back. ReadDibFormat
// checks a header and reduces it to a DibFormat; DibSurface then lays a Surface over the rows,
// with a negative stride for bottom-up data, so that row 0 is the top of the image either way.
// SetDIBits maps those pixels into a bitmap, while StretchDIBits and SetDIBitsToDevice pass them
// to StretchTransfer or to the DC's recorder. GetDIBits goes the other way and builds its
// DibFormat from the caller's header.
constexpr size_t kCoreHeaderBytes = 12;
constexpr size_t kInfoHeaderBytes = 40;
// Headers this long or longer (V2 and later) hold the three colour masks themselves, at 40.
constexpr size_t kHeaderWithMasksBytes = 52;
constexpr size_t kMaskBytes = 12;

bool ValidDepth(int bpp) {
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

// Row size, the default masks of 16 and 32 bits, and the size limit: false for a format too
// large to draw.
bool FinishFormat(DibFormat& f) {
    if (!ValidDepth(f.bpp) || f.width <= 0 || f.height <= 0 || f.width > (1 << 24) || f.height > (1 << 24))
        return false;
    f.rowBytes = RowBytes(f.width, f.bpp, 4);
    // Multiplied as a double, so the product can't wrap before it is compared.
    if (static_cast<double>(f.rowBytes) * f.height > 2.0e9) return false;
    // BI_RGB headers carry no masks, so the defaults are taken from a throwaway surface of the
    // same depth. BI_BITFIELDS formats must have theirs filled in before this.
    if (f.compression == BI_RGB && (f.bpp == 16 || f.bpp == 32)) {
        Surface probe;
        probe.bpp = f.bpp;
        SetDefaultMasks(probe);
        std::memcpy(f.masks, probe.masks, sizeof f.masks);
    }
    return true;
}

// The three BI_BITFIELDS masks: inside a header of 52 bytes or more, else right after it.
void ReadMasks(support::ByteReader in, size_t headerSize, uint32_t masks[3]) {
    // The reader is a copy, so the caller's position doesn't move, and neither does its error
    // state. For a 40-byte header, ReadDibFormat finds missing masks later, when it seeks to the
    // table at 40 + 12 = 52.
    in.Seek(headerSize >= kHeaderWithMasksBytes ? kInfoHeaderBytes : headerSize);
    for (int i = 0; i < 3; ++i)
        masks[i] = in.U32();
}

} // namespace

// Reads no further than available bytes. f is reset and filled as the header is read, so it holds
// a usable format only when the result is true.
bool ReadDibFormat(const void* bmi, size_t available, UINT usage, DibFormat& f) {
    if (!bmi || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) return Fail(ERROR_INVALID_PARAMETER);
    support::ByteReader in(bmi, available);
    const uint32_t size = in.U32();
    size_t entrySize = usage == DIB_PAL_COLORS ? 2 : 4;
    size_t tableOffset = size;
    size_t entries = 0;
    f = DibFormat();
    if (size == kCoreHeaderBytes) {
        f.width = in.U16();
        f.height = in.U16();
        in.Skip(2); // planes
        f.bpp = in.U16();
        // Core headers have three-byte colours without the reserved byte, and no count of used
        // colours, so the table is full size.
        if (usage == DIB_RGB_COLORS) entrySize = 3;
        if (f.bpp <= 8) entries = size_t(1) << f.bpp;
    } else if (size >= kInfoHeaderBytes) {
        f.width = in.I32();
        f.height = in.I32();
        if (f.height == INT32_MIN) return Fail(ERROR_INVALID_PARAMETER); // no top-down height
        if (f.height < 0) {
            f.topDown = true;
            f.height = -f.height;
        }
        in.Skip(2); // planes
        f.bpp = in.U16();
        f.compression = in.U32();
        in.Skip(12); // image size, resolution
        const uint32_t used = in.U32();
        if (!in.ok() || size > in.size()) return Fail(ERROR_INVALID_PARAMETER);
        if (f.compression == BI_BITFIELDS) {
            if (f.bpp != 16 && f.bpp != 32) return Fail(ERROR_INVALID_PARAMETER);
            ReadMasks(in, size, f.masks);
            // Masks that follow a short header push the colour table back; in longer headers they
            // are part of size already.
            if (size < kHeaderWithMasksBytes) tableOffset += kMaskBytes;
        } else if (f.compression != BI_RGB) {
            return Fail(ERROR_INVALID_PARAMETER); // run-length encoded DIBs are not drawn
        }
        if (f.bpp <= 8)
            entries = used ? std::min<size_t>(used, size_t(1) << f.bpp) : size_t(1) << f.bpp;
        else
            entries = std::min<size_t>(used, 256);
    } else {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (!in.ok() || !FinishFormat(f)) return Fail(ERROR_INVALID_PARAMETER);
    f.tableEntries = entries;
    f.paletteIndices = usage == DIB_PAL_COLORS;
    // The colour table must be there before any of it is read.
    if (!in.Seek(tableOffset) || !in.CountFits(entries, entrySize)) return Fail(ERROR_INVALID_PARAMETER);
    for (size_t i = 0; i < entries; ++i) {
        support::ByteReader e = in.Sub(entrySize);
        if (f.bpp > 8) continue; // the table of a direct-colour DIB only suggests a palette
        if (usage == DIB_PAL_COLORS) {
            f.colors.push_back(PALETTEINDEX(e.U16()));
        } else {
            const uint8_t b = e.U8(), g = e.U8(), r = e.U8();
            f.colors.push_back(RGB(r, g, b));
        }
    }
    // Entries skipped for direct-colour DIBs still count, because in a packed DIB the rows start
    // after them.
    f.headerBytes = tableOffset + entries * entrySize;
    return true;
}

// Without copy the surface is a view: the caller's buffer must outlive it, and Put writes into
// that buffer. With copy the rows belong to the surface.
std::shared_ptr<Surface> DibSurface(const DibFormat& f, const void* bits, int firstLine, int lines,
                                    bool copy) {
    if (!bits || lines <= 0) return nullptr;
    auto s = std::make_shared<Surface>();
    s->width = f.width;
    s->height = lines;
    s->bpp = f.bpp;
    std::memcpy(s->masks, f.masks, sizeof s->masks);
    if (f.bpp <= 8) {
        // Palette indices mean nothing without a DC, so they get black here; callers pass the real
        // entries along in f.colors.
        for (COLORREF c : f.colors)
            s->table.push_back(f.paletteIndices ? Quad(0, 0, 0)
                                                : Quad(GetRValue(c), GetGValue(c), GetBValue(c)));
        // Padded so that each value a pixel can hold has an entry: 5 colours at 4 bits are
        // followed by 11 black ones.
        s->table.resize(size_t(1) << f.bpp, Quad(0, 0, 0));
    }
    auto* base =
        const_cast<uint8_t*>(static_cast<const uint8_t*>(bits)) + static_cast<size_t>(firstLine) * f.rowBytes;
    ptrdiff_t row = static_cast<ptrdiff_t>(f.rowBytes);
    if (copy) {
        s->own.assign(base, base + f.rowBytes * lines);
        base = s->own.data();
    }
    if (f.topDown) {
        s->bits = base;
        s->stride = row;
    } else {
        // The top image row is last in memory. With 3 lines of 8 bytes, row 0 is at offset 16, row
        // 1 at 8 and row 2 at 0.
        s->bits = base + (lines - 1) * row;
        s->stride = -row;
    }
    return s;
}

// The surface gets its own copy of the rows, so packed may be freed afterwards. keep, when given,
// receives the header, table and rows as one block.
bool DecodePackedDib(const void* packed, size_t available, UINT usage, DibImage& out,
                     std::vector<uint8_t>* keep) {
    DibFormat f;
    if (!ReadDibFormat(packed, available, usage, f)) return false;
    // The rows must be there too before anything is allocated for them.
    size_t total = f.headerBytes + f.rowBytes * f.height;
    if (total > available) return Fail(ERROR_INVALID_PARAMETER);
    const uint8_t* p = static_cast<const uint8_t*>(packed);
    if (keep) keep->assign(p, p + total);
    out.surface = DibSurface(f, p + f.headerBytes, 0, f.height, true);
    out.colors = f.colors;
    out.paletteIndices = f.paletteIndices;
    return out.surface != nullptr;
}

void FillInfoForSurface(const Surface& s, BITMAPINFOHEADER& h) {
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = s.width;
    h.biHeight = s.height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(s.bpp);
    // At 16 bits BI_RGB stands for 5-5-5, so a surface with the six-bit green mask has to be
    // announced as BI_BITFIELDS.
    h.biCompression = (s.bpp == 16 && s.masks[1] == 0x07E0) ? BI_BITFIELDS : BI_RGB;
    // Rows are padded to four bytes: 10 pixels at 24 bits take 30 bytes and count as 32.
    h.biSizeImage = static_cast<DWORD>(RowBytes(s.width, s.bpp, 4) * s.height);
    h.biXPelsPerMeter = h.biYPelsPerMeter = 0;
    h.biClrUsed = h.biClrImportant = 0;
}

} // namespace standin::gdi

using namespace standin::gdi;

namespace {

// The colour table GetDIBits writes for an indexed output format.
std::vector<RGBQUAD> OutputTable(const Surface& src, int bpp) {
    // At equal depth the source's own table goes out, which lets GetDIBits copy the indices
    // unchanged.
    if (src.Indexed() && src.bpp == bpp) {
        std::vector<RGBQUAD> t = src.Table();
        t.resize(size_t(1) << bpp, Quad(0, 0, 0));
        return t;
    }
    if (bpp == 1) return MonoTable();
    if (bpp == 4) return VgaTable();
    return Default8BitTable();
}

// Writes a full table straight after the header, so the caller's block must have room for it: at 8
// bits 256 * 4 = 1024 bytes, or 512 with DIB_PAL_COLORS, where entry i is simply the number i.
void WriteTable(LPBITMAPINFO bmi, const std::vector<RGBQUAD>& table, UINT usage) {
    support::ByteWriter out;
    for (size_t i = 0; i < table.size(); ++i) {
        if (usage == DIB_PAL_COLORS) {
            out.U16(static_cast<uint32_t>(i));
        } else {
            out.U8(table[i].rgbBlue);
            out.U8(table[i].rgbGreen);
            out.U8(table[i].rgbRed);
            out.U8(0);
        }
    }
    std::memcpy(reinterpret_cast<uint8_t*>(bmi) + bmi->bmiHeader.biSize, out.bytes().data(), out.size());
}

} // namespace

// Works in three stages: a bit count of 0 asks for the bitmap's own format, null bits ask for the
// completed header and colour table, and otherwise rows are converted too. The first two return
// the bitmap's height, the last the number of rows written.
int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO bmi, UINT usage) {
    DCObject* dc = Enter(hdc, "GetDIBits", hbm, start, lines, usage);
    BitmapObject* bm = ObjectFrom<BitmapObject>(hbm);
    if (!dc || !bm || !bmi || bmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return 0;
    const Surface& src = *bm->surface;
    BITMAPINFOHEADER& h = bmi->bmiHeader;
    if (h.biBitCount == 0) {
        FillInfoForSurface(src, h);
        return src.height;
    }
    if (!ValidDepth(h.biBitCount)) return 0;
    if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return 0;
    std::vector<RGBQUAD> table;
    if (h.biBitCount <= 8) {
        table = OutputTable(src, h.biBitCount);
        WriteTable(bmi, table, usage);
    }
    h.biWidth = src.width;
    if (h.biHeight == 0) h.biHeight = src.height;
    h.biPlanes = 1;
    h.biSizeImage = static_cast<DWORD>(RowBytes(src.width, h.biBitCount, 4) * std::abs(h.biHeight));
    if (!bits) return src.height;

    // The output's format, from the caller's header as long as it says it is, then the rows.
    DibFormat f;
    f.width = src.width;
    f.height = src.height;
    // The sign of the caller's height picks the row order; the size comes from the bitmap.
    f.topDown = h.biHeight < 0;
    f.bpp = h.biBitCount;
    f.compression = h.biCompression;
    if (f.compression == BI_BITFIELDS) {
        if (f.bpp != 16 && f.bpp != 32) return 0;
        ReadMasks(support::ByteReader(bmi, h.biSize + kMaskBytes), h.biSize, f.masks);
    }
    if (!FinishFormat(f)) return 0;
    // Clamped before the subtraction below, so a start past the end leaves a count of 0 and not a
    // wrapped one.
    int first = static_cast<int>(std::min<UINT>(start, src.height));
    int count = static_cast<int>(std::min<UINT>(lines, src.height - first));
    if (count <= 0) return 0;
    std::shared_ptr<Surface> out = DibSurface(f, bits, first, count, false);
    bool same = src.Indexed() && src.bpp == f.bpp;
    auto convert = [&](uint32_t v) -> uint32_t {
        if (same) return v;
        COLORREF c = src.ColorOf(v);
        // The search uses the table already written to the caller's header, so the indices match
        // it.
        if (f.bpp <= 8) return NearestIndex(table.data(), table.size(), c);
        if (f.bpp == 24)
            return static_cast<uint32_t>(GetBValue(c)) | static_cast<uint32_t>(GetGValue(c)) << 8 |
                   static_cast<uint32_t>(GetRValue(c)) << 16;
        return PackRgb(f.masks, GetRValue(c), GetGValue(c), GetBValue(c));
    };
    // Each distinct pixel value is converted once, which spares repeated nearest-colour searches.
    std::unordered_map<uint32_t, uint32_t> cache;
    for (int k = 0; k < count; ++k) {
        // Output row k counts from the first row in memory (the bottom for bottom-up).
        int memRow = first + k;
        // For a bottom-up copy of 3 rows from start 2 of a 10-row bitmap, k = 0 reads image row 7
        // and writes view row 2, the lowest one in memory.
        int imageRow = f.topDown ? memRow : src.height - 1 - memRow;
        int outRow = f.topDown ? k : count - 1 - k;
        for (int x = 0; x < src.width; ++x) {
            uint32_t v = src.Get(x, imageRow);
            auto it = cache.find(v);
            if (it == cache.end()) it = cache.emplace(v, convert(v)).first;
            out->Put(x, outRow, it->second);
        }
    }
    return count;
}

// hdc may be null unless the table holds palette indices, which need a DC's palette to mean
// anything. bits points at the row numbered start, not at the start of the whole image.
int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi,
              UINT usage) {
    DCObject* dc = hdc ? Enter(hdc, "SetDIBits", hbm, start, lines) : nullptr;
    BitmapObject* bm = ObjectFrom<BitmapObject>(hbm);
    DibFormat f;
    if (!bm || !bits || !ReadDibFormat(bmi, usage, f)) return 0;
    if (usage == DIB_PAL_COLORS && !dc) return 0;
    Surface& dst = *bm->surface;
    int first = static_cast<int>(std::min<UINT>(start, f.height));
    int count = static_cast<int>(std::min<UINT>(lines, f.height - first));
    if (count <= 0) return 0;
    std::shared_ptr<Surface> src = DibSurface(f, bits, 0, count, false);
    // A scratch DC supplies palette and colours when none is given.
    DCObject scratch;
    if (!dc) {
        // This DC has no handle and ends with the call; InitState gives it the default palette and
        // colours the mappers work from.
        scratch.kind = DCKind::Memory;
        InitState(&scratch);
        dc = &scratch;
    }
    // Indexed pixels go through the DIB's colour entries, direct ones through the mapper that has
    // no table.
    PixelMapper mapper(dc, dst, nullptr, *src, &f.colors);
    PixelMapper rgb(dc, dst, nullptr, *src, nullptr);
    for (int k = 0; k < count; ++k) {
        int srcRow = f.topDown ? k : count - 1 - k;
        int memRow = first + k;
        int imageRow = f.topDown ? memRow : dst.height - 1 - memRow;
        // Rows that fall outside the bitmap are passed over but still count in the result.
        if (imageRow < 0 || imageRow >= dst.height) continue;
        for (int x = 0; x < std::min(f.width, dst.width); ++x) {
            uint32_t v = src->Get(x, srcRow);
            dst.Put(x, imageRow, f.bpp <= 8 ? mapper.Map(v) : rgb.Map(v));
        }
    }
    return count;
}

int StretchDIBits(HDC hdc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, const void* bits,
                  const BITMAPINFO* bmi, UINT usage, DWORD rop) {
    DCObject* dc = EnterDraw(hdc, "StretchDIBits", xd, yd, wd, hd, xs, ys, ws, hs, usage, Hex{rop});
    DibFormat f;
    if (!dc || !ReadDibFormat(bmi, usage, f)) return 0;
    // The ROP3 code is the third byte: SRCCOPY, 0x00CC0020, gives 0xCC. Operations that use no
    // source may come with null bits.
    bool useS = RopUsesSource(static_cast<uint8_t>(rop >> 16));
    if (useS && !bits) return 0;
    // Must come before the Drawable test, which is false for a DC with a recorder.
    if (dc->recorder)
        return RecordStretchDib(dc, xd, yd, wd, hd, xs, ys, ws, hs, bmi, bits, usage, rop) ? f.height : 0;
    if (!Drawable(dc)) return 0;
    std::shared_ptr<Surface> src = bits ? DibSurface(f, bits, 0, f.height, false) : nullptr;
    // Both corners are mapped and then subtracted, so the device size keeps its sign when an axis
    // is flipped.
    POINT a = ToDevice(dc->st, xd, yd), b = ToDevice(dc->st, xd + wd, yd + hd);
    BlitSource bs;
    bs.surface = src.get();
    bs.colors = f.bpp <= 8 ? &f.colors : nullptr;
    bs.x = xs;
    bs.w = ws;
    // Turns a y counted from the bottom into a top row: with height 100, ys 10 and hs 20 the
    // source starts at row 70.
    bs.y = f.topDown ? ys : f.height - ys - hs;
    bs.h = hs;
    if (!StretchTransfer(dc, a.x, a.y, b.x - a.x, b.y - a.y, useS ? &bs : nullptr, rop)) return 0;
    return f.height;
}

// Only the destination point is mapped; w and h are device pixels, so the image isn't scaled by
// the mapping mode. bits holds just the band of scans beginning at startScan.
int SetDIBitsToDevice(HDC hdc, int xd, int yd, DWORD w, DWORD h, int xs, int ys, UINT startScan, UINT lines,
                      const void* bits, const BITMAPINFO* bmi, UINT usage) {
    DCObject* dc = EnterDraw(hdc, "SetDIBitsToDevice", xd, yd, w, h, xs, ys, startScan, lines, usage);
    DibFormat f;
    if (!dc || !bits || !ReadDibFormat(bmi, usage, f) || lines == 0) return 0;
    int band = static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(f.height)));
    if (dc->recorder)
        return RecordDibToDevice(dc, xd, yd, static_cast<int>(w), static_cast<int>(h), xs, ys, startScan,
                                 band, bmi, bits, usage)
                   ? band
                   : 0;
    if (!Drawable(dc)) return 0;
    std::shared_ptr<Surface> src = DibSurface(f, bits, 0, band, false);
    POINT a = ToDevice(dc->st, xd, yd);
    BlitSource bs;
    bs.surface = src.get();
    bs.colors = f.bpp <= 8 ? &f.colors : nullptr;
    bs.x = xs;
    bs.w = static_cast<int>(w);
    bs.h = static_cast<int>(h);
    // The source y is made relative to the band. Bottom-up with startScan 20, 10 lines, ys 22 and
    // h 5, the top scan wanted is 26 and the band's top row is scan 29, so y is 20 + 10 - 22 - 5 =
    // 3.
    bs.y = f.topDown ? ys - static_cast<int>(startScan)
                     : static_cast<int>(startScan) + band - ys - static_cast<int>(h);
    if (!StretchTransfer(dc, a.x, a.y, static_cast<int>(w), static_cast<int>(h), &bs, SRCCOPY)) return 0;
    return band;
}

namespace {

// The colour table calls apply to a DIB section with an indexed format, selected in a memory DC;
// anything else gives null and so a result of 0.
BitmapObject* SelectedDib(HDC hdc) {
    DCObject* dc = DCFrom(hdc);
    if (!dc || dc->kind != DCKind::Memory) return nullptr;
    BitmapObject* bm = ObjectFrom<BitmapObject>(dc->st.bitmap);
    return bm && bm->dibSection && bm->surface->Indexed() ? bm : nullptr;
}

} // namespace

UINT GetDIBColorTable(HDC hdc, UINT first, UINT count, RGBQUAD* out) {
    BitmapObject* bm = SelectedDib(hdc);
    if (!bm || !out) return 0;
    const std::vector<RGBQUAD>& t = bm->surface->table;
    // Also keeps the unsigned subtraction below from wrapping. With 256 entries, first 250 and
    // count 10, six entries are copied.
    if (first >= t.size()) return 0;
    UINT n = std::min<UINT>(count, static_cast<UINT>(t.size()) - first);
    std::copy_n(t.begin() + first, n, out);
    return n;
}

// Changes the surface's table in place and leaves the pixels' indices alone, so what is already
// drawn takes on the new colours.
UINT SetDIBColorTable(HDC hdc, UINT first, UINT count, const RGBQUAD* in) {
    BitmapObject* bm = SelectedDib(hdc);
    if (!bm || !in) return 0;
    std::vector<RGBQUAD>& t = bm->surface->table;
    if (first >= t.size()) return 0;
    UINT n = std::min<UINT>(count, static_cast<UINT>(t.size()) - first);
    std::copy_n(in, n, t.begin() + first);
    return n;
}
