// What the registry's modules share: the in-memory tree, the store file format and the hives.
// One process holds each hive as a tree loaded lazily from its store file; every change is
// written back at once (atomically), and a store file changed by another process is read
// again before the next call uses the hive.
#pragma once

#include "detail/storefile.h"
#include "win32/registry.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace standin::reg {

// Limits of names and depth, as Windows has them; the store reader enforces them too.
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxClassName = 255;
constexpr size_t kMaxValueName = 16383;
constexpr size_t kMaxDepth = 512;

struct Value {
    std::string name; // "" is the default value
    DWORD type = REG_NONE;
    std::string data; // the bytes as stored
};

// A key: its values and subkeys in creation order (enumeration follows it).
struct Key {
    std::string name; // "" only for a hive's root
    std::string className;
    uint64_t lastWrite = 0; // FILETIME, 100 ns since 1601
    std::vector<Value> values;
    std::vector<std::unique_ptr<Key>> subkeys;

    Key* FindSubkey(std::string_view name) const;
    Value* FindValue(std::string_view name);
    size_t SubkeyIndex(std::string_view name) const; // npos when absent
    void Touch();
};

uint64_t FileTimeNow();

// --- store file ----------------------------------------------------------------------------
// Layout, little-endian: "ZRGSTORE", u32 version (1), u32 number of keys including the root,
// the root key record, "END.". A key record: u16 name length, name, u16 class length, class,
// u64 last write time, u32 value count, the values, u32 subkey count, the subkey records.
// A value: u32 name length, name, u32 type, u32 data length, data.
std::string EncodeStore(const Key& root);
// Null with the reason in `why` when the bytes are not a sound store.
std::unique_ptr<Key> DecodeStore(std::string_view bytes, std::string& why);
// Whether a value's data has the length its type needs: 4 bytes for the DWORD types, a
// terminating NUL for the string types; any length for the others. The store
// holds only such values.
bool ValueFitsItsType(DWORD type, std::string_view data);

// --- hives ---------------------------------------------------------------------------------
enum HiveId { kMachine, kUser, kUsers, kConfig, kHiveCount };

// A hive's tree, fresh from its store file; null with `status` set when the file cannot be
// read. Never null for a missing or damaged file (the hive is then empty).
Key* HiveRoot(HiveId hive, LONG& status);
// Writes the hive's tree to its store file. On failure the tree in memory is dropped, so the
// next use reads the unchanged store file again: a failed change leaves no trace.
LONG HiveCommit(HiveId hive);
void HiveForgetAll();
std::string HiveStorePath(HiveId hive);

// Holds the hive's lock file while a change is read, made and written, so that two processes
// changing one hive do not lose each other's changes.
class HiveChangeLock {
  public:
    explicit HiveChangeLock(HiveId hive) : lock_(HiveStorePath(hive) + ".lock") {}

  private:
    StoreLock lock_;
};

// One lock over the registry's state in this process.
std::recursive_mutex& RegistryLock();

// --- predefined roots ----------------------------------------------------------------------
// Where a predefined key lives: its hive and the path of its key inside it.
bool PredefinedRoot(HKEY key, HiveId& hive, std::vector<std::string>& base);

// Set while the process stands for an ordinary user, who may only read the machine's keys.
bool& OrdinaryUser();

} // namespace standin::reg
