// The tick clock: the monotonic wall clock, or a manual one that tests advance by hand.
#include "win32/standin.h"

#include <chrono>

namespace standin {
namespace {
bool g_manual = false;
uint32_t g_manualTicks = 0;

uint32_t WallTicks() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace

void SetManualClock(bool manual, uint32_t startTicks) {
    g_manual = manual;
    g_manualTicks = startTicks;
}
bool ManualClock() {
    return g_manual;
}
void AdvanceClock(uint32_t milliseconds) {
    g_manualTicks += milliseconds;
}
uint32_t TickCount() {
    return g_manual ? g_manualTicks : WallTicks();
}

timespec WallTime() {
    constexpr time_t kManualEpoch = 946684800; // 2000-01-01 00:00:00 UTC
    timespec now{};
    if (g_manual) {
        now.tv_sec = kManualEpoch + g_manualTicks / 1000;
        now.tv_nsec = static_cast<long>(g_manualTicks % 1000) * 1000000L;
    } else {
        ::clock_gettime(CLOCK_REALTIME, &now);
    }
    return now;
}

} // namespace standin
