// The MDI demo: notes (typed text) and shape sheets (rectangles and ellipses placed with the
// mouse), each kind a document template of its own, all of them windows of one main frame; an
// options sheet for new windows and a browser of the open documents by kind.
#pragma once

#include "resource.h"

#include "classlib/bars.h"
#include "classlib/classlib.h"
#include "classlib/controls.h"
#include "classlib/dialog.h"
#include "classlib/docview.h"
#include "classlib/gdiobj.h"
#include "classlib/propsheet.h"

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
    CShapeView(); // draws what the options say new sheets draw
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

// The options: what a new sheet draws and the margin of notes, each a radio group in its box.
class CShapeOptionsPage : public CPropertyPage {
  public:
    CShapeOptionsPage() : CPropertyPage(IDD_OPTIONS_SHAPES) {}
    int m_kind = 0;  // 0 rectangle, 1 ellipse
    int m_color = 0; // 0 red, 1 blue
    void DoDataExchange(CDataExchange* pDX) override;
};

class CNoteOptionsPage : public CPropertyPage {
  public:
    CNoteOptionsPage() : CPropertyPage(IDD_OPTIONS_NOTES) {}
    int m_margin = 0; // 0 narrow, 1 wide
    void DoDataExchange(CDataExchange* pDX) override;
};

// The open documents: a tab for each kind (with its picture) over a tree of that kind's
// documents, each with its lines or shapes under it.
class CDocumentsDlg : public CDialog {
  public:
    explicit CDocumentsDlg(CWnd* pParent = nullptr) : CDialog(IDD_DOCUMENTS, pParent) {}
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnKindChanged(NMHDR* pNMHDR, LRESULT* pResult);
    CTabCtrl m_kinds;
    CTreeCtrl m_tree;
    CImageList m_images;

  private:
    void Fill(); // the tree of the selected tab's kind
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
    void OnToolsOptions();
    void OnToolsDocuments();
    // The options, as the sheet's pages hold them.
    int m_shapeKind = 0, m_shapeColor = 0, m_noteMargin = 0;
    DECLARE_MESSAGE_MAP()
};
