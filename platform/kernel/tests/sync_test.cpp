/*
 * Exercises semaphores, mutexes, events, critical sections and waits, including named objects
 * shared with child processes. A Child runs a small command and trades lines with the test, which
 * fixes the order of steps between processes. A named object lives as long as a handle to it is
 * open, so the order in which handles are closed is part of what is tested. Err is read straight
 * after the call it belongs to, since a later call may change the error.
 */
#include "win32/kernel.h"
#include "win32/standin.h"
#include "child_process.h"

#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using kernel_test::Child;

namespace {

// A name no other test (or earlier run on the same root) uses.
std::string UniqueName(const char* tag) {
    // The process id separates runs and the counter separates calls within one run, giving names
    // like "SuiteTest.counts.4711.1".
    static int counter = 0;
    return std::string("SuiteTest.") + tag + "." + std::to_string(::getpid()) + "." +
           std::to_string(++counter);
}

DWORD Err() {
    return GetLastError();
}

} // namespace

TEST(NamedSemaphore, CountsAcrossThreeProcesses) {
    std::string name = UniqueName("counts");
    HANDLE mine = CreateSemaphoreA(nullptr, 1, 100000, name.c_str());
    ASSERT_NE(mine, nullptr);
    // ERROR_SUCCESS shows that the object is new: creating a name that exists also returns a
    // handle, but with ERROR_ALREADY_EXISTS.
    EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_SUCCESS));

    // Each joining process finds it and adds one: the previous counts are 1 then 2.
    Child first({"sem-join", name});
    ASSERT_TRUE(first.started());
    // Waiting for this line before starting the second child makes sure the first has added its
    // count, so the second sees 2.
    EXPECT_EQ(first.ReadLine(), "1 1");
    Child second({"sem-join", name});
    EXPECT_EQ(second.ReadLine(), "1 2");

    LONG previous = -1;
    EXPECT_TRUE(ReleaseSemaphore(mine, 1, &previous));
    // One from the start and one from each child make 3, and this release brings the count to 4.
    EXPECT_EQ(previous, 3);

    // Each child takes one count on its way out: 4 - 2 = 2 are left for us.
    first.Tell("go");
    EXPECT_EQ(first.ReadLine(), "0");
    EXPECT_EQ(WEXITSTATUS(first.Finish()), 0);
    second.Tell("go");
    EXPECT_EQ(second.ReadLine(), "0");
    // Both children must be gone before the close below, since a handle of theirs would keep the
    // object alive.
    EXPECT_EQ(WEXITSTATUS(second.Finish()), 0);
    EXPECT_EQ(WaitForSingleObject(mine, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(mine, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(mine, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    // Our handle is the last one: closing it ends the object.
    EXPECT_TRUE(CloseHandle(mine));
    EXPECT_EQ(OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    HANDLE again = CreateSemaphoreA(nullptr, 1, 100000, name.c_str());
    EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(again);
}

TEST(NamedSemaphore, KilledHolderLeavesTheNameFree) {
    std::string name = UniqueName("killed");
    Child holder({"sem-hold", name});
    ASSERT_EQ(holder.ReadLine(), "ready");
    HANDLE seen = OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, name.c_str());
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(WaitForSingleObject(seen, 0), WAIT_OBJECT_0); // the holder's count of 5
    // This handle has to go before the kill. Left open, it would keep the old object alive, and
    // the create below would join it instead of making a new one.
    CloseHandle(seen);

    holder.Kill();
    HANDLE fresh = CreateSemaphoreA(nullptr, 0, 10, name.c_str());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_SUCCESS));                        // not ERROR_ALREADY_EXISTS
    EXPECT_EQ(WaitForSingleObject(fresh, 0), static_cast<DWORD>(WAIT_TIMEOUT)); // our count, not the old one
    LONG previous;
    // Ten is the whole maximum, so the release succeeds only if the count is 0 and the new limit
    // applies.
    EXPECT_TRUE(ReleaseSemaphore(fresh, 10, &previous));
    EXPECT_EQ(previous, 0); // and our maximum of 10, not the old one
    CloseHandle(fresh);
}

TEST(NamedSemaphore, LivesWhileAnyHandleOfTheProcessIsOpen) {
    std::string name = UniqueName("handles");
    HANDLE a = CreateSemaphoreA(nullptr, 2, 5, name.c_str());
    // The name exists, so the 0 and 1 given here are ignored and b refers to a's object with count
    // 2 and maximum 5.
    HANDLE b = CreateSemaphoreA(nullptr, 0, 1, name.c_str());
    EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0); // a's count: the existing object's
    CloseHandle(a);
    // With a closed, b alone keeps the name alive for this open.
    HANDLE c = OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, name.c_str());
    ASSERT_NE(c, nullptr);
    LONG previous;
    // The wait through b left 1, and adding 4 reaches the maximum of 5 exactly. The maximum of 1
    // passed for b would have refused this.
    EXPECT_TRUE(ReleaseSemaphore(c, 4, &previous));
    EXPECT_EQ(previous, 1);
    CloseHandle(b);
    CloseHandle(c);
    EXPECT_EQ(OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, name.c_str()), nullptr);
}

