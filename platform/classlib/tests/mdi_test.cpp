// Many documents in one frame: templates make child frames inside the MDI client, the main frame
// shows the active document type's menu and title, commands go through the active child first,
// window commands arrange the children, and closing asks every modified document.
#include "classlib/docview.h"
#include "classlib/menu.h"
#include "classlib_test.h"

#include "win32/standin_user.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Runs a program with two document types in one MDI frame and follows what the active child
// changes: the frame's menu, its title, the Window menu's list and the route of commands. Both
// templates use the same classes and differ by resource number, so a difference between Note and
// Shape comes from the resources. The fixture builds the main frame itself, and the tests open
// documents through the templates and look at the frame through Active() and Listed(). Handlers
// leave their names in g_route.
constexpr UINT IDR_MDIMAIN = 130, IDR_MDINOTE = 131, IDR_MDISHAPE = 132;
std::vector<std::string> g_route;

class NoteDoc : public CDocument {
    DECLARE_DYNCREATE(NoteDoc)
  public:
    void OnMark() { g_route.push_back("doc"); }
    DECLARE_MESSAGE_MAP()
};
// The five maps of this program are nested: 310 is in all of them, and each higher number drops
// the one asked first. 311 is missing from the view, 312 also from the document, 313 also from the
// child, and 314 is left to the application.
IMPLEMENT_DYNCREATE(NoteDoc, CDocument)
BEGIN_MESSAGE_MAP(NoteDoc, CDocument)
ON_COMMAND(310, &NoteDoc::OnMark)
ON_COMMAND(311, &NoteDoc::OnMark)
END_MESSAGE_MAP()

