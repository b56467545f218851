// Index files against a std::set model: seeded random adds, deletes and searches, reopened
// from disk along the way; interrupted changes; damaged files.
#include "ctpwin3.h"
#include "keyfile.h"

#include "suite_test.h"
#include "win32/standin.h"

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using ctp::Found;
using ctp::KeyFile;
using Entry = std::pair<std::string, uint32_t>;
using Model = std::set<Entry>;

std::string NewPath(const char* name) {
    static int serial = 0;
    return suite_test::DataRootFolder() + "/" + name + std::to_string(++serial) + ".idx";
}

std::unique_ptr<KeyFile> Reopen(const std::string& path, bool writable = true) {
    ctp::HostFile file;
    EXPECT_EQ(file.Open(path, writable), ctp::IoResult::Ok);
    std::unique_ptr<KeyFile> index;
    EXPECT_EQ(KeyFile::Open(std::move(file), index), CTP_OK);
    return index;
}

Entry Take(KeyFile& index, const Found& found) {
    return {std::string(reinterpret_cast<const char*>(found.key), index.KeyLength()), found.position};
}

std::vector<Entry> Forward(KeyFile& index) {
    std::vector<Entry> out;
    Found f;
    for (bool ok = index.First(f); ok;) {
        Entry e = Take(index, f);
        out.push_back(e);
        ok = index.After(reinterpret_cast<const uint8_t*>(e.first.data()), e.second, f);
    }
    return out;
}

std::vector<Entry> Backward(KeyFile& index) {
    std::vector<Entry> out;
    Found f;
    for (bool ok = index.Last(f); ok;) {
        Entry e = Take(index, f);
        out.push_back(e);
        ok = index.Before(reinterpret_cast<const uint8_t*>(e.first.data()), e.second, f);
    }
    return out;
}

void ExpectSame(KeyFile& index, const Model& model) {
    ASSERT_EQ(index.Count(), model.size());
    EXPECT_EQ(Forward(index), std::vector<Entry>(model.begin(), model.end()));
    EXPECT_EQ(Backward(index), std::vector<Entry>(model.rbegin(), model.rend()));
}

const uint8_t* Bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

struct RandomCase {
    uint16_t keyLength;
    bool duplicates;
    int operations;
    int alphabet; // distinct byte values per key position: small means shared prefixes
    uint32_t seed;
};

class RandomAgainstModel : public ::testing::TestWithParam<RandomCase> {};

