// The standard and common controls and the common dialogs on a real display: each is worked by
// mouse and keyboard events sent to the presenter's X window, and checked by what the X window
// shows. Skipped where Xvfb is not installed.
#include <gtest/gtest.h>

#include "suite_test.h"
#include "detail/dlgtemplate.h"
#include "win32/commctrl.h"
#include "win32/commdlg.h"
#include "win32/dlgs.h"
#include "win32/gdi.h"
#include "win32/standin.h"
#include "win32/standin_present.h"
#include "win32/standin_user.h"
#include "xserver.h"

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

std::vector<std::pair<UINT, WPARAM>> g_heard; // WM_COMMAND, WM_NOTIFY codes and scrolls of the parent

LRESULT CALLBACK ParentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_COMMAND || m == WM_VSCROLL || m == WM_HSCROLL) g_heard.push_back({m, w});
    // The code is taken out at once, because the NMHDR belongs to the sender and need not outlive
    // the message.
    if (m == WM_NOTIFY) g_heard.push_back({m, reinterpret_cast<NMHDR*>(l)->code});
    return DefWindowProcA(h, m, w, l);
}

// One X server, one presenter and one extra X connection serve the whole suite, while each test
// gets its own parent window. The extra connection acts as a separate client: input and pixels
// pass through the server, not through the presenter's memory.
class OnScreen : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        alarm(240); // a display that never answers ends the run instead of hanging it
        server_ = new suite_test::XServer;
        // `display_` stays null, which is what SetUp looks at.
        if (server_->Display().empty()) return;
        standin::PresenterOptions options;
        options.display = server_->Display();
        if (!standin::StartPresenter(options)) return;
        display_ = XOpenDisplay(server_->Display().c_str());
        WNDCLASSA wc{};
        wc.lpfnWndProc = ParentProc;
        // A system colour stands for a brush as its index plus 1, so that index 0 is not taken for
        // no brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1);
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = "ScreenParent";
        RegisterClassA(&wc);
    }
    static void TearDownTestSuite() {
        if (display_) XCloseDisplay(display_);
        display_ = nullptr;
        // Does nothing if the presenter never started.
        standin::StopPresenter();
        delete server_;
        server_ = nullptr;
        alarm(0);
    }
    void SetUp() override {
        if (!display_) GTEST_SKIP() << "no Xvfb";
        g_heard.clear();
        parent = CreateWindowExA(0, "ScreenParent", "Controls", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 600,
                                 460, nullptr, nullptr, nullptr, nullptr);
        Settle();
    }
    void TearDown() override {
        // Responders capture a test's locals by reference, so none may outlast its test.
        standin::SetDialogResponder(nullptr);
        if (parent) DestroyWindow(parent);
        Settle();
    }

    // Takes the edges of `r`, not a width and height: {20, 20, 200, 140} is 180 by 120. For a
    // child window the menu argument carries the control's id.
    HWND Make(const char* cls, DWORD style, RECT r, int id, const char* text = "") {
        HWND h = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                                 r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                                 nullptr, nullptr);
        Settle();
        return h;
    }
    // Delivers what the X server and the queue hold, until both are quiet.
    static void Settle() {
        // Handling one message can post others or cause more X traffic, hence several passes.
        // XSync makes the server take the events sent so far, so the presenter's connection has
        // them before the queue is drained.
        for (int round = 0; round < 5; ++round) {
            XSync(display_, False);
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
            standin::PumpMessages();
        }
    }
    static void Send(XEvent& e, long mask) {
        e.xany.display = display_;
        e.xany.window = standin::PresenterWindow();
        // The server passes the event to clients that selected `mask` on the window, so the mask
        // must fit the event type and be among those StartPresenter asked for.
        XSendEvent(display_, e.xany.window, False, mask, &e);
    }
    // A click at a point of the virtual screen.
    static void ClickAt(int x, int y) {
        // The pointer moves first, as with a real mouse, so hover and cursor state fit the place
        // before the button goes down.
        XEvent move{};
        move.xmotion.type = MotionNotify;
        move.xmotion.x = x;
        move.xmotion.y = y;
        move.xmotion.same_screen = True;
        Send(move, PointerMotionMask);
        for (int type : {ButtonPress, ButtonRelease}) {
            XEvent e{};
            e.xbutton.type = type;
            e.xbutton.x = x;
            e.xbutton.y = y;
            e.xbutton.button = Button1;
            e.xbutton.same_screen = True;
            Send(e, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask);
        }
        // The click has reached the server but no control has handled it yet; a test calls Settle
        // before it looks at the result.
        XSync(display_, False);
    }
    static void ClickIn(HWND w, int x, int y) {
        POINT p{x, y};
        ClientToScreen(w, &p);
        ClickAt(p.x, p.y);
    }
    static void SendKey(KeyCode code, bool down, unsigned state) {
        XEvent e{};
        e.xkey.type = down ? KeyPress : KeyRelease;
        // An X key event carries a key code. The presenter turns it back into a symbol with
        // `state`, so Shift must be in the state, not just pressed before.
        e.xkey.keycode = code;
        e.xkey.state = state;
        e.xkey.same_screen = True;
        Send(e, down ? KeyPressMask : KeyReleaseMask);
    }
    // A key as a person presses it, with Shift held around it when asked.
    static void Key(KeySym ks, bool shift = false) {
        KeyCode shiftKey = XKeysymToKeycode(display_, XK_Shift_L);
        // X gives the modifiers as they were before the event: Shift's own press has state 0 and
        // its release has ShiftMask.
        if (shift) SendKey(shiftKey, true, 0);
        KeyCode code = XKeysymToKeycode(display_, ks);
        SendKey(code, true, shift ? ShiftMask : 0);
        SendKey(code, false, shift ? ShiftMask : 0);
        if (shift) SendKey(shiftKey, false, ShiftMask);
        XSync(display_, False);
    }
    // Text typed key by key; characters that sit on a shifted key get Shift.
    static void Type(const std::string& text) {
        for (char c : text) {
            // For Latin-1 characters the keysym equals the character code.
            KeySym ks = static_cast<KeySym>(static_cast<unsigned char>(c));
            KeyCode code = XKeysymToKeycode(display_, ks);
            // If the key's unshifted symbol is another one, Shift is needed: 'H' sits on the key
            // that gives 'h', and '!' on the one that gives '1'. In "Hello" only the H is shifted.
            Key(ks, XkbKeycodeToKeysym(display_, code, 0, 0) != ks);
        }
    }
    // The X window's pixel at a point of the virtual screen, as a COLORREF.
    static COLORREF Pixel(int x, int y) {
        XSync(display_, False);
        XImage* img = XGetImage(display_, standin::PresenterWindow(), x, y, 1, 1, AllPlanes, ZPixmap);
        // CLR_INVALID equals no RGB value, so a failed read fails an equality check.
        if (!img) return CLR_INVALID;
        unsigned long p = XGetPixel(img, 0, 0);
        XDestroyImage(img);
        // The X pixel has red in its third byte, a COLORREF in its lowest, so the parts are
        // reordered.
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    static COLORREF PixelIn(HWND w, int x, int y) {
        POINT p{x, y};
        ClientToScreen(w, &p);
        return Pixel(p.x, p.y);
    }
    // How many pixels of a window's client rectangle show `color`.
    static int Count(HWND w, RECT r, COLORREF color) {
        POINT tl{r.left, r.top};
        ClientToScreen(w, &tl);
        XSync(display_, False);
        // One request fetches the whole rectangle; asking pixel by pixel would be a round trip for
        // each.
        XImage* img = XGetImage(display_, standin::PresenterWindow(), tl.x, tl.y,
                                static_cast<unsigned>(r.right - r.left),
                                static_cast<unsigned>(r.bottom - r.top), AllPlanes, ZPixmap);
        if (!img) return 0;
        int n = 0;
        for (int y = 0; y < r.bottom - r.top; ++y)
            for (int x = 0; x < r.right - r.left; ++x) {
                unsigned long p = XGetPixel(img, x, y);
                // The comparison adds 1 for a match.
                n += RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) == color;
            }
        XDestroyImage(img);
        return n;
    }
    // Matches the whole WPARAM: for WM_COMMAND that is id and code together, for WM_NOTIFY the
    // code ParentProc stored.
    static bool Heard(UINT msg, WPARAM what) {
        for (auto& h : g_heard)
            if (h.first == msg && h.second == what) return true;
        return false;
    }

    HWND parent = nullptr;
    static suite_test::XServer* server_;
    static Display* display_;
};