class NoteView : public CView {
    DECLARE_DYNCREATE(NoteView)
  public:
    void OnDraw(CDC*) override {}
    void OnMark() { g_route.push_back("view"); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(NoteView, CView)
BEGIN_MESSAGE_MAP(NoteView, CView)
ON_COMMAND(310, &NoteView::OnMark)
END_MESSAGE_MAP()

class NoteChild : public CMDIChildWnd {
    DECLARE_DYNCREATE(NoteChild)
  public:
    void OnMark() { g_route.push_back("child"); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(NoteChild, CMDIChildWnd)
BEGIN_MESSAGE_MAP(NoteChild, CMDIChildWnd)
ON_COMMAND(310, &NoteChild::OnMark)
ON_COMMAND(311, &NoteChild::OnMark)
ON_COMMAND(312, &NoteChild::OnMark)
END_MESSAGE_MAP()

class StudioFrame : public CMDIFrameWnd {
  public:
    void OnMark() { g_route.push_back("main"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(StudioFrame, CMDIFrameWnd)
ON_COMMAND(310, &StudioFrame::OnMark)
ON_COMMAND(311, &StudioFrame::OnMark)
ON_COMMAND(312, &StudioFrame::OnMark)
ON_COMMAND(313, &StudioFrame::OnMark)
END_MESSAGE_MAP()

class StudioApp : public CWinApp {
  public:
    StudioApp() : CWinApp("Studio") {}
    // The range passes the command number, which is not needed here: the tests send one command at
    // a time.
    void OnMark(UINT) { g_route.push_back("app"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(StudioApp, CWinApp)
ON_COMMAND_RANGE(310, 314, &StudioApp::OnMark)
END_MESSAGE_MAP()

std::string TextOf(const CWnd* w) {
    CString s;
    w->GetWindowText(s);
    return s.str();
}

class ClasslibMdi : public ::testing::Test {
  protected:
    void SetUp() override {
        g_route.clear();
        notes = new CMultiDocTemplate(IDR_MDINOTE, RUNTIME_CLASS(NoteDoc), RUNTIME_CLASS(NoteChild),
                                      RUNTIME_CLASS(NoteView));
        shapes = new CMultiDocTemplate(IDR_MDISHAPE, RUNTIME_CLASS(NoteDoc), RUNTIME_CLASS(NoteChild),
                                       RUNTIME_CLASS(NoteView));
        app.AddDocTemplate(notes);
        app.AddDocTemplate(shapes);
        // Held by a plain pointer, as a frame deletes itself with its window.
        main = new StudioFrame;
        ASSERT_TRUE(main->LoadFrame(IDR_MDIMAIN));
        // Set by hand because the frame is not made by a template here. TearDown finds the window
        // to close through it.
        app.m_pMainWnd = main;
        main->ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        if (app.m_pMainWnd) app.m_pMainWnd->DestroyWindow();
        MSG m;
        // Drops what the closed windows left in the queue, a quit message included, so the next
        // test starts with none. The count keeps the loop finite.
        for (int i = 0; i < 1000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i)
            DispatchMessageA(&m);
    }
    // Null when no child is open.
    CMDIChildWnd* Active() { return main->MDIGetActive(); }
    // The Window menu's list of children, '*' after the active one's.
    std::vector<std::string> Listed() {
        std::vector<std::string> out;
        // Looked up anew on each call, because the frame changes its menu with the active document
        // type.
        HMENU window = main->GetWindowMenuPopup(::GetMenu(main->m_hWnd));
        for (int i = 0; window && i < ::GetMenuItemCount(window); ++i) {
            UINT id = ::GetMenuItemID(window, i);
            // Skips the menu's ordinary commands, which lie below the first child number. A
            // submenu has no number and yields 0xFFFFFFFF, which would pass the first comparison,
            // so it is tested for separately.
            if (id < AFX_IDM_FIRST_MDICHILD || id == 0xFFFFFFFF) continue;
            char text[64] = {};
            ::GetMenuStringA(window, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            // The check mark shows which child is active.
            bool checked = ::GetMenuState(window, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED;
            out.push_back(std::string(text) + (checked ? "*" : ""));
        }
        return out;
    }
    StudioApp app;
    CMultiDocTemplate* notes = nullptr;
    CMultiDocTemplate* shapes = nullptr;
    StudioFrame* main = nullptr;
};

TEST_F(ClasslibMdi, DocumentsLiveInChildFramesOfTheOneMainFrame) {
    // Kept to compare with at the end, when the last child has closed and this same menu must be
    // back.
    HMENU own = ::GetMenu(main->m_hWnd);
    EXPECT_EQ(own, main->m_hMenuDefault);
    EXPECT_EQ(TextOf(main), "Studio");

    // No path means a new, untitled document.
    CDocument* note = notes->OpenDocumentFile(nullptr);
    CDocument* shape = shapes->OpenDocumentFile(nullptr);
    ASSERT_TRUE(note && shape);
    EXPECT_EQ(app.m_pMainWnd, main) << "a child frame never becomes the main window";
    CMDIChildWnd* shapeChild = Active();
    ASSERT_NE(shapeChild, nullptr);
    EXPECT_EQ(::GetParent(shapeChild->m_hWnd), main->m_hWndMDIClient);
    // The shape was opened last and is therefore the active one.
    EXPECT_EQ(main->GetActiveDocument(), shape);
    EXPECT_EQ(main->GetActiveView(), shapeChild->GetActiveView());
    EXPECT_EQ(::GetFocus(), HandleOf(shapeChild->GetActiveView())) << "the active view has the focus";
    EXPECT_EQ(::GetMenu(main->m_hWnd), shapes->m_hMenuShared);
    EXPECT_EQ(TextOf(shapeChild), "Shape1");
    EXPECT_EQ(TextOf(main), "Studio - Shape1");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"&1 Note1", "&2 Shape1*"}));

    // Activating the note window brings the note menu, whose Window menu lists the children now.
    POSITION p = note->GetFirstViewPosition();
    // A document knows its views, not its windows, so the child frame is found from the first
    // view. GetNextView moves p on, and with one view there is nothing after it.
    CMDIChildWnd* noteChild = DYNAMIC_DOWNCAST(CMDIChildWnd, GetParentFrameOf(note->GetNextView(p)));
    ASSERT_NE(noteChild, nullptr);
    main->MDIActivate(noteChild);
    EXPECT_EQ(main->GetActiveDocument(), note);
    EXPECT_EQ(::GetMenu(main->m_hWnd), notes->m_hMenuShared);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"&1 Note1*", "&2 Shape1"}));
    EXPECT_EQ(TextOf(main), "Studio - Note1");

    // Maximised, the child's name moves into brackets.
    noteChild->MDIMaximize();
    EXPECT_EQ(TextOf(main), "Studio - [Note1]");
    noteChild->MDIRestore();
    EXPECT_EQ(TextOf(main), "Studio - Note1");

    // A second window on the note: both numbered; closing one keeps the document.
    main->SendMessage(WM_COMMAND, ID_WINDOW_NEW);
    // Opening a window activates it, so this is the new one.
    CMDIChildWnd* second = Active();
    ASSERT_NE(second, noteChild);
    EXPECT_EQ(second->GetActiveDocument(), note);
    EXPECT_EQ(TextOf(noteChild), "Note1:1");
    EXPECT_EQ(TextOf(second), "Note1:2");
    // The note still has its first window, so closing this one ends neither the document nor its
    // place in the list. With one window left the number goes from the title too.
    second->SendMessage(WM_CLOSE);
    EXPECT_EQ(TextOf(noteChild), "Note1");
    EXPECT_EQ(Listed(), (std::vector<std::string>{"&1 Note1*", "&2 Shape1"}));

    // Closing the documents: the shape takes over, then the frame's own menu returns.
    main->SendMessage(WM_COMMAND, ID_FILE_CLOSE);
    EXPECT_EQ(main->GetActiveDocument(), shape);
    EXPECT_EQ(::GetMenu(main->m_hWnd), shapes->m_hMenuShared);
    shape->OnCloseDocument();
    EXPECT_EQ(Active(), nullptr);
    EXPECT_EQ(::GetMenu(main->m_hWnd), own);
    EXPECT_EQ(TextOf(main), "Studio");
}

TEST_F(ClasslibMdi, CommandsGoThroughTheActiveChildThenTheMainFrameAndTheApplication) {
    struct Case {
        UINT id;
        const char* first; // the first that handles it
    } withChild[] = {{310, "view"}, {311, "doc"}, {312, "child"}, {313, "main"}, {314, "app"}};
    // Sent before any document exists, so the search starts at the main frame, although the
    // application handles 310 as well.
    main->SendMessage(WM_COMMAND, 310);
    EXPECT_EQ(g_route, (std::vector<std::string>{"main"})) << "no child: the frame itself";
    notes->OpenDocumentFile(nullptr);
    for (const Case& c : withChild) {
        g_route.clear();
        main->SendMessage(WM_COMMAND, c.id);
        // The whole list is compared, not just its first entry, so a second handler running for
        // the same command would fail here.
        EXPECT_EQ(g_route, (std::vector<std::string>{c.first})) << c.id;
    }

    // The update pass: window commands are enabled only with a child.
    auto cascadeEnabled = [&] {
        HMENU window = main->GetWindowMenuPopup(::GetMenu(main->m_hWnd));
        main->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(window), 0);
        return !(::GetMenuState(window, ID_WINDOW_CASCADE, MF_BYCOMMAND) & MF_GRAYED);
    };
    EXPECT_TRUE(cascadeEnabled());
    CMenu* notesMenu = CMenu::FromHandle(notes->m_hMenuShared);
    main->SendMessage(WM_COMMAND, ID_FILE_CLOSE);
    // Closing the last child brought back the frame's own menu. The note menu is put in again so
    // that the same Window menu is tested with and without a child.
    main->OnUpdateFrameMenu(notesMenu->m_hMenu); // the note menu, without any child
    EXPECT_FALSE(cascadeEnabled());
}

TEST_F(ClasslibMdi, WindowCommandsArrangeTheChildren) {
    notes->OpenDocumentFile(nullptr);
    notes->OpenDocumentFile(nullptr);
    CMDIChildWnd* b = Active();
    // With two children, the next one is the other.
    main->MDINext();
    CMDIChildWnd* a = Active();
    ASSERT_NE(a, b);
    main->SendMessage(WM_COMMAND, ID_WINDOW_TILE_VERT);
    CRect ra, rb, client;
    a->GetWindowRect(&ra);
    b->GetWindowRect(&rb);
    ::GetClientRect(main->m_hWndMDIClient, &client);
    EXPECT_EQ(ra.top, rb.top) << "side by side";
    // An odd client width cannot be halved evenly, hence the tolerance of one.
    EXPECT_NEAR(ra.Width() + rb.Width(), client.Width(), 1);
    main->SendMessage(WM_COMMAND, ID_WINDOW_CASCADE);
    a->GetWindowRect(&ra);
    b->GetWindowRect(&rb);
    EXPECT_NE(ra.left, rb.left);
    // If a stands s pixels to the right of b, it must also stand s pixels below it. The check
    // above rules out an s of zero.
    EXPECT_EQ(ra.left - rb.left, ra.top - rb.top) << "one step down and right";
}

TEST_F(ClasslibMdi, FileNewAsksForTheKindOfDocument) {
    std::string caption;
    std::vector<std::string> offered;
    // Plays the user in the dialog: notes the caption, copies the offered names, picks the second
    // and presses OK. Returning no value lets the pressed button decide the result.
    standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        caption = d.caption;
        HWND list = ::GetDlgItem(d.dialog, 100);
        offered.clear();
        // The count is read once, as the list does not change while it is copied.
        for (LRESULT i = 0, n = ::SendMessageA(list, LB_GETCOUNT, 0, 0); i < n; ++i) {
            char text[64] = {};
            ::SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            offered.push_back(text);
        }
        ::SendMessageA(list, LB_SETCURSEL, 1, 0);
        standin::PressDialogButton(d.dialog, IDOK);
        return std::nullopt;
    });
    app.OnFileNew();
    EXPECT_EQ(caption, "New");
    EXPECT_EQ(offered, (std::vector<std::string>{"Note", "Shape"}));
    // Index 1 is "Shape", so the Note template must have stayed without a document.
    EXPECT_EQ(notes->GetFirstDocPosition(), nullptr);
    EXPECT_NE(shapes->GetFirstDocPosition(), nullptr) << "the second kind was chosen";
    // Cancel makes nothing.
    standin::SetDialogResponder(
        [](const standin::ModalDialog&) -> std::optional<INT_PTR> { return IDCANCEL; });
    app.OnFileNew();
    EXPECT_EQ(notes->GetFirstDocPosition(), nullptr);
    // Removed so that it does not answer dialogs of later tests.
    standin::SetDialogResponder(nullptr);
}

TEST_F(ClasslibMdi, ClosingTheMainFrameAsksEveryModifiedDocument) {
    RecordedBoxes boxes;
    // No lets the closing go on without saving anything.
    boxes.answer = IDNO;
    notes->OpenDocumentFile(nullptr)->SetModifiedFlag();
    shapes->OpenDocumentFile(nullptr)->SetModifiedFlag();
    // Left unmodified: three documents are open but two questions come. The names also show that
    // each template counts for itself, since the shape is the second document opened and still
    // Shape1.
    notes->OpenDocumentFile(nullptr);
    main->SendMessage(WM_CLOSE);
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"Save changes to Note1?", "Save changes to Shape1?"}));
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    // Both lists are empty, so the unmodified note was closed along with the others.
    EXPECT_EQ(notes->GetFirstDocPosition(), nullptr);
    EXPECT_EQ(shapes->GetFirstDocPosition(), nullptr);
}

} // namespace
