// Host file access and the CRC-32C of the indexed-file library.
#include "ctpio.h"

#include "ctpwin3.h"
#include "win32/standin.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ctp {
namespace {

IoResult FromErrno(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return IoResult::NotFound;
    case EEXIST:
        return IoResult::Exists;
    case EACCES:
    case EPERM:
    case EROFS:
        return IoResult::Denied;
    default:
        return IoResult::Failed;
    }
}

} // namespace

// --- the lock the processes of a file share ---------------------------------------------------
//
// A file's lock is a robust process-shared mutex in a small file of the shared-memory folder,
// named by the file's device and inode, so that every path and every handle of the file meets
// the same one (in every process that sees the same shared-memory folder: those of one machine,
// unless a container gives some of them a folder of their own). Taking a free lock is one
// atomic instruction, without a system call; only a taker that has to wait sleeps in the
// kernel. When a holder dies the kernel marks the mutex and the next taker goes on: what the
// lock guards leaves the files whole at every step. As the lock is not in the file, a process
// that may only read the file takes it as well.
//
// Every process attached to a lock holds a shared flock on its file; whoever detaches and can
// turn that into an exclusive one is the last user and removes the file. An attacher checks,
// once it holds its shared flock, that the name still leads to the file it opened, so no process
// keeps using a removed lock while others make a new one. A lock file is made aside and then
// linked to its name, so nobody meets one whose mutex is not yet set up. Locks whose last users
// were killed are removed by the next process that makes a lock (or taken up by the next
// attacher of their file).
class ProcessLock {
  public:
    static std::unique_ptr<ProcessLock> Attach(const struct stat& file);
    ~ProcessLock();
    ProcessLock(const ProcessLock&) = delete;
    ProcessLock& operator=(const ProcessLock&) = delete;
    bool Take();
    void Give() { ::pthread_mutex_unlock(mutex_); }
    // True in a child of fork: it shares the parent's flock, so it attaches again.
    bool Inherited() const;

  private:
    ProcessLock() = default;
    std::string path_;
    int fd_ = -1;
    pthread_mutex_t* mutex_ = nullptr;
    unsigned forks_ = 0;
};

HostFile::HostFile() = default;

HostFile::~HostFile() {
    Close();
}

HostFile::HostFile(HostFile&& other) noexcept
    : fd_(other.fd_), writable_(other.writable_), map_(other.map_), mapSize_(other.mapSize_),
      lock_(std::move(other.lock_)), lockDepth_(other.lockDepth_), holding_(other.holding_),
      allocated_(other.allocated_), device_(other.device_), inode_(other.inode_) {
    other.fd_ = -1;
    other.map_ = nullptr;
    other.mapSize_ = 0;
    other.lockDepth_ = 0;
    other.allocated_ = 0;
}

HostFile& HostFile::operator=(HostFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        writable_ = other.writable_;
        map_ = other.map_;
        mapSize_ = other.mapSize_;
        lock_ = std::move(other.lock_);
        lockDepth_ = other.lockDepth_;
        holding_ = other.holding_;
        allocated_ = other.allocated_;
        device_ = other.device_;
        inode_ = other.inode_;
        other.fd_ = -1;
        other.map_ = nullptr;
        other.mapSize_ = 0;
        other.lockDepth_ = 0;
        other.allocated_ = 0;
    }
    return *this;
}

IoResult HostFile::Open(const std::string& hostPath, bool writable) {
    Close();
    if (!standin::FileOperationAllowed()) return IoResult::Failed;
    int fd = ::open(hostPath.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) return FromErrno(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return IoResult::NotFound;
    }
    // A read-only file (no owner write bit) is not written, also where the host would let a
    // superuser write it.
    if (writable && !(st.st_mode & S_IWUSR)) {
        ::close(fd);
        return IoResult::Denied;
    }
    fd_ = fd;
    writable_ = writable;
    // Space held past the end by a writer that died before giving it back is taken as this
    // handle's own, so that its next sync or close gives it back. Another live writer's held
    // space may go with it: that is only room for growth, never bytes of the file.
    const uint64_t rounded = (static_cast<uint64_t>(st.st_size) + 4095) / 4096 * 4096;
    if (writable && static_cast<uint64_t>(st.st_blocks) * 512 > rounded)
        allocated_ = static_cast<uint64_t>(st.st_blocks) * 512;
    return IoResult::Ok;
}

