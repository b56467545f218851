// Value conversions of the 16-bit coordinate variant.
#include "kvx16.h"

#include "kvxfile.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>

namespace {

// Converts single values between internal units and the 16-bit file form: coordinates, angles,
// matrices, boxes, spacing and tile sizes. The functions keep no state and can be called in any
// order. Failures differ: a coordinate that does not fit is still stored and only flagged, while a
// refused matrix or spacing leaves the output untouched.
constexpr uint16_t kRelativeTile = 0x4;

// Rounds the magnitude and puts the sign back, so 2.5 gives 3 and -2.5 gives -3.
int32_t RoundHalfAway(double v) {
    return static_cast<int32_t>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

} // namespace

bool Kvx16FromCoordinate(int32_t internal, int16_t* file) {
    // 8382000 / 254 is 33000, past 32767, so -32536 is stored and the result is false.
    const int32_t v = static_cast<int32_t>(std::trunc(internal / kKvx16Scale));
    *file = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFF));
    return v >= INT16_MIN && v <= INT16_MAX;
}

int32_t Kvx16ToCoordinate(int16_t file, double scale) {
    // The header refuses scales that would take this past what a coordinate holds.
    return static_cast<int32_t>(std::trunc(file * scale));
}

int32_t Kvx16FromAngle(int32_t angle) {
    // Integer division truncates toward zero without the rounding error of a product by 0.00001,
    // which would store some whole tenths one lower.
    return angle / 100000;
}

int32_t Kvx16ToAngle(int32_t file) {
    // The product needs 64 bits: 30000 * 100000 is 3000000000, which is then held at INT32_MAX.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{file} * 100000, INT32_MIN, INT32_MAX));
}

int Kvx16FromTransform(const TransfoMatrix& m, TransfoMatrix* file) {
    // The matrix is taken as six doubles in a row, with the offsets at indexes 2 and 5.
    const double* in = reinterpret_cast<const double*>(&m);
    for (int i = 0; i < 6; ++i)
        if (!std::isfinite(in[i])) return kUdxWriteError;
    *file = m;
    double* out = reinterpret_cast<double*>(file);
    out[2] = in[2] / kKvx16Scale;
    out[5] = in[5] / kKvx16Scale;
    return kUdxOk;
}

void Kvx16ToTransform(const TransfoMatrix& file, TransfoMatrix* m) {
    *m = file;
    double* out = reinterpret_cast<double*>(m);
    out[2] *= kKvx16Scale;
    out[5] *= kKvx16Scale;
}

void Kvx16FromBox(const WorldRect& box, WorldRect* file) {
    auto fileUnits = [](int32_t v) { return static_cast<int32_t>(std::trunc(v / kKvx16Scale)); };
    *file = {fileUnits(box.left), fileUnits(box.top), fileUnits(box.right), fileUnits(box.bottom)};
}

int Kvx16FromSpacing(int32_t value, int16_t* file) {
    const int32_t v = RoundHalfAway(value * 0.0001);
    // The range is symmetric, so -32768 is refused although an int16_t could hold it.
    if (v > kKvx16Limit || v < -kKvx16Limit) return kUdxWriteError;
    *file = static_cast<int16_t>(v);
    return kUdxOk;
}

int32_t Kvx16ToSpacing(int16_t file) {
    return int32_t{file} * 10000;
}

int Kvx16Operation(int operation) {
    return operation >= 1 && operation <= 7 ? operation : 0;
}

void Kvx16AbsoluteTile(const FillTile& tile, const WorldRect* bounds, FillTile* out) {
    *out = tile;
    if (!(tile.flags & kRelativeTile)) return;
    // A 25 percent tile on bounds 1000000 wide becomes 250000. The flag stays set in out, which
    // lets a reader turn the length back into percent.
    if (bounds && bounds->right != bounds->left && bounds->top != bounds->bottom && tile.width &&
        tile.height) {
        out->width = static_cast<int32_t>(
            std::trunc(std::fabs((double(bounds->right) - bounds->left) * tile.width * 0.01)));
        out->height = static_cast<int32_t>(
            std::trunc(std::fabs((double(bounds->top) - bounds->bottom) * tile.height * 0.01)));
    } else {
        out->width = out->height = 254000;
    }
}

void Kvx16RelativeTile(FillTile* tile, const WorldRect& bounds) {
    if (!(tile->flags & kRelativeTile)) return;
    const double w = double(bounds.right) - bounds.left, h = double(bounds.top) - bounds.bottom;
    if (w == 0 || h == 0) {
        // Percent of nothing has no meaning, so the sizes stay lengths and the flag must go.
        tile->flags &= static_cast<uint16_t>(~kRelativeTile);
        return;
    }
    tile->width = static_cast<int32_t>(std::trunc(std::fabs(tile->width / w * 100)));
    tile->height = static_cast<int32_t>(std::trunc(std::fabs(tile->height / h * 100)));
}
