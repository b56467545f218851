// Index files: the B+tree, its copy-on-write changes and the checks made when a file opens.
//
// File layout (little-endian):
//   page 0       header: magic "CTP3KEY\x1A", version, page size, key length, key type,
//                duplicates flag, three stored options, CRC of those 24 bytes; commit slots at
//                offsets 512 and 1024 (generation, root, height, entry count, page count, CRC).
//   pages 1..    tree nodes: kind (1 leaf, 2 branch), count, own page number, CRC of the used
//                bytes, then the entries. Leaf entry: key, position. Branch entry: child page,
//                separator key, separator position; separator i is the smallest entry of child
//                i (that of child 0 is not used and is zero).
#include "keyfile.h"

#include "ctpwin3.h"

#include <algorithm>
#include <cstring>

namespace ctp {
namespace {

constexpr uint16_t kVersion = 1;
constexpr size_t kFixedHeader = 24;            // bytes covered by the header CRC
constexpr size_t kSlotOffset[2] = {512, 1024}; // commit slot of even / odd generations
constexpr size_t kSlotBytes = 24;              // bytes covered by a slot's CRC
constexpr uint8_t kLeaf = 1;
constexpr uint8_t kBranch = 2;
constexpr size_t kNodeHeader = 16;
constexpr uint32_t kMaxHeight = 40;

uint32_t NodeCrc(const uint8_t* page, size_t used) {
    uint32_t crc = Crc32(page, 8);
    return Crc32(page + 12, used - 12, crc);
}

} // namespace

struct KeyFile::Image {
    uint8_t kind = kLeaf;
    uint32_t count = 0;
    std::vector<uint8_t> bytes; // count entries of EntrySize(kind) bytes
};

struct KeyFile::Txn {
    std::vector<std::pair<uint32_t, std::unique_ptr<Page>>> written;
    std::vector<uint32_t> retired; // committed pages the new tree no longer uses
    std::vector<uint32_t> taken;   // free pages this change took
    uint32_t pageCount = 1;
};

KeyFile::KeyFile(HostFile file, const IndexOptions& options) : file_(std::move(file)), options_(options) {}

KeyFile::~KeyFile() {
    Sync();
}

size_t KeyFile::EntrySize(uint8_t kind) const {
    return kind == kLeaf ? options_.keyLength + 4u : options_.keyLength + 8u;
}

size_t KeyFile::Capacity(uint8_t kind) const {
    return (kPageSize - kNodeHeader) / EntrySize(kind);
}

int KeyFile::Compare(const uint8_t* keyA, uint32_t posA, const uint8_t* keyB, uint32_t posB) const {
    int c = std::memcmp(keyA, keyB, options_.keyLength);
    if (c != 0) return c;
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
    Put32(h + kFixedHeader, Crc32(h, kFixedHeader));
    // The first commit (the empty tree) is in the header the file is made with.
    const Commit first{1, 0, 0, 0, 1};
    EncodeSlot(first, h + kSlotOffset[first.generation % 2]);
    HostFile file;
    int16_t status = CreateWithHeader(hostPath, header, file);
    if (status != CTP_OK) return status;
    std::unique_ptr<KeyFile> made(new KeyFile(std::move(file), options));
    made->pages_.resize(1);
    made->committed_ = first;
    made->dirty_ = true;
    out = std::move(made);
    return CTP_OK;
}

int16_t KeyFile::Open(HostFile file, std::unique_ptr<KeyFile>& out) {
    std::unique_ptr<KeyFile> made(new KeyFile(std::move(file), IndexOptions{}));
    FileLock lock(made->file_, false);
    if (!lock.Held()) return CTP_READ_ERROR;
    int16_t status = made->Load();
    if (status != CTP_OK) return status;
    out = std::move(made);
    return CTP_OK;
}

int16_t KeyFile::Load() {
    int64_t size = file_.Size();
    if (size < 0) return CTP_READ_ERROR;
    if (size < static_cast<int64_t>(kPageSize)) return CTP_DAMAGED_FILE;
    std::vector<uint8_t> header(kPageSize);
    if (!file_.ReadAt(0, header.data(), header.size())) return CTP_READ_ERROR;
    const uint8_t* h = header.data();
    if (std::memcmp(h, kKeyFileMagic, sizeof kKeyFileMagic) != 0) return CTP_DAMAGED_FILE;
    if (Get32(h + kFixedHeader) != Crc32(h, kFixedHeader)) return CTP_DAMAGED_FILE;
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
    bool found = NewestSlot(h, committed_);
    const Commit& c = committed_;
    if (!found || c.pageCount < 1 || c.root >= c.pageCount || c.height > kMaxHeight ||
        (c.root == 0) != (c.height == 0) || (c.root == 0) != (c.count == 0))
        return CTP_DAMAGED_FILE;
    if (static_cast<uint64_t>(size) < static_cast<uint64_t>(c.pageCount) * kPageSize) return CTP_DAMAGED_FILE;

    pages_.clear();
    pages_.resize(c.pageCount);
    if (c.root != 0) {
        std::vector<uint8_t> last;
        bool haveLast = false;
        uint64_t entries = 0;
        int16_t status = LoadTree(c.root, 0, nullptr, nullptr, last, haveLast, entries);
        if (status != CTP_OK) return status;
        if (entries != c.count) return CTP_DAMAGED_FILE;
    }
    free_.clear();
    for (uint32_t p = 1; p < c.pageCount; ++p)
        if (!pages_[p]) free_.insert(free_.end(), p);
    return CTP_OK;
}

bool KeyFile::NewestSlot(const uint8_t* header, Commit& out) {
    bool found = false;
    for (size_t offset : kSlotOffset) {
        const uint8_t* s = header + offset;
        if (Get32(s + kSlotBytes) != Crc32(s, kSlotBytes)) continue;
        Commit c{Get64(s), Get32(s + 8), Get32(s + 12), Get32(s + 16), Get32(s + 20)};
        if (c.generation == 0 || (found && c.generation <= out.generation)) continue;
        out = c;
        found = true;
    }
    return found;
}

constexpr size_t kSlotsEnd = kSlotOffset[1] + kSlotBytes + 4; // header bytes up to the second slot's end

bool KeyFile::Current() {
    const uint8_t* head = file_.MapHead(kSlotsEnd);
    if (!head) return false;
    uint8_t header[kSlotsEnd];
    std::memcpy(header, head, sizeof header);
    Commit newest;
    return NewestSlot(header, newest) && newest.generation == committed_.generation;
}

int16_t KeyFile::ReadNewestSlot(Commit& out) {
    uint8_t header[kSlotsEnd];
    if (!file_.ReadAt(0, header, sizeof header)) return CTP_READ_ERROR;
    return NewestSlot(header, out) ? CTP_OK : CTP_DAMAGED_FILE;
}

int16_t KeyFile::CatchUp() {
    Commit newest;
    if (int16_t status = ReadNewestSlot(newest); status != CTP_OK) return status;
    if (newest.generation == committed_.generation) return CTP_OK;
    // Another process committed: read its tree whole, keeping ours should that fail.
    const Commit commit = committed_;
    const IndexOptions options = options_;
    std::vector<std::unique_ptr<Page>> pages;
    std::set<uint32_t> freePages;
    pages.swap(pages_);
    freePages.swap(free_);
    int16_t status = Load();
    if (status == CTP_OK &&
        (options_.keyLength != options.keyLength || options_.duplicates != options.duplicates))
        status = CTP_DAMAGED_FILE; // a header is written once, when the file is made
    if (status != CTP_OK) {
        committed_ = commit;
        options_ = options;
        pages_.swap(pages);
        free_.swap(freePages);
    }
    return status;
}

int16_t KeyFile::Refresh() {
    if (Current()) return CTP_OK;
    FileLock lock(file_, false);
    if (!lock.Held()) return CTP_READ_ERROR;
    return CatchUp();
}

uint32_t KeyFile::Count() {
    Refresh();
    return committed_.count;
}

// Reads the subtree at `page` and checks it: page numbers, kinds by level, counts, checksums,
// strict order of all entries, separators bounding their children, the duplicates rule.
// `lo` (inclusive) and `hi` (exclusive) bound the subtree's entries; null is unbounded.
int16_t KeyFile::LoadTree(uint32_t page, uint32_t level, const uint8_t* lo, const uint8_t* hi,
                          std::vector<uint8_t>& last, bool& haveLast, uint64_t& entries) {
    if (page == 0 || page >= pages_.size() || pages_[page]) return CTP_DAMAGED_FILE;
    auto data = std::make_unique<Page>();
    if (!file_.ReadAt(static_cast<uint64_t>(page) * kPageSize, data->data(), kPageSize))
        return CTP_READ_ERROR;
    const uint8_t* p = data->data();
    uint8_t kind = p[0];
    uint32_t count = Get16(p + 2);
    bool leafLevel = level + 1 == committed_.height;
    if (kind != (leafLevel ? kLeaf : kBranch) || count < 1 || count > Capacity(kind) || Get32(p + 4) != page)
        return CTP_DAMAGED_FILE;
    size_t es = EntrySize(kind);
    if (Get32(p + 8) != NodeCrc(p, kNodeHeader + count * es)) return CTP_DAMAGED_FILE;
    pages_[page] = std::move(data);
    const size_t kl = options_.keyLength;
    auto inBounds = [&](const uint8_t* e) {
        if (lo && Compare(e, Get32(e + kl), lo, Get32(lo + kl)) < 0) return false;
        if (hi && Compare(e, Get32(e + kl), hi, Get32(hi + kl)) >= 0) return false;
        return true;
    };
    const uint8_t* base = p + kNodeHeader;
    if (kind == kLeaf) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = base + i * es;
            uint32_t pos = Get32(e + kl);
            if (pos == 0 || !inBounds(e)) return CTP_DAMAGED_FILE;
            if (haveLast) {
                if (Compare(last.data(), Get32(last.data() + kl), e, pos) >= 0) return CTP_DAMAGED_FILE;
                if (!options_.duplicates && std::memcmp(last.data(), e, kl) == 0) return CTP_DAMAGED_FILE;
            }
            last.assign(e, e + kl + 4);
            haveLast = true;
            ++entries;
        }
        return CTP_OK;
    }
    for (uint32_t i = 1; i < count; ++i) {
        const uint8_t* sep = base + i * es + 4;
        if (!inBounds(sep)) return CTP_DAMAGED_FILE;
        if (i > 1) {
            const uint8_t* prev = base + (i - 1) * es + 4;
            if (Compare(prev, Get32(prev + kl), sep, Get32(sep + kl)) >= 0) return CTP_DAMAGED_FILE;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* childLo = i == 0 ? lo : base + i * es + 4;
        const uint8_t* childHi = i + 1 < count ? base + (i + 1) * es + 4 : hi;
        int16_t status = LoadTree(Get32(base + i * es), level + 1, childLo, childHi, last, haveLast, entries);
        if (status != CTP_OK) return status;
    }
    return CTP_OK;
}

