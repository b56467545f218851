// 3-D look drawing and the per-module cache of recoloured button bitmaps. Drawing is done with
// opaque empty text output (one-pixel lines and fills in one colour without brushes) and with
// ternary raster operations through monochrome masks for disabled and pressed images.
#include "look3d.h"
#include "rdlutils.h"

#include "support/bytes.h"
#include "win32/win32.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kModuleKey = 0;
constexpr int kCheckedColors = 6;
// Button text, shadow, face, highlight, selection highlight, window background.
constexpr int kCheckedColorIds[kCheckedColors] = {COLOR_BTNTEXT,      COLOR_BTNSHADOW, COLOR_BTNFACE,
                                                  COLOR_BTNHIGHLIGHT, COLOR_HIGHLIGHT, COLOR_WINDOW};
constexpr int kRecoloredEntries = 16;
constexpr DWORD kBrushWhereMaskBlack = 0xB8074A; // PSDPxax
constexpr DWORD kBrushWhereMaskWhite = 0xE20746; // DSPDxax
constexpr COLORREF kWhite = RGB(255, 255, 255);

const Look3dColorMap kStandardMap[] = {
    {0x000000, 0, COLOR_BTNTEXT},
    {0x808080, 0, COLOR_BTNSHADOW},
    {0xC0C0C0, 0, COLOR_BTNFACE},
    {0xFFFFFF, 0, COLOR_BTNHIGHLIGHT},
};

struct LookState {
    int users = 0;
    HDC imageDc = nullptr; // receives source images
    HDC maskDc = nullptr;  // receives monochrome masks
    HBRUSH pattern = nullptr;
};
LookState g_look;

// Key 0 of a cache: the module, then the colours as they were when last checked.
struct ModuleRecord {
    uint32_t module = 0;
    COLORREF colors[kCheckedColors] = {};
};

constexpr int32_t kModuleRecordBytes = 4 + 4 * kCheckedColors;

bool ReadModuleRecord(Look3dCache cache, ModuleRecord* out) {
    uint8_t bytes[kModuleRecordBytes];
    if (ListManGetItem(cache, kModuleKey, bytes, sizeof bytes) != kModuleRecordBytes) return false;
    support::ByteReader r(bytes, sizeof bytes);
    out->module = r.U32();
    for (COLORREF& c : out->colors)
        c = r.U32();
    return r.ok();
}

bool WriteModuleRecord(Look3dCache cache, const ModuleRecord& record) {
    support::ByteWriter w;
    w.U32(record.module);
    for (COLORREF c : record.colors)
        w.U32(c);
    return ListManSetItem(cache, kModuleKey, w.bytes().data(), kModuleRecordBytes) == 0;
}

void CurrentColors(COLORREF out[kCheckedColors]) {
    for (int i = 0; i < kCheckedColors; i++)
        out[i] = GetSysColor(kCheckedColorIds[i]);
}

HBITMAP CachedBitmap(Look3dCache cache, UINT id) {
    uint32_t value = 0;
    if (ListManGetItem(cache, id, &value, sizeof value) != sizeof value) return nullptr;
    return reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(value));
}

bool StoreBitmap(Look3dCache cache, UINT id, HBITMAP bitmap) {
    uint32_t value = HandleToUlong(bitmap);
    return ListManSetItem(cache, id, &value, sizeof value) == 0;
}

std::vector<uint32_t> BitmapKeys(Look3dCache cache) {
    std::vector<uint32_t> keys;
    ListManEnum(
        cache,
        [](void*, uint32_t key, int32_t, intptr_t user) {
            if (key != kModuleKey) reinterpret_cast<std::vector<uint32_t>*>(user)->push_back(key);
            return 1;
        },
        reinterpret_cast<intptr_t>(&keys));
    return keys;
}

