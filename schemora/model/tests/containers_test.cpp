// PtrSet, PtrMap, BlockStack and BTreeIndex: a set's and a map's probe runs, blocks, splits, find
// flags, duplicates, erasing, key kinds, and seeded random runs against the standard containers.
#include "text/containers.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

// Checks four containers by fixed cases with known answers and by long random runs compared with
// standard containers. The random tests apply the same operation to both sides and compare the
// results at once; the set and map runs also compare full contents at intervals. The tree tests
// use a shared walker that checks node counts and separators and returns the number of entries, so
// structure and content are tested together.
TEST(BlockStack, BlocksComeAndGo) {
    BlockStack stack(5); // raised to 10 words: 9 data words per block
    for (Word w = 1; w <= 9; ++w)
        ASSERT_TRUE(stack.Push(w));
    EXPECT_EQ(stack.Blocks(), 1u);
    ASSERT_TRUE(stack.Push(10));
    EXPECT_EQ(stack.Blocks(), 2u);
    Word w = 0;
    ASSERT_TRUE(stack.Pop(&w));
    EXPECT_EQ(w, 10u);
    EXPECT_EQ(stack.Blocks(), 1u) << "the second block goes with its last word";
    for (Word expected = 9; expected >= 1; --expected) {
        ASSERT_TRUE(stack.Pop(&w));
        EXPECT_EQ(w, expected);
    }
    EXPECT_TRUE(stack.Empty());
    EXPECT_EQ(stack.Blocks(), 0u);
}

TEST(BlockStack, PoppingAnEmptyStackIsRefused) {
    BlockStack stack(20);
    // A marker value: a refused Pop must leave its target untouched.
    Word w = 77;
    EXPECT_FALSE(stack.Pop(&w));
    EXPECT_EQ(w, 77u);
    stack.Push(1);
    stack.Pop(&w);
    EXPECT_FALSE(stack.Pop(&w));
    for (Word i = 0; i < 100; ++i)
        stack.Push(i);
    // Five blocks hold 95 of the 100 words, and the sixth holds the last 5.
    EXPECT_EQ(stack.Blocks(), 6u); // 19 words per block
    stack.Clear();
    EXPECT_TRUE(stack.Empty());
    EXPECT_FALSE(stack.Pop(&w));
}

// Neighbouring addresses crowd into runs of slots; erasing from the middle of a run must leave
// every later member of it findable.
TEST(PtrSet, SeededRandomAgainstASet) {
    // Only the addresses matter. The vector must not grow during the test, since that would move
    // the elements used as keys.
    std::vector<int> pool(3000);
    PtrSet<int> set;
    std::set<const int*> expected;
    std::mt19937 random(7);
    for (int step = 0; step < 40000; ++step) {
        const int* item = &pool[random() % pool.size()];
        // One step in three erases, so the set settles near two thirds of the pool, about 2,000
        // members, and both calls often meet present and absent items.
        if (random() % 3 == 0)
            EXPECT_EQ(set.Erase(item), expected.erase(item) == 1);
        else
            EXPECT_EQ(set.Insert(item), expected.insert(item).second);
        // The full sweep looks up all 3,000 addresses, so it runs on every thousandth step only.
        if (step % 1000 == 0)
            for (const int& p : pool)
                ASSERT_EQ(set.Contains(&p), expected.count(&p) == 1) << "step " << step;
    }
    EXPECT_EQ(set.Size(), expected.size());
    // Null is refused as a member and is never found.
    EXPECT_FALSE(set.Insert(nullptr));
    EXPECT_FALSE(set.Contains(nullptr));
    set.Clear();
    EXPECT_EQ(set.Size(), 0u);
    EXPECT_FALSE(set.Contains(&pool[0]));
    EXPECT_FALSE(set.Erase(&pool[0]));
}

