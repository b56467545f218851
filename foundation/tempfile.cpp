// Temporary-file service: start and end, the entry table (sorted by id, lowest free id first,
// binary search from the last hit) and the public entry operations. Folders are in
// tempfold.cpp, the "CTMP" I/O procedure and relocation in tempproc.cpp.
#include "tempfile-private.h"

#include "config.h"
#include "utils.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tempfile {

Service& State() {
    static Service* service = new Service; // lives to the process's end: handles may close late
    return *service;
}

namespace {

Service& g = State();

bool Running() {
    return g.usage > 0;
}

// The index of the entry, or -1.
int FindEntry(TempStreamId id) {
    size_t count = g.entries.size();
    if (count == 0) return -1;
    size_t lo = 0, hi = count - 1;
    size_t probe = g.cursor < count ? g.cursor : (lo + hi) / 2;
    for (;;) {
        TempStreamId found = g.entries[probe].id;
        if (found == id) {
            g.cursor = probe;
            return static_cast<int>(probe);
        }
        if (lo >= hi) return -1;
        if (found > id)
            hi = probe > 0 ? probe - 1 : 0;
        else
            lo = probe + 1 < count ? probe + 1 : count - 1;
        if (lo > hi) return -1;
        probe = (lo + hi) / 2;
    }
}

Entry* Find(TempStreamId id) {
    if (!Running()) return nullptr;
    int index = FindEntry(id);
    return index < 0 ? nullptr : &g.entries[static_cast<size_t>(index)];
}

// A new record at the lowest free id; its index, or -1.
int NewEntry(Kind kind, uint8_t view) {
    if (g.entries.size() >= kMaxEntries) return -1;
    size_t p = 0;
    while (p < g.entries.size() && g.entries[p].id == p + 1)
        ++p;
    Entry entry;
    entry.id = static_cast<TempStreamId>(p + 1);
    entry.references = 1;
    entry.kind = kind;
    entry.view = view;
    try {
        g.entries.insert(g.entries.begin() + static_cast<std::ptrdiff_t>(p), entry);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return static_cast<int>(p);
}

// Removes the record without touching its storage.
void RemoveRecord(size_t index) {
    g.entries.erase(g.entries.begin() + static_cast<std::ptrdiff_t>(index));
}

Storage* NewStorage(Kind kind) {
    Storage* storage = new (std::nothrow) Storage;
    if (!storage) return nullptr;
    storage->kind = kind;
    storage->users = 1;
    return storage;
}

// 1 when a reference was dropped.
int DropEntry(size_t index) {
    Entry& entry = g.entries[index];
    if (entry.references == 0) return 0;
    if (--entry.references > 0) return 1;
    Storage* storage = entry.storage;
    RemoveRecord(index);
    if (storage) StorageRelease(storage);
    return 1;
}

// Registers a new entry over a new storage record, or 0.
TempStreamId Register(Storage* storage) {
    if (!storage) return 0;
    int index = NewEntry(storage->kind, 0);
    if (index < 0) {
        delete storage;
        return 0;
    }
    g.entries[static_cast<size_t>(index)].storage = storage;
    return g.entries[static_cast<size_t>(index)].id;
}

MMIOINFO IoInfo(const Entry& entry) {
    MMIOINFO info{};
    info.fccIOProc = kProcFourcc;
    info.adwInfo[0] = (entry.id & 0xFFFF) | (DWORD(entry.kind) << 16) | (DWORD(entry.view) << 24);
    if (entry.kind == kKindMmio) info.adwInfo[1] = HandleToUlong(entry.storage->registered);
    if (entry.view) {
        info.lDiskOffset = entry.viewStart;
        info.adwInfo[2] = static_cast<DWORD>(entry.viewStart);
        info.dwReserved1 = static_cast<DWORD>(entry.viewLength);
    }
    return info;
}

HMMIO OpenEntry(const Entry& entry, DWORD flags) {
    MMIOINFO info = IoInfo(entry);
    std::string name;
    if (entry.kind == kKindFile) name = FolderFile(entry.storage->folder, entry.storage->digits);
    if (entry.kind == kKindPath) name = entry.storage->path;
    bool view = entry.view != 0;
    HMMIO h = mmioOpenA(name.empty() ? nullptr : name.data(), &info, flags);
    if (h && view && mmioSeek(h, 0, SEEK_SET) != 0) {
        mmioClose(h, 0);
        return nullptr;
    }
    return h;
}

// The service ends: files of registered entries, and of handles still open, stay on disk.
void AbandonAll() {
    for (auto& [info, storage] : g.handles)
        storage->abandoned = true;
    std::vector<Entry> entries;
    entries.swap(g.entries);
    for (Entry& entry : entries) {
        if (!entry.storage) continue;
        entry.storage->abandoned = true;
        StorageRelease(entry.storage);
    }
    g.cursor = 0;
}

} // namespace

void StorageRelease(Storage* storage) {
    if (--storage->users > 0) return;
    if (storage->kind == kKindFile && storage->folder >= 0 && !storage->abandoned &&
        static_cast<size_t>(storage->folder) < g.folders.size())
        MmioDeleteFile(FolderFile(storage->folder, storage->digits).c_str());
    ReleaseHolder(*storage);
    delete storage;
}

} // namespace tempfile