TEST_P(RandomAgainstModel, AddDeleteSearchAndReopen) {
    const RandomCase c = GetParam();
    const std::string path = NewPath("random");
    ctp::IndexOptions options;
    options.keyLength = c.keyLength;
    options.duplicates = c.duplicates;
    std::unique_ptr<KeyFile> index;
    ASSERT_EQ(KeyFile::Create(path, options, index), CTP_OK);

    std::mt19937 rng(c.seed);
    auto randomKey = [&] {
        std::string key(c.keyLength, '\0');
        // Vary only a short head, so keys collide and share prefixes; bytes 0x00 and 0xFF occur.
        size_t head = std::min<size_t>(c.keyLength, 3);
        for (size_t i = 0; i < head; ++i) {
            int v = static_cast<int>(rng() % c.alphabet);
            key[i] = static_cast<char>(v == c.alphabet - 1 ? 0xFF : v * 7);
        }
        if (c.keyLength > 3) key[c.keyLength - 1] = static_cast<char>(rng() % 3);
        return key;
    };
    Model model;
    for (int op = 1; op <= c.operations; ++op) {
        unsigned choice = rng() % 100;
        if (choice < 55) {
            Entry e{randomKey(), 1 + rng() % 50};
            bool exists = model.count(e) != 0;
            auto same = model.lower_bound({e.first, 0});
            bool keyTaken = same != model.end() && same->first == e.first;
            int16_t expected = exists || (!c.duplicates && keyTaken) ? CTP_DUPLICATE_KEY : CTP_OK;
            ASSERT_EQ(index->Add(Bytes(e.first), e.second), expected) << "op " << op;
            if (expected == CTP_OK) model.insert(e);
        } else if (choice < 90) {
            Entry e;
            if (!model.empty() && rng() % 4 != 0) {
                e = *std::next(model.begin(), rng() % model.size());
            } else {
                e = {randomKey(), 1 + rng() % 50};
            }
            int16_t expected = model.count(e) ? CTP_OK : CTP_KEY_NOT_FOUND;
            ASSERT_EQ(index->Remove(Bytes(e.first), e.second), expected) << "op " << op;
            model.erase(e);
        } else {
            Entry probe{randomKey(), rng() % 52};
            Found f;
            auto atLeast = model.lower_bound(probe);
            ASSERT_EQ(index->AtLeast(Bytes(probe.first), probe.second, f), atLeast != model.end());
            if (atLeast != model.end()) {
                EXPECT_EQ(Take(*index, f), *atLeast);
            }
            auto after = model.upper_bound(probe);
            ASSERT_EQ(index->After(Bytes(probe.first), probe.second, f), after != model.end());
            if (after != model.end()) {
                EXPECT_EQ(Take(*index, f), *after);
            }
            bool hasBefore = atLeast != model.begin();
            ASSERT_EQ(index->Before(Bytes(probe.first), probe.second, f), hasBefore);
            if (hasBefore) {
                EXPECT_EQ(Take(*index, f), *std::prev(atLeast));
            }
        }
        if (op % 1000 == 0) {
            ExpectSame(*index, model);
            index.reset();
            index = Reopen(path);
            ASSERT_TRUE(index);
        }
    }
    ExpectSame(*index, model);
    index.reset();
    auto reopened = Reopen(path, false);
    ASSERT_TRUE(reopened);
    ExpectSame(*reopened, model);
    reopened.reset();

    // Drain in random order: nodes at every level merge and share entries on the way down.
    index = Reopen(path);
    ASSERT_TRUE(index);
    std::vector<Entry> rest(model.begin(), model.end());
    std::shuffle(rest.begin(), rest.end(), rng);
    for (size_t i = 0; i < rest.size(); ++i) {
        ASSERT_EQ(index->Remove(Bytes(rest[i].first), rest[i].second), CTP_OK) << "drain " << i;
        model.erase(rest[i]);
        if (i % 97 == 0) ExpectSame(*index, model);
        if (i % 500 == 0) {
            index.reset();
            index = Reopen(path);
            ASSERT_TRUE(index);
        }
    }
    ExpectSame(*index, model);
}

INSTANTIATE_TEST_SUITE_P(Cases, RandomAgainstModel,
                         ::testing::Values(RandomCase{8, true, 6000, 6, 1},    // many splits and merges
                                           RandomCase{255, true, 4000, 4, 2},  // 15 entries a page: deep tree
                                           RandomCase{1, false, 3000, 200, 3}, // tiny unique keys
                                           RandomCase{16, false, 8000, 12, 4}, // unique keys, mostly adds
                                           RandomCase{40, true, 5000, 3, 5})); // few keys, many positions

TEST(KeyFile, GrowsAndShrinksToEmptyAndReusesPages) {
    const std::string path = NewPath("shrink");
    ctp::IndexOptions options;
    options.keyLength = 200;
    options.duplicates = true;
    std::unique_ptr<KeyFile> index;
    ASSERT_EQ(KeyFile::Create(path, options, index), CTP_OK);
    std::string key(200, 'k');
    for (uint32_t p = 1; p <= 3000; ++p)
        ASSERT_EQ(index->Add(Bytes(key), p), CTP_OK);
    for (uint32_t p = 3000; p >= 1; --p)
        ASSERT_EQ(index->Remove(Bytes(key), p), CTP_OK);
    EXPECT_EQ(index->Count(), 0u);
    Found f;
    EXPECT_FALSE(index->First(f));
    EXPECT_FALSE(index->Last(f));
    for (uint32_t p = 1; p <= 3000; ++p)
        ASSERT_EQ(index->Add(Bytes(key), p), CTP_OK);
    index.reset();
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // Freed pages are used again: the second fill needs no more room than the first, with slack
    // for the pages of the tree that was current when each round began.
    EXPECT_LT(static_cast<long>(in.tellg()), 3000L / 19 * 2 * 4096 * 2);
    index = Reopen(path);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->Count(), 3000u);
}

