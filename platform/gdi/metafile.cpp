// Metafile recording: the recorder behind a metafile DC (records, object table, creation records
// of pens, brushes, fonts, palettes and regions, pixel transfers as DIB records) and the calls
// that make, copy, read and write metafiles. Playback is in metaplay.cpp.
#include "detail/raise.h"
#include "metafile.h"

#include "dc.h"
#include "dib.h"
#include "support/bytes.h"
#include "win32/gdi.h"
#include "win32/kernel.h"
#include "win32/kernel_save.h"
#include "win32/standin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using standin::Fail;

namespace standin::gdi {

namespace {

// Sizes in words of the metafile header and of the end record (its size and function 0).
constexpr DWORD kMetaHeaderWords = 9;
// Also the smallest size any record can have, since a size DWORD and a function WORD are three
// words. WalkMetaRecords uses it as the lower limit and subtracts it to get the parameter count.
constexpr DWORD kMetaEndWords = 3;

// Non-owning list of the live recorders, kept up to date by the MetaRecorder constructor and
// destructor. It lets ForgetInRecorders reach every recorder when an object is deleted.
std::vector<MetaRecorder*>& Recorders() {
    static std::vector<MetaRecorder*> all;
    return all;
}

// Writes the 40 header bytes field by field. RecordTransfer reads width and height back from this
// block, so the order of the first three fields matters to it.
void PutHeaderBytes(support::ByteWriter& out, const BITMAPINFOHEADER& h) {
    out.U32(h.biSize);
    out.I32(h.biWidth);
    out.I32(h.biHeight);
    out.U16(h.biPlanes);
    out.U16(h.biBitCount);
    out.U32(h.biCompression);
    out.U32(h.biSizeImage);
    out.I32(h.biXPelsPerMeter);
    out.I32(h.biYPelsPerMeter);
    out.U32(h.biClrUsed);
    out.U32(h.biClrImportant);
}

// The scans are built first because the header in front of them needs their total size and the
// largest span count. Each band is stored as count, top, bottom, the x pairs and the count again,
// where count is two per span.
void PushRegion(std::vector<WORD>& w, const Region& r) {
    RECT box = r.Box();
    std::vector<WORD> scans;
    WORD maxScan = 0;
    for (const Band& b : r.Bands()) {
        WORD count = static_cast<WORD>(2 * b.spans.size());
        maxScan = std::max<WORD>(maxScan, static_cast<WORD>(b.spans.size()));
        scans.push_back(count);
        scans.push_back(static_cast<WORD>(b.top));
        scans.push_back(static_cast<WORD>(b.bottom));
        for (const Span& s : b.spans)
            scans.push_back(static_cast<WORD>(s.x0)), scans.push_back(static_cast<WORD>(s.x1));
        scans.push_back(count);
    }
    // The fixed part below is 11 words. A region of one band with one span adds 3 + 2 + 1 = 6 scan
    // words, so the size field holds 17 * 2 = 34 bytes.
    size_t words = 11 + scans.size();
    w.push_back(0);  // next in chain
    w.push_back(6);  // object type
    PushDword(w, 0); // object count
    w.push_back(static_cast<WORD>(words * 2));
    w.push_back(static_cast<WORD>(r.Bands().size()));
    w.push_back(maxScan);
    for (LONG v : {box.left, box.top, box.right, box.bottom})
        w.push_back(static_cast<WORD>(v));
    w.insert(w.end(), scans.begin(), scans.end());
}

} // namespace

// Low word first: 0x00CC0020 is stored as 0x0020, 0x00CC.
void PushDword(std::vector<WORD>& w, DWORD v) {
    w.push_back(LOWORD(v));
    w.push_back(HIWORD(v));
}

// The first byte of each pair goes into the low half of the word, and an odd tail is padded with
// zero: 01 02 03 becomes 0x0201, 0x0003.
void PushBytes(std::vector<WORD>& w, const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; i += 2)
        w.push_back(static_cast<WORD>(p[i] | (i + 1 < n ? p[i + 1] << 8 : 0)));
}

