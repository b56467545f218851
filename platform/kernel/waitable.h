// Kernel objects that WaitForSingleObject accepts (semaphores, mutexes, events, processes and
// their threads), and the helpers their waits share. Private to the kernel.
#pragma once

#include "detail/handles.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace standin {

enum class WaitOutcome { Acquired, TimedOut, Failed };

struct Waitable : KernelObject {
    // Takes the object when it is signalled, without blocking.
    virtual bool TryAcquire() = 0;
    // Blocks for up to `milliseconds` of real time (0xFFFFFFFF: for ever).
    virtual WaitOutcome AcquireFor(uint32_t milliseconds) = 0;
};

// Waits on `cv` until `ready()` holds or the time is up; true when ready.
template <class Ready>
bool WaitUntilReady(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint32_t milliseconds,
                    Ready ready) {
    if (milliseconds == 0xFFFFFFFFu) {
        cv.wait(lock, ready);
        return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
}

// The calling thread's id, as GetCurrentThreadId gives it.
uint32_t CurrentThreadId();

} // namespace standin
