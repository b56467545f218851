// The page the editors fall back on: a letter page, 8.5 x 11 inches in world units (1/1000 inch,
// y upwards), centred on the origin.
#pragma once

#include "worldrect.h"

#include <cstdint>

constexpr int32_t kLetterPageWidth = 8500, kLetterPageHeight = 11000;
constexpr WorldRect kLetterPage{-kLetterPageWidth / 2, kLetterPageHeight / 2, kLetterPageWidth / 2,
                                -kLetterPageHeight / 2};