// A system colour in colour-table order (blue in the low byte).
uint32_t TableColor(int sysColor) {
    COLORREF c = GetSysColor(sysColor);
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

// --- drawing helpers -------------------------------------------------------------------------

void Fill(HDC dc, int x, int y, int width, int height, COLORREF color) {
    if (width <= 0 || height <= 0) return;
    SetBkColor(dc, color);
    Look3dFillRect(dc, x, y, width, height);
}

// Keeps the context's background and text colours across a drawing call.
class ColorsKept {
  public:
    explicit ColorsKept(HDC dc) : dc_(dc), bk_(GetBkColor(dc)), text_(GetTextColor(dc)) {}
    ~ColorsKept() {
        SetBkColor(dc_, bk_);
        SetTextColor(dc_, text_);
    }
    ColorsKept(const ColorsKept&) = delete;
    ColorsKept& operator=(const ColorsKept&) = delete;

  private:
    HDC dc_;
    COLORREF bk_, text_;
};

// Disabled and pressed is drawn disabled and latched.
UINT Normalise(UINT flags) {
    if ((flags & kLook3dDisabled) && (flags & kLook3dPressed))
        flags = (flags & ~kLook3dPressed) | kLook3dLatched;
    return flags;
}

bool DisplayShowsShadowFill(HDC dc) {
    return GetNearestColor(dc, GetSysColor(COLOR_BTNSHADOW)) !=
           GetNearestColor(dc, GetSysColor(COLOR_BTNTEXT));
}

bool ShadowFill(HDC dc, UINT flags) {
    return (flags & kLook3dPressed) && !(flags & kLook3dNoShadowFill) && DisplayShowsShadowFill(dc);
}

COLORREF FaceColor(HDC dc, UINT flags) {
    return GetSysColor(ShadowFill(dc, flags) ? COLOR_BTNSHADOW : COLOR_BTNFACE);
}

int Width(const RECT& r) {
    return r.right - r.left;
}
int Height(const RECT& r) {
    return r.bottom - r.top;
}

// Draws into `dc` a source held in a memory context, with the bitmap selected only meanwhile.
class Selected {
  public:
    Selected(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
    ~Selected() { SelectObject(dc_, old_); }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

  private:
    HDC dc_;
    HGDIOBJ old_;
};

HBITMAP ScreenBitmap(int width, int height) {
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

// Paints `brush` through a mask of the rectangle's size with a ternary raster operation. The
// destination's text and background colours are black and white meanwhile, so the mask's bits
// reach the operation unchanged.
void PaintThroughMask(HDC dc, int x, int y, int width, int height, HBITMAP mask, HBRUSH brush, DWORD rop) {
    if (!mask || !brush) return;
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, kWhite);
    Selected maskIn(g_look.maskDc, mask);
    HGDIOBJ old = SelectObject(dc, brush);
    BitBlt(dc, x, y, width, height, g_look.maskDc, 0, 0, rop);
    SelectObject(dc, old);
}

} // namespace

// --- cache and lifecycle ---------------------------------------------------------------------

HBRUSH Look3dMakePatternBrush() {
    Look3dDeletePatternBrush();
    support::ByteWriter w;
    w.U32(40);
    w.I32(8);
    w.I32(8);
    w.U16(1);
    w.U16(1);
    w.U32(BI_RGB);
    w.U32(32);
    w.U32(0);
    w.U32(0);
    w.U32(2);
    w.U32(0);
    w.U32(TableColor(COLOR_BTNFACE));
    w.U32(TableColor(COLOR_BTNHIGHLIGHT));
    for (int row = 0; row < 8; row++) {
        w.U8(row % 2 ? 0x55 : 0xAA);
        w.Fill(0, 3);
    }
    g_look.pattern = CreateDIBPatternBrushPt(w.bytes().data(), DIB_RGB_COLORS);
    return g_look.pattern;
}

void Look3dDeletePatternBrush() {
    if (g_look.pattern) DeleteObject(g_look.pattern);
    g_look.pattern = nullptr;
}

Look3dCache Look3dInit(HINSTANCE module) {
    if (g_look.users == 0) {
        g_look.imageDc = CreateCompatibleDC(nullptr);
        g_look.maskDc = CreateCompatibleDC(nullptr);
        if (!g_look.imageDc || !g_look.maskDc) {
            if (g_look.imageDc) DeleteDC(g_look.imageDc);
            if (g_look.maskDc) DeleteDC(g_look.maskDc);
            g_look.imageDc = g_look.maskDc = nullptr;
            return 0;
        }
        Look3dMakePatternBrush();
    }
    g_look.users++;
    Look3dCache cache = ListManCreate(0);
    if (!cache) {
        Look3dTerm(0);
        return 0;
    }
    ModuleRecord record;
    record.module = HandleToUlong(module);
    CurrentColors(record.colors);
    if (!WriteModuleRecord(cache, record)) {
        Look3dTerm(cache);
        return 0;
    }
    return cache;
}

int Look3dTerm(Look3dCache cache) {
    if (g_look.users > 0 && --g_look.users == 0) {
        DeleteDC(g_look.imageDc);
        DeleteDC(g_look.maskDc);
        g_look.imageDc = g_look.maskDc = nullptr;
        Look3dDeletePatternBrush();
    }
    if (cache) {
        ListManSetItem(cache, kModuleKey, nullptr, 0);
        for (uint32_t key : BitmapKeys(cache))
            if (HBITMAP bitmap = CachedBitmap(cache, key)) DeleteObject(bitmap);
        ListManDestroy(cache);
    }
    return 1;
}

HINSTANCE Look3dGetModule(Look3dCache cache) {
    ModuleRecord record;
    if (!cache || !ReadModuleRecord(cache, &record)) return nullptr;
    return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(record.module));
}

