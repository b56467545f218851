// RectPartition: a binary tree of cuts. A cut turns a leaf's place into an inner node whose
// first child is the leaf itself (so callers' area pointers stay valid) and whose second child
// is a new leaf for the rest, with the same tag and window. Each node keeps its own rectangle.
#include "text/rectpart.h"

struct RectPartition::Node {
    Node* parent = nullptr;
    uint16_t split = 0; // 0 leaf, 1 cut at an x position, 2 cut at a y position
    LONG position = 0;
    Node* first = nullptr;
    Node* second = nullptr;
    uint16_t tag = 0;
    HWND window = nullptr;
    RECT area{};
};

namespace {

using Node = RectPartition::Node;

bool Contains(const RECT& r, LONG x, LONG y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

void Give(const Node* node, RECT* rect) {
    if (node && rect) *rect = node->area;
}

// Splits the leaf at `at` (split 1: x, 2: y); the leaf keeps the first part.
void Cut(Node*& root, Node* leaf, uint16_t split, LONG at) {
    auto* inner = new Node;
    auto* rest = new Node;
    inner->parent = leaf->parent;
    if (inner->parent)
        (inner->parent->first == leaf ? inner->parent->first : inner->parent->second) = inner;
    else
        root = inner;
    inner->split = split;
    inner->position = at;
    inner->first = leaf;
    inner->second = rest;
    inner->area = leaf->area;
    rest->parent = inner;
    rest->tag = leaf->tag;
    rest->window = leaf->window;
    rest->area = leaf->area;
    leaf->parent = inner;
    if (split == 1) {
        leaf->area.right = at;
        rest->area.left = at;
    } else {
        leaf->area.bottom = at;
        rest->area.top = at;
    }
}

} // namespace

RectPartition::RectPartition(LONG left, LONG top, LONG right, LONG bottom) : root_(new Node) {
    root_->area = RECT{left, top, right, bottom};
}

RectPartition::~RectPartition() {
    FreeChildren(root_);
    delete root_;
}

void RectPartition::FreeChildren(Node* node) {
    if (node->split == 0) return;
    FreeChildren(node->first);
    FreeChildren(node->second);
    delete node->first;
    delete node->second;
    node->first = node->second = nullptr;
    node->split = 0;
}

void RectPartition::Reset(LONG left, LONG top, LONG right, LONG bottom) {
    FreeChildren(root_);
    root_->tag = 0;
    root_->window = nullptr;
    root_->position = 0;
    root_->area = RECT{left, top, right, bottom};
}

RectPartition::Area* RectPartition::FirstArea(RECT* rect) const {
    Node* node = root_;
    while (node->split)
        node = node->first;
    Give(node, rect);
    return node;
}

RectPartition::Area* RectPartition::NextArea(const Area* area, RECT* rect) const {
    if (!area) return nullptr;
    const Node* node = area;
    while (node->parent && node->parent->second == node)
        node = node->parent;
    if (!node->parent) return nullptr;
    Node* next = node->parent->second;
    while (next->split)
        next = next->first;
    Give(next, rect);
    return next;
}

bool RectPartition::Carve(Area* area, LONG left, LONG top, LONG right, LONG bottom, RECT* rect) {
    if (!area || area->split) return false;
    const RECT& a = area->area;
    // One axis: an area starting inside [lo, hi) is cut off at hi and stays inside; one starting
    // before lo is cut at lo and is not.
    auto carveAxis = [&](uint16_t split, LONG start, LONG end, LONG lo, LONG hi) {
        if (start >= hi) return false;
        if (start >= lo) {
            if (hi < end) Cut(root_, area, split, hi);
            return true;
        }
        if (lo < end) Cut(root_, area, split, lo);
        return false;
    };
    bool inside = carveAxis(1, a.left, a.right, left, right) && carveAxis(2, a.top, a.bottom, top, bottom);
    Give(area, rect);
    return inside;
}

RectPartition::Area* RectPartition::FindAt(LONG y, LONG x, RECT* rect, const Area* start) const {
    const Node* node = start ? start : root_;
    while (!Contains(node->area, x, y)) {
        if (!node->parent) return nullptr;
        node = node->parent;
    }
    while (node->split) {
        bool before = node->split == 1 ? x < node->position : y < node->position;
        node = before ? node->first : node->second;
    }
    Give(node, rect);
    return const_cast<Node*>(node);
}

void RectPartition::SetTag(Area* area, uint16_t tag, HWND window) {
    if (!area) return;
    area->tag = tag;
    area->window = window;
}

uint16_t RectPartition::Tag(const Area* area) {
    return area ? area->tag : 0;
}
HWND RectPartition::Window(const Area* area) {
    return area ? area->window : nullptr;
}
