// Host file access and the CRC-32 of the indexed-file library.
#include "ctpio.h"

#include "ctpwin3.h"
#include "win32/standin.h"

#include <array>
#include <cerrno>
#include <atomic>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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

HostFile::~HostFile() {
    Close();
}

HostFile::HostFile(HostFile&& other) noexcept
    : fd_(other.fd_), writable_(other.writable_), head_(other.head_), headSize_(other.headSize_) {
    other.fd_ = -1;
    other.head_ = nullptr;
    other.headSize_ = 0;
}

HostFile& HostFile::operator=(HostFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        writable_ = other.writable_;
        head_ = other.head_;
        headSize_ = other.headSize_;
        other.fd_ = -1;
        other.head_ = nullptr;
        other.headSize_ = 0;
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
    fd_ = fd;
    writable_ = writable;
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
    return ::fsync(fd_) == 0;
}

bool HostFile::Lock(bool exclusive) {
    if (fd_ < 0) return false;
    for (;;) {
        if (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) == 0) return true;
        if (errno != EINTR) return false;
    }
}

void HostFile::Unlock() {
    if (fd_ >= 0) ::flock(fd_, LOCK_UN);
}

const uint8_t* HostFile::MapHead(size_t size) {
    if (head_ && headSize_ >= size) return static_cast<const uint8_t*>(head_);
    struct stat st;
    if (head_ || fd_ < 0 || ::fstat(fd_, &st) != 0 || st.st_size < static_cast<off_t>(size)) return nullptr;
    void* head = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd_, 0);
    if (head == MAP_FAILED) return nullptr;
    head_ = head;
    headSize_ = size;
    return static_cast<const uint8_t*>(head_);
}

bool HostFile::Identity(uint64_t& device, uint64_t& inode) const {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
    device = static_cast<uint64_t>(st.st_dev);
    inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

void HostFile::Close() {
    if (head_) ::munmap(head_, headSize_);
    head_ = nullptr;
    headSize_ = 0;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    writable_ = false;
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

// Slicing-by-8 tables: index pages are checksummed on every write, so this is on the add path.
struct CrcTables {
    std::array<std::array<uint32_t, 256>, 8> t{};
    CrcTables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int s = 1; s < 8; ++s)
                t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    }
};

const CrcTables& Tables() {
    static const CrcTables tables;
    return tables;
}

} // namespace

uint32_t Crc32(const void* data, size_t size, uint32_t crc) {
    const auto& t = Tables().t;
    const auto* p = static_cast<const uint8_t*>(data);
    crc = ~crc;
    while (size >= 8) {
        uint32_t lo = crc ^ Get32(p);
        uint32_t hi = Get32(p + 4);
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        p += 8;
        size -= 8;
    }
    while (size-- > 0)
        crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

} // namespace ctp
