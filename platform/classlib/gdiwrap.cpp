// CDC's drawing members, the device context kinds and the GDI objects.
#include "classlib/gdiobj.h"
#include "classlib/wnd.h"

#include <memory>
#include <unordered_map>

IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)
IMPLEMENT_DYNAMIC(CMetaFileDC, CDC)
IMPLEMENT_DYNCREATE(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CPalette, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)

// --- device contexts ------------------------------------------------------------------------------

BOOL CDC::CreateCompatibleDC(CDC* pDC) {
    // A null pDC gives a DC compatible with the screen. A new memory DC holds a 1 by 1 monochrome
    // bitmap, so a bitmap must be selected before drawing is of use.
    return Attach(::CreateCompatibleDC(pDC ? pDC->m_hDC : nullptr));
}

BOOL CDC::CreateDC(LPCSTR lpszDriverName, LPCSTR lpszDeviceName, LPCSTR lpszOutput,
                   const DEVMODEA* lpInitData) {
    return Attach(::CreateDCA(lpszDriverName, lpszDeviceName, lpszOutput, lpInitData));
}

int CDC::SaveDC() {
    return ::SaveDC(m_hDC);
}

BOOL CDC::RestoreDC(int nSavedDC) {
    return ::RestoreDC(m_hDC, nSavedDC);
}

int CDC::GetDeviceCaps(int nIndex) const {
    // Device queries go to m_hAttribDC and drawing goes to m_hDC; Attach sets both to the same
    // handle.
    return ::GetDeviceCaps(m_hAttribDC, nIndex);
}

CGdiObject* CDC::SelectObject(CGdiObject* pObject) {
    // The previous object comes back as its permanent wrapper or as a temporary one, which lives
    // only until DeleteTempMap. To restore it later than that, keep the handle instead.
    return CGdiObject::FromHandle(::SelectObject(m_hDC, pObject ? pObject->m_hObject : nullptr));
}

CPen* CDC::SelectObject(CPen* pPen) {
    // The upcast picks the CGdiObject overload; without it this would call itself forever. The
    // cast back relies on GDI returning an object of the kind just selected and on FromHandle
    // making temporaries by kind. The brush, font and bitmap overloads work alike.
    return static_cast<CPen*>(SelectObject(static_cast<CGdiObject*>(pPen)));
}

CBrush* CDC::SelectObject(CBrush* pBrush) {
    return static_cast<CBrush*>(SelectObject(static_cast<CGdiObject*>(pBrush)));
}

CFont* CDC::SelectObject(CFont* pFont) {
    return static_cast<CFont*>(SelectObject(static_cast<CGdiObject*>(pFont)));
}

CBitmap* CDC::SelectObject(CBitmap* pBitmap) {
    return static_cast<CBitmap*>(SelectObject(static_cast<CGdiObject*>(pBitmap)));
}

HGDIOBJ CDC::SelectObject(HGDIOBJ hObject) {
    return ::SelectObject(m_hDC, hObject);
}

CGdiObject* CDC::SelectStockObject(int nIndex) {
    return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(nIndex)));
}

CPalette* CDC::SelectPalette(CPalette* pPalette, BOOL bForceBackground) {
    // GDI doesn't accept palettes in SelectObject, hence the separate call. The colors are mapped
    // to the device only by RealizePalette.
    HPALETTE old = ::SelectPalette(m_hDC, pPalette ? static_cast<HPALETTE>(pPalette->m_hObject) : nullptr,
                                   bForceBackground);
    return CPalette::FromHandle(old);
}

UINT CDC::RealizePalette() {
    return ::RealizePalette(m_hDC);
}

int CDC::SetMapMode(int nMapMode) {
    return ::SetMapMode(m_hDC, nMapMode);
}

int CDC::GetMapMode() const {
    return ::GetMapMode(m_hAttribDC);
}

CPoint CDC::SetViewportOrg(int x, int y) {
    // Starting from zero makes a failed call return (0, 0) rather than stack contents; the other
    // origin and extent members do the same.
    POINT old{0, 0};
    ::SetViewportOrgEx(m_hDC, x, y, &old);
    return old;
}

CPoint CDC::GetViewportOrg() const {
    POINT p{0, 0};
    ::GetViewportOrgEx(m_hAttribDC, &p);
    return p;
}

