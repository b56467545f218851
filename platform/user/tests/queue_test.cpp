// The queue: posted against sent, filters, quit, translation to characters, nested sends
// inside a modal loop, timers on the manual clock.
#include "user_test.h"

using namespace usertest;

namespace {

// These tests put messages, keys and timers into one thread's queue and check what comes out and
// in which order. Most create a window and pump first, so that creation messages do not mix with
// the ones under test. Results come from the shared Log(), cleared just before the part that
// counts, or from lists a hook fills. A hook that returns true has answered the message with r;
// one that returns false only watches. Time moves only when a test advances the clock.
class Queue : public UserTest {};

TEST_F(Queue, SentMessagesRunAtOncePostedOnesWaitInOrder) {
    HWND w = Top();
    Log().clear();
    PostMessageA(w, WM_USER + 1, 1, 0);
    PostMessageA(w, WM_USER + 2, 2, 0);
    SendMessageA(w, WM_USER + 3, 3, 0);
    EXPECT_EQ(Messages({WM_USER + 1, WM_USER + 2, WM_USER + 3}), (std::vector<UINT>{WM_USER + 3}));
    standin::PumpMessages();
    // The log was not cleared in between, so the sent message still stands first, ahead of the two
    // posted before it.
    EXPECT_EQ(Messages({WM_USER + 1, WM_USER + 2, WM_USER + 3}),
              (std::vector<UINT>{WM_USER + 3, WM_USER + 1, WM_USER + 2}));
}

TEST_F(Queue, PeekFiltersByRangeAndWindowAndQuitComesAfterPosted) {
    HWND a = Top("a"), b = Top("b");
    standin::PumpMessages();
    PostMessageA(a, WM_USER, 0, 0);
    PostMessageA(b, WM_TIMER + 0x1000, 0, 0);
    PostMessageA(b, WM_KEYDOWN, VK_UP, 0);
    PostQuitMessage(3);
    MSG m;
    // The key range skips the two messages posted earlier. PM_NOREMOVE leaves the key in the
    // queue, so it turns up again below, after WM_USER.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_KEYDOWN);
    // A range of 0, 0 means no range filter. Filtering on b passes over the older WM_USER, which
    // belongs to a.
    ASSERT_TRUE(PeekMessageA(&m, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_TIMER + 0x1000u);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_KEYDOWN);
    // GetMessage returns FALSE for WM_QUIT, with the exit code in wParam. The quit is delivered
    // once, so the peek after it finds nothing.
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE);
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Queue, KeysBecomeCharactersWithShiftAndControl) {
    HWND w = Top();
    standin::PumpMessages();
    SetFocus(w);
    Log().clear();
    standin::PressKey('A');
    standin::PressKey('A', true);
    standin::PressKey('1', true);
    standin::PressKey('C', false, true);
    standin::PressKey(VK_RETURN);
    standin::PumpMessages();
    std::vector<WPARAM> chars;
    for (const Logged& l : Log())
        if (l.msg == WM_CHAR) chars.push_back(l.wParam);
    // The second argument of PressKey is Shift and the third Control. Control with C gives 3, the
    // letter's place in the alphabet.
    EXPECT_EQ(chars, (std::vector<WPARAM>{'a', 'A', '!', 3, '\r'}));
}

TEST_F(Queue, KeyMessagesCarryRepeatScanAndTransitionBits) {
    HWND w = Top();
    standin::PumpMessages();
    SetFocus(w);
    Log().clear();
    standin::InjectKey(VK_DOWN, true);
    standin::InjectKey(VK_DOWN, true); // auto-repeat
    standin::InjectKey(VK_DOWN, false);
    standin::PumpMessages();
    std::vector<LPARAM> lps;
    for (const Logged& l : Log())
        if (l.msg == WM_KEYDOWN || l.msg == WM_KEYUP) lps.push_back(l.lParam);
    ASSERT_EQ(lps.size(), 3u);
    // The low word is the repeat count 1, bits 16 to 23 the scan code, bit 24 the extended flag.
    // Bit 30 then adds 0x40000000 for a key already down, and bit 31 adds 0x80000000 for a
    // release.
    EXPECT_EQ(lps[0], 0x01500001) << "scan 0x50, extended, first press";
    EXPECT_EQ(lps[1], 0x41500001) << "previous state down";
    EXPECT_EQ(lps[2], static_cast<LPARAM>(0xC1500001u)) << "previous down, transition up";
    EXPECT_EQ(GetKeyState(VK_DOWN) & 0x8000, 0);
}