using namespace tempfile;

int TempInit() {
    Guard lock;
    Service& g = State();
    if (g.usage > 0) {
        ++g.usage;
        return 1;
    }
    if (!mmioInstallIOProcA(kProcFourcc, IOProc, MMIO_INSTALLPROC | MMIO_GLOBALPROC)) return 0;
    g.procInstalled = true;
    g.semaphore = CreateSemaphoreA(nullptr, 1, 100000, kServiceSemaphore);
    if (!g.semaphore) {
        mmioInstallIOProcA(kProcFourcc, IOProc, MMIO_REMOVEPROC);
        g.procInstalled = false;
        return 0;
    }
    bool first = GetLastError() != ERROR_ALREADY_EXISTS;
    g.join = 0;
    if (!first) {
        LONG previous = 0;
        if (ReleaseSemaphore(g.semaphore, 1, &previous)) g.join = previous;
    }
    g.usage = 1;

    FolderBuildTable();
    if (ConfigGetTempCleanup() != 0)
        ConfigSetTempCleanup(0);
    else if (first)
        RemoveStale();
    FolderValidate();

    if (!g.folders.empty()) {
        g.entries.clear();
        g.entries.reserve(1);
        g.cursor = 0;
    } else {
        TempTerm();
    }
    return g.usage > 0 ? 1 : 0;
}

void TempTerm() {
    Guard lock;
    Service& g = State();
    if (g.usage == 0) return;
    if (--g.usage > 0) return;
    AbandonAll();
    g.folders.clear();
    if (g.procInstalled) mmioInstallIOProcA(kProcFourcc, IOProc, MMIO_REMOVEPROC);
    g.procInstalled = false;
    ConfigSetTempCleanup(1);
    if (g.semaphore) {
        WaitForSingleObject(g.semaphore, 0);
        CloseHandle(g.semaphore);
        g.semaphore = nullptr;
    }
}

HMMIO TempStreamCreate(TempStreamId* id, DWORD minimumFree) {
    if (id) *id = 0;
    Guard lock;
    Service& g = State();
    if (g.usage == 0) return nullptr;
    Storage* storage = NewStorage(kKindFile);
    TempStreamId newId = Register(storage);
    if (!newId) return nullptr;

    unsigned number = FirstFileNumber(g.join, newId);
    for (int folder = 0; folder < static_cast<int>(g.folders.size()); ++folder) {
        DWORD free = UtilGetDiskFree(g.folders[static_cast<size_t>(folder)].path, nullptr);
        if (free == 0 || free < minimumFree) continue;
        if (!ClaimFileNumber(*storage, folder, number)) continue;
        storage->folder = folder;
        Entry* entry = Find(newId);
        HMMIO h = OpenEntry(*entry, MMIO_ALLOCBUF | MMIO_CREATE | MMIO_READWRITE);
        if (h) {
            if (id) *id = newId;
            return h;
        }
        // The file was made but cannot be opened through the service: try the next folder.
        MmioDeleteFile(FolderFile(folder, storage->digits).c_str());
        storage->folder = -1;
    }
    int index = FindEntry(newId);
    if (index >= 0) DropEntry(static_cast<size_t>(index));
    return nullptr;
}

TempStreamId TempStreamFromPath(const char* path) {
    if (!path || !*path) return 0;
    Guard lock;
    if (State().usage == 0) return 0;
    Storage* storage = NewStorage(kKindPath);
    if (!storage) return 0;
    try {
        storage->path = path;
    } catch (const std::bad_alloc&) {
        delete storage;
        return 0;
    }
    return Register(storage);
}