std::vector<uint8_t> PackSurface(const Surface& s, int x, int y, int w, int h) {
    x = std::max(0, x), y = std::max(0, y);
    w = std::min(w, s.width - x), h = std::min(h, s.height - y);
    // Nothing left after the clamp gives an empty vector, which RecordTransfer takes as failure.
    if (w <= 0 || h <= 0) return {};
    BITMAPINFOHEADER hdr{};
    FillInfoForSurface(s, hdr);
    // The header was filled in from the whole surface, so its size fields are replaced with those
    // of the clamped area.
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biSizeImage = static_cast<DWORD>(RowBytes(w, s.bpp, 4) * h);
    support::ByteWriter head;
    PutHeaderBytes(head, hdr);
    if (hdr.biCompression == BI_BITFIELDS)
        for (uint32_t m : s.masks)
            head.U32(m);
    if (s.Indexed()) {
        const std::vector<RGBQUAD>& t = s.Table();
        // The table is written at its full size of 2^bpp entries, with black for any the surface
        // lacks, so every possible pixel index has an entry. At 8 bits per pixel that is 256
        // entries, or 1024 bytes.
        for (size_t i = 0; i < (size_t(1) << s.bpp); ++i) {
            RGBQUAD q = i < t.size() ? t[i] : Quad(0, 0, 0);
            head.U8(q.rgbBlue);
            head.U8(q.rgbGreen);
            head.U8(q.rgbRed);
            head.U8(0);
        }
    }
    std::vector<uint8_t> out = head.Take();
    size_t row = RowBytes(w, s.bpp, 4);
    size_t start = out.size();
    out.resize(start + row * h, 0);
    // Bottom-up rows; pixels are moved one by one so any x offset works for every depth.
    Surface dst;
    dst.width = w, dst.height = h, dst.bpp = s.bpp;
    // Row 0 of dst is the last row in memory and the negative stride walks back from there. With h
    // = 3 and 12-byte rows, row 0 starts at offset 24 and row 2 at 0. dst points into `out`, which
    // must not be resized from here on.
    dst.bits = out.data() + start + (h - 1) * row;
    dst.stride = -static_cast<ptrdiff_t>(row);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            dst.Put(c, r, s.Get(x + c, y + r));
    return out;
}

// --- the recorder --------------------------------------------------------------------------

MetaRecorder::MetaRecorder(std::unique_ptr<SaveAside> save, bool enhanced)
    : save_(std::move(save)), enhanced_(enhanced) {
    // The list holds this object's address, which is one reason the class cannot be copied.
    Recorders().push_back(this);
}

