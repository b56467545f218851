// Small containers of the model: PtrRing, a circular ring of pointers; ProbeTableErase, the
// removal shared by the open-addressed tables; PtrSet and PtrMap, addresses (with a value each)
// in one flat table; BlockStack, a stack of words in chained blocks; and BTreeIndex, an
// ordered map from keys to values with nodes of 200 entries whose nodes are linked on their level for
// iteration. DefList, which chains definitions through their own links, is in deflist.h beside the tree
// nodes.
//
// Words, keys and values are 32-bit in the stored design but may carry addresses (nodes,
// definitions, texts), so they are pointer-sized here.
#pragma once

#include "text/blockpool.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

using Word = uintptr_t;

// A circular doubly linked ring of pointers that it does not own. The head cell is embedded and
// holds no data, so iteration from Head()->next ends when it meets a null data pointer again; a
// ring therefore never holds a null pointer (Insert refuses one).
template <class T> class PtrRing {
  public:
    struct Cell {
        T* data;
        Cell* next;
        Cell* previous;

        // Cells are pooled like the objects they hold.
        static void* operator new(size_t bytes, const std::nothrow_t& tag) noexcept {
            return PooledObject::operator new(bytes, tag);
        }
        static void operator delete(void* block, size_t bytes) noexcept {
            PooledObject::operator delete(block, bytes);
        }
    };

    PtrRing() { head_.next = head_.previous = &head_; }
    ~PtrRing() { Clear(); }
    PtrRing(const PtrRing&) = delete;
    PtrRing& operator=(const PtrRing&) = delete;

    Cell* Head() { return &head_; }
    const Cell* Head() const { return &head_; }
    bool Empty() const { return head_.next == &head_; }
    Cell* FirstCell() const { return head_.next == &head_ ? nullptr : head_.next; }
    Cell* LastCell() const { return head_.previous == &head_ ? nullptr : head_.previous; }
    // The cell after `cell`, or null at the end.
    Cell* NextCell(const Cell* cell) const { return cell->next == &head_ ? nullptr : cell->next; }
    T* First() const { return head_.next->data; }

    // A new cell right after `after` (after the head, i.e. first, when none). Null when refused.
    Cell* Insert(T* data, Cell* after = nullptr) {
        if (!data) return nullptr;
        if (!after) after = &head_;
        auto* cell = new (std::nothrow) Cell{data, after->next, after};
        if (!cell) return nullptr;
        after->next->previous = cell;
        after->next = cell;
        return cell;
    }
    Cell* Append(T* data) { return Insert(data, head_.previous); }
    // The first cell holding `data`, or null.
    Cell* Find(const T* data) const {
        for (Cell* c = head_.next; c != &head_; c = c->next)
            if (c->data == data) return c;
        return nullptr;
    }
    // Unlinks and frees the cell (never the head); gives its data.
    T* RemoveCell(Cell* cell) {
        if (!cell || cell == &head_) return nullptr;
        cell->previous->next = cell->next;
        cell->next->previous = cell->previous;
        T* data = cell->data;
        delete cell;
        return data;
    }
    bool Remove(const T* data) { return RemoveCell(Find(data)) != nullptr; }
    // Frees every cell, not the data.
    void Clear() {
        while (!Empty())
            RemoveCell(head_.next);
    }
    size_t Count() const {
        size_t n = 0;
        for (const Cell* c = head_.next; c != &head_; c = c->next)
            ++n;
        return n;
    }
    // Deletes every pointed-to object and the cells (for rings that own what they hold).
    void DeleteAll() {
        while (!Empty())
            delete RemoveCell(head_.next);
    }

    // Iteration with a cursor kept by the caller: First sets it to the first cell, Next advances;
    // both give the data, null at the end.
    T* First(Cell*& cursor) const {
        cursor = head_.next;
        return cursor->data;
    }
    T* Next(Cell*& cursor) const {
        if (!cursor || cursor == &head_) return nullptr;
        cursor = cursor->next;
        return cursor->data;
    }

  private:
    Cell head_{nullptr, nullptr, nullptr};
};