TEST(PtrMap, SeededRandomAgainstAMap) {
    std::vector<int> pool(3000);
    PtrMap<int, uint64_t> map;
    std::map<const int*, uint64_t> expected;
    std::mt19937 random(11);
    // The step doubles as the stored value, so each insert offers a different one and a wrongly
    // replaced value shows up in the sweep.
    for (uint64_t step = 0; step < 40000; ++step) {
        const int* item = &pool[random() % pool.size()];
        if (random() % 3 == 0) {
            EXPECT_EQ(map.Erase(item), expected.erase(item) == 1);
        } else {
            // A second insert keeps the first value.
            EXPECT_EQ(map.Insert(item, step), expected.emplace(item, step).second);
        }
        if (step % 1000 == 0)
            for (const int& p : pool) {
                auto it = expected.find(&p);
                // Lookup gives a pointer to the value, or null for an absent key, so a stored 0
                // from the first step is still told apart from a missing entry.
                const uint64_t* value = map.Lookup(&p);
                ASSERT_EQ(value != nullptr, it != expected.end()) << "step " << step;
                if (value) ASSERT_EQ(*value, it->second) << "step " << step;
            }
    }
    EXPECT_EQ(map.Size(), expected.size());
    EXPECT_FALSE(map.Insert(nullptr, 1));
    EXPECT_FALSE(map.Contains(nullptr));
    map.Clear();
    EXPECT_EQ(map.Size(), 0u);
    EXPECT_FALSE(map.Contains(&pool[0]));
    EXPECT_FALSE(map.Erase(&pool[0]));
}

// Checks links, counts, separators and parents of the whole tree; gives the number of entries.
size_t CheckTree(const BTreeIndex& tree) {
    using Node = BTreeIndex::Node;
    // Visits the tree level by level from the root. An empty tree has no root and gives 0 entries.
    std::vector<Node*> level;
    if (tree.Root()) level.push_back(tree.Root());
    size_t entries = 0;
    while (!level.empty()) {
        std::vector<Node*> below;
        for (Node* node : level) {
            EXPECT_GT(BTreeIndex::Count(node), 0);
            EXPECT_LE(BTreeIndex::Count(node), BTreeIndex::kNodeEntries);
            if (BTreeIndex::IsLeaf(node)) {
                entries += BTreeIndex::Count(node);
                continue;
            }
            for (int i = 0; i < BTreeIndex::Count(node); ++i) {
                Node* child = BTreeIndex::Child(node, i);
                // A branch entry repeats the first key below it, so an insert or erase at the
                // front of a child must also update its parent.
                EXPECT_EQ(tree.Key({node, i}), tree.Key({child, 0})) << "separator is the child's first key";
                below.push_back(child);
            }
        }
        level = below;
    }
    return entries;
}

TEST(BTreeIndex, TwoHundredAndOneAscendingKeysSplitTheRootOnce) {
    BTreeIndex tree(BTreeIndex::kSigned);
    for (Word k = 1; k <= 201; ++k)
        ASSERT_TRUE(tree.Insert(k, k * 10, 0));
    BTreeIndex::Node* root = tree.Root();
    ASSERT_FALSE(BTreeIndex::IsLeaf(root));
    // The 201st key causes the split: the lower 100 stay in the left leaf, and the right leaf has
    // the other 100 and the new key.
    ASSERT_EQ(BTreeIndex::Count(root), 2);
    EXPECT_EQ(BTreeIndex::Count(BTreeIndex::Child(root, 0)), 100);
    EXPECT_EQ(BTreeIndex::Count(BTreeIndex::Child(root, 1)), 101);
    EXPECT_EQ(CheckTree(tree), 201u);
    Word expected = 1;
    for (auto p = tree.First(); p; p = tree.Next(p), ++expected)
        EXPECT_EQ(tree.Value(p), expected * 10);
    // Starts at 1 and is raised once per entry, so 202 means that 201 were visited.
    EXPECT_EQ(expected, 202u);
}

