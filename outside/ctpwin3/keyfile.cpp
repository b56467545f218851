// Index files: the B+tree, its copy-on-write changes and the checks made as pages are met.
//
// File layout (little-endian; checksums are CRC-32C):
//   page 0       header: magic "CTP3KEY\x1A", version, page size, key length, key type,
//                duplicates flag, three stored options, CRC of those 24 bytes; commit slots at
//                offsets 1024 and 2048: generation, root, height, entry count, page count, the
//                number of free pages the slot has no room for, the number it lists, the listed
//                free pages, CRC of all that.
//   pages 1..    tree nodes: kind (1 leaf, 2 branch), count, own page number, CRC of the used
//                bytes, then the entries. Leaf entry: key, position. Branch entry: child page,
//                separator key, separator position; separator i is the smallest entry of child
//                i (that of child 0 is not used and is zero).
#include "keyfile.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <functional>

namespace ctp {
namespace {

constexpr uint16_t kVersion = 2;
constexpr size_t kFixedHeader = 24;             // bytes covered by the header CRC
constexpr size_t kSlotOffset[2] = {1024, 2048}; // commit slot of even / odd generations
constexpr size_t kSlotFixed = 32;               // slot bytes before the listed free pages
constexpr size_t kSlotRoom = 1024;
constexpr uint32_t kSlotMaxFree = (kSlotRoom - kSlotFixed - 4) / 4;
constexpr uint8_t kLeaf = 1;
constexpr uint8_t kBranch = 2;
constexpr size_t kNodeHeader = 16;
// A reader maps the file once it has read this many pages.
constexpr uint32_t kReadsBeforeMapping = 32;

uint32_t NodeCrc(const uint8_t* page, size_t used) {
    uint32_t crc = Crc32c(page, 8);
    return Crc32c(page + 12, used - 12, crc);
}

// The listed free pages of a slot, or 0 when the count is out of range.
size_t SlotBytes(const uint8_t* slot) {
    uint32_t listed = Get32(slot + 28);
    return listed > kSlotMaxFree ? 0 : kSlotFixed + 4 * static_cast<size_t>(listed);
}

bool SlotSound(const uint8_t* slot) {
    size_t bytes = SlotBytes(slot);
    return bytes != 0 && Get32(slot + bytes) == Crc32c(slot, bytes);
}

} // namespace

struct KeyFile::Image {
    uint8_t kind = kLeaf;
    uint32_t count = 0;
    std::vector<uint8_t> bytes; // count entries of EntrySize(kind) bytes
};

// A node after a change: one image, or two when it split.
struct KeyFile::Parts {
    Image part[2];
    size_t count = 0;
    size_t size() const { return count; }
    Image& operator[](size_t i) { return part[i]; }
    const Image& operator[](size_t i) const { return part[i]; }
    void push_back(Image image) { part[count++] = std::move(image); }
};

// A node's entries after a change, laid end to end from a few runs of bytes (the old page's,
// the new entry's), so that any part of them is copied straight into a new page.
struct KeyFile::Runs {
    std::array<std::pair<const uint8_t*, size_t>, 4> run;
    size_t count = 0;
    void Add(const uint8_t* bytes, size_t size) {
        if (size != 0) run[count++] = {bytes, size};
    }
    // Bytes [from, from + size) of the runs to `out`.
    void CopyOut(size_t from, size_t size, uint8_t* out) const {
        for (size_t i = 0; i < count && size != 0; ++i) {
            const auto& [bytes, length] = run[i];
            if (from >= length) {
                from -= length;
                continue;
            }
            const size_t n = std::min(size, length - from);
            std::memcpy(out, bytes + from, n);
            out += n;
            size -= n;
            from = 0;
        }
    }
};

// A node after an entry was added below it: its page, and the page of the part split off to
// its right (0 when it did not split) with that part's separator.
struct KeyFile::Grown {
    uint32_t left = 0;
    uint32_t right = 0;
    std::array<uint8_t, kMaxKeyLength + 4> separator;
};

struct KeyFile::Txn {
    std::vector<uint32_t> written; // pages of the new tree, written in place (they were free)
    std::vector<uint32_t> retired; // committed pages the new tree no longer uses
    std::vector<uint32_t> taken;   // free pages this change took
    uint32_t pageCount = 1;
    bool failed = false; // a page could not be written
};

KeyFile::KeyFile(HostFile file, const IndexOptions& options) : file_(std::move(file)), options_(options) {}

KeyFile::~KeyFile() {
    Sync();
}

void KeyFile::UseFile(HostFile file) {
    file_ = std::move(file);
    map_ = file_.Map(static_cast<uint64_t>(committed_.pageCount) * kPageSize);
    prepared_ = 0;
    readPages_.clear();
}

size_t KeyFile::EntrySize(uint8_t kind) const {
    return kind == kLeaf ? options_.keyLength + 4u : options_.keyLength + 8u;
}

size_t KeyFile::Capacity(uint8_t kind) const {
    return (kPageSize - kNodeHeader) / EntrySize(kind);
}

uint32_t KeyFile::CountOf(const uint8_t* page, uint8_t kind) const {
    return std::min<uint32_t>(Get16(page + 2), static_cast<uint32_t>(Capacity(kind)));
}

int KeyFile::Compare(const uint8_t* keyA, uint32_t posA, const uint8_t* keyB, uint32_t posB) const {
    // Eight bytes at a time, read as big-endian words so that they order as the bytes do: the
    // searches compare keys many times per change, where a call of memcmp costs more than this.
    size_t n = options_.keyLength;
    for (; n >= 8; keyA += 8, keyB += 8, n -= 8) {
        uint64_t a, b;
        std::memcpy(&a, keyA, 8);
        std::memcpy(&b, keyB, 8);
        if (a != b) {
            if constexpr (std::endian::native == std::endian::little) {
                a = __builtin_bswap64(a);
                b = __builtin_bswap64(b);
            }
            return a < b ? -1 : 1;
        }
    }
    for (; n > 0; ++keyA, ++keyB, --n)
        if (*keyA != *keyB) return *keyA < *keyB ? -1 : 1;
    return posA < posB ? -1 : (posA > posB ? 1 : 0);
}

// --- creating and opening -------------------------------------------------------------------

int16_t KeyFile::Create(const std::string& hostPath, const IndexOptions& options,
                        std::unique_ptr<KeyFile>& out) {
    if (options.keyLength < 1 || options.keyLength > kMaxKeyLength) return CTP_BAD_KEY_LENGTH;
    std::vector<uint8_t> header(kPageSize, 0);
    uint8_t* h = header.data();
    std::memcpy(h, kKeyFileMagic, sizeof kKeyFileMagic);
    Put16(h + 8, kVersion);
    Put16(h + 10, static_cast<uint16_t>(kPageSize));
    Put16(h + 12, options.keyLength);
    Put16(h + 14, options.keyType);
    Put16(h + 16, options.duplicates ? 1 : 0);
    for (size_t i = 0; i < 3; ++i)
        Put16(h + 18 + 2 * i, options.reserved[i]);
    Put32(h + kFixedHeader, Crc32c(h, kFixedHeader));
    // The first commit (the empty tree) is in the header the file is made with.
    Commit first;
    first.generation = 1;
    size_t size;
    EncodeSlot(first, h + kSlotOffset[first.generation % 2], size);
    HostFile file;
    int16_t status = CreateWithHeader(hostPath, header, file);
    if (status != CTP_OK) return status;
    std::unique_ptr<KeyFile> made(new KeyFile(std::move(file), options));
    made->fileSize_ = kPageSize;
    made->map_ = made->file_.Map(kPageSize);
    if (!made->map_) return CTP_WRITE_ERROR;
    made->committed_ = first;
    made->checked_.assign(1, 0);
    made->dirty_ = true;
    out = std::move(made);
    return CTP_OK;
}

int16_t KeyFile::Open(HostFile file, std::unique_ptr<KeyFile>& out) {
    std::unique_ptr<KeyFile> made(new KeyFile(std::move(file), IndexOptions{}));
    // The header's commit slots are checksummed and a writer rewrites only the older one, so the
    // newest sound slot is read without a lock; only a header that fails its checks is read
    // again under the lock.
    int16_t status = made->Load();
    if (status == CTP_DAMAGED_FILE) {
        FileLock lock(made->file_);
        if (!lock.Held()) return CTP_READ_ERROR;
        status = made->Load();
    }
    if (status != CTP_OK) return status;
    out = std::move(made);
    return CTP_OK;
}

int16_t KeyFile::Load() {
    int64_t size = file_.Size();
    if (size < 0) return CTP_READ_ERROR;
    if (size < static_cast<int64_t>(kPageSize)) return CTP_DAMAGED_FILE;
    fileSize_ = static_cast<uint64_t>(size);
    const uint8_t* h = HeaderNow();
    if (!h) return CTP_READ_ERROR;
    if (std::memcmp(h, kKeyFileMagic, sizeof kKeyFileMagic) != 0) return CTP_DAMAGED_FILE;
    if (Get32(h + kFixedHeader) != Crc32c(h, kFixedHeader)) return CTP_DAMAGED_FILE;
    if (Get16(h + 8) != kVersion || Get16(h + 10) != kPageSize) return CTP_DAMAGED_FILE;
    options_.keyLength = Get16(h + 12);
    options_.keyType = Get16(h + 14);
    uint16_t duplicates = Get16(h + 16);
    if (options_.keyLength < 1 || options_.keyLength > kMaxKeyLength || duplicates > 1)
        return CTP_DAMAGED_FILE;
    options_.duplicates = duplicates == 1;
    for (size_t i = 0; i < 3; ++i)
        options_.reserved[i] = Get16(h + 18 + 2 * i);
    // The newest slot whose checksum holds is the committed state; the other is the one before.
    Commit newest;
    if (!NewestSlot(h, newest)) return CTP_DAMAGED_FILE;
    return Adopt(std::move(newest));
}

int16_t KeyFile::Adopt(Commit c) {
    if (c.pageCount < 1 || c.root >= c.pageCount || c.height > kMaxHeight ||
        (c.root == 0) != (c.height == 0) || (c.root == 0) != (c.count == 0))
        return CTP_DAMAGED_FILE;
    const uint64_t bytes = static_cast<uint64_t>(c.pageCount) * kPageSize;
    if (bytes > fileSize_) { // the file only grows; ask again only when it must have grown
        int64_t size = file_.Size();
        if (size < 0) return CTP_READ_ERROR;
        fileSize_ = static_cast<uint64_t>(size);
        if (bytes > fileSize_) return CTP_DAMAGED_FILE;
    }
    if (map_) {
        const uint8_t* mapped = file_.Map(bytes);
        if (!mapped) return CTP_READ_ERROR;
        map_ = mapped;
    }
    std::vector<uint8_t> listed(c.pageCount, 0);
    for (uint32_t page : c.free) {
        if (page == 0 || page >= c.pageCount || page == c.root || listed[page]) return CTP_DAMAGED_FILE;
        listed[page] = 1;
    }
    free_ = std::move(c.free);
    freeKnown_ = c.unlisted == 0;
    committed_ = c;
    listed.assign(c.pageCount, 0);
    checked_.swap(listed);
    readPages_.clear();
    return CTP_OK;
}

bool KeyFile::DecodeSlot(const uint8_t* s, Commit& out) {
    if (!SlotSound(s)) return false;
    Commit c;
    c.generation = Get64(s);
    c.root = Get32(s + 8);
    c.height = Get32(s + 12);
    c.count = Get32(s + 16);
    c.pageCount = Get32(s + 20);
    c.unlisted = Get32(s + 24);
    uint32_t listed = Get32(s + 28);
    c.free.resize(listed);
    for (uint32_t i = 0; i < listed; ++i)
        c.free[i] = Get32(s + kSlotFixed + 4 * i);
    if (c.generation == 0) return false;
    out = std::move(c);
    return true;
}

bool KeyFile::NewestSlot(const uint8_t* header, Commit& out) {
    bool found = false;
    for (size_t offset : kSlotOffset) {
        Commit c;
        if (!DecodeSlot(header + offset, c) || (found && c.generation <= out.generation)) continue;
        out = std::move(c);
        found = true;
    }
    return found;
}

const uint8_t* KeyFile::HeaderNow() const {
    if (map_) return map_;
    headerRead_.resize(kSlotOffset[1] + kSlotRoom);
    return file_.ReadAt(0, headerRead_.data(), headerRead_.size()) ? headerRead_.data() : nullptr;
}

int16_t KeyFile::UseMapping() {
    if (map_) return CTP_OK;
    const uint8_t* mapped = file_.Map(static_cast<uint64_t>(committed_.pageCount) * kPageSize);
    if (!mapped) return CTP_READ_ERROR;
    map_ = mapped;
    readPages_.clear();
    return CTP_OK;
}

const uint8_t* KeyFile::PageData(uint32_t page) const {
    if (map_) return map_ + static_cast<size_t>(page) * kPageSize;
    for (const auto& [number, data] : readPages_)
        if (number == page) return data->data();
    auto data = std::make_unique<Page>();
    if (!file_.ReadAt(static_cast<uint64_t>(page) * kPageSize, data->data(), kPageSize)) return nullptr;
    readPages_.emplace_back(page, std::move(data));
    ++pagesRead_;
    return readPages_.back().second->data();
}

bool KeyFile::Current() const {
    // Reads of pages made before this call are done before the slots are read.
    std::atomic_thread_fence(std::memory_order_acquire);
    const uint8_t* h = HeaderNow();
    if (!h) return false;
    const uint64_t g = committed_.generation;
    const uint8_t* next = h + kSlotOffset[(g + 1) % 2];
    if (Get64(next) > g && SlotSound(next)) return false;
    const uint8_t* own = h + kSlotOffset[g % 2];
    return Get64(own) == g && SlotSound(own);
}

bool KeyFile::CurrentInHolding() {
    const uint64_t holding = file_.LockHolding();
    if (holding != 0 && holding == currentHolding_) return true;
    if (!Current()) return false;
    currentHolding_ = holding;
    return true;
}

int16_t KeyFile::CatchUp() {
    if (CurrentInHolding()) return CTP_OK;
    const uint8_t* h = HeaderNow();
    if (!h) return CTP_READ_ERROR;
    Commit newest;
    if (!NewestSlot(h, newest)) return CTP_DAMAGED_FILE;
    return Adopt(std::move(newest));
}

int16_t KeyFile::Refresh() {
    if (CurrentInHolding()) return CTP_OK;
    FileLock lock(file_);
    if (!lock.Held()) return CTP_READ_ERROR;
    return CatchUp();
}

uint32_t KeyFile::Count() {
    Refresh();
    return committed_.count;
}

int16_t KeyFile::KnowFreePages() {
    if (freeKnown_) return CTP_OK;
    // Every page a branch names is in use; the others are free.
    const Commit& c = committed_;
    std::vector<uint8_t> used(c.pageCount, 0);
    std::vector<uint32_t> level, below;
    if (c.root != 0) {
        used[c.root] = 1;
        level.push_back(c.root);
    }
    for (uint32_t depth = 0; depth + 1 < c.height; ++depth) {
        below.clear();
        for (uint32_t page : level) {
            const uint8_t* p = Node(page, depth);
            if (!p) return CTP_DAMAGED_FILE;
            for (uint32_t i = 0; i < CountOf(p, kBranch); ++i) {
                uint32_t child = Get32(p + kNodeHeader + i * EntrySize(kBranch));
                if (child == 0 || child >= c.pageCount || used[child]) return CTP_DAMAGED_FILE;
                used[child] = 1;
                below.push_back(child);
            }
        }
        level.swap(below);
    }
    free_.clear();
    for (uint32_t page = c.pageCount; page-- > 1;)
        if (!used[page]) free_.push_back(page);
    freeKnown_ = true;
    return CTP_OK;
}

// --- checked access ---------------------------------------------------------------------------

// Everything one page can tell about itself: kind, count, own number, checksum, strict order of
// its entries, positions, the duplicates rule.
bool KeyFile::PageSound(uint32_t page, const uint8_t* p) const {
    uint8_t kind = p[0];
    if (kind != kLeaf && kind != kBranch) return false;
    uint32_t count = Get16(p + 2);
    if (count < 1 || count > Capacity(kind) || Get32(p + 4) != page) return false;
    const size_t es = EntrySize(kind), kl = options_.keyLength;
    if (Get32(p + 8) != NodeCrc(p, kNodeHeader + count * es)) return false;
    const uint8_t* base = p + kNodeHeader;
    if (kind == kLeaf) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = base + i * es;
            if (Get32(e + kl) == 0) return false;
            if (i == 0) continue;
            const uint8_t* prev = e - es;
            if (Compare(prev, Get32(prev + kl), e, Get32(e + kl)) >= 0) return false;
            if (!options_.duplicates && std::memcmp(prev, e, kl) == 0) return false;
        }
        return true;
    }
    for (uint32_t i = 2; i < count; ++i) {
        const uint8_t* sep = base + i * es + 4;
        const uint8_t* prev = sep - es;
        if (Compare(prev, Get32(prev + kl), sep, Get32(sep + kl)) >= 0) return false;
    }
    return true;
}

