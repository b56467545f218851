// The affine matrices of image transforms: building, combining, mapping an image's corners, and
// the matrix that rotates an image about its centre.
#include "draw-private.h"

#include <cmath>

namespace {

// Pi to eight decimals, as the rotation has always taken it.
constexpr double kPi = 3.14159265;
// Turns degrees into radians together with kPi: 45 * kPi * kPerDegree is about 0.7854.
constexpr double kPerDegree = 0.005555555555555556; // 1 / 180

} // namespace

// The six values are two rows of three: x' = m0 * x + m1 * y + m2 and y' = m3 * x + m4 * y + m5.
void RasterMatrixSet(RasterMatrix* matrix, double m0, double m1, double m2, double m3, double m4, double m5) {
    matrix->m[0] = m0;
    matrix->m[1] = m1;
    matrix->m[2] = m2;
    matrix->m[3] = m3;
    matrix->m[4] = m4;
    matrix->m[5] = m5;
}

void RasterMatrixTranslate(RasterMatrix* matrix, double tx, double ty) {
    RasterMatrixSet(matrix, 1, 0, tx, 0, 1, ty);
}

void RasterMatrixRotate(RasterMatrix* matrix, double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    RasterMatrixSet(matrix, c, -s, 0, s, c, 0);
}

// Writes right angles as exact 0, 1 and -1, which cos and sin of a rounded pi would miss slightly.
// Any other angle, negative ones included, leaves the identity and returns 0, so the caller must
// build the rotation itself.
int RasterMatrixRotateRight(RasterMatrix* matrix, int degrees) {
    switch (degrees) {
    case 0:
    case 360:
        RasterMatrixSet(matrix, 1, 0, 0, 0, 1, 0);
        return 1;
    case 90:
        RasterMatrixSet(matrix, 0, -1, 0, 1, 0, 0);
        return 1;
    case 180:
        RasterMatrixSet(matrix, -1, 0, 0, 0, -1, 0);
        return 1;
    case 270:
        RasterMatrixSet(matrix, 0, 1, 0, -1, 0, 0);
        return 1;
    default:
        RasterMatrixSet(matrix, 1, 0, 0, 0, 1, 0);
        return 0;
    }
}

// The result applies `first` to a point and then `second`; swapping them changes the outcome. All
// six values are computed before RasterMatrixSet stores any, so `out` may be one of the inputs.
void RasterMatrixConcat(RasterMatrix* out, const RasterMatrix* first, const RasterMatrix* second) {
    const double* a = first->m;
    const double* b = second->m;
    RasterMatrixSet(out, b[0] * a[0] + b[1] * a[3], b[0] * a[1] + b[1] * a[4],
                    b[0] * a[2] + b[1] * a[5] + b[2], b[3] * a[0] + b[4] * a[3], b[3] * a[1] + b[4] * a[4],
                    b[3] * a[2] + b[4] * a[5] + b[5]);
}

void RasterTransformCorners(RasterPoint out[4], int width, int height, const RasterMatrix* matrix) {
    const double* m = matrix->m;
    // The corners go round the image in order. For 4 x 2 pixels, x is -0.9 or 3.9 and y is -0.9 or
    // 1.9.
    const double corners[4][2] = {
        {-0.9, -0.9}, {-0.9, height - 0.1}, {width - 0.1, height - 0.1}, {width - 0.1, -0.9}};
    for (int i = 0; i < 4; ++i) {
        const double x = corners[i][0], y = corners[i][1];
        // Corners beyond the 32-bit range (or of a matrix holding infinities) saturate.
        out[i].x = SaturateToInt(m[0] * x + m[1] * y + m[2]);
        out[i].y = SaturateToInt(m[3] * x + m[4] * y + m[5]);
    }
}

void RasterRotationMatrix(int* outWidth, int* outHeight, RasterMatrix* matrix, int width, int height,
                          int degrees, int keepSize) {
    const int hw = width / 2, hh = height / 2;
    // The remainder keeps its sign: 450 becomes 90 and takes the exact matrix, while -90 stays -90
    // and goes through cos and sin.
    const int c = degrees % 360;
    RasterMatrix rotation, shift, m;
    if (!RasterMatrixRotateRight(&rotation, c)) RasterMatrixRotate(&rotation, c * kPi * kPerDegree);
    // The centre is moved to the origin first, because the rotation turns about the origin. The
    // halves are whole numbers: a width of 5 gives 2.
    RasterMatrixTranslate(&shift, -hw, -hh);
    RasterMatrixConcat(&m, &shift, &rotation);
    if (keepSize) {
        *outWidth = width;
        *outHeight = height;
        RasterMatrixTranslate(&shift, hw, hh);
    } else {
        RasterPoint corners[4];
        RasterRect box;
        // The box is measured with the centre still at the origin, so its left and bottom may be
        // negative; the shift below brings them to 0. Both edges belong to the box, hence the + 1
        // in the sizes.
        RasterTransformCorners(corners, width, height, &m);
        RasterRectBoundPoints(&box, corners, 4);
        *outWidth = box.right - box.left + 1;
        *outHeight = box.top - box.bottom + 1;
        RasterMatrixTranslate(&shift, -box.left, -box.bottom);
    }
    RasterMatrixConcat(matrix, &m, &shift);
}