void Look3dCheckColors(Look3dCache cache) {
    ModuleRecord record;
    if (!cache || !ReadModuleRecord(cache, &record)) return;
    COLORREF now[kCheckedColors];
    CurrentColors(now);
    if (std::equal(now, now + kCheckedColors, record.colors)) return;
    std::copy(now, now + kCheckedColors, record.colors);
    WriteModuleRecord(cache, record);
    Look3dMakePatternBrush();
    for (uint32_t key : BitmapKeys(cache)) {
        if (HBITMAP bitmap = CachedBitmap(cache, key)) DeleteObject(bitmap);
        StoreBitmap(cache, key, nullptr);
    }
}

HBITMAP Look3dLoadRecolored(HINSTANCE module, UINT id, Look3dColorMap* map, int entries) {
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), reinterpret_cast<LPCSTR>(RT_BITMAP));
    if (!found) return nullptr;
    HGLOBAL loaded = LoadResource(module, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return nullptr;
    support::ByteReader r(data, SizeofResource(module, found));
    if (r.U32() != 40) return nullptr;
    const int32_t width = static_cast<int32_t>(r.U32());
    const int32_t height = static_cast<int32_t>(r.U32());
    r.U16();
    const uint16_t bitCount = r.U16();
    const uint32_t compression = r.U32();
    if (!r.ok() || width <= 0 || height == 0 || height == INT32_MIN || compression != BI_RGB) return nullptr;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return nullptr;
    const uint32_t colors = bitCount <= 8 ? 1u << bitCount : 0;
    const uint64_t rowBytes = (uint64_t(width) * bitCount + 31) / 32 * 4;
    const uint64_t total = 40 + 4ull * colors + rowBytes * uint64_t(height < 0 ? -int64_t(height) : height);
    r.Seek(0);
    if (!r.Need(total)) return nullptr;
    std::vector<uint8_t> copy(r.data(), r.data() + total);
    for (int i = 0; i < entries; i++)
        map[i].target = TableColor(map[i].sysColor);
    for (uint32_t i = 0; i < colors && i < kRecoloredEntries; i++) {
        uint8_t* entry = &copy[40 + 4 * i];
        const uint32_t value = entry[0] | (entry[1] << 8) | (entry[2] << 16);
        for (int m = 0; m < entries; m++) {
            if (map[m].source != value) continue;
            entry[0] = map[m].target & 0xFF;
            entry[1] = (map[m].target >> 8) & 0xFF;
            entry[2] = (map[m].target >> 16) & 0xFF;
            break;
        }
    }
    const int rows = height < 0 ? -height : height;
    HBITMAP bitmap = ScreenBitmap(width, rows);
    if (!bitmap) return nullptr;
    HDC dc = g_look.imageDc ? g_look.imageDc : CreateCompatibleDC(nullptr);
    bool drawn;
    {
        Selected in(dc, bitmap);
        const auto* info = reinterpret_cast<const BITMAPINFO*>(copy.data());
        drawn = SetDIBitsToDevice(dc, 0, 0, width, rows, 0, 0, 0, rows, copy.data() + 40 + 4 * colors, info,
                                  DIB_RGB_COLORS) != 0;
    }
    if (dc != g_look.imageDc) DeleteDC(dc);
    if (!drawn) {
        DeleteObject(bitmap);
        return nullptr;
    }
    return bitmap;
}

