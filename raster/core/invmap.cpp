// The inverse colour map: which palette entry is nearest to a colour, for palettes of up to 256
// arbitrary colours. RGB space is cut into 32 x 32 x 32 cells whose candidate lists are built
// lazily from an octree of boxes, each box keeping the candidates of its parent that survive a
// distance bound. Also the palette operations that attach and use a map, and palette-index
// colour records.
#include "raster.h"

#include "convert-private.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <emmintrin.h>

namespace {

constexpr int kCellBits = 5;
constexpr int kCellSize = 1 << (8 - kCellBits);
constexpr int kCells = 1 << (3 * kCellBits);
constexpr int32_t kFarBound = 3 * 256 * 256; // farther than any two colours
constexpr int32_t kNormalBit = 1 << 23;      // the lowest normal float's
constexpr int kPoolBytes = 16000;
// A candidate list is its count less one, its palette indices, then their colours, four to a
// group: red and green interleaved in one vector of 16-bit lanes, blue and zero in another. Empty
// places hold a colour farther than any, which never wins. Every box of the octree keeps its
// candidates as such a list, so that its children's bounds and filters take them four at a time,
// and a cell's list is the list of its box. The colours are those of the build: a palette whose
// entries change has its map reset.
constexpr int kGroupBytes = 32;
constexpr int16_t kFarColour = 1000;
constexpr size_t kLookupGroups = 2;

size_t GroupsOffset(int candidates) {
    return (1 + static_cast<size_t>(candidates) + 15) & ~static_cast<size_t>(15);
}

// Two groups at least: most cells keep two groups' worth of candidates or fewer, and a lookup
// takes two without a loop whose end would be guessed wrong.
size_t GroupCount(int candidates) {
    return std::max<size_t>(kLookupGroups, (static_cast<size_t>(candidates) + 3) / 4);
}

size_t ListBytes(int candidates) {
    return GroupsOffset(candidates) + kGroupBytes * GroupCount(candidates);
}

size_t PoolBytes(size_t n) {
    return (n + 7) & ~static_cast<size_t>(7); // nodes hold pointers
}

} // namespace

struct ColorBoxNode {
    ColorBoxNode* parent;
    ColorBoxNode* children[8]; // octant 4 x upper red + 2 x upper green + upper blue
    int32_t bound;             // every colour of the box has a candidate within this (squared)
    int16_t depth;
    int16_t candidateCount; // 0 until filtered
    int16_t box[6];         // red, green, blue minimum, then maximum (inclusive)
    int16_t boundKnown;
    int16_t room;   // candidates the node was made with space for
    uint8_t list[]; // its candidate list
};

struct MapPoolBlock {
    MapPoolBlock* link; // the block that was current before
    alignas(8) uint8_t storage[kPoolBytes];
    uint8_t* free; // first free byte of storage
};

struct InverseColorMap {
    int32_t count;
    int32_t cellSize;
    int32_t cellBits;
    ColorBoxNode* root;
    int32_t rootColoured; // the root's groups are filled from the entries of the first use
    MapPoolBlock* pool;
    int32_t cellBytes;
    uint8_t** cellLists; // per cell its candidate list, null until built
};

