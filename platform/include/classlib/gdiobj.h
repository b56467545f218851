// The GDI wrappers: CDC and its kinds, and the drawing objects, each a handle as an object.
// Temporary objects stand for handles without one (FromHandle) until the application is idle.
#pragma once

#include "classlib/geometry.h"
#include "classlib/object.h"
#include "classlib/strings.h"
#include "win32/gdi.h"
#include "win32/user.h"

// Wraps Windows GDI handles in C++ objects, so that a device context or drawing object is released
// when its wrapper dies. The usual path is to create a pen, brush, font or bitmap, select it into
// a CDC, draw, select the previous object back, and then let both go. CDC and CGdiObject each hold
// their own handle and share one scheme of FromHandle, Attach and Detach. The derived device
// contexts differ in how the handle is obtained and given back, while the derived drawing objects
// add creation calls and a typed handle.
class CWnd;
class CGdiObject;
class CPen;
class CBrush;
class CFont;
class CBitmap;
class CPalette;
class CRgn;

class CDC : public CObject {
    DECLARE_DYNCREATE(CDC)
  public:
    CDC() = default;
    ~CDC() override; // deletes a device context still attached
    // Copying is barred because two objects with one handle would each delete it in their
    // destructors.
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;       // where output goes
    HDC m_hAttribDC = nullptr; // where attributes are read
    BOOL m_bPrinting = FALSE;
    // Lets a CDC stand wherever Windows wants an HDC. With nothing attached it yields null.
    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }
    // The result may be a temporary object, so keep the handle rather than the pointer when the DC
    // is needed beyond the current message.
    static CDC* FromHandle(HDC hDC);
    static void DeleteTempMap();
    BOOL Attach(HDC hDC);
    // Gives the handle up without deleting it; from then on the caller is responsible for the DC,
    // as the destructor no longer finds one attached.
    HDC Detach();
    BOOL DeleteDC();
    BOOL CreateCompatibleDC(CDC* pDC);
    BOOL CreateDC(LPCSTR lpszDriverName, LPCSTR lpszDeviceName, LPCSTR lpszOutput,
                  const DEVMODEA* lpInitData);
    BOOL IsPrinting() const { return m_bPrinting; }
    // Saves stack up. In Win32 the returned number names this state for RestoreDC, 0 means
    // failure, and a negative argument counts back, so RestoreDC(-1) undoes the latest save.
    int SaveDC();
    BOOL RestoreDC(int nSavedDC);
    int GetDeviceCaps(int nIndex) const;

    // Objects: the previous one comes back as an object (temporary when it had none).
    CGdiObject* SelectObject(CGdiObject* pObject);
    // The typed overloads return the kind they take, so the old pen can be passed straight back
    // later. Restore it before deleting the new one: GDI does not delete a pen or brush that is
    // still selected in a DC.
    CPen* SelectObject(CPen* pPen);
    CBrush* SelectObject(CBrush* pBrush);
    CFont* SelectObject(CFont* pFont);
    CBitmap* SelectObject(CBitmap* pBitmap);
    HGDIOBJ SelectObject(HGDIOBJ hObject);
    CGdiObject* SelectStockObject(int nIndex);
    CPalette* SelectPalette(CPalette* pPalette, BOOL bForceBackground);
    // Works on the palette already selected, so SelectPalette comes first; without realizing, the
    // palette's colours are not mapped to the device.
    UINT RealizePalette();

    // Coordinates.
    int SetMapMode(int nMapMode);
    int GetMapMode() const;
    CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(POINT point) { return SetViewportOrg(point.x, point.y); }
    CPoint GetViewportOrg() const;
    CPoint OffsetViewportOrg(int nWidth, int nHeight);
    // Extents take effect only in the isotropic and anisotropic mapping modes, so set the mode
    // first. In the isotropic mode set the window extent before this one, because Windows adjusts
    // the viewport to keep the units square.
    CSize SetViewportExt(int cx, int cy);
    CSize SetViewportExt(SIZE size) { return SetViewportExt(size.cx, size.cy); }
    CPoint SetWindowOrg(int x, int y);
    CPoint SetWindowOrg(POINT point) { return SetWindowOrg(point.x, point.y); }
    CPoint GetWindowOrg() const;
    CSize SetWindowExt(int cx, int cy);
    CSize SetWindowExt(SIZE size) { return SetWindowExt(size.cx, size.cy); }
    // Converts the points in place, using the mapping in force at the time of the call. Points
    // converted before a change of origin or mode do not follow it.
    void DPtoLP(LPPOINT lpPoints, int nCount = 1) const;
    // A rectangle is converted as two corner points. In a mapping mode whose y axis points up, the
    // result can have top greater than bottom, so normalize it before testing for emptiness or
    // hits.
    void DPtoLP(LPRECT lpRect) const;
    void LPtoDP(LPPOINT lpPoints, int nCount = 1) const;
    void LPtoDP(LPRECT lpRect) const;

    // Attributes.
    COLORREF SetBkColor(COLORREF crColor);
    COLORREF GetBkColor() const;
    int SetBkMode(int nBkMode);
    COLORREF SetTextColor(COLORREF crColor);
    COLORREF GetTextColor() const;
    int SetROP2(int nDrawMode);
    UINT SetTextAlign(UINT nFlags);

    // Clipping.
    int IntersectClipRect(int x1, int y1, int x2, int y2);
    int IntersectClipRect(LPCRECT lpRect) {
        return IntersectClipRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
    }
    int ExcludeClipRect(int x1, int y1, int x2, int y2);
    int SelectClipRgn(CRgn* pRgn);
    int GetClipBox(LPRECT lpRect) const;
    virtual BOOL PtVisible(int x, int y) const;
    // Calls the virtual overload, so an override in a derived DC covers this form too. Such an
    // override hides this overload by name unless the derived class brings it back with a using
    // declaration.
    BOOL PtVisible(POINT point) const { return PtVisible(point.x, point.y); }
    virtual BOOL RectVisible(LPCRECT lpRect) const;

    // Drawing.
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT point) { return MoveTo(point.x, point.y); }
    // GDI draws up to the end point but leaves that point out, and then makes it the current
    // position for the next LineTo.
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT point) { return LineTo(point.x, point.y); }
    BOOL Polyline(const POINT* lpPoints, int nCount);
    BOOL Polygon(const POINT* lpPoints, int nCount);
    BOOL Rectangle(int x1, int y1, int x2, int y2);
    // GDI leaves out the right and bottom edges: with one unit per pixel, a rectangle of 0, 0, 10,
    // 10 covers pixels 0 to 9 each way.
    BOOL Rectangle(LPCRECT lpRect) {
        return Rectangle(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
    }
    BOOL RoundRect(int x1, int y1, int x2, int y2, int x3, int y3);
    BOOL Ellipse(int x1, int y1, int x2, int y2);
    BOOL Ellipse(LPCRECT lpRect) { return Ellipse(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom); }
    void FillRect(LPCRECT lpRect, CBrush* pBrush);
    void FillSolidRect(LPCRECT lpRect, COLORREF clr);
    void FrameRect(LPCRECT lpRect, CBrush* pBrush);
    void InvertRect(LPCRECT lpRect);
    void DrawFocusRect(LPCRECT lpRect);
    // Paints with the brush currently selected in the DC, combined as the raster operation says.
    BOOL PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop);
    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop);
    BOOL StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                    int nSrcHeight, DWORD dwRop);
    COLORREF SetPixel(int x, int y, COLORREF crColor);
    COLORREF GetPixel(int x, int y) const;

    // Text (the output calls are virtual so that a kind of DC can take them over).
    virtual BOOL TextOut(int x, int y, LPCSTR lpszString, int nCount);
    // Passes the length with the text and goes through the virtual overload, so a DC that takes
    // over text output sees this call as well.
    BOOL TextOut(int x, int y, const CString& str) { return TextOut(x, y, str, str.GetLength()); }
    virtual BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCSTR lpszString, UINT nCount,
                            LPINT lpDxWidths);
    virtual CSize TabbedTextOut(int x, int y, LPCSTR lpszString, int nCount, int nTabPositions,
                                LPINT lpnTabStopPositions, int nTabOrigin);
    virtual int DrawText(LPCSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat);
    int DrawText(const CString& str, LPRECT lpRect, UINT nFormat) {
        // With DT_CALCRECT in nFormat, Windows measures instead of drawing and writes the size
        // into lpRect.
        return DrawText(str, str.GetLength(), lpRect, nFormat);
    }
    virtual BOOL GrayString(CBrush* pBrush, BOOL(CALLBACK* lpfnOutput)(HDC, LPARAM, int), LPARAM lpData,
                            int nCount, int x, int y, int nWidth, int nHeight);
    CSize GetTextExtent(LPCSTR lpszString, int nCount) const;
    CSize GetTextExtent(const CString& str) const { return GetTextExtent(str, str.GetLength()); }
    BOOL GetTextMetrics(LPTEXTMETRICA lpMetrics) const;

    // Printing.
    virtual int Escape(int nEscape, int nCount, LPCSTR lpszInData, LPVOID lpOutData);
    // A print job runs StartDoc, then StartPage and EndPage around each page, then EndDoc.
    // AbortDoc ends a job that must be dropped, and the abort procedure is set before StartDoc.
    int StartDoc(LPDOCINFOA lpDocInfo);
    int StartPage();
    int EndPage();
    int EndDoc();
    int AbortDoc();
    int SetAbortProc(BOOL(CALLBACK* lpfn)(HDC, int));
};

