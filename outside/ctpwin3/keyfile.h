// Index (key) files: a B+tree of fixed-length entries (key bytes, 32-bit position) in 4096-byte
// pages, ordered by key bytes (unsigned) and then by position.
//
// Changes are copy-on-write: an add or delete writes the changed pages to free pages (in place,
// through the mapping) and then
// switches one of two checksummed commit slots in the header page, so an interrupted change
// leaves the old tree or the new one. Pages the old tree used become free after the switch; a
// slot lists the free pages, so opening reads the header page only. A reader's first pages are
// positioned reads, kept until the committed state moves on; after that, and for every change,
// pages are read through a shared mapping of the file (which costs more to set up and take down
// than a few reads). Pages are checked the first time they are met (checksum, order, kind by
// level, keys within the separators that lead to them): a damaged page refuses the operation
// that meets it.
//
// Several processes may share a file: a change holds the file's lock and starts from
// the committed state, taken up afresh when another process has committed since. A search runs
// without a lock when the mapped header shows the state it knows, and checks the header again
// afterwards: a page it read can only have been reused by a writer two commits on, which the
// header then shows, and the search is run again under the lock. A commit slot a writer
// is still writing fails its checksum, and the one before it is still the committed state.
#pragma once

#include "ctpio.h"
#include "ctpwin3.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ctp {