suite_test::XServer* OnScreen::server_ = nullptr;
Display* OnScreen::display_ = nullptr;

TEST_F(OnScreen, ListBox) {
    HWND lb = Make("ListBox", WS_BORDER | LBS_NOTIFY, {20, 20, 200, 140}, 10);
    for (const char* s : {"alpha", "beta", "gamma"})
        SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    RECT r;
    SendMessageA(lb, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    ClickIn(lb, r.left + 60, (r.top + r.bottom) / 2);
    Settle();
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 1);
    EXPECT_TRUE(Heard(WM_COMMAND, MAKEWPARAM(10, LBN_SELCHANGE)));
    // Near the right edge, clear of the short text, so the pixel is the row's background.
    EXPECT_EQ(PixelIn(lb, r.right - 4, r.top + 1), GetSysColor(COLOR_HIGHLIGHT));
    Key(XK_Down);
    Settle();
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 2);
    // The same spot again: the highlight must have left this row when the selection moved on.
    EXPECT_EQ(PixelIn(lb, r.right - 4, r.top + 1), GetSysColor(COLOR_WINDOW));
}

TEST_F(OnScreen, ComboBox) {
    // The height of 140 covers the list that drops down, not just the field.
    HWND cb = Make("ComboBox", CBS_DROPDOWNLIST | WS_VSCROLL, {20, 20, 200, 160}, 11);
    for (const char* s : {"one", "two", "three"})
        SendMessageA(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    RECT field;
    GetClientRect(cb, &field);
    // Six pixels from the right edge is on the arrow.
    ClickIn(cb, field.right - 6, field.bottom / 2);
    Settle();
    ASSERT_TRUE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
    RECT dropped;
    SendMessageA(cb, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    EXPECT_EQ(Pixel(dropped.left + 100, dropped.bottom - 6), GetSysColor(COLOR_WINDOW)) << "the list shows";
    // The third item, a row's height below the second.
    int row = static_cast<int>(SendMessageA(cb, CB_GETITEMHEIGHT, 0, 0));
    // The list starts under the field, with 1 for its border. Two and a half rows down is the
    // middle of the third: with a row of 16 that is 40 pixels into the list.
    POINT at{40, field.bottom + 1 + row * 2 + row / 2};
    ClientToScreen(cb, &at);
    ClickAt(at.x, at.y);
    Settle();
    EXPECT_FALSE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 2);
    EXPECT_TRUE(Heard(WM_COMMAND, MAKEWPARAM(11, CBN_SELENDOK)));
    // The point that showed the open list now shows the parent's background.
    EXPECT_EQ(Pixel(dropped.left + 100, dropped.bottom - 6), GetSysColor(COLOR_3DFACE)) << "the list went";
    EXPECT_EQ(PixelIn(cb, field.right / 2, field.bottom / 2), GetSysColor(COLOR_HIGHLIGHT))
        << "the field has the focus";
}

TEST_F(OnScreen, Edit) {
    HWND e = Make("Edit", WS_BORDER | ES_AUTOHSCROLL, {20, 20, 300, 46}, 12);
    // Gives the edit the focus; typed keys would go elsewhere without it.
    ClickIn(e, 5, 10);
    Type("Hello");
    // The caret stands after the last letter, so Shift+Home selects back to the start.
    Key(XK_Home, true);
    Settle();
    char buf[32] = {};
    GetWindowTextA(e, buf, sizeof buf);
    EXPECT_STREQ(buf, "Hello");
    RECT client;
    GetClientRect(e, &client);
    // A lower bound, so the check does not hang on the exact shape of the font.
    EXPECT_GT(Count(e, client, GetSysColor(COLOR_HIGHLIGHT)), 50) << "the whole text is selected";
    // End without Shift drops the selection; otherwise "!" would replace the text instead of
    // following it.
    Key(XK_End);
    Type("!");
    Settle();
    GetWindowTextA(e, buf, sizeof buf);
    EXPECT_STREQ(buf, "Hello!");
    EXPECT_EQ(Count(e, client, GetSysColor(COLOR_HIGHLIGHT)), 0);
    EXPECT_GT(Count(e, client, GetSysColor(COLOR_WINDOWTEXT)), 20);
}

TEST_F(OnScreen, ScrollBar) {
    HWND bar = Make("ScrollBar", SBS_VERT, {20, 20, 36, 220}, 13);
    SetScrollRange(bar, SB_CTL, 0, 10, TRUE);
    Settle();
    // The bar is 16 by 200, and y = 195 falls on the arrow at its lower end.
    ClickIn(bar, 8, 195);
    Settle();
    EXPECT_TRUE(Heard(WM_VSCROLL, SB_LINEDOWN));
    EXPECT_TRUE(Heard(WM_VSCROLL, SB_ENDSCROLL));
    SetScrollPos(bar, SB_CTL, 10, TRUE);
    Settle();
    // Just under the upper arrow, where the thumb sits at position 0.
    EXPECT_EQ(PixelIn(bar, 8, 30), GetSysColor(COLOR_SCROLLBAR)) << "the thumb left the top";
    // 178, six pixels above the lower arrow: the thumb at position 10, the end of the range.
    EXPECT_EQ(PixelIn(bar, 8, 200 - 16 - 6), GetSysColor(COLOR_3DFACE)) << "and sits at the bottom";
}

TEST_F(OnScreen, UpDownAndTab) {
    // Made before the edit on purpose: UDS_AUTOBUDDY takes the window that comes just before the
    // up-down, which has to be the edit.
    HWND tab = Make(WC_TABCONTROLA, 0, {20, 80, 320, 240}, 14);
    for (const char* t : {"First", "Second"}) {
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<char*>(t);
        // Index 9 is past the end, so the tabs are appended in turn: First is 0 and Second is 1.
        SendMessageA(tab, TCM_INSERTITEMA, 9, reinterpret_cast<LPARAM>(&item));
    }
    HWND buddy = Make("Edit", WS_BORDER, {20, 20, 80, 44}, 15, "5");
    HWND ud = Make(UPDOWN_CLASSA, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, {0, 0, 16, 24}, 16);
    // The low word is the upper limit and the high word the lower one, so the range is 0 to 100.
    SendMessageA(ud, UDM_SETRANGE, 0, MAKELONG(100, 0));
    SendMessageA(ud, UDM_SETPOS, 0, MAKELONG(5, 0));
    Settle();
    // The upper half is the up arrow, which takes 5 to 6; UDS_SETBUDDYINT writes the number into
    // the edit.
    ClickIn(ud, 8, 3);
    Settle();
    char buf[16] = {};
    GetWindowTextA(buddy, buf, sizeof buf);
    EXPECT_STREQ(buf, "6");
    RECT second;
    SendMessageA(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
    ClickIn(tab, second.left + 8, second.top + 6);
    Settle();
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_TRUE(Heard(WM_NOTIFY, TCN_SELCHANGE));
    // The chosen tab rises over the frame line that runs under the others.
    RECT first;
    SendMessageA(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    EXPECT_NE(PixelIn(tab, first.left + 10, second.bottom), PixelIn(tab, second.left + 10, second.bottom));
}

TEST_F(OnScreen, TreeView) {
    HWND tree = Make(WC_TREEVIEWA, WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT,
                     {20, 20, 260, 200}, 17);
    TVINSERTSTRUCTA ins{};
    ins.hParent = TVI_ROOT;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = const_cast<char*>("Root");
    auto root =
        reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
    ins.hParent = root;
    ins.item.pszText = const_cast<char*>("Leaf");
    auto leaf =
        reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
    Settle();
    RECT r{};
    // TVM_GETITEMRECT expects the item's handle in the first bytes of the RECT that it then fills.
    std::memcpy(&r, &root, sizeof root);
    // TRUE asks for the label alone, so its left edge is a base from which to find the button.
    SendMessageA(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r));
    ClickIn(tree, r.left - 10, (r.top + r.bottom) / 2); // the button
    Settle();
    // The leaf is the next visible item only if the click opened the root.
    EXPECT_EQ(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, reinterpret_cast<LPARAM>(root)),
              reinterpret_cast<LRESULT>(leaf));
    RECT lr{};
    std::memcpy(&lr, &leaf, sizeof leaf);
    SendMessageA(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&lr));
    ClickIn(tree, lr.left + 4, (lr.top + lr.bottom) / 2);
    Settle();
    EXPECT_EQ(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0), reinterpret_cast<LRESULT>(leaf));
    // A corner of the label's box, away from the letters, so it shows the selection's background.
    EXPECT_EQ(PixelIn(tree, lr.right - 2, lr.top + 1), GetSysColor(COLOR_HIGHLIGHT));
}

