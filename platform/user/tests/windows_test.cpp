// Classes, creation and destruction, window longs, properties, text and relations.
#include "user_test.h"

#include <cstring>

using namespace usertest;

namespace {

// A procedure of the test's own, so that the address returned by GetClassInfoA can be compared
// with a known one.
LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

// This is a filter for Messages, which keeps the log's order, so the order of this list does not
// matter. Messages outside it, such as painting, cannot upset the comparison.
const std::vector<UINT> kLifeMessages = {
    WM_GETMINMAXINFO,    WM_NCCREATE,          WM_NCCALCSIZE,  WM_CREATE,      WM_SIZE,     WM_MOVE,
    WM_SHOWWINDOW,       WM_WINDOWPOSCHANGING, WM_ACTIVATEAPP, WM_NCACTIVATE,  WM_ACTIVATE, WM_SETFOCUS,
    WM_WINDOWPOSCHANGED, WM_DESTROY,           WM_NCDESTROY,   WM_PARENTNOTIFY};

class Windows : public UserTest {};

TEST_F(Windows, ClassesBelongToTheirModuleAndKeepExtraBytes) {
    // The module values only tell registrations apart: a and b each register the name, while
    // 0x3000 registers nothing and so must not find it below.
    HINSTANCE a = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x1000));
    HINSTANCE b = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x2000));
    WNDCLASSA wc{};
    wc.lpfnWndProc = PlainProc;
    wc.cbClsExtra = 8;
    wc.cbWndExtra = 20;
    wc.hInstance = a;
    wc.lpszClassName = "JRX60_Box";
    ASSERT_NE(RegisterClassA(&wc), 0);
    EXPECT_EQ(RegisterClassA(&wc), 0) << "the same module registers a name once";
    wc.hInstance = b;
    EXPECT_NE(RegisterClassA(&wc), 0) << "another module has a class of its own";

    WNDCLASSA info{};
    ASSERT_TRUE(GetClassInfoA(a, "jrx60_box", &info)) << "names compare without case";
    EXPECT_EQ(info.lpfnWndProc, PlainProc);
    EXPECT_EQ(info.cbWndExtra, 20);
    EXPECT_FALSE(
        GetClassInfoA(reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x3000)), "JRX60_Box", &info));

    HWND w = CreateWindowExA(0, "JRX60_Box", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, a, nullptr);
    ASSERT_NE(w, nullptr);
    // Words and longs at any offset inside the extra bytes, little-endian.
    SetWindowLongA(w, 0, 0x11223344);
    // The long 0x11223344 is stored as the bytes 44 33 22 11, so the word at 0 is 0x3344 and the
    // word at 2 is 0x1122.
    EXPECT_EQ(GetWindowWord(w, 0), 0x3344);
    EXPECT_EQ(GetWindowWord(w, 2), 0x1122);
    // Offset 16 starts the last four of the 20 extra bytes. Only two are written, so reading
    // 0xBEEF as a long also shows that the extra bytes begin as zero.
    SetWindowWord(w, 16, 0xBEEF);
    EXPECT_EQ(GetWindowLongA(w, 16), 0xBEEF);
    // The value needs more than 32 bits, so a store cut to a long would be noticed. It fills bytes
    // 8 to 15, just short of the word at 16.
    SetWindowLongPtrA(w, 8, static_cast<LONG_PTR>(0x1234567890LL));
    EXPECT_EQ(GetWindowLongPtrA(w, 8), static_cast<LONG_PTR>(0x1234567890LL));
    // Zero is also a valid stored value, so the error code is cleared first and then tells a
    // refusal from a real zero. A long at 18 would need bytes 18 to 21, and there are only 20.
    SetLastError(0);
    EXPECT_EQ(GetWindowLongA(w, 18), 0) << "a long past the end";
    EXPECT_EQ(GetLastError(), 1413u);
    // The class has 8 extra bytes, so offset 4 is the last place where a long fits.
    SetClassLongA(w, 4, 77);
    EXPECT_EQ(GetClassLongA(w, 4), 77u);

    // The window was created with module a, so only that registration is held back until the
    // window is destroyed. Both are removed at the end, as a leftover class would make the first
    // registration fail if the test ran again in the same process.
    EXPECT_FALSE(UnregisterClassA("JRX60_Box", a)) << "windows of the class still exist";
    DestroyWindow(w);
    EXPECT_TRUE(UnregisterClassA("JRX60_Box", a));
    EXPECT_TRUE(UnregisterClassA("JRX60_Box", b));
}

