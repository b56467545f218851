// GDI device contexts: creation, saved states, capabilities, attributes, coordinate mapping,
// clipping and palette selection.
//
// Kinds: display DCs draw on the virtual screen (GetDC(NULL), CreateDC("DISPLAY")); memory DCs
// draw on the bitmap selected into them (a 1x1 monochrome bitmap at first); information contexts
// answer questions only; printer DCs render each page at the printer's resolution into a file;
// metafile DCs record. Device coordinates have y growing downwards.
#pragma once

#include "gdi_types.h"

// --- creation ------------------------------------------------------------------------------
// "DISPLAY" (as driver or device) is the screen; any other device name is a printer of the
// current printer profile, adjusted by the DEVMODE fields that are set.
HDC CreateDCA(LPCSTR pwszDriver, LPCSTR pwszDevice, LPCSTR pszPort, const DEVMODEA* pdm);
#define CreateDC CreateDCA
HDC CreateICA(LPCSTR pszDriver, LPCSTR pszDevice, LPCSTR pszPort, const DEVMODEA* pdm);
#define CreateIC CreateICA
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
// The screen for hWnd == NULL; a window's DC through the window system once it is present.
HDC GetDC(HWND hWnd);
HDC GetWindowDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);
HDC ResetDCA(HDC hdc, const DEVMODEA* lpdm);
int SaveDC(HDC hdc);
BOOL RestoreDC(HDC hdc, int nSavedDC); // n > 0 absolute level, n < 0 relative to the top
BOOL CancelDC(HDC hdc);
BOOL GdiFlush();
int GetDeviceCaps(HDC hdc, int index);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);

// --- attributes ----------------------------------------------------------------------------
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
UINT SetTextAlign(HDC hdc, UINT align);
UINT GetTextAlign(HDC hdc);
int SetTextCharacterExtra(HDC hdc, int extra);
int GetTextCharacterExtra(HDC hdc);
BOOL SetTextJustification(HDC hdc, int extra, int count);
DWORD SetMapperFlags(HDC hdc, DWORD flags);
// Values outside R2_BLACK..R2_WHITE are stored and returned unchanged; drawing uses their low
// four bits of (value - 1), so every stored value still draws deterministically.
int SetROP2(HDC hdc, int rop2);
int GetROP2(HDC hdc);
int SetPolyFillMode(HDC hdc, int mode);
int GetPolyFillMode(HDC hdc);
int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);
int SetArcDirection(HDC hdc, int dir);
int GetArcDirection(HDC hdc);
int SetGraphicsMode(HDC hdc, int mode);
int GetGraphicsMode(HDC hdc);
int SetRelAbs(HDC hdc, int mode);
int GetRelAbs(HDC hdc, DWORD flags);
BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
BOOL GetBrushOrgEx(HDC hdc, LPPOINT lppt);
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
BOOL GetCurrentPositionEx(HDC hdc, LPPOINT lppt);
BOOL GetDCOrgEx(HDC hdc, LPPOINT lppt);

// --- mapping -------------------------------------------------------------------------------
// Device = (logical - window origin) * viewport extent / window extent + viewport origin,
// rounded to the nearest integer (halves away from zero).
int SetMapMode(HDC hdc, int mode);
int GetMapMode(HDC hdc);
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
BOOL GetWindowOrgEx(HDC hdc, LPPOINT lppoint);
BOOL SetWindowExtEx(HDC hdc, int x, int y, LPSIZE lpsz);
BOOL GetWindowExtEx(HDC hdc, LPSIZE lpsize);
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
BOOL GetViewportOrgEx(HDC hdc, LPPOINT lppoint);
BOOL SetViewportExtEx(HDC hdc, int x, int y, LPSIZE lpsz);
BOOL GetViewportExtEx(HDC hdc, LPSIZE lpsize);
BOOL OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
BOOL OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
BOOL ScaleWindowExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE lpsz);
BOOL ScaleViewportExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE lpsz);
BOOL DPtoLP(HDC hdc, LPPOINT lppt, int c);
BOOL LPtoDP(HDC hdc, LPPOINT lppt, int c);

// --- clipping ------------------------------------------------------------------------------
// The DC keeps its own copy of a selected region; region coordinates are device units.
int SelectClipRgn(HDC hdc, HRGN hrgn);
int ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode);
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
int OffsetClipRgn(HDC hdc, int x, int y);
int GetClipBox(HDC hdc, LPRECT lprect); // logical units; returns the region type
int GetClipRgn(HDC hdc, HRGN hrgn);     // 1 with a copy, 0 without a clip region, -1 on error
int GetMetaRgn(HDC hdc, HRGN hrgn);
int SetMetaRgn(HDC hdc);
BOOL RectVisible(HDC hdc, const RECT* lprect);
BOOL PtVisible(HDC hdc, int x, int y);
int SelectClipPath(HDC hdc, int mode);

// --- colour and palettes -------------------------------------------------------------------
HPALETTE SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd);
UINT RealizePalette(HDC hdc); // system palette entries changed (palette displays), else 0
COLORREF GetNearestColor(HDC hdc, COLORREF color);
UINT GetSystemPaletteEntries(HDC hdc, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries);
UINT GetSystemPaletteUse(HDC hdc);
UINT SetSystemPaletteUse(HDC hdc, UINT use);
int UpdateColors(HDC hdc);

// --- printing ------------------------------------------------------------------------------
int StartDocA(HDC hdc, const DOCINFOA* lpdi);
#define StartDoc StartDocA
int StartPage(HDC hdc);
int EndPage(HDC hdc);
int EndDoc(HDC hdc);
int AbortDoc(HDC hdc);
int SetAbortProc(HDC hdc, ABORTPROC proc);
// QUERYESCSUPPORT, PASSTHROUGH (a 16-bit count then the bytes; returns the bytes written) and
// GETSCALINGFACTOR (POINT of exponents) on printers; 0 for what a device does not support.
int Escape(HDC hdc, int iEscape, int cjIn, LPCSTR pvIn, LPVOID pvOut);
