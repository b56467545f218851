// Shape sheets: a document of coloured rectangles and ellipses, and the view that draws them and
// places a new one where the left button goes down.
#include "mdidemo.h"

IMPLEMENT_DYNCREATE(CShapeDoc, CDocument)
BEGIN_MESSAGE_MAP(CShapeDoc, CDocument)
ON_COMMAND(ID_EDIT_CLEAR_ALL, &CShapeDoc::OnClearAll)
END_MESSAGE_MAP()

IMPLEMENT_DYNCREATE(CShapeView, CView)
BEGIN_MESSAGE_MAP(CShapeView, CView)
ON_WM_LBUTTONDOWN()
ON_COMMAND_RANGE(ID_SHAPE_RECTANGLE, ID_SHAPE_ELLIPSE, &CShapeView::OnShapeKind)
ON_UPDATE_COMMAND_UI_RANGE(ID_SHAPE_RECTANGLE, ID_SHAPE_ELLIPSE, &CShapeView::OnUpdateShapeKind)
ON_COMMAND_RANGE(ID_SHAPE_RED, ID_SHAPE_BLUE, &CShapeView::OnShapeColor)
ON_UPDATE_COMMAND_UI_RANGE(ID_SHAPE_RED, ID_SHAPE_BLUE, &CShapeView::OnUpdateShapeColor)
END_MESSAGE_MAP()

namespace {
constexpr COLORREF kRed = RGB(200, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 200);
} // namespace

void CShapeDoc::Add(const DemoShape& shape) {
    m_shapes.push_back(shape);
    SetModifiedFlag();
    UpdateAllViews(nullptr);
}

void CShapeDoc::DeleteContents() {
    m_shapes.clear();
}

void CShapeDoc::OnClearAll() {
    DeleteContents();
    SetModifiedFlag();
    UpdateAllViews(nullptr);
}

// The file: a count, then per shape its kind, its rectangle and its colour, each a 32-bit number.
// A kind the program does not know marks a damaged file.
void CShapeDoc::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(m_shapes.size());
        for (const DemoShape& s : m_shapes)
            ar << static_cast<int32_t>(s.kind) << static_cast<int32_t>(s.rect.left)
               << static_cast<int32_t>(s.rect.top) << static_cast<int32_t>(s.rect.right)
               << static_cast<int32_t>(s.rect.bottom) << static_cast<uint32_t>(s.color);
        return;
    }
    // Read one by one: a damaged count ends at the end of the file.
    for (DWORD_PTR n = ar.ReadCount(); n > 0; --n) {
        int32_t kind = 0, left = 0, top = 0, right = 0, bottom = 0;
        uint32_t color = 0;
        ar >> kind >> left >> top >> right >> bottom >> color;
        if (kind != DemoShape::kRectangle && kind != DemoShape::kEllipse)
            AfxThrowArchiveException(CArchiveException::badIndex, nullptr);
        m_shapes.push_back(
            DemoShape{static_cast<DemoShape::Kind>(kind), CRect(left, top, right, bottom), color});
    }
}

CShapeView::CShapeView() {
    if (auto* app = dynamic_cast<CDemoApp*>(AfxGetApp())) {
        m_kind = app->m_shapeKind == 1 ? DemoShape::kEllipse : DemoShape::kRectangle;
        m_color = app->m_shapeColor == 1 ? kBlue : kRed;
    }
}

void CShapeView::OnDraw(CDC* pDC) {
    for (const DemoShape& s : GetDocument()->Shapes()) {
        CBrush brush(s.color);
        CBrush* old = pDC->SelectObject(&brush);
        if (s.kind == DemoShape::kEllipse)
            pDC->Ellipse(&s.rect);
        else
            pDC->Rectangle(&s.rect);
        pDC->SelectObject(old);
    }
}

void CShapeView::OnLButtonDown(UINT nFlags, CPoint point) {
    int half = CShapeDoc::kShapeSize / 2;
    GetDocument()->Add(
        DemoShape{m_kind, CRect(point.x - half, point.y - half, point.x + half, point.y + half), m_color});
    CView::OnLButtonDown(nFlags, point);
}

void CShapeView::OnShapeKind(UINT nID) {
    m_kind = nID == ID_SHAPE_ELLIPSE ? DemoShape::kEllipse : DemoShape::kRectangle;
}

void CShapeView::OnUpdateShapeKind(CCmdUI* pCmdUI) {
    pCmdUI->SetRadio((pCmdUI->m_nID == ID_SHAPE_ELLIPSE) == (m_kind == DemoShape::kEllipse));
}

void CShapeView::OnShapeColor(UINT nID) {
    m_color = nID == ID_SHAPE_BLUE ? kBlue : kRed;
}

void CShapeView::OnUpdateShapeColor(CCmdUI* pCmdUI) {
    pCmdUI->SetRadio((pCmdUI->m_nID == ID_SHAPE_BLUE) == (m_color == kBlue));
}
