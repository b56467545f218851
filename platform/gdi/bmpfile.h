// BMP files of surfaces (screenshots, printed pages), written field by field.
#pragma once

#include "surface.h"

#include <functional>
#include <string>

namespace standin::gdi {

// Writes a bottom-up BMP of w x h pixels at 1, 4, 8 or 24 bits; fill(y, row) supplies the
// packed bytes of image row y (top = 0). False when the file cannot be written completely.
bool WriteBmp(const std::string& hostPath, int w, int h, int bpp, const std::vector<RGBQUAD>& table,
              const std::function<void(int y, uint8_t* row)>& fill);
// Palette surfaces keep their depth and table; others are written at 24 bits.
bool WriteSurfaceBmp(const Surface& s, const std::string& hostPath);

} // namespace standin::gdi