HBITMAP Look3dGetBitmap(Look3dCache cache, UINT id, Look3dColorMap* map, int entries) {
    if (!cache || id == kModuleKey) return nullptr;
    Look3dCheckColors(cache);
    if (HBITMAP cached = CachedBitmap(cache, id)) return cached;
    HBITMAP bitmap = Look3dLoadRecolored(Look3dGetModule(cache), id, map, entries);
    if (!bitmap) return nullptr;
    if (!StoreBitmap(cache, id, bitmap)) {
        DeleteObject(bitmap);
        return nullptr;
    }
    return bitmap;
}

int Look3dLoadBitmap(Look3dCache cache, UINT id) {
    Look3dColorMap map[4];
    std::copy(std::begin(kStandardMap), std::end(kStandardMap), map);
    return Look3dGetBitmap(cache, id, map, 4) != nullptr;
}

void Look3dFreeBitmap(Look3dCache cache, UINT id) {
    if (!cache || id == kModuleKey) return;
    if (HBITMAP bitmap = CachedBitmap(cache, id)) DeleteObject(bitmap);
    ListManSetItem(cache, id, nullptr, 0);
}

// --- frames, faces and glyphs ----------------------------------------------------------------

void Look3dFillRect(HDC dc, int x, int y, int width, int height) {
    RECT r{x, y, x + width, y + height};
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, "", 0, nullptr);
}

void Look3dDrawEdges(HDC dc, const RECT* rect, RECT* inner, UINT flags) {
    if (!rect) return;
    ColorsKept kept(dc);
    flags = Normalise(flags);
    const bool sunken = (flags & (kLook3dPressed | kLook3dLatched)) != 0;
    const bool shadowFill = ShadowFill(dc, flags);
    const COLORREF F = GetSysColor(shadowFill ? COLOR_BTNSHADOW : COLOR_BTNFACE);
    const COLORREF D = GetSysColor(shadowFill ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW);
    const COLORREF H = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF K = GetSysColor(COLOR_WINDOWFRAME);
    RECT r = *rect;
    Fill(dc, r.left, r.top, Width(r), Height(r), F);
    if (flags & kLook3dOuterFrame) {
        const int cut = (flags & kLook3dFrameCorners) ? 0 : 1;
        Fill(dc, r.left + cut, r.top, Width(r) - 2 * cut, 1, K);
        Fill(dc, r.left + cut, r.bottom - 1, Width(r) - 2 * cut, 1, K);
        Fill(dc, r.left, r.top + cut, 1, Height(r) - 2 * cut, K);
        Fill(dc, r.right - 1, r.top + cut, 1, Height(r) - 2 * cut, K);
        InflateRect(&r, -1, -1);
    }
    const int w = Width(r), h = Height(r);
    const COLORREF outerTopLeft = sunken ? K : H, innerTopLeft = sunken ? D : F;
    const COLORREF outerBottomRight = sunken ? H : K, innerBottomRight = sunken ? F : D;
    Fill(dc, r.left, r.top, w - 1, 1, outerTopLeft);
    Fill(dc, r.left, r.top, 1, h - 1, outerTopLeft);
    Fill(dc, r.left + 1, r.top + 1, w - 2, 1, innerTopLeft);
    Fill(dc, r.left + 1, r.top + 1, 1, h - 2, innerTopLeft);
    Fill(dc, r.right - 1, r.top, 1, h, outerBottomRight);
    Fill(dc, r.left, r.bottom - 1, w, 1, outerBottomRight);
    Fill(dc, r.right - 2, r.top + 1, 1, h - 2, innerBottomRight);
    Fill(dc, r.left + 1, r.bottom - 2, w - 2, 1, innerBottomRight);
    if (inner) {
        *inner = r;
        InflateRect(inner, -2, -2);
        if (sunken) OffsetRect(inner, 1, 1);
    }
}

void Look3dDrawFace(HDC dc, const RECT* rect, RECT* inner, UINT flags) {
    if (!rect) return;
    RECT in;
    Look3dDrawEdges(dc, rect, &in, flags);
    ColorsKept kept(dc);
    Fill(dc, in.left, in.top, Width(in), Height(in), FaceColor(dc, Normalise(flags)));
    if (inner) *inner = in;
}

