// The library's entry points: the file-number table over index and data files.
//
// A file opened under several numbers (or by several callers) is one shared object, found by
// its device and inode, so a key added through one number is seen through every other. Each
// number keeps its own search position: the entry it last found.
#include "ctpapi.h"

#include "datafile.h"
#include "keyfile.h"

#include "win32/standin.h"

#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace ctp {
namespace {

using Identity = std::pair<uint64_t, uint64_t>;

// What one file number holds. Once it is in the table, exactly one of index and data is set;
// CloseFile relies on that when it takes data for granted without an index.
struct Slot {
    std::shared_ptr<KeyFile> index;
    std::shared_ptr<DataFile> data;
    std::string hostPath;
    // Kept for each number, since the shared file may be writable through another number while
    // this one must still refuse changes.
    bool readOnly = false;
    bool cursorValid = false;
    // The position belongs to the search position as much as the key does, because one key may
    // stand at several positions.
    uint32_t cursorPosition = 0;
    std::array<uint8_t, kMaxKeyLength> cursorKey{};
};

// The open files of one kind by identity, in the order they were opened: a few at a time, so a
// list; nothing depends on how device and inode numbers compare, which differs between machines.
template <class T> using Registry = std::vector<std::pair<Identity, std::weak_ptr<T>>>;

// The slots own the files, and a slot's place in the vector is its file number. The registries
// hold weak pointers, so being listed does not keep a file open.
struct Library {
    bool started = false;
    std::vector<std::unique_ptr<Slot>> slots;
    Registry<KeyFile> indexes;
    Registry<DataFile> datas;
};

Library& Lib() {
    static Library library;
    return library;
}

// Used before a number is given a file. The sign is tested before the cast, as a negative number
// would turn into a huge index.
int16_t CheckFreeNumber(int16_t file) {
    Library& lib = Lib();
    if (!lib.started) return CTP_NOT_STARTED;
    if (file < 0 || static_cast<size_t>(file) >= lib.slots.size()) return CTP_BAD_FILE_NUMBER;
    if (lib.slots[file]) return CTP_FILE_NUMBER_BUSY;
    return CTP_OK;
}

// Null covers three cases: the library is not started, the number is out of range, or nothing is
// open under it.
Slot* SlotOf(int16_t file) {
    Library& lib = Lib();
    if (!lib.started || file < 0 || static_cast<size_t>(file) >= lib.slots.size()) return nullptr;
    return lib.slots[file].get();
}

// The open index under the number, or the status that says why there is none.
KeyFile* IndexOf(int16_t file, int16_t& status) {
    Slot* slot = SlotOf(file);
    // A number without a file and a number holding a data file get different statuses.
    status = !slot ? CTP_FILE_NOT_OPEN : (!slot->index ? CTP_WRONG_FILE_KIND : CTP_OK);
    return status == CTP_OK ? slot->index.get() : nullptr;
}

template <class T> std::shared_ptr<T> Shared(const Registry<T>& registry, const Identity& id) {
    for (const auto& [known, file] : registry)
        if (known == id) return file.lock();
    return nullptr;
}

// Closes what the number holds; files no number holds any more leave the registries, so they
// list only open files (a closed file's inode may come back as another file's).
void Release(int16_t file) {
    Library& lib = Lib();
    // The slot goes first: only then has a file with no other holder expired, so that the two
    // sweeps below can find it.
    lib.slots[file].reset();
    std::erase_if(lib.indexes, [](const auto& entry) { return entry.second.expired(); });
    std::erase_if(lib.datas, [](const auto& entry) { return entry.second.expired(); });
}

template <class T> void Register(Registry<T>& registry, const std::shared_ptr<T>& file) {
    Identity id;
    // A file without an identity still works under its own number, but a later open will not find
    // it to share.
    if (!file->File().Identity(id.first, id.second)) return;
    // Shared stops at the first match, so an old entry left under the same identity would hide the
    // new file.
    std::erase_if(registry, [&](const auto& entry) { return entry.first == id; });
    registry.emplace_back(id, file);
}

// Fills the slot with an already open file when the identity matches, and otherwise tells the kind
// of file by its first eight bytes. On failure the caller drops the slot, so nothing reaches the
// table.
int16_t OpenInto(Slot& slot, const std::string& hostPath, bool readOnly) {
    HostFile file;
    switch (file.Open(hostPath, !readOnly)) {
    case IoResult::Ok:
        break;
    case IoResult::NotFound:
        return CTP_FILE_NOT_FOUND;
    case IoResult::Denied:
        return CTP_ACCESS_DENIED;
    case IoResult::Exists:
    case IoResult::Failed:
        return CTP_READ_ERROR;
    }
    Library& lib = Lib();
    Identity id;
    // Without an identity it cannot be told whether the file is already open, and a second
    // separate object would not see the first one's changes.
    if (!file.Identity(id.first, id.second)) return CTP_READ_ERROR;
    if (auto index = Shared(lib.indexes, id)) {
        // If the file was first opened read-only and is now wanted for writing, the shared object
        // takes over the new writable handle. Otherwise the new handle is dropped on return.
        if (!readOnly && !index->File().Writable()) index->UseFile(std::move(file));
        slot.index = index;
        return CTP_OK;
    }
    if (auto data = Shared(lib.datas, id)) {
        if (!readOnly && !data->File().Writable()) data->UseFile(std::move(file));
        slot.data = data;
        return CTP_OK;
    }
    uint8_t magic[8];
    int64_t size = file.Size();
    if (size < 0) return CTP_READ_ERROR;
    // A file shorter than the mark is reported as damaged and not as a failed read.
    if (size < static_cast<int64_t>(sizeof magic)) return CTP_DAMAGED_FILE;
    if (!file.ReadAt(0, magic, sizeof magic)) return CTP_READ_ERROR;
    if (std::memcmp(magic, kKeyFileMagic, sizeof magic) == 0) {
        std::unique_ptr<KeyFile> index;
        int16_t status = KeyFile::Open(std::move(file), index);
        if (status != CTP_OK) return status;
        // Ownership must pass to the shared pointer before Register, which keeps a weak pointer to
        // it.
        slot.index = std::move(index);
        Register(lib.indexes, slot.index);
        return CTP_OK;
    }
    if (std::memcmp(magic, kDataFileMagic, sizeof magic) == 0) {
        std::unique_ptr<DataFile> data;
        int16_t status = DataFile::Open(std::move(file), data);
        if (status != CTP_OK) return status;
        slot.data = std::move(data);
        Register(lib.datas, slot.data);
        return CTP_OK;
    }
    return CTP_DAMAGED_FILE;
}

// Hands a found entry to the caller and makes it the number's search position.
int32_t Deliver(Slot& slot, const Found& found, void* keyArea) {
    size_t kl = slot.index->KeyLength();
    // The same bytes go to the cursor and to the caller's area. StepKey compares the two to see
    // whether the caller still stands on this entry.
    std::memcpy(slot.cursorKey.data(), found.key, kl);
    slot.cursorPosition = found.position;
    slot.cursorValid = true;
    // EqualKey passes null, since its caller already has the key.
    if (keyArea) std::memcpy(keyArea, found.key, kl);
    // The searches return 0 for nothing found, which cannot be mistaken for an entry because
    // AddKey refuses positions of 0 and below.
    return static_cast<int32_t>(found.position);
}

// Next or previous: from the number's own position when the area still holds its key.
int32_t StepKey(int16_t file, void* keyArea, bool forward) {
    int16_t status;
    KeyFile* index = IndexOf(file, status);
    if (!index || !keyArea) return 0;
    Slot& slot = *SlotOf(file);
    const auto* area = static_cast<const uint8_t*>(keyArea);
    // If the caller has put another key in the area, the stored position no longer applies and the
    // search starts from the area's key alone.
    bool fromCursor = slot.cursorValid && std::memcmp(area, slot.cursorKey.data(), index->KeyLength()) == 0;
    Found found;
    bool ok;
    // Take a key at positions 10, 20 and 30 with the cursor on 10: next gives 20. Without the
    // cursor, UINT32_MAX goes past all three to the following key, and going back, 0 lands before
    // the first of them.
    if (forward)
        ok = fromCursor ? index->After(slot.cursorKey.data(), slot.cursorPosition, found)
                        : index->After(area, UINT32_MAX, found);
    else
        ok = fromCursor ? index->Before(slot.cursorKey.data(), slot.cursorPosition, found)
                        : index->Before(area, 0, found);
    // A step past either end returns 0 and leaves both the cursor and the area as they were, so
    // the caller can turn round from the last entry found.
    return ok ? Deliver(slot, found, keyArea) : 0;
}

} // namespace

