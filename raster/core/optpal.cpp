// Colour reduction: median cut and popularity over a 32 768-cell histogram, and an octree that
// takes runs of identical pixels in one step, starts each walk from the deepest node the colour
// shares with the previous run, folds its deepest level when it passes 65 535 nodes and takes
// its nodes from pools of 1024. On a large image the folds are found first, by counting code
// prefixes, and the tree is built only to the depth they leave.
#include "optpal.h"

#include "convert-private.h"
#include "rasterop.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <emmintrin.h>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int kCells = 32768;
constexpr uint16_t kCellCountLimit = 65535;

int CellOf(const uint8_t* bgr) {
    return (bgr[2] >> 3) * 1024 + (bgr[1] >> 3) * 32 + (bgr[0] >> 3);
}

// Counts of every 5-bit cell over all rows; false when the reader cannot seek.
bool BuildHistogram(PixelRowReader* reader, std::vector<uint16_t>& counts) {
    if (!reader->seek(reader, 0, 0)) return false;
    counts.assign(kCells, 0);
    for (int y = 0; y < reader->height; ++y) {
        const uint8_t* row = reader->nextRow(reader);
        if (!row) break;
        for (int x = 0; x < reader->width; ++x) {
            uint16_t& c = counts[static_cast<size_t>(CellOf(row + 3 * x))];
            if (c < kCellCountLimit) ++c;
        }
    }
    reader->finish(reader);
    return true;
}

int NonEmptyCells(const std::vector<uint16_t>& counts) {
    return static_cast<int>(std::count_if(counts.begin(), counts.end(), [](uint16_t c) { return c != 0; }));
}

// ---- median cut ----

struct MedianCutBox {
    int32_t count;
    uint8_t low[3]; // red, green, blue levels 0-31, inclusive
    uint8_t high[3];
    uint8_t result[3];
    int32_t splittable;
};

// Visits the cells of a box with their levels (red, green, blue).
template <class Visit> void ForEachCell(const MedianCutBox& b, Visit visit) {
    for (int r = b.low[0]; r <= b.high[0]; ++r)
        for (int g = b.low[1]; g <= b.high[1]; ++g)
            for (int bl = b.low[2]; bl <= b.high[2]; ++bl)
                visit(r, g, bl, r * 1024 + g * 32 + bl);
}

void MedianCutSplit(std::vector<MedianCutBox>& boxes, const std::vector<uint16_t>& counts, int m) {
    while (static_cast<int>(boxes.size()) < m) {
        int chosen = -1;
        for (int i = 0; i < static_cast<int>(boxes.size()); ++i)
            if (boxes[i].splittable && (chosen < 0 || boxes[i].count > boxes[chosen].count)) chosen = i;
        if (chosen < 0) return; // nothing left to split (cannot happen while m fits the cells)
        MedianCutBox& box = boxes[static_cast<size_t>(chosen)];

        int64_t projection[3][32] = {};
        ForEachCell(box, [&](int r, int g, int b, int cell) {
            const uint16_t c = counts[static_cast<size_t>(cell)];
            projection[0][r] += c;
            projection[1][g] += c;
            projection[2][b] += c;
        });
        int first[3], span[3];
        for (int axis = 0; axis < 3; ++axis) {
            int lo = -1, hi = -1;
            for (int level = 0; level < 32; ++level) {
                if (projection[axis][level] == 0) continue;
                if (lo < 0) lo = level;
                hi = level;
            }
            first[axis] = lo < 0 ? 0 : lo;
            span[axis] = lo < 0 ? 0 : hi - lo;
        }
        if (span[0] == 0 && span[1] == 0 && span[2] == 0) {
            box.splittable = 0;
            continue;
        }
        const int axis = span[0] > span[1] && span[0] > span[2] ? 0 : span[1] > span[2] ? 1 : 2;
        const int64_t half = box.count / 2;
        int k = first[axis];
        int64_t running = projection[axis][k];
        while (running < half && k < 31)
            running += projection[axis][++k];
        if (running == box.count) running -= projection[axis][k--];

        MedianCutBox added = box;
        box.high[axis] = static_cast<uint8_t>(k);
        added.low[axis] = static_cast<uint8_t>(k + 1);
        added.count = static_cast<int32_t>(box.count - running);
        box.count = static_cast<int32_t>(running);
        boxes.push_back(added);
    }
}

void MedianCutColors(std::vector<MedianCutBox>& boxes, const std::vector<uint16_t>& counts) {
    for (MedianCutBox& box : boxes) {
        int64_t sums[3] = {};
        ForEachCell(box, [&](int r, int g, int b, int cell) {
            const uint16_t c = counts[static_cast<size_t>(cell)];
            sums[0] += int64_t{r} * c;
            sums[1] += int64_t{g} * c;
            sums[2] += int64_t{b} * c;
        });
        for (int i = 0; i < 3; ++i)
            box.result[i] =
                box.count == 0 ? 0 : static_cast<uint8_t>(sums[i] * 255 / (int64_t{box.count} * 31));
    }
}

int BrightnessKey(const uint8_t* rgb) {
    return 30 * rgb[0] + 59 * rgb[1] + 11 * rgb[2];
}

// ---- octree ----

// Sums of 32 bits hold an image's below 16.8 million pixels, and make smaller nodes (leaves of
// 32 bytes, interior nodes of 96); larger images take 64-bit sums.
template <class Sum> struct OctantNode {
    uint8_t octant;
    uint8_t level;
    uint8_t childMask;
    uint8_t kind; // 1 interior, 2 leaf
    uint32_t weight;
    // Next to the fields every walk and merge reads, in the node's first 16 bytes: a merge finds
    // the parent in the line it asked for.
    union {
        OctantNode* parent;
        OctantNode* nextFree; // only while in a pool's free list
    };
    Sum pixels;
    Sum red, green, blue;
};

