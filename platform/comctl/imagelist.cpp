// Image lists: images of one size kept as 32-bit pixels with a transparency mask, added from
// bitmaps (with a mask bitmap or a mask colour) and icons, and drawn onto any DC transparently,
// on a background colour, or blended with the highlight for the selected and focused looks.
#include "comctl.h"

#include <algorithm>
#include <map>
#include <memory>

namespace standin::comctl {
namespace {

// One list's images, stored end to end. Both vectors hold count * cx * cy entries, so image i
// starts at i * cx * cy in each, and code that adds or removes images has to change all three
// together.
struct ImageList {
    int cx = 0, cy = 0;
    UINT flags = 0;
    COLORREF background = CLR_NONE;
    std::vector<uint32_t> pixels;     // 0x00RRGGBB, image after image, each cy rows of cx
    std::vector<uint8_t> transparent; // per pixel
    int count = 0;
};

// The map is not deleted at exit, so lists can still be used while static objects are being
// destroyed.
std::map<uintptr_t, std::unique_ptr<ImageList>>& Lists() {
    static auto* lists = new std::map<uintptr_t, std::unique_ptr<ImageList>>;
    return *lists;
}

// Handles are ids looked up in the map, not pointers, so null, unknown and destroyed handles all
// give null here.
ImageList* Find(HIMAGELIST h) {
    auto it = Lists().find(reinterpret_cast<uintptr_t>(h));
    return it == Lists().end() ? nullptr : it->second.get();
}

// The pixels of a bitmap, top row first, as 0x00RRGGBB.
bool ReadBitmap(HBITMAP bmp, int& width, int& height, std::vector<uint32_t>& out) {
    BITMAP bm{};
    if (!bmp || !GetObjectA(bmp, sizeof bm, &bm)) return false;
    width = bm.bmWidth;
    height = bm.bmHeight;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    // A negative height asks for the top row first; a positive one would deliver the image upside
    // down.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    out.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    HDC dc = CreateCompatibleDC(nullptr);
    int rows = GetDIBits(dc, bmp, 0, static_cast<UINT>(height), out.data(), &bi, DIB_RGB_COLORS);
    DeleteDC(dc);
    // The unused top byte may hold anything; clearing it lets pixels be compared with colours and
    // with zero.
    for (uint32_t& p : out)
        p &= 0xFFFFFF;
    // A partial read counts as failure.
    return rows == height;
}

// A COLORREF has red in its lowest byte, the stored pixels have blue there. RGB(255, 128, 0) is
// 0x000080FF and becomes 0xFF8000.
uint32_t Rgb(COLORREF c) {
    return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) |
           GetBValue(c);
}

// Appends the images of a strip (as many whole images as it is wide); -1 on failure.
int AddStrip(ImageList* il, const std::vector<uint32_t>& rgb, const std::vector<uint8_t>& clear, int width,
             int height) {
    // Leftover columns are dropped: a strip 50 wide with images 16 wide gives 3 images, and the
    // last 2 columns are not used.
    int n = width / il->cx;
    if (n <= 0) return -1;
    int first = il->count;
    size_t per = static_cast<size_t>(il->cx) * static_cast<size_t>(il->cy);
    il->pixels.resize(il->pixels.size() + per * static_cast<size_t>(n), 0);
    il->transparent.resize(il->pixels.size(), 0);
    for (int k = 0; k < n; ++k)
        for (int y = 0; y < il->cy; ++y)
            for (int x = 0; x < il->cx; ++x) {
                // With 16 by 16 images, per is 256, so pixel x = 3, y = 1 of image 2 lies at 512 +
                // 19 = 531.
                size_t to = per * static_cast<size_t>(first + k) + static_cast<size_t>(y * il->cx + x);
                // Rows the bitmap lacks keep the zeros from resize, and rows beyond cy are not
                // read.
                if (y >= height) continue;
                size_t from =
                    static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(k * il->cx + x);
                il->pixels[to] = rgb[from];
                // An empty clear vector stands for a strip without transparency.
                il->transparent[to] = clear.empty() ? 0 : clear[from];
            }
    il->count += n;
    return first;
}

// Mixes two pixels channel by channel, weightB being the percentage of b. With 200 in a, 100 in b
// and weight 25, a channel becomes (15000 + 2500) / 100 = 175.
uint32_t Blend(uint32_t a, uint32_t b, int weightB) {
    auto ch = [&](int shift) {
        int va = static_cast<int>((a >> shift) & 0xFF), vb = static_cast<int>((b >> shift) & 0xFF);
        return static_cast<uint32_t>((va * (100 - weightB) + vb * weightB) / 100) << shift;
    };
    return ch(16) | ch(8) | ch(0);
}

} // namespace
} // namespace standin::comctl

using namespace standin::comctl;

