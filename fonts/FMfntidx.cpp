// The font classification index file: a 20-byte header, a hash table of bucket offsets (in
// units of 4 bytes) and fixed-size buckets of 16-byte entries with their names. Read only;
// buckets are read on demand and every offset is checked against the file.
#include "fontmap.h"

#include "support/bytes.h"

#include "win32/win32.h"

#include <cstring>
#include <string>
#include <vector>

// Made complete by FMIndexFileOpen, which refuses a zero slot count, so slots has an entry to
// index. The file position and bucket are scratch shared by lookups: one lookup overwrites what
// the one before it read.
struct FontIndexFile {
    HANDLE file;
    DWORD fileSize;
    uint16_t bucketSize;
    std::vector<uint32_t> slots;
    std::vector<uint8_t> bucket;
};

namespace {

// A short read counts as failure, so callers do not parse a half-filled buffer.
bool ReadAt(HANDLE file, DWORD offset, void* out, DWORD size) {
    if (SetFilePointer(file, LONG(offset), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return false;
    DWORD got = 0;
    return ReadFile(file, out, size, &got, nullptr) && got == size;
}

} // namespace

FontIndexFile* FMIndexFileOpen(const char* path) {
    if (!path || !path[0]) return nullptr;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    uint8_t h[20];
    DWORD size = GetFileSize(file, nullptr);
    bool ok = size != INVALID_FILE_SIZE && ReadAt(file, 0, h, sizeof h);
    // After a failed read the reader gets no bytes, and header.ok() below turns the file down.
    support::ByteReader header(h, ok ? sizeof h : 0);
    uint16_t magic = header.U16(), version = header.U16();
    header.U16(); // unused
    uint16_t nonzero = header.U16(), bucketSize = header.U16();
    header.U16(); // unused
    uint32_t tableAt = header.U32();
    uint16_t tableSize = header.U16(), slotCount = header.U16();
    // The table must hold 4 bytes a slot: 101 slots need a tableSize of 404. The end is added in
    // 64 bits, so an offset near 4 GB cannot wrap past the size check. A bucket of at least 2
    // bytes has room for its entry count.
    ok = header.ok() && magic == 0x6512 && version == 4 && nonzero != 0 && bucketSize >= 2 && tableAt != 0 &&
         slotCount != 0 && tableSize == 4u * slotCount && uint64_t(tableAt) + tableSize <= size;
    std::vector<uint8_t> table(ok ? tableSize : 0);
    ok = ok && ReadAt(file, tableAt, table.data(), tableSize);
    if (!ok) {
        CloseHandle(file);
        return nullptr;
    }
    auto* index = new (std::nothrow) FontIndexFile{file, size, bucketSize, {}, {}};
    if (!index) {
        CloseHandle(file);
        return nullptr;
    }
    support::ByteReader slots(table);
    index->slots.resize(slotCount);
    for (uint32_t& slot : index->slots)
        slot = slots.U32();
    index->bucket.resize(bucketSize);
    return index;
}

void FMIndexFileClose(FontIndexFile* index) {
    if (!index) return;
    CloseHandle(index->file);
    delete index;
}

int FMIndexFileLookup(FontIndexFile* index, const char* name, int weightClass, int style, uint8_t out[10]) {
    if (!index || !name || !out) return 0;
    char key[64];
    FMNormalizeName(name, key, sizeof key);
    uint32_t at = index->slots[FMNameHash(key) % index->slots.size()];
    // A slot value of 0x100 means byte 1024. Widening first keeps 0x40000000 from wrapping to 0; a
    // value of 0 marks an empty slot.
    uint64_t offset = uint64_t(at) * 4;
    if (at == 0 || offset + index->bucketSize > index->fileSize) return 0;
    uint8_t* b = index->bucket.data();
    if (!ReadAt(index->file, DWORD(offset), b, index->bucketSize)) return 0;
    support::ByteReader bucket(index->bucket);
    int count = bucket.U16();
    if (!bucket.CountFits(count, 16)) return 0;
    for (int i = 0; i < count; i++) {
        int nameAt = bucket.U16();
        int16_t entryClass = bucket.I16(), entryStyle = bucket.I16();
        const uint8_t* classification = bucket.Take(10);
        // Weight class 0 and style -1 match anything. All 16 bytes of the entry (2 + 2 + 2 + 10)
        // are consumed by now, so skipping leaves the reader at the next entry.
        if (weightClass != 0 && entryClass != weightClass) continue;
        if (style != -1 && entryStyle != style) continue;
        if (nameAt >= index->bucketSize) continue;
        const char* entryAt = reinterpret_cast<const char*>(b + nameAt);
        // The length stops at the bucket's end, so a name without a terminator is not read past
        // the buffer.
        std::string entryName(entryAt, strnlen(entryAt, index->bucketSize - nameAt));
        char entryKey[64];
        FMNormalizeName(entryName.c_str(), entryKey, sizeof entryKey);
        if (std::strcmp(entryKey, key) != 0) continue;
        std::memcpy(out, classification, 10);
        return 1;
    }
    return 0;
}
