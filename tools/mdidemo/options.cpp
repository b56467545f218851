// Tools: the options sheet (what new shape sheets draw, the margin of notes) and the browser of
// the open documents, a tab per kind over a tree of each kind's documents.
#include "mdidemo.h"

#include <cstdio>

// Carries the user's choices between the application object and two modal dialogs. The options
// command copies the application's settings into the pages, runs the sheet and copies them back
// only after OK, with the exchange functions moving the values between radio buttons and numbers.
// The documents command opens a browser that keeps no list of its own: when it starts and at each
// change of tab, it empties the tree and fills it again from the chosen template's open documents.
void CShapeOptionsPage::DoDataExchange(CDataExchange* pDX) {
    // The value is the zero-based place of the checked button in the group that starts at this id,
    // so the order of the buttons in the dialog fixes what each number means.
    DDX_Radio(pDX, IDC_RECTANGLE, m_kind);
    DDX_Radio(pDX, IDC_RED, m_color);
}

void CNoteOptionsPage::DoDataExchange(CDataExchange* pDX) {
    DDX_Radio(pDX, IDC_NARROW, m_margin);
}

// OK takes the pages' choices; notes already open are drawn again with the new margin.
void CDemoApp::OnToolsOptions() {
    CShapeOptionsPage shapes;
    CNoteOptionsPage notes;
    // Set before the sheet runs, because a page loads its buttons from these members when it is
    // created. A page the user never visits keeps the value given here.
    shapes.m_kind = m_shapeKind;
    shapes.m_color = m_shapeColor;
    notes.m_margin = m_noteMargin;
    CString caption;
    caption.LoadString(IDS_OPTIONS);
    CPropertySheet sheet(caption, m_pMainWnd);
    sheet.AddPage(&shapes);
    sheet.AddPage(&notes);
    if (sheet.DoModal() != IDOK) return;
    m_shapeKind = shapes.m_kind;
    m_shapeColor = shapes.m_color;
    m_noteMargin = notes.m_margin;
    for (POSITION p = m_pNotes->GetFirstDocPosition(); p;)
        m_pNotes->GetNextDoc(p)->UpdateAllViews(nullptr);
}

void CDemoApp::OnToolsDocuments() {
    CDocumentsDlg dialog(m_pMainWnd);
    dialog.DoModal();
}

BEGIN_MESSAGE_MAP(CDocumentsDlg, CDialog)
ON_NOTIFY(TCN_SELCHANGE, IDC_KINDS, &CDocumentsDlg::OnKindChanged)
END_MESSAGE_MAP()

void CDocumentsDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_KINDS, m_kinds);
    DDX_Control(pDX, IDC_TREE, m_tree);
}

BOOL CDocumentsDlg::OnInitDialog() {
    // The base class runs DoDataExchange, which attaches m_kinds and m_tree; neither can be used
    // before this call.
    CDialog::OnInitDialog();
    m_images.Create(IDB_KINDS, 16, 0, RGB(255, 0, 255));
    m_kinds.SendMessage(TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_images.m_hImageList));
    const char* names[] = {"Notes", "Shapes"};
    for (int i = 0; i < 2; ++i) {
        TCITEMA item{};
        item.mask = TCIF_TEXT | TCIF_IMAGE;
        item.pszText = const_cast<char*>(names[i]);
        item.iImage = i;
        m_kinds.SendMessage(TCM_INSERTITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    m_tree.SetImageList(&m_images, TVSIL_NORMAL);
    // Inserting tabs sends no selection change, so the first filling is asked for here.
    Fill();
    return TRUE;
}

void CDocumentsDlg::OnKindChanged(NMHDR*, LRESULT* pResult) {
    Fill();
    *pResult = 0;
}

void CDocumentsDlg::Fill() {
    auto* app = static_cast<CDemoApp*>(AfxGetApp());
    // Any other answer, including -1 for no selection, shows the notes.
    bool shapes = m_kinds.GetCurSel() == 1;
    CMultiDocTemplate* kind = shapes ? app->m_pShapes : app->m_pNotes;
    int image = shapes ? 1 : 0;
    m_tree.DeleteAllItems();
    for (POSITION p = kind->GetFirstDocPosition(); p;) {
        CDocument* doc = kind->GetNextDoc(p);
        TVINSERTSTRUCTA ins{};
        ins.hParent = TVI_ROOT;
        ins.hInsertAfter = TVI_LAST;
        ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        // Keeps the text alive until InsertItem has run, since the item holds only a pointer to
        // it.
        CString title = doc->GetTitle();
        ins.item.pszText = const_cast<char*>(static_cast<const char*>(title));
        ins.item.iImage = ins.item.iSelectedImage = image;
        HTREEITEM top = m_tree.InsertItem(&ins);
        if (auto* note = DYNAMIC_DOWNCAST(CNoteDoc, doc)) {
            for (int i = 0; i < note->Lines().GetSize(); ++i) {
                const CString& line = note->Lines()[i];
                m_tree.InsertItem(line.IsEmpty() ? "(empty line)" : static_cast<const char*>(line), top);
            }
        } else if (auto* sheet = DYNAMIC_DOWNCAST(CShapeDoc, doc)) {
            for (const DemoShape& s : sheet->Shapes()) {
                char text[80];
                std::snprintf(text, sizeof text, "%s at %d, %d",
                              s.kind == DemoShape::kEllipse ? "Ellipse" : "Rectangle",
                              static_cast<int>(s.rect.left), static_cast<int>(s.rect.top));
                m_tree.InsertItem(text, top);
            }
        }
        m_tree.Expand(top, TVE_EXPAND);
    }
}