TEST_F(OnScreen, ToolbarStatusBarAndToolTip) {
    // The empty rectangle leaves the size to the toolbar, so the button's place is asked for
    // below.
    HWND tb = Make(TOOLBARCLASSNAMEA, TBSTYLE_TOOLTIPS, {0, 0, 0, 0}, 18);
    TBBUTTON b[] = {{0, 201, TBSTATE_ENABLED, TBSTYLE_CHECK, {}, 0, 0}};
    SendMessageA(tb, TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(b));
    HWND sb = CreateStatusWindowA(WS_CHILD | WS_VISIBLE, "Ready", parent, 19);
    Settle();
    RECT br;
    SendMessageA(tb, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&br));
    ClickIn(tb, (br.left + br.right) / 2, (br.top + br.bottom) / 2);
    Settle();
    // The low word is the button's command, 201; the high word, the notification code, is 0.
    EXPECT_TRUE(Heard(WM_COMMAND, MAKEWPARAM(201, 0)));
    // A TBSTYLE_CHECK button stays down after the click.
    EXPECT_TRUE(SendMessageA(tb, TB_ISBUTTONCHECKED, 201, 0));
    EXPECT_EQ(PixelIn(tb, br.left + 4, br.top + 4), GetSysColor(COLOR_3DHILIGHT))
        << "a checked button looks pressed";
    RECT part;
    SendMessageA(sb, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&part));
    EXPECT_GT(Count(sb, part, GetSysColor(COLOR_BTNTEXT)), 10) << "the status text shows";
}

