// Semaphores. An unnamed one lives in this process. A named one is shared by every process of
// the same data root and keeps Win32 lifetime: it exists while any process holds a handle to it,
// and is gone with the last handle, also when holders were killed.
//
// How a named semaphore is kept:
//  - the count is a POSIX named semaphore "/zsuite-sem-<hash>", the hash taken over the data
//    root and the name, so test runs on different roots never meet;
//  - a record file <root>/objects/sem-<hash> holds the maximum count and the name;
//  - every process holding a handle keeps the record file open with a shared flock. The kernel
//    drops that lock when the process ends in any way, killed included;
//  - creating, opening and closing run under an exclusive flock on <root>/objects/.lock, a file
//    that is never removed. Under it, whoever finds the record file and can take an exclusive
//    flock on it knows no live process holds the object: it removes the POSIX semaphore and the
//    record (a leftover of killed processes, or its own last close) before going on;
//  - releases also run under that lock, so checking the maximum and posting is one step.
// Within a process all handles of one name share one attachment (one descriptor, one shared
// lock); it detaches when the process's last handle closes.
#include "detail/raise.h"
#include "detail/storefile.h"
#include "win32/kernel.h"
#include "win32/standin.h"
#include "waitable.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <semaphore.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

using namespace standin;

namespace {

// --- the count, local or shared ---------------------------------------------------------------

struct SemaphoreCore {
    LONG maximum = 1;
    virtual ~SemaphoreCore() = default;
    virtual bool TryTake() = 0;
    virtual WaitOutcome TakeFor(uint32_t milliseconds) = 0;
    // False with the last error set when the count would pass the maximum.
    virtual bool Release(LONG count, LONG* previous) = 0;
};

struct LocalSemaphore : SemaphoreCore {
    std::mutex lock;
    std::condition_variable posted;
    LONG count = 0;

    bool TryTake() override {
        std::lock_guard<std::mutex> g(lock);
        if (count == 0) return false;
        --count;
        return true;
    }
    WaitOutcome TakeFor(uint32_t milliseconds) override {
        std::unique_lock<std::mutex> g(lock);
        if (!WaitUntilReady(posted, g, milliseconds, [&] { return count > 0; })) return WaitOutcome::TimedOut;
        --count;
        return WaitOutcome::Acquired;
    }
    bool Release(LONG n, LONG* previous) override {
        std::lock_guard<std::mutex> g(lock);
        if (n > maximum - count) return Fail(ERROR_TOO_MANY_POSTS);
        if (previous) *previous = count;
        count += n;
        for (LONG i = 0; i < n; ++i)
            posted.notify_one();
        return true;
    }
};

// Holds the objects folder's exclusive lock for its lifetime.
class FolderLock : public standin::StoreLock {
  public:
    explicit FolderLock(const std::string& folder) : StoreLock(folder + "/.lock", 0600) {}
};

struct SharedSemaphore : SemaphoreCore {
    std::string name;
    std::string folder;     // <root>/objects at the time of attaching
    std::string recordPath; // folder/sem-<hash>
    std::string semName;    // /zsuite-sem-<hash>
    std::string mapKey;
    sem_t* sem = SEM_FAILED;
    int holdFd = -1; // keeps our shared flock on the record
    bool attached = false;

    ~SharedSemaphore() override;