namespace {

// The cell table of the last map freed, kept for the next map. A table of 256 KB taken from the
// heap anew may come from the system with every page still to fault in, which costs a small
// image more than its lookups; clearing a kept one costs far less. It goes back to the heap when
// memory runs short or the library's last user leaves.
std::atomic<uint8_t**> g_spareCellLists{nullptr};

uint8_t** TakeCellLists() {
    if (uint8_t** kept = g_spareCellLists.exchange(nullptr)) return kept;
    return static_cast<uint8_t**>(RasterAlloc(kCells * sizeof(uint8_t*)));
}

void KeepCellLists(uint8_t** lists) {
    if (lists) RasterFree(g_spareCellLists.exchange(lists));
}

bool PoolGrow(InverseColorMap* map) {
    auto* block = static_cast<MapPoolBlock*>(RasterAlloc(sizeof(MapPoolBlock)));
    if (!block) return false;
    block->link = map->pool;
    block->free = block->storage;
    map->pool = block;
    return true;
}

void PoolFree(InverseColorMap* map) {
    while (map->pool) {
        MapPoolBlock* link = map->pool->link;
        RasterFree(map->pool);
        map->pool = link;
    }
}

void* MapPoolAlloc(InverseColorMap* map, size_t n) {
    n = PoolBytes(n);
    MapPoolBlock* block = map->pool;
    if (!block || block->free + n >= block->storage + kPoolBytes) {
        if (!PoolGrow(map)) return nullptr;
        block = map->pool;
    }
    void* p = block->free;
    block->free += n;
    return p;
}

size_t NodeBytes(int candidates) {
    return sizeof(ColorBoxNode) + ListBytes(candidates);
}

const uint8_t* NodeGroups(const ColorBoxNode* node) {
    return node->list + GroupsOffset(node->candidateCount);
}

ColorBoxNode* NodeAlloc(InverseColorMap* map, int candidates) {
    auto* node = static_cast<ColorBoxNode*>(MapPoolAlloc(map, NodeBytes(candidates)));
    if (!node) return nullptr;
    node->parent = nullptr;
    std::fill(node->children, node->children + 8, nullptr);
    node->bound = kFarBound;
    node->depth = 0;
    node->candidateCount = 0;
    node->boundKnown = 0;
    node->room = static_cast<int16_t>(candidates);
    return node;
}

ColorBoxNode* ColorBoxRoot(InverseColorMap* map) {
    ColorBoxNode* root = NodeAlloc(map, map->count);
    if (!root) return nullptr;
    for (int c = 0; c < 3; ++c) {
        root->box[c] = 0;
        root->box[3 + c] = 255;
    }
    root->candidateCount = static_cast<int16_t>(map->count);
    root->list[0] = static_cast<uint8_t>(map->count - 1);
    for (int i = 0; i < map->count; ++i)
        root->list[1 + i] = static_cast<uint8_t>(i);
    map->root = root;
    map->rootColoured = 0;
    return root;
}

// Places a colour (blue, green, red) as candidate `place` of the groups.
void PutColour(uint8_t* groups, int place, const uint8_t* bgr) {
    uint8_t* group = groups + kGroupBytes * static_cast<size_t>(place >> 2);
    const uint32_t redGreen = bgr[2] | static_cast<uint32_t>(bgr[1]) << 16;
    const uint32_t blue = bgr[0];
    std::memcpy(group + 4 * (place & 3), &redGreen, 4);
    std::memcpy(group + 16 + 4 * (place & 3), &blue, 4);
}

// Fills the places after the last candidate up to the end of the groups with the far colour.
void PadGroups(uint8_t* groups, int count) {
    const uint32_t far = static_cast<uint16_t>(kFarColour) * 0x10001u;
    const uint32_t farBlue = static_cast<uint16_t>(kFarColour);
    for (int place = count; place < static_cast<int>(4 * GroupCount(count)); ++place) {
        uint8_t* group = groups + kGroupBytes * static_cast<size_t>(place >> 2);
        std::memcpy(group + 4 * (place & 3), &far, 4);
        std::memcpy(group + 16 + 4 * (place & 3), &farBlue, 4);
    }
}

// The root with its candidates' colours, made if missing; null when memory fails.
ColorBoxNode* ColouredRoot(InverseColorMap* map, const uint8_t* entries) {
    if (!map->root && !ColorBoxRoot(map)) return nullptr;
    ColorBoxNode* root = map->root;
    if (!map->rootColoured) {
        const int count = root->candidateCount;
        uint8_t* groups = root->list + GroupsOffset(count);
        for (int i = 0; i < count; ++i)
            PutColour(groups, i, entries + 3 * root->list[1 + i]);
        PadGroups(groups, count);
        map->rootColoured = 1;
    }
    return root;
}

int Mid(const ColorBoxNode* node, int channel) {
    return (node->box[channel] + node->box[3 + channel] + 1) / 2;
}

ColorBoxNode* ColorBoxAddChild(InverseColorMap* map, ColorBoxNode* parent, int octant) {
    ColorBoxNode* child = NodeAlloc(map, parent->candidateCount);
    if (!child) return nullptr;
    child->parent = parent;
    child->depth = static_cast<int16_t>(parent->depth + 1);
    for (int c = 0; c < 3; ++c) {
        const bool upper = (octant >> (2 - c)) & 1;
        const int mid = Mid(parent, c);
        child->box[c] = static_cast<int16_t>(upper ? mid : parent->box[c]);
        child->box[3 + c] = static_cast<int16_t>(upper ? parent->box[3 + c] : mid - 1);
    }
    parent->children[octant] = child;
    return child;
}

// A node's box in the lanes of the groups: red and green interleaved, blue and zero.
struct BoxLanes {
    __m128i loRedGreen, hiRedGreen, loBlue, hiBlue;
    explicit BoxLanes(const ColorBoxNode* node)
        : loRedGreen(_mm_set1_epi32(static_cast<uint16_t>(node->box[0]) | node->box[1] << 16)),
          hiRedGreen(_mm_set1_epi32(static_cast<uint16_t>(node->box[3]) | node->box[4] << 16)),
          loBlue(_mm_set1_epi32(node->box[2])), hiBlue(_mm_set1_epi32(node->box[5])) {}
};

__m128i LoadGroupHalf(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Squared distances from a group's four colours to the farthest point of the box along each
// channel: the larger of the distances to the two faces, whichever side the colour is on. The
// far colour of an empty place is farther than any bound.
__m128i FarthestSquared(const BoxLanes& b, const uint8_t* group) {
    const __m128i rg = LoadGroupHalf(group), blue = LoadGroupHalf(group + 16);
    const __m128i farRg = _mm_max_epi16(_mm_sub_epi16(rg, b.loRedGreen), _mm_sub_epi16(b.hiRedGreen, rg));
    const __m128i farBlue = _mm_max_epi16(_mm_sub_epi16(blue, b.loBlue), _mm_sub_epi16(b.hiBlue, blue));
    return _mm_add_epi32(_mm_madd_epi16(farRg, farRg), _mm_madd_epi16(farBlue, farBlue));
}

// Squared distances from a group's four colours to the nearest point of the box: 0 inside along
// a channel.
__m128i NearestSquared(const BoxLanes& b, const uint8_t* group) {
    const __m128i rg = LoadGroupHalf(group), blue = LoadGroupHalf(group + 16);
    const __m128i zero = _mm_setzero_si128();
    const __m128i nearRg =
        _mm_max_epi16(_mm_max_epi16(_mm_sub_epi16(b.loRedGreen, rg), _mm_sub_epi16(rg, b.hiRedGreen)), zero);
    const __m128i nearBlue =
        _mm_max_epi16(_mm_max_epi16(_mm_sub_epi16(b.loBlue, blue), _mm_sub_epi16(blue, b.hiBlue)), zero);
    return _mm_add_epi32(_mm_madd_epi16(nearRg, nearRg), _mm_madd_epi16(nearBlue, nearBlue));
}

void ColorBoxComputeBound(ColorBoxNode* node) {
    const ColorBoxNode* parent = node->parent;
    int32_t bound = kFarBound;
    if (parent) {
        // The squares stay below 2^23 (the far colour's included): with the lowest normal float's
        // bit they order as floats as they do as integers, and one float minimum keeps the
        // smaller, as in a lookup.
        const BoxLanes box(node);
        const uint8_t* group = NodeGroups(parent);
        const __m128i normal = _mm_set1_epi32(kNormalBit);
        __m128 least = _mm_castsi128_ps(_mm_set1_epi32(kFarBound | kNormalBit));
        for (int i = 0; i < parent->candidateCount; i += 4, group += kGroupBytes)
            least = _mm_min_ps(least, _mm_castsi128_ps(_mm_or_si128(FarthestSquared(box, group), normal)));
        least = _mm_min_ps(least, _mm_shuffle_ps(least, least, _MM_SHUFFLE(1, 0, 3, 2)));
        least = _mm_min_ps(least, _mm_shuffle_ps(least, least, _MM_SHUFFLE(2, 3, 0, 1)));
        bound = _mm_cvtsi128_si32(_mm_castps_si128(least)) & (kNormalBit - 1);
    }
    node->bound = bound;
    node->boundKnown = 1;
}

// Keeps the parent's candidates that may be nearest to some colour of the box, then gives the
// pool back the space made for the others when the node is still its newest piece.
void ColorBoxFilter(InverseColorMap* map, ColorBoxNode* node) {
    const ColorBoxNode* parent = node->parent;
    const BoxLanes box(node);
    const __m128i bound = _mm_set1_epi32(node->bound);
    const int count = parent->candidateCount;
    const uint8_t* from = parent->list + 1;
    const uint8_t* fromGroup = NodeGroups(parent);
    // The kept ones are gathered apart first, since where the node's colours start depends on
    // how many are kept: indices and the two halves of the colours each in a row of its own.
    // Every candidate of a group is written and only the kept ones advance: no branch per
    // candidate.
    uint8_t indices[256 + 16];
    uint32_t redGreen[256 + 8], blue[256 + 8];
    int kept = 0;
    for (int i = 0; i < count; i += 4, fromGroup += kGroupBytes) {
        const int keep =
            _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(NearestSquared(box, fromGroup), bound)));
        for (int j = 0; j < 4; ++j) {
            indices[kept] = from[i + j];
            std::memcpy(redGreen + kept, fromGroup + 4 * j, 4);
            std::memcpy(blue + kept, fromGroup + 16 + 4 * j, 4);
            kept += (keep >> j) & 1;
        }
    }
    // Eight places after the kept ones fill the groups whatever their number (two groups hold
    // up to eight), and the indices go over in pieces of 16 that end before the groups: steps of
    // a fixed count, where loops of the kept count would end where no guess expects.
    for (int place = kept; place < kept + 8; ++place) {
        redGreen[place] = static_cast<uint16_t>(kFarColour) * 0x10001u;
        blue[place] = static_cast<uint16_t>(kFarColour);
    }
    node->list[0] = static_cast<uint8_t>(kept - 1);
    for (int piece = 0; piece < kept; piece += 16)
        std::memcpy(node->list + 1 + piece, indices + piece, 16);
    uint8_t* groups = node->list + GroupsOffset(kept);
    for (size_t g = 0; g < GroupCount(kept); ++g) {
        std::memcpy(groups + kGroupBytes * g, redGreen + 4 * g, 16);
        std::memcpy(groups + kGroupBytes * g + 16, blue + 4 * g, 16);
    }
    node->candidateCount = static_cast<int16_t>(kept);
    auto* end = reinterpret_cast<uint8_t*>(node) + PoolBytes(NodeBytes(node->room));
    if (map->pool->free == end)
        map->pool->free = reinterpret_cast<uint8_t*>(node) + PoolBytes(NodeBytes(kept));
    node->room = static_cast<int16_t>(kept);
}

