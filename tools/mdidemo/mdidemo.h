// The MDI demo: notes (typed text) and shape sheets (rectangles and ellipses placed with the
// mouse), each kind a document template of its own, all of them windows of one main frame.
#pragma once

#include "resource.h"

#include "classlib/bars.h"
#include "classlib/classlib.h"
#include "classlib/docview.h"
#include "classlib/gdiobj.h"

#include <vector>

// A note: lines of text; typing goes to the end of the last line.
class CNoteDoc : public CDocument {
    DECLARE_DYNCREATE(CNoteDoc)
  public:
    CNoteDoc();
    const CStringArray& Lines() const { return m_lines; }
    // A character typed: Return starts a line, Backspace takes the last character back.
    void Type(char ch);
    void DeleteContents() override;
    void Serialize(CArchive& ar) override;
    void OnClearAll();

  private:
    CStringArray m_lines;
    DECLARE_MESSAGE_MAP()
};

class CNoteView : public CView {
    DECLARE_DYNCREATE(CNoteView)
  public:
    CNoteDoc* GetDocument() const { return static_cast<CNoteDoc*>(m_pDocument); }
    void OnDraw(CDC* pDC) override;
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    DECLARE_MESSAGE_MAP()
};

// A shape sheet: rectangles and ellipses in client coordinates, each with its colour.
struct DemoShape {
    enum Kind : int32_t { kRectangle = 0, kEllipse = 1 };
    Kind kind = kRectangle;
    CRect rect;
    COLORREF color = 0;
};

class CShapeDoc : public CDocument {
    DECLARE_DYNCREATE(CShapeDoc)
  public:
    // Side of a shape placed with a click, in pixels.
    static constexpr int kShapeSize = 40;
    const std::vector<DemoShape>& Shapes() const { return m_shapes; }
    void Add(const DemoShape& shape);
    void DeleteContents() override;
    void Serialize(CArchive& ar) override;
    void OnClearAll();

  private:
    std::vector<DemoShape> m_shapes;
    DECLARE_MESSAGE_MAP()
};

class CShapeView : public CView {
    DECLARE_DYNCREATE(CShapeView)
  public:
    CShapeDoc* GetDocument() const { return static_cast<CShapeDoc*>(m_pDocument); }
    void OnDraw(CDC* pDC) override;
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnShapeKind(UINT nID);
    void OnUpdateShapeKind(CCmdUI* pCmdUI);
    void OnShapeColor(UINT nID);
    void OnUpdateShapeColor(CCmdUI* pCmdUI);

  private:
    DemoShape::Kind m_kind = DemoShape::kRectangle;
    COLORREF m_color = RGB(200, 0, 0);
    DECLARE_MESSAGE_MAP()
};

// The main frame: the toolbar along the top and the status bar with the key indicators.
class CMainFrame : public CMDIFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
  public:
    int OnCreate(LPCREATESTRUCTA lpcs);
    CToolBar m_toolBar;
    CStatusBar m_statusBar;
    DECLARE_MESSAGE_MAP()
};

class CDemoApp : public CWinApp {
  public:
    CDemoApp() : CWinApp("MDI Demo") {}
    BOOL InitInstance() override;
    CMultiDocTemplate* m_pNotes = nullptr;
    CMultiDocTemplate* m_pShapes = nullptr;
    void OnFileNewNote();
    void OnFileNewShapes();
    void OnAppAbout();
    DECLARE_MESSAGE_MAP()
};
