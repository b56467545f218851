// Rotated copies of images by whole degrees about their centre, enlarged to the rotated corners
// or kept at the source's size; what the rotation leaves uncovered is filled first.
#include "raster.h"
#include "rdraw.h"

#include <cstring>

RasterImage* RasterRotateImageFill(DrawContext* context, RasterImage* image, int degrees, int keepSize,
                                   const ColorRecord* colour) {
    if (!image || image->type == RIMG_STD16) return nullptr;
    int width = 0, height = 0;
    RasterMatrix matrix;
    RasterRotationMatrix(&width, &height, &matrix, image->width, image->height, degrees % 360, keepSize);
    RasterImage* result =
        image->type == RIMG_INDEXED
            ? RasterImageCreateIndexed(image->palette, width, height, image->bitsPerPixel, image->planes,
                                       image->xResolution, image->yResolution)
            : RasterImageCreate(image->type, width, height, image->xResolution, image->yResolution);
    if (!result) return nullptr;
    bool ok = true;
    if (colour) {
        DrawContext* fill = DrawContextCreate();
        ok = fill && RasterFillRect(fill, result, 0, 0, width, height, colour);
        DrawContextFree(fill);
        // The bytes past each row's pixels are zero, as an uncoloured turn leaves them.
        const size_t used = (static_cast<size_t>(width) * result->bitsPerPixel + 7) / 8;
        for (uint8_t* row = result->pixels;
             ok && used < static_cast<size_t>(result->stride) && row < result->pixels + result->pixelBytes;
             row += result->stride)
            std::memset(row + used, 0, static_cast<size_t>(result->stride) - used);
    } else {
        RasterImageFill(result, 0);
    }
    const double* m = matrix.m;
    if (!ok || !RasterTransformImage(context, image, result, nullptr, m[0], m[1], m[2], m[3], m[4], m[5])) {
        RasterImageFree(result);
        return nullptr;
    }
    return result;
}

RasterImage* RasterRotateImage(DrawContext* context, RasterImage* image, int degrees, int keepSize) {
    return RasterRotateImageFill(context, image, degrees, keepSize, nullptr);
}
