// The device-context layer: a CgiContext over a GDI device context that does the
// world-to-device arithmetic itself, and the drawing, text and bitmap transfers that go
// through it, plus small helpers for packed device-independent bitmaps.
//
// The DC is kept in MM_ANISOTROPIC with unit extents and zero origins, so its logical units
// are device units (a metafile DC gets a window extent of its own); the context holds the real
// mapping and converts every coordinate before GDI sees it, rounding with floor(v + 0.5).
// Device coordinates that reach GDI stay within -L..L, L being 6000 on raster displays and
// 16000 on every other device; rectangles of blits stay within -16000..16000.
#pragma once

#include "worldrect.h"
#include "win32/gdi.h"
#include "win32/kernel.h"

#include <cstdint>

struct CgiSavedState;

// A heap record owned by its creator and freed only by the release matching its creation.
// The DC belongs to the context when the context made it (window, metafile, information and
// memory contexts) and to the caller when the context was attached to it.
struct CgiContext {
    HDC dc;
    int32_t mapMode;       // the emulated GDI mapping mode; MM_ANISOTROPIC after a reset
    SIZE worldExt;         // window extent of the emulated mapping; never 0
    SIZE deviceExt;        // viewport extent; never 0
    POINT worldOrg;        // window origin
    POINT deviceOrg;       // viewport origin
    CgiSavedState** stack; // 10 entries while at least one state is saved, else null
    int32_t metafile;      // 1 on a metafile DC
    int32_t stackTop;      // index of the newest saved state, -1 when none
    POINT position;        // device point of the last move or line end, before clamping
};

// A saved state: the DC's SaveDC number and the whole record at the time of the push.
struct CgiSavedState {
    int savedDC;
    CgiContext context;
};

constexpr int kCgiStackDepth = 10;
constexpr int32_t kCgiBltLimit = 16000;

// --- creation and release ------------------------------------------------------------------
// Each creation returns null when the DC or the record cannot be made (a DC that was made is
// released or deleted again).
CgiContext* CgiGetWindowContext(HWND window);
int CgiReleaseWindowContext(HWND window, CgiContext* context);
// A null name records to memory. The creator ends the metafile with CloseMetaFile of the DC
// and then frees the record with CgiDeleteContext, which also abandons an unclosed metafile.
CgiContext* CgiCreateMetafileContext(const char* fileName);
CgiContext* CgiCreateInfoContext(const char* driver, const char* device, const char* output,
                                 const DEVMODEA* mode);
// Compatible with the given context's DC, or with the screen for null.
CgiContext* CgiCreateCompatibleContext(const CgiContext* context);
// For metafile, information and memory contexts: deletes the DC and frees the record.
int CgiDeleteContext(CgiContext* context);
// Takes over the DC's mapping; world coordinates are thereafter its former logical ones.
CgiContext* CgiAttachDC(HDC dc);
// Frees the record and returns the DC, which keeps the identity mapping.
HDC CgiDetachDC(CgiContext* context);

// --- mapping -------------------------------------------------------------------------------
// The setters write the previous pair to `previous` when given and return 1. The extent
// setters refuse a zero extent (0, nothing changed); they touch no DC except that a metafile
// context's window extent follows its world extent.
int CgiSetMapMode(CgiContext* context, int mode); // returns the previous mode
int CgiSetWindowOrg(CgiContext* context, int32_t x, int32_t y, POINT* previous);
int CgiGetWindowOrg(const CgiContext* context, POINT* out);
int CgiSetWindowExt(CgiContext* context, int32_t x, int32_t y, SIZE* previous);
int CgiGetWindowExt(const CgiContext* context, SIZE* out);
int CgiSetViewportExt(CgiContext* context, int32_t x, int32_t y, SIZE* previous);
int CgiGetViewportExt(const CgiContext* context, SIZE* out);
int CgiSetViewportOrg(CgiContext* context, int32_t x, int32_t y, POINT* previous);
int CgiGetViewportOrg(const CgiContext* context, POINT* out);
int CgiResetMapping(CgiContext* context);