IoResult HostFile::Create(const std::string& hostPath) {
    Close();
    if (!standin::FileOperationAllowed()) return IoResult::Failed;
    int fd = ::open(hostPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return FromErrno(errno);
    fd_ = fd;
    writable_ = true;
    return IoResult::Ok;
}

bool HostFile::ReadAt(uint64_t offset, void* buffer, size_t size) const {
    if (fd_ < 0 || !standin::FileOperationAllowed()) return false;
    auto* out = static_cast<uint8_t*>(buffer);
    while (size > 0) {
        ssize_t n = ::pread(fd_, out, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool HostFile::WriteAt(uint64_t offset, const void* buffer, size_t size) {
    if (fd_ < 0 || !writable_ || !standin::FileOperationAllowed()) return false;
    auto* in = static_cast<const uint8_t*>(buffer);
    while (size > 0) {
        ssize_t n = ::pwrite(fd_, in, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        in += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

int64_t HostFile::Size() const {
    if (fd_ < 0 || !standin::FileOperationAllowed()) return -1;
    struct stat st;
    if (::fstat(fd_, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool HostFile::Sync() {
    if (fd_ < 0 || !standin::FileOperationAllowed()) return false;
    GiveBackReserve();
    return ::fsync(fd_) == 0;
}

namespace {

constexpr const char* kLockFolder = "/dev/shm/";
constexpr const char* kLockPrefix = "ctp3-lock-";

std::atomic<unsigned> g_forks{0};

void CountFork() {
    g_forks.fetch_add(1, std::memory_order_relaxed);
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool FlockWaiting(int fd, int operation) {
    for (;;) {
        if (::flock(fd, operation) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// Removes the lock files no process is attached to (their last users were killed). One that a
// process has opened and is about to attach to is removed all the same: that process then finds
// the name gone and attaches anew.
void SweepUnusedLocks() {
    DIR* folder = ::opendir(kLockFolder);
    if (!folder) return;
    const size_t prefix = std::strlen(kLockPrefix);
    while (const dirent* entry = ::readdir(folder)) {
        const char* name = entry->d_name;
        // Named locks only ("<prefix><hex>-<hex>"): a file made aside is someone's work in hand.
        if (std::strncmp(name, kLockPrefix, prefix) != 0 || std::strchr(name, '.')) continue;
        std::string path = std::string(kLockFolder) + name;
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        struct stat own, named;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &own) == 0 && S_ISREG(own.st_mode) &&
            ::lstat(path.c_str(), &named) == 0 && SameFile(own, named))
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(folder);
}

enum class Made { Ok, Taken, Failed };

// Makes the lock file `name` with its mutex set up; Taken when another process named one first.
Made MakeLockFile(const std::string& name, const struct stat& file, int& fd) {
    static std::atomic<unsigned> serial{0};
    std::string aside = name + ".new" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    fd = ::open(aside.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return Made::Failed;
    // Whoever may read the file may take its lock.
    const mode_t mode = (file.st_mode & 0044) ? ((file.st_mode & 0004) ? 0666 : 0660) : 0600;
    if (mode == 0660) (void)::fchown(fd, static_cast<uid_t>(-1), file.st_gid);
    bool made = ::fchmod(fd, mode) == 0 && ::ftruncate(fd, sizeof(pthread_mutex_t)) == 0;
    if (made) {
        void* m = ::mmap(nullptr, sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        made = m != MAP_FAILED;
        if (made) {
            pthread_mutexattr_t attributes;
            ::pthread_mutexattr_init(&attributes);
            ::pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
            ::pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
            // A second take by the holding thread (two handles of one file, nested) fails
            // instead of waiting for ever.
            ::pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK);
            made = ::pthread_mutex_init(static_cast<pthread_mutex_t*>(m), &attributes) == 0;
            ::pthread_mutexattr_destroy(&attributes);
            ::munmap(m, sizeof(pthread_mutex_t));
        }
    }
    Made result = made ? Made::Ok : Made::Failed;
    if (made && ::link(aside.c_str(), name.c_str()) != 0)
        result = errno == EEXIST ? Made::Taken : Made::Failed;
    ::unlink(aside.c_str());
    if (result != Made::Ok) {
        ::close(fd);
        fd = -1;
    }
    return result;
}

std::string LockPathOf(uint64_t device, uint64_t inode) {
    char name[96];
    std::snprintf(name, sizeof name, "%s%s%llx-%llx", kLockFolder, kLockPrefix,
                  static_cast<unsigned long long>(device), static_cast<unsigned long long>(inode));
    return name;
}

} // namespace

std::unique_ptr<ProcessLock> ProcessLock::Attach(const struct stat& file) {
    static std::once_flag registered;
    std::call_once(registered, [] { ::pthread_atfork(nullptr, nullptr, CountFork); });
    const std::string path = LockPathOf(file.st_dev, file.st_ino);
    const char* name = path.c_str();
    std::unique_ptr<ProcessLock> lock(new ProcessLock);
    lock->path_ = path;
    lock->forks_ = g_forks.load(std::memory_order_relaxed);
    // Each round that fails met a lock its last user was removing; the next one finds it gone.
    for (int round = 0; round < 64; ++round) {
        // Not through a link: the folder is everyone's.
        int fd = ::open(name, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            if (errno != ENOENT) return nullptr;
            if (round == 0) SweepUnusedLocks();
            Made made = MakeLockFile(path, file, fd);
            if (made == Made::Taken) continue;
            if (made == Made::Failed) return nullptr;
        }
        struct stat own, named;
        if (!FlockWaiting(fd, LOCK_SH) || ::fstat(fd, &own) != 0 || !S_ISREG(own.st_mode) ||
            own.st_size < static_cast<off_t>(sizeof(pthread_mutex_t))) {
            ::close(fd);
            return nullptr;
        }
        if (::lstat(name, &named) != 0 || !SameFile(own, named)) {
            ::close(fd);
            continue;
        }
        void* m = ::mmap(nullptr, sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (m == MAP_FAILED) {
            ::close(fd);
            return nullptr;
        }
        lock->fd_ = fd;
        lock->mutex_ = static_cast<pthread_mutex_t*>(m);
        return lock;
    }
    return nullptr;
}

ProcessLock::~ProcessLock() {
    if (mutex_) ::munmap(mutex_, sizeof(pthread_mutex_t));
    if (fd_ < 0) return;
    struct stat own, named;
    if (!Inherited() && ::flock(fd_, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd_, &own) == 0 &&
        ::lstat(path_.c_str(), &named) == 0 && SameFile(own, named))
        ::unlink(path_.c_str());
    ::close(fd_);
}

bool ProcessLock::Inherited() const {
    return forks_ != g_forks.load(std::memory_order_relaxed);
}

bool ProcessLock::Take() {
    int result = ::pthread_mutex_lock(mutex_);
    // The holder died: the files stand as its last finished step left them.
    if (result == EOWNERDEAD) result = ::pthread_mutex_consistent(mutex_);
    return result == 0;
}

bool HostFile::Lock() {
    if (fd_ < 0) return false;
    if (lockDepth_ > 0) {
        ++lockDepth_;
        return true;
    }
    if (lock_ && lock_->Inherited()) lock_.reset();
    if (!lock_) {
        struct stat st;
        if (::fstat(fd_, &st) != 0) return false;
        lock_ = ProcessLock::Attach(st);
        if (!lock_) return false;
    }
    if (!lock_->Take()) return false;
    static std::atomic<uint64_t> holdings{0};
    holding_ = ++holdings;
    lockDepth_ = 1;
    return true;
}

void HostFile::Unlock() {
    if (lockDepth_ > 0 && --lockDepth_ == 0) lock_->Give();
}

std::string HostFile::LockPath() const {
    uint64_t device, inode;
    return Identity(device, inode) ? LockPathOf(device, inode) : std::string();
}

uint8_t* HostFile::Map(uint64_t size) {
    if (map_ && mapSize_ >= size) return static_cast<uint8_t*>(map_);
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || static_cast<uint64_t>(st.st_size) < size) return nullptr;
    return MapAhead(size);
}

uint8_t* HostFile::MapAhead(uint64_t size) {
    if (map_ && mapSize_ >= size) return static_cast<uint8_t*>(map_);
    if (fd_ < 0) return nullptr;
    // Room to grow into (the mapping may reach past the end of the file; only bytes the file
    // holds are ever touched), so a growing file is seldom mapped again; a writer's file is the
    // one that grows, and it gets more. A mapping that moves costs a fault again for every page
    // touched after, so it is grown in place where the addresses after it are free.
    const uint64_t granule = 1u << 20;
    const uint64_t least = writable_ ? 32 * granule : granule;
    uint64_t wanted = std::max<uint64_t>(size + size / 2, least);
    wanted = (wanted + granule - 1) / granule * granule;
    if (wanted > SIZE_MAX) return nullptr;
    int protection = writable_ ? PROT_READ | PROT_WRITE : PROT_READ;
    void* mapped = MAP_FAILED;
    if (map_) {
        mapped = ::mremap(map_, mapSize_, static_cast<size_t>(wanted), 0);
        if (mapped == MAP_FAILED)
            mapped = ::mremap(map_, mapSize_, static_cast<size_t>(wanted), MREMAP_MAYMOVE);
    } else {
        mapped = ::mmap(nullptr, static_cast<size_t>(wanted), protection, MAP_SHARED, fd_, 0);
    }
    if (mapped == MAP_FAILED) return nullptr;
    map_ = mapped;
    mapSize_ = static_cast<size_t>(wanted);
    return static_cast<uint8_t*>(map_);
}

bool HostFile::ReadMapped(uint64_t offset, void* buffer, size_t size) {
    if (!standin::FileOperationAllowed()) return false;
    const uint8_t* mapped = Map(offset + size);
    if (!mapped) return false;
    std::memcpy(buffer, mapped + offset, size);
    return true;
}

bool HostFile::WriteMapped(uint64_t offset, const void* buffer, size_t size) {
    if (!map_ || !writable_ || offset + size > mapSize_ || !standin::FileOperationAllowed()) return false;
    std::memcpy(static_cast<uint8_t*>(map_) + offset, buffer, size);
    return true;
}

uint8_t* HostFile::MappedForWrite(uint64_t offset, size_t size) {
    if (!map_ || !writable_ || offset + size > mapSize_ || !standin::FileOperationAllowed()) return nullptr;
    return static_cast<uint8_t*>(map_) + offset;
}

void HostFile::PrepareForWrites(uint64_t offset, uint64_t size) {
#ifdef MADV_POPULATE_WRITE
    // Not a file operation of its own (it reads and writes nothing), so failure injection does
    // not count it.
    const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    const uint64_t from = offset / page * page;
    if (!map_ || !writable_ || size == 0 || offset + size > mapSize_) return;
    (void)::madvise(static_cast<uint8_t*>(map_) + from, static_cast<size_t>(offset + size - from),
                    MADV_POPULATE_WRITE);
#else
    (void)offset;
    (void)size;
#endif
}

bool HostFile::StoreMapped64(uint64_t offset, uint64_t value) {
    if (!map_ || !writable_ || offset % 8 != 0 || offset + 8 > mapSize_ || !standin::FileOperationAllowed())
        return false;
    __atomic_store_n(reinterpret_cast<uint64_t*>(static_cast<uint8_t*>(map_) + offset), value,
                     __ATOMIC_RELEASE);
    return true;
}

void HostFile::Unmap() {
    if (map_) ::munmap(map_, mapSize_);
    map_ = nullptr;
    mapSize_ = 0;
}

bool HostFile::Extend(uint64_t size) {
    if (fd_ < 0 || !writable_ || !standin::FileOperationAllowed()) return false;
    struct stat st;
    if (::fstat(fd_, &st) != 0) return false;
    const uint64_t old = static_cast<uint64_t>(st.st_size);
    if (old >= size) return true;
    // The space is taken before the file grows, holes of earlier growth included: the bytes are
    // written through the mapping, where a full disk is a fault (SIGBUS) instead of an answer.
    // Files only grow, so what this handle took before is still taken and is not asked for again.
    // Space is reserved past the end in larger steps than the file grows by (and given back at
    // the next sync or close), so that a file growing by small steps, or two growing in turns,
    // lie in a few pieces on the disk: each piece costs again when the file is synced and when
    // it is removed. Where nothing can be reserved, only the new bytes are taken.
    if (size > allocated_) {
        const uint64_t granule = 1u << 20;
        const uint64_t ahead = (size + size / 2 + granule - 1) / granule * granule;
        const uint64_t at = std::min(allocated_, old);
        if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(at), static_cast<off_t>(ahead - at)) ==
            0)
            allocated_ = ahead;
    }
    const uint64_t from = std::min(allocated_, old);
    while (::fallocate(fd_, 0, static_cast<off_t>(from), static_cast<off_t>(size - from)) != 0) {
        if (errno == EINTR) continue;
        if (errno == EOPNOTSUPP) return ZeroFill(old, size);
        (void)::ftruncate(fd_, static_cast<off_t>(old)); // what a part of it added goes again
        allocated_ = std::min(allocated_, old);
        return false;
    }
    allocated_ = std::max(allocated_, size);
    return true;
}

void HostFile::GiveBackReserve() {
    if (fd_ < 0 || !writable_) return;
    struct stat st;
    if (::fstat(fd_, &st) != 0 || allocated_ <= static_cast<uint64_t>(st.st_size)) return;
    // Under the lock, as nobody grows the file then: a truncation to the size the file has
    // frees the space past its end and never a byte another process has just added.
    FileLock lock(*this);
    if (lock.Held() && ::fstat(fd_, &st) == 0) (void)::ftruncate(fd_, st.st_size);
    allocated_ = std::min<uint64_t>(allocated_, static_cast<uint64_t>(st.st_size));
}

// Grows the file by writing zero bytes where the file system cannot reserve space: nobody else
// writes past the end while the file's lock is held.
bool HostFile::ZeroFill(uint64_t from, uint64_t to) {
    static const uint8_t zeros[65536] = {};
    for (uint64_t at = from; at < to;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof zeros, to - at));
        if (!WriteAt(at, zeros, n)) {
            (void)::ftruncate(fd_, static_cast<off_t>(from));
            return false;
        }
        at += n;
    }
    return true;
}

bool HostFile::Identity(uint64_t& device, uint64_t& inode) const {
    if (fd_ < 0) return false;
    if (inode_ == 0) {
        struct stat st;
        if (::fstat(fd_, &st) != 0) return false;
        device_ = static_cast<uint64_t>(st.st_dev);
        inode_ = static_cast<uint64_t>(st.st_ino);
    }
    device = device_;
    inode = inode_;
    return true;
}

void HostFile::Close() {
    GiveBackReserve();
    if (lockDepth_ > 0) lock_->Give();
    lockDepth_ = 0;
    lock_.reset();
    Unmap();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    writable_ = false;
    allocated_ = 0;
    device_ = inode_ = 0;
}

bool RemoveHostFile(const std::string& hostPath) {
    if (!standin::FileOperationAllowed()) return false;
    return ::unlink(hostPath.c_str()) == 0;
}

int16_t CreateWithHeader(const std::string& hostPath, const std::vector<uint8_t>& header, HostFile& file) {
    static std::atomic<unsigned> serial{0};
    std::string aside = hostPath + ".new" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    switch (file.Create(aside)) {
    case IoResult::Ok:
        break;
    case IoResult::Exists:
        return CTP_WRITE_ERROR;
    case IoResult::NotFound:
        return CTP_FILE_NOT_FOUND;
    case IoResult::Denied:
        return CTP_ACCESS_DENIED;
    case IoResult::Failed:
        return CTP_WRITE_ERROR;
    }
    // link() refuses a name that is taken, as an exclusive create would.
    int16_t status = CTP_OK;
    if (!file.WriteAt(0, header.data(), header.size()))
        status = CTP_WRITE_ERROR;
    else if (::link(aside.c_str(), hostPath.c_str()) != 0)
        status = errno == EEXIST ? CTP_FILE_EXISTS : CTP_WRITE_ERROR;
    ::unlink(aside.c_str());
    if (status != CTP_OK) file.Close();
    return status;
}

namespace {

constexpr uint32_t kCastagnoli = 0x82F63B78u;
// The hardware path runs three streams of kStride bytes at once (the instruction's latency is
// three times its issue rate) and joins them with the tables that shift a CRC over kStride zero bytes.
constexpr size_t kStride = 128;

struct CrcTables {
    std::array<std::array<uint32_t, 256>, 8> t{};     // slicing-by-8
    std::array<std::array<uint32_t, 256>, 4> shift{}; // one byte of the register at a time
    bool hardware = false;
    bool folding = false; // carry-less multiplication of 512-bit registers
    // Multipliers that move a 128-bit block forward by 2048, 512 and 128 bits: for its first
    // and its second 64 bits.
    uint64_t by2048[2]{}, by512[2]{}, by128[2]{};
    CrcTables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? kCastagnoli ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int s = 1; s < 8; ++s)
                t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
        for (uint32_t k = 0; k < 4; ++k) {
            for (uint32_t b = 0; b < 256; ++b) {
                uint32_t reg = b << (8 * k);
                for (size_t n = 0; n < kStride; ++n)
                    reg = t[0][reg & 0xFF] ^ (reg >> 8);
                shift[k][b] = reg;
            }
        }
        hardware = __builtin_cpu_supports("sse4.2");
        folding = hardware && __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("vpclmulqdq") &&
                  __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
        for (auto [bits, k] : {std::pair{2048u, by2048}, std::pair{512u, by512}, std::pair{128u, by128}}) {
            k[0] = PowerOfX(64 + bits - 1);
            k[1] = PowerOfX(bits - 1);
        }
    }
    // x^e mod P as a 64-bit lane whose highest bit holds x^0: the layout of the data lanes, so
    // that a carry-less product of the two is the moved block (less one power of x, hence the
    // exponents above).
    static uint64_t PowerOfX(unsigned e) {
        uint32_t r = 1u << 31; // the register holds x^0 in its top bit
        for (unsigned i = 0; i < e; ++i)
            r = (r & 1) ? kCastagnoli ^ (r >> 1) : r >> 1;
        return static_cast<uint64_t>(r) << 32;
    }
    uint32_t Shift(uint32_t reg) const {
        return shift[0][reg & 0xFF] ^ shift[1][(reg >> 8) & 0xFF] ^ shift[2][(reg >> 16) & 0xFF] ^
               shift[3][reg >> 24];
    }
};

const CrcTables& Tables() {
    static const CrcTables tables;
    return tables;
}

// The raw register (no inversions) carried over `size` bytes.
uint32_t CrcTable(const uint8_t* p, size_t size, uint32_t reg) {
    const auto& t = Tables().t;
    while (size >= 8) {
        uint32_t lo = reg ^ Get32(p);
        uint32_t hi = Get32(p + 4);
        reg = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        p += 8;
        size -= 8;
    }
    while (size-- > 0)
        reg = t[0][(reg ^ *p++) & 0xFF] ^ (reg >> 8);
    return reg;
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) uint32_t CrcHardware(const uint8_t* p, size_t size, uint32_t reg) {
    const CrcTables& tables = Tables();
    while (size >= 3 * kStride) {
        uint64_t a = reg, b = 0, c = 0;
        for (size_t i = 0; i < kStride; i += 8) {
            uint64_t x, y, z;
            std::memcpy(&x, p + i, 8);
            std::memcpy(&y, p + kStride + i, 8);
            std::memcpy(&z, p + 2 * kStride + i, 8);
            a = __builtin_ia32_crc32di(a, x);
            b = __builtin_ia32_crc32di(b, y);
            c = __builtin_ia32_crc32di(c, z);
        }
        reg = tables.Shift(tables.Shift(static_cast<uint32_t>(a)) ^ static_cast<uint32_t>(b)) ^
              static_cast<uint32_t>(c);
        p += 3 * kStride;
        size -= 3 * kStride;
    }
    uint64_t r = reg;
    for (; size >= 8; p += 8, size -= 8) {
        uint64_t x;
        std::memcpy(&x, p, 8);
        r = __builtin_ia32_crc32di(r, x);
    }
    reg = static_cast<uint32_t>(r);
    for (; size > 0; ++p, --size)
        reg = __builtin_ia32_crc32qi(reg, *p);
    return reg;
}

// Long runs: four 512-bit registers each hold four 128-bit blocks, and every block is moved
// forward by 2048 bits (a carry-less product of each half with its multiplier) onto the data
// there, 256 bytes a round; the registers are then folded into one block, whose CRC (and that of
// the bytes left) the instruction takes. Two to three times the speed of the three streams.
#define CTP_FOLDING __attribute__((target("avx512f,avx512dq,vpclmulqdq,pclmul,sse4.2")))

CTP_FOLDING inline __m512i Moved(__m512i blocks, __m512i by) {
    return _mm512_xor_si512(_mm512_clmulepi64_epi128(blocks, by, 0x00),
                            _mm512_clmulepi64_epi128(blocks, by, 0x11));
}

CTP_FOLDING inline __m128i Moved(__m128i block, __m128i by) {
    return _mm_xor_si128(_mm_clmulepi64_si128(block, by, 0x00), _mm_clmulepi64_si128(block, by, 0x11));
}

// The multipliers of a 128-bit block in each of the four of a 512-bit register.
CTP_FOLDING inline __m512i Repeated(const uint64_t (&by)[2]) {
    const auto a = static_cast<long long>(by[0]), b = static_cast<long long>(by[1]);
    return _mm512_set_epi64(b, a, b, a, b, a, b, a);
}

CTP_FOLDING uint32_t CrcFolded(const uint8_t* p, size_t size, uint32_t reg) {
    const CrcTables& t = Tables();
    const __m512i by2048 = Repeated(t.by2048);
    const __m512i by512 = Repeated(t.by512);
    const __m128i by128 = _mm_set_epi64x(t.by128[1], t.by128[0]);
    // The register so far goes into the first bytes, as the instruction would take it.
    __m512i a0 = _mm512_xor_si512(_mm512_loadu_si512(p),
                                  _mm512_castsi128_si512(_mm_cvtsi32_si128(static_cast<int>(reg))));
    __m512i a1 = _mm512_loadu_si512(p + 64), a2 = _mm512_loadu_si512(p + 128),
            a3 = _mm512_loadu_si512(p + 192);
    p += 256;
    size -= 256;
    for (; size >= 256; p += 256, size -= 256) {
        a0 = _mm512_xor_si512(Moved(a0, by2048), _mm512_loadu_si512(p));
        a1 = _mm512_xor_si512(Moved(a1, by2048), _mm512_loadu_si512(p + 64));
        a2 = _mm512_xor_si512(Moved(a2, by2048), _mm512_loadu_si512(p + 128));
        a3 = _mm512_xor_si512(Moved(a3, by2048), _mm512_loadu_si512(p + 192));
    }
    __m512i a = _mm512_xor_si512(Moved(a0, by512), a1);
    a = _mm512_xor_si512(Moved(a, by512), a2);
    a = _mm512_xor_si512(Moved(a, by512), a3);
    for (; size >= 64; p += 64, size -= 64)
        a = _mm512_xor_si512(Moved(a, by512), _mm512_loadu_si512(p));
    __m128i x = _mm512_extracti64x2_epi64(a, 0);
    x = _mm_xor_si128(Moved(x, by128), _mm512_extracti64x2_epi64(a, 1));
    x = _mm_xor_si128(Moved(x, by128), _mm512_extracti64x2_epi64(a, 2));
    x = _mm_xor_si128(Moved(x, by128), _mm512_extracti64x2_epi64(a, 3));
    for (; size >= 16; p += 16, size -= 16)
        x = _mm_xor_si128(Moved(x, by128), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    uint64_t r = _mm_crc32_u64(0, static_cast<uint64_t>(_mm_cvtsi128_si64(x)));
    r = _mm_crc32_u64(r, static_cast<uint64_t>(_mm_extract_epi64(x, 1)));
    return CrcHardware(p, size, static_cast<uint32_t>(r));
}
#undef CTP_FOLDING
#endif

} // namespace

uint32_t Crc32c(const void* data, size_t size, uint32_t crc) {
    const auto* p = static_cast<const uint8_t*>(data);
#if defined(__x86_64__)
    if (size >= 256 && Tables().folding) return ~CrcFolded(p, size, ~crc);
    if (Tables().hardware) return ~CrcHardware(p, size, ~crc);
#endif
    return ~CrcTable(p, size, ~crc);
}

} // namespace ctp
