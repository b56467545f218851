// The base the tree and report views stand on: the document class, the view window frame, and the
// view with its drawing bracket over a screen or printer context.
#pragma once

#include "classlib/docview.h"
#include "classlib/gdiobj.h"

#include "model.h"
#include "text/xstring.h"

#include "viewhost.h"

#include <cstdint>

class QvxCView;

// What the next view's constructor takes (the class library makes a view from its class alone):
// its model, its title and the frame's host; the view constructed last.
extern Model* g_pendingModel;
extern XString g_pendingTitle;
extern ViewHost* g_pendingHost;
extern QvxCView* g_activeView;

// "Check printer connection."
constexpr UINT kStrCheckPrinter = 5251;

class QvxCDocument : public CDocument {
    DECLARE_DYNCREATE(QvxCDocument)
  public:
    BOOL OnNewDocument() override;
};

class QvxCMDIChildWnd : public CMDIChildWnd {
    DECLARE_DYNCREATE(QvxCMDIChildWnd)
  public:
    void OnClose();
    void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()
};

// --- views (the base the tree and report views stand on) ---------------------------------------

class QvxCView : public CView {
    DECLARE_DYNAMIC(QvxCView)
  public:
    QvxCView(bool tree);
    ~QvxCView() override;
    bool IsTree() const { return tree_; }
    Model* GetModel() const { return model_; }
    // The frame the view runs in (null when it was made without one).
    ViewHost* Host() const { return host_; }
    // The frame's preferences; the defaults without a frame.
    ViewPreferences& Prefs() const;
    // Whether the view's window may close (a modified model's last view asks to save it).
    virtual bool CanCloseView();
    // A command for the view itself; nonzero when the view handled it.
    virtual int OnViewCommand(UINT /*command*/, LPARAM /*argument*/) { return 0; }
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    void PostNcDestroy() override;
    void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    virtual void SetPrintRange(int /*first*/, int /*last*/) {}
    virtual void EndPrintLayout() {}

    // The drawing bracket: only the outermost BeginDraw takes a context (the window's, or the
    // printer's given one); EndDraw gives the depth left.
    void BeginDraw(CDC* dc, bool forPrinter);
    int EndDraw(bool keepContext);
    // Point size -1 keeps the size.
    void SetFontSize(int pointSize, int weight);
    void SetFontFace(const char* face);
    // Brush colour -1 is a hollow brush. The setters call GDI only on a change.
    void SetPenBrush(COLORREF penColour, int penWidth, COLORREF brushColour);
    void SetPenStyle(int style);
    void SetTextColor(COLORREF colour);
    // Between points and device pixels by the vertical resolution in use.
    void PointsToPixels(int& value) const;
    void PixelsToPoints(int& value) const;

    CDC* DrawContext() const { return dc_; }
    int DrawDepth() const { return depth_; }
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    bool IsPrinting() const { return printing_; }

    int32_t ctrlHeld = 0;
    int32_t blackAndWhite = 0;
    RECT printArea{};
    int firstPage = 0;
    int lastPage = 0;
    AppString printDate;
    // Metrics of the current font, in device pixels (point size in points).
    int ascent = 0, descent = 0, textHeight = 0, pointSize = 0, externalLeading = 0, fontWeight = 0;
    int requestedPointSize = 0;
    int penStyle = PS_SOLID, penWidth = 1;
    COLORREF brushColour = 0, penColour = 0, textColour = 0;
    double printerDpiX = 0, printerDpiY = 0, screenDpiX = 0, screenDpiY = 0;

  protected:
    int OnCreate(LPCREATESTRUCT create);
    void OnDestroy();
    void OnSize(UINT type, int cx, int cy);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnKeyUp(UINT key, UINT repeat, UINT flags);
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    LRESULT OnUserMessage(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

    // What the drawing bracket holds. A paint during a print job sets the print's aside and puts it
    // back after, so neither frees nor loses the objects of the other.
    struct DrawingState {
        int depth = 0;
        CDC* dc = nullptr;
        bool ownDc = false;
        CFont* font = nullptr;
        LOGFONTA logFont{};
        CPen* pen = nullptr;
        CBrush* brush = nullptr;
        CGdiObject *previousFont = nullptr, *previousPen = nullptr, *previousBrush = nullptr;
        int ascent = 0, descent = 0, textHeight = 0, pointSize = 0, externalLeading = 0, fontWeight = 0;
        int requestedPointSize = 0, penStyle = PS_SOLID, penWidth = 1;
        COLORREF brushColour = 0, penColour = 0, textColour = 0;
    };
    // Takes the state out and leaves none: the next BeginDraw starts afresh.
    DrawingState SetDrawingAside();
    // Ends what was drawn since (its font included) and takes the state back.
    void PutDrawingBack(const DrawingState& saved);
    void DeleteFont();
    void RebuildFont();
    void ReadMetrics();
    void CheckMargins();
    // Selects a new pen and deletes the one it replaces.
    void ReplacePen(int style, int width, COLORREF colour);

    Model* model_;
    XString title_;
    ViewHost* host_;
    bool tree_;
    bool created_ = false;
    bool printing_ = false;
    int depth_ = 0;
    int clientWidth_ = 1, clientHeight_ = 1;
    CFont* font_ = nullptr;
    LOGFONTA logFont_{};
    CPen* pen_ = nullptr;
    CBrush* brush_ = nullptr;
    CGdiObject* previousFont_ = nullptr;
    CGdiObject* previousPen_ = nullptr;
    CGdiObject* previousBrush_ = nullptr;
    CDC* dc_ = nullptr;
    bool ownDc_ = false; // the window's context, released at the end
};
