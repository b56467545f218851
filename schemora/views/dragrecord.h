// What a drop target learns of a drag between the shelf and the tree views; the frame fills it in
// and the tree views read it.
#pragma once

#include "treenode.h"

#include "win32/win32.h"

#include <cstdint>

class Model;

// What a drop target learns of the drag under way: the drag's serial number, the point on the
// screen, the dragged item, and the source model and move flag the drag started with.
struct DragRecord {
    uint32_t serial = 0;
    POINT screen{};
    ProxyNode* item = nullptr;
    Model* source = nullptr;
    int move = 0;
};
// The drag cursors: an occurrence dropped on a box, and no drop.
constexpr int kDropCursor = 157;
constexpr int kNoDropCursor = 150;
// Kinds of the areas of the drop-target partition.
constexpr uint16_t kDropAreaTree = 1;
constexpr uint16_t kDropAreaShelf = 2;