// Prepares a child on the way down: its bound, then its candidates.
ColorBoxNode* ChildFor(InverseColorMap* map, ColorBoxNode* node, int octant) {
    ColorBoxNode* child = node->children[octant];
    if (!child && !(child = ColorBoxAddChild(map, node, octant))) return nullptr;
    if (!child->boundKnown) ColorBoxComputeBound(child);
    if (child->candidateCount == 0) ColorBoxFilter(map, child);
    return child;
}

// The boxes halve a power of two at each depth: a colour's upper halves are its bits, highest
// first, and no box need be read to choose the octant.
ColorBoxNode* ColorBoxDescend(InverseColorMap* map, ColorBoxNode* node, const int colour[3]) {
    for (int bit = 7 - node->depth; bit >= 8 - kCellBits; --bit) {
        const int octant = (colour[0] >> bit & 1) << 2 | (colour[1] >> bit & 1) << 1 | (colour[2] >> bit & 1);
        node = ChildFor(map, node, octant);
        if (!node) return nullptr;
    }
    return node;
}

uint8_t* InverseColorMapBuildCell(InverseColorMap* map, const int corner[3], const uint8_t* entries) {
    ColorBoxNode* root = ColouredRoot(map, entries);
    ColorBoxNode* node = root ? ColorBoxDescend(map, root, corner) : nullptr;
    return node ? node->list : nullptr;
}