CPoint CDC::OffsetViewportOrg(int nWidth, int nHeight) {
    POINT old{0, 0};
    ::OffsetViewportOrgEx(m_hDC, nWidth, nHeight, &old);
    return old;
}

// GDI heeds the extents only in MM_ISOTROPIC and MM_ANISOTROPIC, so SetMapMode comes first.
CSize CDC::SetViewportExt(int cx, int cy) {
    SIZE old{0, 0};
    ::SetViewportExtEx(m_hDC, cx, cy, &old);
    return old;
}

CPoint CDC::SetWindowOrg(int x, int y) {
    POINT old{0, 0};
    ::SetWindowOrgEx(m_hDC, x, y, &old);
    return old;
}

CPoint CDC::GetWindowOrg() const {
    POINT p{0, 0};
    ::GetWindowOrgEx(m_hAttribDC, &p);
    return p;
}

CSize CDC::SetWindowExt(int cx, int cy) {
    SIZE old{0, 0};
    ::SetWindowExtEx(m_hDC, cx, cy, &old);
    return old;
}

void CDC::DPtoLP(LPPOINT lpPoints, int nCount) const {
    ::DPtoLP(m_hAttribDC, lpPoints, nCount);
}

// A RECT is laid out as two POINTs, left-top and right-bottom, so a count of 2 converts both
// corners. In a mapping mode where y grows upward, top comes out greater than bottom.
void CDC::DPtoLP(LPRECT lpRect) const {
    ::DPtoLP(m_hAttribDC, reinterpret_cast<LPPOINT>(lpRect), 2);
}

void CDC::LPtoDP(LPPOINT lpPoints, int nCount) const {
    ::LPtoDP(m_hAttribDC, lpPoints, nCount);
}

void CDC::LPtoDP(LPRECT lpRect) const {
    ::LPtoDP(m_hAttribDC, reinterpret_cast<LPPOINT>(lpRect), 2);
}

COLORREF CDC::SetBkColor(COLORREF crColor) {
    return ::SetBkColor(m_hDC, crColor);
}

COLORREF CDC::GetBkColor() const {
    return ::GetBkColor(m_hAttribDC);
}

int CDC::SetBkMode(int nBkMode) {
    return ::SetBkMode(m_hDC, nBkMode);
}

COLORREF CDC::SetTextColor(COLORREF crColor) {
    return ::SetTextColor(m_hDC, crColor);
}

COLORREF CDC::GetTextColor() const {
    return ::GetTextColor(m_hAttribDC);
}

int CDC::SetROP2(int nDrawMode) {
    return ::SetROP2(m_hDC, nDrawMode);
}

UINT CDC::SetTextAlign(UINT nFlags) {
    return ::SetTextAlign(m_hDC, nFlags);
}

int CDC::IntersectClipRect(int x1, int y1, int x2, int y2) {
    return ::IntersectClipRect(m_hDC, x1, y1, x2, y2);
}

int CDC::ExcludeClipRect(int x1, int y1, int x2, int y2) {
    return ::ExcludeClipRect(m_hDC, x1, y1, x2, y2);
}

// Null removes the clipping region. GDI uses a copy, so pRgn may be changed or deleted afterwards.
int CDC::SelectClipRgn(CRgn* pRgn) {
    return ::SelectClipRgn(m_hDC, pRgn ? static_cast<HRGN>(pRgn->m_hObject) : nullptr);
}

int CDC::GetClipBox(LPRECT lpRect) const {
    // Clipping is set on m_hDC, so this and the two visibility tests ask that handle rather than
    // m_hAttribDC.
    return ::GetClipBox(m_hDC, lpRect);
}

BOOL CDC::PtVisible(int x, int y) const {
    return ::PtVisible(m_hDC, x, y);
}

BOOL CDC::RectVisible(LPCRECT lpRect) const {
    return ::RectVisible(m_hDC, lpRect);
}

CPoint CDC::MoveTo(int x, int y) {
    POINT old{0, 0};
    ::MoveToEx(m_hDC, x, y, &old);
    return old;
}

// The line starts at the current position, left by MoveTo or the last LineTo, and its end point is
// not drawn.
BOOL CDC::LineTo(int x, int y) {
    return ::LineTo(m_hDC, x, y);
}