TEST_F(OnScreen, PropertySheetPages) {
    static const char* kTitles[] = {"General", "Details"};
    // The pages point into these templates, and the second page may be built only when its tab is
    // chosen, so the writers must live as long as the sheet. Holding them by pointer keeps them in
    // place while the vector grows.
    std::vector<std::unique_ptr<standin::DialogTemplateWriter>> writers;
    PROPSHEETPAGEA pages[2] = {};
    for (int i = 0; i < 2; ++i) {
        auto w =
            std::make_unique<standin::DialogTemplateWriter>(WS_CHILD | DS_CONTROL, kTitles[i], 0, 0, 160, 80);
        // Both pages use id 100 with different text, so the text tells which page is current.
        w->Item("Edit", i ? "details" : "general", 100, WS_BORDER | WS_TABSTOP, 8, 8, 100, 14);
        pages[i].dwSize = sizeof(PROPSHEETPAGEA);
        pages[i].dwFlags = PSP_DLGINDIRECT | PSP_USETITLE;
        pages[i].pResource = w->Get();
        pages[i].pszTitle = kTitles[i];
        pages[i].pfnDlgProc = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; };
        writers.push_back(std::move(w));
    }
    PROPSHEETHEADERA h{};
    h.dwSize = sizeof h;
    // A modeless sheet returns its window at once; a modal one would run its own loop and the test
    // could not click.
    h.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS;
    h.hwndParent = parent;
    h.pszCaption = "Sheet";
    h.nPages = 2;
    h.ppsp = pages;
    auto sheet = reinterpret_cast<HWND>(PropertySheetA(&h));
    ASSERT_TRUE(IsWindow(sheet));
    Settle();
    HWND tab = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
    RECT second;
    SendMessageA(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
    ClickIn(tab, second.left + 8, second.top + 6);
    Settle();
    HWND page = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    char text[32] = {};
    GetDlgItemTextA(page, 100, text, sizeof text);
    EXPECT_STREQ(text, "details");
    RECT er;
    GetClientRect(GetDlgItem(page, 100), &er);
    // The text check above would pass for a hidden page too; this one looks at the pixels.
    EXPECT_GT(Count(GetDlgItem(page, 100), er, GetSysColor(COLOR_WINDOWTEXT)), 10) << "the second page shows";
    DestroyWindow(sheet);
}