bool ColorBoxSubdivide(InverseColorMap* map, ColorBoxNode* node) {
    int32_t largest = 0;
    for (int octant = 0; octant < 8; ++octant) {
        ColorBoxNode* child = node->children[octant];
        if (!child && !(child = ColorBoxAddChild(map, node, octant))) return false;
        if (!child->boundKnown) ColorBoxComputeBound(child);
        if (child->depth < 3) {
            if (child->candidateCount == 0) ColorBoxFilter(map, child);
            if (!ColorBoxSubdivide(map, child)) return false;
        }
        largest = std::max(largest, child->bound);
    }
    node->bound = largest;
    node->boundKnown = 1;
    return true;
}

// Builds and stores the list of a cell not looked up before; null when memory fails. Out of
// line, so that a lookup in a built cell saves no registers for it.
[[gnu::noinline]] const uint8_t* CellListMade(InverseColorMap* map, int cell, const uint8_t* entries) {
    const int corner[3] = {(cell >> 10) << 3, ((cell >> 5) & 31) << 3, (cell & 31) << 3};
    uint8_t* list = InverseColorMapBuildCell(map, corner, entries);
    if (list) map->cellLists[cell] = list;
    return list;
}

// The candidate list of a colour's cell (channels 0-255), built when first asked; null when it
// cannot be built.
[[gnu::always_inline]] inline const uint8_t* CellList(InverseColorMap* map, int red, int green, int blue,
                                                      const uint8_t* entries) {
    const int cell = (red >> 3) * 1024 + (green >> 3) * 32 + (blue >> 3);
    const uint8_t* list = map->cellLists[cell];
    return list ? list : CellListMade(map, cell, entries);
}

