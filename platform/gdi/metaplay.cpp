// Metafile playback: walks the records of a metafile (every size checked against the bytes
// there), keeps the metafile's object table, and replays each record through the ordinary GDI
// calls on the target DC. Objects the metafile created are deleted at the end and the DC's
// original pen, brush, font and palette are selected again. Unknown records are skipped.
#include "dc.h"
#include "dib.h"
#include "metafile.h"
#include "text.h"
#include "win32/gdi.h"

#include <algorithm>
#include <cstring>

namespace standin::gdi {

namespace {

// One record's parameters, read as words; reads past the end give 0.
struct Params {
    // Borrowed, not owned: it points into the metafile bytes held by PlayBits, so a Params must
    // not outlive the walk that hands it out.
    const uint8_t* p;
    size_t count; // words
    // Joins the two bytes by hand, low byte first, so p needs no alignment: the bytes 34 12 give
    // 0x1234. The bounds check here is what lets Play index fixed words without testing the record
    // length first.
    WORD W(size_t i) const { return i < count ? static_cast<WORD>(p[2 * i] | p[2 * i + 1] << 8) : 0; }
    // Goes through int16_t so that the sign survives the widening: the word 0xFFFF becomes -1, not
    // 65535. Coordinates, extents and font heights need this; counts and object numbers use W
    // instead.
    int S(size_t i) const { return static_cast<int16_t>(W(i)); }
    // The low word comes first: the words 0x2233, 0x0011 give 0x00112233. If the record ends
    // between the two, the high half reads as 0.
    DWORD D(size_t i) const { return static_cast<DWORD>(W(i)) | static_cast<DWORD>(W(i + 1)) << 16; }
    // Bytes from word i to the end, copied so that records can be read as aligned structures.
    std::vector<uint8_t> Bytes(size_t i) const {
        // With i past count the start pointer would lie behind the end pointer, which is no valid
        // range for the vector.
        if (i >= count) return {};
        return std::vector<uint8_t>(p + 2 * i, p + 2 * count);
    }
    std::vector<POINT> Points(size_t at, size_t n) const {
        std::vector<POINT> out;
        // Stops at the first point whose y word is missing, so the result can be shorter than n
        // and callers must use its size. With count 6, at 1 and n 3, words 1-2 and 3-4 make two
        // points; the third would need word 6 and is dropped.
        for (size_t k = 0; k < n && at + 2 * k + 1 < count; ++k)
            out.push_back(POINT{S(at + 2 * k), S(at + 2 * k + 1)});
        return out;
    }
};

// Holds the state of one playback. Records name objects by slot number, and the number is implied
// by the order of create and delete records, so each create record has to take exactly one slot
// even when making the object fails. A skipped slot would make later select records pick the wrong
// object.
class Player {
  public:
    explicit Player(HDC hdc) : hdc_(hdc) {}
    ~Player();
    void Play(WORD function, const Params& p);

  private:
    // Takes the lowest free slot; h may be null for an object that could not be made.
    void AddObject(HGDIOBJ h) {
        // Reusing the lowest free slot is what reproduces the numbering: with slots 0 to 2 taken
        // and 1 deleted, the next object becomes 1 and the one after it 3.
        size_t slot = std::find(used_.begin(), used_.end(), false) - used_.begin();
        if (slot == used_.size()) used_.push_back(false), objects_.push_back(nullptr);
        used_[slot] = true;
        objects_[slot] = h;
    }
    // Null stands for a number past the table, a deleted slot and an object that could not be
    // made, so callers need only one test.
    HGDIOBJ Object(size_t slot) const { return slot < objects_.size() ? objects_[slot] : nullptr; }
    void Dib(const Params& p, size_t at, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs,
             UINT usage, DWORD rop, bool wholeDib);
    HRGN ReadRegion(const Params& p);