// --- searching ------------------------------------------------------------------------------

uint32_t KeyFile::ChildFor(const uint8_t* page, const uint8_t* key, uint32_t position) const {
    const size_t es = EntrySize(kBranch), kl = options_.keyLength;
    const uint8_t* base = page + kNodeHeader;
    // Last separator not greater than the target; child 0 when there is none.
    uint32_t lo = 1, hi = Get16(page + 2);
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
    uint32_t lo = 0, hi = Get16(page + 2);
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

void KeyFile::Descend(const uint8_t* key, uint32_t position, Path& path) const {
    path.clear();
    uint32_t page = committed_.root;
    for (uint32_t level = 0; level < committed_.height; ++level) {
        const uint8_t* p = PageData(page);
        if (p[0] == kLeaf) {
            path.push_back({page, LowerBound(p, key, position)});
            break;
        }
        uint32_t index = ChildFor(p, key, position);
        path.push_back({page, index});
        page = Get32(p + kNodeHeader + index * EntrySize(kBranch));
    }
}

void KeyFile::DescendEdge(bool last, Path& path) const {
    path.clear();
    uint32_t page = committed_.root;
    for (uint32_t level = 0; level < committed_.height; ++level) {
        const uint8_t* p = PageData(page);
        uint32_t index = last ? Get16(p + 2) - 1u : 0u;
        path.push_back({page, index});
        if (p[0] == kLeaf) break;
        page = Get32(p + kNodeHeader + index * EntrySize(kBranch));
    }
}

// Moves a path whose leaf index is past its leaf's end to the first entry of the next leaf.
bool KeyFile::Normalize(Path& path) const {
    if (path.back().index < Get16(PageData(path.back().page) + 2)) return true;
    size_t level = path.size() - 1;
    do {
        if (level == 0) return false;
        --level;
    } while (path[level].index + 1 >= Get16(PageData(path[level].page) + 2));
    ++path[level].index;
    for (size_t l = level + 1; l < path.size(); ++l) {
        const uint8_t* parent = PageData(path[l - 1].page);
        path[l] = {Get32(parent + kNodeHeader + path[l - 1].index * EntrySize(kBranch)), 0};
    }
    return true;
}

// Moves a path standing on the first entry of a leaf to the last entry of the previous leaf.
bool KeyFile::StepBack(Path& path) const {
    size_t level = path.size() - 1;
    do {
        if (level == 0) return false;
        --level;
    } while (path[level].index == 0);
    --path[level].index;
    for (size_t l = level + 1; l < path.size(); ++l) {
        const uint8_t* parent = PageData(path[l - 1].page);
        uint32_t page = Get32(parent + kNodeHeader + path[l - 1].index * EntrySize(kBranch));
        path[l] = {page, Get16(PageData(page) + 2) - 1u};
    }
    return true;
}

Found KeyFile::EntryAt(const Path& path) const {
    const uint8_t* e = PageData(path.back().page) + kNodeHeader + path.back().index * EntrySize(kLeaf);
    return Found{e, Get32(e + options_.keyLength)};
}

bool KeyFile::FirstLoaded(Found& out) const {
    if (committed_.root == 0) return false;
    Path path;
    DescendEdge(false, path);
    out = EntryAt(path);
    return true;
}

bool KeyFile::LastLoaded(Found& out) const {
    if (committed_.root == 0) return false;
    Path path;
    DescendEdge(true, path);
    out = EntryAt(path);
    return true;
}

bool KeyFile::AtLeastLoaded(const uint8_t* key, uint32_t position, Found& out) const {
    if (committed_.root == 0) return false;
    Path path;
    Descend(key, position, path);
    if (!Normalize(path)) return false;
    out = EntryAt(path);
    return true;
}

bool KeyFile::AfterLoaded(const uint8_t* key, uint32_t position, Found& out) const {
    if (committed_.root == 0) return false;
    Path path;
    Descend(key, position, path);
    if (!Normalize(path)) return false;
    Found here = EntryAt(path);
    if (Compare(here.key, here.position, key, position) == 0) {
        ++path.back().index;
        if (!Normalize(path)) return false;
        here = EntryAt(path);
    }
    out = here;
    return true;
}

bool KeyFile::BeforeLoaded(const uint8_t* key, uint32_t position, Found& out) const {
    if (committed_.root == 0) return false;
    Path path;
    Descend(key, position, path);
    if (path.back().index > 0)
        --path.back().index;
    else if (!StepBack(path))
        return false;
    out = EntryAt(path);
    return true;
}

bool KeyFile::First(Found& out) {
    return Refresh() == CTP_OK && FirstLoaded(out);
}

bool KeyFile::Last(Found& out) {
    return Refresh() == CTP_OK && LastLoaded(out);
}

bool KeyFile::AtLeast(const uint8_t* key, uint32_t position, Found& out) {
    return Refresh() == CTP_OK && AtLeastLoaded(key, position, out);
}

bool KeyFile::After(const uint8_t* key, uint32_t position, Found& out) {
    return Refresh() == CTP_OK && AfterLoaded(key, position, out);
}

bool KeyFile::Before(const uint8_t* key, uint32_t position, Found& out) {
    return Refresh() == CTP_OK && BeforeLoaded(key, position, out);
}

// --- changing -------------------------------------------------------------------------------

KeyFile::Image KeyFile::ImageOf(const uint8_t* page) const {
    Image image;
    image.kind = page[0];
    image.count = Get16(page + 2);
    const uint8_t* base = page + kNodeHeader;
    image.bytes.assign(base, base + image.count * EntrySize(image.kind));
    return image;
}

const uint8_t* KeyFile::PageInTxn(uint32_t page, const Txn& txn) const {
    for (const auto& [number, data] : txn.written)
        if (number == page) return data->data();
    return PageData(page);
}

// Splits an overfull node into two halves; the right half's first key is the new separator.
std::vector<KeyFile::Image> KeyFile::SplitIfFull(Image image) const {
    std::vector<Image> parts;
    if (image.count <= Capacity(image.kind)) {
        parts.push_back(std::move(image));
        return parts;
    }
    size_t es = EntrySize(image.kind);
    uint32_t mid = image.count / 2;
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

uint32_t KeyFile::WritePage(const Image& image, Txn& txn) {
    uint32_t number;
    if (!free_.empty()) {
        number = *free_.begin();
        free_.erase(free_.begin());
        txn.taken.push_back(number);
    } else {
        number = txn.pageCount++;
    }
    auto page = std::make_unique<Page>();
    page->fill(0);
    uint8_t* p = page->data();
    p[0] = image.kind;
    Put16(p + 2, static_cast<uint16_t>(image.count));
    Put32(p + 4, number);
    std::memcpy(p + kNodeHeader, image.bytes.data(), image.bytes.size());
    if (image.kind == kBranch) std::memset(p + kNodeHeader + 4, 0, options_.keyLength + 4u);
    Put32(p + 8, NodeCrc(p, kNodeHeader + image.bytes.size()));
    txn.written.emplace_back(number, std::move(page));
    return number;
}

// The node at `page` is replaced: a page of this change is free again at once, a page of the
// committed tree only once the change is committed.
void KeyFile::Release(uint32_t page, Txn& txn) {
    for (auto it = txn.written.begin(); it != txn.written.end(); ++it) {
        if (it->first == page) {
            txn.written.erase(it);
            free_.insert(page);
            return;
        }
    }
    txn.retired.push_back(page);
}

void KeyFile::InsertInto(uint32_t page, uint32_t level, const uint8_t* entry, Txn& txn,
                         std::vector<Image>& out) {
    const size_t kl = options_.keyLength;
    const uint8_t* p = PageData(page);
    Image image = ImageOf(p);
    if (image.kind == kLeaf) {
        size_t es = EntrySize(kLeaf);
        uint32_t index = LowerBound(p, entry, Get32(entry + kl));
        image.bytes.insert(image.bytes.begin() + index * es, entry, entry + es);
        ++image.count;
        out = SplitIfFull(std::move(image));
        return;
    }
    size_t es = EntrySize(kBranch);
    uint32_t index = ChildFor(p, entry, Get32(entry + kl));
    uint32_t child = Get32(p + kNodeHeader + index * es);
    std::vector<Image> below;
    InsertInto(child, level + 1, entry, txn, below);
    Release(child, txn);
    Put32(image.bytes.data() + index * es, WritePage(below[0], txn));
    if (below.size() == 2) {
        std::vector<uint8_t> added(es);
        const Image& right = below[1];
        const uint8_t* sep = right.bytes.data() + (right.kind == kBranch ? 4 : 0);
        std::memcpy(added.data() + 4, sep, kl + 4);
        Put32(added.data(), WritePage(right, txn));
        image.bytes.insert(image.bytes.begin() + (index + 1) * es, added.begin(), added.end());
        ++image.count;
    }
    out = SplitIfFull(std::move(image));
}

int16_t KeyFile::Add(const uint8_t* key, uint32_t position) {
    if (!file_.Writable()) return CTP_ACCESS_DENIED;
    if (position == 0) return CTP_BAD_POSITION;
    FileLock lock(file_, true);
    if (!lock.Held()) return CTP_WRITE_ERROR;
    if (int16_t status = Current() ? int16_t{CTP_OK} : CatchUp(); status != CTP_OK) return status;
    if (committed_.count == UINT32_MAX) return CTP_FILE_FULL;
    Found found;
    if (AtLeastLoaded(key, position, found) && Compare(found.key, found.position, key, position) == 0)
        return CTP_DUPLICATE_KEY;
    if (!options_.duplicates && AtLeastLoaded(key, 0, found) &&
        std::memcmp(found.key, key, options_.keyLength) == 0)
        return CTP_DUPLICATE_KEY;

    const size_t kl = options_.keyLength;
    std::vector<uint8_t> entry(kl + 4);
    std::memcpy(entry.data(), key, kl);
    Put32(entry.data() + kl, position);
    Txn txn;
    txn.pageCount = committed_.pageCount;
    uint32_t height = committed_.height;
    uint32_t root;
    if (committed_.root == 0) {
        Image leaf{kLeaf, 1, entry};
        root = WritePage(leaf, txn);
        height = 1;
    } else {
        std::vector<Image> parts;
        InsertInto(committed_.root, 0, entry.data(), txn, parts);
        Release(committed_.root, txn);
        if (parts.size() == 1) {
            root = WritePage(parts[0], txn);
        } else {
            if (height >= kMaxHeight) {
                Abandon(txn);
                return CTP_FILE_FULL;
            }
            const size_t es = EntrySize(kBranch);
            Image top{kBranch, 2, std::vector<uint8_t>(2 * es, 0)};
            const uint8_t* sep = parts[1].bytes.data() + (parts[1].kind == kBranch ? 4 : 0);
            std::memcpy(top.bytes.data() + es + 4, sep, kl + 4);
            Put32(top.bytes.data(), WritePage(parts[0], txn));
            Put32(top.bytes.data() + es, WritePage(parts[1], txn));
            root = WritePage(top, txn);
            ++height;
        }
    }
    return CommitTxn(txn, root, height, committed_.count + 1);
}

// A child of `branch` at `index` shrank to `child`: write it, merging it with a neighbour
// (or sharing the neighbour's entries) when it fell below a third of a page.
void KeyFile::Rebalance(Image& branch, uint32_t index, Image child, Txn& txn) {
    const size_t bes = EntrySize(kBranch), kl = options_.keyLength;
    uint8_t* entries = branch.bytes.data();
    if (child.count >= Capacity(child.kind) / 3 || branch.count < 2) {
        Put32(entries + index * bes, WritePage(child, txn));
        return;
    }
    uint32_t left = index + 1 < branch.count ? index : index - 1;
    uint32_t siblingIndex = left == index ? index + 1 : index - 1;
    uint32_t siblingPage = Get32(entries + siblingIndex * bes);
    Image sibling = ImageOf(PageData(siblingPage));
    Release(siblingPage, txn);
    Image merged = left == index ? std::move(child) : std::move(sibling);
    Image& right = left == index ? sibling : child;
    if (right.kind == kBranch) // the right node's first separator comes down from this branch
        std::memcpy(right.bytes.data() + 4, entries + (left + 1) * bes + 4, kl + 4);
    merged.bytes.insert(merged.bytes.end(), right.bytes.begin(), right.bytes.end());
    merged.count += right.count;
    std::vector<Image> parts = SplitIfFull(std::move(merged));
    Put32(entries + left * bes, WritePage(parts[0], txn));
    if (parts.size() == 2) {
        const uint8_t* sep = parts[1].bytes.data() + (parts[1].kind == kBranch ? 4 : 0);
        std::memcpy(entries + (left + 1) * bes + 4, sep, kl + 4);
        Put32(entries + (left + 1) * bes, WritePage(parts[1], txn));
    } else {
        branch.bytes.erase(branch.bytes.begin() + (left + 1) * bes, branch.bytes.begin() + (left + 2) * bes);
        --branch.count;
    }
}

int16_t KeyFile::RemoveFrom(uint32_t page, uint32_t level, const uint8_t* key, uint32_t position, Txn& txn,
                            Image& out) {
    const uint8_t* p = PageData(page);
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
    uint32_t child = Get32(p + kNodeHeader + index * es);
    Image below;
    int16_t status = RemoveFrom(child, level + 1, key, position, txn, below);
    if (status != CTP_OK) return status;
    Release(child, txn);
    if (below.count == 0) {
        image.bytes.erase(image.bytes.begin() + index * es, image.bytes.begin() + (index + 1) * es);
        --image.count;
    } else {
        Rebalance(image, index, std::move(below), txn);
    }
    out = std::move(image);
    return CTP_OK;
}

int16_t KeyFile::Remove(const uint8_t* key, uint32_t position) {
    if (!file_.Writable()) return CTP_ACCESS_DENIED;
    FileLock lock(file_, true);
    if (!lock.Held()) return CTP_WRITE_ERROR;
    if (int16_t status = Current() ? int16_t{CTP_OK} : CatchUp(); status != CTP_OK) return status;
    if (committed_.root == 0) return CTP_KEY_NOT_FOUND;
    Txn txn;
    txn.pageCount = committed_.pageCount;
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
        while (top.kind == kBranch && top.count == 1) {
            uint32_t only = Get32(top.bytes.data());
            top = ImageOf(PageInTxn(only, txn));
            Release(only, txn);
            --height;
        }
        root = WritePage(top, txn);
    }
    return CommitTxn(txn, root, height, committed_.count - 1);
}

void KeyFile::Abandon(Txn& txn) {
    free_.insert(txn.taken.begin(), txn.taken.end());
    free_.erase(free_.lower_bound(committed_.pageCount), free_.end());
}

void KeyFile::EncodeSlot(const Commit& c, uint8_t* slot) {
    Put64(slot, c.generation);
    Put32(slot + 8, c.root);
    Put32(slot + 12, c.height);
    Put32(slot + 16, c.count);
    Put32(slot + 20, c.pageCount);
    Put32(slot + kSlotBytes, Crc32(slot, kSlotBytes));
}

bool KeyFile::WriteSlot(const Commit& c) {
    uint8_t slot[kSlotBytes + 4];
    EncodeSlot(c, slot);
    return file_.WriteAt(kSlotOffset[c.generation % 2], slot, sizeof slot);
}

// Writes the new pages, then the commit slot that makes them the tree.
int16_t KeyFile::CommitTxn(Txn& txn, uint32_t root, uint32_t height, uint32_t count) {
    uint32_t pageCount = committed_.pageCount;
    for (const auto& written : txn.written)
        pageCount = std::max(pageCount, written.first + 1);
    std::sort(txn.written.begin(), txn.written.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    dirty_ = true;
    for (const auto& [number, data] : txn.written) {
        if (!file_.WriteAt(static_cast<uint64_t>(number) * kPageSize, data->data(), kPageSize)) {
            Abandon(txn);
            return CTP_WRITE_ERROR;
        }
    }
    Commit next{committed_.generation + 1, root, height, count, pageCount};
    if (!WriteSlot(next)) {
        Abandon(txn);
        return CTP_WRITE_ERROR;
    }
    if (pages_.size() < pageCount) pages_.resize(pageCount);
    for (auto& [number, data] : txn.written)
        pages_[number] = std::move(data);
    for (uint32_t page : txn.retired) {
        pages_[page].reset();
        free_.insert(page);
    }
    free_.erase(free_.lower_bound(pageCount), free_.end());
    committed_ = next;
    return CTP_OK;
}

int16_t KeyFile::Sync() {
    if (!dirty_ || !file_.IsOpen()) return CTP_OK;
    if (!file_.Sync()) return CTP_WRITE_ERROR;
    dirty_ = false;
    return CTP_OK;
}

} // namespace ctp