TEST(Semaphore, ReleasePastTheMaximumFailsAndChangesNothing) {
    // Named and unnamed semaphores must behave alike here, so the same steps run for both.
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        std::string name = UniqueName("max");
        HANDLE h = CreateSemaphoreA(nullptr, 2, 3, named ? name.c_str() : nullptr);
        ASSERT_NE(h, nullptr);
        LONG previous = -1;
        // 2 + 2 would pass the maximum of 3, so the release fails as a whole. The next release
        // still reports 2 as the previous count, which shows that not even one was added.
        EXPECT_FALSE(ReleaseSemaphore(h, 2, &previous));
        EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
        EXPECT_TRUE(ReleaseSemaphore(h, 1, &previous));
        EXPECT_EQ(previous, 2);
        EXPECT_FALSE(ReleaseSemaphore(h, 1, nullptr));
        // A release of 0 is refused as a bad argument, a different error from going past the
        // maximum.
        EXPECT_FALSE(ReleaseSemaphore(h, 0, nullptr));
        EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        // Three waits use up the count of 3 exactly; the refused releases added nothing, so the
        // fourth times out.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
        EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        CloseHandle(h);
    }
}

TEST(Semaphore, CreationIsCheckedAndNamesAreValidated) {
    // The maximum must be at least 1 and the initial count between 0 and the maximum. The last row
    // has good counts, so only the backslash in its name can cause the error.
    struct Case {
        LONG initial, maximum;
        const char* name;
        DWORD error;
    } cases[] = {
        {0, 0, nullptr, ERROR_INVALID_PARAMETER},
        {-1, 5, nullptr, ERROR_INVALID_PARAMETER},
        {6, 5, nullptr, ERROR_INVALID_PARAMETER},
        {1, 5, "bad\\name", ERROR_BAD_PATHNAME},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CreateSemaphoreA(nullptr, c.initial, c.maximum, c.name), nullptr);
        EXPECT_EQ(Err(), c.error);
    }
    EXPECT_EQ(OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, "SuiteTest.never.created"), nullptr);
    EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Wait, TimeOutsFollowTheManualClock) {
    HANDLE h = CreateSemaphoreA(nullptr, 0, 1, UniqueName("clock").c_str());
    // With the manual clock a wait that times out moves the time forward by its length: 1000 + 250
    // = 1250.
    standin::SetManualClock(true, 1000);
    EXPECT_EQ(WaitForSingleObject(h, 250), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(GetTickCount(), 1250u);
    // This must come before the INFINITE wait, which has no time-out to end it while the count is
    // 0. A wait that succeeds at once leaves the clock at 1250.
    ReleaseSemaphore(h, 1, nullptr);
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(GetTickCount(), 1250u);
    // Switched off again so that the manual time does not carry over into later tests.
    standin::SetManualClock(false);
    CloseHandle(h);

    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(CriticalSection, IsReentrantAndHeldUntilLeftAsOftenAsEntered) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    // Ownership belongs to a thread, and a try from the owning thread would just enter again, so
    // the probe needs a thread of its own. It leaves at once if it got in, and the join makes the
    // result ready to read.
    auto otherThreadGetsIn = [&] {
        bool got = false;
        std::thread([&] {
            got = TryEnterCriticalSection(&cs);
            if (got) LeaveCriticalSection(&cs);
        }).join();
        return got;
    };
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    // Two enters and one successful try make 3. The try counts like an enter and needs its own
    // leave, so after two leaves the section is still held.
    EXPECT_EQ(cs.RecursionCount, 3);
    EXPECT_FALSE(otherThreadGetsIn());
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    EXPECT_FALSE(otherThreadGetsIn());
    LeaveCriticalSection(&cs);
    EXPECT_TRUE(otherThreadGetsIn());
    LeaveCriticalSection(&cs); // one leave too many must not break the section
    EXPECT_TRUE(otherThreadGetsIn());
    DeleteCriticalSection(&cs);
}

TEST(Mutex, OwnerMayReenterOthersMayNotRelease) {
    // TRUE makes this thread the owner from the start. The wait below then counts as a second
    // acquisition, so two releases are needed.
    HANDLE m = CreateMutexA(nullptr, TRUE, "SuiteTest.mutex");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); // re-entry by the owner
    DWORD otherWait = 0;
    BOOL otherRelease = TRUE;
    std::thread([&] {
        otherWait = WaitForSingleObject(m, 0);
        otherRelease = ReleaseMutex(m);
    }).join();
    EXPECT_EQ(otherWait, static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(otherRelease);
    HANDLE same = CreateMutexA(nullptr, FALSE, "SuiteTest.mutex");
    EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Both handles lead to the same mutex, so the two acquisitions can be released through either
    // one. The third release finds no owner and fails.
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(same));
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_NOT_OWNER));
    std::thread([&] { otherWait = WaitForSingleObject(m, 0); }).join();
    EXPECT_EQ(otherWait, WAIT_OBJECT_0);
    CloseHandle(same);
    CloseHandle(m);
    // Mutexes and events share one set of names, so this create would fail if the mutex still
    // existed. Both of its handles had to be closed first.
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, "SuiteTest.mutex"); // gone: the name is free
    EXPECT_NE(event, nullptr);
    EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(event);
}