TEST_F(OnScreen, OpenDialog) {
    std::string folder = standin::HostPath("C:\\screen");
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // dialog lists it.
    std::ofstream(folder + "/picked.txt") << "x";
    char file[MAX_PATH] = {};
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = parent;
    // Pairs of name and pattern; the literal's own ending zero closes the list.
    ofn.lpstrFilter = "Text\0*.txt\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = "C:\\screen";
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    bool listed = false;
    int rounds = 0;
    // A person double-clicks the file in the list.
    standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        // The responder may be called again while the dialog is up; the work is done the first
        // time only.
        if (++rounds > 1) return std::nullopt;
        HWND list = GetDlgItem(d.dialog, lst1);
        // Lets the dialog paint before its pixels are counted.
        Settle();
        RECT r;
        SendMessageA(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
        listed = Count(list, r, GetSysColor(COLOR_WINDOWTEXT)) > 5;
        ClickIn(list, r.left + 10, (r.top + r.bottom) / 2);
        // Two clicks at one point with no pause make a double click. They are only queued here and
        // handled after the responder returns, so the dialog does not close underneath it.
        ClickIn(list, r.left + 10, (r.top + r.bottom) / 2);
        return std::nullopt;
    });
    // Returns when the dialog ends, which here comes from the double click.
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_TRUE(listed);
    EXPECT_STREQ(file, "C:\\screen\\picked.txt");
}