// A removal leaves its key as a separator above; the key added again with a larger position
// goes right of it, not where the search for the free key ended (left of it).
TEST(KeyFile, KeyAddedAgainAfterItsRemovalGoesRightOfItsOldSeparator) {
    const std::string path = NewPath("again");
    ctp::IndexOptions options;
    options.keyLength = 8;
    std::unique_ptr<KeyFile> index;
    ASSERT_EQ(KeyFile::Create(path, options, index), CTP_OK);
    auto key = [](int n) {
        std::string k = "key" + std::to_string(10000 + n);
        return k.substr(0, 8);
    };
    Model model;
    for (int n = 0; n < 500; ++n) { // in order: a full leaf of 340, and the rest
        ASSERT_EQ(index->Add(Bytes(key(n)), n + 1), CTP_OK);
        model.insert({key(n), n + 1});
    }
    ASSERT_EQ(index->Remove(Bytes(key(340)), 341), CTP_OK);
    model.erase({key(340), 341});
    ASSERT_EQ(index->Add(Bytes(key(340)), 900), CTP_OK);
    model.insert({key(340), 900});
    ExpectSame(*index, model);
    index.reset();
    index = Reopen(path, false);
    ASSERT_TRUE(index);
    ExpectSame(*index, model);
}

// Keys added in order fill their pages (a node split by an entry appended at the end of the
// tree keeps its entries), so the file is smaller than with the same keys in random order;
// entries added and removed between them later find full pages and lone-child branches.
struct InOrderCase {
    uint16_t keyLength;
    bool duplicates; // one key with rising positions, else rising keys
    uint32_t count;
};

class KeysAddedInOrder : public ::testing::TestWithParam<InOrderCase> {};

TEST_P(KeysAddedInOrder, FillTheirPagesAndStaySearchable) {
    const InOrderCase c = GetParam();
    ctp::IndexOptions options;
    options.keyLength = c.keyLength;
    options.duplicates = c.duplicates;
    // Entry n in order: its key counts up in big-endian bytes, or stays the same.
    auto entry = [&](uint32_t n) {
        std::string key(c.keyLength, 'k');
        if (!c.duplicates)
            for (size_t i = 0; i < 4; ++i)
                key[c.keyLength - 1 - i] = static_cast<char>((2 * n) >> (8 * i));
        return Entry{key, c.duplicates ? 2 * n + 1 : n + 1};
    };
    std::vector<Entry> entries;
    for (uint32_t n = 0; n < c.count; ++n)
        entries.push_back(entry(n));
    std::vector<Entry> shuffled = entries;
    std::mt19937 rng(c.count);
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    auto build = [&](const std::vector<Entry>& order) {
        const std::string path = NewPath("order");
        std::unique_ptr<KeyFile> index;
        EXPECT_EQ(KeyFile::Create(path, options, index), CTP_OK);
        for (const Entry& e : order)
            EXPECT_EQ(index->Add(Bytes(e.first), e.second), CTP_OK);
        return path;
    };
    const std::string inOrder = build(entries), randomOrder = build(shuffled);
    const auto leafPages = (c.count + (4080 / (c.keyLength + 4u)) - 1) / (4080 / (c.keyLength + 4u));
    const auto packed = std::filesystem::file_size(inOrder);
    EXPECT_LT(packed, std::filesystem::file_size(randomOrder));
    EXPECT_LE(packed, (leafPages * 4 / 3 + 8) * 4096);

    auto index = Reopen(inOrder);
    ASSERT_TRUE(index);
    Model model(entries.begin(), entries.end());
    ExpectSame(*index, model);
    for (uint32_t n = 0; n < c.count; n += 3) { // between the keys, then some of them gone
        Entry e = entry(n);
        e.first.back() = static_cast<char>(e.first.back() + (c.duplicates ? 0 : 1));
        e.second += c.duplicates ? 1 : 0;
        ASSERT_EQ(index->Add(Bytes(e.first), e.second), CTP_OK) << n;
        model.insert(e);
    }
    for (uint32_t n = c.count; n-- > 0;)
        if (n % 4 == 1) {
            ASSERT_EQ(index->Remove(Bytes(entries[n].first), entries[n].second), CTP_OK) << n;
            model.erase(entries[n]);
        }
    index.reset();
    index = Reopen(inOrder, false);
    ASSERT_TRUE(index);
    ExpectSame(*index, model);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeysAddedInOrder,
                         ::testing::Values(InOrderCase{16, false, 60000},   // three levels
                                           InOrderCase{200, true, 3000},    // 19 entries a page
                                           InOrderCase{255, false, 4000})); // 15 a page: deep tree

