// Windows as objects: message maps with base classes, commands and update passes, the handle
// maps, subclassing, self-deleting windows, and the application's loop and settings.
#include "classlib/app.h"
#include "classlib/menu.h"

#include "win32/kernel.h"
#include "win32/profile.h"
#include "win32/registry.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Handlers and filters append here as they run, so comparing the whole vector checks the order of
// calls as well as their number. The tests share it.
std::vector<std::string> g_log;
// The system picks this number at run time, so it cannot be a constant like WM_USER + 5, and the
// message map refers to the variable instead.
UINT g_pingMessage = RegisterWindowMessageA("classlib test ping");

class BaseWnd : public CWnd {
  public:
    int m_created = 0;
    CWnd* m_createdAs = nullptr;
    // Looks its own handle up while WM_CREATE is still being handled, which lets the test see
    // whether the permanent map already knew the object by then. The base result is passed on
    // because -1 would make creation fail.
    int OnCreate(LPCREATESTRUCTA cs) {
        m_createdAs = CWnd::FromHandlePermanent(m_hWnd);
        m_created = 1;
        return CWnd::OnCreate(cs);
    }
    void OnSize(UINT, int cx, int cy) {
        g_log.push_back("base size " + std::to_string(cx) + "x" + std::to_string(cy));
    }
    void OnEdit() { g_log.push_back("base edit"); }
    void OnCopy() { g_log.push_back("base copy"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(BaseWnd, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_COMMAND(100, &BaseWnd::OnEdit)
ON_COMMAND(101, &BaseWnd::OnCopy)
END_MESSAGE_MAP()

class DerivedWnd : public BaseWnd {
  public:
    // Logs before calling the base, so one resize leaves "derived size" followed by a "base size"
    // entry.
    void OnSize(UINT type, int cx, int cy) {
        g_log.push_back("derived size");
        BaseWnd::OnSize(type, cx, cy);
    }
    void OnEditMine() { g_log.push_back("derived edit"); }
    void OnRange(UINT id) { g_log.push_back("range " + std::to_string(id)); }
    // Gives each id a different outcome: 200 stays enabled and unchecked, 201 is disabled, 202 is
    // checked and 203 gets a new label.
    void OnUpdateRange(CCmdUI* ui) {
        ui->Enable(ui->m_nID != 201);
        ui->SetCheck(ui->m_nID == 202);
        if (ui->m_nID == 203) ui->SetText("Renamed");
    }
    LRESULT OnUser(WPARAM w, LPARAM l) { return static_cast<LRESULT>(w + l); }
    LRESULT OnPing(WPARAM w, LPARAM) { return static_cast<LRESULT>(w * 2); }
    void OnClicked() { g_log.push_back("clicked"); }
    DECLARE_MESSAGE_MAP()
};
// Command 100 has an entry here and in BaseWnd, and this one must win. Command 101 is only in the
// base map, so reaching it proves that the search goes on there.
BEGIN_MESSAGE_MAP(DerivedWnd, BaseWnd)
ON_WM_SIZE()
ON_COMMAND(100, &DerivedWnd::OnEditMine)
ON_COMMAND_RANGE(200, 203, &DerivedWnd::OnRange)
ON_UPDATE_COMMAND_UI_RANGE(200, 203, &DerivedWnd::OnUpdateRange)
ON_MESSAGE(WM_USER + 5, &DerivedWnd::OnUser)
ON_REGISTERED_MESSAGE(g_pingMessage, &DerivedWnd::OnPing)
ON_BN_CLICKED(7, &DerivedWnd::OnClicked)
END_MESSAGE_MAP()

class ClasslibWindows : public ::testing::Test {
  protected:
    void SetUp() override { g_log.clear(); }
};

TEST_F(ClasslibWindows, MessageMapsLookInTheClassThenItsBases) {
    DerivedWnd w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, "test", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr));
    EXPECT_EQ(w.m_created, 1);
    EXPECT_EQ(w.m_createdAs, &w) << "the object is attached before WM_CREATE";
    EXPECT_EQ(CWnd::FromHandle(w.m_hWnd), &w);
    // Drops whatever creation logged, so that entry 0 below belongs to MoveWindow.
    g_log.clear();
    w.MoveWindow(0, 0, 300, 150);
    // An ASSERT, since the next lines index the vector and must not run on a shorter one.
    ASSERT_GE(g_log.size(), 2u);
    EXPECT_EQ(g_log[0], "derived size");
    // Compares only the start of the entry: WM_SIZE carries the client size, which is smaller than
    // 300x150 by the caption and borders.
    EXPECT_EQ(g_log[1].rfind("base size", 0), 0u);

    g_log.clear();
    w.SendMessage(WM_COMMAND, 100);
    w.SendMessage(WM_COMMAND, 101);
    w.SendMessage(WM_COMMAND, 202);
    w.SendMessage(WM_COMMAND, MAKEWPARAM(100, 1)); // an accelerator
    // For a control notification the low word is the control id, the high word the code and lParam
    // the control's handle; the window's own handle serves here. The double click has no entry, so
    // six messages leave five log lines.
    w.SendMessage(WM_COMMAND, MAKEWPARAM(7, BN_CLICKED), reinterpret_cast<LPARAM>(w.m_hWnd));
    w.SendMessage(WM_COMMAND, MAKEWPARAM(7, BN_DOUBLECLICKED), reinterpret_cast<LPARAM>(w.m_hWnd));
    EXPECT_EQ(g_log, (std::vector<std::string>{"derived edit", "base copy", "range 202", "derived edit",
                                               "clicked"}));
    EXPECT_FALSE(w.OnCmdMsg(999, CN_COMMAND, nullptr, nullptr));
    // With an info structure OnCmdMsg fills in the target instead of calling the handler. The
    // target is the derived object although the entry for 101 sits in BaseWnd's map.
    AFX_CMDHANDLERINFO info{nullptr};
    EXPECT_TRUE(w.OnCmdMsg(101, CN_COMMAND, nullptr, &info));
    EXPECT_EQ(info.pTarget, &w);
    EXPECT_EQ(g_log.size(), 5u) << "asking for the handler does not run it";

    EXPECT_EQ(w.SendMessage(WM_USER + 5, 3, 4), 7);
    EXPECT_EQ(w.SendMessage(g_pingMessage, 21), 42);
    w.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("plain"));
    CString text;
    w.GetWindowText(text);
    EXPECT_STREQ(text, "plain") << "messages without an entry get the default handling";
    EXPECT_TRUE(w.DestroyWindow());
    EXPECT_EQ(w.m_hWnd, nullptr);
}

TEST_F(ClasslibWindows, UpdatePassesSetMenuItems) {
    DerivedWnd w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, "menu", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr));
    CMenu popup;
    ASSERT_TRUE(popup.CreatePopupMenu());
    // 200 to 203 have an update handler, 101 has only a command handler, and 300 has neither. That
    // covers the three ways an item's enabled state is decided.
    for (UINT id : {200u, 201u, 202u, 203u, 101u, 300u})
        popup.AppendMenu(MF_STRING, id, "item");
    popup.AppendMenu(MF_SEPARATOR);
    CCmdUI ui;
    ui.m_pMenu = &popup;
    ui.m_nIndexMax = static_cast<UINT>(popup.GetMenuItemCount());
    // Walks by position, not by id, as an update pass over a menu does: six items and the
    // separator make positions 0 to 6. The TRUE given to DoUpdate asks for items without a handler
    // to be disabled.
    for (ui.m_nIndex = 0; ui.m_nIndex < ui.m_nIndexMax; ++ui.m_nIndex) {
        ui.m_nID = popup.GetMenuItemID(static_cast<int>(ui.m_nIndex));
        ui.DoUpdate(&w, TRUE);
    }
    struct {
        UINT id;
        bool enabled, checked;
    } cases[] = {
        {200, true, false}, {201, false, false}, {202, true, true},
        {203, true, false}, {101, true, false},  {300, false, false}, // no handler at all: disabled
    };
    for (auto& c : cases) {
        UINT state = popup.GetMenuState(c.id, MF_BYCOMMAND);
        EXPECT_EQ((state & MF_GRAYED) == 0, c.enabled) << c.id;
        EXPECT_EQ((state & MF_CHECKED) != 0, c.checked) << c.id;
    }
    CString label;
    popup.GetMenuString(203, label, MF_BYCOMMAND);
    EXPECT_STREQ(label, "Renamed");
}

