// Span setters: horizontal and vertical runs of one colour written into an image under a
// drawing context; the bit-run helpers of 1-bit rows; colours prepared for an image type.
#include "rdraw.h"

namespace {

int TargetModel(int type) {
    switch (type) {
    case RIMG_RGB24:
    case RIMG_INDEXED:
        return kModelRgb;
    case RIMG_CMYK32:
        return kModelCmyk255;
    case 4:
        return kModelHsb;
    case RIMG_GREY8:
        return kModelGrey;
    case RIMG_BITS1:
        return kModelBlackWhite;
    default:
        return kModelNone;
    }
}

// The walk shared by setting, clearing and inverting: whole bytes get `apply` with a full
// mask, the partial bytes at either end with the mask of their bits.
template <typename Apply> int WalkBits(uint8_t* row, int first, int count, Apply apply) {
    if (count <= 0) return 0;
    uint8_t* p = row + first / 8;
    const int c = first % 8;
    if (c) {
        const int n = count < 8 - c ? count : 8 - c;
        apply(p, static_cast<uint8_t>((0xFF >> c) & (0xFF << (8 - c - n))));
        ++p;
        count -= n;
    }
    for (; count >= 8; count -= 8)
        apply(p++, 0xFF);
    if (count) apply(p, static_cast<uint8_t>(0xFF << (8 - count)));
    return count;
}

} // namespace

void RasterColorForImage(ColorRecord* out, const RasterImage* image, const ColorRecord* colour) {
    const int model = TargetModel(image->type);
    if (model == kModelNone) return;
    if (colour->model == model)
        *out = *colour;
    else
        ClrConvertModel(out, model, colour);
}

int BitRowSetRun(uint8_t* row, int first, int count, int set) {
    if (set) return WalkBits(row, first, count, [](uint8_t* p, uint8_t bits) { *p |= bits; });
    return WalkBits(row, first, count, [](uint8_t* p, uint8_t bits) { *p &= static_cast<uint8_t>(~bits); });
}

int BitRowInvertRun(uint8_t* row, int first, int count, int invert) {
    if (!invert) return 0;
    return WalkBits(row, first, count, [](uint8_t* p, uint8_t bits) { *p ^= bits; });
}