// A device context for painting a window: BeginPaint to EndPaint.
class CPaintDC : public CDC {
    DECLARE_DYNAMIC(CPaintDC)
  public:
    // Meant for handling WM_PAINT alone: BeginPaint marks the window's invalid area as painted,
    // and outside that message Windows has prepared no such area.
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;
    // Holds the paint record, whose rcPaint is the area to redraw. EndPaint needs the same record,
    // so leave it unchanged while painting.
    PAINTSTRUCT m_ps{};

  protected:
    HWND m_hWnd;
};

// A window's client area (GetDC to ReleaseDC).
class CClientDC : public CDC {
    DECLARE_DYNAMIC(CClientDC)
  public:
    explicit CClientDC(CWnd* pWnd);
    // Runs before the base destructor, which deletes a DC still attached; a DC from GetDC has to
    // be released and not deleted.
    ~CClientDC() override;

  protected:
    // Kept because ReleaseDC asks for the window as well as the DC.
    HWND m_hWnd;
};

// A whole window with its frame (GetWindowDC to ReleaseDC).
class CWindowDC : public CDC {
    DECLARE_DYNAMIC(CWindowDC)
  public:
    explicit CWindowDC(CWnd* pWnd);
    ~CWindowDC() override;

  protected:
    HWND m_hWnd;
};