// Nodes of the interior pool; a leaf has no children, so its pool's nodes stop before them.
template <class Sum> struct OctantBranch : OctantNode<Sum> {
    OctantNode<Sum>* children[8]; // valid where the child mask has the bit
};

template <class Sum> OctantNode<Sum>** ChildrenOf(OctantNode<Sum>* node) {
    return static_cast<OctantBranch<Sum>*>(node)->children;
}

// Images below this many pixels take 32-bit sums: 255 times their count stays below 2^32.
constexpr int64_t kNarrowSumPixels = int64_t{1} << 24;

constexpr uint8_t kInterior = 1;
constexpr uint8_t kLeaf = 2;
constexpr int kPoolBlock = 1024;
// A pool block starts its nodes on a cache line: a leaf's fields and sums, and an interior
// node's, then lie in one line.
constexpr size_t kLineBytes = 64;
constexpr size_t PoolBlockBytes(size_t nodeBytes) {
    return nodeBytes * kPoolBlock + kLineBytes - 1;
}
constexpr int kNodeLimit = 65535;
// Pool blocks of one size that one tree can need at most: its live nodes stay near the limit.
constexpr int kShelfBlocks = (kNodeLimit + 9) / kPoolBlock + 1;

// One bit per code prefix of each level 1-8 (8^k at level k), in 64-bit words.
constexpr size_t SeenWords(int level) {
    return level < 3 ? 1 : size_t{1} << (3 * level - 6);
}
constexpr size_t SeenOffset(int level) {
    return level <= 1 ? 0 : SeenOffset(level - 1) + SeenWords(level - 1);
}
constexpr size_t kSeenBytes = SeenOffset(9) * sizeof(uint64_t);

// Node blocks kept for the next tree. A photograph's tree takes megabytes, which the heap hands
// back to the system when a quantiser frees them; faulting them in again cost more than building
// the tree. They go back to the heap when memory runs short or the library's last user leaves.
class SpareBlocks {
  public:
    void* Take(size_t bytes) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            Shelf& shelf = ShelfFor(bytes);
            if (shelf.count > 0) return shelf.blocks[--shelf.count];
        }
        return RasterAlloc(bytes);
    }
    void Keep(void* block, size_t bytes) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            Shelf& shelf = ShelfFor(bytes);
            if (shelf.count < kShelfBlocks) {
                shelf.blocks[shelf.count++] = block;
                return;
            }
        }
        RasterFree(block);
    }
    void Drop() {
        std::lock_guard<std::mutex> hold(lock_);
        for (Shelf& shelf : shelves_)
            while (shelf.count > 0)
                RasterFree(shelf.blocks[--shelf.count]);
    }

  private:
    // Fixed arrays, no destructor: what is kept at exit stays reachable, not leaked.
    struct Shelf {
        int count;
        void* blocks[kShelfBlocks];
    };
    static constexpr size_t kShelfBytes[] = {PoolBlockBytes(sizeof(OctantBranch<uint32_t>)),
                                             PoolBlockBytes(sizeof(OctantNode<uint32_t>)),
                                             PoolBlockBytes(sizeof(OctantBranch<uint64_t>)),
                                             PoolBlockBytes(sizeof(OctantNode<uint64_t>)), kSeenBytes};
    static constexpr int kShelves = static_cast<int>(std::size(kShelfBytes));
    Shelf& ShelfFor(size_t bytes) {
        int i = 0;
        while (i + 1 < kShelves && kShelfBytes[i] != bytes)
            ++i;
        return shelves_[i];
    }
    std::mutex lock_;
    Shelf shelves_[kShelves];
};

SpareBlocks g_spareBlocks;

// Nodes in blocks of 1024 with a free list; every block goes back to the spares with the pool.
// A block's nodes are handed out in address order, so only the pages in use are touched.
template <class Node> class NodePool {
  public:
    explicit NodePool(size_t nodeBytes) : nodeBytes_(nodeBytes) {}
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;
    ~NodePool() {
        for (void* block : blocks_)
            g_spareBlocks.Keep(block, PoolBlockBytes(nodeBytes_));
    }
    Node* Take() {
        Node* node = free_;
        if (node) {
            free_ = node->nextFree;
        } else {
            if (next_ == end_ && !Grow()) return nullptr;
            node = reinterpret_cast<Node*>(next_);
            next_ += nodeBytes_;
        }
        // Children are read only under the mask bit that is set when they are stored.
        std::memset(node, 0, sizeof(Node));
        return node;
    }
    void Give(Node* node) {
        node->nextFree = free_;
        free_ = node;
    }

  private:
    // A new block, once in 1024 nodes: out of line, so that taking a node saves no registers.
    [[gnu::noinline]] bool Grow() {
        auto* block = static_cast<uint8_t*>(g_spareBlocks.Take(PoolBlockBytes(nodeBytes_)));
        if (!block) return false;
        blocks_.push_back(block);
        next_ = block + (-reinterpret_cast<uintptr_t>(block) & (kLineBytes - 1));
        end_ = next_ + nodeBytes_ * kPoolBlock;
        return true;
    }

    size_t nodeBytes_;
    std::vector<void*> blocks_;
    Node* free_ = nullptr;
    uint8_t* next_ = nullptr; // the unused rest of the newest block
    uint8_t* end_ = nullptr;
};