// The two unnamed arguments are ignored, because the vectors grow as images are added.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
    if (cx <= 0 || cy <= 0) return nullptr;
    static uintptr_t next = 0x100;
    auto il = std::make_unique<ImageList>();
    il->cx = cx;
    il->cy = cy;
    il->flags = flags;
    // Ids count upwards and are not reused, so a destroyed list's handle does not come to mean a
    // newer list.
    uintptr_t id = next++;
    Lists()[id] = std::move(il);
    return reinterpret_cast<HIMAGELIST>(id);
}

BOOL ImageList_Destroy(HIMAGELIST himl) {
    return Lists().erase(reinterpret_cast<uintptr_t>(himl)) ? TRUE : FALSE;
}

int ImageList_GetImageCount(HIMAGELIST himl) {
    ImageList* il = Find(himl);
    return il ? il->count : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy) {
    ImageList* il = Find(himl);
    if (!il || !cx || !cy) return FALSE;
    *cx = il->cx;
    *cy = il->cy;
    return TRUE;
}

// Returns the index of the first image added, or -1. A strip of 3 added to a list of 5 returns 5
// and fills 5 to 7.
int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask) {
    ImageList* il = Find(himl);
    int w = 0, h = 0, mw = 0, mh = 0;
    std::vector<uint32_t> rgb, mask;
    if (!il || !ReadBitmap(hbmImage, w, h, rgb)) return -1;
    std::vector<uint8_t> clear;
    // The mask counts only if the list was created with ILC_MASK and the mask covers the whole
    // image; otherwise all added pixels are opaque.
    if ((il->flags & ILC_MASK) && hbmMask && ReadBitmap(hbmMask, mw, mh, mask) && mw >= w && mh >= h) {
        clear.assign(rgb.size(), 0);
        // Any mask pixel other than black makes the image pixel transparent. The two bitmaps may
        // differ in width, so each is indexed with its own.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                clear[static_cast<size_t>(y * w + x)] = mask[static_cast<size_t>(y * mw + x)] != 0;
    }
    return AddStrip(il, rgb, clear, w, h);
}

int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask) {
    ImageList* il = Find(himl);
    int w = 0, h = 0;
    std::vector<uint32_t> rgb;
    if (!il || !ReadBitmap(hbmImage, w, h, rgb)) return -1;
    std::vector<uint8_t> clear(rgb.size(), 0);
    // Without ILC_MASK the mask colour is ignored and its pixels are drawn like others.
    if (il->flags & ILC_MASK)
        for (size_t i = 0; i < rgb.size(); ++i)
            clear[i] = rgb[i] == Rgb(crMask);
    return AddStrip(il, rgb, clear, w, h);
}

// Replaces image i, or appends when i is negative; returns the image's index or -1.
int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon) {
    ImageList* il = Find(himl);
    ICONINFO info{};
    if (!il || !hicon || !GetIconInfo(hicon, &info)) return -1;
    // The icon drawn on black and on white: what changes is transparent.
    auto drawOn = [&](COLORREF back, std::vector<uint32_t>& out) {
        HDC screen = GetDC(nullptr);
        HDC mem = CreateCompatibleDC(screen);
        HBITMAP bmp = CreateCompatibleBitmap(screen, il->cx, il->cy);
        HGDIOBJ old = SelectObject(mem, bmp);
        RECT r{0, 0, il->cx, il->cy};
        HBRUSH b = CreateSolidBrush(back);
        FillRect(mem, &r, b);
        DeleteObject(b);
        DrawIconEx(mem, 0, 0, hicon, il->cx, il->cy, 0, nullptr, DI_NORMAL);
        // GetDIBits needs a bitmap that is not selected into a DC, so it is taken out before
        // ReadBitmap.
        SelectObject(mem, old);
        int w = 0, h = 0;
        ReadBitmap(bmp, w, h, out);
        DeleteObject(bmp);
        DeleteDC(mem);
        ReleaseDC(nullptr, screen);
    };
    std::vector<uint32_t> onBlack, onWhite;
    drawOn(RGB(0, 0, 0), onBlack);
    drawOn(RGB(255, 255, 255), onWhite);
    // GetIconInfo creates these bitmaps for the caller, who has to delete them.
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    std::vector<uint8_t> clear(onBlack.size(), 0);
    // A pixel the icon leaves alone reads 0x000000 and then 0xFFFFFF, so it is transparent; a
    // solid red one reads 0xFF0000 both times. Half-transparent pixels differ too and so count as
    // wholly transparent.
    for (size_t k = 0; k < onBlack.size(); ++k)
        clear[k] = onBlack[k] != onWhite[k];
    if (i < 0) return AddStrip(il, onBlack, clear, il->cx, il->cy);
    if (i >= il->count) return -1;
    size_t per = static_cast<size_t>(il->cx) * static_cast<size_t>(il->cy);
    // Both renderings are exactly cx by cy, so the copy fills image i and touches no neighbour.
    std::copy(onBlack.begin(), onBlack.end(),
              il->pixels.begin() + static_cast<long>(per * static_cast<size_t>(i)));
    std::copy(clear.begin(), clear.end(),
              il->transparent.begin() + static_cast<long>(per * static_cast<size_t>(i)));
    return i;
}

