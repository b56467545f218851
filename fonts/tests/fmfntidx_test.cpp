/*
 * Builds a small font index file in memory, writes it to a temporary folder and checks that the
 * index reader finds entries by name, weight class and style. The builder places each entry with
 * the same name normalising and hashing that the font mapping code exports, so writer and reader
 * must agree on both. The same bytes, damaged one at a time, then serve to check that a bad header
 * is refused on opening.
 */
#include "fontmap.h"
#include "fonts_test.h"

#include "suite_test.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Entry {
    std::string name;
    int16_t weightClass, style;
    uint8_t digit;
};

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// An index file of `slots` slots with 128-byte buckets, each entry in its name's slot.
std::vector<uint8_t> IndexFile(int slots, const std::vector<Entry>& entries) {
    // The entries of one slot must fit in one bucket together with their names. Even if all four
    // entries of the test shared a slot, they would take 2 + 4 * 16 + 30 + 15 = 111 bytes.
    const int bucketSize = 128;
    std::vector<std::vector<Entry>> buckets(slots);
    for (const Entry& e : entries) {
        char key[64];
        FMNormalizeName(e.name.c_str(), key, sizeof key);
        // Entries of one name share a slot and keep the order they were given in, which decides
        // the answer when a lookup fits several.
        buckets[FMNameHash(key) % slots].push_back(e);
    }
    std::vector<uint8_t> b(20 + 4 * slots, 0);
    Put16(b, 0, 0x6512);
    Put16(b, 2, 4);
    Put16(b, 6, 1);
    Put16(b, 8, bucketSize);
    Put16(b, 12, 20);
    Put16(b, 16, uint16_t(4 * slots));
    Put16(b, 18, uint16_t(slots));
    for (int s = 0; s < slots; s++) {
        if (buckets[s].empty()) continue;
        // The slot stores the bucket's offset divided by 4, so a bucket must start on a multiple
        // of 4. With 7 slots the first one lies at 20 + 28 = 48 and is stored as 12; an empty slot
        // keeps 0.
        while (b.size() % 4)
            b.push_back(0);
        size_t at = b.size();
        b[20 + 4 * s] = uint8_t((at / 4) & 0xFF);
        b[20 + 4 * s + 1] = uint8_t((at / 4) >> 8);
        b.resize(at + bucketSize, 0);
        Put16(b, at, uint16_t(buckets[s].size()));
        // Name offsets count from the start of the bucket and begin behind its 16-byte entries: at
        // 34 for two entries.
        size_t names = 2 + 16 * buckets[s].size();
        for (size_t i = 0; i < buckets[s].size(); i++) {
            const Entry& e = buckets[s][i];
            size_t entry = at + 2 + 16 * i;
            Put16(b, entry, uint16_t(names));
            Put16(b, entry + 2, uint16_t(e.weightClass));
            Put16(b, entry + 4, uint16_t(e.style));
            for (int k = 0; k < 10; k++)
                b[entry + 6 + k] = e.digit;
            std::memcpy(&b[at + names], e.name.c_str(), e.name.size() + 1);
            names += e.name.size() + 1;
        }
    }
    return b;
}

} // namespace

TEST_F(FontsTest, IndexFileFindsEntriesByKeyClassAndStyle) {
    std::string path = suite_test::MakeTempFolder("fmfntidx") + "/fonts.idx";
    std::vector<uint8_t> bytes = IndexFile(7, {{"Gill Sans", 5, 0, 2},
                                               {"Gill Sans", 8, 0, 3},
                                               {"Gill Sans", 8, 1, 4},
                                               {"Frutiger-Light", 4, 0, 5}});
    {
        // The inner block closes the stream, so all bytes are in the file before it is opened for
        // reading.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    FontIndexFile* index = FMIndexFileOpen(path.c_str());
    ASSERT_NE(index, nullptr);
    struct Case {
        const char* name;
        int weightClass, style;
        int found;
        uint8_t digit;
    } cases[] = {{"Gill Sans", 0, -1, 1, 2}, {"GILLSANS", 8, -1, 1, 3},      {"gill-sans", 8, 1, 1, 4},
                 {"Gill Sans", 9, -1, 0, 0}, {"frutiger light", 0, 0, 1, 5}, {"Futura", 0, -1, 0, 0}};
    // Class 0 and style -1 match anything, so the first case gets the first entry's digit, 2.
    // Case, spaces and hyphens in the name do not count. A miss leaves the zeroed buffer as it
    // was.
    for (const Case& c : cases) {
        uint8_t out[10] = {};
        EXPECT_EQ(FMIndexFileLookup(index, c.name, c.weightClass, c.style, out), c.found) << c.name;
        EXPECT_EQ(out[9], c.digit) << c.name;
    }
    FMIndexFileClose(index);

    // Each case changes one header byte in a fresh copy, so a refusal is due to that byte alone.
    // Offset 16, for example, turns the slot table's size from 28 into 3, which no longer fits 7
    // slots.
    struct Damage {
        size_t at;
        uint8_t value;
    } damages[] = {{0, 0}, {2, 5}, {8, 0}, {16, 3}, {14, 0x10}};
    for (const Damage& d : damages) {
        std::vector<uint8_t> copy = bytes;
        copy[d.at] = d.value;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(copy.data()), std::streamsize(copy.size()));
        out.close();
        EXPECT_EQ(FMIndexFileOpen(path.c_str()), nullptr) << d.at;
    }
    EXPECT_EQ(FMIndexFileOpen((path + ".none").c_str()), nullptr);
}