// The runs (numbered from 0 over the whole image) before which the tree folds its deepest level,
// when they are known before the runs go in.
struct FoldSchedule {
    int count = 0;
    int64_t runs[8] = {};
};

// The highest bit in which two codes differ, as a bit of the channels (0 when equal): bit 3i + c
// of a code is bit i of channel c.
int HighestDifferingBit(uint32_t differ) {
    return differ ? (std::bit_width(differ) - 1) / 3 : 0;
}

// The pixels from x on equal to the one at x, itself included.
int RunLength(const uint8_t* row, int x, int width) {
    const uint8_t* p = row + 3 * x;
    int r = 1;
    while (x + r < width && std::memcmp(p, p + 3 * r, 3) == 0)
        ++r;
    return r;
}

template <class Sum> class OctantTree {
    using OctantNode = ::OctantNode<Sum>;
    using OctantBranch = ::OctantBranch<Sum>;

  public:
    // With folds known, the tree is built only to the depth they end at: the nodes below would
    // be folded away, and their weights with them. A walk then starts from the root where a fold
    // would have come, and before the last fold a run that shares the leaf's level with the one
    // before gives that level nothing, as the deeper tree would have.
    bool Create(int64_t pixelCount, const FoldSchedule& folds) {
        root_ = interiorPool_.Take();
        if (!root_) return false;
        root_->kind = kInterior;
        root_->weight = 0xFFFFFFFFu; // never merged
        root_->parent = root_;
        interiorCount_ = 1;
        // The leaves never pass the node limit by more than one walk's nodes: one allocation, made
        // before the pools' blocks, so that its growth does not leave holes among them.
        leafOrder_.reserve(kNodeLimit + 9);
        std::fill(std::begin(upper_), std::end(upper_), nullptr);
        std::fill(std::begin(upperEntries_), std::end(upperEntries_), 0);
        int bits = 0;
        while (bits < 63 && (int64_t{1} << bits) <= pixelCount)
            ++bits;
        const int s = std::max(0, 32 - bits);
        for (int k = 0; k <= 8; ++k)
            shift_[k] = std::max(0, s - k);
        folds_ = folds;
        depthLimit_ = 8 - folds.count;
        walkLevel_ = folds.count > 0 ? depthLimit_ + 1 : depthLimit_;
        nextFold_ = folds.count > 0 ? folds.runs[0] : -1;
        return true;
    }

    // Asks for the first node below the nodes that the run of `code` keeps from the last walk and
    // that the run after it, of `next`, shares with it: a node the next walk would otherwise wait
    // for, fetched while this one walks.
    void AskForNext(uint32_t code, uint32_t next) {
        const int level = std::min(StartLevel(code), 7 - HighestDifferingBit(code ^ next));
        if (level >= depthLimit_) return;
        OctantNode* node = level == 0              ? root_
                           : level <= kUpperLevels ? upper_[UpperSlot(level, code)]
                                                   : path_[level];
        const int octant = static_cast<int>(next >> (21 - 3 * level)) & 7;
        if (node->childMask & (1 << octant)) __builtin_prefetch(ChildrenOf(node)[octant]);
    }

    // One run of r identical pixels, given by its interleaved code (OctantCode); false when
    // memory fails. Inline in the row loop: a call per run costs a large image more than its walk.
    [[gnu::always_inline]] bool InsertRun(uint32_t code, const uint8_t* bgr, uint32_t r) {
        // Before a scheduled fold the count stays below what it is after it, which a fold always
        // leaves within the limit: only folds after the last scheduled one come this way.
        if (interiorCount_ + leafCount_ > kNodeLimit && depthLimit_ > 1) {
            PruneDeepest();
            walkLevel_ = --depthLimit_;
            lastLevel_ = 0;
        }
        if (runs_++ == nextFold_) {
            lastLevel_ = 0;
            if (++fold_ < folds_.count) {
                nextFold_ = folds_.runs[fold_];
            } else {
                // From here the tree is the one that made the folds, and makes any further.
                nextFold_ = -1;
                walkLevel_ = depthLimit_;
            }
        }
        // The start level comes from the codes and the last walk's level alone, never from a
        // node: the next walk need not wait for the last one's nodes to arrive from memory.
        const int start = StartLevel(code);
        path_[0] = root_;
        OctantNode* node = root_;
        const int depthLimit = depthLimit_;
        // The octants from the root down, next one in the top three bits. The walk goes from the
        // root whatever it shares with the last (those nodes are at hand), its levels down to the
        // start given nothing: the same number of steps each time, a loop whose end is never
        // guessed wrong. Where the upper levels' node is there, the walk starts below it, from its
        // table, and their weights wait in its entry counts.
        uint32_t octants = code << 8;
        int k = 1;
        if (OctantNode* top = upper_[UpperSlot(kUpperLevels, code)]) {
            upperEntries_[UpperEntry(code, start)] += r;
            node = top;
            k = kUpperLevels + 1;
            octants <<= 3 * kUpperLevels;
        }
        for (; k <= depthLimit; ++k, octants <<= 3) {
            const int octant = static_cast<int>(octants >> 29);
            if (!(node->childMask & (1 << octant))) {
                node = AddChain(node, code, k, r);
                if (!node) return false;
                break;
            }
            node = ChildrenOf(node)[octant];
            node->weight += (r << shift_[k]) & (0u - static_cast<uint32_t>(k > start));
            path_[k] = node;
        }
        node->pixels += r;
        node->red += static_cast<Sum>(r) * bgr[2];
        node->green += static_cast<Sum>(r) * bgr[1];
        node->blue += static_cast<Sum>(r) * bgr[0];
        lastLevel_ = walkLevel_;
        lastCode_ = code;
        return true;
    }

    void Reduce(int n) {
        AddUpperWeights();
        colourCount_ = leafCount_;
        nextThreshold_ = 1;
        if (colourCount_ <= n) return;
        // Each pass reads every leaf's weight: in list order in one array they stay in the cache,
        // where the nodes are scattered over the pools.
        LeafArray leaves;
        leaves.weights.reserve(static_cast<size_t>(leafCount_));
        leaves.nodes.reserve(static_cast<size_t>(leafCount_));
        for (auto leaf = leafOrder_.rbegin(); leaf != leafOrder_.rend(); ++leaf) {
            leaves.weights.push_back((*leaf)->weight);
            leaves.nodes.push_back(*leaf);
        }
        while (colourCount_ > n) {
            toRemove_ = colourCount_ - n;
            threshold_ = nextThreshold_;
            nextThreshold_ = root_->weight - 1;
            ReduceLeaves(leaves);
        }
    }

    int Emit(uint8_t* entries, int n) {
        int written = 0;
        EmitNode(root_, entries, n, written);
        for (int i = 0, j = written - 1; i < j; ++i, --j)
            for (int c = 0; c < 3; ++c)
                std::swap(entries[3 * i + c], entries[3 * j + c]);
        return written;
    }

  private:
    // The level a walk for `code` starts from: the deepest node it shares with the last walk
    // (bit 3i + c of a code is bit i of channel c), above the last walk's leaf.
    int StartLevel(uint32_t code) const {
        return lastLevel_ > 0 ? std::min(lastLevel_ - 1, 7 - HighestDifferingBit(code ^ lastCode_)) : 0;
    }

    // The nodes of a run from its first missing one, at level k, to its leaf, which it returns
    // (null when memory fails). A new node has no children: those below need no look. Out of
    // line, so that the walk through existing nodes keeps its values in registers.
    [[gnu::noinline]] OctantNode* AddChain(OctantNode* node, uint32_t code, int k, uint32_t r) {
        for (; k <= depthLimit_; ++k) {
            node = AddChild(node, code, k);
            if (!node) return nullptr;
            node->weight = r << shift_[k];
            path_[k] = node;
        }
        return node;
    }

    // A missing child of `node` at level k on the way to `code`: a leaf at the depth limit, else
    // an interior node.
    OctantNode* AddChild(OctantNode* node, uint32_t code, int k) {
        const int octant = static_cast<int>(code >> (24 - 3 * k)) & 7;
        const bool leaf = k == depthLimit_;
        OctantNode* child = leaf ? leafPool_.Take() : interiorPool_.Take();
        if (!child) return nullptr;
        child->octant = static_cast<uint8_t>(octant);
        child->level = static_cast<uint8_t>(k);
        child->kind = leaf ? kLeaf : kInterior;
        child->parent = node;
        if (leaf) {
            leafOrder_.push_back(child);
            ++leafCount_;
        } else {
            ++interiorCount_;
            // Interior nodes stay where they are until a fold makes leaves of the deepest ones, a
            // level that the walks then no longer take from the table.
            if (k <= kUpperLevels) upper_[UpperSlot(k, code)] = child;
        }
        ChildrenOf(node)[octant] = child;
        node->childMask = static_cast<uint8_t>(node->childMask | (1 << octant));
        return child;
    }

    // 32-bit sums lie together in 16 bytes: one vector add, where the compiler gathers the
    // four into one from scalar adds.
    static void AddCounts(OctantNode* to, const OctantNode* from) {
        if constexpr (sizeof(Sum) == 4) {
            static_assert(offsetof(OctantNode, blue) == offsetof(OctantNode, pixels) + 12);
            auto* sums = reinterpret_cast<__m128i*>(&to->pixels);
            _mm_storeu_si128(sums,
                             _mm_add_epi32(_mm_loadu_si128(sums),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(&from->pixels))));
        } else {
            to->pixels += from->pixels;
            to->red += from->red;
            to->green += from->green;
            to->blue += from->blue;
        }
    }

    // The leaf list as parallel arrays, in list order.
    struct LeafArray {
        std::vector<uint32_t> weights;
        std::vector<OctantNode*> nodes;
    };

    // The first weight from `i` on at or below the threshold (`count` when none); the smallest of
    // those before it is folded into `next`. Four at a time, unsigned compared as signed with the
    // top bit flipped.
    static size_t LeavesAbove(const uint32_t* weights, size_t i, size_t count, uint32_t threshold,
                              uint32_t& next) {
        // Merged leaves lie close together in a small tree: the first few one by one.
        for (const size_t few = std::min(count, i + 8); i < few; ++i) {
            if (weights[i] <= threshold) return i;
            next = std::min(next, weights[i]);
        }
        const __m128i flip = _mm_set1_epi32(INT32_MIN);
        const __m128i limit = _mm_set1_epi32(static_cast<int32_t>(threshold ^ 0x80000000u));
        __m128i smallest = _mm_set1_epi32(static_cast<int32_t>(next ^ 0x80000000u));
        const size_t from = i;
        for (; i + 4 <= count; i += 4) {
            const __m128i w =
                _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + i)), flip);
            if (_mm_movemask_epi8(_mm_cmpgt_epi32(w, limit)) != 0xFFFF) break;
            const __m128i larger = _mm_cmpgt_epi32(smallest, w);
            smallest = _mm_or_si128(_mm_and_si128(larger, w), _mm_andnot_si128(larger, smallest));
        }
        if (i != from) {
            alignas(16) int32_t lanes[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), smallest);
            for (int32_t lane : lanes)
                next = std::min(next, static_cast<uint32_t>(lane) ^ 0x80000000u);
        }
        for (; i < count && weights[i] > threshold; ++i)
            next = std::min(next, weights[i]);
        return i;
    }

    // Moves the leaves [from, end) down to `to`; short runs one by one.
    static void MoveLeaves(LeafArray& leaves, size_t from, size_t end, size_t to) {
        if (to == from) return;
        if (end - from < 16) {
            for (; from < end; ++from, ++to) {
                leaves.weights[to] = leaves.weights[from];
                leaves.nodes[to] = leaves.nodes[from];
            }
            return;
        }
        std::memmove(leaves.weights.data() + to, leaves.weights.data() + from,
                     (end - from) * sizeof(uint32_t));
        std::memmove(leaves.nodes.data() + to, leaves.nodes.data() + from,
                     (end - from) * sizeof(OctantNode*));
    }

    void ReduceLeaves(LeafArray& leaves) {
        uint32_t* weights = leaves.weights.data();
        OctantNode** nodes = leaves.nodes.data();
        const size_t count = leaves.weights.size();
        const uint32_t threshold = threshold_;
        uint32_t next = nextThreshold_;
        // The counts in locals: the nodes' 32-bit sums could alias members, kept in memory.
        int colours = colourCount_, toRemove = toRemove_;
        size_t kept = 0, i = 0;
        while (i < count) {
            // The leaves up to the next one at or below the threshold stay: their smallest weight,
            // then they move down over the merged ones in one block. A pass that merges many
            // finds the next one merging at once.
            if (weights[i] > threshold) {
                const size_t end = LeavesAbove(weights, i, count, threshold, next);
                MoveLeaves(leaves, i, end, kept);
                kept += end - i;
                i = end;
                if (i == count) break;
            }
            if (toRemove == 0) break;
            // Most leaves of a pass merge when it merges many: the nodes of those a few steps on
            // are asked for early, as for the fold. Those not yet passed are where they were.
            if (i + kAhead < count) __builtin_prefetch(nodes[i + kAhead]);
            if (i + kAhead / 2 < count) __builtin_prefetch(nodes[i + kAhead / 2]->parent);
            OctantNode* leaf = nodes[i++];
            OctantNode* parent = leaf->parent;
            const unsigned mask = parent->childMask & ~(1u << leaf->octant);
            parent->childMask = static_cast<uint8_t>(mask);
            // Whether a merge joins two colours, and whether it leaves the parent a leaf, is a
            // guess a branch would often miss: both are counted without one.
            const int joined = parent->pixels > 0;
            colours -= joined;
            toRemove -= joined;
            AddCounts(parent, leaf);
            // The parent takes the leaf's place in the list once it has no children, and is not
            // looked at again now. The place is written either way: it is one of those passed.
            static_assert(kInterior == kLeaf - 1);
            const uint32_t stays = mask != 0;
            parent->kind = static_cast<uint8_t>(kLeaf - stays);
            weights[kept] = parent->weight;
            nodes[kept] = parent;
            kept += 1 - stays;
            // A parent that stays interior offers the largest weight, which changes nothing.
            next = std::min(next, parent->weight | (0u - stays));
        }
        colourCount_ = colours;
        toRemove_ = toRemove;
        nextThreshold_ = next;
        MoveLeaves(leaves, i, count, kept);
        kept += count - i;
        leaves.weights.resize(kept);
        leaves.nodes.resize(kept);
    }

    // The slot of the node at level k (1 to kUpperLevels + 1) on the way to a code: the levels'
    // prefixes one after another.
    static size_t UpperSlot(int k, uint32_t code) {
        return ((size_t{1} << (3 * k)) - 1) / 7 - 1 + (code >> (24 - 3 * k));
    }

    // The count of the runs that came to the upper levels' node of a code from the start level
    // given (the levels below kUpperLevels; any from there on gives the upper levels nothing).
    static size_t UpperEntry(uint32_t code, int start) {
        return (code >> (24 - 3 * kUpperLevels)) * kUpperStarts +
               static_cast<size_t>(std::min(start, kUpperStarts - 1));
    }

    // Gives the upper levels the weights their nodes' entry counts hold: a run weighs on the
    // levels below its start. Sums wrap as the weights do.
    void AddUpperWeights() {
        for (uint32_t prefix = 0; prefix < (1u << (3 * kUpperLevels)); ++prefix) {
            const uint32_t* entries = &upperEntries_[prefix * kUpperStarts];
            const uint32_t code = prefix << (24 - 3 * kUpperLevels);
            uint32_t runs = 0;
            for (int k = 1; k <= kUpperLevels; ++k) {
                runs += entries[k - 1];
                if (runs != 0) upper_[UpperSlot(k, code)]->weight += runs << shift_[k];
            }
        }
        std::fill(std::begin(upperEntries_), std::end(upperEntries_), 0);
    }

    // How many leaves ahead the walks over the leaves ask for nodes.
    static constexpr size_t kAhead = 16;

    void PruneDeepest() {
        // List order is from the back; the leaves that stay are packed towards the back.
        size_t kept = leafOrder_.size();
        for (size_t i = leafOrder_.size(); i-- > 0;) {
            // The nodes lie scattered: the leaves a few steps on are asked for early, then their
            // parents, once the leaves have come.
            if (i >= kAhead) __builtin_prefetch(leafOrder_[i - kAhead]);
            if (i >= kAhead / 2) __builtin_prefetch(leafOrder_[i - kAhead / 2]->parent);
            OctantNode* leaf = leafOrder_[i];
            OctantNode* parent = leaf->parent;
            parent->childMask = static_cast<uint8_t>(parent->childMask & ~(1 << leaf->octant));
            if (parent->childMask != 0) {
                AddCounts(parent, leaf);
                leafPool_.Give(leaf);
                --leafCount_;
                continue;
            }
            // The last child takes its parent's place, with the other leaves' pixels.
            AddCounts(leaf, parent);
            leaf->octant = parent->octant;
            leaf->level = parent->level;
            leaf->weight = parent->weight;
            leaf->parent = parent->parent;
            ChildrenOf(leaf->parent)[leaf->octant] = leaf;
            interiorPool_.Give(parent);
            --interiorCount_;
            leafOrder_[--kept] = leaf;
        }
        leafOrder_.erase(leafOrder_.begin(), leafOrder_.begin() + static_cast<std::ptrdiff_t>(kept));
    }

    void EmitNode(const OctantNode* node, uint8_t* entries, int n, int& written) {
        if (node->kind == kInterior)
            for (int i = 0; i < 8; ++i)
                if (node->childMask & (1 << i))
                    EmitNode(static_cast<const OctantBranch*>(node)->children[i], entries, n, written);
        if (node->pixels == 0 || written >= n) return;
        const uint64_t c = node->pixels;
        uint8_t* e = entries + 3 * written++;
        e[0] = static_cast<uint8_t>((node->blue + c / 2) / c);
        e[1] = static_cast<uint8_t>((node->green + c / 2) / c);
        e[2] = static_cast<uint8_t>((node->red + c / 2) / c);
    }

    NodePool<OctantNode> interiorPool_{sizeof(OctantBranch)}, leafPool_{sizeof(OctantNode)};
    OctantNode* root_ = nullptr;
    // The leaf list, newest last: walks over it load independent nodes, not one link after another.
    std::vector<OctantNode*> leafOrder_;
    int depthLimit_ = 8;
    int colourCount_ = 0;
    uint32_t threshold_ = 0, nextThreshold_ = 0;
    int toRemove_ = 0;
    int interiorCount_ = 0, leafCount_ = 0;
    int shift_[9] = {};
    int lastLevel_ = 0; // the level the last walk counts as ended at; 0: the next starts at the root
    // The level a walk counts as ended at: one below the leaves while scheduled folds are ahead.
    int walkLevel_ = 8;
    FoldSchedule folds_;
    int fold_ = 0;          // folds passed
    int64_t nextFold_ = -1; // the run before which the next one comes; -1 when none
    int64_t runs_ = 0;
    // The last walk's node at each level: the start of the next walk without climbing to it.
    OctantNode* path_[9] = {};
    uint32_t lastCode_ = 0;
    // The interior nodes of the levels from 1 to kUpperLevels by prefix, null where none. A tree
    // one level deeper never passes the node limit: the folds never reach these levels.
    static constexpr int kUpperLevels = 3;
    static_assert(((1 << (3 * (kUpperLevels + 2))) - 1) / 7 <= kNodeLimit);
    // In the tree itself: blocks taken from the heap for them, among the pools' large ones, would
    // change what the heap gives back to the system between quantisers.
    static constexpr size_t kUpperSlots = ((size_t{1} << (3 * kUpperLevels + 3)) - 1) / 7 - 1;
    OctantNode* upper_[kUpperSlots];
    // Per node of level kUpperLevels, the runs that came to it from each start level below it
    // and, last, those from any other.
    static constexpr int kUpperStarts = kUpperLevels + 1;
    uint32_t upperEntries_[size_t{kUpperStarts} << (3 * kUpperLevels)];
};