namespace {

// A filled isosceles triangle of n one-pixel lines, tip first, centred in the area.
void Triangle(HDC dc, RECT area, UINT direction, COLORREF color) {
    const bool vertical = direction & (kLook3dArrowUp | kLook3dArrowDown);
    int along = vertical ? Height(area) : Width(area);
    int across = vertical ? Width(area) : Height(area);
    const int limit = GetSystemMetrics(SM_CYCAPTION) / 2;
    int acrossStart = vertical ? area.left : area.top;
    if (limit > 0 && across > limit) {
        acrossStart += (across - limit) / 2;
        across = limit;
    }
    const int n = std::min(along, across / 2);
    if (n <= 0) return;
    const int alongStart = (vertical ? area.top : area.left) + (along - n) / 2;
    const int baseStart = acrossStart + (across - (2 * n - 1)) / 2;
    const bool tipFirst = direction & (kLook3dArrowUp | kLook3dArrowLeft);
    for (int i = 0; i < n; i++) {
        const int at = alongStart + (tipFirst ? i : n - 1 - i);
        const int from = baseStart + (n - 1 - i), length = 2 * i + 1;
        if (vertical)
            Fill(dc, from, at, length, 1, color);
        else
            Fill(dc, at, from, 1, length, color);
    }
}

UINT Direction(UINT flags) {
    for (UINT bit : {kLook3dArrowRight, kLook3dArrowDown, kLook3dArrowLeft, kLook3dArrowUp})
        if (flags & bit) return bit;
    return 0;
}

} // namespace

void Look3dDrawArrow(HDC dc, const RECT* area, UINT flags) {
    const UINT direction = Direction(flags);
    if (!area || !direction) return;
    ColorsKept kept(dc);
    if (flags & kLook3dDisabled) {
        RECT shifted = *area;
        OffsetRect(&shifted, 1, 1);
        Triangle(dc, shifted, direction, GetSysColor(COLOR_BTNHIGHLIGHT));
        Triangle(dc, *area, direction, GetSysColor(COLOR_BTNSHADOW));
        return;
    }
    Triangle(dc, *area, direction, GetSysColor(COLOR_BTNTEXT));
}

// Two-pixel steps with a highlight line along the base; the corner glyph is a staircase that
// fills the square's bottom-right half.
void Look3dDrawSmallArrow(HDC dc, const RECT* square, UINT flags) {
    if (!square) return;
    ColorsKept kept(dc);
    const int size = std::min(Width(*square), Height(*square));
    const int steps = size / 2;
    const COLORREF ink = GetSysColor((flags & kLook3dDisabled) ? COLOR_BTNSHADOW : COLOR_BTNTEXT);
    const COLORREF edge = GetSysColor(COLOR_BTNHIGHLIGHT);
    if (flags & kLook3dCornerGlyph) {
        for (int k = 0; k < steps; k++) {
            const int width = 2 * (k + 1), y = square->top + 2 * k;
            const int right = square->left + size;
            Fill(dc, right - width, y, width, 2, ink);
            Fill(dc, right - width - 1, y, 1, 2, edge);
        }
        return;
    }
    const UINT direction = Direction(flags);
    if (!direction) return;
    const bool vertical = direction & (kLook3dArrowUp | kLook3dArrowDown);
    const bool tipFirst = direction & (kLook3dArrowUp | kLook3dArrowLeft);
    for (int k = 0; k < steps; k++) {
        const int length = 2 * (k + 1);
        const int at = tipFirst ? 2 * k : size - 2 * (k + 1);
        const int from = (size - length) / 2;
        if (vertical)
            Fill(dc, square->left + from, square->top + at, length, 2, ink);
        else
            Fill(dc, square->left + at, square->top + from, 2, length, ink);
    }
    const int base = tipFirst ? size : -1;
    if (vertical)
        Fill(dc, square->left, square->top + base, size, 1, edge);
    else
        Fill(dc, square->left + base, square->top, 1, size, edge);
}

void Look3dDrawCornerGlyph(HDC dc, const RECT* rect, UINT flags) {
    if (!rect) return;
    int size = (2 * DlgGetCharHeight() + 2) / 3;
    size += size % 2;
    if (size <= 0) return;
    RECT square{rect->right - size, rect->bottom - size, rect->right, rect->bottom};
    Look3dDrawSmallArrow(dc, &square, flags);
}

void Look3dDrawFrame(HDC dc, const RECT* rect, UINT flags) {
    if (!rect) return;
    RECT inner;
    Look3dDrawFace(dc, rect, &inner, flags);
    Look3dDrawArrow(dc, &inner, flags);
}