// Empties slot `hole` of an open-addressed table with linear probing (a power of two slots),
// without markers left behind: every later member of the hole's probe run that may sit there
// moves back into it. `taken(slot)` tells a member from an empty slot, `home(slot)` gives a
// member's first slot; `none` is an empty slot.
template <class Slot, class Taken, class Home>
void ProbeTableErase(std::vector<Slot>& slots, size_t hole, Taken taken, Home home, const Slot& none) {
    const size_t mask = slots.size() - 1;
    for (size_t i = (hole + 1) & mask; taken(slots[i]); i = (i + 1) & mask) {
        if (((i - home(slots[i])) & mask) >= ((i - hole) & mask)) {
            slots[hole] = slots[i];
            hole = i;
        }
    }
    slots[hole] = none;
}

// The open-addressed table of addresses under PtrSet and PtrMap (linear probing, at most half
// full): no allocation per member, and a lookup compares addresses only, so a pointer to something
// already deleted may still be asked for. Null is never a member. A `Slot` holds the address as
// `item`, and whatever goes with it.
template <class T, class Slot> class PtrTable {
  public:
    // False when it was not there.
    bool Erase(const T* item) {
        if (!item || slots_.empty()) return false;
        size_t hole = Find(item);
        if (!slots_[hole].item) return false;
        ProbeTableErase(
            slots_, hole, [](const Slot& slot) { return slot.item != nullptr; },
            [this](const Slot& slot) { return Home(slot.item); }, Slot{});
        --count_;
        return true;
    }
    size_t Size() const { return count_; }
    void Clear() {
        slots_.clear();
        count_ = 0;
    }

  protected:
    // Files the slot; false when its address is there already (or null).
    bool Add(const Slot& slot) {
        if (!slot.item) return false;
        if ((count_ + 1) * 2 > slots_.size()) Rehash(slots_.empty() ? 16 : slots_.size() * 2);
        size_t i = Find(slot.item);
        if (slots_[i].item) return false;
        slots_[i] = slot;
        ++count_;
        return true;
    }
    // The item's slot, or null when it is not there.
    const Slot* SlotOf(const T* item) const {
        if (!item || slots_.empty()) return nullptr;
        const Slot& slot = slots_[Find(item)];
        return slot.item ? &slot : nullptr;
    }

  private:
    size_t Home(const T* item) const {
        uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(item)) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h >> 32) & (slots_.size() - 1);
    }
    // The item's slot, or the empty slot that ends its probe run.
    size_t Find(const T* item) const {
        size_t i = Home(item);
        while (slots_[i].item && slots_[i].item != item)
            i = (i + 1) & (slots_.size() - 1);
        return i;
    }
    void Rehash(size_t size) {
        std::vector<Slot> old(size);
        old.swap(slots_);
        for (const Slot& slot : old)
            if (slot.item) slots_[Find(slot.item)] = slot;
    }

    std::vector<Slot> slots_; // a power of two, or empty
    size_t count_ = 0;
};

template <class T> struct PtrSetSlot { const T* item = nullptr; };

// A set of addresses in one flat table.
template <class T> class PtrSet : public PtrTable<T, PtrSetSlot<T>> {
  public:
    // False when already there (or null).
    bool Insert(const T* item) { return this->Add({item}); }
    bool Contains(const T* item) const { return this->SlotOf(item) != nullptr; }
};

template <class T, class Value> struct PtrMapSlot {
    const T* item = nullptr;
    Value value{};
};

// A map from addresses to values in one flat table: the value lies beside its address, so that
// a lookup reads one slot and nothing else.
template <class T, class Value> class PtrMap : public PtrTable<T, PtrMapSlot<T, Value>> {
  public:
    // False when already there (or null); the value is then left as it was.
    bool Insert(const T* item, const Value& value) { return this->Add({item, value}); }
    // The item's value, or null when it is not there.
    const Value* Lookup(const T* item) const {
        const auto* slot = this->SlotOf(item);
        return slot ? &slot->value : nullptr;
    }
    bool Contains(const T* item) const { return this->SlotOf(item) != nullptr; }
};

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
    // The top word without popping it; 0 when the stack is empty.
    Word Top() const { return current_ ? *current_ : 0; }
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
