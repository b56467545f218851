// Critical sections, interlocked operations, mutexes and events, and WaitForSingleObject.
// Semaphores are in semaphore.cpp, process handles in process.cpp.
//
// Mutexes and events are objects of this process: a name makes every handle created or opened
// with it in this process share one object. The system runs one thread, but the objects are
// sound with more.
#include "detail/raise.h"
#include "win32/kernel.h"
#include "win32/standin.h"
#include "waitable.h"

#include <map>
#include <memory>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

using namespace standin;

namespace standin {
// The id is fetched by system call once per thread and cached in a thread_local, so the ownership
// checks below are cheap. A Linux thread id is positive, which lets 0 stand for "no owner" in
// critical sections and mutexes.
uint32_t CurrentThreadId() {
    thread_local uint32_t id = static_cast<uint32_t>(::syscall(SYS_gettid));
    return id;
}
} // namespace standin

// --- critical sections -------------------------------------------------------------------------

namespace {
// Null both for a null section and for one whose Lock is null, as after DeleteCriticalSection;
// Enter, TryEnter and Leave then return without locking.
std::recursive_mutex* LockOf(LPCRITICAL_SECTION cs) {
    return cs ? static_cast<std::recursive_mutex*>(cs->Lock) : nullptr;
}
} // namespace

// The section owns the heap-allocated mutex through Lock until DeleteCriticalSection frees it. It
// has to be recursive because a thread may enter a section it already holds.
void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    if (!lpCriticalSection) return;
    lpCriticalSection->Lock = new std::recursive_mutex;
    lpCriticalSection->RecursionCount = 0;
    lpCriticalSection->OwningThread = 0;
    lpCriticalSection->SpinCount = 0;
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount) {
    InitializeCriticalSection(lpCriticalSection);
    // The spin count is only recorded; Enter blocks on the mutex without consulting it.
    if (lpCriticalSection) lpCriticalSection->SpinCount = dwSpinCount;
    return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    std::recursive_mutex* lock = LockOf(lpCriticalSection);
    if (!lock) return;
    lock->lock();
    // Owner and count are written only with the mutex held. A nested entry by the same thread
    // stores the same id again and raises the count, so two Enters need two Leaves.
    lpCriticalSection->OwningThread = CurrentThreadId();
    ++lpCriticalSection->RecursionCount;
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    std::recursive_mutex* lock = LockOf(lpCriticalSection);
    // try_lock also succeeds for the thread already inside, so FALSE means another thread holds
    // the section or there is no lock.
    if (!lock || !lock->try_lock()) return FALSE;
    lpCriticalSection->OwningThread = CurrentThreadId();
    ++lpCriticalSection->RecursionCount;
    return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    std::recursive_mutex* lock = LockOf(lpCriticalSection);
    // Leaving a section this thread does not hold is a caller's fault; it must not free the
    // section under its owner.
    if (!lock || lpCriticalSection->OwningThread != CurrentThreadId() ||
        lpCriticalSection->RecursionCount <= 0)
        return;
    // The bookkeeping comes before the unlock: once the mutex is free another thread may enter and
    // store its own id, which a later write here would wipe out.
    if (--lpCriticalSection->RecursionCount == 0) lpCriticalSection->OwningThread = 0;
    lock->unlock();
}

// No thread may hold the section or wait for it, since destroying a locked mutex is undefined.
// Clearing Lock makes a second delete harmless, because it then deletes a null pointer.
void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    if (!lpCriticalSection) return;
    delete LockOf(lpCriticalSection);
    lpCriticalSection->Lock = nullptr;
    lpCriticalSection->RecursionCount = 0;
    lpCriticalSection->OwningThread = 0;
}

// --- interlocked -------------------------------------------------------------------------------