// A recording: Close gives the metafile.
class CMetaFileDC : public CDC {
    DECLARE_DYNAMIC(CMetaFileDC)
  public:
    CMetaFileDC() = default;
    BOOL Create(LPCSTR lpszFilename = nullptr);
    // Ends the recording, after which the DC is of no more use; the caller owns the metafile
    // handle returned.
    HMETAFILE Close();
};

class CGdiObject : public CObject {
    DECLARE_DYNCREATE(CGdiObject)
  public:
    CGdiObject() = default;
    ~CGdiObject() override; // deletes an object still attached
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    HGDIOBJ m_hObject = nullptr;
    operator HGDIOBJ() const { return m_hObject; }
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    static CGdiObject* FromHandle(HGDIOBJ hObject);
    static void DeleteTempMap();
    BOOL Attach(HGDIOBJ hObject);
    // Hands the handle to the caller, who must then delete it, since the destructor sees nothing
    // attached.
    HGDIOBJ Detach();
    BOOL DeleteObject();
    int GetObject(int nCount, LPVOID lpObject) const;
    BOOL CreateStockObject(int nIndex);
};

class CPen : public CGdiObject {
    DECLARE_DYNAMIC(CPen)
  public:
    CPen() = default;
    // A constructor cannot return the BOOL of CreatePen, so a caller who has to know tests the
    // handle afterwards.
    CPen(int nPenStyle, int nWidth, COLORREF crColor) { CreatePen(nPenStyle, nWidth, crColor); }
    BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor);
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
    // The cast is not checked at run time, so the handle given must really be a pen.
    static CPen* FromHandle(HPEN hPen) { return static_cast<CPen*>(CGdiObject::FromHandle(hPen)); }
};

