// An image of the editor's own image library, freed when the test lets it go.
#pragma once

#include "ripimage.h"

#include <memory>

struct RipDeleter {
    void operator()(RasterImage* image) const { RipImageFree(image); }
};
using RipPtr = std::unique_ptr<RasterImage, RipDeleter>;
