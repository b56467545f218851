// Documents, views and frames: the single-document life cycle with the save prompt answered,
// saving that keeps the old file when it fails, and the order commands are offered in.
#include "classlib/docview.h"
#include "classlib/menu.h"
#include "classlib/ole.h"
#include "classlib/preview.h"
#include "classlib_test.h"

#include "win32/kernel.h"
#include "win32/standin_user.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Runs a single-document program against real files and checks titles, prompts, file contents and
// who handles a command. The fixture registers one template; OnFileNew then makes frame, view and
// document from it, and Doc() finds the document again through the main window. Message boxes are
// answered with the fixture's current answer and their texts kept. Handlers report through
// g_route, and TearDown closes the window and empties the message queue for the next test.
constexpr UINT IDR_SKETCH = 100;
// Global because the framework creates the documents, views and frames itself, leaving no place to
// hand them a list. SetUp clears it.
std::vector<std::string> g_route;

class SketchDoc : public CDocument {
    // The template knows its classes only through RUNTIME_CLASS, so they must be creatable by name
    // of class alone, which the DYNCREATE macros provide.
    DECLARE_DYNCREATE(SketchDoc)
  public:
    CString m_text;
    bool m_failWrite = false;
    void DeleteContents() override { m_text.Empty(); }
    // Writes one string and reads the same one back; FileText relies on this layout. The simulated
    // disk error is thrown after the text went into the archive, so a save fails halfway and not
    // before it began.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << m_text;
            if (m_failWrite) AfxThrowFileException(CFileException::diskFull, ERROR_DISK_FULL, "full");
        } else {
            ar >> m_text;
        }
    }
    void OnMark() { g_route.push_back("doc"); }
    // The check mark follows the text: a document without text leaves the item unchecked.
    void OnUpdateMark(CCmdUI* ui) { ui->SetCheck(!m_text.IsEmpty()); }
    DECLARE_MESSAGE_MAP()
};
// Command 300 is also in the maps of the view and the frame, 302 in those of the frame and the
// application. The name that lands in g_route thus shows who was asked first.
IMPLEMENT_DYNCREATE(SketchDoc, CDocument)
BEGIN_MESSAGE_MAP(SketchDoc, CDocument)
ON_COMMAND(300, &SketchDoc::OnMark)
ON_COMMAND(302, &SketchDoc::OnMark)
ON_UPDATE_COMMAND_UI(300, &SketchDoc::OnUpdateMark)
END_MESSAGE_MAP()

