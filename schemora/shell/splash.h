// The splash window class and the palettes and bitmaps it makes of a packed DIB.
#pragma once

#include "win32/win32.h"

ATOM RegisterStartupClass(HINSTANCE instance);
LRESULT CALLBACK StartupWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// A logical palette for a packed DIB: its colour table up to 15 bits per pixel, else the fixed
// 168 colours.
HPALETTE CreateDibPalette(const BITMAPINFOHEADER* dib);
HBITMAP CreateDibBitmap(const BITMAPINFOHEADER* dib, HPALETTE palette);
constexpr int kFixedPaletteSize = 168;
