// Notes: a document of text lines and the view that shows them and takes typing.
#include "mdidemo.h"

// Turns typed characters into lines of text and draws them. OnChar hands each character to Type,
// which changes the lines, marks the document modified and has its views redrawn through OnDraw.
// The document keeps at least one line, possibly empty, because Type indexes the last one.
IMPLEMENT_DYNCREATE(CNoteDoc, CDocument)
BEGIN_MESSAGE_MAP(CNoteDoc, CDocument)
ON_COMMAND(ID_EDIT_CLEAR_ALL, &CNoteDoc::OnClearAll)
END_MESSAGE_MAP()

IMPLEMENT_DYNCREATE(CNoteView, CView)
BEGIN_MESSAGE_MAP(CNoteView, CView)
ON_WM_CHAR()
END_MESSAGE_MAP()

CNoteDoc::CNoteDoc() {
    m_lines.Add("");
}

void CNoteDoc::DeleteContents() {
    m_lines.RemoveAll();
    m_lines.Add("");
}

void CNoteDoc::Type(char ch) {
    int last = static_cast<int>(m_lines.GetSize()) - 1;
    if (ch == '\r') {
        m_lines.Add("");
    } else if (ch == '\b') {
        CString line = m_lines[last];
        // Backspace on "ab", "" removes the empty line and leaves "ab"; a sole empty line stays.
        if (!line.IsEmpty())
            m_lines[last] = line.Left(line.GetLength() - 1);
        else if (last > 0)
            m_lines.RemoveAt(last);
    } else if (static_cast<unsigned char>(ch) >= ' ') {
        // The unsigned comparison lets characters from 0x80 up through, which a signed char would
        // make negative.
        m_lines[last] += ch;
    } else {
        // Other control characters, such as Tab, neither modify the note nor redraw it.
        return;
    }
    SetModifiedFlag();
    UpdateAllViews(nullptr);
}

void CNoteDoc::OnClearAll() {
    DeleteContents();
    SetModifiedFlag();
    UpdateAllViews(nullptr);
}

// The file: the lines as the archive's collection of strings.
void CNoteDoc::Serialize(CArchive& ar) {
    m_lines.Serialize(ar);
    // An archive holding no strings would otherwise leave no line to type into.
    if (ar.IsLoading() && m_lines.GetSize() == 0) m_lines.Add("");
}

void CNoteView::OnDraw(CDC* pDC) {
    TEXTMETRICA tm{};
    pDC->GetTextMetrics(&tm);
    auto* app = dynamic_cast<CDemoApp*>(AfxGetApp());
    int margin = app && app->m_noteMargin == 1 ? 24 : 8;
    const CStringArray& lines = GetDocument()->Lines();
    for (int i = 0; i < lines.GetSize(); ++i)
        pDC->TextOut(margin, margin + i * tm.tmHeight, lines[i]);
}

void CNoteView::OnChar(UINT nChar, UINT, UINT) {
    GetDocument()->Type(static_cast<char>(nChar));
}