// The channels' bits interleaved, red in bit 0, green in bit 1, blue in bit 2 of each three, the
// highest bits on top: the octant at level k is the three bits at 24 - 3k.
struct OctantCodes {
    uint32_t spread[256];
    constexpr OctantCodes() : spread() {
        for (uint32_t v = 0; v < 256; ++v)
            for (int bit = 0; bit < 8; ++bit)
                spread[v] |= ((v >> bit) & 1u) << (3 * bit);
    }
};
constexpr OctantCodes kOctantCodes;

uint32_t OctantCode(const uint8_t* bgr) {
    return kOctantCodes.spread[bgr[2]] | kOctantCodes.spread[bgr[1]] << 1 | kOctantCodes.spread[bgr[0]] << 2;
}

// Images from this many pixels on have their folds looked for before the tree is built.
constexpr int64_t kFoldSearchPixels = int64_t{1} << 16;
// The search ends once the depth is down to this: the walks there are short.
constexpr int kFoldSearchDepth = 6;
// The pixels between looks at whether the node count is heading for a fold at all.
constexpr int64_t kFoldSearchWindow = int64_t{1} << 16;

// The folds the tree makes, found by counting the distinct code prefixes met per level (one bit
// each in `seen`): the tree holds one node per prefix of each level to its depth limit, and the
// root. The search may end anywhere, the tree making any later folds itself: it ends at the
// search depth, or where the count, growing as over the last window, would not reach the limit
// by the image's last row.
void CountFolds(PixelRowReader* reader, uint64_t* seen, FoldSchedule& folds) {
    uint64_t* seenAt[9];
    for (int k = 1; k <= 8; ++k)
        seenAt[k] = seen + SeenOffset(k);
    int depth = 8;
    int64_t nodes = 1, run = 0;
    int64_t distinct[9] = {};
    int64_t windowNodes = 1, windowRow = 0;
    for (int y = 0; y < reader->height; ++y) {
        const uint8_t* row = reader->nextRow(reader);
        if (!row) return;
        for (int x = 0; x < reader->width; ++x) {
            const uint8_t* p = row + 3 * x;
            if (x > 0 && std::memcmp(p, p - 3, 3) == 0) continue;
            // A run starts here, after the fold the tree makes before it, if any.
            if (nodes > kNodeLimit && depth > 1) {
                --depth;
                folds.runs[folds.count++] = run;
                if (depth <= kFoldSearchDepth) return;
                nodes = 1;
                for (int k = 1; k <= depth; ++k)
                    nodes += distinct[k];
                windowNodes = nodes;
                windowRow = y;
            }
            ++run;
            const uint32_t code = OctantCode(p);
            static_assert(kFoldSearchDepth >= 2, "the depth here is 3 or more");
            // Sets a level's bit, true when it was clear.
            const auto mark = [&](int k) {
                const uint32_t prefix = code >> (24 - 3 * k);
                uint64_t& word = seenAt[k][prefix >> 6];
                const uint64_t fresh = (~word >> (prefix & 63)) & 1;
                word |= uint64_t{1} << (prefix & 63);
                distinct[k] += static_cast<int64_t>(fresh);
                nodes += static_cast<int64_t>(fresh);
                return fresh != 0;
            };
            // Where a prefix was met before, so were its shorter ones. A photograph's colour is
            // as often new as not at the deepest levels, a guess a branch would often miss: the
            // three deepest levels are marked whatever they hold (the search has ended before the
            // depth is down to 3), and only a new prefix of the third goes on up.
            if (mark(depth) + mark(depth - 1) + mark(depth - 2) == 3)
                for (int k = depth - 3; k >= 1 && mark(k);)
                    --k;
        }
        const int64_t rows = y + 1 - windowRow;
        if (rows * reader->width >= kFoldSearchWindow) {
            const int64_t left = reader->height - 1 - y;
            if (nodes + (nodes - windowNodes) * left / rows <= kNodeLimit) return;
            windowNodes = nodes;
            windowRow = y + 1;
        }
    }
}