class SketchView : public CView {
    DECLARE_DYNCREATE(SketchView)
  public:
    int m_initialUpdates = 0;
    void OnDraw(CDC*) override {}
    void OnInitialUpdate() override {
        ++m_initialUpdates;
        CView::OnInitialUpdate();
    }
    void OnMark() { g_route.push_back("view"); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(SketchView, CView)
BEGIN_MESSAGE_MAP(SketchView, CView)
ON_COMMAND(300, &SketchView::OnMark)
END_MESSAGE_MAP()

class SketchFrame : public CFrameWnd {
    DECLARE_DYNCREATE(SketchFrame)
  public:
    void OnMark() { g_route.push_back("frame"); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(SketchFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(SketchFrame, CFrameWnd)
ON_COMMAND(300, &SketchFrame::OnMark)
ON_COMMAND(302, &SketchFrame::OnMark)
ON_COMMAND(303, &SketchFrame::OnMark)
END_MESSAGE_MAP()

class SketchApp : public CWinApp {
  public:
    SketchApp() : CWinApp("Sketch") {}
    void OnMarkRange(UINT id) { g_route.push_back("app " + std::to_string(id)); }
    DECLARE_MESSAGE_MAP()
};
// The range overlaps the document and the frame on 302 and the frame on 303, which leaves 304 as
// the one command that gets as far as the application. 305 lies just outside and has no handler.
BEGIN_MESSAGE_MAP(SketchApp, CWinApp)
ON_COMMAND_RANGE(302, 304, &SketchApp::OnMarkRange)
END_MESSAGE_MAP()

class ClasslibDocView : public ::testing::Test {
  protected:
    void SetUp() override {
        CreateDirectoryA("C:\\sketch", nullptr);
        g_route.clear();
        app.AddDocTemplate(new CSingleDocTemplate(IDR_SKETCH, RUNTIME_CLASS(SketchDoc),
                                                  RUNTIME_CLASS(SketchFrame), RUNTIME_CLASS(SketchView)));
        // Reads answer when a box appears, not when the responder is installed, so a test can
        // change it from step to step.
        standin::SetBoxResponder([this](const standin::ShownBox& b) {
            boxes.push_back(b.text);
            return answer;
        });
    }
    void TearDown() override {
        // Goes first, while boxes are still answered, in case closing shows one.
        if (app.m_pMainWnd) app.m_pMainWnd->DestroyWindow();
        // The responder holds this fixture's address and must be gone before the fixture is.
        standin::SetBoxResponder(nullptr);
        // Whatever the windows left in the queue (a quit among it) is handled and dropped.
        MSG m;
        // The count bounds the loop should handling a message keep posting new ones.
        for (int i = 0; i < 1000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i)
            DispatchMessageA(&m);
    }
    // Gives null once the main window is gone.
    SketchDoc* Doc() {
        auto* frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
        return frame ? static_cast<SketchDoc*>(frame->GetActiveDocument()) : nullptr;
    }
    static std::string FileText(const char* path) {
        CFile f;
        if (!f.Open(path, CFile::modeRead)) return "<none>";
        CArchive ar(&f, CArchive::load);
        CString s;
        ar >> s;
        return s.str();
    }
    SketchApp app;
    std::vector<std::string> boxes;
    int answer = IDNO;
};

TEST_F(ClasslibDocView, NewOpenSaveAndThePromptForChanges) {
    app.OnFileNew();
    SketchDoc* doc = Doc();
    ASSERT_NE(doc, nullptr);
    auto* frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
    auto* view = static_cast<SketchView*>(frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetDocument(), doc);
    EXPECT_EQ(view->m_initialUpdates, 1);
    CString title;
    frame->GetWindowText(title);
    EXPECT_STREQ(title, "Untitled - Sketch");

    doc->m_text = "first";
    doc->SetModifiedFlag();
    ASSERT_TRUE(doc->DoSave("C:\\sketch\\one.skt"));
    EXPECT_EQ(FileText("C:\\sketch\\one.skt"), "first");
    EXPECT_FALSE(doc->IsModified());
    frame->GetWindowText(title);
    EXPECT_STREQ(title, "one.skt - Sketch");
    doc->m_text = "second";
    // From here the two files differ: one.skt holds "first" and two.skt holds "second". The checks
    // that follow depend on it.
    ASSERT_TRUE(doc->DoSave("C:\\sketch\\two.skt", FALSE)) << "a copy: the document keeps its name";
    EXPECT_TRUE(doc->GetPathName().Find("one.skt") >= 0);
    EXPECT_EQ(app.OpenDocumentFile("C:\\sketch\\one.skt"), doc) << "already open: shown, not read";
    // A fresh read of one.skt would have brought back "first".
    EXPECT_STREQ(doc->m_text, "second");

    // A changed document asks before another is opened: Cancel keeps it, No drops the change.
    doc->m_text = "changed";
    doc->SetModifiedFlag();
    answer = IDCANCEL;
    // Null tells the caller that nothing was opened; the change is still in memory.
    EXPECT_EQ(app.OpenDocumentFile("C:\\sketch\\two.skt"), nullptr);
    ASSERT_EQ(boxes.size(), 1u) << "asked once";
    EXPECT_NE(boxes[0].find("one.skt"), std::string::npos) << boxes[0];
    EXPECT_STREQ(Doc()->m_text, "changed");
    answer = IDNO;
    EXPECT_EQ(app.OpenDocumentFile("C:\\sketch\\two.skt"), doc) << "one document, reused";
    // This is the text of two.skt, so the change was dropped and the file really read.
    EXPECT_STREQ(doc->m_text, "second");
    EXPECT_EQ(app.m_pMainWnd, frame);

    // Yes saves first.
    doc->m_text = "saved on the way";
    doc->SetModifiedFlag();
    answer = IDYES;
    app.OnFileNew();
    // The document took the name two.skt when it was opened, so that is where Yes saves. Only then
    // is it emptied for the new one.
    EXPECT_EQ(FileText("C:\\sketch\\two.skt"), "saved on the way");
    EXPECT_STREQ(doc->m_text, "");
    EXPECT_TRUE(doc->GetPathName().IsEmpty());
}

TEST_F(ClasslibDocView, AFailedSaveLeavesTheOldFileAndNoLeftovers) {
    app.OnFileNew();
    SketchDoc* doc = Doc();
    doc->m_text = "good";
    // The good version must exist first, as it is what the failed save has to leave alone.
    ASSERT_TRUE(doc->OnSaveDocument("C:\\sketch\\keep.skt"));
    doc->m_text = "bad";
    doc->m_failWrite = true;
    doc->SetModifiedFlag();
    EXPECT_FALSE(doc->OnSaveDocument("C:\\sketch\\keep.skt"));
    // A failed save must not clear the flag, or closing would lose the text without asking.
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(FileText("C:\\sketch\\keep.skt"), "good");
    ASSERT_EQ(boxes.size(), 1u) << "the failure is reported";
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA("C:\\sketch\\*.tmp", &found);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "the file written aside is gone";
    if (h != INVALID_HANDLE_VALUE) FindClose(h);

    // A damaged file does not open, and the document starts over.
    CFile cut("C:\\sketch\\cut.skt", CFile::modeCreate | CFile::modeWrite);
    // The leading byte is the string's length, nine, but five characters follow, so the read runs
    // out of data.
    cut.Write("\x09short", 6);
    cut.Close();
    // Without this the open would first ask about the unsaved text, and the box count below would
    // be one higher.
    doc->SetModifiedFlag(FALSE);
    EXPECT_EQ(app.OpenDocumentFile("C:\\sketch\\cut.skt"), nullptr);
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(Doc(), doc);
    EXPECT_TRUE(doc->GetPathName().IsEmpty());
}

TEST_F(ClasslibDocView, CommandsGoToTheViewDocumentFrameAndApplication) {
    app.OnFileNew();
    CWnd* frame = app.m_pMainWnd;
    for (UINT id : {300u, 302u, 303u, 304u, 305u})
        frame->SendMessage(WM_COMMAND, id);
    // Five commands, four entries: 300 stops at the view, 302 at the document, 303 at the frame,
    // 304 at the application, and 305 leaves no trace. One entry per command also shows that the
    // first handler ends the search.
    EXPECT_EQ(g_route, (std::vector<std::string>{"view", "doc", "frame", "app 304"}));

    // The menu's update pass: the document checks its item, a command nobody handles is grayed.
    Doc()->m_text = "x";
    // The text set just before matters, since OnUpdateMark checks the item for a document that has
    // some.
    CMenu* file = frame->GetMenu()->GetSubMenu(0);
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file->m_hMenu), 0);
    EXPECT_TRUE(file->GetMenuState(300, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(file->GetMenuState(301, MF_BYCOMMAND) & MF_GRAYED);
    // The test classes have no entry for this command; the library's own document handles it,
    // which keeps it enabled.
    EXPECT_FALSE(file->GetMenuState(ID_FILE_SAVE, MF_BYCOMMAND) & MF_GRAYED);

    // Closing the main frame closes the document and ends the loop.
    Doc()->SetModifiedFlag(FALSE);
    frame->SendMessage(WM_CLOSE);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    MSG m;
    bool quit = false;
    // Remembers the quit message instead of stopping there, so that what is queued behind it is
    // handled as well.
    for (int i = 0; i < 1000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
        quit = quit || m.message == WM_QUIT;
        DispatchMessageA(&m);
    }
    EXPECT_TRUE(quit);
}

// The main frame closed with a modified document asks once, also from the print preview.
TEST_F(ClasslibDocView, ThePreviewOfTheMainFrameGoesWithTheProgram) {
    app.OnFileNew();
    auto* frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    SketchDoc* doc = Doc();
    CView* view = frame->GetActiveView();
    // Set before the preview opens, so the question asked on closing concerns a change made in the
    // ordinary view.
    doc->SetModifiedFlag();
    view->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW);
    // The preview takes over as the active view of the same frame.
    CView* preview = frame->GetActiveView();
    ASSERT_TRUE(preview && preview->IsKindOf(RUNTIME_CLASS(CPreviewView)));
    EXPECT_EQ(preview->GetDocument(), doc) << "the preview shows the document's pages";
    // Closing the program from the preview: the document is offered for saving, then all goes.
    answer = IDNO;
    frame->SendMessage(WM_CLOSE);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    ASSERT_EQ(boxes.size(), 1u) << "asked once";
    EXPECT_EQ(boxes[0], "Save changes to Untitled?");
}

TEST_F(ClasslibDocView, ATemplateKeepsItsServerInformation) {
    CSingleDocTemplate server(IDR_SKETCH, RUNTIME_CLASS(SketchDoc), RUNTIME_CLASS(SketchFrame),
                              RUNTIME_CLASS(SketchView));
    EXPECT_EQ(server.m_nIDEmbeddingResource, 0u);
    EXPECT_EQ(server.m_pOleFrameClass, nullptr);
    // The first number is for the embedding menu, the second for the server's. The view class is
    // left out and stays null.
    server.SetServerInfo(102, 101, RUNTIME_CLASS(COleIPFrameWnd));
    EXPECT_EQ(server.m_nIDEmbeddingResource, 102u);
    EXPECT_EQ(server.m_nIDServerResource, 101u);
    EXPECT_EQ(server.m_pOleFrameClass, RUNTIME_CLASS(COleIPFrameWnd));
    EXPECT_EQ(server.m_pOleViewClass, nullptr);
}

} // namespace