    // Not owned: the destructor deletes the table's objects but leaves the DC alone.
    HDC hdc_;
    // Owns the handles. Runs parallel to used_, and the two always grow together in AddObject.
    std::vector<HGDIOBJ> objects_;
    // Kept apart from objects_ because a null handle does not mean a free slot: a failed creation
    // occupies its number until a delete record frees it.
    std::vector<bool> used_;
};

Player::~Player() {
    // By now the DC must no longer have these objects selected. PlayBits sees to that by selecting
    // the original ones before the player goes out of scope.
    for (HGDIOBJ h : objects_)
        if (h) DeleteObject(h);
}

// Rebuilds a region from its scan list and returns a handle the caller owns. The stored size and
// bounding box are not used; only the scan count at word 5 and the scans from word 11 on matter.
HRGN Player::ReadRegion(const Params& p) {
    // next, type, count (2 words), size, scan count, max scan, bounding box (4), scans.
    size_t scans = p.W(5), at = 11;
    RegionBuilder b;
    // A scan needs at least its count, top and bottom words. When the data ends early, the rows
    // read so far still form the region.
    for (size_t k = 0; k < scans && at + 3 <= p.count; ++k) {
        size_t count = p.W(at);
        int top = p.S(at + 1), bottom = p.S(at + 2);
        std::vector<Span> spans;
        // The count is in words, two for each left and right pair, so a count of 4 gives two
        // spans. An odd last word is ignored, and a pair cut off by the end of the record is not
        // read.
        for (size_t i = 0; i + 1 < count && at + 3 + i + 1 < p.count; i += 2)
            spans.push_back(Span{p.S(at + 3 + i), p.S(at + 4 + i)});
        b.AddRows(top, bottom, spans);
        // Four words surround the x values: count, top and bottom before them and one trailing
        // word after them. A scan with count 4 therefore takes 8 words, and a scan at word 11 is
        // followed by one at word 19.
        at += 4 + count;
    }
    // The empty rectangle only serves to get a region handle; its contents are then replaced by
    // the rows gathered in the builder.
    HRGN h = CreateRectRgn(0, 0, 0, 0);
    if (RegionObject* o = ObjectFrom<RegionObject>(h)) o->region = b.Finish();
    return h;
}

// Shared by the blit records that carry a DIB: at is the word where the DIB starts, and the other
// values have already been picked out, since each record type places them differently. With
// wholeDib set, the source rectangle passed in is ignored.
void Player::Dib(const Params& p, size_t at, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs,
                 UINT usage, DWORD rop, bool wholeDib) {
    std::vector<uint8_t> dib = p.Bytes(at);
    // Without room for a header there is no source image, so the raster operation is carried out
    // with the brush and the destination alone.
    if (dib.size() < sizeof(BITMAPINFOHEADER)) {
        PatBlt(hdc_, xd, yd, wd, hd, rop);
        return;
    }
    // The DIB is read within the record: header, table and every row must be in it.
    DibFormat f;
    if (!ReadDibFormat(dib.data(), dib.size(), usage, f)) return;
    // Dividing the bytes left by the row size avoids a multiplication that could overflow. With
    // 100 bytes left and rows of 8 there are 12 full rows, so a height of 13 is refused and
    // nothing is drawn.
    if ((dib.size() - f.headerBytes) / f.rowBytes < static_cast<size_t>(f.height)) return;
    const uint8_t* bits = dib.data() + f.headerBytes;
    // Replaces the source rectangle by the full image, which StretchDIBits then fits to the
    // destination size.
    if (wholeDib) xs = 0, ys = 0, ws = f.width, hs = f.height;
    StretchDIBits(hdc_, xd, yd, wd, hd, xs, ys, ws, hs, bits, reinterpret_cast<const BITMAPINFO*>(dib.data()),
                  usage, rop);
}

// Records store the arguments of the GDI call last one first, which is why the word indexes below
// run downwards. A MoveTo to x 10, y 20 is stored as 20, 10 and read as S(1), S(0). A 32-bit value
// takes two words and moves everything after it by one more. Results of the calls are ignored, so
// one failing record does not stop the playback.
void Player::Play(WORD function, const Params& p) {
    HDC h = hdc_;
    switch (function) {
    case META_SETBKCOLOR:
        SetBkColor(h, p.D(0));
        break;
    case META_SETBKMODE:
        SetBkMode(h, p.S(0));
        break;
    case META_SETMAPMODE:
        SetMapMode(h, p.S(0));
        break;
    case META_SETROP2:
        SetROP2(h, p.S(0));
        break;
    case META_SETRELABS:
        SetRelAbs(h, p.S(0));
        break;
    case META_SETPOLYFILLMODE:
        SetPolyFillMode(h, p.S(0));
        break;
    case META_SETSTRETCHBLTMODE:
        SetStretchBltMode(h, p.S(0));
        break;
    case META_SETTEXTCHAREXTRA:
        SetTextCharacterExtra(h, p.S(0));
        break;
    case META_SETTEXTCOLOR:
        SetTextColor(h, p.D(0));
        break;
    case META_SETTEXTJUSTIFICATION:
        SetTextJustification(h, p.S(1), p.S(0));
        break;
    case META_SETTEXTALIGN:
        SetTextAlign(h, p.W(0));
        break;
    case META_SETMAPPERFLAGS:
        SetMapperFlags(h, p.D(0));
        break;
    case META_SETWINDOWORG:
        SetWindowOrgEx(h, p.S(1), p.S(0), nullptr);
        break;
    case META_SETWINDOWEXT:
        SetWindowExtEx(h, p.S(1), p.S(0), nullptr);
        break;
    case META_SETVIEWPORTORG:
        SetViewportOrgEx(h, p.S(1), p.S(0), nullptr);
        break;
    case META_SETVIEWPORTEXT:
        SetViewportExtEx(h, p.S(1), p.S(0), nullptr);
        break;
    case META_OFFSETWINDOWORG:
        OffsetWindowOrgEx(h, p.S(1), p.S(0), nullptr);
        break;
    case META_OFFSETVIEWPORTORG:
        OffsetViewportOrgEx(h, p.S(1), p.S(0), nullptr);
        break;
    case META_SCALEWINDOWEXT:
        // Stored as y denominator, y numerator, x denominator, x numerator; read backwards they
        // give the order the call wants.
        ScaleWindowExtEx(h, p.S(3), p.S(2), p.S(1), p.S(0), nullptr);
        break;
    case META_SCALEVIEWPORTEXT:
        ScaleViewportExtEx(h, p.S(3), p.S(2), p.S(1), p.S(0), nullptr);
        break;
    case META_MOVETO:
        MoveToEx(h, p.S(1), p.S(0), nullptr);
        break;
    case META_LINETO:
        LineTo(h, p.S(1), p.S(0));
        break;
    case META_EXCLUDECLIPRECT:
        ExcludeClipRect(h, p.S(3), p.S(2), p.S(1), p.S(0));
        break;
    case META_INTERSECTCLIPRECT:
        IntersectClipRect(h, p.S(3), p.S(2), p.S(1), p.S(0));
        break;
    case META_OFFSETCLIPRGN:
        OffsetClipRgn(h, p.S(1), p.S(0));
        break;
    case META_ARC:
        Arc(h, p.S(7), p.S(6), p.S(5), p.S(4), p.S(3), p.S(2), p.S(1), p.S(0));
        break;
    case META_PIE:
        Pie(h, p.S(7), p.S(6), p.S(5), p.S(4), p.S(3), p.S(2), p.S(1), p.S(0));
        break;
    case META_CHORD:
        Chord(h, p.S(7), p.S(6), p.S(5), p.S(4), p.S(3), p.S(2), p.S(1), p.S(0));
        break;
    case META_ELLIPSE:
        Ellipse(h, p.S(3), p.S(2), p.S(1), p.S(0));
        break;
    case META_RECTANGLE:
        Rectangle(h, p.S(3), p.S(2), p.S(1), p.S(0));
        break;
    case META_ROUNDRECT:
        RoundRect(h, p.S(5), p.S(4), p.S(3), p.S(2), p.S(1), p.S(0));
        break;
    case META_PATBLT:
        // The raster operation is the last argument and so comes first, filling words 0 and 1; the
        // height therefore starts at word 2.
        PatBlt(h, p.S(5), p.S(4), p.S(3), p.S(2), p.D(0));
        break;
    case META_SAVEDC:
        SaveDC(h);
        break;
    case META_RESTOREDC:
        // The sign matters: 0xFFFF must arrive as -1, which means the most recent save, while a
        // positive value names a save level.
        RestoreDC(h, p.S(0));
        break;
    case META_SETPIXEL:
        SetPixel(h, p.S(3), p.S(2), p.D(0));
        break;
    case META_TEXTOUT:
    case META_EXTTEXTOUT:
        // The text code gets the raw words and takes the record apart itself, for both record
        // types.
        text::PlayTextRecord(h, function, p.p, p.count);
        break;
    case META_POLYGON:
    case META_POLYLINE: {
        // Word 0 holds the point count and the points follow. The calls below use the number of
        // points found, so a short record draws a shorter figure.
        std::vector<POINT> pts = p.Points(1, p.W(0));
        if (function == META_POLYGON)
            Polygon(h, pts.data(), static_cast<int>(pts.size()));
        else
            Polyline(h, pts.data(), static_cast<int>(pts.size()));
        break;
    }
    case META_POLYPOLYGON: {
        size_t polys = p.W(0), total = 0;
        std::vector<INT> counts;
        // The counts fill words 1 to polys and the points follow them. For two polygons of 3 and 4
        // points, the counts are words 1 and 2, the points start at word 3, and 7 points take 14
        // words.
        for (size_t k = 0; k < polys; ++k)
            counts.push_back(p.S(1 + k)), total += p.W(1 + k);
        std::vector<POINT> pts = p.Points(1 + polys, total);
        // Unlike a single polygon, a short record draws nothing here: the counts would promise
        // PolyPolygon more points than the array holds.
        if (pts.size() == total) PolyPolygon(h, pts.data(), counts.data(), static_cast<int>(polys));
        break;
    }
    case META_FILLREGION:
        FillRgn(h, static_cast<HRGN>(Object(p.W(0))), static_cast<HBRUSH>(Object(p.W(1))));
        break;
    case META_FRAMEREGION:
        FrameRgn(h, static_cast<HRGN>(Object(p.W(0))), static_cast<HBRUSH>(Object(p.W(1))), p.S(3), p.S(2));
        break;
    case META_INVERTREGION:
        InvertRgn(h, static_cast<HRGN>(Object(p.W(0))));
        break;
    case META_PAINTREGION:
        PaintRgn(h, static_cast<HRGN>(Object(p.W(0))));
        break;
    case META_SELECTCLIPREGION:
        // 0xFFFF (and a slot holding no region) removes the clip region.
        SelectClipRgn(h, p.W(0) == 0xFFFF ? nullptr : static_cast<HRGN>(Object(p.W(0))));
        break;
    case META_SELECTOBJECT: {
        HGDIOBJ o = Object(p.W(0));
        // An empty slot leaves the current selection as it is.
        if (o) SelectObject(h, o);
        break;
    }
    case META_SELECTPALETTE: {
        HGDIOBJ o = Object(p.W(0));
        // Palettes need their own call, since SelectObject returns null for them.
        if (o) SelectPalette(h, static_cast<HPALETTE>(o), FALSE);
        break;
    }
    case META_REALIZEPALETTE:
        RealizePalette(h);
        break;
    case META_SETPALENTRIES:
    case META_ANIMATEPALETTE: {
        std::vector<uint8_t> bytes = p.Bytes(2);
        // Limited to the whole four-byte entries present: a count of 16 with 40 bytes of data
        // gives 10. Without the limit the copy below would read past the buffer.
        UINT n = std::min<UINT>(p.W(1), static_cast<UINT>(bytes.size() / 4));
        std::vector<PALETTEENTRY> e(n);
        if (n) std::memcpy(e.data(), bytes.data(), n * 4);
        // The record names no object, so the change goes to whatever palette is selected in the DC
        // at this point.
        HPALETTE pal = static_cast<HPALETTE>(GetCurrentObject(h, OBJ_PAL));
        if (function == META_SETPALENTRIES)
            SetPaletteEntries(pal, p.W(0), n, e.data());
        else
            AnimatePalette(pal, p.W(0), n, e.data());
        break;
    }
    case META_RESIZEPALETTE:
        ResizePalette(static_cast<HPALETTE>(GetCurrentObject(h, OBJ_PAL)), p.W(0));
        break;
    case META_DIBBITBLT:
        if (p.count <= 9)
            PatBlt(h, p.S(6), p.S(5), p.S(4), p.S(3), p.D(0));
        else
            Dib(p, 8, p.S(7), p.S(6), p.S(5), p.S(4), 0, 0, 0, 0, DIB_RGB_COLORS, p.D(0), true);
        break;
    case META_DIBSTRETCHBLT:
        if (p.count <= 11)
            PatBlt(h, p.S(8), p.S(7), p.S(6), p.S(5), p.D(0));
        else
            Dib(p, 10, p.S(9), p.S(8), p.S(7), p.S(6), p.S(5), p.S(4), p.S(3), p.S(2), DIB_RGB_COLORS, p.D(0),
                false);
        break;
    case META_STRETCHDIB:
        // This record carries its own colour usage in word 2, which puts the source rectangle at
        // words 3 to 6, the destination at 7 to 10 and the DIB at word 11.
        Dib(p, 11, p.S(10), p.S(9), p.S(8), p.S(7), p.S(6), p.S(5), p.S(4), p.S(3), p.W(2), p.D(0), false);
        break;
    case META_SETDIBTODEV: {
        std::vector<uint8_t> dib = p.Bytes(9);
        DibFormat f;
        UINT usage = p.W(0), lines = p.W(1);
        if (!ReadDibFormat(dib.data(), dib.size(), usage, f)) break;
        // The record may hold just a band of the image, so only the rows it announces must be
        // there: 8 lines of a 100-row image need 8 rows, not 100. The smaller of the two numbers
        // counts.
        if ((dib.size() - f.headerBytes) / f.rowBytes < std::min<size_t>(lines, f.height)) break;
        SetDIBitsToDevice(h, p.S(8), p.S(7), p.W(6), p.W(5), p.S(4), p.S(3), p.W(2), lines,
                          dib.data() + f.headerBytes, reinterpret_cast<const BITMAPINFO*>(dib.data()), usage);
        break;
    }
    case META_DELETEOBJECT: {
        size_t slot = p.W(0);
        if (slot < objects_.size()) {
            // The handle is cleared after deletion so that the destructor does not delete it
            // again, and the slot is freed so that AddObject can give the number to the next
            // object.
            if (objects_[slot]) DeleteObject(objects_[slot]);
            objects_[slot] = nullptr;
            used_[slot] = false;
        }
        break;
    }
    case META_CREATEPENINDIRECT: {
        // The width is stored as a point in words 1 and 2, of which only x counts; the colour
        // follows at word 3.
        LOGPEN lp{p.W(0), POINT{p.S(1), 0}, p.D(3)};
        AddObject(CreatePenIndirect(&lp));
        break;
    }
    case META_CREATEBRUSHINDIRECT: {
        LOGBRUSH lb{p.W(0), p.D(1), p.W(3)};
        // For the remaining styles CreateBrushIndirect would take lbHatch as a handle or a
        // pointer, which a 16-bit number from a record cannot be. They become solid brushes in the
        // record's colour.
        if (lb.lbStyle != BS_SOLID && lb.lbStyle != BS_NULL && lb.lbStyle != BS_HATCHED)
            lb.lbStyle = BS_SOLID;
        AddObject(CreateBrushIndirect(&lb));
        break;
    }
    case META_DIBCREATEPATTERNBRUSH: {
        // Word 0 is the brush style and word 1 the colour usage; the packed DIB starts at word 2.
        std::vector<uint8_t> dib = p.Bytes(2);
        HBRUSH brush = nullptr;
        if (p.W(0) == BS_PATTERN) {
            DibImage img;
            if (DecodePackedDib(dib.data(), dib.size(), DIB_RGB_COLORS, img, nullptr)) {
                BrushData b;
                b.style = BS_PATTERN;
                Surface& s = *img.surface;
                // A black and white 1-bit pattern was a monochrome bitmap: it takes the text and
                // background colours again.
                s.mono = s.bpp == 1 && s.table.size() >= 2 && QuadColor(s.table[0]) == 0 &&
                         QuadColor(s.table[1]) == 0xFFFFFF;
                b.bitmap = img.surface;
                auto o = std::make_unique<BrushObject>();
                o->data = std::make_shared<const BrushData>(std::move(b));
                brush = HandleNew<HBRUSH>(std::move(o));
            }
        } else {
            brush = MakeDibPatternBrush(dib.data(), dib.size(), p.W(1));
        }
        // Reached from both branches, with a null brush if decoding failed, so that the slot is
        // taken in any case.
        AddObject(brush);
        break;
    }
    case META_CREATEFONTINDIRECT: {
        LOGFONTA lf{};
        lf.lfHeight = p.S(0), lf.lfWidth = p.S(1), lf.lfEscapement = p.S(2), lf.lfOrientation = p.S(3);
        lf.lfWeight = p.S(4);
        std::vector<uint8_t> b = p.Bytes(5);
        // Brings the data to a fixed length: a short record is padded with zeros and a long one
        // cut, so the eight single-byte fields and the face name can be read without further
        // checks.
        b.resize(8 + LF_FACESIZE, 0);
        lf.lfItalic = b[0], lf.lfUnderline = b[1], lf.lfStrikeOut = b[2], lf.lfCharSet = b[3];
        lf.lfOutPrecision = b[4], lf.lfClipPrecision = b[5], lf.lfQuality = b[6], lf.lfPitchAndFamily = b[7];
        // Copies one byte less than the field holds; the last byte stays 0 from the initialisation
        // and ends the name.
        std::memcpy(lf.lfFaceName, b.data() + 8, LF_FACESIZE - 1);
        AddObject(CreateFontIndirectA(&lf));
        break;
    }
    case META_CREATEPALETTE: {
        std::vector<uint8_t> bytes = p.Bytes(2);
        size_t n = std::min<size_t>(p.W(1), bytes.size() / 4);
        // Builds a LOGPALETTE in raw bytes: four for version and count, then four per entry. Room
        // for at least one entry is kept because the structure itself declares one.
        std::vector<uint8_t> lp(4 + 4 * std::max<size_t>(n, 1), 0);
        WORD version = 0x300, count = static_cast<WORD>(n);
        std::memcpy(lp.data(), &version, 2);
        std::memcpy(lp.data() + 2, &count, 2);
        if (n) std::memcpy(lp.data() + 4, bytes.data(), 4 * n);
        // A palette without entries is not created, but its null still takes a slot below.
        HPALETTE pal = n ? CreatePalette(reinterpret_cast<const LOGPALETTE*>(lp.data())) : nullptr;
        AddObject(pal);
        break;
    }
    case META_CREATEREGION:
        AddObject(ReadRegion(p));
        break;
    case META_ESCAPE: {
        std::vector<uint8_t> data = p.Bytes(2);
        // Escape must not be told of more input bytes than the record holds. Any output of the
        // escape is dropped, as no buffer is passed.
        int n = std::min<int>(p.W(1), static_cast<int>(data.size()));
        Escape(h, p.S(0), n, reinterpret_cast<LPCSTR>(data.data()), nullptr);
        break;
    }
    default:
        // Records with objects the player does not know still take a slot, so that later
        // object numbers stay right.
        if ((function & 0xFF) >= 0xF7 || function == META_CREATEPATTERNBRUSH) AddObject(nullptr);
        break;
    }
}

// Returns false only for bits that fail validation, before the DC is touched. Beyond the four
// objects selected again below, DC state such as colours, mapping or clipping stays as the records
// left it; a caller who wants that undone must save the DC around the call.
bool PlayBits(HDC hdc, const std::vector<uint8_t>& bits) {
    if (!ValidMetaFile(bits.data(), bits.size())) return false;
    HGDIOBJ pen = GetCurrentObject(hdc, OBJ_PEN), brush = GetCurrentObject(hdc, OBJ_BRUSH);
    HGDIOBJ font = GetCurrentObject(hdc, OBJ_FONT), pal = GetCurrentObject(hdc, OBJ_PAL);
    {
        Player player(hdc);
        WalkMetaRecords(bits.data(), bits.size(), [&](WORD function, const uint8_t* params, size_t words) {
            player.Play(function, Params{params, words});
        });
        // Must happen inside this block: the player's destructor runs at the closing brace and
        // deletes its objects, which should not be selected in the DC by then.
        if (pen) SelectObject(hdc, pen);
        if (brush) SelectObject(hdc, brush);
        if (font) SelectObject(hdc, font);
        if (pal) SelectPalette(hdc, static_cast<HPALETTE>(pal), FALSE);
    }
    return true;
}

} // namespace

} // namespace standin::gdi