BOOL CDC::Polyline(const POINT* lpPoints, int nCount) {
    return ::Polyline(m_hDC, lpPoints, nCount);
}

BOOL CDC::Polygon(const POINT* lpPoints, int nCount) {
    return ::Polygon(m_hDC, lpPoints, nCount);
}

// Right and bottom are excluded: with the default mapping, 0, 0, 10, 10 covers pixels 0 to 9 each
// way.
BOOL CDC::Rectangle(int x1, int y1, int x2, int y2) {
    return ::Rectangle(m_hDC, x1, y1, x2, y2);
}

BOOL CDC::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) {
    return ::RoundRect(m_hDC, x1, y1, x2, y2, x3, y3);
}

BOOL CDC::Ellipse(int x1, int y1, int x2, int y2) {
    return ::Ellipse(m_hDC, x1, y1, x2, y2);
}

void CDC::FillRect(LPCRECT lpRect, CBrush* pBrush) {
    ::FillRect(m_hDC, lpRect, pBrush ? static_cast<HBRUSH>(pBrush->m_hObject) : nullptr);
}

void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr) {
    // Opaque text output without characters fills the rectangle with the background color, so no
    // brush has to be made. The caller's color is put back afterwards.
    COLORREF old = ::SetBkColor(m_hDC, clr);
    ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, lpRect, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, old);
}

void CDC::FrameRect(LPCRECT lpRect, CBrush* pBrush) {
    ::FrameRect(m_hDC, lpRect, pBrush ? static_cast<HBRUSH>(pBrush->m_hObject) : nullptr);
}

void CDC::InvertRect(LPCRECT lpRect) {
    ::InvertRect(m_hDC, lpRect);
}

// The rectangle is drawn with XOR, so a second call with the same one removes it.
void CDC::DrawFocusRect(LPCRECT lpRect) {
    ::DrawFocusRect(m_hDC, lpRect);
}

BOOL CDC::PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop) {
    return ::PatBlt(m_hDC, x, y, nWidth, nHeight, dwRop);
}

BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop) {
    // A null pSrcDC suits only raster operations that use no source, such as BLACKNESS.
    return ::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, dwRop);
}

BOOL CDC::StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                     int nSrcHeight, DWORD dwRop) {
    return ::StretchBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, nSrcWidth,
                        nSrcHeight, dwRop);
}

COLORREF CDC::SetPixel(int x, int y, COLORREF crColor) {
    return ::SetPixel(m_hDC, x, y, crColor);
}

// A point outside the clipping region gives CLR_INVALID.
COLORREF CDC::GetPixel(int x, int y) const {
    return ::GetPixel(m_hDC, x, y);
}

BOOL CDC::TextOut(int x, int y, LPCSTR lpszString, int nCount) {
    return ::TextOutA(m_hDC, x, y, lpszString, nCount);
}

BOOL CDC::ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCSTR lpszString, UINT nCount,
                     LPINT lpDxWidths) {
    return ::ExtTextOutA(m_hDC, x, y, nOptions, lpRect, lpszString, nCount, lpDxWidths);
}

CSize CDC::TabbedTextOut(int x, int y, LPCSTR lpszString, int nCount, int nTabPositions,
                         LPINT lpnTabStopPositions, int nTabOrigin) {
    LONG r =
        ::TabbedTextOutA(m_hDC, x, y, lpszString, nCount, nTabPositions, lpnTabStopPositions, nTabOrigin);
    // The result packs the width in the low word and the height in the high word: 0x00100040 is 64
    // wide and 16 high.
    return CSize(static_cast<DWORD>(r));
}

// With DT_CALCRECT nothing is drawn and lpRect is changed to fit the text.
int CDC::DrawText(LPCSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat) {
    return ::DrawTextA(m_hDC, lpszString, nCount, lpRect, nFormat);
}

// When lpfnOutput is null, GDI takes lpData as a pointer to the string itself.
BOOL CDC::GrayString(CBrush* pBrush, BOOL(CALLBACK* lpfnOutput)(HDC, LPARAM, int), LPARAM lpData, int nCount,
                     int x, int y, int nWidth, int nHeight) {
    return ::GrayStringA(m_hDC, pBrush ? static_cast<HBRUSH>(pBrush->m_hObject) : nullptr, lpfnOutput, lpData,
                         nCount, x, y, nWidth, nHeight);
}