const uint8_t* KeyFile::Node(uint32_t page, uint32_t level) {
    const Commit& c = committed_;
    if (page == 0 || page >= c.pageCount || level >= c.height) {
        damaged_ = true;
        return nullptr;
    }
    const uint8_t* p = PageData(page);
    if (!p || p[0] != (level + 1 == c.height ? kLeaf : kBranch) || (!checked_[page] && !PageSound(page, p))) {
        damaged_ = true;
        return nullptr;
    }
    checked_[page] = 1;
    return p;
}

const uint8_t* KeyFile::Child(const uint8_t* branch, uint32_t index, uint32_t level, uint32_t* childPage) {
    const size_t bes = EntrySize(kBranch), kl = options_.keyLength;
    const uint32_t n = CountOf(branch, kBranch);
    uint32_t page = index < n ? Get32(branch + kNodeHeader + index * bes) : 0;
    const uint8_t* p = Node(page, level);
    if (!p) return nullptr;
    // The child's smallest and largest entries (a branch's: its separators) lie within the
    // separators around it.
    const uint8_t kind = p[0];
    const size_t es = EntrySize(kind);
    const uint32_t cn = CountOf(p, kind);
    const uint8_t *low = nullptr, *high = nullptr;
    if (kind == kLeaf && cn >= 1) {
        low = p + kNodeHeader;
        high = p + kNodeHeader + (cn - 1) * es;
    } else if (kind == kBranch && cn >= 2) {
        low = p + kNodeHeader + es + 4;
        high = p + kNodeHeader + (cn - 1) * es + 4;
    }
    bool within = cn >= 1;
    if (low && index > 0) {
        const uint8_t* sep = branch + kNodeHeader + index * bes + 4;
        within = within && Compare(low, Get32(low + kl), sep, Get32(sep + kl)) >= 0;
    }
    if (high && index + 1 < n) {
        const uint8_t* sep = branch + kNodeHeader + (index + 1) * bes + 4;
        within = within && Compare(high, Get32(high + kl), sep, Get32(sep + kl)) < 0;
    }
    if (!within) {
        damaged_ = true;
        return nullptr;
    }
    if (childPage) *childPage = page;
    return p;
}

