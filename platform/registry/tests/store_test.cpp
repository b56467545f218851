// The store file reader against damaged input: every cut, every flipped byte, and crafted
// counts and names must be refused with a reason, never crash or read past the bytes.
#include "../registry-private.h"

#include <gtest/gtest.h>

using namespace standin::reg;

namespace {

// Each call builds a fresh tree, so a test can alter its own copy. It holds four keys (the root,
// two below it and one nested deeper), and the crafted key count further down depends on that
// number.
std::unique_ptr<Key> SampleTree() {
    auto root = std::make_unique<Key>();
    // The explicit length of 4 keeps the terminator in the data. A plain literal would stop after
    // "top", and a REG_SZ without its terminator is refused.
    root->values.push_back(Value{"", REG_SZ, std::string("top\0", 4)});
    auto a = std::make_unique<Key>();
    a->name = "Software";
    a->className = "cls";
    a->lastWrite = 0x01D0000012345678ull;
    a->values.push_back(Value{"Count", REG_DWORD, std::string("\x07\0\0\0", 4)});
    a->values.push_back(Value{"Blob", REG_BINARY, std::string("\0\1\2", 3)});
    auto b = std::make_unique<Key>();
    b->name = "Zelta";
    a->subkeys.push_back(std::move(b));
    root->subkeys.push_back(std::move(a));
    auto c = std::make_unique<Key>();
    c->name = "HARDWARE";
    root->subkeys.push_back(std::move(c));
    return root;
}

// Overwrites four bytes in place, lowest byte first, so 2 at offset 8 becomes 02 00 00 00. The
// caller must keep at + 3 inside the string.
void PutU32At(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

TEST(RegistryStore, EncodesAndDecodesTheSameTree) {
    std::string bytes = EncodeStore(*SampleTree());
    std::string why;
    auto back = DecodeStore(bytes, why);
    ASSERT_NE(back, nullptr) << why;
    // Comparing the encoded bytes also covers what the field checks below leave out, such as the
    // HARDWARE key.
    EXPECT_EQ(EncodeStore(*back), bytes);
    ASSERT_EQ(back->subkeys.size(), 2u);
    EXPECT_EQ(back->subkeys[0]->name, "Software");
    EXPECT_EQ(back->subkeys[0]->className, "cls");
    EXPECT_EQ(back->subkeys[0]->lastWrite, 0x01D0000012345678ull);
    EXPECT_EQ(back->subkeys[0]->values[1].data, std::string("\0\1\2", 3));
    EXPECT_EQ(back->subkeys[0]->subkeys[0]->name, "Zelta");
}

TEST(RegistryStore, EveryCutAndEveryFlippedByteIsCaughtOrHarmless) {
    const std::string bytes = EncodeStore(*SampleTree());
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::string why;
        EXPECT_EQ(DecodeStore(bytes.substr(0, n), why), nullptr) << "cut at " << n;
        EXPECT_FALSE(why.empty());
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The masks flip the lowest bit, the top bit and all eight bits. None is zero, so the
        // damaged copy always differs from the original.
        for (unsigned char flip : {0x01, 0x80, 0xFF}) {
            std::string damaged = bytes;
            damaged[i] = static_cast<char>(damaged[i] ^ flip);
            std::string why;
            auto tree = DecodeStore(damaged, why); // must not crash; a name or data byte may pass
            if (tree) {
                // A flip may be accepted only if the tree carries it: a byte that the reader
                // ignored or normalised would encode back differently and fail here.
                EXPECT_EQ(EncodeStore(*tree), damaged) << "byte " << i;
            }
        }
    }
}

TEST(RegistryStore, CraftedFieldsAreRefused) {
    const std::string good = EncodeStore(*SampleTree());
    // Offsets in the sample: magic 8, version 4, key count 4, then the root record.
    const size_t rootValueCount = 8 + 4 + 4 + 2 + 2 + 8;
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"wrong magic", "ZRGSTORX" + good.substr(8)},
        {"unknown version",
         [&] {
             std::string s = good;
             PutU32At(s, 8, 2);
             return s;
         }()},
        {"key count off by one",
         [&] {
             std::string s = good;
             // The sample has four keys, so 3 is one too few.
             PutU32At(s, 12, 3);
             return s;
         }()},
        {"huge value count",
         [&] {
             std::string s = good;
             // The offset is 8 + 4 + 4 + 2 + 2 + 8 = 28. The root has a single value, so this
             // count promises far more than the remaining bytes can hold.
             PutU32At(s, rootValueCount, 0xFFFFFFFFu);
             return s;
         }()},
        {"trailing bytes", good + "x"},
        {"empty file", ""},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(DecodeStore(c.bytes, why), nullptr) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }

    auto dup = SampleTree();
    dup->subkeys[1]->name = "software"; // same name as the first, by case
    std::string why;
    EXPECT_EQ(DecodeStore(EncodeStore(*dup), why), nullptr);
    EXPECT_EQ(why, "duplicate key name");

    auto slash = SampleTree();
    slash->subkeys[1]->name = "a\\b";
    EXPECT_EQ(DecodeStore(EncodeStore(*slash), why), nullptr);

    // Values whose data does not have the length their type needs.
    struct BadValue {
        DWORD type;
        std::string data;
    } badValues[] = {
        {REG_SZ, "no terminator"}, {REG_EXPAND_SZ, ""},  {REG_MULTI_SZ, std::string("a\0b", 3)},
        {REG_DWORD, "\x01"},       {REG_DWORD, "12345"}, {REG_DWORD_BIG_ENDIAN, "123"},
    };
    for (const BadValue& bad : badValues) {
        auto tree = SampleTree();
        // The bad value joins two good ones under a name of its own, so its data is the only thing
        // wrong with the tree.
        tree->subkeys[0]->values.push_back(Value{"Bad", bad.type, bad.data});
        EXPECT_EQ(DecodeStore(EncodeStore(*tree), why), nullptr) << bad.type << " " << bad.data;
        EXPECT_EQ(why, "value data does not fit its type");
    }

    auto deep = std::make_unique<Key>();
    Key* k = deep.get();
    // Runs kMaxDepth + 1 times, which puts the last key that many levels below the root.
    for (size_t i = 0; i <= kMaxDepth; ++i) {
        auto sub = std::make_unique<Key>();
        sub->name = "k";
        // The raw pointer is taken before the move empties sub. The key itself stays where it is
        // on the heap, so the pointer remains good for the next round.
        Key* next = sub.get();
        k->subkeys.push_back(std::move(sub));
        k = next;
    }
    EXPECT_EQ(DecodeStore(EncodeStore(*deep), why), nullptr);
    EXPECT_EQ(why, "keys nested too deep");
}

} // namespace