// A reader keeps the pages it read only while the committed state stays: another handle's
// changes (which reuse freed pages) show in its next search, both before it maps the file (its
// first pages are positioned reads) and after (a reader of many pages maps it).
TEST(KeyFile, AReaderSeesTheChangesOfAnotherHandle) {
    const std::string path = NewPath("reader");
    ctp::IndexOptions options;
    options.keyLength = 9;
    std::unique_ptr<KeyFile> writer;
    ASSERT_EQ(KeyFile::Create(path, options, writer), CTP_OK);
    Model model;
    auto add = [&](const std::string& prefix, int from, int to) {
        for (int n = from; n < to; ++n) {
            std::string key = prefix + std::to_string(1000000 + n);
            key.resize(9, '.');
            ASSERT_EQ(writer->Add(Bytes(key), static_cast<uint32_t>(n + 1)), CTP_OK);
            model.insert({key, static_cast<uint32_t>(n + 1)});
        }
    };
    auto removeAll = [&] {
        for (const Entry& e : model)
            ASSERT_EQ(writer->Remove(Bytes(e.first), e.second), CTP_OK);
        model.clear();
    };
    add("a", 0, 300);
    auto reader = Reopen(path, false);
    ASSERT_TRUE(reader);
    Found f;
    ASSERT_TRUE(reader->First(f));
    EXPECT_EQ(Take(*reader, f), *model.begin());
    for (const char* prefix : {"b", "c"}) { // few pages: read one by one
        removeAll();
        add(prefix, 0, 300);
        ExpectSame(*reader, model);
    }
    for (const char* prefix : {"d", "e"}) { // many pages: mapped
        removeAll();
        add(prefix, 0, 6000);
        ExpectSame(*reader, model);
    }
}

// A sync lets go of the mapping; the changes and searches after it map the file again.
TEST(KeyFile, ChangesAndSearchesGoOnAfterASync) {
    const std::string path = NewPath("sync");
    ctp::IndexOptions options;
    options.keyLength = 9;
    std::unique_ptr<KeyFile> index;
    ASSERT_EQ(KeyFile::Create(path, options, index), CTP_OK);
    Model model;
    for (int round = 0; round < 3; ++round) {
        for (int n = 0; n < 3000; ++n) {
            std::string key = std::to_string(1000000 + n * 3 + round);
            key.resize(9, '.');
            ASSERT_EQ(index->Add(Bytes(key), static_cast<uint32_t>(n + 1)), CTP_OK);
            model.insert({key, static_cast<uint32_t>(n + 1)});
        }
        ASSERT_EQ(index->Sync(), CTP_OK);
        ExpectSame(*index, model);
    }
    index.reset();
    index = Reopen(path);
    ASSERT_TRUE(index);
    ExpectSame(*index, model);
}

TEST(KeyFile, RefusesBadArgumentsAndReadOnlyWrites) {
    ctp::IndexOptions options;
    std::unique_ptr<KeyFile> index;
    for (uint16_t bad : {0, 256}) {
        options.keyLength = bad;
        EXPECT_EQ(KeyFile::Create(NewPath("bad"), options, index), CTP_BAD_KEY_LENGTH);
    }
    options.keyLength = 4;
    const std::string path = NewPath("args");
    ASSERT_EQ(KeyFile::Create(path, options, index), CTP_OK);
    EXPECT_EQ(KeyFile::Create(path, options, index), CTP_FILE_EXISTS);
    EXPECT_EQ(index->Add(Bytes("abcd"), 0), CTP_BAD_POSITION);
    EXPECT_EQ(index->Add(Bytes("abcd"), 9), CTP_OK);
    EXPECT_EQ(index->Add(Bytes("abcd"), 10), CTP_DUPLICATE_KEY); // unique keys
    index.reset();
    auto readOnly = Reopen(path, false);
    ASSERT_TRUE(readOnly);
    EXPECT_EQ(readOnly->Add(Bytes("wxyz"), 1), CTP_ACCESS_DENIED);
    EXPECT_EQ(readOnly->Remove(Bytes("abcd"), 9), CTP_ACCESS_DENIED);
    EXPECT_EQ(readOnly->Count(), 1u);
}