// --- searching ------------------------------------------------------------------------------

uint32_t KeyFile::ChildFor(const uint8_t* page, const uint8_t* key, uint32_t position) const {
    const size_t es = EntrySize(kBranch), kl = options_.keyLength;
    const uint8_t* base = page + kNodeHeader;
    // Last separator not greater than the target; child 0 when there is none.
    uint32_t lo = 1, hi = CountOf(page, kBranch);
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        const uint8_t* sep = base + mid * es + 4;
        if (Compare(sep, Get32(sep + kl), key, position) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo - 1;
}

uint32_t KeyFile::LowerBound(const uint8_t* page, const uint8_t* key, uint32_t position) const {
    const size_t es = EntrySize(kLeaf), kl = options_.keyLength;
    const uint8_t* base = page + kNodeHeader;
    uint32_t lo = 0, hi = CountOf(page, kLeaf);
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        const uint8_t* e = base + mid * es;
        if (Compare(e, Get32(e + kl), key, position) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool KeyFile::IsChildFor(const uint8_t* page, uint32_t index, const uint8_t* key, uint32_t position) const {
    const size_t es = EntrySize(kBranch), kl = options_.keyLength;
    const uint8_t* base = page + kNodeHeader;
    const uint32_t n = CountOf(page, kBranch);
    if (index >= n) return false;
    const uint8_t* sep = base + index * es + 4;
    if (index > 0 && Compare(sep, Get32(sep + kl), key, position) > 0) return false;
    sep += es;
    return index + 1 == n || Compare(sep, Get32(sep + kl), key, position) > 0;
}

bool KeyFile::IsLowerBound(const uint8_t* page, uint32_t index, const uint8_t* key, uint32_t position) const {
    const size_t es = EntrySize(kLeaf), kl = options_.keyLength;
    const uint32_t n = CountOf(page, kLeaf);
    if (index > n) return false;
    const uint8_t* e = page + kNodeHeader + index * es;
    if (index > 0 && Compare(e - es, Get32(e - es + kl), key, position) >= 0) return false;
    return index == n || Compare(e, Get32(e + kl), key, position) >= 0;
}

bool KeyFile::Descend(const uint8_t* key, uint32_t position, Path& path) {
    path.clear();
    uint32_t page = committed_.root;
    const uint8_t* p = Node(page, 0);
    for (uint32_t level = 0; p; ++level) {
        if (level + 1 == committed_.height) {
            path.push_back({page, LowerBound(p, key, position)});
            return true;
        }
        uint32_t index = ChildFor(p, key, position);
        path.push_back({page, index});
        p = Child(p, index, level + 1, &page);
    }
    return false;
}

bool KeyFile::DescendEdge(bool last, Path& path) {
    path.clear();
    uint32_t page = committed_.root;
    const uint8_t* p = Node(page, 0);
    for (uint32_t level = 0; p; ++level) {
        uint32_t n = CountOf(p, p[0]);
        if (n == 0) break;
        uint32_t index = last ? n - 1 : 0;
        path.push_back({page, index});
        if (level + 1 == committed_.height) return true;
        p = Child(p, index, level + 1, &page);
    }
    damaged_ = true;
    return false;
}

// Moves a path standing past the end of a leaf to the first entry of the next leaf.
bool KeyFile::Normalize(Path& path, bool& atEnd) {
    atEnd = false;
    if (path.back().index < CountOf(PageData(path.back().page), kLeaf)) return true;
    size_t level = path.size() - 1;
    do {
        if (level == 0) {
            atEnd = true;
            return true;
        }
        --level;
    } while (path[level].index + 1 >= CountOf(PageData(path[level].page), kBranch));
    ++path[level].index;
    for (size_t l = level + 1; l < path.size(); ++l) {
        uint32_t page;
        if (!Child(PageData(path[l - 1].page), path[l - 1].index, static_cast<uint32_t>(l), &page))
            return false;
        path[l] = {page, 0};
    }
    return true;
}

// Moves a path standing on the first entry of a leaf to the last entry of the previous leaf.
bool KeyFile::StepBack(Path& path, bool& atStart) {
    atStart = false;
    size_t level = path.size() - 1;
    do {
        if (level == 0) {
            atStart = true;
            return true;
        }
        --level;
    } while (path[level].index == 0);
    --path[level].index;
    for (size_t l = level + 1; l < path.size(); ++l) {
        uint32_t page;
        const uint8_t* p =
            Child(PageData(path[l - 1].page), path[l - 1].index, static_cast<uint32_t>(l), &page);
        if (!p) return false;
        path[l] = {page, CountOf(p, p[0]) - 1u};
    }
    return true;
}

Found KeyFile::EntryAt(const Path& path) const {
    uint32_t index = std::min<uint32_t>(path.back().index, static_cast<uint32_t>(Capacity(kLeaf)) - 1);
    const uint8_t* e = PageData(path.back().page) + kNodeHeader + index * EntrySize(kLeaf);
    return Found{e, Get32(e + options_.keyLength)};
}

bool KeyFile::FirstIn(Found& out) {
    Path path;
    if (committed_.root == 0 || !DescendEdge(false, path)) return false;
    out = EntryAt(path);
    return true;
}

bool KeyFile::LastIn(Found& out) {
    Path path;
    if (committed_.root == 0 || !DescendEdge(true, path)) return false;
    out = EntryAt(path);
    return true;
}

bool KeyFile::AtLeastIn(const uint8_t* key, uint32_t position, Found& out) {
    Path path;
    bool atEnd;
    if (committed_.root == 0 || !Descend(key, position, path)) return false;
    lastDescent_ = path;
    lastDescentGeneration_ = committed_.generation;
    if (!Normalize(path, atEnd) || atEnd) return false;
    out = EntryAt(path);
    return true;
}

bool KeyFile::AfterIn(const uint8_t* key, uint32_t position, Found& out) {
    Path path;
    bool atEnd;
    if (committed_.root == 0 || !Descend(key, position, path) || !Normalize(path, atEnd) || atEnd)
        return false;
    Found here = EntryAt(path);
    if (Compare(here.key, here.position, key, position) == 0) {
        ++path.back().index;
        if (!Normalize(path, atEnd) || atEnd) return false;
        here = EntryAt(path);
    }
    out = here;
    return true;
}

bool KeyFile::BeforeIn(const uint8_t* key, uint32_t position, Found& out) {
    Path path;
    bool atStart = false;
    if (committed_.root == 0 || !Descend(key, position, path)) return false;
    if (path.back().index > 0)
        --path.back().index;
    else if (!StepBack(path, atStart) || atStart)
        return false;
    out = EntryAt(path);
    return true;
}

template <class Search> bool KeyFile::Searching(Found& out, Search search) {
    auto run = [&] {
        damaged_ = false;
        Found found;
        if (!search(found)) return false;
        foundKey_.assign(found.key, found.key + options_.keyLength);
        out = Found{foundKey_.data(), found.position};
        return true;
    };
    auto finish = [&](bool found) {
        searchStatus_ = damaged_ ? int16_t{CTP_DAMAGED_FILE}
                        : found  ? int16_t{CTP_OK}
                                 : int16_t{CTP_KEY_NOT_FOUND};
        return found && !damaged_;
    };
    // A reader that keeps reading maps the file (between searches: no page is held then).
    if (!map_ && pagesRead_ >= kReadsBeforeMapping) UseMapping();
    if (CurrentInHolding()) {
        bool found = run();
        if (file_.LockHolding() != 0 || Current()) return finish(found);
    }
    FileLock lock(file_);
    if (!lock.Held()) {
        searchStatus_ = CTP_READ_ERROR;
        return false;
    }
    if (int16_t status = CatchUp(); status != CTP_OK) {
        searchStatus_ = status;
        return false;
    }
    return finish(run());
}

bool KeyFile::First(Found& out) {
    return Searching(out, [&](Found& f) { return FirstIn(f); });
}

bool KeyFile::Last(Found& out) {
    return Searching(out, [&](Found& f) { return LastIn(f); });
}

bool KeyFile::AtLeast(const uint8_t* key, uint32_t position, Found& out) {
    return Searching(out, [&](Found& f) { return AtLeastIn(key, position, f); });
}

bool KeyFile::After(const uint8_t* key, uint32_t position, Found& out) {
    return Searching(out, [&](Found& f) { return AfterIn(key, position, f); });
}

bool KeyFile::Before(const uint8_t* key, uint32_t position, Found& out) {
    return Searching(out, [&](Found& f) { return BeforeIn(key, position, f); });
}

// --- changing -------------------------------------------------------------------------------

KeyFile::Image KeyFile::ImageOf(const uint8_t* page) const {
    Image image;
    image.kind = page[0];
    image.count = CountOf(page, image.kind);
    const uint8_t* base = page + kNodeHeader;
    // Room for the entry a change adds, so that adding it moves nothing to a new buffer.
    image.bytes.reserve((image.count + 1) * EntrySize(image.kind));
    image.bytes.assign(base, base + image.count * EntrySize(image.kind));
    return image;
}

const uint8_t* KeyFile::PageInTxn(uint32_t page, const Txn& txn) const {
    return std::find(txn.written.begin(), txn.written.end(), page) != txn.written.end() ? PageData(page)
                                                                                        : nullptr;
}

// Splits an overfull node in two; the right part's first key is the new separator. Halves
// leave room on both sides for keys that come between; an entry appended at the end of the
// tree's last node goes alone to the right part, so that keys added in order fill their pages.
KeyFile::Parts KeyFile::SplitIfFull(Image image, bool appended) const {
    Parts parts;
    if (image.count <= Capacity(image.kind)) {
        parts.push_back(std::move(image));
        return parts;
    }
    size_t es = EntrySize(image.kind);
    uint32_t mid = appended ? image.count - 1 : image.count / 2;
    Image right;
    right.kind = image.kind;
    right.count = image.count - mid;
    right.bytes.assign(image.bytes.begin() + mid * es, image.bytes.end());
    image.count = mid;
    image.bytes.resize(mid * es);
    parts.push_back(std::move(image));
    parts.push_back(std::move(right));
    return parts;
}

uint8_t* KeyFile::TakePage(Txn& txn, uint32_t& number) {
    if (!free_.empty()) {
        number = free_.back();
        free_.pop_back();
        txn.taken.push_back(number);
    } else {
        number = txn.pageCount++;
    }
    // A free page is no part of the committed tree: it is written in place. Once one write
    // failed, the change writes nothing more.
    const uint64_t at = static_cast<uint64_t>(number) * kPageSize;
    if (!txn.failed && at + kPageSize > fileSize_) {
        // Grown by an eighth at a time, so that changes seldom extend the file.
        uint64_t grown =
            std::max(at + kPageSize, (fileSize_ + fileSize_ / 8 + kPageSize - 1) / kPageSize * kPageSize);
        if (file_.Extend(grown))
            fileSize_ = grown;
        else
            txn.failed = true;
    }
    uint8_t* p = txn.failed || at + kPageSize > fileSize_ ? nullptr : file_.MappedForWrite(at, kPageSize);
    if (!p) {
        txn.failed = true;
        return nullptr;
    }
    if (at + kPageSize > prepared_) {
        prepared_ = std::min(fileSize_, at + kPrepareAhead);
        file_.PrepareForWrites(at, prepared_ - at);
    }
    return p;
}

void KeyFile::FinishPage(uint8_t* p, uint32_t number, uint8_t kind, uint32_t count, Txn& txn) {
    const size_t used = kNodeHeader + count * EntrySize(kind);
    p[0] = kind;
    p[1] = 0;
    Put16(p + 2, static_cast<uint16_t>(count));
    Put32(p + 4, number);
    if (kind == kBranch) std::memset(p + kNodeHeader + 4, 0, options_.keyLength + 4u);
    std::memset(p + used, 0, kPageSize - used);
    Put32(p + 8, NodeCrc(p, used));
    txn.written.push_back(number);
}

uint32_t KeyFile::WritePage(const Image& image, Txn& txn) {
    uint32_t number;
    uint8_t* p = TakePage(txn, number);
    if (!p) return number;
    std::memcpy(p + kNodeHeader, image.bytes.data(), image.bytes.size());
    FinishPage(p, number, image.kind, image.count, txn);
    return number;
}

uint32_t KeyFile::WriteRuns(uint8_t kind, uint32_t count, const Runs& runs, size_t from, Txn& txn) {
    uint32_t number;
    uint8_t* p = TakePage(txn, number);
    if (!p) return number;
    runs.CopyOut(from, count * EntrySize(kind), p + kNodeHeader);
    FinishPage(p, number, kind, count, txn);
    return number;
}

// The node at `page` is replaced: a page of this change is free again at once, a page of the
// committed tree only once the change is committed.
void KeyFile::Release(uint32_t page, Txn& txn) {
    for (auto it = txn.written.begin(); it != txn.written.end(); ++it) {
        if (*it == page) {
            txn.written.erase(it);
            free_.push_back(page);
            return;
        }
    }
    txn.retired.push_back(page);
}

int16_t KeyFile::InsertInto(uint32_t page, uint32_t level, bool lastNode, const uint8_t* entry, Txn& txn,
                            Grown& out, const Path* hint) {
    const size_t kl = options_.keyLength;
    const uint8_t* p = Node(page, level);
    if (!p) return CTP_DAMAGED_FILE;
    const uint8_t kind = p[0];
    const uint32_t count = CountOf(p, kind);
    const size_t es = EntrySize(kind);
    const uint8_t* entries = p + kNodeHeader;
    const uint32_t position = Get32(entry + kl);
    // The step the hint takes here, when it is the one a search would take.
    const bool hinted = hint && level < hint->size() && (*hint)[level].page == page &&
                        (kind == kLeaf ? IsLowerBound(p, (*hint)[level].index, entry, position)
                                       : IsChildFor(p, (*hint)[level].index, entry, position));
    Runs runs;
    if (kind == kLeaf) {
        uint32_t index = hinted ? (*hint)[level].index : LowerBound(p, entry, position);
        runs.Add(entries, index * es);
        runs.Add(entry, es);
        runs.Add(entries + index * es, (count - index) * es);
        WriteGrown(page, kind, count + 1, runs, lastNode && index == count, txn, out);
        return CTP_OK;
    }
    uint32_t index = hinted ? (*hint)[level].index : ChildFor(p, entry, position);
    uint32_t child;
    if (!Child(p, index, level + 1, &child)) return CTP_DAMAGED_FILE;
    Grown below;
    const bool lastChild = lastNode && index + 1 == count;
    if (int16_t status = InsertInto(child, level + 1, lastChild, entry, txn, below, hint); status != CTP_OK)
        return status;
    std::array<uint8_t, kMaxKeyLength + 8> changed, added;
    Put32(changed.data(), below.left);
    std::memcpy(changed.data() + 4, entries + index * es + 4, kl + 4);
    runs.Add(entries, index * es);
    runs.Add(changed.data(), es);
    const bool split = below.right != 0;
    if (split) {
        Put32(added.data(), below.right);
        std::memcpy(added.data() + 4, below.separator.data(), kl + 4);
        runs.Add(added.data(), es);
    }
    runs.Add(entries + (index + 1) * es, (count - index - 1) * es);
    // Only the separator a split below added can be an append at the tree's end.
    WriteGrown(page, kind, count + (split ? 1 : 0), runs, split && lastChild, txn, out);
    return CTP_OK;
}

// The node at `page` is replaced by `count` entries, split in two when they overfill a page
// (as SplitIfFull does). The entries are copied from where they are straight into the new
// pages.
void KeyFile::WriteGrown(uint32_t page, uint8_t kind, uint32_t count, const Runs& runs, bool appended,
                         Txn& txn, Grown& out) {
    Release(page, txn);
    out.right = 0;
    if (count <= Capacity(kind)) {
        out.left = WriteRuns(kind, count, runs, 0, txn);
        return;
    }
    const size_t es = EntrySize(kind);
    const uint32_t mid = appended ? count - 1 : count / 2;
    // Taken before the page is written, which clears a branch's first separator.
    runs.CopyOut(mid * es + (kind == kBranch ? 4 : 0), options_.keyLength + 4u, out.separator.data());
    out.left = WriteRuns(kind, mid, runs, 0, txn);
    out.right = WriteRuns(kind, count - mid, runs, mid * es, txn);
}

int16_t KeyFile::Add(const uint8_t* key, uint32_t position) {
    return Insert(key, position, false);
}

int16_t KeyFile::Insert(const uint8_t* key, uint32_t position, bool keyFree) {
    if (!file_.Writable()) return CTP_ACCESS_DENIED;
    if (position == 0) return CTP_BAD_POSITION;
    FileLock lock(file_);
    if (!lock.Held() || UseMapping() != CTP_OK) return CTP_WRITE_ERROR;
    if (int16_t status = CatchUp(); status != CTP_OK) return status;
    if (committed_.count == UINT32_MAX) return CTP_FILE_FULL;
    damaged_ = false;
    // Unique keys: any entry with the key; else the same entry.
    Found found;
    const bool unique = !options_.duplicates;
    if (!keyFree && AtLeastIn(key, unique ? 0 : position, found) &&
        (unique ? std::memcmp(found.key, key, options_.keyLength) == 0
                : Compare(found.key, found.position, key, position) == 0))
        return CTP_DUPLICATE_KEY;
    if (damaged_) return CTP_DAMAGED_FILE;
    if (int16_t status = KnowFreePages(); status != CTP_OK) return status;
    if (int16_t status = Reserve(); status != CTP_OK) return status;

    const size_t kl = options_.keyLength;
    std::array<uint8_t, kMaxKeyLength + 4> entry;
    std::memcpy(entry.data(), key, kl);
    Put32(entry.data() + kl, position);
    Txn& txn = StartTxn();
    uint32_t height = committed_.height;
    uint32_t root;
    if (committed_.root == 0) {
        Image leaf{kLeaf, 1, std::vector<uint8_t>(entry.data(), entry.data() + kl + 4)};
        root = WritePage(leaf, txn);
        height = 1;
    } else {
        // The search for the key before (the one that found it free, or the one for duplicates
        // above) walked to where the entry goes, unless a separator left by a removal with the
        // same key is in the way: each step is checked.
        const Path* hint = lastDescentGeneration_ == committed_.generation ? &lastDescent_ : nullptr;
        Grown grown;
        if (int16_t status = InsertInto(committed_.root, 0, true, entry.data(), txn, grown, hint);
            status != CTP_OK) {
            Abandon(txn);
            return status;
        }
        if (grown.right == 0) {
            root = grown.left;
        } else {
            if (height >= kMaxHeight) {
                Abandon(txn);
                return CTP_FILE_FULL;
            }
            const size_t es = EntrySize(kBranch);
            Image top{kBranch, 2, std::vector<uint8_t>(2 * es, 0)};
            std::memcpy(top.bytes.data() + es + 4, grown.separator.data(), kl + 4);
            Put32(top.bytes.data(), grown.left);
            Put32(top.bytes.data() + es, grown.right);
            root = WritePage(top, txn);
            ++height;
        }
    }
    return CommitTxn(txn, root, height, committed_.count + 1);
}

// A child of `branch` (the image of the committed node `parent` of `level`) at `index` shrank
// to `child`: write it, merging it with a neighbour (or sharing the neighbour's entries) when
// it fell below a third of a page.
int16_t KeyFile::Rebalance(const uint8_t* parent, Image& branch, uint32_t index, uint32_t level, Image child,
                           Txn& txn) {
    const size_t bes = EntrySize(kBranch), kl = options_.keyLength;
    uint8_t* entries = branch.bytes.data();
    if (child.count >= Capacity(child.kind) / 3 || branch.count < 2) {
        Put32(entries + index * bes, WritePage(child, txn));
        return CTP_OK;
    }
    uint32_t left = index + 1 < branch.count ? index : index - 1;
    uint32_t siblingIndex = left == index ? index + 1 : index - 1;
    uint32_t siblingPage;
    const uint8_t* siblingData = Child(parent, siblingIndex, level + 1, &siblingPage);
    if (!siblingData) return CTP_DAMAGED_FILE;
    Image sibling = ImageOf(siblingData);
    Release(siblingPage, txn);
    Image merged = left == index ? std::move(child) : std::move(sibling);
    Image& right = left == index ? sibling : child;
    if (right.kind == kBranch) // the right node's first separator comes down from this branch
        std::memcpy(right.bytes.data() + 4, entries + (left + 1) * bes + 4, kl + 4);
    merged.bytes.insert(merged.bytes.end(), right.bytes.begin(), right.bytes.end());
    merged.count += right.count;
    Parts parts = SplitIfFull(std::move(merged));
    Put32(entries + left * bes, WritePage(parts[0], txn));
    if (parts.size() == 2) {
        const uint8_t* sep = parts[1].bytes.data() + (parts[1].kind == kBranch ? 4 : 0);
        std::memcpy(entries + (left + 1) * bes + 4, sep, kl + 4);
        Put32(entries + (left + 1) * bes, WritePage(parts[1], txn));
    } else {
        branch.bytes.erase(branch.bytes.begin() + (left + 1) * bes, branch.bytes.begin() + (left + 2) * bes);
        --branch.count;
    }
    return CTP_OK;
}

int16_t KeyFile::RemoveFrom(uint32_t page, uint32_t level, const uint8_t* key, uint32_t position, Txn& txn,
                            Image& out) {
    const uint8_t* p = Node(page, level);
    if (!p) return CTP_DAMAGED_FILE;
    Image image = ImageOf(p);
    if (image.kind == kLeaf) {
        size_t es = EntrySize(kLeaf);
        uint32_t index = LowerBound(p, key, position);
        const uint8_t* e = p + kNodeHeader + index * es;
        if (index >= image.count || Compare(e, Get32(e + options_.keyLength), key, position) != 0)
            return CTP_KEY_NOT_FOUND;
        image.bytes.erase(image.bytes.begin() + index * es, image.bytes.begin() + (index + 1) * es);
        --image.count;
        out = std::move(image);
        return CTP_OK;
    }
    size_t es = EntrySize(kBranch);
    uint32_t index = ChildFor(p, key, position);
    uint32_t child;
    if (!Child(p, index, level + 1, &child)) return CTP_DAMAGED_FILE;
    Image below;
    int16_t status = RemoveFrom(child, level + 1, key, position, txn, below);
    if (status != CTP_OK) return status;
    Release(child, txn);
    if (below.count == 0) {
        image.bytes.erase(image.bytes.begin() + index * es, image.bytes.begin() + (index + 1) * es);
        --image.count;
    } else if (status = Rebalance(p, image, index, level, std::move(below), txn); status != CTP_OK) {
        return status;
    }
    out = std::move(image);
    return CTP_OK;
}

int16_t KeyFile::Remove(const uint8_t* key, uint32_t position) {
    if (!file_.Writable()) return CTP_ACCESS_DENIED;
    FileLock lock(file_);
    if (!lock.Held() || UseMapping() != CTP_OK) return CTP_WRITE_ERROR;
    if (int16_t status = CatchUp(); status != CTP_OK) return status;
    if (committed_.root == 0) return CTP_KEY_NOT_FOUND;
    if (int16_t status = KnowFreePages(); status != CTP_OK) return status;
    if (int16_t status = Reserve(); status != CTP_OK) return status;
    Txn& txn = StartTxn();
    Image top;
    int16_t status = RemoveFrom(committed_.root, 0, key, position, txn, top);
    if (status != CTP_OK) {
        Abandon(txn);
        return status;
    }
    Release(committed_.root, txn);
    uint32_t height = committed_.height;
    uint32_t root = 0;
    if (top.count == 0) {
        height = 0;
    } else {
        // A root with one child hands the root over to it.
        for (uint32_t level = 1; top.kind == kBranch && top.count == 1; ++level) {
            uint32_t only = Get32(top.bytes.data());
            const uint8_t* data = PageInTxn(only, txn);
            if (!data) data = Node(only, level);
            if (!data) {
                Abandon(txn);
                return CTP_DAMAGED_FILE;
            }
            top = ImageOf(data);
            Release(only, txn);
            --height;
        }
        root = WritePage(top, txn);
    }
    return CommitTxn(txn, root, height, committed_.count - 1);
}

void KeyFile::Abandon(Txn& txn) {
    free_.insert(free_.end(), txn.taken.begin(), txn.taken.end());
    const uint32_t pageCount = committed_.pageCount;
    free_.erase(std::remove_if(free_.begin(), free_.end(), [&](uint32_t page) { return page >= pageCount; }),
                free_.end());
    std::sort(free_.begin(), free_.end(), std::greater<>());
    free_.erase(std::unique(free_.begin(), free_.end()), free_.end());
}

void KeyFile::EncodeSlot(const Commit& c, uint8_t* slot, size_t& size) {
    const uint32_t listed = static_cast<uint32_t>(std::min<size_t>(c.free.size(), kSlotMaxFree));
    Put64(slot, c.generation);
    Put32(slot + 8, c.root);
    Put32(slot + 12, c.height);
    Put32(slot + 16, c.count);
    Put32(slot + 20, c.pageCount);
    Put32(slot + 24, c.unlisted + static_cast<uint32_t>(c.free.size() - listed));
    Put32(slot + 28, listed);
    // The pages used next are at the end of the list: those are listed.
    const uint32_t* from = c.free.data() + (c.free.size() - listed);
    for (uint32_t i = 0; i < listed; ++i)
        Put32(slot + kSlotFixed + 4 * i, from[i]);
    size = kSlotFixed + 4 * static_cast<size_t>(listed);
    Put32(slot + size, Crc32c(slot, size));
    size += 4;
}

int16_t KeyFile::Reserve() {
    // The most pages one change writes: two a level and a new root. The file grows only as
    // pages past its end are written, but the mapping must not move while the change runs.
    const uint64_t bytes =
        (static_cast<uint64_t>(committed_.pageCount) + 2 * committed_.height + 3) * kPageSize;
    const uint8_t* mapped = file_.MapAhead(bytes);
    if (!mapped) return CTP_WRITE_ERROR;
    map_ = mapped;
    return CTP_OK;
}

KeyFile::Txn& KeyFile::StartTxn() {
    if (!txn_) txn_ = std::make_unique<Txn>();
    Txn& txn = *txn_;
    txn.written.clear();
    txn.retired.clear();
    txn.taken.clear();
    txn.pageCount = committed_.pageCount;
    txn.failed = false;
    return txn;
}

// The new pages are written; the commit slot makes them the tree.
int16_t KeyFile::CommitTxn(Txn& txn, uint32_t root, uint32_t height, uint32_t count) {
    if (txn.failed) {
        Abandon(txn);
        return CTP_WRITE_ERROR;
    }
    uint32_t pageCount = committed_.pageCount;
    for (uint32_t written : txn.written)
        pageCount = std::max(pageCount, written + 1);
    dirty_ = true;
    // The pages are in the file before the slot that names them.
    std::atomic_thread_fence(std::memory_order_release);
    Commit next;
    next.generation = committed_.generation + 1;
    next.root = root;
    next.height = height;
    next.count = count;
    next.pageCount = pageCount;
    // The slot lists the free pages with the retired ones after them; the list is lent to the
    // slot rather than copied.
    const size_t wasFree = free_.size();
    free_.insert(free_.end(), txn.retired.begin(), txn.retired.end());
    next.free.swap(free_);
    uint8_t slot[kSlotRoom];
    size_t size;
    EncodeSlot(next, slot, size);
    next.free.swap(free_);
    if (!file_.WriteMapped(kSlotOffset[next.generation % 2], slot, size)) {
        free_.resize(wasFree);
        Abandon(txn);
        return CTP_WRITE_ERROR;
    }
    committed_ = std::move(next);
    checked_.resize(pageCount, 0);
    for (uint32_t written : txn.written)
        checked_[written] = 1;
    for (uint32_t page : txn.retired)
        checked_[page] = 0;
    return CTP_OK;
}

int16_t KeyFile::Sync() {
    if (!dirty_ || !file_.IsOpen()) return CTP_OK;
    // Mapped again by the next change or the next search that reads many pages.
    file_.Unmap();
    map_ = nullptr;
    prepared_ = 0;
    if (!file_.Sync()) return CTP_WRITE_ERROR;
    dirty_ = false;
    return CTP_OK;
}

} // namespace ctp
