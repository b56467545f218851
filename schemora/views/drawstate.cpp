// The views' drawing state: one nested bracket over a device context with one current font, pen,
// brush and text colour kept in step with the cached values, so that painting node by node calls
// GDI only when something changes; the printing state and the window messages of both kinds.
#include "viewbase.h"

#include "win32/win32.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// Margin preferences kept in centimetres are multiplied by this to get inches, and divided by it
// again when a corrected value is stored.
constexpr double kInchesPerCentimetre = 0.3937;
constexpr int kTreeColourText = 2;

} // namespace

BEGIN_MESSAGE_MAP(QvxCView, CView)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_KEYDOWN()
ON_WM_KEYUP()
ON_WM_SETCURSOR()
ON_MESSAGE(WM_USER, &QvxCView::OnUserMessage)
END_MESSAGE_MAP()

int QvxCView::OnCreate(LPCREATESTRUCT create) {
    // Until created_ is set, OnSize passes sizes to the base class but records none.
    int result = CView::OnCreate(create);
    created_ = true;
    return result;
}

// The font outlives the drawing brackets, since EndDraw deletes only the pen and brush, so it has
// to be freed here.
void QvxCView::OnDestroy() {
    DeleteFont();
    CView::OnDestroy();
}

void QvxCView::OnSize(UINT type, int cx, int cy) {
    CView::OnSize(type, cx, cy);
    if (!created_) return;
    // Neither dimension is ever stored below 1, even when the window shrinks to nothing.
    clientWidth_ = cx > 1 ? cx : 1;
    clientHeight_ = cy > 1 ? cy : 1;
}

void QvxCView::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (key == VK_CONTROL) ctrlHeld = 1;
    CView::OnKeyDown(key, repeat, flags);
}

void QvxCView::OnKeyUp(UINT key, UINT repeat, UINT flags) {
    if (key == VK_CONTROL) ctrlHeld = 0;
    CView::OnKeyUp(key, repeat, flags);
}

BOOL QvxCView::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    // Borders, caption and scroll bars keep their standard cursors; only the client area is
    // handled here, and returning TRUE ends the cursor processing.
    if (hitTest != HTCLIENT) return CView::OnSetCursor(wnd, hitTest, message);
    HCURSOR busy = host_ ? host_->BusyCursor() : nullptr;
    ::SetCursor(busy ? busy : ::LoadCursorA(nullptr, IDC_ARROW));
    return TRUE;
}

LRESULT QvxCView::OnUserMessage(WPARAM, LPARAM) {
    return 0;
}

void QvxCView::OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) {
    // Set before BeginDraw, because PointsToPixels picks the printer's resolution and BeginDraw
    // picks black text by this flag.
    printing_ = true;
    DeleteFont(); // the next font is made for the printer's resolution
    BeginDraw(pDC, true);
    SetPrintRange(pInfo ? static_cast<int>(pInfo->GetFromPage()) : Prefs().printFrom,
                  pInfo ? static_cast<int>(pInfo->GetToPage()) : Prefs().printTo);
}

// The flag goes first, so that later conversions use the screen's resolution again. The font goes
// last: BeginDraw keeps an existing font, so one sized for the printer would otherwise be used on
// the screen.
void QvxCView::OnEndPrinting(CDC*, CPrintInfo*) {
    printing_ = false;
    EndPrintLayout();
    EndDraw(true);
    DeleteFont();
}

// Converts in place, rounding to the nearest pixel: 12 points at 96 dpi give 96 * 12 / 72 + 0.5 =
// 16.5, cut to 16.
void QvxCView::PointsToPixels(int& value) const {
    double dpi = printing_ ? printerDpiY : screenDpiY;
    value = static_cast<int>(dpi * value / 72.0 + 0.5);
}

void QvxCView::PixelsToPoints(int& value) const {
    double dpi = printing_ ? printerDpiY : screenDpiY;
    // A resolution of zero yields 0 instead of a division by zero.
    value = dpi ? static_cast<int>(value / dpi * 72.0 + 0.5) : 0;
}