void Look3dDrawTextButton(HDC dc, const RECT* rect, UINT flags, const char* text) {
    if (!rect) return;
    RECT inner;
    Look3dDrawFace(dc, rect, &inner, flags);
    ColorsKept kept(dc);
    constexpr int kGlyphBox = 8, kTextIndent = 4, kGlyphRoom = 12;
    if (text && *text) {
        RECT area = inner;
        area.right -= kGlyphRoom;
        HGDIOBJ oldFont = DlgGetFont() ? SelectObject(dc, DlgGetFont()) : nullptr;
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        SetBkColor(dc, FaceColor(dc, Normalise(flags)));
        const int y = (inner.top + inner.bottom) / 2 - DlgGetCharHeight() / 2 - 1;
        ExtTextOutA(dc, area.left + kTextIndent, y, ETO_CLIPPED, &area, text, lstrlenA(text), nullptr);
        if (oldFont) SelectObject(dc, oldFont);
    }
    const int top = (inner.top + inner.bottom - kGlyphBox) / 2;
    RECT glyph{inner.right - kTextIndent - kGlyphBox, top, inner.right - kTextIndent, top + kGlyphBox};
    Look3dDrawArrow(dc, &glyph, flags);
}

void Look3dDrawBitmapButton(Look3dCache cache, HDC dc, const RECT* rect, UINT id, int x, int y, int width,
                            int height, UINT flags) {
    if (!rect) return;
    RECT inner;
    Look3dDrawFace(dc, rect, &inner, flags);
    Look3dDrawBitmapInRect(cache, dc, &inner, id, x, y, width, height, flags);
}

HBITMAP Look3dBuildMask(HBITMAP bitmap, int width, int height, int x, int y, int imageWidth, int imageHeight,
                        const COLORREF* colors, int count) {
    if (!g_look.maskDc || !bitmap) return nullptr;
    HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
    if (!mask) return nullptr;
    HDC source = CreateCompatibleDC(nullptr);
    {
        Selected maskIn(g_look.maskDc, mask);
        Selected imageIn(source, bitmap);
        PatBlt(g_look.maskDc, 0, 0, width, height, WHITENESS);
        PatBlt(g_look.maskDc, x, y, imageWidth, imageHeight, BLACKNESS);
        // A colour source turns white where it shows the source context's background colour.
        for (int i = 0; i < count; i++) {
            SetBkColor(source, colors[i]);
            BitBlt(g_look.maskDc, x, y, imageWidth, imageHeight, source, 0, 0, SRCPAINT);
        }
    }
    DeleteDC(source);
    return mask;
}

namespace {

// The image to draw: the cached bitmap's piece, or that piece magnified twice.
struct Image {
    HBITMAP bitmap = nullptr;
    HBITMAP owned = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
    ~Image() {
        if (owned) DeleteObject(owned);
    }
};

bool PrepareImage(HBITMAP cached, int x, int y, int width, int height, const RECT& rect, Image* out) {
    BITMAP info{};
    if (!GetObjectA(cached, sizeof info, &info)) return false;
    if (width == 0) width = info.bmWidth;
    if (height == 0) height = info.bmHeight;
    out->bitmap = cached;
    out->x = x;
    out->y = y;
    out->width = width;
    out->height = height;
    // Small images (at most half the rectangle each way) are shown twice as large.
    if (width > Width(rect) / 2 || height > Height(rect) / 2) return true;
    HBITMAP doubled = ScreenBitmap(2 * width, 2 * height);
    if (!doubled) return true;
    HDC target = CreateCompatibleDC(nullptr);
    {
        Selected to(target, doubled);
        Selected from(g_look.imageDc, cached);
        StretchBlt(target, 0, 0, 2 * width, 2 * height, g_look.imageDc, x, y, width, height, SRCCOPY);
    }
    DeleteDC(target);
    out->bitmap = out->owned = doubled;
    out->x = out->y = 0;
    out->width = 2 * width;
    out->height = 2 * height;
    return true;
}

} // namespace

