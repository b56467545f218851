// schemora's clipboard block (format 1018, not registered): the token stream of a scratch model
// whose root "[CLIPROOT]" holds the copied subtree, then one byte per node of that subtree in
// preorder (bit 0: a next sibling, bit 1: children), then 100 spare bytes.
#pragma once

#include "win32/wintypes.h"

#include <cstdint>
#include <vector>

class ContentNode;
class ProxyNode;
class TreeNode;

constexpr UINT kClipboardFormat = 1018;
constexpr size_t kMaxClipboardNodes = 500;

// The shape bytes of a subtree in preorder (the top node never has a next sibling); empty when
// the subtree has more than kMaxClipboardNodes nodes.
std::vector<uint8_t> SubtreeShape(const TreeNode* top);
// A movable block holding the units and the shape; null when out of memory.
HGLOBAL MakeClipboardBlock(const std::vector<uint16_t>& units, const std::vector<uint8_t>& shape);
// False (an unknown format) when the block is too small for the counts it states or states more
// than kMaxClipboardNodes nodes.
bool ReadClipboardBlock(HGLOBAL block, std::vector<uint16_t>& units, std::vector<uint8_t>& shape);
// The copied subtree again from its shape bytes: a proxy tree over the model nodes from `first`
// on (a reference's children are its definition's); null when the bytes name a node that is not
// there, give the top a sibling, or do not end with the tree.
ProxyNode* ShapeTree(ContentNode* first, const std::vector<uint8_t>& shape);
