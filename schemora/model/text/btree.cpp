// BTreeIndex: insertion with splits, lookup with its find flags, removal with merges.
//
// Every node keeps its entries sorted; an inner node's entry holds the smallest key of its
// child's subtree. Nodes on one level are linked both ways; every node knows its parent and its
// index there, so separators can be refreshed upwards without searching.
#include "text/containers.h"

#include <cstring>
#include <new>

struct BTreeIndex::Node {
    struct Entry {
        Word key;
        Word value; // the value in a leaf, the child node in an inner node
    };
    Entry entries[kNodeEntries];
    Node* next;
    Node* parent;
    Node* previous;
    int32_t leaf;
    int32_t count;
    int32_t indexInParent;
};

namespace {

using Node = BTreeIndex::Node;

Node* ChildAt(const Node* node, int index) {
    return reinterpret_cast<Node*>(node->entries[index].value);
}

template <class T> int CompareTexts(const T* a, const T* b) {
    static const T empty = 0;
    if (!a) a = &empty;
    if (!b) b = &empty;
    for (;; ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (*a == 0) return 0;
    }
}

} // namespace

BTreeIndex::BTreeIndex(int32_t keyKind) : keyKind_(keyKind) {}

BTreeIndex::~BTreeIndex() {
    Clear();
}

int BTreeIndex::Compare(Word a, Word b) const {
    switch (keyKind_) {
    case kSigned: {
        auto x = static_cast<int32_t>(a), y = static_cast<int32_t>(b);
        return x == y ? 0 : (x < y ? -1 : 1);
    }
    case kText8:
        return CompareTexts(reinterpret_cast<const unsigned char*>(a),
                            reinterpret_cast<const unsigned char*>(b));
    case kText16:
        return CompareTexts(reinterpret_cast<const uint16_t*>(a), reinterpret_cast<const uint16_t*>(b));
    default:
        return a == b ? 0 : (a < b ? -1 : 1);
    }
}

BTreeIndex::Node* BTreeIndex::NewNode(bool leaf) {
    auto* node = new (std::nothrow) Node;
    if (!node) return nullptr;
    node->next = node->parent = node->previous = nullptr;
    node->leaf = leaf ? 1 : 0;
    node->count = 0;
    node->indexInParent = 0;
    return node;
}

void BTreeIndex::FreeTree(Node* node) {
    if (!node) return;
    if (!node->leaf)
        for (int i = 0; i < node->count; ++i)
            FreeTree(ChildAt(node, i));
    delete node;
}

void BTreeIndex::Clear() {
    FreeTree(root_);
    root_ = nullptr;
}

void BTreeIndex::Renumber(Node* node, int from) {
    if (node->leaf) return;
    for (int i = from; i < node->count; ++i) {
        Node* child = ChildAt(node, i);
        child->parent = node;
        child->indexInParent = i;
    }
}

// The node's first key becomes its separator in the parent, and so on up while it is a first
// child.
void BTreeIndex::PassFirstKeyUp(Node* node) {
    for (Node* n = node; n->parent && n->count > 0; n = n->parent) {
        n->parent->entries[n->indexInParent].key = n->entries[0].key;
        if (n->indexInParent != 0) break;
    }
}

// --- lookup -------------------------------------------------------------------------------------

BTreeIndex::Position BTreeIndex::Locate(int flags, Word key) const {
    Node* node = root_;
    if (!node) return {};
    for (;;) {
        int lo = 0, hi = node->count, mid = hi / 2;
        while (lo < hi) {
            int c = Compare(key, node->entries[mid].key);
            if (c == 0) c = flags < 0 ? -1 : 1;
            if (c < 0)
                hi = mid;
            else
                lo = mid + 1;
            mid = (lo + hi) / 2;
        }
        if (node->leaf) return {node, mid};
        node = ChildAt(node, lo + hi <= 1 ? 0 : mid - 1);
    }
}

BTreeIndex::Position BTreeIndex::Find(Word key, int flags) const {
    Position position = Locate(flags, key);
    if (!position) return {};
    if (flags & 1)
        position = Previous(position);
    else if (position.index >= position.node->count)
        position = position.node->next ? Position{position.node->next, 0} : Position{};
    if (position && (flags & 2) && Compare(key, Key(position)) != 0) return {};
    return position;
}

BTreeIndex::Position BTreeIndex::First() const {
    Node* node = root_;
    if (!node) return {};
    while (!node->leaf)
        node = ChildAt(node, 0);
    return node->count ? Position{node, 0} : Position{};
}

BTreeIndex::Position BTreeIndex::Next(Position p) const {
    if (!p) return {};
    if (p.index + 1 < p.node->count) return {p.node, p.index + 1};
    return p.node->next ? Position{p.node->next, 0} : Position{};
}

// Also accepts the position just past a node's last entry.
BTreeIndex::Position BTreeIndex::Previous(Position p) const {
    if (!p) return {};
    if (p.index > 0) return {p.node, p.index - 1};
    Node* previous = p.node->previous;
    return previous ? Position{previous, previous->count - 1} : Position{};
}

Word BTreeIndex::Key(Position p) const {
    return p ? p.node->entries[p.index].key : 0;
}
Word BTreeIndex::Value(Position p) const {
    return p ? p.node->entries[p.index].value : 0;
}
void BTreeIndex::SetValue(Position p, Word value) {
    if (p && p.node->leaf) p.node->entries[p.index].value = value;
}