// --- conversions (in place allowed) --------------------------------------------------------
int CgiWorldToDevice(const CgiContext* context, const POINT* world, POINT* device, int count);
int CgiDeviceToWorld(const CgiContext* context, const POINT* device, POINT* world, int count);
// Corners mapped as points and clamped to -L..L; the result is a GDI rectangle.
int CgiWorldToDeviceRect(const CgiContext* context, const WorldRect* world, RECT* device);
int CgiDeviceToWorldRect(const CgiContext* context, const RECT* device, WorldRect* world);
int32_t CgiWorldToDeviceDX(const CgiContext* context, int32_t length);
int32_t CgiWorldToDeviceDY(const CgiContext* context, int32_t length);
int32_t CgiDeviceToWorldDX(const CgiContext* context, int32_t length);
int32_t CgiDeviceToWorldDY(const CgiContext* context, int32_t length);

// --- saved states --------------------------------------------------------------------------
// The new level 1..10, or 0 (nothing changed) without memory or with 10 states saved.
int CgiPushState(CgiContext* context);
// Level > 0 counts from the oldest state, < 0 back from the newest; the states above the
// target are dropped. Restores the mapping mode, extents and origins. 1, or 0 when the level
// is 0 or not on the stack.
int CgiPopState(CgiContext* context, int level);
int CgiSave(CgiContext* context);
int CgiRestore(CgiContext* context, int level);

// --- device queries ------------------------------------------------------------------------
// A TECHNOLOGY answer of 11 is reported as DT_RASPRINTER.
int CgiGetDeviceCaps(const CgiContext* context, int index);
// L for a value above L, -L below -L, else 0.
int32_t CgiCoordOverflow(const CgiContext* context, int32_t value);
int CgiClampPoints(const CgiContext* context, POINT* points, int count);
// The DC's clip box in world units; returns the region type.
int CgiGetClipBox(const CgiContext* context, WorldRect* box);
// Nonzero when anything of the rectangle may show; a line touching the clip box counts.
int CgiRectVisible(const CgiContext* context, const WorldRect* rect);
// Device units, no mapping.
int CgiSetBrushOrg(CgiContext* context, int32_t x, int32_t y, POINT* previous);

// --- lines and shapes (world units; fewer than two points draw nothing and give 0) ---------
int CgiMoveTo(CgiContext* context, int32_t x, int32_t y, POINT* previous);
int CgiLineTo(CgiContext* context, int32_t x, int32_t y);
int CgiPolyline(CgiContext* context, const POINT* points, int count);
int CgiPolygon(CgiContext* context, const POINT* points, int count);
// Polygons clipped to nothing are left out of the call.
int CgiPolyPolygon(CgiContext* context, const POINT* points, const int* counts, int polygons);
// A locked, zero-filled movable block of (count + 1) x 16 bytes holding the clipped device
// polygon, closed again when its first and last world points are equal; *count is updated.
// The caller frees it (GlobalHandle, GlobalUnlock, GlobalFree). Null and *count 0 on failure.
POINT* CgiMakeDevicePolygon(CgiContext* context, const POINT* points, int* count);

// --- text ----------------------------------------------------------------------------------
int CgiTextOut(CgiContext* context, int32_t x, int32_t y, const char* text, int length);
// The clip rectangle is optional; the advances are device units and pass unchanged.
int CgiExtTextOut(CgiContext* context, int32_t x, int32_t y, UINT options, const WorldRect* clip,
                  const char* text, UINT length, const INT* advances);
// GDI's widths of the range in world units; 0 (and the widths untouched) when GDI fails.
int CgiGetCharWidths(CgiContext* context, UINT first, UINT last, INT* widths);
// The same for Unicode characters (GetCharWidth32W).
int CgiGetCharWidthsW(CgiContext* context, UINT first, UINT last, INT* widths);

