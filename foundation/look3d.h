// 3-D look drawing: raised and sunken frames and faces, arrow glyphs, text buttons and button
// bitmaps in the current system colours. Each client module keeps a cache of its button bitmaps,
// loaded from its resources with the standard grey colours mapped to the system colours; a
// change of the system colours is noticed at the next lookup and the cache reloads.
#pragma once

#include "listman.h"

#include "win32/gdi.h"
#include "win32/kernel.h"

#include <cstdint>

typedef KeyedList Look3dCache;

// Style flags of every drawing call.
enum Look3dFlag : UINT {
    kLook3dPressed = 0x1,  // sunken, face in the shadow colour, content shifted by one pixel
    kLook3dLatched = 0x2,  // sunken with a normal face
    kLook3dDisabled = 0x4, // disabled and pressed is drawn disabled and latched
    kLook3dNoEmboss = 0x8, // with kLook3dDisabled: no highlight under disabled images
    kLook3dNoShadowFill = 0x10,
    kLook3dFrameCorners = 0x20, // the outer frame keeps its corner pixels
    kLook3dOuterFrame = 0x40,   // a window-frame line around everything, the rest one pixel in
    kLook3dArrowRight = 0x100,
    kLook3dArrowDown = 0x200,
    kLook3dArrowLeft = 0x400,
    kLook3dArrowUp = 0x800,
    kLook3dCornerGlyph = 0x1000, // small-glyph form only
};
constexpr UINT kLook3dArrowMask = kLook3dArrowRight | kLook3dArrowDown | kLook3dArrowLeft | kLook3dArrowUp;

// One recolouring: a colour as stored in a colour table (blue, green, red, 0 from the low byte
// up, so 0x00RRGGBB), the target filled in from the system colour of that index.
struct Look3dColorMap {
    uint32_t source;
    uint32_t target;
    int sysColor;
};

// Attaches a client module; the first call creates the shared memory contexts and the pattern
// brush. 0 when a memory context cannot be created.
Look3dCache Look3dInit(HINSTANCE module);
int Look3dTerm(Look3dCache cache);
int Look3dLoadBitmap(Look3dCache cache, UINT id);
void Look3dFreeBitmap(Look3dCache cache, UINT id);
// The cached bitmap, or one loaded with the given map and cached; null when it cannot be loaded.
HBITMAP Look3dGetBitmap(Look3dCache cache, UINT id, Look3dColorMap* map, int entries);
HINSTANCE Look3dGetModule(Look3dCache cache);
// Rebuilds the pattern brush and forgets every cached bitmap when the system colours changed.
void Look3dCheckColors(Look3dCache cache);
// A bitmap resource with the first 16 colour-table entries mapped, as a screen bitmap.
HBITMAP Look3dLoadRecolored(HINSTANCE module, UINT id, Look3dColorMap* map, int entries);

// The one-pixel checkerboard of the button face and highlight colours.
HBRUSH Look3dMakePatternBrush();
void Look3dDeletePatternBrush();

void Look3dDrawEdges(HDC dc, const RECT* rect, RECT* inner, UINT flags);
void Look3dDrawFace(HDC dc, const RECT* rect, RECT* inner, UINT flags);
void Look3dDrawFrame(HDC dc, const RECT* rect, UINT flags);
void Look3dDrawArrow(HDC dc, const RECT* area, UINT flags);
void Look3dDrawSmallArrow(HDC dc, const RECT* square, UINT flags);
void Look3dDrawCornerGlyph(HDC dc, const RECT* rect, UINT flags);
void Look3dDrawTextButton(HDC dc, const RECT* rect, UINT flags, const char* text);
void Look3dDrawBitmapButton(Look3dCache cache, HDC dc, const RECT* rect, UINT id, int x, int y, int width,
                            int height, UINT flags);
void Look3dDrawBitmapInRect(Look3dCache cache, HDC dc, const RECT* rect, UINT id, int x, int y, int width,
                            int height, UINT flags);
void Look3dBlitBitmap(Look3dCache cache, HDC dc, int x, int y, int width, int height, UINT id, int sourceX,
                      int sourceY, uint32_t sourceColor, int sysColor);
void Look3dDrawBitmap(Look3dCache cache, HDC dc, const RECT* rect, UINT id, HBITMAP bitmap, DWORD rop,
                      BOOL corner);
// Fills with the context's background colour.
void Look3dFillRect(HDC dc, int x, int y, int width, int height);
// A mask of the rectangle's size: white where the bitmap placed at (x, y) in it shows one of the
// given colours, black elsewhere.
HBITMAP Look3dBuildMask(HBITMAP bitmap, int width, int height, int x, int y, int imageWidth, int imageHeight,
                        const COLORREF* colors, int count);
