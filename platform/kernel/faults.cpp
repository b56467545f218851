// Failure injection: counters for the nth allocation and file operation (failed, or the
// process killed there), a size cap and a reported free disk space.
#include "win32/standin.h"

#include <atomic>
#include <cctype>
#include <csignal>

namespace standin {
namespace {
std::atomic<unsigned> g_failAllocation{0};
std::atomic<size_t> g_allocationLimit{0};
std::atomic<unsigned> g_failFileOperation{0};
std::atomic<unsigned> g_killFileOperation{0};
std::atomic<uint64_t> g_freeDisk{UINT64_MAX};
// Per drive letter: whether a figure is set, and the figure.
std::atomic<bool> g_driveSet[26]{};
std::atomic<uint64_t> g_driveFree[26]{};

int DriveSlot(char letter) {
    int c = std::tolower(static_cast<unsigned char>(letter));
    return c >= 'a' && c <= 'z' ? c - 'a' : -1;
}

bool CountDown(std::atomic<unsigned>& counter) {
    unsigned n = counter.load();
    if (n == 0) return true;
    counter.store(n - 1);
    return n != 1;
}
} // namespace

void FailAllocation(unsigned nth) {
    g_failAllocation = nth;
}
void SetAllocationLimit(size_t bytes) {
    g_allocationLimit = bytes;
}
void FailFileOperation(unsigned nth) {
    g_failFileOperation = nth;
}
void KillAtFileOperation(unsigned nth) {
    g_killFileOperation = nth;
}
void SetFreeDiskSpace(uint64_t bytes) {
    g_freeDisk = bytes;
}
uint64_t FreeDiskSpaceOverride() {
    return g_freeDisk;
}

void SetDriveFreeSpace(char letter, uint64_t bytes) {
    int slot = DriveSlot(letter);
    if (slot < 0) return;
    g_driveFree[slot] = bytes;
    g_driveSet[slot] = bytes != UINT64_MAX;
}

uint64_t DriveFreeSpaceOverride(char letter) {
    int slot = DriveSlot(letter);
    return slot < 0 || !g_driveSet[slot] ? UINT64_MAX : g_driveFree[slot].load();
}

void ResetFailures() {
    g_failAllocation = 0;
    g_allocationLimit = 0;
    g_failFileOperation = 0;
    g_killFileOperation = 0;
    g_freeDisk = UINT64_MAX;
    for (auto& one : g_driveSet)
        one = false;
}

bool AllocationAllowed(size_t bytes) {
    size_t limit = g_allocationLimit;
    if (limit != 0 && bytes > limit) return false;
    return CountDown(g_failAllocation);
}

bool FileOperationAllowed() {
    if (!CountDown(g_killFileOperation)) ::raise(SIGKILL);
    return CountDown(g_failFileOperation);
}

} // namespace standin
