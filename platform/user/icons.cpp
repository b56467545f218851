// Icons: the standard icons (drawn here), icons and cursors from resources and from bits,
// drawing them, and bitmaps from resources (LoadBitmap, LoadImage).
#include "support/bytes.h"
#include "icons.h"
#include "wnd.h"

#include "detail/resources.h"

#include <cstring>
#include <map>

namespace standin::user {

// Builds icon and cursor records from drawn shapes, from DIBs in module resources and from bits or
// bitmaps the caller passes, and paints them with raster operations. A record is filled first,
// then NewIcon turns it into a handle, and later calls find it again through IconFrom. The record
// owns its two bitmaps, which go when it goes. Standard and resource pictures are made once,
// cached in maps inside their loaders and marked shared, so that DestroyIcon leaves them for the
// next caller. Plain bitmaps take a shorter path: a header read, an offset, and a new bitmap for
// each load.
IconObject::~IconObject() {
    if (mask) DeleteObject(mask);
    if (color) DeleteObject(color);
}

IconObject* IconFrom(HICON h) {
    return HandleGet<IconObject>(h);
}
// The handle takes over the record, so fields are set before this call or afterwards through
// IconFrom.
HICON NewIcon(std::unique_ptr<IconObject> icon) {
    return HandleNew<HICON>(std::move(icon));
}

namespace {

// A group directory entry: size, colours, planes or hot spot, bits, bytes, and the id.
constexpr size_t kGroupEntry = 14;

// The fields of a DIB's info header that picture resources need.
struct DibHeader {
    uint32_t size = 0;
    int32_t width = 0, height = 0;
    int bits = 0;
    uint32_t compression = 0, used = 0;
};

// Reads the first 36 bytes in header order and tests the reader once at the end. A size under 40
// is refused because the older 12-byte core header lays its fields out differently.
bool ReadDibHeader(const BYTE* data, size_t size, DibHeader& h) {
    support::ByteReader in(data, size);
    h.size = in.U32();
    h.width = in.I32();
    h.height = in.I32();
    in.Skip(2); // planes
    h.bits = in.U16();
    h.compression = in.U32();
    in.Skip(12); // image size, resolution
    h.used = in.U32();
    return in.ok() && h.size >= 40;
}

// The 1-bit rows of a picture: bit set where `fn(x, y)` holds.
std::vector<uint8_t> BitRows(int w, int h, const std::function<bool(int, int)>& fn) {
    // Rows end on whole bytes, not on the 16-bit words CreateBitmap takes: a width of 17 gives 3
    // bytes. The leftmost pixel is the high bit, so x = 10 sets 0x20 in the row's second byte.
    int stride = (w + 7) / 8;
    std::vector<uint8_t> rows(static_cast<size_t>(stride * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (fn(x, y))
                rows[static_cast<size_t>(y * stride + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return rows;
}

// A standard icon: a shape in colour over a transparent background.
HICON MakeStandardIcon(unsigned id) {
    auto icon = std::make_unique<IconObject>();
    icon->standardId = id;
    icon->shared = true;
    icon->width = icon->height = 32;
    HDC screen = GetDC(nullptr);
    HDC color = CreateCompatibleDC(screen), mask = CreateCompatibleDC(screen);
    icon->color = CreateCompatibleBitmap(screen, 32, 32);
    icon->mask = CreateBitmap(32, 32, 1, 1, nullptr);
    HGDIOBJ oc = SelectObject(color, icon->color), om = SelectObject(mask, icon->mask);
    RECT all{0, 0, 32, 32};
    // Black colour over a white mask is the transparent state: ANDing with white and then XORing
    // with black both leave the destination as it was.
    FillRect(color, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    FillRect(mask, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HGDIOBJ maskBrush = SelectObject(mask, GetStockObject(BLACK_BRUSH));
    HGDIOBJ maskPen = SelectObject(mask, GetStockObject(BLACK_PEN));
    // Draws one outline twice, in colour on the image and in black on the mask, so the mask opens
    // exactly where the shape lies. The old brush and pen go back before the deletes, since a GDI
    // object should not be deleted while selected.
    auto shape = [&](COLORREF fill, COLORREF edge, auto draw) {
        HBRUSH b = CreateSolidBrush(fill);
        HPEN p = CreatePen(PS_SOLID, 1, edge);
        HGDIOBJ ob = SelectObject(color, b), op = SelectObject(color, p);
        draw(color);
        draw(mask);
        SelectObject(color, ob);
        SelectObject(color, op);
        DeleteObject(b);
        DeleteObject(p);
    };
    // Paints the colour image only, so a bar has to stay inside a shape already drawn. Beyond it
    // the mask is still white and the bar would be XORed with whatever is on the screen.
    auto bar = [&](COLORREF c, RECT r) { FillSolid(color, r, c); };
    const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
    switch (id) {
    case 32513: { // hand: a red disc with a white cross
        shape(RGB(255, 0, 0), RGB(128, 0, 0), [](HDC dc) { Ellipse(dc, 2, 2, 30, 30); });
        // Each pass paints one row of both strokes, 3 pixels wide: row 10 gets x 10 to 12 and 19
        // to 21, and row 21 gets x 21 to 23 and 8 to 10, so the strokes cross in between.
        for (int i = 0; i < 12; ++i) {
            bar(white, RECT{10 + i, 10 + i, 13 + i, 11 + i});
            bar(white, RECT{19 - i, 10 + i, 22 - i, 11 + i});
        }
        break;
    }
    case 32514: // question: a white disc with a blue mark
        shape(white, RGB(0, 0, 128), [](HDC dc) { Ellipse(dc, 2, 2, 30, 30); });
        bar(RGB(0, 0, 255), RECT{12, 8, 20, 11});
        bar(RGB(0, 0, 255), RECT{18, 8, 21, 15});
        bar(RGB(0, 0, 255), RECT{14, 14, 20, 17});
        bar(RGB(0, 0, 255), RECT{14, 14, 17, 20});
        bar(RGB(0, 0, 255), RECT{14, 22, 17, 25});
        break;
    case 32515: { // exclamation: a yellow triangle with a black mark
        POINT tri[] = {{16, 1}, {31, 30}, {1, 30}};
        shape(RGB(255, 255, 0), black, [&](HDC dc) { Polygon(dc, tri, 3); });
        bar(black, RECT{15, 10, 18, 22});
        bar(black, RECT{15, 24, 18, 27});
        break;
    }
    case 32516: // asterisk (information): a white disc with a blue "i"
        shape(white, RGB(0, 0, 128), [](HDC dc) { Ellipse(dc, 2, 2, 30, 30); });
        bar(RGB(0, 0, 255), RECT{14, 7, 18, 11});
        bar(RGB(0, 0, 255), RECT{14, 13, 18, 25});
        bar(RGB(0, 0, 255), RECT{12, 23, 20, 25});
        break;
    // Of the ids StandardIcon lets through, 32512 and 32517 end here.
    default: // application: a small window
        shape(white, black, [](HDC dc) { Rectangle(dc, 2, 4, 30, 28); });
        bar(RGB(0, 0, 128), RECT{3, 5, 29, 10});
        break;
    }
    // Everything selected is put back before the DCs go. A bitmap can be selected into only one
    // memory DC at a time, and DrawIconEx will select these two again.
    SelectObject(mask, maskBrush);
    SelectObject(mask, maskPen);
    SelectObject(color, oc);
    SelectObject(mask, om);
    DeleteDC(color);
    DeleteDC(mask);
    ReleaseDC(nullptr, screen);
    return NewIcon(std::move(icon));
}

// Draws an icon at its first request and hands out the same handle from then on, which is why
// these records are marked shared. Ids outside 32512 to 32517 give null and are not cached.
HICON StandardIcon(unsigned id) {
    static std::map<unsigned, HICON> icons;
    if (id < 32512 || id > 32517) return nullptr;
    auto it = icons.find(id);
    if (it != icons.end()) return it->second;
    HICON h = MakeStandardIcon(id);
    icons[id] = h;
    return h;
}

// Bitmaps made from a DIB stored with both halves: the colour image and the AND mask.
bool SplitDib(const BYTE* data, size_t size, int& width, int& height, int& bits, size_t& colorsAt,
              size_t& xorAt, size_t& andAt, size_t& xorStride, size_t& andStride) {
    // Works out where each part starts. A 32 by 32 picture in 4 bits has a stored height of 64, a
    // 40-byte header and 16 colours, so the XOR rows start at 104 with 16 bytes each, the AND rows
    // start at 616 with 4 bytes each, and 744 bytes are needed.
    DibHeader head;
    if (!ReadDibHeader(data, size, head)) return false;
    uint32_t headerSize = head.size, used = head.used;
    width = head.width;
    int fullHeight = head.height;
    bits = head.bits;
    // The stored height counts both halves, hence 512 for a limit of 256 pixels. Zero and negative
    // heights are refused, so top-down DIBs are not accepted.
    if (width <= 0 || width > 256 || fullHeight <= 0 || fullHeight > 512 || headerSize > size) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    height = fullHeight / 2;
    // A colour count of zero means the full table for the depth, such as 16 entries for 4 bits.
    // Depths of 24 and 32 bits are taken to have no table.
    size_t colors = bits <= 8 ? (used ? used : (1u << bits)) : 0;
    colorsAt = headerSize;
    xorAt = colorsAt + colors * 4;
    xorStride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    andStride = ((static_cast<size_t>(width) + 31) / 32) * 4;
    andAt = xorAt + xorStride * static_cast<size_t>(height);
    // The AND rows come last, so their end is what is held against the size. A stored height of 1
    // halves to 0 and fails here.
    return height > 0 && andAt + andStride * static_cast<size_t>(height) <= size;
}

} // namespace

// Everything depends on the offsets from SplitDib, so a refused DIB returns before any bitmap
// exists. The bitmaps serve drawing; andBits and xorBits are derived from the same data as plain
// rows.
std::unique_ptr<IconObject> IconFromDib(const BYTE* data, size_t size, bool isIcon, POINT hotspot) {
    int w, h, bits;
    size_t colorsAt, xorAt, andAt, xorStride, andStride;
    if (!SplitDib(data, size, w, h, bits, colorsAt, xorAt, andAt, xorStride, andStride)) return nullptr;
    auto icon = std::make_unique<IconObject>();
    icon->isIcon = isIcon;
    icon->width = w;
    icon->height = h;
    icon->hotspot = hotspot;
    // Colour image through a BITMAPINFO of the XOR half.
    std::vector<BYTE> info(xorAt);
    // The header and colour table are copied because the height has to change and the resource
    // bytes are const. Offset 8 is biHeight; left at the doubled value, CreateDIBitmap would read
    // the AND rows as part of the picture.
    std::memcpy(info.data(), data, xorAt);
    int32_t half = h;
    std::memcpy(info.data() + 8, &half, 4);
    auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
    HDC screen = GetDC(nullptr);
    icon->color = CreateDIBitmap(screen, &bmi->bmiHeader, CBM_INIT, data + xorAt, bmi, DIB_RGB_COLORS);
    // The AND mask as a monochrome bitmap (DIB rows are bottom up).
    int maskStride = ((w + 15) / 16) * 2;
    // CreateBitmap takes rows from the top, padded to 16 bits, while the DIB stores them from the
    // bottom, padded to 32. A 16-pixel row therefore shrinks from 4 bytes to 2, and row 0 is
    // copied from the DIB's last row.
    std::vector<uint8_t> maskRows(static_cast<size_t>(maskStride * h));
    for (int y = 0; y < h; ++y)
        std::memcpy(maskRows.data() + y * maskStride,
                    data + andAt + static_cast<size_t>(h - 1 - y) * andStride,
                    static_cast<size_t>((w + 7) / 8));
    icon->mask = CreateBitmap(w, h, 1, 1, maskRows.data());
    ReleaseDC(nullptr, screen);
    // Reads the DIB's AND rows with the same vertical flip, so that andBits runs top down like
    // xorBits.
    icon->andBits = BitRows(w, h, [&](int x, int y) {
        return (data[andAt + static_cast<size_t>(h - 1 - y) * andStride + x / 8] >> (7 - x % 8)) & 1;
    });
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, icon->color);
    // Asks the finished colour bitmap instead of the raw bits, so the colour table is already
    // applied: any palette index whose colour is black counts as empty.
    icon->xorBits = BitRows(w, h, [&](int x, int y) { return (GetPixel(mem, x, y) & 0xFFFFFF) != 0; });
    SelectObject(mem, old);
    DeleteDC(mem);
    return icon;
}

// Takes two lookups: the group resource lists the available sizes with their ids, and the id
// chosen leads to the picture itself. A missing or damaged resource at either step gives null.
HICON LoadGroupPicture(HINSTANCE module, LPCSTR name, bool isIcon, int cx, int cy) {
    const BYTE* dir;
    DWORD dirSize;
    if (!ResourceBytes(module, isIcon ? RT_GROUP_ICON : RT_GROUP_CURSOR, name, &dir, &dirSize) || dirSize < 6)
        return nullptr;
    // The group directory: reserved, type, count, then 14-byte entries ending in the picture's id.
    support::ByteReader in(dir, dirSize);
    in.Skip(4);
    int count = in.U16();
    // The count is read from the resource, so it is held against the bytes left before the loop: 3
    // entries need 42.
    if (count == 0 || !in.CountFits(static_cast<uint64_t>(count), kGroupEntry)) return nullptr;
    int bestScore = 1 << 30;
    WORD id = 0;
    for (int i = 0; i < count; ++i) {
        support::ByteReader e = in.Sub(kGroupEntry);
        int w, h;
        if (isIcon) {
            w = e.U8(), h = e.U8();
            // An icon entry keeps each side in one byte, where 256 does not fit and is stored as
            // 0.
            w = w ? w : 256, h = h ? h : 256;
        } else {
            // Cursor entries use 16-bit sides, and their height covers both halves, so it is
            // halved before it is compared.
            w = e.U16(), h = e.U16() / 2;
        }
        e.Seek(12);
        WORD entryId = e.U16();
        // The score is the difference in width plus the difference in height. For a wanted 32 by
        // 32, entries of 48 by 48 and 16 by 16 both score 32, and the earlier one stays because
        // only a lower score replaces it. Colour depth plays no part.
        int score = std::abs(w - cx) + std::abs(h - cy);
        if (score < bestScore) id = entryId, bestScore = score;
    }
    const BYTE* img;
    DWORD imgSize;
    if (!ResourceBytes(module, isIcon ? RT_ICON : RT_CURSOR, MAKEINTRESOURCEA(id), &img, &imgSize))
        return nullptr;
    POINT hot{0, 0};
    // A cursor resource puts its hot spot, two 16-bit words, before the DIB. Those 4 bytes are
    // stepped over so that IconFromDib starts at the info header, as it does for an icon.
    if (!isIcon) {
        support::ByteReader spot(img, imgSize);
        hot.x = spot.U16();
        hot.y = spot.U16();
        if (!spot.ok()) return nullptr;
        img += 4;
        imgSize -= 4;
    }
    // One picture per resource: the same handle each time, as LR_SHARED loads give.
    static std::map<std::pair<const BYTE*, bool>, HICON> loaded;
    // The key is the address of the picture's bytes, so two requested sizes that lead to the same
    // entry share one handle. A cached handle that no longer resolves is replaced by a fresh
    // picture below.
    auto it = loaded.find({img, isIcon});
    if (it != loaded.end() && IconFrom(it->second)) return it->second;
    std::unique_ptr<IconObject> icon = IconFromDib(img, imgSize, isIcon, hot);
    if (!icon) return nullptr;
    // Without this mark one caller's DestroyIcon would destroy the handle that others were given
    // from the map.
    icon->shared = true;
    HICON h = NewIcon(std::move(icon));
    loaded[{img, isIcon}] = h;
    return h;
}

void DrawIconAt(HDC hdc, int x, int y, HICON icon, int cx, int cy) {
    DrawIconEx(hdc, x, y, icon, cx, cy, 0, nullptr, DI_NORMAL);
}

} // namespace standin::user

using namespace standin;
using namespace standin::user;

// A null module with an integer id means a system icon. Everything else is looked up in the
// module's group resources, with the entry nearest 32 by 32 preferred.
HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) {
    if (!hInstance && IS_INTRESOURCE(lpIconName))
        return StandardIcon(static_cast<unsigned>(reinterpret_cast<uintptr_t>(lpIconName)));
    return LoadGroupPicture(hInstance, lpIconName, true, 32, 32);
}

HICON CreateIcon(HINSTANCE, int nWidth, int nHeight, BYTE cPlanes, BYTE cBitsPixel, const BYTE* lpbANDbits,
                 const BYTE* lpbXORbits) {
    if (nWidth <= 0 || nHeight <= 0 || !lpbANDbits || !lpbXORbits) return nullptr;
    auto icon = std::make_unique<IconObject>();
    icon->width = nWidth;
    icon->height = nHeight;
    icon->mask = CreateBitmap(nWidth, nHeight, 1, 1, lpbANDbits);
    // A monochrome icon has no colour bitmap, so its mask is remade at double height, AND rows
    // above XOR rows. At 32 by 32 each half is 128 bytes, 4 for each row. The single-height mask
    // is deleted before its handle is overwritten, since the record would no longer own it.
    if (cPlanes == 1 && cBitsPixel == 1) {
        int stride = ((nWidth + 15) / 16) * 2;
        std::vector<BYTE> both(static_cast<size_t>(stride * nHeight * 2));
        std::memcpy(both.data(), lpbANDbits, static_cast<size_t>(stride * nHeight));
        std::memcpy(both.data() + stride * nHeight, lpbXORbits, static_cast<size_t>(stride * nHeight));
        DeleteObject(icon->mask);
        icon->mask = CreateBitmap(nWidth, nHeight * 2, 1, 1, both.data());
    } else {
        icon->color = CreateBitmap(nWidth, nHeight, cPlanes, cBitsPixel, lpbXORbits);
    }
    return NewIcon(std::move(icon));
}

HICON CreateIconIndirect(PICONINFO piconinfo) {
    if (!piconinfo || !piconinfo->hbmMask) return nullptr;
    BITMAP bm{};
    GetObjectA(piconinfo->hbmMask, sizeof bm, &bm);
    auto icon = std::make_unique<IconObject>();
    icon->isIcon = piconinfo->fIcon != 0;
    icon->hotspot = POINT{static_cast<LONG>(piconinfo->xHotspot), static_cast<LONG>(piconinfo->yHotspot)};
    icon->width = bm.bmWidth;
    // Without a colour bitmap the mask holds both halves, so a 32 by 64 mask describes a picture
    // 32 high.
    icon->height = piconinfo->hbmColor ? bm.bmHeight : bm.bmHeight / 2;
    // The icon keeps copies: the caller still owns the bitmaps it passed.
    auto copy = [](HBITMAP src) -> HBITMAP {
        // A null colour bitmap stays null in the copy, which is how DrawIconEx later knows to take
        // the image from the lower half of the mask.
        if (!src) return nullptr;
        BITMAP b{};
        GetObjectA(src, sizeof b, &b);
        HDC a = CreateCompatibleDC(nullptr), d = CreateCompatibleDC(nullptr);
        HBITMAP out = b.bmBitsPixel == 1 ? CreateBitmap(b.bmWidth, b.bmHeight, 1, 1, nullptr)
                                         : CreateCompatibleBitmap(GetDC(nullptr), b.bmWidth, b.bmHeight);
        HGDIOBJ oa = SelectObject(a, src), od = SelectObject(d, out);
        BitBlt(d, 0, 0, b.bmWidth, b.bmHeight, a, 0, 0, SRCCOPY);
        SelectObject(a, oa);
        SelectObject(d, od);
        DeleteDC(a);
        DeleteDC(d);
        return out;
    };
    icon->mask = copy(piconinfo->hbmMask);
    icon->color = copy(piconinfo->hbmColor);
    return NewIcon(std::move(icon));
}

// A standard icon is returned as it is, since DestroyIcon keeps it anyway. Any other picture is
// copied into a record that is not shared, even when its source was, so the caller's DestroyIcon
// frees the copy.
HICON CopyIcon(HICON hIcon) {
    IconObject* src = IconFrom(hIcon);
    if (!src) return nullptr;
    if (src->standardId) return hIcon;
    ICONINFO info{src->isIcon, static_cast<DWORD>(src->hotspot.x), static_cast<DWORD>(src->hotspot.y),
                  src->mask, src->color};
    HICON h = CreateIconIndirect(&info);
    // CreateIconIndirect fills only the bitmaps and sizes, so the rows kept for displays are
    // carried over here.
    if (IconObject* c = IconFrom(h)) {
        c->andBits = src->andBits;
        c->xorBits = src->xorBits;
    }
    return h;
}

// Reports success for a shared picture without destroying it, because its handle is still cached.
// FALSE means the handle names no icon or cursor.
BOOL DestroyIcon(HICON hIcon) {
    IconObject* c = IconFrom(hIcon);
    if (!c) return FALSE;
    if (c->shared) return TRUE;
    HandleDestroy(HandleValue(hIcon));
    return TRUE;
}

BOOL GetIconInfo(HICON hIcon, PICONINFO piconinfo) {
    IconObject* c = IconFrom(hIcon);
    if (!c || !piconinfo) return FALSE;
    piconinfo->fIcon = c->isIcon;
    // An icon reports its centre as the hot spot, 16 for a width of 32, whatever its record holds.
    // Only a cursor reports the stored point.
    piconinfo->xHotspot = static_cast<DWORD>(c->isIcon ? c->width / 2 : c->hotspot.x);
    piconinfo->yHotspot = static_cast<DWORD>(c->isIcon ? c->height / 2 : c->hotspot.y);
    piconinfo->hbmMask = c->mask;
    piconinfo->hbmColor = c->color;
    return TRUE;
}

BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT, HBRUSH hbrFlicker,
                UINT diFlags) {
    IconObject* c = IconFrom(hIcon);
    if (!hdc || !c || !c->mask) return FALSE;
    int w = cxWidth ? cxWidth : c->width, h = cyWidth ? cyWidth : c->height;
    if (diFlags & DI_DEFAULTSIZE) w = GetSystemMetrics(SM_CXICON), h = GetSystemMetrics(SM_CYICON);
    // The brush fills the target area first, so it shows through wherever the picture is
    // transparent.
    if (hbrFlicker) {
        RECT r{xLeft, yTop, xLeft + w, yTop + h};
        FillRect(hdc, &r, hbrFlicker);
    }
    HDC mem = CreateCompatibleDC(hdc);
    // A monochrome source blitted to a colour DC takes the text colour for 0 bits and the
    // background colour for 1 bits. Black and white make the mask act as all zeros or all ones,
    // whatever colours the caller had set; both are restored at the end.
    COLORREF oldText = SetTextColor(hdc, RGB(0, 0, 0)), oldBk = SetBkColor(hdc, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(mem, c->mask);
    // The mask goes first: AND blackens the shape and keeps the rest, then XOR puts the image on
    // the black. In the other order the mask would wipe out the image just drawn.
    if (diFlags & DI_MASK) StretchBlt(hdc, xLeft, yTop, w, h, mem, 0, 0, c->width, c->height, SRCAND);
    if (diFlags & DI_IMAGE) {
        if (c->color) {
            SelectObject(mem, c->color);
            StretchBlt(hdc, xLeft, yTop, w, h, mem, 0, 0, c->width, c->height, SRCINVERT);
        } else {
            // With no colour bitmap the image is the lower half of the mask, so the source starts
            // one picture height down.
            StretchBlt(hdc, xLeft, yTop, w, h, mem, 0, c->height, c->width, c->height, SRCINVERT);
        }
    }
    SelectObject(mem, old);
    SetTextColor(hdc, oldText);
    SetBkColor(hdc, oldBk);
    DeleteDC(mem);
    return TRUE;
}

BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon) {
    return DrawIconEx(hDC, X, Y, hIcon, 0, 0, 0, nullptr, DI_NORMAL);
}

namespace {
// The system's own pictures (a null module): the combo box's drop button, as the combo box draws it.
HBITMAP SystemBitmap(LPCSTR name) {
    // OBM_COMBO is the one system bitmap provided; other ids and string names give null.
    if (!IS_INTRESOURCE(name) || LOWORD(reinterpret_cast<ULONG_PTR>(name)) != OBM_COMBO) return nullptr;
    RECT r{0, 0, GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYVSCROLL)};
    HDC screen = GetDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(screen, r.right, r.bottom);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    DrawFrameControl(dc, &r, DFC_SCROLL, DFCS_SCROLLCOMBOBOX);
    // The bitmap leaves the DC before it is returned, so that the caller can select it into one of
    // its own.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return bmp;
}
} // namespace

// Makes a new bitmap at each call, unlike the icon loaders with their shared handles, so the
// result belongs to the caller.
HBITMAP LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName) {
    if (!hInstance) return SystemBitmap(lpBitmapName);
    const BYTE* data;
    DWORD size;
    DibHeader head;
    if (!ResourceBytes(hInstance, RT_BITMAP, lpBitmapName, &data, &size) || !ReadDibHeader(data, size, head))
        return nullptr;
    int bits = head.bits;
    // Finds how much lies between header and pixels. An 8-bit bitmap with no stated count has 256
    // entries, so its bits start at 40 + 1024 = 1064; a BI_BITFIELDS one has three 4-byte masks
    // there and starts at 52.
    size_t colors =
        bits <= 8 ? (head.used ? head.used : (1u << bits)) : (head.compression == BI_BITFIELDS ? 3 : 0);
    size_t offset = head.size + colors * 4;
    if (offset > size) return nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP bmp = CreateDIBitmap(screen, reinterpret_cast<const BITMAPINFOHEADER*>(data), CBM_INIT,
                                 data + offset, reinterpret_cast<const BITMAPINFO*>(data), DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return bmp;
}

// Sends each type to its own loader and refuses files. Bitmaps ignore cx and cy; for module icons
// and cursors a zero side means 32, and the size only picks the nearest entry without scaling it.
HANDLE LoadImageA(HINSTANCE hInst, LPCSTR name, UINT type, int cx, int cy, UINT fuLoad) {
    if (fuLoad & LR_LOADFROMFILE) return nullptr;
    switch (type) {
    case IMAGE_BITMAP:
        return LoadBitmapA(hInst, name);
    case IMAGE_ICON:
        if (!hInst) return LoadIconA(nullptr, name);
        return LoadGroupPicture(hInst, name, true, cx ? cx : 32, cy ? cy : 32);
    case IMAGE_CURSOR:
        if (!hInst) return LoadCursorA(nullptr, name);
        return LoadGroupPicture(hInst, name, false, cx ? cx : 32, cy ? cy : 32);
    default:
        return nullptr;
    }
}
