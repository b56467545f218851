// GDI objects: pens, brushes, logical fonts, stock objects, selection into DCs, GetObject,
// GetObjectType, DeleteObject and UnrealizeObject. Bitmaps are made in bitmaps.cpp, regions in
// regions_api.cpp, palettes in palette.cpp.
#include "detail/raise.h"
#include "dc.h"
#include "dib.h"
#include "metafile.h"
#include "win32/gdi.h"
#include "win32/kernel.h"

#include <algorithm>
#include <cstring>

using standin::Fail;

namespace standin::gdi {

// Handles of other families share the same table, so the family is checked before the cast. Null
// means either no object or one that is not a GDI object.
GdiObject* AnyObject(const void* handle) {
    Object* object = HandleObject(HandleValue(handle));
    return object && object->Family() == ObjectFamily::Gdi ? static_cast<GdiObject*>(object) : nullptr;
}

namespace {

// Hands ownership to the handle table; from here on the object lives until its handle is
// destroyed.
template <class T> HGDIOBJ Insert(std::unique_ptr<T> object) {
    return HandleNew<HGDIOBJ>(std::move(object));
}

// The data sits behind a shared pointer to const because SelectObject stores that pointer in the
// DC: a DC can go on drawing with it after the pen object is gone.
HGDIOBJ MakePen(PenData data) {
    auto pen = std::make_unique<PenObject>();
    pen->data = std::make_shared<const PenData>(std::move(data));
    return Insert(std::move(pen));
}

HGDIOBJ MakeBrush(BrushData data) {
    auto brush = std::make_unique<BrushObject>();
    brush->data = std::make_shared<const BrushData>(std::move(data));
    return Insert(std::move(brush));
}

// Copies the caller's structure, so later changes to it do not reach the font.
HGDIOBJ MakeFont(const LOGFONTA& lf) {
    auto font = std::make_unique<FontObject>();
    font->logfont = std::make_shared<const LOGFONTA>(lf);
    return Insert(std::move(font));
}

LOGFONTA StockFont(LONG height, LONG weight, BYTE pitch, const char* face) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfPitchAndFamily = pitch;
    // Copies at most LF_FACESIZE - 1 characters; the zeroed structure supplies the terminator.
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

// Makes a new object at each call. Stock is what turns it into a single shared one and marks it,
// so other code should go through Stock.
HGDIOBJ MakeStock(int i) {
    auto solid = [](COLORREF c) {
        BrushData b;
        b.color = c;
        return MakeBrush(b);
    };
    auto pen = [](int style, COLORREF c) {
        PenData p;
        p.style = static_cast<DWORD>(style);
        p.color = c;
        return MakePen(p);
    };
    switch (i) {
    // The two numbers get equal but separate brushes, since Stock keeps one table entry per
    // number.
    case WHITE_BRUSH:
    case DC_BRUSH:
        return solid(RGB(255, 255, 255));
    case LTGRAY_BRUSH:
        return solid(RGB(192, 192, 192));
    case GRAY_BRUSH:
        return solid(RGB(128, 128, 128));
    case DKGRAY_BRUSH:
        return solid(RGB(64, 64, 64));
    case BLACK_BRUSH:
        return solid(RGB(0, 0, 0));
    case NULL_BRUSH: {
        BrushData b;
        b.style = BS_NULL;
        return MakeBrush(b);
    }
    case WHITE_PEN:
        return pen(PS_SOLID, RGB(255, 255, 255));
    case BLACK_PEN:
    case DC_PEN:
        return pen(PS_SOLID, RGB(0, 0, 0));
    case NULL_PEN:
        return pen(PS_NULL, 0);
    case OEM_FIXED_FONT:
        return MakeFont(StockFont(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Terminal"));
    case ANSI_FIXED_FONT:
        return MakeFont(StockFont(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Courier"));
    case ANSI_VAR_FONT:
        return MakeFont(StockFont(12, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif"));
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
        return MakeFont(StockFont(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, "System"));
    case SYSTEM_FIXED_FONT:
        return MakeFont(StockFont(15, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Fixedsys"));
    case DEFAULT_GUI_FONT:
        // A negative height asks for a character height of 11, whereas the positive heights above
        // are cell heights.
        return MakeFont(StockFont(-11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "MS Shell Dlg"));
    case DEFAULT_PALETTE: {
        auto pal = std::make_unique<PaletteObject>();
        pal->data = DefaultPaletteData();
        return Insert(std::move(pal));
    }
    default:
        // Numbers inside the stock range that name no object end here and come back from Stock as
        // null.
        return nullptr;
    }
}

} // namespace

// The number of bytes available limits what decoding may read. Metafile playback passes the size
// of the record's data, CreateDIBPatternBrushPt a size without limit.
HBRUSH MakeDibPatternBrush(const void* packed, size_t available, UINT usage) {
    if (!packed || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) return Fail(ERROR_INVALID_PARAMETER);
    BrushData b;
    b.style = BS_DIBPATTERNPT;
    b.dibUsage = usage;
    if (!DecodePackedDib(packed, available, usage, b.dib, &b.packedDib)) return nullptr;
    return static_cast<HBRUSH>(MakeBrush(std::move(b)));
}

HGDIOBJ Stock(int i) {
    static HGDIOBJ table[DC_PEN + 1] = {};
    if (i < 0 || i > DC_PEN) return nullptr;
    // Objects are made on first request and kept for good. The stock mark makes DeleteObject leave
    // them alone, which keeps the cached handles valid. A number without an object stays null here
    // and is tried again on the next call.
    if (!table[i]) {
        table[i] = MakeStock(i);
        if (GdiObject* o = AnyObject(table[i])) o->stock = true;
    }
    return table[i];
}

// Hands the same PaletteData to each caller, so a change made through one holder, such as clearing
// the realized flag, is seen by the others.
std::shared_ptr<PaletteData> DefaultPaletteData() {
    static std::shared_ptr<PaletteData> data = [] {
        auto d = std::make_shared<PaletteData>();
        for (const RGBQUAD& q : StaticColors())
            d->entries.push_back(PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0});
        return d;
    }();
    return data;
}

HBITMAP DefaultBitmap() {
    static HBITMAP bitmap = [] {
        std::shared_ptr<Surface> s = MakeSurface(1, 1, 1);
        s->table = MonoTable();
        s->mono = true;
        HBITMAP h = NewBitmap(s);
        // The stock mark also matters for selection: SelectObject does not record a DC in a stock
        // bitmap, so many memory DCs can hold this one at the same time.
        ObjectFrom<BitmapObject>(h)->stock = true;
        return h;
    }();
    return bitmap;
}

// Shares the surface with the caller instead of copying it, so drawing through either shows in
// both.
HBITMAP NewBitmap(std::shared_ptr<Surface> surface) {
    auto b = std::make_unique<BitmapObject>();
    b->surface = std::move(surface);
    return HandleNew<HBITMAP>(std::move(b));
}

// Gives brush data without a handle, so there is no object to delete; it is freed with its last
// holder.
std::shared_ptr<const BrushData> SolidBrushData(COLORREF color) {
    auto b = std::make_shared<BrushData>();
    b->color = color;
    return b;
}

} // namespace standin::gdi

using namespace standin::gdi;

// --- pens ----------------------------------------------------------------------------------

HPEN CreatePen(int style, int width, COLORREF color) {
    // Extended styles such as PS_USERSTYLE lie outside this range and need ExtCreatePen.
    if (style < PS_SOLID || style > PS_INSIDEFRAME) return Fail(ERROR_INVALID_PARAMETER);
    PenData p;
    p.style = static_cast<DWORD>(style);
    // A negative width is not an error but is taken as 0.
    p.width = width < 0 ? 0 : width;
    p.color = color;
    return static_cast<HPEN>(MakePen(std::move(p)));
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
    if (!lp) return nullptr;
    // Only the x part of the width is read; y has no meaning for a pen.
    return CreatePen(static_cast<int>(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* lb, DWORD count, const DWORD* entries) {
    DWORD kind = style & PS_STYLE_MASK;
    bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
    // Three rules together: a user style needs 1 to 16 entries and other styles none; a geometric
    // pen may have any width but not PS_ALTERNATE; a cosmetic pen must have width 1, a solid brush
    // and a style other than PS_INSIDEFRAME.
    bool valid = lb && kind <= PS_ALTERNATE &&
                 (kind == PS_USERSTYLE ? (count > 0 && count <= 16 && entries) : count == 0) &&
                 (geometric ? kind != PS_ALTERNATE
                            : (width == 1 && lb->lbStyle == BS_SOLID && kind != PS_INSIDEFRAME));
    // The order of the tests matters: lb may be null, and valid is false in that case, so the
    // brush style is read only from a real structure.
    if (!valid || (lb->lbStyle != BS_SOLID && lb->lbStyle != BS_NULL && lb->lbStyle != BS_HATCHED)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    PenData p;
    p.style = style;
    p.extended = true;
    p.width = static_cast<int>(width);
    p.color = lb->lbColor;
    p.brushStyle = lb->lbStyle;
    p.hatch = lb->lbHatch;
    // A hollow brush leaves nothing to draw, so the line style becomes PS_NULL while the type, cap
    // and join bits are kept. Only geometric pens get here with such a brush.
    if (lb->lbStyle == BS_NULL) p.style = (style & ~PS_STYLE_MASK) | PS_NULL;
    // The entries are copied, so the caller's array may go away after the call.
    if (kind == PS_USERSTYLE) p.userStyle.assign(entries, entries + count);
    return static_cast<HPEN>(MakePen(std::move(p)));
}

// --- brushes -------------------------------------------------------------------------------

HBRUSH CreateSolidBrush(COLORREF color) {
    BrushData b;
    b.color = color;
    return static_cast<HBRUSH>(MakeBrush(std::move(b)));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return Fail(ERROR_INVALID_PARAMETER);
    BrushData b;
    b.style = BS_HATCHED;
    b.color = color;
    b.hatch = static_cast<ULONG_PTR>(hatch);
    return static_cast<HBRUSH>(MakeBrush(std::move(b)));
}

HBRUSH CreatePatternBrush(HBITMAP hbm) {
    BitmapObject* bm = ObjectFrom<BitmapObject>(hbm);
    if (!bm) return Fail(ERROR_INVALID_HANDLE);
    // The brush keeps a copy: the bitmap may be changed or deleted afterwards.
    std::shared_ptr<Surface> copy = CloneSurface(*bm->surface);
    BrushData b;
    b.style = BS_PATTERN;
    b.bitmap = copy;
    // Kept so that GetObjectA can report it. The pattern itself comes from the copy, and the
    // handle may already be invalid when it is reported.
    b.bitmapHandle = hbm;
    return static_cast<HBRUSH>(MakeBrush(std::move(b)));
}

HBRUSH CreateDIBPatternBrushPt(const void* packed, UINT usage) {
    // The caller's packed DIB comes without its size: read as far as its header says.
    return MakeDibPatternBrush(packed, SIZE_MAX, usage);
}

HBRUSH CreateDIBPatternBrush(HGLOBAL h, UINT usage) {
    const void* packed = GlobalLock(h);
    if (!packed) return nullptr;
    BrushData b;
    b.style = BS_DIBPATTERN;
    b.dibUsage = usage;
    // Decoding has to finish while the memory is locked, as packed is tied to that lock. The usage
    // is tested first, and GlobalSize bounds the read.
    bool ok = (usage == DIB_RGB_COLORS || usage == DIB_PAL_COLORS) &&
              DecodePackedDib(packed, GlobalSize(h), usage, b.dib, &b.packedDib);
    // Unlocks before the result is examined, so that a failed decode does not leave the block
    // locked.
    GlobalUnlock(h);
    if (!ok) return nullptr;
    return static_cast<HBRUSH>(MakeBrush(std::move(b)));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
    if (!lb) return nullptr;
    // The style decides what lbHatch means: a hatch number, a bitmap handle, a memory handle or a
    // pointer to a packed DIB. For the DIB styles the low word of lbColor holds the colour usage
    // instead of a colour.
    switch (lb->lbStyle) {
    case BS_SOLID:
        return CreateSolidBrush(lb->lbColor);
    case BS_NULL: {
        BrushData b;
        b.style = BS_NULL;
        return static_cast<HBRUSH>(MakeBrush(std::move(b)));
    }
    case BS_HATCHED:
        return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    case BS_PATTERN:
    case BS_PATTERN8X8:
        return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    case BS_DIBPATTERN:
    case BS_DIBPATTERN8X8:
        return CreateDIBPatternBrush(reinterpret_cast<HGLOBAL>(lb->lbHatch), LOWORD(lb->lbColor));
    case BS_DIBPATTERNPT:
        return CreateDIBPatternBrushPt(reinterpret_cast<const void*>(lb->lbHatch), LOWORD(lb->lbColor));
    default:
        return Fail(ERROR_INVALID_PARAMETER);
    }
}

// --- logical fonts -------------------------------------------------------------------------

HFONT CreateFontIndirectA(const LOGFONTA* lf) {
    if (!lf) return nullptr;
    LOGFONTA copy = *lf;
    // The name in the caller's structure need not be terminated. The zero goes into a copy because
    // the input is const.
    copy.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(MakeFont(copy));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR face) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    // A null face leaves the name empty.
    if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

// --- generic -------------------------------------------------------------------------------

HGDIOBJ GetStockObject(int i) {
    return Stock(i);
}

DWORD GetObjectType(HGDIOBJ h) {
    GdiObject* o = AnyObject(h);
    if (!o) return Fail(ERROR_INVALID_HANDLE);
    return o->Type();
}

// Succeeds without doing anything for stock objects, and refuses DCs and metafiles, which are not
// deleted through this call. Pens, brushes and fonts may go while selected, because the DC holds
// their data separately.
BOOL DeleteObject(HGDIOBJ h) {
    GdiObject* o = AnyObject(h);
    if (!o) return FALSE;
    if (o->stock) return TRUE;
    switch (o->Type()) {
    case OBJ_DC:
    case OBJ_MEMDC:
    case OBJ_METADC:
    case OBJ_ENHMETADC:
    case OBJ_METAFILE:
    case OBJ_ENHMETAFILE:
        return FALSE;
    case OBJ_BITMAP:
        // A bitmap carries the DC it is selected in; it must be replaced there before it can be
        // deleted.
        if (static_cast<BitmapObject*>(o)->selectedIn) return FALSE;
        break;
    default:
        break;
    }
    // Recorders are told while the handle still names this object, before it is destroyed.
    ForgetInRecorders(h);
    return standin::HandleDestroy(standin::HandleValue(h)) ? TRUE : FALSE;
}

BOOL UnrealizeObject(HGDIOBJ h) {
    GdiObject* o = AnyObject(h);
    if (!o) return FALSE;
    // Only palettes have something to reset; other GDI objects report success unchanged. The flag
    // sits in the palette data and so counts for everyone who shares it.
    if (auto* pal = dynamic_cast<PaletteObject*>(o)) pal->data->realized = false;
    return TRUE;
}

namespace {

// The rule for fixed-size answers: without a buffer the size needed is returned, and a buffer that
// is too small gets nothing and yields 0.
template <class T> int CopyOut(const T& value, int c, void* pv) {
    if (!pv) return static_cast<int>(sizeof(T));
    if (c < static_cast<int>(sizeof(T))) return 0;
    std::memcpy(pv, &value, sizeof(T));
    return static_cast<int>(sizeof(T));
}

int PenObjectInfo(const PenData& p, int c, void* pv) {
    if (!p.extended) {
        LOGPEN lp{static_cast<UINT>(p.style), POINT{p.width, 0}, p.color};
        return CopyOut(lp, c, pv);
    }
    size_t n = p.userStyle.size();
    // The structure declares one style entry, so at least one is counted: three entries add 12
    // bytes to the fixed part, and no entries still add 4.
    int size = static_cast<int>(offsetof(EXTLOGPEN, elpStyleEntry) + sizeof(DWORD) * std::max<size_t>(n, 1));
    if (!pv) return size;
    if (c < size) return 0;
    EXTLOGPEN e{};
    e.elpPenStyle = p.style;
    e.elpWidth = static_cast<DWORD>(p.width);
    e.elpBrushStyle = p.brushStyle;
    e.elpColor = p.color;
    e.elpHatch = p.hatch;
    e.elpNumEntries = static_cast<DWORD>(n);
    // Copies just the fixed fields up to the entry array; the style entries go directly behind
    // them, since their number varies.
    std::memcpy(pv, &e, offsetof(EXTLOGPEN, elpStyleEntry));
    auto* out = reinterpret_cast<uint8_t*>(pv) + offsetof(EXTLOGPEN, elpStyleEntry);
    if (n) std::memcpy(out, p.userStyle.data(), n * sizeof(DWORD));
    return size;
}

int BitmapObjectInfo(const BitmapObject& b, int c, void* pv) {
    const Surface& s = *b.surface;
    BITMAP bm{};
    bm.bmWidth = s.width;
    bm.bmHeight = s.height;
    // Rows of a DIB section are aligned to 4 bytes and those of other bitmaps to 2: a 1-bit image
    // 9 pixels wide has rows of 4 or 2 bytes.
    bm.bmWidthBytes = static_cast<LONG>(RowBytes(s.width, s.bpp, b.dibSection ? 4 : 2));
    bm.bmPlanes = 1;
    bm.bmBitsPixel = static_cast<WORD>(s.bpp);
    bm.bmBits = b.dibBits;
    // The buffer size selects the answer: a DIB section gives the full DIBSECTION when it fits and
    // otherwise falls through to the plain BITMAP.
    if (b.dibSection && pv && c >= static_cast<int>(sizeof(DIBSECTION))) {
        DIBSECTION ds{};
        ds.dsBm = bm;
        ds.dsBmih = b.info;
        std::memcpy(ds.dsBitfields, b.bitfields, sizeof ds.dsBitfields);
        return CopyOut(ds, c, pv);
    }
    // A size query follows the same choice: the larger size is returned only if the caller names a
    // buffer size that would hold it.
    if (!pv && b.dibSection && c >= static_cast<int>(sizeof(DIBSECTION)))
        return static_cast<int>(sizeof(DIBSECTION));
    return CopyOut(bm, c, pv);
}

} // namespace

int GetObjectA(HANDLE h, int c, LPVOID pv) {
    GdiObject* o = AnyObject(h);
    if (!o) return Fail(ERROR_INVALID_HANDLE);
    if (auto* pen = dynamic_cast<PenObject*>(o)) return PenObjectInfo(*pen->data, c, pv);
    if (auto* brush = dynamic_cast<BrushObject*>(o)) {
        const BrushData& b = *brush->data;
        LOGBRUSH lb{b.style, b.color, b.hatch};
        // For pattern brushes lbHatch carries a bitmap handle, and for DIB patterns lbColor
        // carries the colour usage. The field left without a meaning is set to 0.
        if (b.style == BS_PATTERN) lb.lbHatch = reinterpret_cast<ULONG_PTR>(b.bitmapHandle), lb.lbColor = 0;
        if (b.style == BS_DIBPATTERN || b.style == BS_DIBPATTERNPT) lb.lbColor = b.dibUsage, lb.lbHatch = 0;
        return CopyOut(lb, c, pv);
    }
    if (auto* bitmap = dynamic_cast<BitmapObject*>(o)) return BitmapObjectInfo(*bitmap, c, pv);
    if (auto* pal = dynamic_cast<PaletteObject*>(o)) {
        // A palette answers with its number of entries as a WORD, not with the entries themselves.
        WORD n = static_cast<WORD>(pal->data->entries.size());
        return CopyOut(n, c, pv);
    }
    if (auto* font = dynamic_cast<FontObject*>(o)) {
        if (!pv) return static_cast<int>(sizeof(LOGFONTA));
        // Fonts are the exception to CopyOut: a smaller buffer gets as many leading bytes as fit,
        // and that number is returned.
        int n = std::min(c, static_cast<int>(sizeof(LOGFONTA)));
        if (n <= 0) return 0;
        std::memcpy(pv, font->logfont.get(), static_cast<size_t>(n));
        return n;
    }
    return 0;
}

// --- selection -----------------------------------------------------------------------------

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    DCObject* dc = Enter(hdc, "SelectObject", h);
    GdiObject* o = AnyObject(h);
    if (!dc || !o) return Fail(ERROR_INVALID_HANDLE);
    DCState& st = dc->st;
    // Each object type has one class: the type picks it without a cast chain.
    const DWORD type = o->Type();
    // Handled before the recorder test, which would refuse a region. Selecting a region sets the
    // clip region, so the result is the code from SelectClipRgn instead of a previous object.
    if (type == OBJ_REGION) {
        int result = SelectClipRgn(hdc, static_cast<HRGN>(h));
        return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(result == ERROR ? GDI_ERROR : result));
    }
    if (dc->recorder) {
        bool recordable = type == OBJ_PEN || type == OBJ_EXTPEN || type == OBJ_BRUSH || type == OBJ_FONT;
        // The recorder is asked before the DC state changes, so a refusal leaves the old selection
        // in place. Bitmaps and palettes cannot be selected into a recording DC.
        if (!recordable || !dc->recorder->Select(h)) return nullptr;
    }
    switch (type) {
    case OBJ_PEN:
    case OBJ_EXTPEN: {
        HGDIOBJ old = st.pen;
        st.pen = static_cast<HPEN>(h);
        // The handle is for reporting the selection, the shared data for drawing. Holding the data
        // here keeps it alive if the pen is deleted while selected.
        st.penData = static_cast<PenObject*>(o)->data;
        return old;
    }
    case OBJ_BRUSH: {
        HGDIOBJ old = st.brush;
        st.brush = static_cast<HBRUSH>(h);
        st.brushData = static_cast<BrushObject*>(o)->data;
        return old;
    }
    case OBJ_FONT: {
        HGDIOBJ old = st.font;
        st.font = static_cast<HFONT>(h);
        st.fontData = static_cast<FontObject*>(o)->logfont;
        return old;
    }
    case OBJ_BITMAP: {
        auto* bitmap = static_cast<BitmapObject*>(o);
        if (dc->kind != DCKind::Memory) return nullptr;
        // A bitmap can be in one DC at a time. Selecting it again into the DC that already holds
        // it is allowed.
        if (bitmap->selectedIn && bitmap->selectedIn != hdc) return nullptr;
        HGDIOBJ old = st.bitmap;
        // The old bitmap is released before the new one is marked. In the other order, selecting
        // the same bitmap again would clear its mark and let DeleteObject destroy it while in use.
        if (BitmapObject* prev = ObjectFrom<BitmapObject>(old); prev && prev->selectedIn == hdc)
            prev->selectedIn = nullptr;
        if (!bitmap->stock) bitmap->selectedIn = hdc;
        st.bitmap = static_cast<HBITMAP>(h);
        st.bitmapSurface = bitmap->surface;
        // Comes after the new surface is in place, because the drawable area depends on the
        // bitmap.
        dc->ClipChanged();
        return old;
    }
    default:
        return nullptr;
    }
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    DCObject* dc = Enter(hdc, "GetCurrentObject", type);
    if (!dc) return nullptr;
    switch (type) {
    // Both pen types share one place in the DC, so either constant returns the current pen,
    // whichever kind it is.
    case OBJ_PEN:
    case OBJ_EXTPEN:
        return dc->st.pen;
    case OBJ_BRUSH:
        return dc->st.brush;
    case OBJ_FONT:
        return dc->st.font;
    case OBJ_PAL:
        return dc->st.palette;
    case OBJ_BITMAP:
        return dc->st.bitmap;
    // Types without a selected handle in the DC state, regions among them, yield null.
    default:
        return nullptr;
    }
}