TEST_F(Windows, SystemClassesAreThereForEveryModule) {
    WNDCLASSA info{};
    EXPECT_TRUE(GetClassInfoA(nullptr, "BUTTON", &info));
    EXPECT_NE(info.lpfnWndProc, nullptr);
    // Module 0x1000 has no "Static" of its own, so the lookup has to go on to the system classes.
    EXPECT_TRUE(GetClassInfoA(reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x1000)), "Static", &info));
    EXPECT_TRUE(GetClassInfoA(nullptr, "#32770", &info));
}

TEST_F(Windows, CreationAndDestructionSendMessagesInOrder) {
    HWND top = Top();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(Messages(kLifeMessages, top),
              (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE,
                                 WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_ACTIVATEAPP, WM_NCACTIVATE,
                                 WM_ACTIVATE, WM_SETFOCUS, WM_WINDOWPOSCHANGED}));
    HWND child = Child(top, 7, {10, 10, 50, 50});
    HWND grand = Child(child, 8, {1, 1, 5, 5});
    // Creation messages are dropped, so that the log holds only what the destruction sends.
    Log().clear();
    DestroyWindow(top);
    std::vector<std::pair<HWND, UINT>> order;
    for (const Logged& l : Log())
        if (l.msg == WM_DESTROY || l.msg == WM_NCDESTROY) order.push_back({l.hwnd, l.msg});
    // WM_DESTROY runs from the top window down and WM_NCDESTROY from the innermost back up. A
    // parent therefore sees WM_DESTROY while its children still exist, and gets its final message
    // after theirs.
    EXPECT_EQ(order, (std::vector<std::pair<HWND, UINT>>{{top, WM_DESTROY},
                                                         {child, WM_DESTROY},
                                                         {grand, WM_DESTROY},
                                                         {grand, WM_NCDESTROY},
                                                         {child, WM_NCDESTROY},
                                                         {top, WM_NCDESTROY}}));
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(grand));
}

