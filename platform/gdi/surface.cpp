// Pixel surfaces: raw pixel access for every depth, mask-described RGB pixels, colour tables
// and nearest-colour matching. The system palette itself belongs to the screen (screen.cpp).
#include "surface.h"

#include "dc.h"
#include "win32/standin.h"

#include <bit>
#include <cstring>

namespace standin::gdi {

// Creates pixel surfaces and translates between raw pixel values and colours at 1, 4, 8, 16, 24
// and 32 bits. Get and Put move raw values, which ColorOf and Nearest turn into colours and back:
// through a colour table for indexed depths, by a fixed byte order at 24 bits, and through the
// channel masks at 16 and 32. MakeSurface sets masks but no colour table, so an indexed surface
// needs SetDeviceColors or a table of its own before its colours mean anything. Table decides
// whether the surface's own colours or the screen's shared palette apply.
size_t RowBytes(int width, int bpp, int alignBytes) {
    size_t bitsPerRow = static_cast<size_t>(width) * bpp;
    size_t unit = static_cast<size_t>(alignBytes) * 8;
    // Rounds up to whole alignment units. Ten pixels at 24 bits take 240 bits; with 4-byte
    // alignment that is (240 + 31) / 32 = 8 units or 32 bytes, and with an alignment of 1 it is
    // 30.
    return (bitsPerRow + unit - 1) / unit * alignBytes;
}

// At 16 bits each channel gets five bits and the top bit stays unused. Other depths get one byte a
// channel, though only 16 and 32 bits consult the masks for colours.
void SetDefaultMasks(Surface& s) {
    if (s.bpp == 16) {
        s.masks[0] = 0x7C00, s.masks[1] = 0x03E0, s.masks[2] = 0x001F;
    } else {
        s.masks[0] = 0xFF0000, s.masks[1] = 0x00FF00, s.masks[2] = 0x0000FF;
    }
}

std::shared_ptr<Surface> CloneSurface(const Surface& s) {
    auto c = std::make_shared<Surface>();
    c->width = s.width;
    c->height = s.height;
    c->bpp = s.bpp;
    std::memcpy(c->masks, s.masks, sizeof c->masks);
    c->table = s.table;
    c->systemPalette = s.systemPalette;
    c->mono = s.mono;
    // row includes the padding of the new buffer, while used covers just the bytes that hold
    // pixels. Copying used bytes row by row avoids reading the source's padding and lets its rows
    // be spaced differently.
    size_t row = RowBytes(s.width, s.bpp, 4), used = RowBytes(s.width, s.bpp, 1);
    c->own.assign(row * static_cast<size_t>(s.height), 0);
    // The clone points at its own buffer, so drawing on one surface leaves the other alone.
    c->bits = c->own.data();
    c->stride = static_cast<ptrdiff_t>(row);
    for (int y = 0; y < s.height; ++y)
        std::memcpy(c->Row(y), s.Row(y), used);
    return c;
}

void SetMasks565(Surface& s) {
    s.masks[0] = 0xF800, s.masks[1] = 0x07E0, s.masks[2] = 0x001F;
}

std::shared_ptr<Surface> MakeSurface(int width, int height, int bpp, uint8_t fill) {
    if (width <= 0 || height <= 0) return nullptr;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
    size_t row = RowBytes(width, bpp, 4);
    // The product is tested in floating point before it is formed as an integer, so huge sizes are
    // refused instead of wrapping round to a small buffer.
    if (static_cast<double>(row) * height > 2.0e9) return nullptr;
    size_t bytes = row * static_cast<size_t>(height);
    if (!AllocationAllowed(bytes)) return nullptr;
    auto s = std::make_shared<Surface>();
    s->width = width;
    s->height = height;
    s->bpp = bpp;
    // fill is a byte repeated over the whole buffer, padding included, not a pixel value: 0xFF
    // sets every bit at any depth.
    s->own.assign(bytes, fill);
    s->bits = s->own.data();
    s->stride = static_cast<ptrdiff_t>(row);
    SetDefaultMasks(*s);
    return s;
}

uint32_t Surface::Get(int x, int y) const {
    const uint8_t* row = Row(y);
    switch (bpp) {
    case 1:
        // The leftmost pixel is the highest bit. For x = 10 this reads byte 1 and shifts by 7 - 2
        // = 5.
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
        // Two pixels share a byte, the even x in the high half and the odd x in the low half.
        return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    case 8:
        return row[x];
    case 16:
        // Built from single bytes, low byte first, so the result depends neither on the machine's
        // byte order nor on the row's alignment.
        return static_cast<uint32_t>(row[2 * x]) | static_cast<uint32_t>(row[2 * x + 1]) << 8;
    case 24: {
        const uint8_t* p = row + 3 * x;
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16;
    }
    default: {
        const uint8_t* p = row + 4 * x;
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
    }
}

// The counterpart of Get, with the same bit and byte order. Bits of value beyond the depth are
// dropped, and below 8 bits the pixels sharing the byte are kept.
void Surface::Put(int x, int y, uint32_t value) {
    uint8_t* row = Row(y);
    switch (bpp) {
    case 1: {
        uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
        if (value & 1)
            row[x >> 3] |= bit;
        else
            row[x >> 3] &= static_cast<uint8_t>(~bit);
        break;
    }
    case 4: {
        uint8_t& b = row[x >> 1];
        if (x & 1)
            b = static_cast<uint8_t>((b & 0xF0) | (value & 0x0F));
        else
            b = static_cast<uint8_t>((b & 0x0F) | ((value & 0x0F) << 4));
        break;
    }
    case 8:
        row[x] = static_cast<uint8_t>(value);
        break;
    case 16:
        row[2 * x] = static_cast<uint8_t>(value);
        row[2 * x + 1] = static_cast<uint8_t>(value >> 8);
        break;
    case 24: {
        uint8_t* p = row + 3 * x;
        p[0] = static_cast<uint8_t>(value);
        p[1] = static_cast<uint8_t>(value >> 8);
        p[2] = static_cast<uint8_t>(value >> 16);
        break;
    }
    default: {
        uint8_t* p = row + 4 * x;
        p[0] = static_cast<uint8_t>(value);
        p[1] = static_cast<uint8_t>(value >> 8);
        p[2] = static_cast<uint8_t>(value >> 16);
        p[3] = static_cast<uint8_t>(value >> 24);
        break;
    }
    }
}

const std::vector<RGBQUAD>& Surface::Table() const {
    // A surface on the system palette ignores its own table and follows the screen's, so later
    // palette changes show in its colours.
    if (systemPalette) return TheScreen().systemPalette;
    return table;
}

namespace {

// Brings one channel to 8 bits, assuming the mask's set bits are contiguous. Wider channels keep
// their top eight bits; a missing mask gives 0.
int ChannelFromMask(uint32_t mask, uint32_t pixel) {
    if (!mask) return 0;
    int shift = std::countr_zero(mask);
    int n = std::popcount(mask);
    uint32_t v = (pixel & mask) >> shift;
    if (n >= 8) return static_cast<int>(v >> (n - 8));
    uint32_t r = 0;
    int filled = 0;
    // Repeats the bits until at least eight are filled, so full intensity becomes 255 and not 248.
    // A 5-bit 22 becomes 22 * 32 + 22 = 726 in ten bits, and dropping two leaves 181.
    while (filled < 8) {
        r = (r << n) | v;
        filled += n;
    }
    return static_cast<int>(r >> (filled - 8));
}

uint32_t ChannelToMask(uint32_t mask, int c) {
    if (!mask) return 0;
    int shift = std::countr_zero(mask);
    int n = std::popcount(mask);
    // Keeps the top n bits of an 8-bit channel, which undoes the widening in ChannelFromMask: 181
    // >> 3 is 22 again. For n above 8 the value is shifted up and the low bits stay 0.
    uint32_t v = n <= 8 ? static_cast<uint32_t>(c) >> (8 - n) : static_cast<uint32_t>(c) << (n - 8);
    return (v << shift) & mask;
}

} // namespace

namespace {

// The masks of most 32-bit surfaces: a byte a channel, as the general path would make them.
bool ByteMasks(const uint32_t masks[3]) {
    return masks[0] == 0xFF0000u && masks[1] == 0xFF00u && masks[2] == 0xFFu;
}

} // namespace

uint32_t PackRgb(const uint32_t masks[3], int r, int g, int b) {
    // A shortcut only: with 8-bit masks the general path shifts by the same amounts and gives the
    // same pixel.
    if (ByteMasks(masks))
        return (static_cast<uint32_t>(r) & 0xFF) << 16 | (static_cast<uint32_t>(g) & 0xFF) << 8 |
               (static_cast<uint32_t>(b) & 0xFF);
    return ChannelToMask(masks[0], r) | ChannelToMask(masks[1], g) | ChannelToMask(masks[2], b);
}

void UnpackRgb(const uint32_t masks[3], uint32_t pixel, int& r, int& g, int& b) {
    if (ByteMasks(masks)) {
        r = static_cast<int>((pixel >> 16) & 0xFF), g = static_cast<int>((pixel >> 8) & 0xFF);
        b = static_cast<int>(pixel & 0xFF);
        return;
    }
    r = ChannelFromMask(masks[0], pixel);
    g = ChannelFromMask(masks[1], pixel);
    b = ChannelFromMask(masks[2], pixel);
}

// Picks the entry with the smallest squared distance in red, green and blue. On a tie the lower
// index wins, because only a strictly smaller distance replaces the best. An empty table gives 0.
uint32_t NearestIndex(const RGBQUAD* table, size_t count, COLORREF rgb) {
    int r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
    uint32_t best = 0;
    // A negative distance means that no entry has been looked at yet, so the first one is taken
    // whatever its distance.
    long bestDistance = -1;
    for (size_t i = 0; i < count; ++i) {
        long dr = table[i].rgbRed - r, dg = table[i].rgbGreen - g, db = table[i].rgbBlue - b;
        long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = static_cast<uint32_t>(i);
            if (d == 0) break;
        }
    }
    return best;
}

COLORREF Surface::ColorOf(uint32_t pixel) const {
    if (Indexed()) {
        const std::vector<RGBQUAD>& t = Table();
        // Pixels can hold indexes past the end of a short table; those read as black.
        if (pixel < t.size()) return QuadColor(t[pixel]);
        return 0;
    }
    if (bpp == 24) return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
    int r, g, b;
    UnpackRgb(masks, pixel, r, g, b);
    return RGB(r, g, b);
}

uint32_t Surface::Nearest(COLORREF rgb) const {
    if (Indexed()) {
        const std::vector<RGBQUAD>& t = Table();
        // Only entries a pixel can address are searched: a 4-bit surface with a 256-colour table
        // uses the first 16.
        size_t n = t.size() < (size_t(1) << bpp) ? t.size() : (size_t(1) << bpp);
        if (n == 0) return 0;
        return NearestIndex(t.data(), n, rgb);
    }
    if (bpp == 24)
        return static_cast<uint32_t>(GetBValue(rgb)) | static_cast<uint32_t>(GetGValue(rgb)) << 8 |
               static_cast<uint32_t>(GetRValue(rgb)) << 16;
    return PackRgb(masks, GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

bool Surface::SameFormat(const Surface& o) const {
    if (bpp != o.bpp || mono != o.mono) return false;
    // Masks matter only at these two depths. 24-bit pixels have one fixed layout, so for them
    // equal depth and mono flag are enough.
    if (bpp == 16 || bpp == 32) return std::memcmp(masks, o.masks, sizeof masks) == 0;
    if (Indexed()) {
        if (systemPalette && o.systemPalette) return true;
        // Tables are compared by content, so a surface with its own table can match one on the
        // system palette if the colours agree at present.
        const std::vector<RGBQUAD>& a = Table();
        const std::vector<RGBQUAD>& b = o.Table();
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (QuadColor(a[i]) != QuadColor(b[i])) return false;
    }
    return true;
}

const std::vector<RGBQUAD>& MonoTable() {
    static const std::vector<RGBQUAD> t = {Quad(0, 0, 0), Quad(255, 255, 255)};
    return t;
}

const std::vector<RGBQUAD>& VgaTable() {
    static const std::vector<RGBQUAD> t = {
        Quad(0, 0, 0),       Quad(128, 0, 0),   Quad(0, 128, 0),   Quad(128, 128, 0),
        Quad(0, 0, 128),     Quad(128, 0, 128), Quad(0, 128, 128), Quad(192, 192, 192),
        Quad(128, 128, 128), Quad(255, 0, 0),   Quad(0, 255, 0),   Quad(255, 255, 0),
        Quad(0, 0, 255),     Quad(255, 0, 255), Quad(0, 255, 255), Quad(255, 255, 255)};
    return t;
}

const std::vector<RGBQUAD>& StaticColors() {
    static const std::vector<RGBQUAD> t = {
        Quad(0, 0, 0),       Quad(128, 0, 0),     Quad(0, 128, 0),     Quad(128, 128, 0),
        Quad(0, 0, 128),     Quad(128, 0, 128),   Quad(0, 128, 128),   Quad(192, 192, 192),
        Quad(192, 220, 192), Quad(166, 202, 240), Quad(255, 251, 240), Quad(160, 160, 164),
        Quad(128, 128, 128), Quad(255, 0, 0),     Quad(0, 255, 0),     Quad(255, 255, 0),
        Quad(0, 0, 255),     Quad(255, 0, 255),   Quad(0, 255, 255),   Quad(255, 255, 255)};
    return t;
}

const std::vector<RGBQUAD>& Default8BitTable() {
    static const std::vector<RGBQUAD> t = [] {
        std::vector<RGBQUAD> out(256);
        const std::vector<RGBQUAD>& fixed = StaticColors();
        // The twenty fixed colours are split, ten at each end: entries 0 to 9 and 246 to 255.
        for (int k = 0; k < 10; ++k)
            out[k] = fixed[k], out[246 + k] = fixed[10 + k];
        int i = 10;
        // A 6 x 6 x 6 colour cube with steps of 51 follows, so r, g, b lands at 10 + 36r + 6g + b,
        // up to 225 for white.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    out[i++] = Quad(r * 51, g * 51, b * 51);
        // Twenty greys from 8 to 236 fill entries 226 to 245, exactly up to the second group of
        // fixed colours.
        for (int k = 0; k < 20; ++k)
            out[i++] = Quad(8 + 12 * k, 8 + 12 * k, 8 + 12 * k);
        return out;
    }();
    return t;
}

// Gives an indexed surface its device colours; deeper surfaces are left alone. The systemPalette
// argument counts only at 8 bits, where it sets the flag in place of filling the table.
void SetDeviceColors(Surface& s, bool systemPalette) {
    if (s.bpp == 1) {
        s.table = MonoTable();
        s.mono = true;
    } else if (s.bpp == 4) {
        s.table = VgaTable();
    } else if (s.bpp == 8) {
        if (systemPalette)
            s.systemPalette = true;
        else
            s.table = Default8BitTable();
    }
}

} // namespace standin::gdi