    bool TryTake() override {
        while (::sem_trywait(sem) != 0) {
            if (errno != EINTR) return false;
        }
        return true;
    }
    WaitOutcome TakeFor(uint32_t milliseconds) override {
        if (milliseconds == 0xFFFFFFFFu) {
            while (::sem_wait(sem) != 0)
                if (errno != EINTR) return WaitOutcome::Failed;
            return WaitOutcome::Acquired;
        }
        timespec deadline;
        ::clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += milliseconds / 1000;
        deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        while (::sem_clockwait(sem, CLOCK_MONOTONIC, &deadline) != 0) {
            if (errno == ETIMEDOUT) return WaitOutcome::TimedOut;
            if (errno != EINTR) return WaitOutcome::Failed;
        }
        return WaitOutcome::Acquired;
    }
    bool Release(LONG n, LONG* previous) override {
        FolderLock guard(folder);
        if (!guard.held()) return Fail(ERROR_GEN_FAILURE);
        int value = 0;
        ::sem_getvalue(sem, &value);
        if (value < 0) value = 0; // some systems count waiters as negative values
        if (n > maximum - value) return Fail(ERROR_TOO_MANY_POSTS);
        for (LONG i = 0; i < n; ++i)
            ::sem_post(sem);
        if (previous) *previous = value;
        return true;
    }
};

struct SemaphoreObject : Waitable {
    std::shared_ptr<SemaphoreCore> core;
    bool TryAcquire() override { return core->TryTake(); }
    WaitOutcome AcquireFor(uint32_t milliseconds) override { return core->TakeFor(milliseconds); }
};

// The named semaphores this process is attached to, by data root and name.
std::mutex g_attachLock;
std::map<std::string, std::weak_ptr<SharedSemaphore>>& Attached() {
    static auto* attached = new std::map<std::string, std::weak_ptr<SharedSemaphore>>;
    return *attached;
}

SharedSemaphore::~SharedSemaphore() {
    if (!attached) return;
    std::lock_guard<std::mutex> g(g_attachLock);
    auto it = Attached().find(mapKey);
    if (it != Attached().end() && it->second.expired()) Attached().erase(it);
    FolderLock guard(folder);
    if (sem != SEM_FAILED) ::sem_close(sem);
    if (holdFd >= 0) ::close(holdFd);
    // Nobody else holds it when we can lock the record exclusively: the name goes.
    int probe = ::open(recordPath.c_str(), O_RDWR | O_CLOEXEC);
    if (probe < 0) return;
    if (::flock(probe, LOCK_EX | LOCK_NB) == 0) {
        ::sem_unlink(semName.c_str());
        ::unlink(recordPath.c_str());
    }
    ::close(probe);
}

uint64_t Fnv1a(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string Hex(uint64_t v) {
    static const char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, v >>= 4)
        out[i] = digits[v & 15];
    return out;
}

// The record: "semaphore <maximum>\n<name>". Written once by the creator.
bool WriteRecord(int fd, LONG maximum, const std::string& name) {
    std::string text = "semaphore " + std::to_string(maximum) + "\n" + name;
    return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

bool ReadRecord(int fd, LONG& maximum, std::string& name) {
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(text.size()))) > 0)
        text.append(buf, n);
    const std::string tag = "semaphore ";
    size_t eol = text.find('\n');
    if (text.compare(0, tag.size(), tag) != 0 || eol == std::string::npos) return false;
    long long value = std::atoll(text.substr(tag.size(), eol - tag.size()).c_str());
    if (value <= 0 || value > LONG_MAX) return false;
    maximum = static_cast<LONG>(value);
    name = text.substr(eol + 1);
    return true;
}

// Windows reserves '\' in object names except for the session prefixes, which we ignore.
bool NormaliseName(std::string& name) {
    for (const char* prefix : {"Global\\", "Local\\"})
        if (name.compare(0, std::strlen(prefix), prefix) == 0) name.erase(0, std::strlen(prefix));
    if (name.size() >= MAX_PATH) return Fail(ERROR_FILENAME_EXCED_RANGE);
    if (name.find('\\') != std::string::npos) return Fail(ERROR_BAD_PATHNAME);
    return true;
}

