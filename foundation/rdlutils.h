// Display palettes and device-independent bitmaps: the colour-cube palette for palette
// displays, palettes made from a DIB's colour table, and device bitmaps made from a DIB.
//
// A DIB is a movable global block holding a 40-byte BITMAPINFOHEADER (no other header size is
// taken), its colour table of RGBQUADs and the pixel rows. Its colour count is biClrUsed when
// nonzero, else 2, 16 or 256 for 1, 4 or 8 bits per pixel, else 0.
#pragma once

#include "win32/gdi.h"
#include "win32/kernel.h"

// A colour cube of side b = floor((n - 20)^(1/3)) followed by min(n - b^3 - 20, 256) greys,
// every entry PC_NOCOLLAPSE (20 entries are left to the system's static colours). Null when
// the cube or the grey ramp would have a single level (b or the grey count is 1), when b is
// below 1, or without memory. For 256: a 6 x 6 x 6 cube and 20 greys.
HPALETTE UtilCreateCubePalette(int entries);

DWORD DibColorCount(const BITMAPINFOHEADER* header);
DWORD DibColorTableBytes(const BITMAPINFOHEADER* header);
DWORD DibColorsToBytes(DWORD count);
// A palette of the colours in their order (flags 0); null for a null header, a header size
// other than 40 or a DIB without colours.
HPALETTE DibMakePalette(const BITMAPINFOHEADER* header, const RGBQUAD* colors);
// The palette of the DIB's colour table; null when it has none, the block is too short for it
// or memory is short.
HPALETTE DibCreatePalette(HGLOBAL dib);
// A device-dependent bitmap of the DIB for the DC: through its own palette (or the default
// palette) for colour DIBs, as a monochrome bitmap for 1-bit DIBs. Null for an invalid or
// truncated DIB or without memory.
HBITMAP DibToBitmap(HDC dc, HGLOBAL dib);

// --- shared dialog brushes, the dialog font and the 3-D control library ----------------------

// The five solid brushes in the button and frame colours as they are at creation (not rebuilt
// on a colour change) and the pattern brush of bitmap 20560; then the dialog font. Returns 1.
int DlgResInit();
void DlgResTerm();
void DlgCreateBrushes();
void DlgDeleteBrushes();
// The dialog font from template dialog 20528, created with weight 400 (the template's own weight
// when that fails, else the variable-pitch stock font), and its average character size.
void DlgCreateFonts();
HBRUSH DlgGetFaceBrush();
HBRUSH DlgGetShadowBrush();
HBRUSH DlgGetHighlightBrush();
HBRUSH DlgGetPatternBrush();
HBRUSH DlgGetTextBrush();
HBRUSH DlgGetFrameBrush();
HFONT DlgGetFont();
int DlgGetCharHeight();
// 1 when both values are positive (0 and two zeros before DlgResInit).
int DlgGetCharSize(int* width, int* height);
// With the flag and CTL3D32 loaded, gives the dialog the 3-D look for every control kind; then
// WM_SETFONT with the dialog font (no redraw) to the window and every window below it.
void DlgApplyFont(HWND window, WORD unused, BOOL look3d);
// The 3-D look of one control through CTL3D32 (its result), 0 without the library.
BOOL DlgSubclassCtl3d(HWND control);
// For WM_CTLCOLOR* handling: CTL3D32's colour answer when the flag is set and it is loaded.
HBRUSH DlgCtlColor3d(UINT message, WPARAM wParam, LPARAM lParam, BOOL look3d);
// The template dialog's procedure: handles nothing.
INT_PTR CALLBACK DlgTemplateProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