int16_t Start(int16_t files) {
    if (files <= 0) return CTP_BAD_ARGUMENT;
    Library& lib = Lib();
    // The table only grows: after a start with 10, a second one with 5 keeps numbers 0 to 9 and
    // the files open under them.
    if (static_cast<size_t>(files) > lib.slots.size()) lib.slots.resize(static_cast<size_t>(files));
    lib.started = true;
    return CTP_OK;
}

int16_t OpenFile(int16_t file, const char* name, int16_t mode) {
    int16_t status = CheckFreeNumber(file);
    if (status != CTP_OK) return status;
    if (!name || !*name) return CTP_FILE_NOT_FOUND;
    // Built aside and moved into the table only after the open has succeeded, so a failed open
    // leaves the number free.
    auto slot = std::make_unique<Slot>();
    slot->hostPath = standin::HostPath(name);
    slot->readOnly = (mode & CTP_MODE_READONLY) != 0;
    status = OpenInto(*slot, slot->hostPath, slot->readOnly);
    if (status != CTP_OK) return status;
    Lib().slots[file] = std::move(slot);
    return CTP_OK;
}

int16_t FileLength(int16_t file, int16_t which) {
    Slot* slot = SlotOf(file);
    if (!slot) return 0;
    // The length asked for must suit the kind of file: a key length from a data file, or a record
    // length from an index, gives 0.
    if (which == CTP_LENGTH_KEY && slot->index) return static_cast<int16_t>(slot->index->KeyLength());
    if (which == CTP_LENGTH_RECORD && slot->data) return static_cast<int16_t>(slot->data->RecordLength());
    return 0;
}