// Measured with the font selected in m_hAttribDC, so select the font before asking.
CSize CDC::GetTextExtent(LPCSTR lpszString, int nCount) const {
    SIZE s{0, 0};
    ::GetTextExtentPoint32A(m_hAttribDC, lpszString, nCount, &s);
    return s;
}

BOOL CDC::GetTextMetrics(LPTEXTMETRICA lpMetrics) const {
    return ::GetTextMetricsA(m_hAttribDC, lpMetrics);
}

int CDC::Escape(int nEscape, int nCount, LPCSTR lpszInData, LPVOID lpOutData) {
    return ::Escape(m_hDC, nEscape, nCount, lpszInData, lpOutData);
}

// A print job runs StartDoc, then StartPage and EndPage for each page, then EndDoc; AbortDoc drops
// it instead. Results of zero or less mean failure.
int CDC::StartDoc(LPDOCINFOA lpDocInfo) {
    return ::StartDocA(m_hDC, lpDocInfo);
}

int CDC::StartPage() {
    return ::StartPage(m_hDC);
}

int CDC::EndPage() {
    return ::EndPage(m_hDC);
}

int CDC::EndDoc() {
    return ::EndDoc(m_hDC);
}

int CDC::AbortDoc() {
    return ::AbortDoc(m_hDC);
}

int CDC::SetAbortProc(BOOL(CALLBACK* lpfn)(HDC, int)) {
    return ::SetAbortProc(m_hDC, lpfn);
}

