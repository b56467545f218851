/*
 * Packs a copied subtree into a global memory block, reads such a block back, and rebuilds the
 * subtree's outline. SubtreeShape turns the tree into preorder bytes, and MakeClipboardBlock
 * stores them behind the token units. On the way back ReadClipboardBlock splits the two again, and
 * ShapeTree walks the bytes alongside model nodes to build proxies. Writer and reader must agree
 * on the byte layout, and SubtreeShape and ShapeTree on the visiting order.
 */
#include "io/clipboard.h"

#include "support/bytes.h"
#include "treenode.h"

#include <memory>
#include "win32/kernel_memory.h"

#include <cstring>

namespace {
constexpr size_t kSpare = 100;
}

// A top with children A and B, where A has one child C, gives 2, 3, 0, 0 for top, A, C, B.
std::vector<uint8_t> SubtreeShape(const TreeNode* top) {
    std::vector<uint8_t> shape;
    // Preorder inside the subtree, never into what a reference names.
    for (const TreeNode* n = top; n;) {
        if (shape.size() == kMaxClipboardNodes) return {};
        bool children = n->HasOwnChildren();
        shape.push_back(static_cast<uint8_t>((n != top && n->Next() ? 1 : 0) | (children ? 2 : 0)));
        const TreeNode* next = children ? n->FirstChild() : nullptr;
        // Without children the walk climbs to the nearest ancestor that has a next sibling;
        // stopping at the top keeps it from running into the top's own siblings.
        for (const TreeNode* up = n; !next && up && up != top; up = up->Parent())
            next = up->Next();
        n = next;
    }
    return shape;
}

HGLOBAL MakeClipboardBlock(const std::vector<uint16_t>& units, const std::vector<uint8_t>& shape) {
    // Both counts are stored in 16 bits, so a larger unit count would be cut and misplace the
    // shape bytes.
    if (units.size() > 0xFFFF || shape.size() > kMaxClipboardNodes) return nullptr;
    support::ByteWriter writer;
    writer.U16(static_cast<uint32_t>(units.size()));
    for (uint16_t u : units)
        writer.U16(u);
    writer.U16(static_cast<uint32_t>(shape.size()));
    for (uint8_t b : shape)
        writer.U8(b);
    size_t size = writer.bytes().size() + kSpare;
    // Three units and two shape bytes take 2 + 6 + 2 + 2 = 12 bytes, so 112 are requested;
    // zero-filling leaves the spare ones defined.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!block) return nullptr;
    void* data = GlobalLock(block);
    if (!data) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(data, writer.bytes().data(), writer.bytes().size());
    GlobalUnlock(block);
    return block;
}

bool ReadClipboardBlock(HGLOBAL block, std::vector<uint16_t>& units, std::vector<uint8_t>& shape) {
    units.clear();
    shape.clear();
    // GlobalSize may exceed the size requested, so the stored counts, not the block size, say
    // where the data ends.
    size_t size = block ? GlobalSize(block) : 0;
    const void* data = size ? GlobalLock(block) : nullptr;
    if (!data) return false;
    support::ByteReader reader(data, size);
    size_t n = reader.U16();
    // The counts are checked against the block before anything is decoded.
    bool ok = reader.ok() && 2 * n + 4 <= size;
    if (ok) {
        // The check above keeps this subtraction from wrapping; with n = 3 the shape count starts
        // at byte 8.
        support::ByteReader counts(static_cast<const uint8_t*>(data) + 2 + 2 * n, size - 2 - 2 * n);
        size_t m = counts.U16();
        ok = counts.ok() && m <= kMaxClipboardNodes && 2 * n + m + 4 <= size;
        if (ok) {
            units.reserve(n);
            for (size_t i = 0; i < n; ++i)
                units.push_back(reader.U16());
            for (size_t i = 0; i < m; ++i)
                shape.push_back(counts.U8());
            ok = reader.ok() && counts.ok();
        }
    }
    GlobalUnlock(block);
    if (!ok) {
        units.clear();
        shape.clear();
    }
    return ok;
}

namespace {

ProxyNode* ProxyOf(ContentNode* node) {
    auto* proxy = new ProxyNode(node->Type());
    proxy->target = node;
    return proxy;
}

ContentNode* FirstChildOf(ContentNode* node) {
    if (node->IsReference()) {
        TreeNode* definition = static_cast<RefNode*>(node)->Definition();
        return definition ? static_cast<ContentNode*>(definition->FirstChild()) : nullptr;
    }
    return node->HasOwnChildren() ? static_cast<ContentNode*>(node->FirstChild()) : nullptr;
}

} // namespace

// The caller owns the returned tree, whose proxies point at the model's nodes instead of copying
// them.
ProxyNode* ShapeTree(ContentNode* first, const std::vector<uint8_t>& shape) {
    if (!first || shape.empty()) return nullptr;
    std::unique_ptr<ProxyNode> top(ProxyOf(first));
    // Pre-order over the proxies made so far: a node's first child comes next, else the nearest
    // pending next sibling.
    std::vector<ProxyNode*> pending;
    ProxyNode* at = top.get();
    size_t i = 0;
    for (; i < shape.size() && at; ++i) {
        ProxyNode* child = nullptr;
        ProxyNode* sibling = nullptr;
        if (shape[i] & 2) {
            ContentNode* node = FirstChildOf(at->target);
            if (!node) return nullptr;
            child = ProxyOf(node);
            at->AppendChild(child);
        }
        if (shape[i] & 1) {
            auto* node = static_cast<ContentNode*>(at->target->Next());
            if (!node || at == top.get()) return nullptr;
            sibling = ProxyOf(node);
            at->InsertAfter(sibling);
        }
        if (child) {
            // The child's subtree comes first in the bytes, so the sibling waits; last in, first
            // out returns to the deepest one.
            if (sibling) pending.push_back(sibling);
            at = child;
        } else if (sibling) {
            at = sibling;
        } else if (!pending.empty()) {
            at = pending.back();
            pending.pop_back();
        } else {
            at = nullptr;
        }
    }
    // Leftover bytes fail the first test, and bytes that run out early leave a node still to
    // visit.
    if (i != shape.size() || at || !pending.empty()) return nullptr;
    return top.release();
}