TEST(BTreeIndex, FindFlags) {
    BTreeIndex tree(BTreeIndex::kSigned);
    tree.Insert(10, 1, 0);
    tree.Insert(20, 2, 0);
    tree.Insert(20, 3, 0); // after the equal key
    tree.Insert(30, 4, 0);
    tree.Insert(20, 5, -1); // before the equal keys
    // The tree holds keys 10, 20, 20, 20, 30 with values 1, 5, 2, 3, 4. An exact find of 20 lands
    // on the last equal key, value 3; the last key not greater than 25 is that same entry; the
    // first key greater than 20 is 30, value 4. No stored value is 0, so 0 can mark an empty
    // position.
    struct Case {
        int32_t key;
        int flags;
        Word value; // 0: empty position
    } cases[] = {
        {20, 3, 3}, {25, 3, 0}, {5, 3, 0},  {30, 3, 4}, // exact
        {25, 1, 3}, {5, 1, 0},  {35, 1, 4},             // last not greater
        {5, 0, 1},  {20, 0, 4}, {35, 0, 0},             // first greater
        {20, 2, 0},                                     // a first greater key never equals
    };
    for (const Case& c : cases) {
        auto p = tree.Find(static_cast<Word>(c.key), c.flags);
        EXPECT_EQ(tree.Value(p), c.value) << c.key << " flags " << c.flags;
        EXPECT_EQ(static_cast<bool>(p), c.value != 0) << c.key << " flags " << c.flags;
    }
    std::vector<Word> order;
    for (auto p = tree.First(); p; p = tree.Next(p))
        order.push_back(tree.Value(p));
    EXPECT_EQ(order, (std::vector<Word>{1, 5, 2, 3, 4}));
}

TEST(BTreeIndex, ErasingEverythingLeavesAnEmptyTree) {
    BTreeIndex tree(BTreeIndex::kSigned);
    for (Word k = 0; k < 1000; ++k)
        tree.Insert(k, k, 0);
    EXPECT_EQ(CheckTree(tree), 1000u);
    // Erase from the front: each call gives the following entry.
    auto p = tree.First();
    for (Word k = 0; k < 1000; ++k) {
        // The position returned by the previous Erase is used directly, which shows that it stays
        // usable after nodes have shrunk or gone.
        ASSERT_EQ(tree.Key(p), k);
        p = tree.Erase(p, 0);
    }
    EXPECT_FALSE(p);
    EXPECT_TRUE(tree.Empty());
    EXPECT_FALSE(tree.Find(5, 3));
    // A tree emptied by erasing must accept new keys. This 42 stays in place, so the next loop
    // creates a duplicate of it.
    ASSERT_TRUE(tree.Insert(42, 1, 0));
    EXPECT_EQ(tree.Value(tree.Find(42, 3)), 1u);

    // Erase from the back, asking for the preceding entry.
    for (Word k = 0; k < 500; ++k)
        tree.Insert(k, k, 0);
    p = tree.Find(42, 3);
    p = tree.Erase(p, 0); // the later of the two 42s: nothing follows
    // The exact find took the newer 42, inserted after its equal, so the older one remains and 43
    // comes next. That leaves 500 entries with keys 0 to 499.
    EXPECT_EQ(tree.Key(p), 43u);
    p = tree.Find(499, 3);
    for (Word k = 499;; --k) {
        p = tree.Erase(p, -1);
        // Once key k is erased, keys 0 to k - 1 remain, which is k entries: 499 after the first
        // round and 0 after the last.
        EXPECT_EQ(CheckTree(tree), k);
        // Leaves before k - 1 is formed for k = 0, where no preceding entry exists.
        if (k == 0) break;
        ASSERT_EQ(tree.Key(p), k - 1);
    }
    EXPECT_FALSE(p);
    EXPECT_TRUE(tree.Empty());
}

