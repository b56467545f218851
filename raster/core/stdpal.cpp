// The standard palettes (black and white, the grey ramp, 236 colours, 16 colours) and the
// closed-form rules that find an entry of the two colour palettes without searching.
#include "raster.h"

namespace {

// Entries are three bytes each, blue first; the index is not checked against the palette's size.
void SetEntry(RasterPalette* palette, int i, int red, int green, int blue) {
    uint8_t* e = palette->entries + 3 * i;
    e[0] = static_cast<uint8_t>(blue);
    e[1] = static_cast<uint8_t>(green);
    e[2] = static_cast<uint8_t>(red);
}

int Square(int v) {
    return v * v;
}

// The optional table holds the squares of -255 to 255 shifted up by 255, so channels must lie in 0
// to 255: 200 against 192 reads entry 263, which is 64.
int Distance(const int32_t* squares, int r, int g, int b, int er, int eg, int eb) {
    if (squares) return squares[255 + r - er] + squares[255 + g - eg] + squares[255 + b - eb];
    return Square(r - er) + Square(g - eg) + Square(b - eb);
}

// Weighs three candidates: the nearest mix of 0 and 128, the nearest mix of 0 and 255, and light
// grey. For 200, 30, 30 the distances are 6984, 4825 and 52552, so entry 9, bright red, wins.
int Palette16Index(const int32_t* squares, int r, int g, int b) {
    const int dr = r < 64 ? 0 : 128, dg = g < 64 ? 0 : 128, db = b < 64 ? 0 : 128;
    const int dark = (dr ? 1 : 0) | (dg ? 2 : 0) | (db ? 4 : 0);
    const int br = r < 128 ? 0 : 255, bg = g < 128 ? 0 : 255, bb = b < 128 ? 0 : 255;
    const int bright = 8 + ((br ? 1 : 0) | (bg ? 2 : 0) | (bb ? 4 : 0));
    const int d = Distance(squares, r, g, b, dr, dg, db);
    const int bd = Distance(squares, r, g, b, br, bg, bb);
    const int grey = Distance(squares, r, g, b, 192, 192, 192);
    // Ties go to dark over bright and to either over grey. With all channels under 128 the bright
    // candidate is black, which is never nearer than the dark one.
    if (bd < d) return grey < bd ? 8 : bright;
    return grey < d ? 8 : dark;
}

} // namespace

int StdPaletteBuild2(RasterPalette* palette) {
    SetEntry(palette, 0, 0, 0, 0);
    SetEntry(palette, 1, 255, 255, 255);
    return 1;
}

int StdPaletteBuildGreyRamp(RasterPalette* palette) {
    for (int i = 0; i < 256; ++i)
        SetEntry(palette, i, i, i, i);
    return 1;
}

int StdPaletteBuild236(RasterPalette* palette) {
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            for (int k = 0; k < 6; ++k)
                SetEntry(palette, 36 * i + 6 * j + k, 51 * i, 51 * j, 51 * k);
    // Twenty greys follow the 216 cube entries; their ends repeat black and white at 216 and 235.
    for (int n = 0; n < 20; ++n) {
        const int level = 255 * n / 19;
        SetEntry(palette, 216 + n, level, level, level);
    }
    return 1;
}

int StdPaletteBuild16(RasterPalette* palette) {
    for (int i = 0; i < 8; ++i)
        SetEntry(palette, i, i & 1 ? 128 : 0, i & 2 ? 128 : 0, i & 4 ? 128 : 0);
    SetEntry(palette, 8, 192, 192, 192);
    // Starts at 1 because light grey takes the place that bright black would have.
    for (int i = 1; i < 8; ++i)
        SetEntry(palette, 8 + i, i & 1 ? 255 : 0, i & 2 ? 255 : 0, i & 4 ? 255 : 0);
    return 1;
}

uint8_t StdPaletteIndex(int red, int green, int blue) {
    if (red == green && green == blue) {
        const int v = red;
        if (v <= 0) return 0;
        if (v >= 255) return 215;
        // Rounds to the nearest grey, 67 / 5 being close to their spacing of 255 / 19: 128 gives
        // 673 / 67 = 10, entry 226 with level 134. From 249 up the cube's white is used.
        const int t = 5 * v + 33;
        return t >= 1275 ? 215 : static_cast<uint8_t>(216 + t / 67);
    }
    auto level = [](int c) {
        // Adding 25 rounds to the nearest multiple of 51: 25 gives level 0, 26 gives 1 and 230
        // gives 5.
        c += 25;
        c = c < 0 ? 0 : c > 255 ? 255 : c;
        return c / 51;
    };
    return static_cast<uint8_t>(36 * level(red) + 6 * level(green) + level(blue));
}

void SquaresTable(int32_t* table) {
    for (int v = -255; v <= 255; ++v)
        table[v + 255] = v * v;
}

int StdPalette16Index(int red, int green, int blue) {
    return Palette16Index(nullptr, red, green, blue);
}

int StdPalette16Index(const int32_t* squares, int red, int green, int blue) {
    return Palette16Index(squares, red, green, blue);
}

uint8_t Vga16ThresholdIndex(int red, int green, int blue) {
    const bool bright = red > 170 || green > 170 || blue > 170;
    const int threshold = bright ? 170 : 85;
    int index = bright ? 8 : 0;
    if (red > threshold) index += 1;
    if (green > threshold) index += 2;
    if (blue > threshold) index += 4;
    // Repeats the 4-bit index in both halves of the byte: 200, 100, 0 exceeds 170 only in red, so
    // index 9 becomes 0x99.
    return static_cast<uint8_t>(index * 17);
}

int StdPaletteNearestGrey(const RasterPalette* palette, int level) {
    // A value past the count marks that no grey was seen yet, and is returned if the palette has
    // none; ties keep the lower index.
    int best = palette->count + 1;
    int bestDistance = 0;
    for (int i = 0; i < palette->count; ++i) {
        const uint8_t* e = palette->entries + 3 * i;
        if (e[0] != e[1] || e[1] != e[2]) continue;
        const int d = Square(e[0] - level);
        if (best > palette->count || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}
