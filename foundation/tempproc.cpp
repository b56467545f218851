// Temporary-file service: the "CTMP" I/O procedure. Each handle keeps, in its MMIOINFO, the
// entry id, kind and view flag (adwInfo[0]), its underlying mmio handle (adwInfo[1]), a view's
// start (adwInfo[2]) and length (dwReserved1), and its position in the underlying storage
// (lDiskOffset). A view confines reads and seeks to its range.
//
// A write that finds the disk full (it would grow the file past the free space of its drive)
// moves the whole file to the next folder with room and finishes there; every handle open on
// the file follows it, so entries and views keep reading the same bytes.
#include "tempfile-private.h"

#include "utils.h"

#include <algorithm>

namespace tempfile {
namespace {

Service& g = State();

MMIOINFO* Info(LPSTR text) {
    return reinterpret_cast<MMIOINFO*>(text);
}
HMMIO Underlying(const MMIOINFO* info) {
    return static_cast<HMMIO>(UlongToHandle(info->adwInfo[1]));
}
void SetUnderlying(MMIOINFO* info, HMMIO h) {
    info->adwInfo[1] = HandleToUlong(h);
}
TempStreamId IdOf(const MMIOINFO* info) {
    return info->adwInfo[0] & 0xFFFF;
}
Kind KindOf(const MMIOINFO* info) {
    return static_cast<Kind>((info->adwInfo[0] >> 16) & 0xFF);
}
bool IsView(const MMIOINFO* info) {
    return ((info->adwInfo[0] >> 24) & 0xFF) != 0;
}
LONG ViewStart(const MMIOINFO* info) {
    return static_cast<LONG>(info->adwInfo[2]);
}
LONG ViewLength(const MMIOINFO* info) {
    return static_cast<LONG>(info->dwReserved1);
}

Storage* StorageOf(const MMIOINFO* info) {
    auto it = g.handles.find(info);
    return it == g.handles.end() ? nullptr : it->second;
}

Storage* EntryStorage(TempStreamId id) {
    if (g.usage == 0) return nullptr;
    for (const Entry& entry : g.entries)
        if (entry.id == id) return entry.storage;
    return nullptr;
}

LRESULT Open(MMIOINFO* info, LPSTR name) {
    Guard lock;
    Storage* storage = EntryStorage(IdOf(info));
    if (!storage) return MMIOERR_CANNOTOPEN;
    if (KindOf(info) != kKindMmio) {
        if (!name) return MMIOERR_CANNOTOPEN;
        HMMIO h = mmioOpenA(name, nullptr, info->dwFlags & ~MMIO_ALLOCBUF);
        if (!h) return MMIOERR_CANNOTOPEN;
        SetUnderlying(info, h);
    }
    try {
        storage->open.push_back(info);
        g.handles[info] = storage;
    } catch (...) {
        storage->open.erase(std::remove(storage->open.begin(), storage->open.end(), info),
                            storage->open.end());
        if (KindOf(info) != kKindMmio) mmioClose(Underlying(info), 0);
        return MMIOERR_OUTOFMEMORY;
    }
    ++storage->users;
    return 0;
}

LRESULT Close(MMIOINFO* info, LPARAM flags) {
    Guard lock;
    LRESULT result = 0;
    if (KindOf(info) != kKindMmio && Underlying(info))
        result = mmioClose(Underlying(info), static_cast<UINT>(flags));
    SetUnderlying(info, nullptr);
    Storage* storage = StorageOf(info);
    g.handles.erase(info);
    if (storage) {
        storage->open.erase(std::remove(storage->open.begin(), storage->open.end(), info),
                            storage->open.end());
        StorageRelease(storage);
    }
    return result;
}

LRESULT Read(MMIOINFO* info, char* buffer, LONG count) {
    HMMIO u = Underlying(info);
    if (!u || count < 0) return -1;
    if (mmioSeek(u, info->lDiskOffset, SEEK_SET) == -1) return -1;
    if (IsView(info)) {
        int64_t left = int64_t(ViewStart(info)) + ViewLength(info) - info->lDiskOffset;
        count = static_cast<LONG>(std::clamp<int64_t>(left, 0, count));
    }
    LONG n = mmioRead(u, buffer, count);
    if (n != -1) info->lDiskOffset += n;
    return n;
}

// True when writing `count` bytes at the handle's position would grow its temporary file past
// the free space of the file's drive. Unknown free space is no reason to stop.
bool DiskFull(MMIOINFO* info, LONG count) {
    Storage* storage = StorageOf(info);
    if (!storage || storage->kind != kKindFile) return false;
    std::string folder = FolderPart(storage->folder);
    ULARGE_INTEGER available, total, free;
    if (folder.empty() || !GetDiskFreeSpaceExA(folder.c_str(), &available, &total, &free)) return false;
    if (available.QuadPart >= static_cast<ULONGLONG>(count)) return false;
    HMMIO u = Underlying(info);
    LONG size = mmioSeek(u, 0, SEEK_END);
    if (size == -1 || mmioSeek(u, info->lDiskOffset, SEEK_SET) == -1) return false;
    int64_t growth = int64_t(info->lDiskOffset) + count - size;
    return growth > 0 && static_cast<ULONGLONG>(growth) > available.QuadPart;
}

// Points every other handle on the storage at the new file; they were closed before the old
// file went. A handle that cannot be opened again reads and writes nothing.
void ReopenOthers(Storage& storage, const MMIOINFO* moving, const std::string& path) {
    for (MMIOINFO* other : storage.open) {
        if (other == moving) continue;
        std::string name = path;
        HMMIO h = mmioOpenA(name.data(), nullptr, other->dwFlags & ~(MMIO_ALLOCBUF | MMIO_CREATE));
        SetUnderlying(other, h);
    }
}

void CloseOthers(Storage& storage, const MMIOINFO* moving) {
    for (MMIOINFO* other : storage.open) {
        if (other == moving || !Underlying(other)) continue;
        mmioClose(Underlying(other), 0);
        SetUnderlying(other, nullptr);
    }
}

// After `written` of `count` bytes went to the file: moves the whole file to another folder
// with room for it and the rest, and writes the rest there. The bytes written in all.
LONG Relocate(MMIOINFO* info, const char* buffer, LONG count, LONG written) {
    Guard lock;
    Storage* storage = StorageOf(info);
    if (!storage || storage->kind != kKindFile) return written;
    HMMIO old = Underlying(info);
    LONG size = mmioSeek(old, 0, SEEK_END);
    if (size == -1) return written;
    LONG rest = count - written;
    int64_t needed = int64_t(size) + rest;
    LONG at = info->lDiskOffset + written;

    for (int folder = 0; folder < static_cast<int>(g.folders.size()); ++folder) {
        if (folder == storage->folder) continue;
        if (int64_t(UtilGetDiskFree(g.folders[static_cast<size_t>(folder)].path, nullptr)) < needed) continue;
        std::string path = FolderFile(folder, storage->digits);
        HMMIO moved = mmioOpenA(path.data(), nullptr, MMIO_CREATE | MMIO_READWRITE);
        if (!moved) continue;
        bool ok = size == 0 || MmioCopyAll(moved, old);
        ok = ok && mmioSeek(moved, at, SEEK_SET) == at && mmioWrite(moved, buffer + written, rest) == rest;
        if (!ok) {
            mmioClose(moved, 0);
            MmioDeleteFile(path.c_str());
            continue;
        }
        // Windows keeps an open file from being deleted: every handle on it lets go first.
        std::string oldPath = FolderFile(storage->folder, storage->digits);
        CloseOthers(*storage, info);
        mmioClose(old, 0);
        // When the old file stays (it cannot be deleted), the stream goes on with the new,
        // complete one; the old one is a stale file for a later clean-up.
        MmioDeleteFile(oldPath.c_str());
        SetUnderlying(info, moved);
        storage->folder = folder;
        ReopenOthers(*storage, info, path);
        return count;
    }
    return written;
}

LRESULT Write(MMIOINFO* info, const char* buffer, LONG count) {
    HMMIO u = Underlying(info);
    if (!u || count < 0) return -1;
    if (mmioSeek(u, info->lDiskOffset, SEEK_SET) == -1) return -1;
    LONG written;
    {
        Guard lock;
        written = DiskFull(info, count) ? 0 : mmioWrite(u, buffer, count);
    }
    if (written == -1) return -1;
    if (written < count) written = Relocate(info, buffer, count, written);
    info->lDiskOffset += written;
    return written;
}

LRESULT Seek(MMIOINFO* info, LONG offset, int origin) {
    HMMIO u = Underlying(info);
    if (!u) return -1;
    // "Current" means this handle's position: the underlying handle may be shared (a
    // registered handle) or may have been moved by another handle's transfer.
    if (!IsView(info)) {
        LONG position = origin == SEEK_CUR ? mmioSeek(u, info->lDiskOffset + offset, SEEK_SET)
                                           : mmioSeek(u, offset, origin);
        if (position != -1) info->lDiskOffset = position;
        return position;
    }
    int64_t target;
    switch (origin) {
    case SEEK_SET:
        target = int64_t(ViewStart(info)) + offset;
        break;
    case SEEK_CUR:
        target = int64_t(info->lDiskOffset) + offset;
        break;
    case SEEK_END:
        target = int64_t(ViewStart(info)) + ViewLength(info) + offset;
        break;
    default:
        return -1;
    }
    if (target < 0 || target > 0x7FFFFFFF) return -1;
    LONG position = mmioSeek(u, static_cast<LONG>(target), SEEK_SET);
    if (position == -1) return -1;
    info->lDiskOffset = position;
    return position - ViewStart(info);
}

} // namespace

LRESULT CALLBACK IOProc(LPSTR text, UINT message, LPARAM param1, LPARAM param2) {
    MMIOINFO* info = Info(text);
    switch (message) {
    case MMIOM_OPEN:
        return Open(info, reinterpret_cast<LPSTR>(param1));
    case MMIOM_CLOSE:
        return Close(info, param1);
    case MMIOM_READ:
        return Read(info, reinterpret_cast<char*>(param1), static_cast<LONG>(param2));
    case MMIOM_WRITE:
    case MMIOM_WRITEFLUSH:
        return Write(info, reinterpret_cast<const char*>(param1), static_cast<LONG>(param2));
    case MMIOM_SEEK:
        return Seek(info, static_cast<LONG>(param1), static_cast<int>(param2));
    default:
        return 0;
    }
}

} // namespace tempfile