using namespace standin::gdi;

// Refuses enhanced metafiles, which have their own call. Mapping and colour changes made by the
// records remain in effect after the return.
BOOL PlayMetaFile(HDC hdc, HMETAFILE hmf) {
    DCObject* dc = Enter(hdc, "PlayMetaFile", hmf);
    MetaFileObject* m = ObjectFrom<MetaFileObject>(hmf);
    if (!dc || !m || m->enhanced) return FALSE;
    std::vector<uint8_t> bits = m->bits; // the metafile may be deleted by what it draws on
    return PlayBits(hdc, bits) ? TRUE : FALSE;
}

BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE hmf, const RECT* rc) {
    DCObject* dc = Enter(hdc, "PlayEnhMetaFile", hmf, rc);
    MetaFileObject* m = ObjectFrom<MetaFileObject>(hmf);
    if (!dc || !m || !m->enhanced) return FALSE;
    std::vector<uint8_t> bits = m->bits;
    // Saved before the origin is moved, so that RestoreDC undoes both the shift and whatever state
    // the records change. It runs whether or not playback succeeded.
    int saved = SaveDC(hdc);
    // Only the left and top of the rectangle are used: with a rectangle starting at 10, 20 the
    // picture moves by that many device units.
    if (rc) OffsetViewportOrgEx(hdc, rc->left, rc->top, nullptr);
    bool ok = PlayBits(hdc, bits);
    RestoreDC(hdc, saved);
    return ok ? TRUE : FALSE;
}