TEST_F(Queue, NestedSendInsideAModalLoopRunsInOrder) {
    HWND w = Top();
    standin::PumpMessages();
    std::vector<std::string> trace;
    SetHook([&](HWND h, UINT m, WPARAM, LPARAM, LRESULT& r) {
        if (m == WM_USER + 10) {
            trace.push_back("modal begins");
            PostMessageA(h, WM_USER + 11, 0, 0);
            MSG msg;
            // The inner loop drains the same queue the test posts to. It breaks only after
            // dispatching, so "posted 12" is traced before "modal ends".
            while (GetMessageA(&msg, nullptr, 0, 0)) {
                DispatchMessageA(&msg);
                if (msg.message == WM_USER + 12) break;
            }
            trace.push_back("modal ends");
            r = 7;
            return true;
        }
        if (m == WM_USER + 11) {
            trace.push_back("posted 11");
            // The send enters this hook again while message 11 is still being handled, and returns
            // its r, 99, before the next line runs.
            LRESULT inner = SendMessageA(h, WM_USER + 13, 0, 0);
            trace.push_back("sent 13 answered " + std::to_string(inner));
            // This has to be posted: GetMessage does not return a sent message, so the loop above
            // would never see the one that ends it.
            PostMessageA(h, WM_USER + 12, 0, 0);
            return true;
        }
        if (m == WM_USER + 13) {
            r = 99;
            return true;
        }
        if (m == WM_USER + 12) {
            trace.push_back("posted 12");
            return true;
        }
        return false;
    });
    EXPECT_EQ(SendMessageA(w, WM_USER + 10, 0, 0), 7);
    EXPECT_EQ(trace, (std::vector<std::string>{"modal begins", "posted 11", "sent 13 answered 99",
                                               "posted 12", "modal ends"}));
}

TEST_F(Queue, TimersFireOnTheManualClockInOrder) {
    HWND w = Top();
    standin::PumpMessages();
    // Static because a lambda passed as a timer procedure cannot capture. It outlives the test,
    // hence the clear.
    static std::vector<UINT_PTR> callbacks;
    callbacks.clear();
    SetTimer(w, 1, 100, nullptr);
    SetTimer(w, 920, 250, nullptr);
    // Without a window the system picks the timer's id, so the returned value is the one to
    // compare and to kill.
    UINT_PTR threadTimer =
        SetTimer(nullptr, 0, 150, [](HWND, UINT, UINT_PTR id, DWORD) { callbacks.push_back(id); });
    ASSERT_NE(threadTimer, 0u);
    Log().clear();
    standin::PumpMessages();
    EXPECT_TRUE(Messages({WM_TIMER}).empty()) << "nothing is due before the clock moves";

    std::vector<WPARAM> fired;
    SetHook([&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT&) {
        if (m == WM_TIMER) fired.push_back(wp);
        return false;
    });
    // Steps of 50 land exactly on every due time of the 100, 150 and 250 periods, so no two
    // periods of one timer merge.
    standin::AdvanceAndPump(300, 50);
    // 100, 200, 300 for timer 1; 250 for 920; the thread timer at 150 and 300.
    EXPECT_EQ(fired, (std::vector<WPARAM>{1, 1, 920, 1}));
    EXPECT_EQ(callbacks, (std::vector<UINT_PTR>{threadTimer, threadTimer}));

    // A long stall gives one message per timer, not one per period.
    fired.clear();
    // One jump passes ten periods of timer 1 and four of timer 920 before anything is pumped.
    standin::AdvanceClock(1000);
    standin::PumpMessages();
    EXPECT_EQ(fired, (std::vector<WPARAM>{1, 920}));
    EXPECT_TRUE(KillTimer(w, 1));
    EXPECT_FALSE(KillTimer(w, 1));
    fired.clear();
    // Only one period of 250 ends within these 300, and timer 1 is gone.
    standin::AdvanceAndPump(300, 100);
    EXPECT_EQ(fired, (std::vector<WPARAM>{920}));
    KillTimer(nullptr, threadTimer);
}

TEST_F(Queue, WaitMessageAsksTheTrackingResponderInsteadOfWaiting) {
    HWND w = Top();
    standin::PumpMessages();
    int asked = 0;
    // Returning true says that the wait is over, which holds because the responder has just queued
    // a message.
    standin::SetTrackingResponder([&] {
        ++asked;
        PostMessageA(w, WM_KEYDOWN, VK_ESCAPE, 0);
        return true;
    });
    EXPECT_TRUE(WaitMessage());
    EXPECT_EQ(asked, 1);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_TRUE(WaitMessage()) << "a queued message needs no waiting";
    EXPECT_EQ(asked, 1);
    // Empties the queue, so that the next WaitMessage has to ask. A responder that returns false
    // makes it fail instead of blocking.
    standin::PumpMessages();
    standin::SetTrackingResponder([] { return false; });
    EXPECT_FALSE(WaitMessage());
    standin::SetTrackingResponder(nullptr);
}

// GetMessage in a loop that follows a held button (a tracker's own) asks the responder too.
TEST_F(Queue, GetMessageAsksTheTrackingResponderInsteadOfWaiting) {
    HWND w = Top();
    standin::PumpMessages();
    int asked = 0;
    standin::SetTrackingResponder([&] {
        ++asked;
        PostMessageA(w, WM_LBUTTONUP, 0, 0);
        return true;
    });
    MSG m;
    EXPECT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_LBUTTONUP));
    EXPECT_EQ(asked, 1);
    // The responder refers to locals of this test, so it is removed before they go out of scope.
    standin::SetTrackingResponder(nullptr);
}

TEST_F(Queue, RegisteredMessagesAreStableByName) {
    UINT a = RegisterWindowMessageA("Pavonex7 Style Updated");
    UINT b = RegisterWindowMessageA("commdlg_help");
    // Registered messages get numbers from 0xC000 up, clear of the WM_USER and WM_APP ranges. The
    // lookup by name ignores case, as the last check shows.
    EXPECT_GE(a, 0xC000u);
    EXPECT_NE(a, b);
    EXPECT_EQ(RegisterWindowMessageA("pavonex7 style updated"), a);
}

} // namespace