// Opens the file and reads all of it, both ways: the status of the open or of the first search
// that could not read the index, else CTP_OK.
int16_t ReadWholeStatus(const std::string& path) {
    ctp::HostFile file;
    if (file.Open(path, false) != ctp::IoResult::Ok) return -1;
    std::unique_ptr<KeyFile> index;
    if (int16_t status = KeyFile::Open(std::move(file), index); status != CTP_OK) return status;
    Forward(*index);
    if (index->SearchStatus() != CTP_KEY_NOT_FOUND) return index->SearchStatus();
    Backward(*index);
    if (index->SearchStatus() != CTP_KEY_NOT_FOUND) return index->SearchStatus();
    return CTP_OK;
}

// The commit slot of the newest generation and the root page it names.
size_t NewestSlotOffset(const std::string& bytes) {
    auto at = [&](size_t offset) {
        return ctp::Get64(reinterpret_cast<const uint8_t*>(bytes.data()) + offset);
    };
    return at(1024) > at(2048) ? 1024 : 2048;
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t RootPage(const std::string& path) {
    std::string bytes = FileBytes(path);
    return ctp::Get32(reinterpret_cast<const uint8_t*>(bytes.data()) + NewestSlotOffset(bytes) + 8);
}

// Builds an index of `count` keys "key000001"... (zero-padded to the key length) at positions
// 1.. and returns the model.
std::string KeyNumber(int n, uint16_t keyLength) {
    char text[16];
    std::snprintf(text, sizeof text, "key%06d", n);
    std::string key(text);
    key.resize(keyLength, '\0');
    return key;
}

Model Fill(KeyFile& index, int count) {
    Model model;
    for (int i = 1; i <= count; ++i) {
        std::string key = KeyNumber(i, index.KeyLength());
        EXPECT_EQ(index.Add(Bytes(key), static_cast<uint32_t>(i)), CTP_OK);
        model.insert({key, static_cast<uint32_t>(i)});
    }
    return model;
}

class KeyFileFaults : public ::testing::Test {
  protected:
    void TearDown() override { standin::ResetFailures(); }
};

// An add or delete that stops at any one of its writes leaves the old tree on disk, and the
// open index stays usable; one that completes leaves the new tree.
TEST_F(KeyFileFaults, InterruptedChangeLeavesOldOrNewState) {
    for (bool removing : {false, true}) {
        unsigned writes = 0; // writes of the change: pages, then the commit slot
        for (unsigned stop = 1; stop <= 10; ++stop) {
            SCOPED_TRACE(testing::Message() << (removing ? "remove" : "add") << " stopped at write " << stop);
            const std::string path = NewPath("crash");
            ctp::IndexOptions options;
            options.keyLength = 200; // 20 entries a leaf, 19 a branch: 1000 keys make three levels
            std::unique_ptr<KeyFile> index;
            ASSERT_EQ(KeyFile::Create(path, options, index), CTP_OK);
            // Keys added in order fill their leaves (20 keys) and branches (19 leaves): with 760
            // keys the last leaf and its branch are full, and the add splits both. The first
            // leaf is emptied down to 6 keys and its neighbour down to 10, so that the delete
            // takes the first below a third of a page and merges the two.
            Model before = Fill(*index, removing ? 1000 : 760);
            if (removing) {
                std::vector<int> emptied;
                for (int n = 2; n <= 15; ++n)
                    emptied.push_back(n);
                for (int n = 21; n <= 30; ++n)
                    emptied.push_back(n);
                for (int n : emptied) {
                    Entry gone{KeyNumber(n, 200), static_cast<uint32_t>(n)};
                    ASSERT_EQ(index->Remove(Bytes(gone.first), gone.second), CTP_OK);
                    before.erase(gone);
                }
            }
            Entry change = removing ? Entry{KeyNumber(1, 200), 1} : Entry{KeyNumber(761, 200), 761};
            Model after = before;
            removing ? (void)after.erase(change) : (void)after.insert(change);

            standin::FailFileOperation(stop);
            int16_t status = removing ? index->Remove(Bytes(change.first), change.second)
                                      : index->Add(Bytes(change.first), change.second);
            standin::ResetFailures();
            auto onDisk = Reopen(path);
            ASSERT_TRUE(onDisk);
            ExpectSame(*onDisk, status == CTP_OK ? after : before);
            onDisk.reset();
            if (status != CTP_OK) {
                writes = stop;
                EXPECT_EQ(status, CTP_WRITE_ERROR);
                ExpectSame(*index, before);
                ASSERT_EQ(removing ? index->Remove(Bytes(change.first), change.second)
                                   : index->Add(Bytes(change.first), change.second),
                          CTP_OK);
            }
            index.reset();
            auto final = Reopen(path);
            ASSERT_TRUE(final);
            ExpectSame(*final, after);
        }
        // The add writes two leaves, the two halves of their branch and the root, then the slot;
        // the delete one merged leaf and the two branches above it, then the slot.
        EXPECT_EQ(writes, removing ? 4u : 6u);
    }
}

void Patch(const std::string& path, long offset, const std::string& bytes) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(offset);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void Truncate(const std::string& path, long size) {
    std::filesystem::resize_file(path, static_cast<uintmax_t>(size));
}

TEST(KeyFileDamage, DamagedFilesAreRefused) {
    struct Case {
        const char* what;
        void (*damage)(const std::string&);
    };
    const Case cases[] = {
        {"empty file", [](const std::string& p) { Truncate(p, 0); }},
        {"shorter than the header page", [](const std::string& p) { Truncate(p, 1000); }},
        {"shorter than its pages", [](const std::string& p) { Truncate(p, 3 * 4096); }},
        {"wrong magic", [](const std::string& p) { Patch(p, 0, "XXXX"); }},
        {"header field changed", [](const std::string& p) { Patch(p, 12, std::string("\x20", 1)); }},
        {"both commit slots broken",
         [](const std::string& p) {
             Patch(p, 1024, "broken");
             Patch(p, 2048, "broken");
         }},
        {"root node bytes changed", [](const std::string& p) { Patch(p, RootPage(p) * 4096L + 40, "??"); }},
        {"leaf count changed",
         [](const std::string& p) {
             std::string bytes = FileBytes(p);
             uint32_t leaf =
                 ctp::Get32(reinterpret_cast<const uint8_t*>(bytes.data()) + RootPage(p) * 4096 + 16);
             Patch(p, leaf * 4096L + 2, std::string("\x01\x00", 2));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = NewPath("damage");
        ctp::IndexOptions options;
        options.keyLength = 9;
        std::unique_ptr<KeyFile> index;
        ASSERT_EQ(KeyFile::Create(path, options, index), CTP_OK);
        Fill(*index, 600);
        index.reset();
        c.damage(path);
        EXPECT_EQ(ReadWholeStatus(path), CTP_DAMAGED_FILE);
    }
}

// Files whose checksums hold but whose structure is wrong: pages shared or out of range, keys
// out of order or outside their separators, counts that disagree.
class ConsistentChecksums {
  public:
    explicit ConsistentChecksums(const std::string& path) : path_(path) {
        std::ifstream in(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        slot_ = NewestSlotOffset(bytes_);
    }
    uint8_t* At(size_t offset) { return reinterpret_cast<uint8_t*>(bytes_.data()) + offset; }
    uint8_t* Page(uint32_t page) { return At(static_cast<size_t>(page) * 4096); }
    uint8_t* Slot() { return At(slot_); }
    uint32_t Root() { return ctp::Get32(Slot() + 8); }
    // Child `i` of a branch page of 9-byte keys.
    uint8_t* Child(uint32_t page, int i) { return Page(page) + 16 + i * 17; }
    uint8_t* LeafEntry(uint32_t page, int i) { return Page(page) + 16 + i * 13; }
    void Save() {
        for (uint32_t page = 1; page * 4096 < bytes_.size(); ++page) {
            uint8_t* p = Page(page);
            uint16_t count = ctp::Get16(p + 2);
            size_t used = 16 + static_cast<size_t>(count) * (p[0] == 1 ? 13 : 17);
            if ((p[0] != 1 && p[0] != 2) || used > 4096) continue;
            ctp::Put32(p + 8, ctp::Crc32c(p + 12, used - 12, ctp::Crc32c(p, 8)));
        }
        size_t slotBytes = 32 + 4 * static_cast<size_t>(ctp::Get32(Slot() + 28));
        ctp::Put32(Slot() + slotBytes, ctp::Crc32c(Slot(), slotBytes));
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
    }

  private:
    std::string path_;
    std::string bytes_;
    size_t slot_;
};

TEST(KeyFileDamage, InconsistentTreesWithValidChecksumsAreRefused) {
    struct Case {
        const char* what;
        void (*damage)(ConsistentChecksums&);
    };
    const Case cases[] = {
        {"unchanged", [](ConsistentChecksums&) {}},
        {"child is its own parent",
         [](ConsistentChecksums& f) { ctp::Put32(f.Child(f.Root(), 1), f.Root()); }},
        {"child past the end", [](ConsistentChecksums& f) { ctp::Put32(f.Child(f.Root(), 1), 9999); }},
        {"child used twice",
         [](ConsistentChecksums& f) { ctp::Put32(f.Child(f.Root(), 0), ctp::Get32(f.Child(f.Root(), 1))); }},
        {"keys out of order",
         [](ConsistentChecksums& f) {
             uint32_t leaf = ctp::Get32(f.Child(f.Root(), 0));
             std::swap_ranges(f.LeafEntry(leaf, 0), f.LeafEntry(leaf, 1), f.LeafEntry(leaf, 1));
         }},
        {"position 0",
         [](ConsistentChecksums& f) { ctp::Put32(f.LeafEntry(ctp::Get32(f.Child(f.Root(), 0)), 0) + 9, 0); }},
        {"separator above its child's keys",
         [](ConsistentChecksums& f) { f.Child(f.Root(), 1)[4 + 8] = '9'; }},
        {"empty leaf",
         [](ConsistentChecksums& f) { ctp::Put16(f.Page(ctp::Get32(f.Child(f.Root(), 0))) + 2, 0); }},
        {"height", [](ConsistentChecksums& f) { ctp::Put32(f.Slot() + 12, 3); }},
        {"root past the pages", [](ConsistentChecksums& f) { ctp::Put32(f.Slot() + 20, f.Root()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = NewPath("inconsistent");
        ctp::IndexOptions options;
        options.keyLength = 9;
        std::unique_ptr<KeyFile> index;
        ASSERT_EQ(KeyFile::Create(path, options, index), CTP_OK);
        Fill(*index, 600); // a branch over three leaves
        index.reset();
        ConsistentChecksums file(path);
        ASSERT_EQ(file.Page(file.Root())[0], 2);
        c.damage(file);
        file.Save();
        EXPECT_EQ(ReadWholeStatus(path), std::string(c.what) == "unchanged" ? CTP_OK : CTP_DAMAGED_FILE);
    }
}

// A closed index of 9-byte keys holding `count` keys in order: a branch over leaves.
Model FilledFile(const std::string& path, int count) {
    ctp::IndexOptions options;
    options.keyLength = 9;
    std::unique_ptr<KeyFile> index;
    EXPECT_EQ(KeyFile::Create(path, options, index), CTP_OK);
    return index ? Fill(*index, count) : Model{};
}

// The entry count is the commit's: the tree is not walked to count it when the file opens.
TEST(KeyFileDamage, CountIsTakenFromTheCommit) {
    const std::string path = NewPath("count");
    Model model = FilledFile(path, 600);
    ConsistentChecksums file(path);
    ctp::Put32(file.Slot() + 16, ctp::Get32(file.Slot() + 16) + 1);
    file.Save();
    auto reopened = Reopen(path, false);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->Count(), 601u);
    EXPECT_EQ(Forward(*reopened), std::vector<Entry>(model.begin(), model.end()));
}

// Pages are checked as they are met, not when the file opens: a damaged leaf leaves the rest of
// the index readable, and every search or change that reaches it is refused.
TEST(KeyFileDamage, DamagedPageMetLaterIsRefused) {
    const std::string path = NewPath("later");
    FilledFile(path, 600);
    ConsistentChecksums file(path);
    const uint32_t leaves = ctp::Get16(file.Page(file.Root()) + 2);
    const uint32_t last = ctp::Get32(file.Child(file.Root(), static_cast<int>(leaves) - 1));
    const Entry late{std::string(reinterpret_cast<const char*>(file.LeafEntry(last, 0)), 9),
                     ctp::Get32(file.LeafEntry(last, 0) + 9)};
    Patch(path, last * 4096L + 16 + 13 * 5, "?"); // a key of the last leaf; its checksum fails

    auto damaged = Reopen(path);
    ASSERT_TRUE(damaged);
    EXPECT_EQ(damaged->Count(), 600u);
    Found f;
    const std::string first = KeyNumber(1, 9);
    ASSERT_TRUE(damaged->AtLeast(Bytes(first), 0, f));
    EXPECT_EQ(Take(*damaged, f), (Entry{first, 1}));
    EXPECT_TRUE(damaged->First(f));
    EXPECT_EQ(damaged->Remove(Bytes(first), 1), CTP_OK);
    // Every way into the last leaf.
    EXPECT_FALSE(damaged->AtLeast(Bytes(late.first), 0, f));
    EXPECT_EQ(damaged->SearchStatus(), CTP_DAMAGED_FILE);
    EXPECT_FALSE(damaged->Last(f));
    EXPECT_EQ(damaged->SearchStatus(), CTP_DAMAGED_FILE);
    EXPECT_EQ(damaged->Add(Bytes(KeyNumber(999, 9)), 999), CTP_DAMAGED_FILE);
    EXPECT_EQ(damaged->Remove(Bytes(late.first), late.second), CTP_DAMAGED_FILE);
    // Still refused after the change that went elsewhere, and by a fresh open.
    EXPECT_FALSE(damaged->AtLeast(Bytes(late.first), 0, f));
    EXPECT_EQ(damaged->SearchStatus(), CTP_DAMAGED_FILE);
    EXPECT_EQ(damaged->Count(), 599u);
    damaged.reset();
    EXPECT_EQ(ReadWholeStatus(path), CTP_DAMAGED_FILE);
}

// Random bytes changed anywhere: the file is refused (when it opens or when the walk meets the
// damage) or, when only unused bytes (or a commit slot) changed, reads back whole; it never
// crashes the reader.
TEST(KeyFileDamage, RandomlyChangedBytesNeverCrash) {
    const std::string path = NewPath("flips");
    ctp::IndexOptions options;
    options.keyLength = 9;
    std::unique_ptr<KeyFile> index;
    ASSERT_EQ(KeyFile::Create(path, options, index), CTP_OK);
    Model model = Fill(*index, 700);
    Model previous = model;
    previous.erase(std::prev(previous.end()));
    index.reset();
    std::ifstream in(path, std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::mt19937 rng(77);
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        std::string bytes = original;
        for (int flips = 1 + static_cast<int>(rng() % 4); flips > 0; --flips)
            bytes[rng() % bytes.size()] ^= static_cast<char>(1 + rng() % 255);
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        int16_t status = ReadWholeStatus(path);
        if (status != CTP_OK) {
            EXPECT_EQ(status, CTP_DAMAGED_FILE);
            ++refused;
            continue;
        }
        // A changed newest commit slot leaves the state before the last add.
        index = Reopen(path, false);
        ASSERT_TRUE(index);
        ExpectSame(*index, index->Count() == model.size() ? model : previous);
        index.reset();
    }
    EXPECT_GT(refused, 100);
}

// A commit slot torn by a crash is ignored: the file opens in the state before that change.
TEST(KeyFileDamage, TornNewestSlotFallsBackToPreviousState) {
    const std::string path = NewPath("torn");
    ctp::IndexOptions options;
    options.keyLength = 9;
    std::unique_ptr<KeyFile> index;
    ASSERT_EQ(KeyFile::Create(path, options, index), CTP_OK);
    Model model = Fill(*index, 300);
    Model before = model;
    before.erase(Entry{"key000300", 300});
    index.reset();
    // 300 adds after the creating commit (generation 1): the newest is generation 301, odd.
    Patch(path, 2048 + 4, "torn");
    auto reopened = Reopen(path);
    ASSERT_TRUE(reopened);
    ExpectSame(*reopened, before);
}

} // namespace