// Must be created with new, because PostNcDestroy, the last call for a destroyed window, deletes
// the object. The counter is static so that it can be read after the object is gone.
class SelfDeleting : public CWnd {
  public:
    static int deleted;
    ~SelfDeleting() override { ++deleted; }
    void PostNcDestroy() override { delete this; }
};
int SelfDeleting::deleted = 0;

class KeyFilter : public CWnd {
  public:
    std::string typed;
    // Records each character first and then lets Default pass the current message to the edit's
    // own procedure. Skipping Default is what swallows the x.
    void OnChar(UINT ch, UINT, UINT) {
        typed += static_cast<char>(ch);
        if (ch != 'x') Default(); // the edit never sees an x
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(KeyFilter, CWnd)
ON_WM_CHAR()
END_MESSAGE_MAP()

TEST_F(ClasslibWindows, HandleMapsSubclassingAndSelfDeletion) {
    HWND plain =
        CreateWindowExA(0, "STATIC", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    CWnd* temp = CWnd::FromHandle(plain);
    EXPECT_EQ(CWnd::FromHandle(plain), temp) << "one temporary object per handle";
    EXPECT_EQ(CWnd::FromHandlePermanent(plain), nullptr);
    EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
    // The pointer in temp must not be used after this call; only the handle is still good.
    CWnd::DeleteTempMap();
    EXPECT_TRUE(IsWindow(plain)) << "dropping the temporary object leaves the window";
    DestroyWindow(plain);

    auto* self = new SelfDeleting;
    SelfDeleting::deleted = 0;
    ASSERT_TRUE(self->CreateEx(0, nullptr, "gone", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    // The handle is copied out first, since DestroyWindow deletes the object and self then
    // dangles.
    HWND h = self->m_hWnd;
    DestroyWindow(h);
    EXPECT_EQ(SelfDeleting::deleted, 1);
    EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);

    HWND edit = CreateWindowExA(0, "EDIT", "", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
    {
        // The inner scope ends the filter's life before the last check, so its destructor runs
        // while the edit still exists.
        KeyFilter filter;
        ASSERT_TRUE(filter.SubclassWindow(edit));
        // Sends a, x and b: the filter records all three, but the edit's text becomes "ab".
        for (char c : std::string("axb"))
            filter.SendMessage(WM_CHAR, static_cast<WPARAM>(c), 1);
        CString text;
        filter.GetWindowText(text);
        EXPECT_EQ(filter.typed, "axb");
        EXPECT_STREQ(text, "ab");
        EXPECT_EQ(filter.UnsubclassWindow(), edit);
        SendMessageA(edit, WM_CHAR, 'x', 1);
        EXPECT_EQ(filter.typed, "axb") << "unsubclassed: the object hears nothing more";
    }
    EXPECT_TRUE(IsWindow(edit)) << "a detached object does not destroy the window";
    DestroyWindow(edit);
}

class LoopApp : public CWinApp {
  public:
    LoopApp() : CWinApp("LoopApp") {}
    std::vector<LONG> idles;
    // The first dry queue gives count 0 and the next call count 1, where the quit message is
    // posted. Its code 9 is what Run returns.
    BOOL OnIdle(LONG count) override {
        idles.push_back(count);
        if (count == 1) PostQuitMessage(9); // the queue ran dry: done
        return CWinApp::OnIdle(count);
    }
};

class Filtering : public CWnd {
  public:
    // Returning TRUE means the message is used up, so WM_USER + 1 is neither offered to the next
    // filter nor dispatched.
    BOOL PreTranslateMessage(MSG* msg) override {
        g_log.push_back("filter " + std::to_string(msg->message - WM_USER));
        return msg->message == WM_USER + 1;
    }
    // Serves two messages but receives only their parameters, so it asks GetCurrentMessage which
    // one it is.
    LRESULT OnUser(WPARAM, LPARAM) {
        g_log.push_back("handled " + std::to_string(GetCurrentMessage()->message - WM_USER));
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Filtering, CWnd)
ON_MESSAGE(WM_USER + 1, &Filtering::OnUser)
ON_MESSAGE(WM_USER + 2, &Filtering::OnUser)
END_MESSAGE_MAP()

TEST_F(ClasslibWindows, TheLoopFiltersDispatchesIdlesAndEnds) {
    LoopApp app;
    Filtering main, child;
    ASSERT_TRUE(main.CreateEx(0, nullptr, "main", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr));
    ASSERT_TRUE(child.Create(nullptr, "child", WS_VISIBLE, CRect(0, 0, 10, 10), &main, 5));
    app.m_pMainWnd = &main;
    // Message 1 stops at the child's filter and logs once. Message 2 passes the child's filter and
    // the main window's, then reaches the child's handler, which makes four entries in all.
    child.PostMessage(WM_USER + 1);
    child.PostMessage(WM_USER + 2);
    EXPECT_EQ(app.Run(), 9);
    // The child's filter, then the main window's, for each message.
    EXPECT_EQ(g_log, (std::vector<std::string>{"filter 1", "filter 2", "filter 2", "handled 2"}));
    EXPECT_EQ(app.idles, (std::vector<LONG>{0, 1})) << "idle only once the queue is empty";
    // The application is declared first and so outlives the window; the pointer is cleared before
    // the window is destroyed.
    app.m_pMainWnd = nullptr;
}

TEST_F(ClasslibWindows, SettingsGoToTheIniFileOrTheRegistry) {
    LoopApp app;
    app.m_pszProfileName = "LOOPTEST.INI";
    EXPECT_TRUE(app.WriteProfileString("Recent", "File1", "C:\\a.txt"));
    // A negative number checks the sign: it is stored as the text "-12" and comes back unsigned,
    // hence the cast when it is read.
    EXPECT_TRUE(app.WriteProfileInt("Window", "Width", -12));
    EXPECT_STREQ(app.GetProfileString("Recent", "File1"), "C:\\a.txt");
    EXPECT_EQ(static_cast<int>(app.GetProfileInt("Window", "Width", 0)), -12);
    char raw[64] = {};
    GetPrivateProfileStringA("Window", "Width", "", raw, sizeof raw, "LOOPTEST.INI");
    EXPECT_STREQ(raw, "-12");

    // From here on the same calls use the registry, and the profile name becomes the application
    // name, which is the last key above the section in the path opened below.
    app.SetRegistryKey("Zelta Tests");
    EXPECT_STREQ(app.m_pszProfileName, "LoopApp");
    EXPECT_STREQ(app.GetProfileString("Recent", "File1", "none"), "none") << "the INI file is not read";
    EXPECT_TRUE(app.WriteProfileString("Recent", "File1", "C:\\b.txt"));
    EXPECT_TRUE(app.WriteProfileInt("Window", "Width", 640));
    EXPECT_STREQ(app.GetProfileString("Recent", "File1"), "C:\\b.txt");
    EXPECT_EQ(app.GetProfileInt("Window", "Width", 0), 640u);
    HKEY key = nullptr;
    // Reads the key without the application object, to show that the number is stored as a
    // REG_DWORD and not as text.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Zelta Tests\\LoopApp\\Window", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD type = 0, value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(key, "Width", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    RegCloseKey(key);
    // A null value removes the entry, so the following read falls back to its default.
    EXPECT_TRUE(app.WriteProfileString("Recent", "File1", nullptr));
    EXPECT_STREQ(app.GetProfileString("Recent", "File1", "gone"), "gone");
}

} // namespace
