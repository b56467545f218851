// Memory-mapped files: CreateFileMapping over a file HANDLE (or over the paging file for
// INVALID_HANDLE_VALUE), MapViewOfFile, UnmapViewOfFile and FlushViewOfFile.
//
// A mapping holds its own descriptor of the file, so it outlives the file's handle, and works
// on a delete-on-close file whose name is already gone. Views are shared host mappings: what a
// view writes, ReadFile on the file sees at once, and the reverse. A view outlives the mapping
// handle too, until UnmapViewOfFile. Mapping names are not shared: every call makes a new
// object.
#include "detail/raise.h"
#include "win32/kernel.h"
#include "win32/standin.h"
#include "detail/files.h"
#include "files_internal.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace standin;

namespace {

// View offsets must be multiples of this, as on Windows, even where the host's pages are smaller:
// an offset of 4096 is refused. mmap itself needs a page-aligned offset, which this also gives for
// pages up to 64 KB.
constexpr uint64_t kAllocationGranularity = 65536;

// Owns `fd`, which stays -1 until creation gets that far, so an early return can drop the object
// at any point. `size` is fixed at creation and bounds each view; `protect` decides which views
// may write.
struct MappingObject : KernelObject {
    int fd = -1;
    uint64_t size = 0;
    DWORD protect = 0;
    ~MappingObject() override {
        if (fd >= 0) ::close(fd);
    }
};

// Guards the map that Views() returns; FindView takes it itself, so it must not be called with the
// lock held.
std::mutex g_viewLock;
std::map<uintptr_t, size_t>& Views() { // base address -> length
    // Never freed, so views can still be unmapped during static destruction.
    static auto* views = new std::map<uintptr_t, size_t>;
    return *views;
}

// The view holding `address`: its base and length; false when none does.
bool FindView(const void* address, uintptr_t& base, size_t& length) {
    uintptr_t a = reinterpret_cast<uintptr_t>(address);
    std::lock_guard<std::mutex> g(g_viewLock);
    // upper_bound finds the first view that starts after the address, so only the one before it
    // can hold the address. With views at 0x10000 (length 0x2000) and 0x20000, address 0x11000
    // steps back to 0x10000 and is inside; 0x12000 is already past the end.
    auto it = Views().upper_bound(a);
    if (it == Views().begin()) return false;
    --it;
    if (a >= it->first + it->second) return false;
    base = it->first;
    length = it->second;
    return true;
}

// Backs a mapping that has no file: a nameless memory file, whose bytes read as zero once
// ftruncate has set its length.
int AnonymousFile(uint64_t size) {
    int fd = ::memfd_create("mapping", MFD_CLOEXEC);
    if (fd < 0) return -1;
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

HANDLE CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect, DWORD dwMaximumSizeHigh,
                          DWORD dwMaximumSizeLow, LPCSTR) {
    // The protection sits in the low byte; section flags above it are dropped.
    DWORD protect = flProtect & 0xFF;
    if (protect != PAGE_READONLY && protect != PAGE_READWRITE && protect != PAGE_WRITECOPY)
        return Fail(ERROR_INVALID_PARAMETER);
    uint64_t size = (static_cast<uint64_t>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
    auto mapping = std::make_unique<MappingObject>();
    mapping->protect = protect;

    if (hFile == INVALID_HANDLE_VALUE) {
        // There is no file to take a length from, so the caller must give one.
        if (size == 0) return Fail(ERROR_INVALID_PARAMETER);
        if (InjectedFileFailure()) return nullptr;
        mapping->fd = AnonymousFile(size);
        if (mapping->fd < 0) return Fail(ERROR_NOT_ENOUGH_MEMORY);
        mapping->size = size;
    } else {
        FileObject* file = FileFromHandle(hFile);
        if (!file) return Fail(ERROR_INVALID_HANDLE);
        bool canRead = file->access & (GENERIC_READ | GENERIC_ALL);
        bool canWrite = file->access & (GENERIC_WRITE | GENERIC_ALL);
        // A write-copy mapping needs only read access, since its changes never reach the file.
        if (!canRead || (protect == PAGE_READWRITE && !canWrite)) return Fail(ERROR_ACCESS_DENIED);
        if (InjectedFileFailure()) return nullptr;
        struct stat st;
        if (::fstat(file->fd, &st) != 0) return FailErrno(errno);
        uint64_t fileSize = static_cast<uint64_t>(st.st_size);
        // Size 0 means the file's present length; an empty file is refused because a mapping
        // cannot have length zero.
        if (size == 0) {
            if (fileSize == 0) return Fail(ERROR_FILE_INVALID);
            size = fileSize;
        } else if (size > fileSize) {
            // A mapping larger than its file grows the file, which needs a writable mapping.
            if (protect != PAGE_READWRITE) return Fail(ERROR_ACCESS_DENIED);
            if (::ftruncate(file->fd, static_cast<off_t>(size)) != 0) {
                return Fail(errno == EFBIG || errno == ENOSPC ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED);
            }
        }
        mapping->fd = ::fcntl(file->fd, F_DUPFD_CLOEXEC, 0);
        if (mapping->fd < 0) return Fail(ERROR_TOO_MANY_OPEN_FILES);
        mapping->size = size;
    }
    HANDLE h = HandleNew(std::move(mapping));
    if (!h) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    // Callers commonly test for ERROR_ALREADY_EXISTS after a successful call, so an older error
    // must not linger.
    SetLastError(NO_ERROR);
    return h;
}

LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                     DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap) {
    MappingObject* mapping = HandleGet<MappingObject>(hFileMappingObject);
    if (!mapping) return Fail(ERROR_INVALID_HANDLE);
    uint64_t offset = (static_cast<uint64_t>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
    if (offset % kAllocationGranularity != 0) return Fail(ERROR_MAPPED_ALIGNMENT);
    // Compared whole, not as a bit: FILE_MAP_ALL_ACCESS contains the copy bit too, and a bit test
    // would make such views private.
    bool copy = dwDesiredAccess == FILE_MAP_COPY;
    bool write = !copy && (dwDesiredAccess & FILE_MAP_WRITE);
    if (write && mapping->protect != PAGE_READWRITE) return Fail(ERROR_ACCESS_DENIED);
    // The offset is checked first so that the subtraction cannot wrap. In a mapping of 100000
    // bytes, offset 65536 leaves at most 34464 bytes, which is also the length used when the
    // caller passes 0.
    if (offset >= mapping->size || dwNumberOfBytesToMap > mapping->size - offset) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    size_t length = dwNumberOfBytesToMap ? dwNumberOfBytesToMap : static_cast<size_t>(mapping->size - offset);
    if (InjectedFileFailure()) return nullptr;
    int prot = PROT_READ | (write || copy ? PROT_WRITE : 0);
    // In a private view, written pages become the process's own copies. That is why a copy view
    // may be writable even over a read-only mapping.
    int flags = copy || mapping->protect == PAGE_WRITECOPY ? MAP_PRIVATE : MAP_SHARED;
    void* view = ::mmap(nullptr, length, prot, flags, mapping->fd, static_cast<off_t>(offset));
    if (view == MAP_FAILED) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    std::lock_guard<std::mutex> g(g_viewLock);
    Views()[reinterpret_cast<uintptr_t>(view)] = length;
    return view;
}

BOOL UnmapViewOfFile(LPCVOID lpBaseAddress) {
    size_t length;
    {
        std::lock_guard<std::mutex> g(g_viewLock);
        // Only the exact base address will do here, while FlushViewOfFile takes any address inside
        // a view.
        auto it = Views().find(reinterpret_cast<uintptr_t>(lpBaseAddress));
        if (it == Views().end()) return Fail(ERROR_INVALID_ADDRESS);
        length = it->second;
        // The entry goes before munmap: once the range is free, another thread's mmap may get the
        // same address and record it, and a late erase would remove that new entry.
        Views().erase(it);
    }
    ::munmap(const_cast<void*>(lpBaseAddress), length);
    return TRUE;
}

BOOL FlushViewOfFile(LPCVOID lpBaseAddress, SIZE_T dwNumberOfBytesToFlush) {
    uintptr_t base;
    size_t length;
    if (!FindView(lpBaseAddress, base, length)) return Fail(ERROR_INVALID_ADDRESS);
    if (InjectedFileFailure()) return FALSE;
    uintptr_t from = reinterpret_cast<uintptr_t>(lpBaseAddress);
    uintptr_t end = base + length;
    // Zero, or more than remains, flushes to the view's end. Comparing with the remaining length
    // avoids an overflow in the addition.
    if (dwNumberOfBytesToFlush != 0 && dwNumberOfBytesToFlush < end - from)
        end = from + dwNumberOfBytesToFlush;
    uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    // msync needs a page-aligned start, and the base is aligned. With 4096-byte pages, flushing
    // 100 bytes at base + 5000 starts at base + 4096 and covers 1004 bytes.
    uintptr_t start = from - (from - base) % page;
    if (::msync(reinterpret_cast<void*>(start), end - start, MS_SYNC) != 0) return FailErrno(errno);
    return TRUE;
}
