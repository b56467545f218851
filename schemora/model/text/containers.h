// Small containers of the model: BlockStack, a stack of words in chained blocks, and
// BTreeIndex, an ordered map from keys to values with nodes of 200 entries whose nodes are
// linked on their level for iteration.
//
// Words, keys and values are 32-bit in the stored design but may carry addresses (nodes,
// definitions, texts), so they are pointer-sized here.
#pragma once

#include <cstdint>

using Word = uintptr_t;

class BlockStack {
  public:
    // Words per block, at least 10: word 0 links to the previous block, the rest hold data.
    explicit BlockStack(uint16_t blockWords);
    ~BlockStack();
    BlockStack(const BlockStack&) = delete;
    BlockStack& operator=(const BlockStack&) = delete;

    // False when a new block cannot be allocated (the stack is unchanged).
    bool Push(Word word);
    // The top word; false (and nothing popped) when the stack is empty.
    bool Pop(Word* word);
    bool Empty() const { return current_ == nullptr; }
    void Clear();
    // Blocks currently allocated.
    unsigned Blocks() const;

  private:
    uint16_t blockWords_;
    Word* current_ = nullptr;   // the top word
    Word* firstSlot_ = nullptr; // first data slot of the current block
    Word* lastSlot_ = nullptr;  // last data slot of the current block
};

class BTreeIndex {
  public:
    static constexpr int kNodeEntries = 200;

    // Key kinds.
    enum : int32_t {
        kSigned = 2, // signed 32-bit integers
        kText8 = 3,  // terminated 8-bit texts, unsigned bytes
        kText16 = 4, // terminated 16-bit unit texts
        // any other: unsigned numbers (addresses)
    };

    struct Node;
    struct Position {
        Node* node = nullptr;
        int index = 0;
        explicit operator bool() const { return node != nullptr; }
        bool operator==(const Position&) const = default;
    };

    explicit BTreeIndex(int32_t keyKind);
    virtual ~BTreeIndex();
    BTreeIndex(const BTreeIndex&) = delete;
    BTreeIndex& operator=(const BTreeIndex&) = delete;

    // 1, 0 or -1 by the key kind.
    virtual int Compare(Word a, Word b) const;

    void Clear();
    // Duplicates are allowed: flags >= 0 puts a new key after equal keys, < 0 before them.
    // An empty position when a node cannot be allocated.
    Position Insert(Word key, Word value, int flags);
    // Bit 1: the last entry not greater than the key (else the first greater one).
    // Bit 2: empty unless that entry's key equals the key. Find(key, 3) is the exact lookup.
    Position Find(Word key, int flags) const;
    // Removes the entry; gives the following entry (direction -1: the preceding one).
    Position Erase(Position position, int direction);
    // The leaf position for the key: the first entry greater than it (with flags < 0, the first
    // not smaller).
    Position Locate(int flags, Word key) const;

    Position First() const;
    Position Next(Position position) const;
    Position Previous(Position position) const;
    Word Key(Position position) const;
    Word Value(Position position) const;
    void SetValue(Position position, Word value);
    bool Empty() const { return root_ == nullptr; }
    Node* Root() const { return root_; }

    // Read-only view of a node, for walking the tree's shape.
    static int Count(const Node* node);
    static bool IsLeaf(const Node* node);
    static Node* Child(const Node* node, int index);

  private:
    Node* NewNode(bool leaf);
    void FreeTree(Node* node);
    Position InsertAt(Node* node, int index, Word key, Word value);
    bool Split(Node* node);
    void PassFirstKeyUp(Node* node);
    Position RemoveAt(Node* node, int index);
    void Absorb(Node* left, Node* right);
    void Renumber(Node* node, int from);

    int32_t keyKind_;
    Node* root_ = nullptr;
};