TEST_F(OnScreen, ColorDialog) {
    CHOOSECOLORA cc{};
    // The dialog works on 16 custom colours, so the array must have that many.
    COLORREF custom[16] = {};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = parent;
    cc.lpCustColors = custom;
    cc.Flags = CC_FULLOPEN;
    COLORREF shown = CLR_INVALID;
    int rounds = 0;
    // A person clicks the first basic colour, sees it as the current one, and presses OK.
    standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        if (++rounds > 1) return std::nullopt;
        Settle();
        HWND basic = GetDlgItem(d.dialog, COLOR_BOX1);
        RECT r;
        GetClientRect(basic, &r);
        // The basic colours stand in 8 columns and 6 rows, so a sixteenth of the width and a
        // twelfth of the height is the middle of the first cell: (10, 10) in a box of 160 by 120.
        ClickIn(basic, r.right / 16, r.bottom / 12);
        Settle();
        HWND current = GetDlgItem(d.dialog, COLOR_CURRENT);
        GetClientRect(current, &r);
        // Read before OK is clicked, while the dialog is still there.
        shown = PixelIn(current, r.right / 2, r.bottom / 2);
        HWND ok = GetDlgItem(d.dialog, IDOK);
        GetClientRect(ok, &r);
        ClickIn(ok, r.right / 2, r.bottom / 2);
        return std::nullopt;
    });
    ASSERT_TRUE(ChooseColorA(&cc));
    // The screen and the returned value are checked apart, so a colour that is chosen but not
    // drawn fails as well.
    EXPECT_EQ(shown, RGB(255, 128, 128));
    EXPECT_EQ(cc.rgbResult, RGB(255, 128, 128));
}

} // namespace
