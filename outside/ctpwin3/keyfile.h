// Index (key) files: a B+tree of fixed-length entries (key bytes, 32-bit position) in 4096-byte
// pages, ordered by key bytes (unsigned) and then by position.
//
// Changes are copy-on-write: an add or delete writes the changed pages to free pages and then
// switches one of two checksummed commit slots in the header page, so an interrupted change
// leaves the old tree or the new one. Pages the old tree used become free after the switch.
// The whole tree is read and checked when the file opens (and the free pages found then); it
// stays in memory while open, so searches never touch the disk.
//
// Several processes may share a file: a change holds the file's exclusive lock and starts from
// the committed state, re-read when another process has committed since; a search first
// re-reads the committed state under the shared lock when it has moved on. Whether it has moved
// on is seen in the header page, mapped shared: a commit slot a writer is still writing fails
// its checksum, and the one before it is still the committed state.
#pragma once

#include "ctpio.h"

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ctp {

constexpr uint32_t kPageSize = 4096;
constexpr uint16_t kMaxKeyLength = 255;
constexpr uint8_t kKeyFileMagic[8] = {'C', 'T', 'P', '3', 'K', 'E', 'Y', 0x1A};

struct IndexOptions {
    uint16_t keyLength = 0;  // 1-255
    uint16_t keyType = 0;    // stored, not interpreted
    bool duplicates = false; // a key may appear with several positions
    std::array<uint16_t, 3> reserved{};
};

// An entry found by a search: `key` points into the index's own memory and stays valid until
// the next change of the index.
struct Found {
    const uint8_t* key = nullptr;
    uint32_t position = 0;
};

class KeyFile {
  public:
    // Both return a library status (CTP_*); `out` is set only on success.
    static int16_t Create(const std::string& hostPath, const IndexOptions& options,
                          std::unique_ptr<KeyFile>& out);
    // Takes an open file; reads and checks the header and the whole tree.
    static int16_t Open(HostFile file, std::unique_ptr<KeyFile>& out);
    ~KeyFile();

    const IndexOptions& Options() const { return options_; }
    uint16_t KeyLength() const { return options_.keyLength; }
    uint32_t Count();
    HostFile& File() { return file_; }
    // Replaces the descriptor with a writable one for the same file.
    void UseFile(HostFile file) { file_ = std::move(file); }

    // `key` holds KeyLength() bytes; position 0 is refused.
    int16_t Add(const uint8_t* key, uint32_t position);
    int16_t Remove(const uint8_t* key, uint32_t position);

    // Searches answer from the committed state; false when there is no such entry or that
    // state cannot be read.
    bool First(Found& out);
    bool Last(Found& out);
    // First entry not less than (key, position).
    bool AtLeast(const uint8_t* key, uint32_t position, Found& out);
    // First entry greater than (key, position) / last entry less than it.
    bool After(const uint8_t* key, uint32_t position, Found& out);
    bool Before(const uint8_t* key, uint32_t position, Found& out);

    // Brings the tree in memory up to the committed state of the file (under the shared lock);
    // a library status.
    int16_t Refresh();

    // Writes everything to the disk when anything changed since the last sync.
    int16_t Sync();

  private:
    struct Commit {
        uint64_t generation = 0;
        uint32_t root = 0;      // 0: empty tree
        uint32_t height = 0;    // levels; leaves are level height-1
        uint32_t count = 0;     // entries
        uint32_t pageCount = 1; // pages the file holds, the header page included
    };
    using Page = std::array<uint8_t, kPageSize>;
    struct Image;
    struct Txn;
    struct Step {
        uint32_t page;
        uint32_t index;
    };
    using Path = std::vector<Step>;

    KeyFile(HostFile file, const IndexOptions& options);
    int16_t Load();
    // With the file locked: reloads when another process has committed since; on failure the
    // state in memory is the one before.
    int16_t CatchUp();
    // True when the newest commit of the file is the one in memory, seen through the mapped
    // header without a lock or a system call.
    bool Current();
    int16_t ReadNewestSlot(Commit& out);

    // The searches on the tree in memory.
    bool FirstLoaded(Found& out) const;
    bool LastLoaded(Found& out) const;
    bool AtLeastLoaded(const uint8_t* key, uint32_t position, Found& out) const;
    bool AfterLoaded(const uint8_t* key, uint32_t position, Found& out) const;
    bool BeforeLoaded(const uint8_t* key, uint32_t position, Found& out) const;
    int16_t LoadTree(uint32_t page, uint32_t level, const uint8_t* lo, const uint8_t* hi,
                     std::vector<uint8_t>& last, bool& haveLast, uint64_t& entries);

    // Page access and layout.
    const uint8_t* PageData(uint32_t page) const { return pages_[page]->data(); }
    size_t EntrySize(uint8_t kind) const;
    size_t Capacity(uint8_t kind) const;
    int Compare(const uint8_t* keyA, uint32_t posA, const uint8_t* keyB, uint32_t posB) const;
    uint32_t ChildFor(const uint8_t* page, const uint8_t* key, uint32_t position) const;
    uint32_t LowerBound(const uint8_t* page, const uint8_t* key, uint32_t position) const;
    Found EntryAt(const Path& path) const;

    // Walks.
    void Descend(const uint8_t* key, uint32_t position, Path& path) const;
    void DescendEdge(bool last, Path& path) const;
    bool Normalize(Path& path) const;
    bool StepBack(Path& path) const;

    // Changes.
    Image ImageOf(const uint8_t* page) const;
    const uint8_t* PageInTxn(uint32_t page, const Txn& txn) const;
    void InsertInto(uint32_t page, uint32_t level, const uint8_t* entry, Txn& txn, std::vector<Image>& out);
    int16_t RemoveFrom(uint32_t page, uint32_t level, const uint8_t* key, uint32_t position, Txn& txn,
                       Image& out);
    void Rebalance(Image& branch, uint32_t index, Image child, Txn& txn);
    uint32_t WritePage(const Image& image, Txn& txn);
    void Release(uint32_t page, Txn& txn);
    std::vector<Image> SplitIfFull(Image image) const;
    int16_t CommitTxn(Txn& txn, uint32_t root, uint32_t height, uint32_t count);
    void Abandon(Txn& txn);
    bool WriteSlot(const Commit& commit);
    static void EncodeSlot(const Commit& commit, uint8_t* out);
    // The newest commit slot whose checksum holds, from the header page's first bytes.
    static bool NewestSlot(const uint8_t* header, Commit& out);

    HostFile file_;
    IndexOptions options_;
    Commit committed_;
    std::vector<std::unique_ptr<Page>> pages_; // by page number; null: header, free or not loaded
    std::set<uint32_t> free_;
    bool dirty_ = false;
};

} // namespace ctp
