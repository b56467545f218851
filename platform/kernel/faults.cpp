// Failure injection: counters for the nth allocation and file operation, a size cap and a
// reported free disk space.
#include "win32/standin.h"

#include <atomic>

namespace standin {
namespace {
std::atomic<unsigned> g_failAllocation{0};
std::atomic<size_t> g_allocationLimit{0};
std::atomic<unsigned> g_failFileOperation{0};
std::atomic<uint64_t> g_freeDisk{UINT64_MAX};

bool CountDown(std::atomic<unsigned>& counter) {
    unsigned n = counter.load();
    if (n == 0) return true;
    counter.store(n - 1);
    return n != 1;
}
} // namespace

void FailAllocation(unsigned nth) { g_failAllocation = nth; }
void SetAllocationLimit(size_t bytes) { g_allocationLimit = bytes; }
void FailFileOperation(unsigned nth) { g_failFileOperation = nth; }
void SetFreeDiskSpace(uint64_t bytes) { g_freeDisk = bytes; }
uint64_t FreeDiskSpaceOverride() { return g_freeDisk; }

void ResetFailures() {
    g_failAllocation = 0;
    g_allocationLimit = 0;
    g_failFileOperation = 0;
    g_freeDisk = UINT64_MAX;
}

bool AllocationAllowed(size_t bytes) {
    size_t limit = g_allocationLimit;
    if (limit != 0 && bytes > limit) return false;
    return CountDown(g_failAllocation);
}

bool FileOperationAllowed() { return CountDown(g_failFileOperation); }

} // namespace standin