int16_t CloseFile(int16_t file) {
    Slot* slot = SlotOf(file);
    if (!slot) return CTP_FILE_NOT_OPEN;
    // The sync comes before the release, while the file is certainly still held. Its status is
    // returned, but the number is freed even if it failed.
    int16_t status = slot->index ? slot->index->Sync() : slot->data->Sync();
    Release(file);
    return status;
}

int32_t KeyCount(int16_t file) {
    int16_t status;
    KeyFile* index = IndexOf(file, status);
    // A wrong number and an empty index both give 0.
    return index ? static_cast<int32_t>(index->Count()) : 0;
}

int16_t CreateIndex(int16_t file, const char* name, const IndexOptions& options) {
    int16_t status = CheckFreeNumber(file);
    if (status != CTP_OK) return status;
    if (!name || !*name) return CTP_FILE_NOT_FOUND;
    auto slot = std::make_unique<Slot>();
    slot->hostPath = standin::HostPath(name);
    std::unique_ptr<KeyFile> index;
    status = KeyFile::Create(slot->hostPath, options, index);
    // The slot's readOnly stays false, so keys can be added through this number at once.
    if (status != CTP_OK) return status;
    slot->index = std::move(index);
    Register(Lib().indexes, slot->index);
    Lib().slots[file] = std::move(slot);
    return CTP_OK;
}

int16_t RemoveFile(int16_t file) {
    Slot* slot = SlotOf(file);
    if (!slot) return CTP_FILE_NOT_OPEN;
    // Copied out, because Release destroys the slot that holds the path.
    std::string hostPath = slot->hostPath;
    Release(file);
    // The number is already free at this point, even when the removal fails.
    return RemoveHostFile(hostPath) ? CTP_OK : CTP_ACCESS_DENIED;
}