TempStreamId TempStreamFromMmio(HMMIO handle) {
    if (!handle) return 0;
    Guard lock;
    if (State().usage == 0) return 0;
    Storage* storage = NewStorage(kKindMmio);
    if (!storage) return 0;
    storage->registered = handle;
    return Register(storage);
}

TempStreamId TempStreamCreateView(TempStreamId id, LONG offset, LONG length) {
    if (offset < 0 || length < 0) return 0;
    Guard lock;
    Entry* base = Find(id);
    if (!base) return 0;
    int64_t start = int64_t(base->viewStart) + offset;
    if (start > 0x7FFFFFFF || start + length > 0x7FFFFFFF) return 0;
    Entry copy = *base; // the insert below may move the record
    int index = NewEntry(copy.kind, 1);
    if (index < 0) return 0;
    Entry& view = State().entries[static_cast<size_t>(index)];
    view.storage = copy.storage;
    ++copy.storage->users;
    view.viewStart = static_cast<LONG>(start);
    view.viewLength = length;
    view.tag = copy.tag;
    return view.id;
}

TempStreamId TempStreamAddRef(TempStreamId id) {
    Guard lock;
    Entry* entry = Find(id);
    if (!entry || entry->references >= kMaxReferences) return 0;
    ++entry->references;
    return id;
}

int TempStreamRelease(TempStreamId id) {
    Guard lock;
    if (State().usage == 0) return 0;
    int index = FindEntry(id);
    return index < 0 ? 0 : DropEntry(static_cast<size_t>(index));
}

HMMIO TempStreamOpen(TempStreamId id, int write) {
    Guard lock;
    Entry* entry = Find(id);
    if (!entry) return nullptr;
    if (write && entry->kind != kKindFile) return nullptr;
    return OpenEntry(*entry, MMIO_ALLOCBUF | (write ? MMIO_READWRITE : MMIO_READ));
}

HMMIO TempStreamOpenEx(TempStreamId id, int write, LONG* size, int* owned) {
    Guard lock;
    if (size) *size = 0;
    if (!Find(id)) return nullptr;
    HMMIO h = TempStreamOpen(id, write);
    if (size) *size = TempStreamGetSize(id);
    if (owned) *owned = 1;
    return h;
}

int TempStreamGetPath(TempStreamId id, char* output, int size) {
    if (!output || size < 1) return 0;
    Guard lock;
    Entry* entry = Find(id);
    if (!entry || entry->kind == kKindMmio) return 0;
    std::string path = entry->kind == kKindFile ? FolderFile(entry->storage->folder, entry->storage->digits)
                                                : entry->storage->path;
    size_t n = std::min(path.size(), static_cast<size_t>(size - 1));
    std::memcpy(output, path.data(), n);
    output[n] = '\0';
    return 1;
}

LONG TempStreamGetSize(TempStreamId id) {
    Guard lock;
    Entry* entry = Find(id);
    if (!entry) return 0;
    // The size of the storage, views of files included (reads through a view's handle stay
    // within its range whatever the size says); a view of a registered handle gives its length.
    switch (entry->kind) {
    case kKindFile:
        return MmioGetFileSize(FolderFile(entry->storage->folder, entry->storage->digits).c_str());
    case kKindPath:
        return MmioGetFileSize(entry->storage->path.c_str());
    default:
        return entry->view ? entry->viewLength : MmioGetSize(entry->storage->registered);
    }
}

int TempStreamSetTag(TempStreamId id, DWORD value) {
    Guard lock;
    Entry* entry = Find(id);
    if (!entry) return 0;
    entry->tag = value;
    return 1;
}

int TempStreamGetTag(TempStreamId id, DWORD* value) {
    Guard lock;
    Entry* entry = Find(id);
    if (!entry) return 0;
    if (value) *value = entry->tag;
    return 1;
}

LONG TempMmioSeek(HMMIO handle, LONG offset, int origin) {
    Guard lock;
    mmioFlush(handle, 0);
    return mmioSeek(handle, offset, origin);
}

int TempMmioClose(HMMIO handle) {
    Guard lock;
    return mmioClose(handle, 0) == 0 ? 1 : 0;
}