// False when there is no memory to count in.
bool FindFolds(PixelRowReader* reader, FoldSchedule& folds) {
    auto* seen = static_cast<uint64_t*>(g_spareBlocks.Take(kSeenBytes));
    if (!seen) return false;
    std::memset(seen, 0, kSeenBytes);
    CountFolds(reader, seen, folds);
    g_spareBlocks.Keep(seen, kSeenBytes);
    return true;
}

// A temporary RGB copy of an image, made by `convert`; its palette, or null.
template <class Convert>
RasterPalette* PaletteThroughRgb(RasterImage* image, int method, int n, Convert convert) {
    std::unique_ptr<DrawContext, int (*)(DrawContext*)> context(DrawContextCreate(), DrawContextFree);
    std::unique_ptr<RasterImage, int (*)(RasterImage*)> rgb(
        RasterImageCreate(RIMG_RGB24, image->width, image->height, image->xResolution, image->yResolution),
        RasterImageFree);
    if (!context || !rgb || !convert(context.get(), rgb.get())) return nullptr;
    return RasterOptimizedPalette(rgb.get(), method, n);
}

} // namespace

void raster_detail::DropSpareNodeBlocks() {
    g_spareBlocks.Drop();
}

PixelRowReader PixelRowReaderFor(RasterImage* image) {
    PixelRowReader reader{};
    if (image) {
        reader.width = image->width;
        reader.height = image->height;
        reader.stride = image->stride;
        reader.position = image->pixels;
    }
    reader.seek = ReaderSeekRgb;
    reader.nextRow = ReaderNextRow;
    reader.finish = ReaderFinish;
    reader.image = image;
    return reader;
}