MetaRecorder::~MetaRecorder() {
    auto& all = Recorders();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

// Leaves save_ null, so destroying the recorder afterwards no longer affects the save.
std::unique_ptr<SaveAside> MetaRecorder::TakeSave() {
    return std::move(save_);
}

void MetaRecorder::Add(WORD function, std::initializer_list<WORD> params) {
    Add(function, std::vector<WORD>(params));
}

// The size counts the record's own three leading words: a SetMapMode record with one parameter is
// stored as 4, 0, function, mode. The largest size seen goes into the metafile header.
void MetaRecorder::Add(WORD function, const std::vector<WORD>& params) {
    DWORD size = static_cast<DWORD>(3 + params.size());
    words_.push_back(LOWORD(size));
    words_.push_back(HIWORD(size));
    words_.push_back(function);
    words_.insert(words_.end(), params.begin(), params.end());
    maxRecord_ = std::max(maxRecord_, size);
}

// Tries each kind of object a metafile can hold and writes the matching creation record. The 0 it
// returns means only that a record was written; Slot picks the index. On -1 nothing has been
// added.
int MetaRecorder::CreateRecord(HGDIOBJ object) {
    GdiObject* o = AnyObject(object);
    if (!o) return -1;
    std::vector<WORD> w;
    if (auto* pen = dynamic_cast<PenObject*>(o)) {
        const PenData& p = *pen->data;
        // The pen width is stored as a point, so a zero y word follows the width.
        w = {static_cast<WORD>(p.style), static_cast<WORD>(p.width), 0};
        PushDword(w, p.color);
        Add(META_CREATEPENINDIRECT, w);
        return 0;
    }
    if (auto* brush = dynamic_cast<BrushObject*>(o)) {
        const BrushData& b = *brush->data;
        // The pattern bitmap is packed whole into the record as a DIB, so playback does not depend
        // on the original bitmap. Both pattern styles are written as BS_PATTERN.
        if (b.style == BS_PATTERN || b.style == BS_PATTERN8X8) {
            std::vector<uint8_t> dib = PackSurface(*b.bitmap, 0, 0, b.bitmap->width, b.bitmap->height);
            w = {BS_PATTERN, DIB_RGB_COLORS};
            PushBytes(w, dib.data(), dib.size());
            Add(META_DIBCREATEPATTERNBRUSH, w);
            return 0;
        }
        // These brushes already hold a packed DIB, which is copied as it is together with its own
        // colour usage.
        if (b.style == BS_DIBPATTERN || b.style == BS_DIBPATTERNPT || b.style == BS_DIBPATTERN8X8) {
            w = {BS_DIBPATTERNPT, static_cast<WORD>(b.dibUsage)};
            PushBytes(w, b.packedDib.data(), b.packedDib.size());
            Add(META_DIBCREATEPATTERNBRUSH, w);
            return 0;
        }
        w = {static_cast<WORD>(b.style)};
        PushDword(w, b.color);
        w.push_back(static_cast<WORD>(b.hatch));
        Add(META_CREATEBRUSHINDIRECT, w);
        return 0;
    }
    if (auto* font = dynamic_cast<FontObject*>(o)) {
        const LOGFONTA& lf = *font->logfont;
        w = {static_cast<WORD>(lf.lfHeight), static_cast<WORD>(lf.lfWidth),
             static_cast<WORD>(lf.lfEscapement), static_cast<WORD>(lf.lfOrientation),
             static_cast<WORD>(lf.lfWeight)};
        // The eight one-byte fields and the full face name array follow the five words, so the
        // record has the same size for every font: 5 + 20 parameter words with the 32-byte name.
        uint8_t bytes[8 + LF_FACESIZE] = {lf.lfItalic,  lf.lfUnderline,     lf.lfStrikeOut,
                                          lf.lfCharSet, lf.lfOutPrecision,  lf.lfClipPrecision,
                                          lf.lfQuality, lf.lfPitchAndFamily};
        std::memcpy(bytes + 8, lf.lfFaceName, LF_FACESIZE);
        PushBytes(w, bytes, sizeof bytes);
        Add(META_CREATEFONTINDIRECT, w);
        return 0;
    }
    if (auto* pal = dynamic_cast<PaletteObject*>(o)) {
        w = {0x300, static_cast<WORD>(pal->data->entries.size())};
        for (const PALETTEENTRY& e : pal->data->entries)
            PushBytes(w, &e, 4);
        Add(META_CREATEPALETTE, w);
        return 0;
    }
    if (auto* rgn = dynamic_cast<RegionObject*>(o)) {
        PushRegion(w, rgn->region);
        Add(META_CREATEREGION, w);
        return 0;
    }
    return -1;
}

// Returns the existing slot if the object is already held, so repeated selections write only one
// creation record. A creation record carries no index; playback puts the object in its lowest free
// slot, and the choice here must match. With slots A, 0, C a new object gets 1.
int MetaRecorder::Slot(HGDIOBJ object) {
    uint32_t value = HandleValue(object);
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i] == value) return static_cast<int>(i);
    // Comes before a slot is reserved, so an object that cannot be recorded leaves the table
    // unchanged.
    if (CreateRecord(object) < 0) return -1;
    auto free = std::find(slots_.begin(), slots_.end(), 0u);
    // The table grows only when no slot is free and never shrinks, so its final length is the
    // object count the header needs.
    if (free == slots_.end()) free = slots_.insert(slots_.end(), 0u);
    *free = value;
    return static_cast<int>(free - slots_.begin());
}

bool MetaRecorder::Select(HGDIOBJ object) {
    // Slot may write the creation record, which therefore precedes the record that selects the
    // object.
    int slot = Slot(object);
    if (slot < 0) return false;
    Add(META_SELECTOBJECT, {static_cast<WORD>(slot)});
    return true;
}

bool MetaRecorder::SelectPalette(HPALETTE palette) {
    int slot = Slot(palette);
    if (slot < 0) return false;
    Add(META_SELECTPALETTE, {static_cast<WORD>(slot)});
    return true;
}

// Does nothing for an object this recorder does not hold. Clearing the slot also matters if the
// handle value is used again: Slot would otherwise take the new object for the deleted one and
// write no creation record.
void MetaRecorder::Forget(HGDIOBJ object) {
    uint32_t value = HandleValue(object);
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i] != value) continue;
        Add(META_DELETEOBJECT, {static_cast<WORD>(i)});
        slots_[i] = 0;
    }
}