class DataFile;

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
    // Takes an open file; reads and checks the header page.
    static int16_t Open(HostFile file, std::unique_ptr<KeyFile>& out);
    ~KeyFile();

    const IndexOptions& Options() const { return options_; }
    uint16_t KeyLength() const { return options_.keyLength; }
    uint32_t Count();
    HostFile& File() { return file_; }
    // Replaces the descriptor with a writable one for the same file.
    void UseFile(HostFile file);

    // `key` holds KeyLength() bytes; position 0 is refused.
    int16_t Add(const uint8_t* key, uint32_t position);
    int16_t Remove(const uint8_t* key, uint32_t position);

    // Searches answer from the committed state; false when there is no such entry or that
    // state cannot be read, which SearchStatus() then tells apart.
    bool First(Found& out);
    bool Last(Found& out);
    // First entry not less than (key, position).
    bool AtLeast(const uint8_t* key, uint32_t position, Found& out);
    // First entry greater than (key, position) / last entry less than it.
    bool After(const uint8_t* key, uint32_t position, Found& out);
    bool Before(const uint8_t* key, uint32_t position, Found& out);
    // The last search's status: CTP_OK, CTP_KEY_NOT_FOUND, or why the state could not be read
    // (CTP_DAMAGED_FILE when it met a damaged page).
    int16_t SearchStatus() const { return searchStatus_; }

    // Brings the state in memory up to the committed state of the file (under the file's
    // lock); a library status.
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
        uint32_t unlisted = 0;  // free pages the slot had no room to list
        std::vector<uint32_t> free;
    };
    using Page = std::array<uint8_t, kPageSize>;
    struct Image;
    struct Parts;
    struct Runs;
    struct Grown;
    struct Txn;
    struct Step {
        uint32_t page;
        uint32_t index;
    };
    static constexpr uint32_t kMaxHeight = 40;
    // A walk from the root down, a step a level: held in place, as a search makes one or more
    // of them each time.
    class Path {
      public:
        void clear() { size_ = 0; }
        void push_back(Step step) { steps_[size_++] = step; }
        size_t size() const { return size_; }
        Step& operator[](size_t level) { return steps_[level]; }
        const Step& operator[](size_t level) const { return steps_[level]; }
        Step& back() { return steps_[size_ - 1]; }
        const Step& back() const { return steps_[size_ - 1]; }

      private:
        std::array<Step, kMaxHeight> steps_;
        size_t size_ = 0;
    };

    KeyFile(HostFile file, const IndexOptions& options);
    // Add; `keyFree`: a clean search of the committed state, with the file's lock held since,
    // found no entry with the key (of an index of unique keys), so it is not looked for again.
    int16_t Insert(const uint8_t* key, uint32_t position, bool keyFree);
    friend int16_t AddKeyedRecord(DataFile& data, KeyFile& index, const uint8_t* record, uint32_t& position);
    int16_t Load();
    // Takes up the committed state `c` read from the header: maps its pages and forgets which
    // pages were checked.
    int16_t Adopt(Commit c);
    // With the file locked: takes up the newest commit when another process has committed
    // since; on failure the state in memory is the one before.
    int16_t CatchUp();
    // True when the newest commit of the file is the one in memory, seen through the mapped
    // header without a lock (or, before the file is mapped, one positioned read).
    bool Current() const;
    // Current, asked once per holding of the file's lock: while this handle holds it nobody
    // else commits, and its own commits move the state in memory along.
    bool CurrentInHolding();
    // The header page's first bytes (the commit slots included) as the file holds them now: the
    // mapping, or a positioned read of them. Null when they cannot be read.
    const uint8_t* HeaderNow() const;
    // Maps the committed pages and from then on reads every page through the mapping.
    int16_t UseMapping();
    // The free pages, found by walking the branches when the slot could not list them all.
    int16_t KnowFreePages();
    // Runs a search: without a lock when the state is current and stays so, else under the
    // file's lock. The found key is copied into the object.
    template <class Search> bool Searching(Found& out, Search search);

    // Checked access to the tree: a node of `level` (kind, and on first meeting its whole
    // page), and a child of a checked branch (within the separators around it). Null when
    // damaged.
    const uint8_t* Node(uint32_t page, uint32_t level);
    const uint8_t* Child(const uint8_t* branch, uint32_t index, uint32_t level,
                         uint32_t* childPage = nullptr);
    bool PageSound(uint32_t page, const uint8_t* p) const;

    // The searches, on the committed state; false with damaged_ set when they meet damage.
    bool FirstIn(Found& out);
    bool LastIn(Found& out);
    bool AtLeastIn(const uint8_t* key, uint32_t position, Found& out);
    bool AfterIn(const uint8_t* key, uint32_t position, Found& out);
    bool BeforeIn(const uint8_t* key, uint32_t position, Found& out);

    // Page access and layout. Before the file is mapped a page is read once per committed state
    // and kept; null when it cannot be read.
    const uint8_t* PageData(uint32_t page) const;
    size_t EntrySize(uint8_t kind) const;
    size_t Capacity(uint8_t kind) const;
    // Entries of a node of `kind`, never more than a page holds (a page another process is
    // rewriting under a lock-free search may say anything).
    uint32_t CountOf(const uint8_t* page, uint8_t kind) const;
    int Compare(const uint8_t* keyA, uint32_t posA, const uint8_t* keyB, uint32_t posB) const;
    uint32_t ChildFor(const uint8_t* page, const uint8_t* key, uint32_t position) const;
    uint32_t LowerBound(const uint8_t* page, const uint8_t* key, uint32_t position) const;
    // Whether ChildFor / LowerBound would answer `index`: two comparisons instead of a search.
    bool IsChildFor(const uint8_t* page, uint32_t index, const uint8_t* key, uint32_t position) const;
    bool IsLowerBound(const uint8_t* page, uint32_t index, const uint8_t* key, uint32_t position) const;
    Found EntryAt(const Path& path) const;

    // Walks; false when they meet damage.
    bool Descend(const uint8_t* key, uint32_t position, Path& path);
    bool DescendEdge(bool last, Path& path);
    // Moves a path past the end of its leaf to the next entry; `atEnd` when there is none.
    bool Normalize(Path& path, bool& atEnd);
    bool StepBack(Path& path, bool& atStart);

    // Changes.
    Image ImageOf(const uint8_t* page) const;
    const uint8_t* PageInTxn(uint32_t page, const Txn& txn) const;
    // `lastNode`: the node is the last of its level, where keys added in order arrive. `hint`: a
    // walk that may lead to the entry's place, taken where each of its steps is checked to be
    // the one a search would take.
    int16_t InsertInto(uint32_t page, uint32_t level, bool lastNode, const uint8_t* entry, Txn& txn,
                       Grown& out, const Path* hint);
    void WriteGrown(uint32_t page, uint8_t kind, uint32_t count, const Runs& runs, bool appended, Txn& txn,
                    Grown& out);
    int16_t RemoveFrom(uint32_t page, uint32_t level, const uint8_t* key, uint32_t position, Txn& txn,
                       Image& out);
    int16_t Rebalance(const uint8_t* parent, Image& branch, uint32_t index, uint32_t level, Image child,
                      Txn& txn);
    // A page for the change (a free one, else past the end), ready for writes; null when it
    // cannot be written. FinishPage fills in the header, clears the rest and adds the checksum.
    uint8_t* TakePage(Txn& txn, uint32_t& number);
    void FinishPage(uint8_t* p, uint32_t number, uint8_t kind, uint32_t count, Txn& txn);
    uint32_t WritePage(const Image& image, Txn& txn);
    // `count` entries of `runs`, from its byte `from`, as a new node.
    uint32_t WriteRuns(uint8_t kind, uint32_t count, const Runs& runs, size_t from, Txn& txn);
    void Release(uint32_t page, Txn& txn);
    // `appended`: the node's new entry is its last one and the node the last of its level.
    Parts SplitIfFull(Image image, bool appended = false) const;
    // With the file locked, before a change: the mapping reaches every page the change may
    // write (the file is extended as they are written).
    int16_t Reserve();
    // The change about to start, on the committed state (its lists keep their room from one
    // change to the next).
    Txn& StartTxn();
    int16_t CommitTxn(Txn& txn, uint32_t root, uint32_t height, uint32_t count);
    void Abandon(Txn& txn);
    static void EncodeSlot(const Commit& commit, uint8_t* out, size_t& size);
    // The commit in a slot, when its checksum holds.
    static bool DecodeSlot(const uint8_t* slot, Commit& out);
    // The newest commit slot whose checksum holds, from the header page.
    static bool NewestSlot(const uint8_t* header, Commit& out);

    HostFile file_;
    IndexOptions options_;
    Commit committed_;
    const uint8_t* map_ = nullptr; // the file's pages, committed_.pageCount of them at least
    // Before mapping: the pages read so far in the committed state, and the header bytes.
    mutable std::vector<std::pair<uint32_t, std::unique_ptr<Page>>> readPages_;
    mutable std::vector<uint8_t> headerRead_;
    mutable uint32_t pagesRead_ = 0; // positioned page reads since the file was opened
    uint64_t fileSize_ = 0;          // bytes the file is known to hold
    uint64_t prepared_ = 0;          // the mapping is ready for writes up to here
    std::vector<uint8_t> checked_;   // by page number: met and found sound in the committed state
    std::vector<uint32_t> free_;     // free pages, the next to use last
    bool freeKnown_ = true;
    bool damaged_ = false; // a walk met a damaged page
    int16_t searchStatus_ = CTP_OK;
    std::vector<uint8_t> foundKey_;
    // The walk of the last AtLeast search (to its leaf position) and the state it walked.
    Path lastDescent_;
    uint64_t lastDescentGeneration_ = 0;
    uint64_t currentHolding_ = 0; // the holding of the lock in which the state was found current
    bool dirty_ = false;
    std::unique_ptr<Txn> txn_;
};

} // namespace ctp