bool ReaderSeekRgb(PixelRowReader* reader, int x, int y) {
    if (!reader->image || reader->image->type != RIMG_RGB24 || !reader->image->pixels) return false;
    reader->position =
        reader->image->pixels + static_cast<int64_t>(y) * reader->stride + 3 * static_cast<int64_t>(x);
    return true;
}

const uint8_t* ReaderNextRow(PixelRowReader* reader) {
    const uint8_t* row = reader->position;
    reader->position += reader->stride;
    return row;
}

bool ReaderFinish(PixelRowReader*) {
    return true;
}

int MedianCutPalette(PixelRowReader* reader, uint8_t* entries, int n) {
    std::vector<uint16_t> counts;
    if (n <= 0 || !BuildHistogram(reader, counts)) return 0;
    const int m = std::min(n, NonEmptyCells(counts));
    if (m == 0) return 0;
    int64_t total = 0;
    for (uint16_t c : counts)
        total += c;
    std::vector<MedianCutBox> boxes;
    boxes.reserve(static_cast<size_t>(m));
    boxes.push_back(MedianCutBox{
        static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX)), {0, 0, 0}, {31, 31, 31}, {}, 1});
    MedianCutSplit(boxes, counts, m);
    MedianCutColors(boxes, counts);
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j)
            if (BrightnessKey(boxes[j].result) > BrightnessKey(boxes[i].result))
                std::swap(boxes[i], boxes[j]);
    for (size_t i = 0; i < boxes.size(); ++i) {
        entries[3 * i] = boxes[i].result[2];
        entries[3 * i + 1] = boxes[i].result[1];
        entries[3 * i + 2] = boxes[i].result[0];
    }
    return static_cast<int>(boxes.size());
}