void Look3dDrawBitmapInRect(Look3dCache cache, HDC dc, const RECT* rect, UINT id, int x, int y, int width,
                            int height, UINT flags) {
    if (!cache || !rect || !g_look.imageDc) return;
    Look3dColorMap map[4];
    std::copy(std::begin(kStandardMap), std::end(kStandardMap), map);
    HBITMAP cached = Look3dGetBitmap(cache, id, map, 4);
    if (!cached) return;
    flags = Normalise(flags);
    const RECT r = *rect;
    Image image;
    if (!PrepareImage(cached, x, y, width, height, r, &image)) return;
    const int save = SaveDC(dc);
    ColorsKept kept(dc);
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    const int left = r.left + (Width(r) - image.width) / 2, top = r.top + (Height(r) - image.height) / 2;
    // The image's piece at the origin of a bitmap of its own, for the masks.
    HBITMAP piece = ScreenBitmap(image.width, image.height);
    if (piece) {
        HDC to = CreateCompatibleDC(nullptr);
        {
            Selected pieceIn(to, piece);
            Selected imageIn(g_look.imageDc, image.bitmap);
            BitBlt(to, 0, 0, image.width, image.height, g_look.imageDc, image.x, image.y, SRCCOPY);
        }
        DeleteDC(to);
    }
    const COLORREF face = GetSysColor(COLOR_BTNFACE), highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF faceAndHighlight[2] = {face, highlight};
    const int dx = left - r.left, dy = top - r.top;
    if (flags & (kLook3dDisabled | kLook3dNoEmboss)) {
        HBITMAP mask = Look3dBuildMask(piece, Width(r), Height(r), dx, dy, image.width, image.height,
                                       faceAndHighlight, 2);
        if (!(flags & kLook3dNoEmboss)) {
            HBRUSH brush = CreateSolidBrush(highlight);
            PaintThroughMask(dc, r.left + 1, r.top + 1, Width(r), Height(r), mask, brush,
                             kBrushWhereMaskBlack);
            DeleteObject(brush);
        }
        HBRUSH shadow = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
        PaintThroughMask(dc, r.left, r.top, Width(r), Height(r), mask, shadow, kBrushWhereMaskBlack);
        DeleteObject(shadow);
        if (mask) DeleteObject(mask);
    } else {
        {
            Selected imageIn(g_look.imageDc, image.bitmap);
            BitBlt(dc, left, top, image.width, image.height, g_look.imageDc, image.x, image.y, SRCCOPY);
        }
        if (flags & kLook3dPressed) {
            const bool pattern = (flags & kLook3dNoShadowFill) || !DisplayShowsShadowFill(dc);
            HBITMAP mask = Look3dBuildMask(piece, Width(r), Height(r), dx, dy, image.width, image.height,
                                           faceAndHighlight, pattern ? 2 : 1);
            HBRUSH shadow = pattern ? nullptr : CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
            PaintThroughMask(dc, r.left, r.top, Width(r), Height(r), mask, pattern ? g_look.pattern : shadow,
                             kBrushWhereMaskWhite);
            if (shadow) DeleteObject(shadow);
            if (mask) DeleteObject(mask);
        }
    }
    if (piece) DeleteObject(piece);
    if (flags & kLook3dCornerGlyph) Look3dDrawCornerGlyph(dc, &r, flags);
    RestoreDC(dc, save);
}

void Look3dBlitBitmap(Look3dCache cache, HDC dc, int x, int y, int width, int height, UINT id, int sourceX,
                      int sourceY, uint32_t sourceColor, int sysColor) {
    Look3dColorMap map{sourceColor, 0, sysColor};
    HBITMAP bitmap = Look3dGetBitmap(cache, id, &map, 1);
    if (!bitmap || !g_look.imageDc) return;
    Selected in(g_look.imageDc, bitmap);
    BitBlt(dc, x, y, width, height, g_look.imageDc, sourceX, sourceY, SRCCOPY);
}

void Look3dDrawBitmap(Look3dCache cache, HDC dc, const RECT* rect, UINT id, HBITMAP bitmap, DWORD rop,
                      BOOL corner) {
    if (!rect) return;
    HBITMAP loaded = bitmap ? nullptr : LoadBitmapA(Look3dGetModule(cache), MAKEINTRESOURCEA(id));
    HBITMAP source = bitmap ? bitmap : loaded;
    BITMAP info{};
    if (source && GetObjectA(source, sizeof info, &info)) {
        const int x = corner ? rect->right - info.bmWidth - 2 : rect->left;
        const int y = corner ? rect->bottom - info.bmHeight - 2 : rect->top;
        HDC from = CreateCompatibleDC(nullptr);
        {
            Selected in(from, source);
            BitBlt(dc, x, y, info.bmWidth, info.bmHeight, from, 0, 0, rop);
        }
        DeleteDC(from);
    }
    if (loaded) DeleteObject(loaded);
}