BOOL ImageList_Remove(HIMAGELIST himl, int i) {
    ImageList* il = Find(himl);
    if (!il || i >= il->count) return FALSE;
    // A negative index empties the list but keeps it usable, with its size, flags and background.
    if (i < 0) {
        il->pixels.clear();
        il->transparent.clear();
        il->count = 0;
        return TRUE;
    }
    size_t per = static_cast<size_t>(il->cx) * static_cast<size_t>(il->cy);
    auto at = static_cast<long>(per * static_cast<size_t>(i));
    // Later images move down one place, so indices held by callers shift: after removing 1 of 3,
    // the former image 2 is image 1.
    il->pixels.erase(il->pixels.begin() + at, il->pixels.begin() + at + static_cast<long>(per));
    il->transparent.erase(il->transparent.begin() + at,
                          il->transparent.begin() + at + static_cast<long>(per));
    --il->count;
    return TRUE;
}

// Returns the former colour. CLR_NONE, the initial value, makes ImageList_Draw leave transparent
// pixels as they are on the target.
COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk) {
    ImageList* il = Find(himl);
    if (!il) return CLR_NONE;
    COLORREF old = il->background;
    il->background = clrBk;
    return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST himl) {
    ImageList* il = Find(himl);
    return il ? il->background : CLR_NONE;
}

BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle) {
    ImageList* il = Find(himl);
    if (!il || i < 0 || i >= il->count || !hdcDst) return FALSE;
    // Read what is under the image, put the image's opaque pixels over it, write it back.
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = il->cx;
    bi.bmiHeader.biHeight = -il->cy;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(hdcDst, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib || !bits) return FALSE;
    HDC mem = CreateCompatibleDC(hdcDst);
    HGDIOBJ old = SelectObject(mem, dib);
    // The target's present pixels are fetched first, because the copy back covers the full
    // rectangle, transparent pixels included.
    BitBlt(mem, 0, 0, il->cx, il->cy, hdcDst, x, y, SRCCOPY);
    auto* px = static_cast<uint32_t*>(bits);
    size_t per = static_cast<size_t>(il->cx) * static_cast<size_t>(il->cy);
    // ILD_TRANSPARENT overrides the list's background colour for this one drawing.
    bool useBack = !(fStyle & ILD_TRANSPARENT) && il->background != CLR_NONE;
    uint32_t highlight = Rgb(GetSysColor(COLOR_HIGHLIGHT));
    // If both blend flags are set, the 50 percent one wins.
    int blend = (fStyle & ILD_BLEND50) ? 50 : (fStyle & ILD_BLEND25) ? 25 : 0;
    for (size_t k = 0; k < per; ++k) {
        size_t at = per * static_cast<size_t>(i) + k;
        bool clear = il->transparent[at] != 0;
        if (fStyle & ILD_MASK) {
            // Draws the mask itself, white where transparent and black where opaque, without
            // background or blending.
            px[k] = clear ? 0xFFFFFF : 0;
            continue;
        }
        uint32_t v = clear ? (useBack ? Rgb(il->background) : (px[k] & 0xFFFFFF)) : il->pixels[at];
        // Transparent pixels are left out, so the highlight tints the image's shape and not its
        // surroundings.
        if (blend && !clear) v = Blend(v, highlight, blend);
        px[k] = v;
    }
    BitBlt(hdcDst, x, y, il->cx, il->cy, mem, 0, 0, SRCCOPY);
    // The bitmap has to leave the DC before it can be deleted.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(dib);
    return TRUE;
}

HIMAGELIST ImageList_LoadBitmapA(HINSTANCE hi, LPCSTR lpbmp, int cx, int, COLORREF crMask) {
    HBITMAP bmp = LoadBitmapA(hi, lpbmp);
    if (!bmp) return nullptr;
    BITMAP bm{};
    GetObjectA(bmp, sizeof bm, &bm);
    // The bitmap is one row of images, cx wide and as high as the bitmap. CLR_NONE for crMask
    // makes a list without transparency.
    HIMAGELIST il = ImageList_Create(cx, bm.bmHeight, crMask == CLR_NONE ? ILC_COLOR : ILC_MASK, 4, 4);
    if (crMask == CLR_NONE)
        ImageList_Add(il, bmp, nullptr);
    else
        ImageList_AddMasked(il, bmp, crMask);
    // The list holds copies of the pixels, so the bitmap is no longer needed.
    DeleteObject(bmp);
    return il;
}