std::vector<uint8_t> MetaRecorder::Finish() {
    support::ByteWriter out;
    // The total is in words and includes the header and end record. A metafile with a single
    // SetMapMode record has 9 + 4 + 3 = 16 words, or 32 bytes.
    DWORD total = static_cast<DWORD>(kMetaHeaderWords + words_.size() + kMetaEndWords);
    out.U16(1); // mtType
    out.U16(kMetaHeaderWords);
    out.U16(0x300);
    out.U32(total);
    out.U16(static_cast<WORD>(slots_.size()));
    out.U32(maxRecord_);
    out.U16(0);
    for (WORD v : words_)
        out.U16(v);
    out.U32(kMetaEndWords);
    out.U16(0);
    return out.Take();
}

void ForgetInRecorders(HGDIOBJ object) {
    for (MetaRecorder* r : Recorders())
        r->Forget(object);
}

// --- pixel transfers -----------------------------------------------------------------------

bool RecordTransfer(DCObject* dc, int x, int y, int w, int h, DCObject* src, int xs, int ys, int ws, int hs,
                    DWORD rop, bool stretch) {
    if (!src) {
        dc->recorder->Add(META_PATBLT, {LOWORD(rop), HIWORD(rop), static_cast<WORD>(h), static_cast<WORD>(w),
                                        static_cast<WORD>(y), static_cast<WORD>(x)});
        return true;
    }
    Surface* s = src->Target();
    if (!s) return false;
    // The source area is mapped through the source DC now, because only its pixels go into the
    // record. The destination stays in logical units, as playback maps it again.
    POINT a = ToDevice(src->st, xs, ys), b = ToDevice(src->st, xs + ws, ys + hs);
    // The mapping can mirror an axis, so the smaller corner and the absolute size describe the
    // area; the DC origin then moves it to surface coordinates.
    int sx = std::min(a.x, b.x) + src->origin.x, sy = std::min(a.y, b.y) + src->origin.y;
    int sw = std::abs(b.x - a.x), sh = std::abs(b.y - a.y);
    std::vector<uint8_t> dib = PackSurface(*s, sx, sy, sw, sh);
    if (dib.empty()) return false;
    support::ByteReader head(dib);
    head.Skip(4); // biSize
    // The packed size is read back because PackSurface may have clamped it: 100 columns requested
    // from a surface 80 wide are recorded as 80.
    const int32_t dibWidth = head.I32(), dibHeight = head.I32();
    std::vector<WORD> p;
    PushDword(p, rop);
    if (stretch) p.push_back(static_cast<WORD>(dibHeight)), p.push_back(static_cast<WORD>(dibWidth));
    p.push_back(0), p.push_back(0); // source corner in the DIB
    for (int v : {h, w, y, x})
        p.push_back(static_cast<WORD>(v));
    PushBytes(p, dib.data(), dib.size());
    dc->recorder->Add(stretch ? META_DIBSTRETCHBLT : META_DIBBITBLT, p);
    return true;
}

namespace {

size_t PackedSize(const DibFormat& f, int lines) {
    return f.headerBytes + f.rowBytes * static_cast<size_t>(lines);
}

// Header, table and `lines` rows of a caller's DIB, as one packed block with the height adjusted.
std::vector<uint8_t> PackCallerDib(const BITMAPINFO* bmi, const DibFormat& f, const void* bits, int lines) {
    std::vector<uint8_t> out(PackedSize(f, lines));
    std::memcpy(out.data(), bmi, f.headerBytes);
    // Without bits the rows stay zero, as the vector starts out zero-filled.
    if (bits) std::memcpy(out.data() + f.headerBytes, bits, f.rowBytes * static_cast<size_t>(lines));
    return out;
}

} // namespace

bool RecordStretchDib(DCObject* dc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs,
                      const BITMAPINFO* bmi, const void* bits, UINT usage, DWORD rop) {
    DibFormat f;
    if (!ReadDibFormat(bmi, usage, f)) return false;
    std::vector<uint8_t> dib = PackCallerDib(bmi, f, bits, f.height);
    std::vector<WORD> p;
    PushDword(p, rop);
    // The parameters run in reverse order of the call, after the raster operation and before the
    // DIB.
    for (int v : {static_cast<int>(usage), hs, ws, ys, xs, hd, wd, yd, xd})
        p.push_back(static_cast<WORD>(v));
    PushBytes(p, dib.data(), dib.size());
    dc->recorder->Add(META_STRETCHDIB, p);
    return true;
}