// --- rectangles and pixels -----------------------------------------------------------------
int CgiFillRect(CgiContext* context, const WorldRect* rect, HBRUSH brush);
int CgiInvertRect(CgiContext* context, const WorldRect* rect);
COLORREF CgiSetPixel(CgiContext* context, int32_t x, int32_t y, COLORREF color);
int CgiPatBlt(CgiContext* context, int32_t x, int32_t y, int32_t width, int32_t height, DWORD rop);

// --- bitmap transfers (0 without a GDI call when the clipping leaves nothing) --------------
// The source may be null for raster operations without a source; its origin is then taken as
// device units.
int CgiBitBlt(CgiContext* dest, int32_t x, int32_t y, int32_t width, int32_t height, CgiContext* source,
              int32_t sx, int32_t sy, DWORD rop);
int CgiStretchBlt(CgiContext* dest, int32_t x, int32_t y, int32_t width, int32_t height, CgiContext* source,
                  int32_t sx, int32_t sy, int32_t sw, int32_t sh, DWORD rop);
int CgiStretchBltRange(CgiContext* dest, int32_t x, int32_t y, int32_t width, int32_t height,
                       CgiContext* source, int32_t sx, int32_t sy, int32_t sw, int32_t sh, DWORD rop,
                       int32_t low, int32_t high);
// The source rectangle is in DIB pixels.
int CgiStretchDIBits(CgiContext* context, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sx,
                     int32_t sy, int32_t sw, int32_t sh, const void* bits, const BITMAPINFO* info, UINT usage,
                     DWORD rop);

// --- clipping ------------------------------------------------------------------------------
// Clips the polyline through `points` (device units) at -L..L into `out`, which holds
// 2 x count points (and at least `minimum`); consecutive duplicates are dropped and the last
// point repeated up to `minimum`. A single point comes out clamped. Returns the output count.
int CgiClipPoints(const CgiContext* context, const POINT* points, POINT* out, int count, int minimum);
// Moves the outside end (px, py) of a segment from the inside point (ax, ay) onto the limit;
// (ox, oy) are the over-limit values of the outside point. Returns 1.
int CgiClipEdge(const CgiContext* context, int32_t ax, int32_t ay, int32_t px, int32_t py, POINT* out,
                int32_t ox, int32_t oy);
// The rectangle clippers adjust the values in place; 1 when something is left. A zero extent
// leaves nothing.
int CgiClampBltRect(int32_t* x, int32_t* y, int32_t* width, int32_t* height);
int CgiClipBltRects(int32_t* sx, int32_t* sy, int32_t* sw, int32_t* sh, int32_t* dx, int32_t* dy, int32_t* dw,
                    int32_t* dh);
int CgiClipBltRectsRange(int32_t* sx, int32_t* sy, int32_t* sw, int32_t* sh, int32_t* dx, int32_t* dy,
                         int32_t* dw, int32_t* dh, int32_t low, int32_t high);

// The process-wide scratch buffers 1 (4000 bytes, device points), 2 (4000 bytes, clipped
// points) and 3 (2000 bytes, polygon counts); null without memory.
void* CgiGetScratch(int index);

// --- packed DIBs (BITMAPINFOHEADER, colour table, rows) in movable global memory -----------
// Size 40, 1 plane, BI_RGB, rows padded to 4 bytes; returns the header.
BITMAPINFOHEADER* DibInitHeader(BITMAPINFOHEADER* header, int32_t width, int32_t height, int bitCount);
// A shareable movable block with the header at its start (colour table and rows not set).
HGLOBAL DibCreate(int32_t width, int32_t height, int bitCount);
DWORD DibGetTotalSize(const BITMAPINFOHEADER* header);
DWORD DibSumSizes(DWORD a, DWORD b, DWORD c);
BYTE* DibGetBits(BITMAPINFOHEADER* header);
// The colour table 40 bytes after the header, or null when the DIB has no colours.
RGBQUAD* DibGetColorTable(BITMAPINFOHEADER* header, int* count, int* bytes);
// 1 when the block holds a 40-byte header with nonzero width and height.
int DibIsValid(HGLOBAL dib);
int DibGetHeader(HGLOBAL dib, BITMAPINFOHEADER* out);
