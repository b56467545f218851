// The two-digit tint codes both filters accept for colours: a base colour (0 white, 1 black,
// 2 red, 3 green, 4 blue, 5 cyan, 6 yellow, 7 magenta) and a tint 0-8.
#pragma once

// The red, green and blue of a tint code; false when `text` is not one.
bool TintCodeColour(const char* text, int rgb[3]);