bool RecordDibToDevice(DCObject* dc, int xd, int yd, int w, int h, int xs, int ys, UINT startScan, int lines,
                       const BITMAPINFO* bmi, const void* bits, UINT usage) {
    DibFormat f;
    if (!ReadDibFormat(bmi, usage, f)) return false;
    // Only the `lines` scan lines supplied by the caller are packed, not the full height of the
    // DIB; startScan is recorded beside them to place them.
    std::vector<uint8_t> dib = PackCallerDib(bmi, f, bits, lines);
    std::vector<WORD> p;
    for (int v : {static_cast<int>(usage), lines, static_cast<int>(startScan), ys, xs, h, w, yd, xd})
        p.push_back(static_cast<WORD>(v));
    PushBytes(p, dib.data(), dib.size());
    dc->recorder->Add(META_SETDIBTODEV, p);
    return true;
}

// --- metafile objects ----------------------------------------------------------------------

HMETAFILE NewMetaFile(std::vector<uint8_t> bits, bool enhanced) {
    // Performs no validation. The callers pass bytes from Finish, a copy of an existing metafile,
    // or data that has passed ValidMetaFile.
    auto m = std::make_unique<MetaFileObject>();
    m->bits = std::move(bits);
    m->enhanced = enhanced;
    return HandleNew<HMETAFILE>(std::move(m));
}

bool WalkMetaRecords(const uint8_t* p, size_t n, const MetaRecordVisitor& visit) {
    support::ByteReader in(p, n);
    const WORD type = in.U16(), headerWords = in.U16(), version = in.U16();
    if (!in.ok() || (type != 1 && type != 2) || headerWords != kMetaHeaderWords ||
        (version != 0x300 && version != 0x100))
        return false;
    // Skips the rest of the header; its total size, object count and largest record are not
    // compared with the records.
    if (!in.Seek(2 * kMetaHeaderWords)) return false;
    while (in.remaining() >= 6) {
        const DWORD size = in.U32();
        const WORD function = in.U16();
        // Sizes are in words. The lower limit is tested first because the unsigned subtraction
        // would wrap, and the remaining bytes are halved so that a huge size is not doubled.
        if (size < kMetaEndWords || size - kMetaEndWords > in.remaining() / 2) return false;
        // The end record stops the walk, and bytes after it are ignored.
        if (function == 0) return true;
        const size_t words = size - kMetaEndWords;
        const uint8_t* params = in.Take(2 * words);
        if (visit) visit(function, params, words);
    }
    // Without an end record the data is accepted only if it stops exactly at a record boundary;
    // one to five leftover bytes give false.
    return in.atEnd();
}

bool ValidMetaFile(const uint8_t* p, size_t n) {
    return WalkMetaRecords(p, n, nullptr);
}

} // namespace standin::gdi

using namespace standin::gdi;

namespace {

// A disk metafile is saved as every file is: written aside while the DC records and put in the
// file's place when it closes, so a DC deleted unclosed, a failure or a crash leaves the old file.
HDC MakeMetaDC(LPCSTR file, bool enhanced) {
    // The save is prepared before the DC exists, so a file that cannot be written fails here with
    // no DC made.
    std::unique_ptr<SaveAside> save;
    if (file) {
        save = std::make_unique<SaveAside>(file, "wmf");
        if (!save->Ready()) return nullptr;
    }
    auto dc = std::make_unique<DCObject>();
    dc->kind = enhanced ? DCKind::EnhMetafile : DCKind::Metafile;
    dc->device = DisplayDevice();
    dc->followsDisplay = true;
    dc->recorder = std::make_unique<MetaRecorder>(std::move(save), enhanced);
    InitState(dc.get());
    return NewDC(std::move(dc));
}

std::vector<uint8_t> FinishAndDelete(HDC hdc, bool enhanced) {
    DCObject* dc = DCFrom(hdc);
    if (!dc || !dc->recorder || dc->recorder->Enhanced() != enhanced) return {};
    // The bytes must be collected before the handle is destroyed, because the recorder belongs to
    // the DC.
    std::vector<uint8_t> bits = dc->recorder->Finish();
    standin::HandleDestroy(standin::HandleValue(hdc));
    return bits;
}

MetaFileObject* MetaFrom(const void* h) {
    return ObjectFrom<MetaFileObject>(h);
}

} // namespace