int16_t AddKey(int16_t file, const void* key, int32_t position) {
    int16_t status;
    KeyFile* index = IndexOf(file, status);
    if (!index) return status;
    if (SlotOf(file)->readOnly) return CTP_ACCESS_DENIED;
    if (!key) return CTP_BAD_ARGUMENT;
    // Positive values only, so the cast to unsigned below keeps the value.
    if (position <= 0) return CTP_BAD_POSITION;
    return index->Add(static_cast<const uint8_t*>(key), static_cast<uint32_t>(position));
}

int16_t DeleteKey(int16_t file, const void* key, int32_t position) {
    int16_t status;
    KeyFile* index = IndexOf(file, status);
    if (!index) return status;
    if (SlotOf(file)->readOnly) return CTP_ACCESS_DENIED;
    if (!key) return CTP_BAD_ARGUMENT;
    // AddKey lets no such position in, so the entry cannot exist and the answer is not found,
    // where AddKey answers bad position.
    if (position <= 0) return CTP_KEY_NOT_FOUND;
    // No cursor is reset here. A cursor is a key and a position and not a place in the file, so
    // StepKey can still search from an entry that was removed.
    return index->Remove(static_cast<const uint8_t*>(key), static_cast<uint32_t>(position));
}

int32_t FirstKey(int16_t file, void* keyArea) {
    int16_t status;
    KeyFile* index = IndexOf(file, status);
    Found found;
    if (!index || !keyArea || !index->First(found)) return 0;
    // SlotOf cannot be null here, since IndexOf has just found an index under the same number.
    return Deliver(*SlotOf(file), found, keyArea);
}

int32_t LastKey(int16_t file, void* keyArea) {
    int16_t status;
    KeyFile* index = IndexOf(file, status);
    Found found;
    if (!index || !keyArea || !index->Last(found)) return 0;
    return Deliver(*SlotOf(file), found, keyArea);
}

int32_t NextKey(int16_t file, void* keyArea) {
    return StepKey(file, keyArea, true);
}

int32_t PreviousKey(int16_t file, void* keyArea) {
    return StepKey(file, keyArea, false);
}

int32_t EqualKey(int16_t file, const void* key) {
    int16_t status;
    KeyFile* index = IndexOf(file, status);
    Found found;
    if (!index || !key) return 0;
    const auto* wanted = static_cast<const uint8_t*>(key);
    // Starting at position 0 finds the lowest position of a repeated key. AtLeast may also stop on
    // a greater key: looking for AB where only AC exists finds AC, so the keys are compared and
    // the answer is 0, with the cursor unchanged.
    if (!index->AtLeast(wanted, 0, found) || std::memcmp(found.key, wanted, index->KeyLength()) != 0)
        return 0;
    return Deliver(*SlotOf(file), found, nullptr);
}

int32_t KeyAtLeast(int16_t file, const void* target, void* keyArea) {
    int16_t status;
    KeyFile* index = IndexOf(file, status);
    Found found;
    // Unlike EqualKey, a greater key is a valid answer, so the caller needs the area to learn
    // which key was found.
    if (!index || !target || !keyArea || !index->AtLeast(static_cast<const uint8_t*>(target), 0, found))
        return 0;
    return Deliver(*SlotOf(file), found, keyArea);
}

int16_t ReadRecord(int16_t file, int32_t position, void* recordArea) {
    Slot* slot = SlotOf(file);
    if (!slot) return CTP_FILE_NOT_OPEN;
    // Records are read by position alone, so this neither uses nor moves a search position.
    if (!slot->data) return CTP_WRONG_FILE_KIND;
    if (!recordArea) return CTP_BAD_ARGUMENT;
    if (position <= 0) return CTP_BAD_POSITION;
    return slot->data->Read(static_cast<uint32_t>(position), static_cast<uint8_t*>(recordArea));
}

} // namespace ctp
