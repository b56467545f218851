// Timers on the kernel's tick clock. A due timer gives one WM_TIMER when the queue has nothing
// else, however many periods have passed; the earliest due goes first, then the oldest timer.
// The caret's blink runs on a timer of its own that the program never sees.
#include "wnd.h"

#include "win32/standin.h"

#include <algorithm>

namespace standin::user {
namespace {

// Keeps the process's timers in one list and turns the due ones into WM_TIMER on demand. SetTimer
// and KillTimer edit the list, TakeDueTimer picks the timer to fire and sets its next time, and
// NextTimerDue gives the time of the earliest. The caret's blink shares the list under a flag that
// keeps it out of the program's lookups; when due it calls CaretTick and yields no message.
struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT elapse = 0;
    TIMERPROC proc = nullptr;
    uint32_t due = 0;
    uint64_t seq = 0;
    bool caret = false;
};

std::vector<Timer>& Timers() {
    static auto* v = new std::vector<Timer>;
    return *v;
}
uint64_t g_seq = 0;
UINT_PTR g_nextThreadId = 1;

bool Due(const Timer& t, uint32_t now) {
    // The signed difference survives the tick counter's wrap: due 0xFFFFFFF0 and now 5 differ by
    // 21, so the timer is due, where a plain comparison would say no. This holds while the two lie
    // less than 2^31 ticks apart.
    return static_cast<int32_t>(now - t.due) >= 0;
}

bool Earlier(const Timer& a, const Timer& b) {
    int32_t d = static_cast<int32_t>(a.due - b.due);
    return d != 0 ? d < 0 : a.seq < b.seq;
}

} // namespace

bool TakeDueTimer(HWND filter, MSG& out, bool remove) {
    for (;;) {
        uint32_t now = TickCount();
        Timer* best = nullptr;
        for (Timer& t : Timers()) {
            if (!Due(t, now)) continue;
            if (!t.caret && filter && t.hwnd != filter && !IsChild(filter, t.hwnd)) continue;
            if (!best || Earlier(t, *best)) best = &t;
        }
        if (!best) return false;
        if (best->caret) {
            // The next time is set before CaretTick runs and the list is then scanned afresh, so
            // nothing here uses best after that call.
            best->due = now + best->elapse;
            CaretTick();
            continue;
        }
        out = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), now, Input().cursor};
        // The next period counts from now, not from the missed time: due 100, period 50, taken at
        // 230 gives 280. Without remove the timer stays due.
        if (remove) best->due = now + best->elapse;
        return true;
    }
}

bool NextTimerDue(uint32_t& due) {
    const Timer* best = nullptr;
    for (const Timer& t : Timers())
        if (!best || Earlier(t, *best)) best = &t;
    if (best) due = best->due;
    return best != nullptr;
}

void KillWindowTimers(HWND hwnd) {
    auto& v = Timers();
    v.erase(std::remove_if(v.begin(), v.end(), [&](const Timer& t) { return !t.caret && t.hwnd == hwnd; }),
            v.end());
}

void SetCaretTimer(bool on, UINT elapse) {
    auto& v = Timers();
    v.erase(std::remove_if(v.begin(), v.end(), [](const Timer& t) { return t.caret; }), v.end());
    if (!on) return;
    Timer t;
    t.caret = true;
    t.elapse = elapse;
    t.due = TickCount() + elapse;
    t.seq = ++g_seq;
    v.push_back(t);
}

} // namespace standin::user

using namespace standin;
using namespace standin::user;

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
    if (hWnd && !Get(hWnd)) return 0;
    uElapse = std::clamp<UINT>(uElapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    auto& v = Timers();
    for (Timer& t : v) {
        if (t.caret || t.hwnd != hWnd || t.id != nIDEvent) continue;
        if (!hWnd && !nIDEvent) break;
        t.elapse = uElapse;
        t.proc = lpTimerFunc;
        t.due = TickCount() + uElapse;
        t.seq = ++g_seq;
        return hWnd ? (nIDEvent ? nIDEvent : 1) : nIDEvent;
    }
    Timer t;
    t.hwnd = hWnd;
    t.id = nIDEvent;
    // A new timer without a window gets its id from the counter, whatever id the caller passed;
    // ids still in use are skipped.
    if (!hWnd) {
        auto taken = [&](UINT_PTR id) {
            return std::any_of(v.begin(), v.end(),
                               [&](const Timer& x) { return !x.caret && !x.hwnd && x.id == id; });
        };
        while (taken(g_nextThreadId))
            ++g_nextThreadId;
        t.id = g_nextThreadId++;
    }
    t.elapse = uElapse;
    t.proc = lpTimerFunc;
    t.due = TickCount() + uElapse;
    t.seq = ++g_seq;
    v.push_back(t);
    return hWnd ? (nIDEvent ? nIDEvent : 1) : t.id;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
    auto& v = Timers();
    auto it = std::find_if(v.begin(), v.end(),
                           [&](const Timer& t) { return !t.caret && t.hwnd == hWnd && t.id == uIDEvent; });
    if (it == v.end()) return FALSE;
    v.erase(it);
    return TRUE;
}