TEST_F(Windows, CreateParamsReachNcCreateAndCreateMinusOneFails) {
    int param = 42;
    int seen = 0;
    SetHook([&](HWND, UINT m, WPARAM, LPARAM l, LRESULT& r) {
        if (m == WM_CREATE) {
            // lpCreateParams holds the address of param, the last argument of CreateWindowExA;
            // reading 42 through it shows that the pointer arrived unchanged.
            auto* cs = reinterpret_cast<CREATESTRUCTA*>(l);
            seen = *static_cast<int*>(cs->lpCreateParams);
            // An answer of -1 to WM_CREATE makes CreateWindowExA destroy the half-made window and
            // return null.
            r = seen == 42 ? -1 : 0;
            return true;
        }
        return false;
    });
    HWND w =
        CreateWindowExA(0, LoggerClass(), "t", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, &param);
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(seen, 42);
    // No handle was returned to filter by, so the whole log is searched. The refused window still
    // gets both destruction messages, which lets a procedure free what it set up earlier.
    EXPECT_EQ(Messages({WM_DESTROY, WM_NCDESTROY}), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(Windows, ChildCreationNotifiesTheParent) {
    HWND top = Top();
    Log().clear();
    HWND child = Child(top, 5, {0, 0, 10, 10});
    // The notice is sent while Child is still running, before its handle is known here. The log is
    // therefore searched afterwards instead of checking in a hook.
    bool found = false;
    for (const Logged& l : Log())
        if (l.hwnd == top && l.msg == WM_PARENTNOTIFY) {
            EXPECT_EQ(LOWORD(l.wParam), WM_CREATE);
            EXPECT_EQ(HIWORD(l.wParam), 5);
            EXPECT_EQ(reinterpret_cast<HWND>(l.lParam), child);
            found = true;
        }
    EXPECT_TRUE(found);
}

TEST_F(Windows, LongsTextAndProperties) {
    HWND top = Top("Caption");
    HWND child = Child(top, 1003, {0, 0, 10, 10});
    EXPECT_EQ(GetWindowLongA(child, GWL_ID), 1003);
    EXPECT_EQ(GetDlgCtrlID(child), 1003);
    EXPECT_EQ(GetWindowLongA(top, GWL_STYLE) & WS_CAPTION, WS_CAPTION);
    // Changing a style through SetWindowLongA sends WM_STYLECHANGING before the change and
    // WM_STYLECHANGED after it.
    SetWindowLongA(top, GWL_EXSTYLE, WS_EX_TOPMOST);
    EXPECT_EQ(Messages({WM_STYLECHANGING, WM_STYLECHANGED}, top),
              (std::vector<UINT>{WM_STYLECHANGING, WM_STYLECHANGED}));
    // The value is wider than 32 bits, so user data cut to a long would fail the comparison.
    SetWindowLongPtrA(top, GWLP_USERDATA, 0x123456789ALL);
    EXPECT_EQ(GetWindowLongPtrA(top, GWLP_USERDATA), 0x123456789ALL);

    // Subclassing: the new procedure sees messages first and passes them on.
    static WNDPROC previous;
    // The new procedure is a lambda turned into a plain function pointer, which cannot capture, so
    // what it uses must be static. The counter is set apart from its declaration because a static
    // is initialised only once, even if the test runs again.
    static int seen;
    seen = 0;
    previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
        child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_USER + 5) ++seen;
            return CallWindowProcA(previous, h, m, w, l);
        })));
    Log().clear();
    SendMessageA(child, WM_USER + 5, 0, 0);
    EXPECT_EQ(seen, 1);
    // The logged message shows that CallWindowProcA reached the Logger procedure behind the new
    // one.
    EXPECT_EQ(Messages({WM_USER + 5}, child), (std::vector<UINT>{WM_USER + 5}));

    char buf[64];
    EXPECT_EQ(GetWindowTextA(top, buf, sizeof buf), 7);
    EXPECT_STREQ(buf, "Caption");
    // The size counts the terminating null, so a buffer of 4 takes three characters, and the
    // return value counts only those.
    EXPECT_EQ(GetWindowTextA(top, buf, 4), 3);
    EXPECT_STREQ(buf, "Cap");
    SetWindowTextA(top, "New");
    EXPECT_EQ(GetWindowTextLengthA(top), 3);

    EXPECT_TRUE(SetPropA(child, "CTRLPROP", reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x55))));
    EXPECT_EQ(GetPropA(child, "ctrlprop"), reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x55)));
    EXPECT_EQ(GetPropA(child, "Other"), nullptr);
    // This property is keyed by an atom instead of a string; below, it is found again by the
    // atom's name.
    SetPropA(child, MAKEINTATOM(GlobalAddAtomA("PercentDone")),
             reinterpret_cast<HANDLE>(static_cast<uintptr_t>(40)));
    std::vector<std::string> names;
    // EnumPropsA returns the callback's last answer, so FALSE comes back from a callback that
    // stops at the first property.
    EXPECT_EQ(EnumPropsA(child, [](HWND, LPCSTR, HANDLE) -> BOOL { return FALSE; }), FALSE)
        << "stops when told";
    EnumPropsExA(
        child,
        [](HWND, LPSTR name, HANDLE, ULONG_PTR l) -> BOOL {
            // An atom arrives as a small number in the pointer, not as the address of a string, so
            // it must be recognised before anything reads it as text.
            reinterpret_cast<std::vector<std::string>*>(l)->push_back(IS_INTRESOURCE(name) ? "#atom" : name);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&names));
    EXPECT_EQ(names, (std::vector<std::string>{"#atom", "CTRLPROP"})) << "newest first";
    EXPECT_EQ(GetPropA(child, "PercentDone"), reinterpret_cast<HANDLE>(static_cast<uintptr_t>(40)))
        << "an atom and its name are the same property";
    EXPECT_EQ(RemovePropA(child, "CTRLPROP"), reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x55)));
    EXPECT_EQ(GetPropA(child, "CTRLPROP"), nullptr);
    EXPECT_EQ(GetClassNameA(child, buf, sizeof buf), 6);
    EXPECT_STREQ(buf, "Logger");
}