class CBrush : public CGdiObject {
    DECLARE_DYNAMIC(CBrush)
  public:
    CBrush() = default;
    // Explicit, so that a plain colour number is never turned into a brush by accident.
    explicit CBrush(COLORREF crColor) { CreateSolidBrush(crColor); }
    BOOL CreateSolidBrush(COLORREF crColor);
    BOOL CreateHatchBrush(int nIndex, COLORREF crColor);
    BOOL CreatePatternBrush(CBitmap* pBitmap);
    BOOL CreateSysColorBrush(int nIndex);
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
    static CBrush* FromHandle(HBRUSH hBrush) { return static_cast<CBrush*>(CGdiObject::FromHandle(hBrush)); }
};

class CFont : public CGdiObject {
    DECLARE_DYNAMIC(CFont)
  public:
    BOOL CreateFontIndirect(const LOGFONTA* lpLogFont);
    // A point size in tenths, for the screen or the device given.
    BOOL CreatePointFont(int nPointSize, LPCSTR lpszFaceName, CDC* pDC = nullptr);
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
    // Passes the record's size as the limit; the result is the number of bytes stored, 0 on
    // failure.
    int GetLogFont(LOGFONTA* pLogFont) const { return GetObject(sizeof(LOGFONTA), pLogFont); }
    static CFont* FromHandle(HFONT hFont) { return static_cast<CFont*>(CGdiObject::FromHandle(hFont)); }
};

class CBitmap : public CGdiObject {
    DECLARE_DYNAMIC(CBitmap)
  public:
    BOOL LoadBitmap(UINT nIDResource);
    BOOL LoadBitmap(LPCSTR lpszResourceName);
    // Takes its colour format from the DC given. A new memory DC holds a one-pixel monochrome
    // bitmap, so pass the screen or window DC to get a colour bitmap.
    BOOL CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight);
    BOOL CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits);
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
    int GetBitmap(BITMAP* pBitMap) const { return GetObject(sizeof(BITMAP), pBitMap); }
    static CBitmap* FromHandle(HBITMAP hBitmap) {
        return static_cast<CBitmap*>(CGdiObject::FromHandle(hBitmap));
    }
};

class CPalette : public CGdiObject {
    DECLARE_DYNAMIC(CPalette)
  public:
    BOOL CreatePalette(const LOGPALETTE* lpLogPalette);
    operator HPALETTE() const { return static_cast<HPALETTE>(m_hObject); }
    UINT GetPaletteEntries(UINT nStartIndex, UINT nNumEntries, LPPALETTEENTRY lpPaletteColors) const;
    int GetEntryCount() const;
    static CPalette* FromHandle(HPALETTE hPalette) {
        return static_cast<CPalette*>(CGdiObject::FromHandle(hPalette));
    }
};

class CRgn : public CGdiObject {
    DECLARE_DYNAMIC(CRgn)
  public:
    BOOL CreateRectRgn(int x1, int y1, int x2, int y2);
    BOOL CreateRectRgnIndirect(LPCRECT lpRect);
    BOOL CreateEllipticRgn(int x1, int y1, int x2, int y2);
    BOOL CreatePolygonRgn(const POINT* lpPoints, int nCount, int nMode);
    // Stores the combination in this object, which needs a region already: the Win32 call replaces
    // the contents of an existing region and does not create one.
    int CombineRgn(CRgn* pRgn1, CRgn* pRgn2, int nCombineMode);
    BOOL PtInRegion(int x, int y) const;
    int GetRgnBox(LPRECT lpRect) const;
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }
    static CRgn* FromHandle(HRGN hRgn) { return static_cast<CRgn*>(CGdiObject::FromHandle(hRgn)); }
};