int BTreeIndex::Count(const Node* node) {
    return node ? node->count : 0;
}
bool BTreeIndex::IsLeaf(const Node* node) {
    return node && node->leaf;
}
BTreeIndex::Node* BTreeIndex::Child(const Node* node, int index) {
    return node && !node->leaf && index >= 0 && index < node->count ? ChildAt(node, index) : nullptr;
}

// --- insertion ----------------------------------------------------------------------------------

BTreeIndex::Position BTreeIndex::Insert(Word key, Word value, int flags) {
    if (!root_) {
        root_ = NewNode(true);
        if (!root_) return {};
        root_->entries[0] = {key, value};
        root_->count = 1;
        return {root_, 0};
    }
    Position place = Locate(flags, key);
    return InsertAt(place.node, place.index, key, value);
}

BTreeIndex::Position BTreeIndex::InsertAt(Node* node, int index, Word key, Word value) {
    if (node->count == kNodeEntries) {
        if (!Split(node)) return {};
        if (index > node->count) {
            index -= node->count;
            node = node->next;
        }
    }
    std::memmove(&node->entries[index + 1], &node->entries[index],
                 (node->count - index) * sizeof(Node::Entry));
    node->entries[index] = {key, value};
    node->count++;
    Renumber(node, index);
    if (index == 0) PassFirstKeyUp(node);
    return {node, index};
}

// Moves the upper half of a full node to a new node after it on its level.
bool BTreeIndex::Split(Node* node) {
    Node* fresh = NewNode(node->leaf);
    if (!fresh) return false;
    int moved = node->count / 2;
    int kept = node->count - moved;
    std::memcpy(fresh->entries, &node->entries[kept], moved * sizeof(Node::Entry));
    fresh->count = moved;
    node->count = kept;
    fresh->next = node->next;
    if (fresh->next) fresh->next->previous = fresh;
    node->next = fresh;
    fresh->previous = node;
    fresh->parent = node->parent;
    fresh->indexInParent = node->indexInParent + 1;
    Renumber(fresh, 0);

    bool linked = false;
    if (node->parent) {
        linked = static_cast<bool>(InsertAt(node->parent, node->indexInParent + 1, fresh->entries[0].key,
                                            reinterpret_cast<Word>(fresh)));
    } else if (Node* root = NewNode(false)) {
        root->entries[0] = {node->entries[0].key, reinterpret_cast<Word>(node)};
        root->entries[1] = {fresh->entries[0].key, reinterpret_cast<Word>(fresh)};
        root->count = 2;
        Renumber(root, 0);
        root_ = root;
        linked = true;
    }
    if (linked) return true;

    // No memory for the level above: put everything back as it was.
    std::memcpy(&node->entries[kept], fresh->entries, moved * sizeof(Node::Entry));
    node->count = kept + moved;
    node->next = fresh->next;
    if (node->next) node->next->previous = node;
    Renumber(node, kept);
    delete fresh;
    return false;
}

// --- removal ------------------------------------------------------------------------------------

BTreeIndex::Position BTreeIndex::Erase(Position position, int direction) {
    if (!position || position.index < 0 || position.index >= position.node->count) return {};
    Position anchor = RemoveAt(position.node, position.index);
    if (direction < 0) return Previous(anchor);
    if (anchor && anchor.index >= anchor.node->count)
        anchor = anchor.node->next ? Position{anchor.node->next, 0} : Position{};
    return anchor;
}

// Appends the entries of `right`, the next sibling under the same parent, to `left`; frees
// `right` and removes its separator from the parent.
void BTreeIndex::Absorb(Node* left, Node* right) {
    int base = left->count;
    std::memcpy(&left->entries[base], right->entries, right->count * sizeof(Node::Entry));
    left->count += right->count;
    Renumber(left, base);
    left->next = right->next;
    if (left->next) left->next->previous = left;
    Node* parent = right->parent;
    int separator = right->indexInParent;
    delete right;
    RemoveAt(parent, separator);
}

// Removes entry `index` of the node and merges the node with siblings of the same parent that
// fit together. Gives where the entry after the removed one now is (possibly just past the end
// of a node).
BTreeIndex::Position BTreeIndex::RemoveAt(Node* node, int index) {
    std::memmove(&node->entries[index], &node->entries[index + 1],
                 (node->count - index - 1) * sizeof(Node::Entry));
    node->count--;
    Renumber(node, index);
    Position anchor{node, index};

    auto sameParent = [](Node* a, Node* b) { return b && a->parent && a->parent == b->parent; };

    while (sameParent(node, node->next) && node->count + node->next->count <= kNodeEntries)
        Absorb(node, node->next);
    while (sameParent(node, node->previous) && node->previous->count + node->count <= kNodeEntries) {
        Node* previous = node->previous;
        if (anchor.node == node) anchor = {previous, previous->count + anchor.index};
        Absorb(previous, node);
        node = previous;
    }

    if (node->count > 0) {
        PassFirstKeyUp(node);
        return anchor;
    }

    // Left empty with no sibling to join: leave the parent and the level.
    if (node->next)
        anchor = {node->next, 0};
    else if (node->previous)
        anchor = {node->previous, node->previous->count};
    else
        anchor = {};
    if (node->previous) node->previous->next = node->next;
    if (node->next) node->next->previous = node->previous;
    Node* parent = node->parent;
    int separator = node->indexInParent;
    if (root_ == node) root_ = nullptr;
    delete node;
    if (parent) RemoveAt(parent, separator);
    return anchor;
}