int PopularityPalette(PixelRowReader* reader, uint8_t* entries, int n) {
    std::vector<uint16_t> counts;
    if (n <= 0 || !BuildHistogram(reader, counts)) return 0;
    const int m = std::min(n, NonEmptyCells(counts));
    if (m == 0) return 0;
    std::vector<uint16_t> sorted = counts;
    std::nth_element(sorted.begin(), sorted.begin() + (m - 1), sorted.end(), std::greater<>());
    const uint16_t threshold = sorted[static_cast<size_t>(m - 1)];
    int written = 0;
    for (int cell = 0; cell < kCells && written < m; ++cell) {
        if (counts[static_cast<size_t>(cell)] < threshold) continue;
        uint8_t* e = entries + 3 * written++;
        e[2] = static_cast<uint8_t>((cell >> 10) * 255 / 31);
        e[1] = static_cast<uint8_t>(((cell >> 5) & 31) * 255 / 31);
        e[0] = static_cast<uint8_t>((cell & 31) * 255 / 31);
    }
    return m;
}

namespace {

// The octree palette of the rows from the reader's position, the folds found before.
template <class Sum>
int TreePalette(PixelRowReader* reader, int64_t pixels, const FoldSchedule& folds, uint8_t* entries, int n) {
    OctantTree<Sum> tree;
    if (!tree.Create(pixels, folds)) return 0;
    for (int y = 0; y < reader->height; ++y) {
        const uint8_t* row = reader->nextRow(reader);
        if (!row) break;
        // Each run is found one ahead, so that its first node can be asked for while the run
        // before it walks.
        const uint8_t* p = row;
        int r = RunLength(row, 0, reader->width);
        uint32_t code = OctantCode(p);
        for (int x = 0;;) {
            const int next = x + r;
            if (next == reader->width) {
                if (!tree.InsertRun(code, p, static_cast<uint32_t>(r))) return 0;
                break;
            }
            const uint8_t* q = row + 3 * next;
            const int s = RunLength(row, next, reader->width);
            const uint32_t nextCode = OctantCode(q);
            tree.AskForNext(code, nextCode);
            if (!tree.InsertRun(code, p, static_cast<uint32_t>(r))) return 0;
            x = next;
            p = q;
            r = s;
            code = nextCode;
        }
    }
    reader->finish(reader);
    tree.Reduce(n);
    return tree.Emit(entries, n);
}

} // namespace