// Attaches to the named semaphore, creating it when `create` (then `existed` tells whether it
// was there). Null with the last error set on failure.
std::shared_ptr<SharedSemaphore> Attach(const std::string& name, bool create, LONG initial, LONG maximum,
                                        bool& existed) {
    existed = false;
    const std::string& root = DataRoot();
    std::string key = root + '\0' + name;
    std::lock_guard<std::mutex> g(g_attachLock);
    if (auto it = Attached().find(key); it != Attached().end()) {
        if (auto live = it->second.lock()) {
            existed = true;
            return live;
        }
    }

    auto core = std::make_shared<SharedSemaphore>();
    std::string hash = Hex(Fnv1a(key));
    core->name = name;
    core->mapKey = key;
    core->folder = root + "/objects";
    core->recordPath = core->folder + "/sem-" + hash;
    core->semName = "/zsuite-sem-" + hash;
    std::error_code ec;
    std::filesystem::create_directories(core->folder, ec);
    FolderLock guard(core->folder);
    if (!guard.held()) return Fail(ERROR_ACCESS_DENIED);

    int fd = ::open(core->recordPath.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Every holder is gone (killed): what is left is not an object any more.
        ::sem_unlink(core->semName.c_str());
        ::unlink(core->recordPath.c_str());
        ::close(fd);
        fd = -1;
    }
    if (fd >= 0) {
        std::string recorded;
        if (!ReadRecord(fd, core->maximum, recorded) || recorded != name) {
            ::close(fd);
            return Fail(ERROR_INVALID_HANDLE); // another object holds this slot
        }
        core->sem = ::sem_open(core->semName.c_str(), 0);
        if (core->sem == SEM_FAILED || ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
            if (core->sem != SEM_FAILED) ::sem_close(core->sem);
            ::close(fd);
            return Fail(ERROR_GEN_FAILURE);
        }
        core->holdFd = fd;
        existed = true;
    } else {
        if (!create) return Fail(ERROR_FILE_NOT_FOUND);
        ::sem_unlink(core->semName.c_str());
        core->sem = ::sem_open(core->semName.c_str(), O_CREAT | O_EXCL, 0600, static_cast<unsigned>(initial));
        fd = ::open(core->recordPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        core->maximum = maximum;
        if (core->sem == SEM_FAILED || fd < 0 || !WriteRecord(fd, maximum, name) ||
            ::flock(fd, LOCK_SH) != 0) {
            if (fd >= 0) ::close(fd);
            if (core->sem != SEM_FAILED) ::sem_close(core->sem);
            ::unlink(core->recordPath.c_str());
            ::sem_unlink(core->semName.c_str());
            return Fail(ERROR_GEN_FAILURE);
        }
        core->holdFd = fd;
    }
    core->attached = true;
    Attached()[key] = core;
    return core;
}

HANDLE NewHandle(std::shared_ptr<SemaphoreCore> core) {
    auto object = std::make_unique<SemaphoreObject>();
    object->core = std::move(core);
    HANDLE h = HandleNew(std::move(object));
    if (!h) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    return h;
}

} // namespace

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount, LPCSTR lpName) {
    if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (!lpName) {
        auto core = std::make_shared<LocalSemaphore>();
        core->maximum = lMaximumCount;
        core->count = lInitialCount;
        HANDLE h = NewHandle(std::move(core));
        if (h) SetLastError(ERROR_SUCCESS);
        return h;
    }
    std::string name = lpName;
    if (!NormaliseName(name)) return nullptr;
    bool existed = false;
    auto core = Attach(name, true, lInitialCount, lMaximumCount, existed);
    if (!core) return nullptr;
    HANDLE h = NewHandle(std::move(core));
    if (h) SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

HANDLE OpenSemaphoreA(DWORD, BOOL, LPCSTR lpName) {
    if (!lpName) return Fail(ERROR_INVALID_PARAMETER);
    std::string name = lpName;
    if (!NormaliseName(name)) return nullptr;
    bool existed = false;
    auto core = Attach(name, false, 0, 1, existed);
    if (!core) return nullptr;
    HANDLE h = NewHandle(std::move(core));
    if (h) SetLastError(ERROR_SUCCESS);
    return h;
}

BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount) {
    auto* object = HandleGet<SemaphoreObject>(hSemaphore);
    if (!object) return Fail(ERROR_INVALID_HANDLE);
    if (lReleaseCount <= 0) return Fail(ERROR_INVALID_PARAMETER);
    return object->core->Release(lReleaseCount, lpPreviousCount) ? TRUE : FALSE;
}