TEST(Event, ManualAndAutomaticReset) {
    // A manual-reset event stays set after a wait, so the second wait succeeds too. An auto-reset
    // event is cleared by the first wait, so the second times out.
    struct Case {
        BOOL manual;
        DWORD secondWait;
    } cases[] = {{TRUE, WAIT_OBJECT_0}, {FALSE, static_cast<DWORD>(WAIT_TIMEOUT)}};
    for (const Case& c : cases) {
        HANDLE e = CreateEventA(nullptr, c.manual, FALSE, nullptr);
        EXPECT_EQ(WaitForSingleObject(e, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        EXPECT_TRUE(SetEvent(e));
        EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
        EXPECT_EQ(WaitForSingleObject(e, 0), c.secondWait);
        EXPECT_TRUE(ResetEvent(e));
        EXPECT_EQ(WaitForSingleObject(e, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        CloseHandle(e);
    }
    HANDLE named = CreateEventA(nullptr, TRUE, TRUE, "SuiteTest.event");
    // The name belongs to an event, and an object of another kind cannot join it: the create fails
    // instead of returning a handle.
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, "SuiteTest.event"), nullptr);
    EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // The event was created already set, so the wait through this second handle succeeds at once.
    HANDLE opened = OpenEventA(EVENT_ALL_ACCESS, FALSE, "SuiteTest.event");
    EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0);
    CloseHandle(opened);
    CloseHandle(named);
}