int OctantTreePalette(PixelRowReader* reader, uint8_t* entries, int n) {
    if (n <= 0 || reader->width <= 0 || reader->height <= 0 || !reader->seek(reader, 0, 0)) return 0;
    const int64_t pixels = int64_t{reader->width} * reader->height;
    // Without memory to find the folds, the tree makes them as it goes: the same palette.
    FoldSchedule folds;
    if (pixels >= kFoldSearchPixels && (!FindFolds(reader, folds) || !reader->seek(reader, 0, 0))) {
        folds = FoldSchedule{};
        if (!reader->seek(reader, 0, 0)) return 0;
    }
    return pixels < kNarrowSumPixels ? TreePalette<uint32_t>(reader, pixels, folds, entries, n)
                                     : TreePalette<uint64_t>(reader, pixels, folds, entries, n);
}

RasterPalette* OptimizedPaletteFromReader(PixelRowReader* reader, int method, int n) {
    if (!reader || n <= 0) return nullptr;
    RasterPalette* all = RasterPaletteCreate(kPaletteCustomColors, n);
    if (!all) return nullptr;
    int m = 0;
    if (method == kPaletteMedianCut)
        m = MedianCutPalette(reader, all->entries, n);
    else if (method == kPaletteOctree)
        m = OctantTreePalette(reader, all->entries, n);
    else if (method == kPalettePopularity)
        m = PopularityPalette(reader, all->entries, n);
    RasterPalette* found = m > 0 ? RasterPaletteCreate(kPaletteCustomColors, m) : nullptr;
    // A palette of n entries of which only m were written would hand out made-up colours.
    if (found) std::memcpy(found->entries, all->entries, static_cast<size_t>(m) * 3);
    RasterPaletteFree(all);
    return found;
}

RasterPalette* RasterOptimizedPalette(RasterImage* image, int method, int n) {
    if (!image) return nullptr;
    const int width = image->width, height = image->height;
    switch (image->type) {
    case RIMG_CMYK32:
        return PaletteThroughRgb(image, method, n, [&](DrawContext* context, RasterImage* rgb) {
            return raster_detail::ConvertCmykToRgb(context, rgb, 0, 0, image, 0, 0, width, height) != 0;
        });
    case RIMG_GREY8:
        return PaletteThroughRgb(image, method, n, [&](DrawContext* context, RasterImage* rgb) {
            RasterRect whole;
            RasterRectSet(&whole, 0, height - 1, width - 1, 0);
            return RasterOpCopy(context, rgb, &whole, image, &whole, 0) != 0;
        });
    case RIMG_BITS1:
        return RasterPaletteCreate(kPaletteGreyRamp, 256);
    case RIMG_INDEXED:
        if (image->palette && image->palette->count < n) return RasterPaletteCopy(image->palette);
        return PaletteThroughRgb(image, method, n, [&](DrawContext* context, RasterImage* rgb) {
            return raster_detail::ConvertIndexedToRgb(context, rgb, 0, 0, image, 0, 0, width, height) != 0;
        });
    default: {
        PixelRowReader reader = PixelRowReaderFor(image);
        return OptimizedPaletteFromReader(&reader, method, n);
    }
    }
}