TEST_F(Windows, RelationsAndFinding) {
    HWND owner = Top("Owner");
    HWND popup = Top("Popup", WS_POPUP | WS_VISIBLE, {0, 0, 50, 50}, owner);
    HWND a = Child(owner, 1, {0, 0, 10, 10});
    HWND b = Child(owner, 2, {20, 0, 30, 10});
    HWND c = Child(owner, 3, {40, 0, 50, 10});
    EXPECT_EQ(GetWindow(owner, GW_CHILD), a) << "children keep creation order, first on top";
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    EXPECT_EQ(GetWindow(c, GW_HWNDPREV), b);
    EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), nullptr);
    EXPECT_EQ(GetParent(a), owner);
    EXPECT_EQ(GetParent(popup), owner) << "a pop-up's parent is its owner";
    EXPECT_EQ(GetWindow(popup, GW_OWNER), owner);
    EXPECT_EQ(GetParent(owner), nullptr);
    EXPECT_TRUE(IsChild(owner, b));
    // Ownership does not make a window a child: GetParent names the owner of the pop-up, while
    // IsChild follows only the child relation.
    EXPECT_FALSE(IsChild(owner, popup));
    EXPECT_EQ(GetDlgItem(owner, 3), c);
    EXPECT_EQ(FindWindowA("Logger", "Popup"), popup);
    // Without a title the search takes the first window of the class from the top of the z-order.
    // Both top-level windows made here are Loggers, so that is the top window itself.
    EXPECT_EQ(FindWindowA("logger", nullptr), GetTopWindow(nullptr));
    // The search begins after a, and with neither class nor title given the next sibling matches.
    EXPECT_EQ(FindWindowExA(owner, a, nullptr, nullptr), b);
    EXPECT_EQ(GetAncestor(b, GA_ROOT), owner);

    std::vector<HWND> seen;
    EnumChildWindows(
        owner,
        [](HWND h, LPARAM l) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen));
    // The pop-up is absent, since it is owned and not a child; the children come in z-order, which
    // here is the order of creation.
    EXPECT_EQ(seen, (std::vector<HWND>{a, b, c}));

    // Destroying the owner destroys what it owns.
    DestroyWindow(owner);
    EXPECT_FALSE(IsWindow(popup));
}

// A window whose WM_DESTROY destroys another window the destruction has yet to reach: both
// go once, and nothing of the first walk touches the second after it is freed.
TEST_F(Windows, DestroyHandlersMayDestroyWindowsStillToCome) {
    struct Case {
        const char* name;
        bool popups; // owned pop-ups of one owner, else children of one parent
    };
    // Owned windows and children are tied to the root in different ways, so the same scenario runs
    // once for each.
    for (const Case& c : {Case{"owned pop-ups", true}, Case{"children", false}}) {
        SCOPED_TRACE(c.name);
        HWND root = Top();
        HWND first = c.popups ? Top("first", WS_POPUP | WS_VISIBLE, {0, 0, 20, 20}, root)
                              : Child(root, 1, {0, 0, 20, 20});
        HWND second = c.popups ? Top("second", WS_POPUP | WS_VISIBLE, {0, 0, 20, 20}, root)
                               : Child(root, 2, {0, 0, 20, 20});
        HWND third = c.popups ? Top("third", WS_POPUP | WS_VISIBLE, {0, 0, 20, 20}, root)
                              : Child(root, 3, {0, 0, 20, 20});
        // Whichever goes first takes the other two with it.
        SetHook([&](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) {
            // The handler re-enters itself: destroying first destroys second, whose own WM_DESTROY
            // turns to the others again, including first if it still counts as a window.
            // DestroyWindow has to cope with a window whose destruction is already under way.
            if (m == WM_DESTROY && (h == first || h == second || h == third))
                for (HWND other : {first, second, third})
                    if (other != h && IsWindow(other)) DestroyWindow(other);
            return false;
        });
        Log().clear();
        EXPECT_TRUE(DestroyWindow(root));
        // The hook holds references to variables of this loop pass, so it is removed before they
        // go out of scope.
        SetHook(nullptr);
        for (HWND h : {root, first, second, third}) {
            EXPECT_FALSE(IsWindow(h));
            // Exactly one WM_NCDESTROY is wanted for each window: none would mean that it was
            // passed over, two that it was destroyed twice. The log was cleared just before the
            // destruction, so nothing older is counted.
            EXPECT_EQ(Messages({WM_NCDESTROY}, h).size(), 1u);
        }
    }
}

TEST_F(Windows, HandlesFitSixteenBitsAndStaleOnesAreRefused) {
    HWND w = Top();
    uint32_t value = HandleToUlong(w);
    // Masking keeps only the low 16 bits, as when a handle has been stored in a word.
    HWND low = static_cast<HWND>(UlongToHandle(value & 0xFFFF));
    EXPECT_TRUE(IsWindow(low)) << "the low word alone names the window";
    EXPECT_EQ(GetParent(low), nullptr);
    char buf[8];
    // The default title "top" has three characters. Unlike the null parent above, which a failed
    // lookup could also give, this length shows that the short handle reached the window.
    EXPECT_EQ(GetWindowTextA(low, buf, sizeof buf), 3);
    DestroyWindow(w);
    EXPECT_FALSE(IsWindow(w));
    // The short form must go stale together with the full handle, or a stored word would still
    // name a window that is gone.
    EXPECT_FALSE(IsWindow(low));
}

} // namespace
