// Single-pixel operations and their table, the HSB conversions of the merge modes and the
// shared steps of the span and row operations. A pixel operation is the span operation of its
// type and column on one pixel, with the mask byte as the weight row; only the opaque grey
// pixel keeps its own rule for mode 9 (it writes the source level itself).
#include "merge.h"
#include "rasterop.h"

#include "clrmain.h"

namespace {

template <int Column> const uint8_t* OneByte(const uint8_t* mask) {
    return Column == 1 || Column == 3 ? mask : nullptr;
}

template <int Type, int Column>
void PixelMerge(uint8_t* p, RunExtra x, const ColorRecord* c, const uint8_t* mask, uint32_t o, int mode) {
    if (Type == RIMG_GREY8 && Column == 0 && mode == MERGE_INVERT_SOURCE) {
        *p = c->value[0];
        return;
    }
    // Columns 0-3 of the pixel table are those of the span table.
    SpanOpCell(Type, 8, Column)(p, x, c, OneByte<Column>(mask), nullptr, o, 1, mode);
}

template <int Column>
void PixelBits(uint8_t* p, RunExtra bit, const ColorRecord* c, const uint8_t* mask, uint32_t o, int mode) {
    SpanOpCell(RIMG_BITS1, 1, Column)(p, bit, c, OneByte<Column>(mask), nullptr, o, 1, mode);
}

template <int Column>
void PixelIndexed(uint8_t* p, RunExtra palette, const ColorRecord* c, const uint8_t* mask, uint32_t o,
                  int mode) {
    SpanOpCell(RIMG_INDEXED, 8, Column)(p, palette, c, OneByte<Column>(mask), nullptr, o, 1, mode);
}

// Rows in the order 1-bit, grey, RGB, CMYK, indexed; columns: no mask / mask at opacity 255,
// then the same below 255.
constexpr PixelOp kPixelOpTable[5][4] = {
    {PixelBits<0>, PixelBits<1>, PixelBits<2>, PixelBits<3>},
    {PixelMerge<RIMG_GREY8, 0>, PixelMerge<RIMG_GREY8, 1>, PixelMerge<RIMG_GREY8, 2>,
     PixelMerge<RIMG_GREY8, 3>},
    {PixelMerge<RIMG_RGB24, 0>, PixelMerge<RIMG_RGB24, 1>, PixelMerge<RIMG_RGB24, 2>,
     PixelMerge<RIMG_RGB24, 3>},
    {PixelMerge<RIMG_CMYK32, 0>, PixelMerge<RIMG_CMYK32, 1>, PixelMerge<RIMG_CMYK32, 2>,
     PixelMerge<RIMG_CMYK32, 3>},
    {PixelIndexed<0>, PixelIndexed<1>, PixelOpNone, PixelOpNone},
};

void MakeHsb(ColorRecord* out, const merge::Hsb& h) {
    out->model = kModelHsb;
    out->paletteKind = kPaletteCustom;
    out->reserved = 0;
    ClrSetS16(out, 0, static_cast<int16_t>(h.h));
    out->value[2] = static_cast<uint8_t>(h.s);
    out->value[3] = static_cast<uint8_t>(h.v);
}

} // namespace

merge::Hsb merge::CmykHsb(const uint8_t* cmyk) {
    uint8_t bgr[3];
    CmykToRgb(cmyk, bgr);
    ColorRecord rgb{}, hsb{};
    ClrMakeRgb(&rgb, bgr[2], bgr[1], bgr[0]);
    ClrRgbToHsb(&hsb, &rgb);
    return {ClrGetS16(&hsb, 0), hsb.value[2], hsb.value[3]};
}

void PixelOpNone(uint8_t*, RunExtra, const ColorRecord*, const uint8_t*, uint32_t, int) {}

PixelOp PixelOpSelect(const RasterImage* image, int opacity) {
    if (!image) return PixelOpNone;
    const int column = ((opacity & 0xFF) < 255 ? 2 : 0) + (image->mask ? 1 : 0);
    // 1-bit indexed pixels are bits, as in the span table.
    const bool bits = image->type == RIMG_INDEXED && image->bitsPerPixel == 1;
    const int row = bits ? 0 : merge::TypePosition(image->type, image->bitsPerPixel);
    return row < 0 ? PixelOpNone : kPixelOpTable[row][column];
}

void RasterRgbToHsbPixel(ColorRecord* out, int red, int green, int blue) {
    MakeHsb(out, merge::RgbToHsb(red, green, blue));
}

void RasterHsbToRgbPixel(ColorRecord* out, const ColorRecord* hsb) {
    int r, g, b;
    merge::HsbToRgb({ClrGetS16(hsb, 0), hsb->value[2], hsb->value[3]}, &r, &g, &b);
    ClrMakeRgb(out, r, g, b);
}

int MergeWeightedStep(int target, int current, int weightA, int weightB) {
    return (current + (weightB * weightA / 255) * (target - current) / 255) & 0xFF;
}

int MergeStepTwoWeights(int source, int destination, int weightX, int weightY) {
    return (destination + (weightX * weightY / 255) * (source - destination) / 255) & 0xFF;
}

int MergeStepMasksOpacity(int source, int destination, int opacity, int weightA, int weightB) {
    return (destination + (opacity * weightA * weightB / 65025) * (source - destination) / 255) & 0xFF;
}

int CmykLuminance(int c, int m, int y, int k) {
    return CmykPixelLuma(c, m, y, k);
}

int CmykPixelLuma(int c, int m, int y, int k) {
    const uint8_t cmyk[4] = {static_cast<uint8_t>(c), static_cast<uint8_t>(m), static_cast<uint8_t>(y),
                             static_cast<uint8_t>(k)};
    return merge::SourceLuma<merge::Cmyk>(cmyk);
}

void CmykPixelToHsb(ColorRecord* out, const uint8_t* pixel) {
    MakeHsb(out, merge::CmykHsb(pixel));
}

void CmykValuesToHsb(ColorRecord* out, int c, int m, int y, int k) {
    const uint8_t cmyk[4] = {static_cast<uint8_t>(c), static_cast<uint8_t>(m), static_cast<uint8_t>(y),
                             static_cast<uint8_t>(k)};
    CmykPixelToHsb(out, cmyk);
}

bool CmykMaxBelow(const uint8_t* a, const uint8_t* b) {
    uint8_t ra[3], rb[3];
    merge::CmykToRgb(a, ra);
    merge::CmykToRgb(b, rb);
    return merge::RgbMax(ra) < merge::RgbMax(rb);
}