// BeginPaint also validates the update region, so this object belongs in a WM_PAINT handler. pWnd
// must not be null, as its handle is read directly.
CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd->m_hWnd) {
    Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC() {
    // The DC must leave the object before ~CDC runs, which would call DeleteDC on a handle that
    // EndPaint has to give back.
    Detach();
    ::EndPaint(m_hWnd, &m_ps);
}

// The window handle is kept because ReleaseDC needs the same one that GetDC was given.
CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(HandleOf(pWnd)) {
    Attach(::GetDC(m_hWnd));
}

// Detach both supplies the handle and empties m_hDC, so the base destructor finds nothing to
// delete.
CClientDC::~CClientDC() {
    ::ReleaseDC(m_hWnd, Detach());
}

// Unlike CClientDC this covers the whole window, title bar and borders included; it is released
// the same way.
CWindowDC::CWindowDC(CWnd* pWnd) : m_hWnd(HandleOf(pWnd)) {
    Attach(::GetWindowDC(m_hWnd));
}

CWindowDC::~CWindowDC() {
    ::ReleaseDC(m_hWnd, Detach());
}

BOOL CMetaFileDC::Create(LPCSTR lpszFilename) {
    return Attach(::CreateMetaFileA(lpszFilename));
}

// Closing ends the DC and yields the metafile, which then belongs to the caller, to be freed with
// DeleteMetaFile.
HMETAFILE CMetaFileDC::Close() {
    return ::CloseMetaFile(Detach());
}

// --- drawing objects ------------------------------------------------------------------------------

namespace {

// Objects for handles: temporary ones are of the class the handle's kind calls for.
struct GdiObjects {
    // Not owned by the map: Attach enters an object and Detach takes it out.
    std::unordered_map<HGDIOBJ, CGdiObject*> permanent;
    struct Temporary {
        DWORD kind = 0; // of the handle when the object was made
        std::unique_ptr<CGdiObject> object;
    };
    // Owned by the map, at most one for a handle.
    std::unordered_map<HGDIOBJ, Temporary> temporary;
};
GdiObjects& Objects() {
    // Built on first use, so it is there even for objects attached during static initialization.
    static GdiObjects map;
    return map;
}

// The class has to fit the kind, since CDC's SelectObject overloads cast the result to it. Other
// kinds, and the 0 that GetObjectType gives for an invalid handle, get a plain CGdiObject.
std::unique_ptr<CGdiObject> ObjectFor(DWORD kind) {
    switch (kind) {
    case OBJ_PEN:
    case OBJ_EXTPEN:
        return std::make_unique<CPen>();
    case OBJ_BRUSH:
        return std::make_unique<CBrush>();
    case OBJ_FONT:
        return std::make_unique<CFont>();
    case OBJ_BITMAP:
        return std::make_unique<CBitmap>();
    case OBJ_PAL:
        return std::make_unique<CPalette>();
    case OBJ_REGION:
        return std::make_unique<CRgn>();
    default:
        return std::make_unique<CGdiObject>();
    }
}

// A temporary object never deletes its handle.
void Forget(GdiObjects::Temporary& temp) {
    // Cleared first, because ~CGdiObject would otherwise delete a handle that belongs to someone
    // else.
    if (temp.object) temp.object->m_hObject = nullptr;
    temp.object.reset();
}

} // namespace

CGdiObject::~CGdiObject() {
    DeleteObject();
}

// A permanent object wins over a temporary one. Repeated calls for a handle give the same
// temporary object as long as its kind stays the same and DeleteTempMap hasn't run.
CGdiObject* CGdiObject::FromHandle(HGDIOBJ hObject) {
    if (!hObject) return nullptr;
    GdiObjects& map = Objects();
    auto it = map.permanent.find(hObject);
    if (it != map.permanent.end()) return it->second;
    // For a new handle this inserts an empty entry, which is filled below.
    auto& temp = map.temporary[hObject];
    // A handle value freed and made again may stand for another kind of object now.
    DWORD kind = ::GetObjectType(hObject);
    // If a pen's value now stands for a font, the CPen is dropped and a CFont made; pointers to
    // the old CPen dangle from then on.
    if (temp.object && temp.kind != kind) Forget(temp);
    if (!temp.object) {
        temp.kind = kind;
        temp.object = ObjectFor(kind);
        temp.object->m_hObject = hObject;
    }
    return temp.object.get();
}

// Pointers to temporary objects obtained from FromHandle are dead after this; permanent objects
// are untouched.
void CGdiObject::DeleteTempMap() {
    GdiObjects& map = Objects();
    for (auto& [h, o] : map.temporary)
        Forget(o);
    map.temporary.clear();
}

BOOL CGdiObject::Attach(HGDIOBJ hObject) {
    // Refusing null lets the Create members pass a GDI result straight in and report its failure
    // as FALSE. An object that holds a handle refuses too, so call DeleteObject before creating
    // again.
    if (!hObject || m_hObject) return FALSE;
    m_hObject = hObject;
    Objects().permanent[hObject] = this;
    auto temp = Objects().temporary.find(hObject);
    if (temp != Objects().temporary.end()) {
        // From now on FromHandle must give this object, so the temporary one for the same handle
        // goes, along with the pointers to it.
        Forget(temp->second);
        Objects().temporary.erase(temp);
    }
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ h = m_hObject;
    auto& permanent = Objects().permanent;
    if (h) {
        auto it = permanent.find(h);
        // The entry is removed only if it is still this object's: another object may have attached
        // the same handle since and taken it over.
        if (it != permanent.end() && it->second == this) permanent.erase(it);
    }
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return FALSE;
    // Detaching first clears the map entry before the system can hand the same value to a new
    // object. A handle still selected into a DC can't be deleted properly, so select it out
    // beforehand.
    return ::DeleteObject(Detach());
}

int CGdiObject::GetObject(int nCount, LPVOID lpObject) const {
    return ::GetObjectA(m_hObject, nCount, lpObject);
}

BOOL CGdiObject::CreateStockObject(int nIndex) {
    // Stock objects are shared: attached, never deleted by us.
    m_hObject = ::GetStockObject(nIndex);
    return m_hObject != nullptr;
}

BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor) {
    return Attach(::CreatePen(nPenStyle, nWidth, crColor));
}

BOOL CBrush::CreateSolidBrush(COLORREF crColor) {
    return Attach(::CreateSolidBrush(crColor));
}

BOOL CBrush::CreateHatchBrush(int nIndex, COLORREF crColor) {
    return Attach(::CreateHatchBrush(nIndex, crColor));
}

// pBitmap must not be null, as its handle is read without a check.
BOOL CBrush::CreatePatternBrush(CBitmap* pBitmap) {
    return Attach(::CreatePatternBrush(static_cast<HBITMAP>(pBitmap->m_hObject)));
}

BOOL CBrush::CreateSysColorBrush(int nIndex) {
    return Attach(::GetSysColorBrush(nIndex));
}

BOOL CFont::CreateFontIndirect(const LOGFONTA* lpLogFont) {
    return Attach(::CreateFontIndirectA(lpLogFont));
}

