// Host file access and byte helpers of the indexed-file library: an owned descriptor with
// whole-buffer positioned reads and writes, a shared mapping of the file, a whole-file lock
// shared between processes, little-endian field access and a CRC-32C.
// Every host call first asks the platform's failure injection, so tests can fail any of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ctp {

enum class IoResult { Ok, NotFound, Exists, Denied, Failed };

class ProcessLock;

class HostFile {
  public:
    HostFile();
    ~HostFile();
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;
    HostFile(HostFile&& other) noexcept;
    HostFile& operator=(HostFile&& other) noexcept;

    // Opens an existing file (writable: read and write, else read only).
    IoResult Open(const std::string& hostPath, bool writable);
    // Creates a new file; Exists when the name is taken.
    IoResult Create(const std::string& hostPath);
    bool IsOpen() const { return fd_ >= 0; }
    bool Writable() const { return writable_; }

    // Reads exactly `size` bytes at `offset`; false on a short read or an error.
    bool ReadAt(uint64_t offset, void* buffer, size_t size) const;
    // Writes exactly `size` bytes at `offset`.
    bool WriteAt(uint64_t offset, const void* buffer, size_t size);
    // Size of the file in bytes, or -1.
    int64_t Size() const;
    // Gives back the space reserved past the end and pushes written data to the disk.
    bool Sync();
    // Drops the mapping (the next Map makes it again). Before a Sync: a sync of mapped pages
    // write-protects them one at a time, each with a flush of every processor's page tables,
    // where dropping the mapping hands them to the kernel in one go.
    void Unmap();
    // The file's lock, which every process and every handle of the file honours (see
    // ProcessLock). It waits until it is granted; false when it cannot be taken at all. A handle
    // that holds it may take it again (each Lock has its Unlock), so an operation over several
    // files takes each lock once and the steps inside it take nothing.
    bool Lock();
    void Unlock();
    // While this handle holds the lock: a number that names this holding of it (no other
    // holding, of any handle, has it); else 0.
    uint64_t LockHolding() const { return lockDepth_ > 0 ? holding_ : 0; }
    // Where the lock lives while any process is attached to it: a file of the shared-memory
    // folder named by the file's identity. Empty when the file is not open.
    std::string LockPath() const;
    // The file's first `size` bytes (at least) mapped shared, for reading and, on a writable
    // file, writing: other processes' writes show in them at once. Null when the file is
    // shorter or cannot be mapped. The mapping grows (and may move) as larger sizes are asked
    // for, so an address into it holds until the next call; it goes when the file closes.
    uint8_t* Map(uint64_t size);
    // Map, reaching `size` bytes even past the end of the file (bytes there must not be touched
    // until the file holds them).
    uint8_t* MapAhead(uint64_t size);
    bool Mapped() const { return map_ != nullptr; }
    // Copies `size` bytes of the file at `offset` out of the mapping, as a read of the file;
    // false when the file is shorter.
    bool ReadMapped(uint64_t offset, void* buffer, size_t size);
    // Copies `size` bytes into the mapping at `offset` (which Map must already cover), as a
    // write of the file.
    bool WriteMapped(uint64_t offset, const void* buffer, size_t size);
    // The mapping at `offset` to write `size` bytes into in place (which Map must already cover,
    // and the file hold), as a write of the file; null when it cannot be written.
    uint8_t* MappedForWrite(uint64_t offset, size_t size);
    // Makes the mapped pages of [offset, offset + size), which the file must hold, ready to be
    // written in one call, where each page would otherwise stop its first write for the kernel.
    // Only a hint: nothing in the file changes, and a failure is no error.
    void PrepareForWrites(uint64_t offset, uint64_t size);
    // Stores 8 bytes into the mapping at `offset` (a multiple of 8) in one store, so that a
    // process that dies midway leaves either the old bytes or the new ones.
    bool StoreMapped64(uint64_t offset, uint64_t value);
    // Makes the file at least `size` bytes long (new bytes are zero), with the disk space for
    // all of it taken: false, the file as long as it was, when the disk is full. Space past the
    // end may be reserved for later growth; Sync and Close give it back.
    bool Extend(uint64_t size);
    // Device and inode, which name the file whatever path was used to reach it.
    bool Identity(uint64_t& device, uint64_t& inode) const;
    void Close();

  private:
    bool ZeroFill(uint64_t from, uint64_t to);
    // Frees the space Extend reserved past the end of the file.
    void GiveBackReserve();
    int fd_ = -1;
    bool writable_ = false;
    void* map_ = nullptr; // mapped first bytes, mapSize_ of them
    size_t mapSize_ = 0;
    std::unique_ptr<ProcessLock> lock_; // attached at the first Lock
    uint32_t lockDepth_ = 0;
    uint64_t holding_ = 0;
    uint64_t allocated_ = 0; // the first bytes (past the end too), whose disk space this handle's Extend took
    mutable uint64_t device_ = 0, inode_ = 0; // known once asked for (inode 0: not yet)
};

// How far ahead of a write at the end of a file its mapping is made ready for the writes that
// follow (see HostFile::PrepareForWrites).
constexpr uint64_t kPrepareAhead = 64 * 1024;

// Holds a file's lock for a scope.
class FileLock {
  public:
    explicit FileLock(HostFile& file) : file_(file), held_(file.Lock()) {}
    ~FileLock() {
        if (held_) file_.Unlock();
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return held_; }

  private:
    HostFile& file_;
    bool held_;
};

// Removes a file by host path; false when it could not be removed.
bool RemoveHostFile(const std::string& hostPath);

// Creates a new file holding `header` at its start; a library status (CTP_*). The bytes are
// written under a temporary name that then takes the file's name, so no other process ever
// opens a file whose header is not all there; CTP_FILE_EXISTS when the name is taken.
int16_t CreateWithHeader(const std::string& hostPath, const std::vector<uint8_t>& header, HostFile& file);

inline uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t Get64(const uint8_t* p) {
    return Get32(p) | (static_cast<uint64_t>(Get32(p + 4)) << 32);
}
inline void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Put64(uint8_t* p, uint64_t v) {
    Put32(p, static_cast<uint32_t>(v));
    Put32(p + 4, static_cast<uint32_t>(v >> 32));
}

// CRC-32C (the Castagnoli polynomial, reflected 0x82F63B78), continuing from `crc` (0 to
// start). The processor's CRC instruction when it has one (long runs folded by carry-less
// multiplication where it has that too), else tables.
uint32_t Crc32c(const void* data, size_t size, uint32_t crc = 0);

} // namespace ctp