HDC CreateMetaFileA(LPCSTR file) {
    return MakeMetaDC(file, false);
}

HMETAFILE CloseMetaFile(HDC hdc) {
    DCObject* dc = Enter(hdc, "CloseMetaFile");
    if (!dc || !dc->recorder || dc->recorder->Enhanced()) return nullptr;
    // Has to be taken out before FinishAndDelete, which destroys the DC along with its recorder.
    std::unique_ptr<SaveAside> save = dc->recorder->TakeSave();
    std::vector<uint8_t> bits = FinishAndDelete(hdc, false);
    if (save) {
        // The first byte is the low half of the type word that Finish set to 1. If the commit
        // below fails, the DC is already gone and the call cannot be repeated on it.
        bits[0] = 2; // a disk metafile
        if (!save->CommitBytes(bits.data(), static_cast<DWORD>(bits.size()))) return Fail(save->Error());
    }
    return NewMetaFile(std::move(bits), false);
}

BOOL DeleteMetaFile(HMETAFILE hmf) {
    MetaFileObject* m = MetaFrom(hmf);
    if (!m || m->enhanced) return FALSE;
    return standin::HandleDestroy(standin::HandleValue(hmf));
}

HMETAFILE CopyMetaFileA(HMETAFILE hmf, LPCSTR file) {
    MetaFileObject* m = MetaFrom(hmf);
    if (!m || m->enhanced) return nullptr;
    // Works on a copy, so marking the bytes as a disk metafile leaves the source object as it was.
    std::vector<uint8_t> bits = m->bits;
    if (file) {
        bits[0] = 2;
        if (!SaveWholeFile(file, "wmf", bits.data(), static_cast<DWORD>(bits.size()))) return nullptr;
    }
    return NewMetaFile(std::move(bits), false);
}

HMETAFILE GetMetaFileA(LPCSTR name) {
    if (!name || !standin::FileOperationAllowed()) return nullptr;
    FILE* f = std::fopen(standin::HostPath(name).c_str(), "rb");
    if (!f) return Fail(ERROR_FILE_NOT_FOUND);
    std::vector<uint8_t> bits;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bits.insert(bits.end(), buf, buf + n);
    std::fclose(f);
    // The whole file is checked before a handle is made, so an empty or damaged file yields
    // ERROR_INVALID_DATA.
    if (!ValidMetaFile(bits.data(), bits.size())) return Fail(ERROR_INVALID_DATA);
    return NewMetaFile(std::move(bits), false);
}

UINT GetMetaFileBitsEx(HMETAFILE hmf, UINT cb, LPVOID out) {
    MetaFileObject* m = MetaFrom(hmf);
    if (!m || m->enhanced) return 0;
    UINT size = static_cast<UINT>(m->bits.size());
    // A null buffer asks for the size. Otherwise at most cb bytes are copied and the number copied
    // is returned, so a short buffer receives a truncated metafile.
    if (!out) return size;
    UINT n = std::min(cb, size);
    std::memcpy(out, m->bits.data(), n);
    return n;
}

HMETAFILE SetMetaFileBitsEx(UINT cb, const BYTE* data) {
    if (!data || !ValidMetaFile(data, cb)) return Fail(ERROR_INVALID_DATA);
    return NewMetaFile(std::vector<uint8_t>(data, data + cb), false);
}

HDC CreateEnhMetaFileA(HDC, LPCSTR, const RECT*, LPCSTR) {
    return MakeMetaDC(nullptr, true);
}

HENHMETAFILE CloseEnhMetaFile(HDC hdc) {
    DCObject* dc = Enter(hdc, "CloseEnhMetaFile");
    // Both kinds of metafile DC use the same recorder and record layout; the enhanced flag alone
    // keeps each close and delete call to its own kind.
    if (!dc || !dc->recorder || !dc->recorder->Enhanced()) return nullptr;
    std::vector<uint8_t> bits = FinishAndDelete(hdc, true);
    return reinterpret_cast<HENHMETAFILE>(NewMetaFile(std::move(bits), true));
}

BOOL DeleteEnhMetaFile(HENHMETAFILE hmf) {
    MetaFileObject* m = MetaFrom(hmf);
    if (!m || !m->enhanced) return FALSE;
    return standin::HandleDestroy(standin::HandleValue(hmf));
}