// The size is in tenths of a point: 120 is 12 points, and at 96 pixels per inch 120 * 96 / 720 =
// 16 gives lfHeight -16. The minus sign asks for character height rather than cell height.
BOOL CFont::CreatePointFont(int nPointSize, LPCSTR lpszFaceName, CDC* pDC) {
    // Zeroed, so the fields not set below ask for defaults.
    LOGFONTA lf{};
    // Cuts a long name to 31 characters plus the terminator.
    lstrcpynA(lf.lfFaceName, lpszFaceName, LF_FACESIZE);
    HDC dc = pDC ? pDC->m_hAttribDC : ::GetDC(nullptr);
    // Tenths of a point to device pixels: points * (pixels per inch) / 72.
    lf.lfHeight = -MulDiv(nPointSize, ::GetDeviceCaps(dc, LOGPIXELSY), 720);
    // Only the screen DC fetched above is released; a DC passed in stays with its owner.
    if (!pDC) ::ReleaseDC(nullptr, dc);
    return CreateFontIndirect(&lf);
}

BOOL CBitmap::LoadBitmap(UINT nIDResource) {
    return LoadBitmap(MAKEINTRESOURCEA(nIDResource));
}

BOOL CBitmap::LoadBitmap(LPCSTR lpszResourceName) {
    return Attach(::LoadBitmapA(AfxGetResourceHandle(), lpszResourceName));
}

// A memory DC that still has its initial bitmap gives a monochrome result here, so pass the
// window's DC to get a color bitmap.
BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight) {
    return Attach(::CreateCompatibleBitmap(pDC->m_hDC, nWidth, nHeight));
}

BOOL CBitmap::CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits) {
    return Attach(::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, lpBits));
}

BOOL CPalette::CreatePalette(const LOGPALETTE* lpLogPalette) {
    return Attach(::CreatePalette(lpLogPalette));
}

UINT CPalette::GetPaletteEntries(UINT nStartIndex, UINT nNumEntries, LPPALETTEENTRY lpPaletteColors) const {
    return ::GetPaletteEntries(static_cast<HPALETTE>(m_hObject), nStartIndex, nNumEntries, lpPaletteColors);
}

int CPalette::GetEntryCount() const {
    // For a palette GetObject writes just a WORD with the number of entries; the count stays 0 if
    // the call fails.
    WORD count = 0;
    ::GetObjectA(m_hObject, sizeof count, &count);
    return count;
}

// Right and bottom lie outside: 0, 0, 10, 10 contains (9, 9) but not (10, 10).
BOOL CRgn::CreateRectRgn(int x1, int y1, int x2, int y2) {
    return Attach(::CreateRectRgn(x1, y1, x2, y2));
}

BOOL CRgn::CreateRectRgnIndirect(LPCRECT lpRect) {
    return Attach(::CreateRectRgnIndirect(lpRect));
}

BOOL CRgn::CreateEllipticRgn(int x1, int y1, int x2, int y2) {
    return Attach(::CreateEllipticRgn(x1, y1, x2, y2));
}

// GDI closes the polygon from the last point to the first. nMode, ALTERNATE or WINDING, decides
// which parts count as inside where edges cross.
BOOL CRgn::CreatePolygonRgn(const POINT* lpPoints, int nCount, int nMode) {
    return Attach(::CreatePolygonRgn(lpPoints, nCount, nMode));
}

// The result replaces the contents of this region, which must already have a handle; an empty
// CreateRectRgn will do. pRgn1 must not be null, while pRgn2 may be for RGN_COPY, which reads just
// the first.
int CRgn::CombineRgn(CRgn* pRgn1, CRgn* pRgn2, int nCombineMode) {
    return ::CombineRgn(static_cast<HRGN>(m_hObject), static_cast<HRGN>(pRgn1->m_hObject),
                        pRgn2 ? static_cast<HRGN>(pRgn2->m_hObject) : nullptr, nCombineMode);
}

BOOL CRgn::PtInRegion(int x, int y) const {
    return ::PtInRegion(static_cast<HRGN>(m_hObject), x, y);
}

// The return value tells the kind of region: NULLREGION for an empty one, 0 for failure.
int CRgn::GetRgnBox(LPRECT lpRect) const {
    return ::GetRgnBox(static_cast<HRGN>(m_hObject), lpRect);
}