void QvxCView::DeleteFont() {
    // GDI does not delete a font that is selected into a context, so inside a bracket the
    // context's own font goes back first. Outside a bracket dc_ is null and the font is simply
    // deleted.
    if (font_ && dc_ && previousFont_) dc_->SelectObject(previousFont_);
    delete font_;
    font_ = nullptr;
}

// Keeps at least 3 inches of page to the right of the left margin and below the top margin. Needs
// dc_ and the printer resolution, which BeginDraw sets just before the call.
void QvxCView::CheckMargins() {
    int width = dc_->GetDeviceCaps(HORZRES);
    int height = dc_->GetDeviceCaps(VERTRES);
    // Leaves before the divisions below, with the margins untouched.
    if (printerDpiX == 0 || printerDpiY == 0) {
        if (host_) host_->ShowMessageId(kStrCheckPrinter, 1);
        MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    double unit = Prefs().measureInInches ? 1.0 : kInchesPerCentimetre;
    double top = Prefs().margins[0] * unit;
    double left = Prefs().margins[1] * unit;
    double pageWidth = width / printerDpiX;
    double pageHeight = height / printerDpiY;
    bool changed = false;
    // Worked in inches but stored in the user's unit. On a page 8 inches wide, a left margin of 15
    // cm is 5.9055 inches and leaves about 2.09, so it becomes 5 inches, stored as 5 / 0.3937,
    // about 12.7 cm.
    if (pageWidth - left < 3.0) {
        left = pageWidth - 3.0;
        Prefs().margins[1] = left / unit;
        changed = true;
    }
    if (pageHeight - top < 3.0) {
        top = pageHeight - 3.0;
        Prefs().margins[0] = top / unit;
        changed = true;
    }
    if (!changed) return;
    char text[160];
    std::snprintf(text, sizeof text, "Margins too large: left margin set to %f, top margin %f.", left, top);
    if (host_) host_->ShowStatusText(text, 1);
}

void QvxCView::BeginDraw(CDC* dc, bool forPrinter) {
    // Only the outermost call sets anything up. Nested calls just raise the depth and draw on the
    // context already open, whatever arguments they pass.
    if (depth_++ != 0) return;
    pen_ = new CPen(PS_SOLID, 1, RGB(0, 0, 0));
    brush_ = new CBrush(RGB(0, 0, 0));
    if (forPrinter) {
        dc_ = dc;
        ownDc_ = false;
        printerDpiX = dc_->GetDeviceCaps(LOGPIXELSX);
        printerDpiY = dc_->GetDeviceCaps(LOGPIXELSY);
        printArea = {0, 0, dc_->GetDeviceCaps(HORZRES), dc_->GetDeviceCaps(VERTRES)};
        CheckMargins();
    } else {
        // For the screen the dc argument is not used: the view gets its own context and notes that
        // EndDraw has to release it.
        dc_ = GetDC();
        ownDc_ = true;
        screenDpiX = dc_->GetDeviceCaps(LOGPIXELSX);
        screenDpiY = dc_->GetDeviceCaps(LOGPIXELSY);
    }
    // A font left from an earlier bracket is reused, with any size or face set since. Only after
    // DeleteFont or SetDrawingAside is a new one made from the preferences.
    if (!font_) {
        int size = Prefs().textSizeMax > 0 ? Prefs().textSizeMax : 12;
        int pixels = size;
        PointsToPixels(pixels);
        logFont_ = LOGFONTA{};
        // A negative height asks GDI for the character height without internal leading; a positive
        // one would mean the whole cell.
        logFont_.lfHeight = -pixels;
        logFont_.lfWeight = FW_NORMAL;
        logFont_.lfCharSet = ANSI_CHARSET;
        logFont_.lfOutPrecision = OUT_DEFAULT_PRECIS;
        logFont_.lfClipPrecision = CLIP_DEFAULT_PRECIS;
        logFont_.lfQuality = PROOF_QUALITY;
        std::snprintf(logFont_.lfFaceName, sizeof logFont_.lfFaceName, "%s", "Arial");
        font_ = new CFont;
        font_->CreateFontIndirect(&logFont_);
        requestedPointSize = size;
    }
    // Through the plain object: what a context gives back may be a temporary wrapper of any kind.
    previousFont_ = dc_->SelectObject(static_cast<CGdiObject*>(font_));
    previousPen_ = dc_->SelectObject(static_cast<CGdiObject*>(pen_));
    previousBrush_ = dc_->SelectObject(static_cast<CGdiObject*>(brush_));
    // The cached values must match the pen and brush just selected, because the setters skip GDI
    // calls when a request equals the cache.
    penStyle = PS_SOLID;
    penWidth = 1;
    penColour = 0;
    brushColour = 0;
    textColour = (printing_ || blackAndWhite) ? RGB(0, 0, 0) : Prefs().treeColours[kTreeColourText];
    dc_->SetTextColor(textColour);
    dc_->SetBkMode(TRANSPARENT);
    ReadMetrics();
}

// Moves the open bracket out, so that the next BeginDraw starts from depth 0 with its own context,
// font, pen and brush. Nothing is deselected or freed: the result holds the only pointers to these
// objects and has to go back through PutDrawingBack.
QvxCView::DrawingState QvxCView::SetDrawingAside() {
    DrawingState saved;
    saved.depth = std::exchange(depth_, 0);
    saved.dc = std::exchange(dc_, nullptr);
    saved.ownDc = std::exchange(ownDc_, false);
    saved.font = std::exchange(font_, nullptr);
    saved.logFont = logFont_;
    saved.pen = std::exchange(pen_, nullptr);
    saved.brush = std::exchange(brush_, nullptr);
    saved.previousFont = std::exchange(previousFont_, nullptr);
    saved.previousPen = std::exchange(previousPen_, nullptr);
    saved.previousBrush = std::exchange(previousBrush_, nullptr);
    saved.ascent = ascent;
    saved.descent = descent;
    saved.textHeight = textHeight;
    saved.pointSize = pointSize;
    saved.externalLeading = externalLeading;
    saved.fontWeight = fontWeight;
    saved.requestedPointSize = requestedPointSize;
    saved.penStyle = penStyle;
    saved.penWidth = penWidth;
    saved.brushColour = brushColour;
    saved.penColour = penColour;
    saved.textColour = textColour;
    return saved;
}

void QvxCView::PutDrawingBack(const DrawingState& saved) {
    // Closes whatever bracket is still open before the members are overwritten; otherwise its pen,
    // brush and context would be lost. The restored context needs no reselecting, as its objects
    // were never taken out.
    while (depth_ > 0)
        EndDraw(false);
    delete font_; // no longer selected: the last EndDraw put the context's own font back
    depth_ = saved.depth;
    dc_ = saved.dc;
    ownDc_ = saved.ownDc;
    font_ = saved.font;
    logFont_ = saved.logFont;
    pen_ = saved.pen;
    brush_ = saved.brush;
    previousFont_ = saved.previousFont;
    previousPen_ = saved.previousPen;
    previousBrush_ = saved.previousBrush;
    ascent = saved.ascent;
    descent = saved.descent;
    textHeight = saved.textHeight;
    pointSize = saved.pointSize;
    externalLeading = saved.externalLeading;
    fontWeight = saved.fontWeight;
    requestedPointSize = saved.requestedPointSize;
    penStyle = saved.penStyle;
    penWidth = saved.penWidth;
    brushColour = saved.brushColour;
    penColour = saved.penColour;
    textColour = saved.textColour;
}

// Returns the depth still open, 0 once the bracket is closed. An extra call at depth 0 does
// nothing. With keepContext the view's own context is not released.
int QvxCView::EndDraw(bool keepContext) {
    if (depth_ == 1 && dc_) {
        // The context's original objects go back before the pen and brush are deleted, as GDI
        // objects must not be deleted while selected.
        dc_->SelectObject(previousFont_);
        dc_->SelectObject(previousPen_);
        dc_->SelectObject(previousBrush_);
        previousFont_ = previousPen_ = previousBrush_ = nullptr;
        delete pen_;
        delete brush_;
        pen_ = nullptr;
        brush_ = nullptr;
        if (ownDc_ && !keepContext) ReleaseDC(dc_);
        dc_ = nullptr;
        ownDc_ = false;
    }
    if (depth_ > 0) --depth_;
    return depth_;
}

void QvxCView::ReadMetrics() {
    TEXTMETRICA tm{};
    dc_->GetTextMetrics(&tm);
    ascent = tm.tmAscent;
    descent = tm.tmDescent;
    textHeight = tm.tmHeight;
    fontWeight = tm.tmWeight;
    externalLeading = tm.tmExternalLeading;
    // Takes 78 percent of the cell height, rounded, and converts it to points: a height of 20
    // gives 1610 / 100 = 16 pixels, which is 12 points at 96 dpi.
    pointSize = (tm.tmHeight * 78 + 50) / 100;
    PixelsToPoints(pointSize);
}

void QvxCView::RebuildFont() {
    CFont* font = new CFont;
    font->CreateFontIndirect(&logFont_);
    // The new font is selected before the old one is deleted. The font handed back is ignored, so
    // previousFont_ still names the context's own. Without a context, the next BeginDraw selects
    // the font and reads its metrics.
    if (dc_) dc_->SelectObject(static_cast<CGdiObject*>(font));
    delete font_;
    font_ = font;
    if (dc_) ReadMetrics();
}

void QvxCView::SetFontSize(int size, int weight) {
    // Compares with the size measured by ReadMetrics, not with the one last requested.
    if (size == pointSize && weight == fontWeight) return;
    // A size of -1 keeps the present height and changes only the weight.
    if (size != -1) {
        requestedPointSize = size;
        int pixels = size;
        PointsToPixels(pixels);
        logFont_.lfHeight = -pixels;
    }
    logFont_.lfWeight = weight;
    RebuildFont();
}

void QvxCView::SetFontFace(const char* face) {
    if (!face || std::strcmp(face, logFont_.lfFaceName) == 0) return;
    std::snprintf(logFont_.lfFaceName, sizeof logFont_.lfFaceName, "%s", face);
    RebuildFont();
}

void QvxCView::SetPenBrush(COLORREF colour, int width, COLORREF brush) {
    if (!dc_) return;
    if (colour != penColour || width != penWidth) ReplacePen(penStyle, width, colour);
    if (brush != brushColour) {
        CBrush* made = new CBrush;
        // The colour value -1 stands for no fill and selects the stock hollow brush.
        if (brush == static_cast<COLORREF>(-1))
            made->CreateStockObject(HOLLOW_BRUSH);
        else
            made->CreateSolidBrush(brush);
        dc_->SelectObject(static_cast<CGdiObject*>(made));
        delete brush_;
        brush_ = made;
        brushColour = brush;
    }
}

void QvxCView::SetPenStyle(int style) {
    if (!dc_ || style == penStyle) return;
    ReplacePen(style, penWidth, penColour);
}

// Needs an open context; both callers check for one. The new pen is selected before the old one is
// deleted, so the context never holds a deleted pen.
void QvxCView::ReplacePen(int style, int width, COLORREF colour) {
    CPen* pen = new CPen(style, width, colour);
    dc_->SelectObject(static_cast<CGdiObject*>(pen));
    delete pen_;
    pen_ = pen;
    penStyle = style;
    penWidth = width;
    penColour = colour;
}

void QvxCView::SetTextColor(COLORREF colour) {
    if (!dc_ || colour == textColour) return;
    dc_->SetTextColor(colour);
    textColour = colour;
}