TEST(BTreeIndex, KeyKinds) {
    BTreeIndex texts16(BTreeIndex::kText16);
    // The two empty texts are separate arrays, so their equality below must come from content.
    const uint16_t ab[] = {'a', 'b', 0}, abc[] = {'a', 'b', 'c', 0}, b[] = {'b', 0}, e1[] = {0}, e2[] = {0};
    // A text key is passed as the address of its units, so the arrays must live as long as the
    // tree may compare them.
    auto K = [](const void* p) { return reinterpret_cast<Word>(p); };
    EXPECT_LT(texts16.Compare(K(ab), K(abc)), 0);
    EXPECT_LT(texts16.Compare(K(abc), K(b)), 0);
    EXPECT_EQ(texts16.Compare(K(e1), K(e2)), 0);
    const uint16_t high[] = {0xE9, 0}, highest[] = {0xFFFF, 0};
    // Read as signed 16-bit numbers, 0xFFFF would be -1 and would sort before 0xE9.
    EXPECT_LT(texts16.Compare(K(high), K(highest)), 0) << "units compare unsigned";

    BTreeIndex texts8(BTreeIndex::kText8);
    EXPECT_LT(texts8.Compare(K("ab"), K("abc")), 0);
    EXPECT_GT(texts8.Compare(K("\xe9"), K("z")), 0) << "bytes compare unsigned";
    EXPECT_EQ(texts8.Compare(K(""), K("")), 0);

    BTreeIndex numbers(BTreeIndex::kSigned);
    EXPECT_LT(numbers.Compare(static_cast<Word>(-5), 3), 0);
    BTreeIndex addresses(0);
    // With kind 0 the same word for -5 is compared unsigned, as a very large number, so the result
    // is the reverse of the signed case above.
    EXPECT_GT(addresses.Compare(static_cast<Word>(-5), 3), 0);

    // Text keys find by content, not by address.
    texts16.Insert(K(abc), 1, 0);
    texts16.Insert(K(ab), 2, 0);
    const uint16_t probe[] = {'a', 'b', 0};
    EXPECT_EQ(texts16.Value(texts16.Find(K(probe), 3)), 2u);
}

TEST(BTreeIndex, SeededRandomAgainstAMultimap) {
    std::mt19937 random(1234);
    BTreeIndex tree(BTreeIndex::kSigned);
    std::multimap<int32_t, Word> reference;
    Word nextValue = 1;
    for (int step = 0; step < 20000; ++step) {
        // Keys run from -1500 to 1499, few enough for 20,000 steps to create many duplicates and
        // to cover negative order.
        int32_t key = static_cast<int32_t>(random() % 3000) - 1500;
        if (random() % 3 != 0 || reference.empty()) {
            bool before = random() % 4 == 0;
            ASSERT_TRUE(tree.Insert(static_cast<Word>(key), nextValue, before ? -1 : 0));
            // A hint at the lower bound places the new entry before its equals, as -1 does in the
            // tree; plain emplace places it after them, as 0 does.
            if (before)
                reference.emplace_hint(reference.lower_bound(key), key, nextValue++);
            else
                reference.emplace(key, nextValue++); // after equal keys
            continue;
        }
        auto p = tree.Find(static_cast<Word>(key), 3);
        auto range = reference.equal_range(key);
        ASSERT_EQ(static_cast<bool>(p), range.first != range.second) << key;
        if (!p) continue;
        // The exact find gives the last of the equal keys, so its partner is the entry just before
        // the end of the equal range.
        ASSERT_EQ(tree.Value(p), std::prev(range.second)->second);
        auto following = tree.Erase(p, 0);
        auto next = reference.erase(std::prev(range.second));
        // Both erases return the entry that follows, so an empty tree position must coincide with
        // the end of the multimap.
        if (next == reference.end())
            ASSERT_FALSE(following);
        else
            ASSERT_EQ(tree.Value(following), next->second);
    }
    EXPECT_EQ(CheckTree(tree), reference.size());
    auto p = tree.First();
    // Walks both in step. Values are unique, so this also proves the order among equal keys, and
    // the final check shows that the tree has no extra entries.
    for (const auto& [key, value] : reference) {
        ASSERT_TRUE(p);
        EXPECT_EQ(static_cast<int32_t>(tree.Key(p)), key);
        EXPECT_EQ(tree.Value(p), value);
        p = tree.Next(p);
    }
    EXPECT_FALSE(p);
}

} // namespace