// The nearest of a built cell's candidates to a colour (channels 0-255). Four candidates at a
// time: each lane keeps its smallest squared distance shifted above the candidate's place in the
// list, so that the smallest key is the first nearest candidate, as the scan in list order with a
// strict comparison finds it. Keys carry the lowest normal float's bit, so that they order as
// floats as they do as integers and one float minimum keeps the smaller (no denormals, whatever
// the floating-point modes).
[[gnu::always_inline]] inline int NearestInList(const uint8_t* list, int red, int green, int blue) {
    const int count = list[0] + 1;
    const uint8_t* group = list + GroupsOffset(count);
    const __m128i redGreen = _mm_set1_epi32(red | green << 16);
    const __m128i blueZero = _mm_set1_epi32(blue);
    const __m128i four = _mm_set1_epi32(4);
    __m128i place = _mm_setr_epi32(kNormalBit, kNormalBit + 1, kNormalBit + 2, kNormalBit + 3);
    __m128 best = _mm_castsi128_ps(_mm_set1_epi32(0x7f000000)); // above any key
    const auto take = [&] {
        const __m128i rg = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(group)), redGreen);
        const __m128i b =
            _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(group + 16)), blueZero);
        const __m128i d = _mm_add_epi32(_mm_madd_epi16(rg, rg), _mm_madd_epi16(b, b));
        best = _mm_min_ps(best, _mm_castsi128_ps(_mm_add_epi32(_mm_slli_epi32(d, 8), place)));
        place = _mm_add_epi32(place, four);
        group += kGroupBytes;
    };
    // Every list has the first two groups, padded with the far colour.
    take();
    take();
    for (int g = 4 * kLookupGroups; g < count; g += 4)
        take();
    best = _mm_min_ps(best, _mm_shuffle_ps(best, best, _MM_SHUFFLE(1, 0, 3, 2)));
    best = _mm_min_ps(best, _mm_shuffle_ps(best, best, _MM_SHUFFLE(2, 3, 0, 1)));
    return list[1 + (_mm_cvtsi128_si32(_mm_castps_si128(best)) & 255)];
}

} // namespace

InverseColorMap* InverseColorMapNew(int count) {
    return InverseColorMapCreate(kCellBits, count);
}

InverseColorMap* InverseColorMapCreate(int bits, int count) {
    // A map of no entries would give lists that cannot say their count.
    if (bits != kCellBits || count <= 0 || count > 256) return nullptr;
    auto* map = static_cast<InverseColorMap*>(RasterAlloc(sizeof(InverseColorMap)));
    if (!map) return nullptr;
    map->count = count;
    map->root = nullptr;
    map->pool = nullptr;
    map->cellBytes = static_cast<int32_t>(kCells * sizeof(uint8_t*));
    map->cellLists = TakeCellLists();
    if (!map->cellLists || !ColorBoxRoot(map)) {
        InverseColorMapFree(map);
        return nullptr;
    }
    std::fill(map->cellLists, map->cellLists + kCells, nullptr);
    map->cellSize = kCellSize;
    map->cellBits = kCellBits;
    return map;
}

void InverseColorMapFree(InverseColorMap* map) {
    if (!map) return;
    PoolFree(map);
    KeepCellLists(map->cellLists);
    RasterFree(map);
}

bool InverseColorMapReset(InverseColorMap* map) {
    if (!map) return false;
    std::fill(map->cellLists, map->cellLists + kCells, nullptr);
    map->root = nullptr;
    PoolFree(map);
    return PoolGrow(map);
}