LONG InterlockedIncrement(LONG volatile* lpAddend) {
    // Increment and decrement return the new value, so a reference count dropping from 1 to 0
    // yields 0. InterlockedExchange and InterlockedExchangeAdd return the value from before the
    // change.
    return __atomic_add_fetch(lpAddend, 1, __ATOMIC_SEQ_CST);
}
LONG InterlockedDecrement(LONG volatile* lpAddend) {
    return __atomic_sub_fetch(lpAddend, 1, __ATOMIC_SEQ_CST);
}
LONG InterlockedExchange(LONG volatile* Target, LONG Value) {
    return __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);
}
LONG InterlockedExchangeAdd(LONG volatile* Addend, LONG Value) {
    return __atomic_fetch_add(Addend, Value, __ATOMIC_SEQ_CST);
}
LONG InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange, LONG Comparand) {
    // On a mismatch the builtin stores the value it found in Comparand; on a match Comparand
    // already equals the old value. Either way Comparand ends up as the previous content. The
    // false asks for the strong form, which does not fail spuriously.
    __atomic_compare_exchange_n(Destination, &Comparand, Exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return Comparand; // the value found
}
PVOID InterlockedExchangePointer(PVOID volatile* Target, PVOID Value) {
    return __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);
}
PVOID InterlockedCompareExchangePointer(PVOID volatile* Destination, PVOID Exchange, PVOID Comparand) {
    __atomic_compare_exchange_n(Destination, &Comparand, Exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return Comparand;
}

// --- mutexes and events ------------------------------------------------------------------------

namespace {

// Common base that lets one table hold mutexes and events. The virtual destructor makes it
// polymorphic, which the dynamic_pointer_cast in NamedObject needs to tell the types apart.
struct NamedCore {
    virtual ~NamedCore() = default;
};

// State shared by all handles to one mutex; lock guards owner and recursion and is held only
// briefly, not for as long as a caller owns the mutex. Recursion is 0 exactly when owner is 0.
struct MutexCore : NamedCore {
    std::mutex lock;
    std::condition_variable freed;
    uint32_t owner = 0; // thread id, 0 when free
    LONG recursion = 0;
};

struct EventCore : NamedCore {
    std::mutex lock;
    std::condition_variable set;
    bool manualReset = false;
    bool signalled = false;
    uint64_t pulses = 0; // PulseEvent releases the waiters of the moment
};

std::mutex g_namesLock;
// Weak pointers keep the table from prolonging an object's life: a name lapses when the last
// handle's core goes. The map is allocated and not destroyed, so it stays usable during static
// destruction at exit. Callers hold g_namesLock.
std::map<std::string, std::weak_ptr<NamedCore>>& Names() {
    static auto* names = new std::map<std::string, std::weak_ptr<NamedCore>>;
    return *names;
}

struct MutexObject : Waitable {
    std::shared_ptr<MutexCore> core;
    // Call with core->lock held. Succeeds when the mutex is free or already owned by this thread;
    // in the second case only the recursion count grows, and each successful wait must be paired
    // with a ReleaseMutex.
    bool Take() {
        uint32_t me = CurrentThreadId();
        if (core->owner != 0 && core->owner != me) return false;
        core->owner = me;
        ++core->recursion;
        return true;
    }
    bool TryAcquire() override {
        std::lock_guard<std::mutex> g(core->lock);
        return Take();
    }
    WaitOutcome AcquireFor(uint32_t milliseconds) override {
        std::unique_lock<std::mutex> g(core->lock);
        uint32_t me = CurrentThreadId();
        // The predicate is the same test Take makes, and the lock is held again when the wait
        // ends, so no other thread can slip in between the wake-up and Take.
        bool ok = WaitUntilReady(core->freed, g, milliseconds,
                                 [&] { return core->owner == 0 || core->owner == me; });
        return ok && Take() ? WaitOutcome::Acquired : WaitOutcome::TimedOut;
    }
};

struct EventObject : Waitable {
    std::shared_ptr<EventCore> core;
    // Call with core->lock held. An auto-reset event is consumed by the one waiter that takes it;
    // a manual-reset event stays signalled until ResetEvent or PulseEvent.
    bool Take() {
        if (!core->signalled) return false;
        if (!core->manualReset) core->signalled = false;
        return true;
    }
    bool TryAcquire() override {
        std::lock_guard<std::mutex> g(core->lock);
        return Take();
    }
    WaitOutcome AcquireFor(uint32_t milliseconds) override {
        std::unique_lock<std::mutex> g(core->lock);
        // The pulse count is noted before sleeping, so a change means a pulse came during this
        // wait. With 3 noted, PulseEvent makes it 4 and the waiter leaves even though signalled is
        // already false; a thread arriving later notes 4 and keeps waiting.
        uint64_t pulses = core->pulses;
        bool ok = WaitUntilReady(core->set, g, milliseconds,
                                 [&] { return core->signalled || core->pulses != pulses; });
        if (!ok) return WaitOutcome::TimedOut;
        // Released by a pulse alone: there is no signal to consume, and Take would report failure.
        if (core->pulses != pulses && !core->signalled) return WaitOutcome::Acquired;
        return Take() ? WaitOutcome::Acquired : WaitOutcome::TimedOut;
    }
};

// Finds or makes the named core of type T. `existed` tells which; null with the last error set
// when the name belongs to an object of another type.
template <class T, class Make>
std::shared_ptr<T> NamedObject(LPCSTR lpName, bool create, bool& existed, Make make) {
    existed = false;
    if (!lpName) return create ? make() : nullptr;
    std::string name = lpName;
    // With MAX_PATH at 260, the longest accepted name has 259 characters, leaving room for the
    // terminator.
    if (name.size() >= MAX_PATH) return Fail(ERROR_FILENAME_EXCED_RANGE);
    // Held across lookup, creation and insertion, so two threads creating the same name cannot end
    // up with separate objects.
    std::lock_guard<std::mutex> g(g_namesLock);
    auto it = Names().find(name);
    if (it != Names().end()) {
        // Locking the weak pointer yields a strong one or nothing; an entry whose object is gone
        // counts as absent, and its name may be reused, even for another type.
        if (auto live = it->second.lock()) {
            auto typed = std::dynamic_pointer_cast<T>(live);
            if (!typed) return Fail(ERROR_INVALID_HANDLE);
            existed = true;
            return typed;
        }
    }
    if (!create) return Fail(ERROR_FILE_NOT_FOUND);
    std::shared_ptr<T> made = make();
    // Dead entries are swept out whenever a new named object is made, which keeps the table from
    // growing with names no longer in use.
    std::erase_if(Names(), [](const auto& entry) { return entry.second.expired(); });
    Names()[name] = made;
    return made;
}

template <class Obj, class Core> HANDLE NewHandle(std::shared_ptr<Core> core, bool existed) {
    auto object = std::make_unique<Obj>();
    object->core = std::move(core);
    HANDLE h = HandleNew(std::move(object));
    if (!h) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    // Set last, after the handle exists, so the caller can tell a fresh object from a shared one:
    // a create call that finds the name still succeeds, but leaves ERROR_ALREADY_EXISTS.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

// A new handle to the existing named object; opening needs a name.
template <class Obj, class Core> HANDLE OpenNamed(LPCSTR lpName) {
    if (!lpName) return Fail(ERROR_INVALID_PARAMETER);
    bool existed;
    auto core = NamedObject<Core>(lpName, false, existed, [] { return std::make_shared<Core>(); });
    return core ? NewHandle<Obj>(std::move(core), false) : nullptr;
}

} // namespace

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName) {
    bool existed;
    auto core = NamedObject<MutexCore>(lpName, true, existed, [] { return std::make_shared<MutexCore>(); });
    if (!core) return nullptr;
    // Initial ownership applies only to a mutex made by this call. A caller that found an existing
    // one gets a handle but not the mutex, and must wait for it.
    if (bInitialOwner && !existed) {
        core->owner = CurrentThreadId();
        core->recursion = 1;
    }
    return NewHandle<MutexObject>(std::move(core), existed);
}

HANDLE OpenMutexA(DWORD, BOOL, LPCSTR lpName) {
    return OpenNamed<MutexObject, MutexCore>(lpName);
}

BOOL ReleaseMutex(HANDLE hMutex) {
    auto* object = HandleGet<MutexObject>(hMutex);
    if (!object) return Fail(ERROR_INVALID_HANDLE);
    MutexCore& core = *object->core;
    std::lock_guard<std::mutex> g(core.lock);
    // A free mutex has owner 0, which matches no thread, so releasing it fails here too and
    // recursion cannot drop below 0.
    if (core.owner != CurrentThreadId()) return Fail(ERROR_NOT_OWNER);
    if (--core.recursion == 0) {
        core.owner = 0;
        // One wake-up is enough, since only one waiter can become the owner.
        core.freed.notify_one();
    }
    return TRUE;
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
    bool existed;
    // Runs only when a new core is needed, so the reset mode and initial state passed for an
    // existing name are ignored.
    auto core = NamedObject<EventCore>(lpName, true, existed, [&] {
        auto made = std::make_shared<EventCore>();
        made->manualReset = bManualReset != FALSE;
        made->signalled = bInitialState != FALSE;
        return made;
    });
    if (!core) return nullptr;
    return NewHandle<EventObject>(std::move(core), existed);
}

HANDLE OpenEventA(DWORD, BOOL, LPCSTR lpName) {
    return OpenNamed<EventObject, EventCore>(lpName);
}

namespace {
template <class Change> BOOL ChangeEvent(HANDLE hEvent, Change change) {
    auto* object = HandleGet<EventObject>(hEvent);
    if (!object) return Fail(ERROR_INVALID_HANDLE);
    EventCore& core = *object->core;
    // Changing the state under the lock means a waiter cannot test its predicate, miss the change
    // and then go to sleep.
    std::lock_guard<std::mutex> g(core.lock);
    change(core);
    return TRUE;
}
} // namespace

BOOL SetEvent(HANDLE hEvent) {
    return ChangeEvent(hEvent, [](EventCore& core) {
        core.signalled = true;
        if (core.manualReset)
            core.set.notify_all();
        else
            core.set.notify_one();
    });
}

BOOL ResetEvent(HANDLE hEvent) {
    return ChangeEvent(hEvent, [](EventCore& core) { core.signalled = false; });
}

BOOL PulseEvent(HANDLE hEvent) {
    return ChangeEvent(hEvent, [](EventCore& core) {
        ++core.pulses;
        core.signalled = false;
        core.set.notify_all();
    });
}

// --- waiting -----------------------------------------------------------------------------------

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    auto* object = HandleGet<Waitable>(hHandle);
    if (!object) return Fail(ERROR_INVALID_HANDLE, WAIT_FAILED);
    // Tried first, so an object that is ready is taken even with a zero time-out and without
    // moving a manual clock.
    if (object->TryAcquire()) return WAIT_OBJECT_0;
    if (dwMilliseconds == 0) return WAIT_TIMEOUT;
    // An INFINITE wait has no time-out to use up, so it goes on to AcquireFor even under the
    // manual clock.
    if (dwMilliseconds != INFINITE && ManualClock()) {
        // Time only passes by hand: the wait uses up its time-out at once.
        AdvanceClock(dwMilliseconds);
        return WAIT_TIMEOUT;
    }
    switch (object->AcquireFor(dwMilliseconds)) {
    case WaitOutcome::Acquired:
        return WAIT_OBJECT_0;
    case WaitOutcome::TimedOut:
        return WAIT_TIMEOUT;
    case WaitOutcome::Failed:
        break;
    }
    return Fail(ERROR_GEN_FAILURE, WAIT_FAILED);
}