int InverseColorMapLookup(InverseColorMap* map, int red, int green, int blue, const uint8_t* entries) {
    red &= 255;
    green &= 255;
    blue &= 255;
    const uint8_t* list = CellList(map, red, green, blue, entries);
    return list ? NearestInList(list, red, green, blue) : 0;
}

void raster_detail::InverseColorMapLookupRow(InverseColorMap* map, const uint8_t* bgr, int width,
                                             uint8_t* out, const uint8_t* entries) {
    // A pixel equal to the one before takes its index without a second lookup. No pixel has the
    // colour `previous` starts with.
    uint32_t previous = ~0u;
    uint8_t index = 0;
    for (int j = 0; j < width; ++j, bgr += 3) {
        const uint32_t colour =
            bgr[0] | static_cast<uint32_t>(bgr[1]) << 8 | static_cast<uint32_t>(bgr[2]) << 16;
        if (colour != previous) {
            previous = colour;
            if (const uint8_t* list = CellList(map, bgr[2], bgr[1], bgr[0], entries)) {
                index = static_cast<uint8_t>(NearestInList(list, bgr[2], bgr[1], bgr[0]));
            } else {
                index = 0;
                previous = ~0u; // the next such pixel tries to build the cell again
            }
        }
        out[j] = index;
    }
}

void raster_detail::DropSpareCellLists() {
    RasterFree(g_spareCellLists.exchange(nullptr));
}

int32_t InverseColorMapSpread(InverseColorMap* map, const uint8_t* entries) {
    ColorBoxNode* root = ColouredRoot(map, entries);
    if (!root) return 0;
    if (!root->boundKnown && !ColorBoxSubdivide(map, root)) return 0;
    return root->bound;
}

int RasterPaletteNearest(RasterPalette* palette, int red, int green, int blue) {
    if (!palette) return 0;
    if ((palette->inverseMode != 1 || !palette->inverseMap) && !RasterPaletteAttachInverseMap(palette, 1))
        return 0;
    return InverseColorMapLookup(palette->inverseMap, red, green, blue, palette->entries);
}

bool RasterPaletteAttachInverseMap(RasterPalette* palette, int mode) {
    if (!palette || mode != 1) return false;
    InverseColorMap* map = InverseColorMapNew(palette->count);
    if (!map) return false;
    RasterPaletteDetachInverseMap(palette);
    palette->inverseMode = 1;
    palette->inverseMap = map;
    return true;
}

int RasterPaletteDetachInverseMap(RasterPalette* palette) {
    if (!palette) return 0;
    if (palette->inverseMode == 1) InverseColorMapFree(palette->inverseMap);
    palette->inverseMap = nullptr;
    palette->inverseMode = 0;
    return 1;
}

void RasterPaletteResetInverseMap(RasterPalette* palette) {
    if (palette && palette->inverseMode == 1) InverseColorMapReset(palette->inverseMap);
}

void RasterColorToIndex(ColorRecord* out, RasterPalette* palette, const ColorRecord* in) {
    int index;
    if (in->model == kModelPaletteIndex) {
        index = in->value[0] | in->value[1] << 8;
    } else {
        ColorRecord rgb;
        ClrConvertModel(&rgb, kModelRgb, in);
        index = RasterPaletteNearest(palette, rgb.value[2], rgb.value[1], rgb.value[0]);
    }
    out->model = kModelPaletteIndex;
    out->paletteKind = kPaletteCustom;
    out->reserved = 0;
    out->value[0] = static_cast<uint8_t>(index);
    out->value[1] = static_cast<uint8_t>(index >> 8);
    out->value[2] = 0;
    out->value[3] = 0;
}

void RasterColorFromIndex(ColorRecord* out, const RasterPalette* palette, const ColorRecord* in) {
    if (in->model != kModelPaletteIndex) {
        ClrConvertModel(out, kModelRgb, in);
        return;
    }
    const int index = in->value[0] | in->value[1] << 8;
    // An index beyond the palette reads no entry: it stands for black.
    uint8_t b = 0, g = 0, r = 0;
    if (palette && index < palette->count) {
        const uint8_t* e = palette->entries + 3 * index;
        b = e[0];
        g = e[1];
        r = e[2];
    }
    out->model = kModelRgb;
    out->paletteKind = kPaletteCustom;
    out->reserved = 0;
    out->value[0] = b;
    out->value[1] = g;
    out->value[2] = r;
}
