// Colour lookup-table library: the file layer, loading (header checks, node tables, grid data,
// validation, axis tables and curves), freeing, queries and linear ranges. The conversion of
// pixel rows is in clutapply.cpp.
#include "clut-private.h"

#include "win32/kernel.h"
#include "win32/mmio.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

using namespace clut;

namespace {

// Counts tables and their data separately, so a loaded table adds 2 and freeing it takes both
// away.
std::atomic<int> g_liveBlocks{0};

// The memory isn't cleared, so whoever asks for a block has to fill it. Failed requests aren't
// counted.
void* AllocateBlock(size_t bytes) {
    void* p = HeapAlloc(GetProcessHeap(), 0, bytes);
    if (p) ++g_liveBlocks;
    return p;
}

void FreeBlock(void* p) {
    if (!p) return;
    HeapFree(GetProcessHeap(), 0, p);
    --g_liveBlocks;
}

// A path opened with the run-time library's buffered file functions, or a caller's open mmio
// handle named by a descriptor. Reads ask for exact lengths.
class TableFile {
  public:
    ~TableFile() {
        if (file_) std::fclose(file_); // a caller's mmio handle stays open
    }
    int Open(const char* name) {
        if (!name) return kClutBadArgument;
        // A descriptor is a zero byte, the letter M and a 32-bit handle value. The value starts at
        // offset 2, where it may not be aligned, so it is copied out with memcpy.
        if (name[0] == '\0' && name[1] == 'M') {
            DWORD value;
            std::memcpy(&value, name + 2, sizeof value);
            mmio_ = static_cast<HMMIO>(UlongToHandle(value));
            return mmio_ ? kClutOk : kClutBadArgument;
        }
        file_ = WinFopen(name, "rb");
        return file_ ? kClutOk : kClutReadError;
    }
    // Either the full count is read or the call is an error; a short read isn't reported as
    // partial success. mmioRead takes a signed 32-bit length, hence the limit.
    int Read(void* buffer, size_t count) {
        if (count == 0) return kClutOk;
        if (mmio_) {
            if (count > 0x7FFFFFFF) return kClutReadError;
            LONG n = static_cast<LONG>(count);
            return mmioRead(mmio_, static_cast<HPSTR>(buffer), n) == n ? kClutOk : kClutReadError;
        }
        return std::fread(buffer, count, 1, file_) == 1 ? kClutOk : kClutReadError;
    }
    // Bytes from the position to the end; -1 when that cannot be told.
    int64_t Remaining() {
        if (mmio_) {
            LONG here = mmioSeek(mmio_, 0, SEEK_CUR);
            if (here == -1) return -1;
            LONG end = mmioSeek(mmio_, 0, SEEK_END);
            // The seek back comes first in the test, so the position is restored even if finding
            // the end failed. A caller's handle may start in the middle of a larger file, so only
            // the distance from here counts.
            if (mmioSeek(mmio_, here, SEEK_SET) == -1 || end == -1) return -1;
            return int64_t(end) - here;
        }
        long here = std::ftell(file_);
        if (here < 0 || std::fseek(file_, 0, SEEK_END) != 0) return -1;
        long end = std::ftell(file_);
        if (std::fseek(file_, here, SEEK_SET) != 0 || end < 0) return -1;
        return int64_t(end) - here;
    }

  private:
    FILE* file_ = nullptr;
    HMMIO mmio_ = nullptr;
};

// Gives 0 for an unknown space. Channel counts are at least 1, so Validate then finds a mismatch
// and refuses the table.
int SpaceChannels(int space) {
    switch (space) {
    case 1:
        return 3;
    case 4:
        return 4;
    case 5:
        return 1;
    case 7:
    case 8:
        return 3;
    default:
        return 0;
    }
}

// One channel is possible only from version 2 on.
bool CountAllowed(int version, int count) {
    return version == 2 ? (count == 1 || count == 3 || count == 4) : (count == 3 || count == 4);
}

bool SpaceAllowed(int version, int space) {
    if (version == 1) return space == 1 || space == 4 || space == 7 || space == 8;
    return space == 1 || space == 4 || space == 5 || space == 7 || space == 8;
}

// Checks the descrambled header and takes its values into the table.
int ReadHeader(const uint8_t* h, ColorLookupTable& t) {
    if (h[0] != kSignature0 || h[1] != kSignature1) return kClutBadFile;
    // The version is read before the counts, because it decides which counts and size codes are
    // allowed.
    t.version = h[8];
    if (t.version > 2) return kClutBadFile;
    t.inputs = h[2];
    t.outputs = h[3];
    if (!CountAllowed(t.version, t.inputs) || !CountAllowed(t.version, t.outputs)) return kClutBadFile;
    for (int a = 0; a < t.inputs; ++a) {
        int value = h[4 + a];
        // Before version 2 the size byte is a power: 0 gives 2 points, 1 gives 3 and 4 gives 17.
        // In version 2 it is the count itself, with 0 standing for 256, which doesn't fit in a
        // byte, and 1 refused because a cell needs two points.
        if (t.version < 2) {
            if (value > 4) return kClutBadFile;
            t.axes[a].points = (1 << value) + 1;
        } else {
            if (value == 1) return kClutBadFile;
            t.axes[a].points = value == 0 ? 256 : value;
        }
    }
    // Version 0 files don't state their spaces, so these follow from the channel counts: 3 means
    // space 1 and 4 means space 4.
    if (t.version == 0) {
        t.inputSpace = t.inputs == 3 ? 1 : 4;
        t.outputSpace = t.outputs == 3 ? 1 : 4;
        t.grid = 1;
        return kClutOk;
    }
    t.inputSpace = h[9];
    t.outputSpace = h[10];
    if (!SpaceAllowed(t.version, t.inputSpace) || !SpaceAllowed(t.version, t.outputSpace))
        return kClutBadFile;
    if (t.version == 1) {
        t.grid = 1;
        for (int a = 0; a < t.inputs; ++a) {
            int p = t.axes[a].points;
            if (p != 2 && p != 3 && p != 5 && p != 9 && p != 17) return kClutBadGrid;
        }
        return kClutOk;
    }
    if (h[11] > 1) return kClutBadFile;
    t.grid = h[11];
    // In version 2 the rest of the header must be zero, so a file that puts something there is
    // refused rather than misread.
    for (int i = 12; i < kHeaderSize; ++i)
        if (h[i] != 0) return kClutBadFile;
    return kClutOk;
}

// Grid bytes or the 1-D tables' bytes; 0 when the table is too large to hold.
uint64_t DataBytes(const ColorLookupTable& t) {
    uint64_t bytes = t.grid ? uint64_t(t.outputs) : 256u * uint64_t(t.inputs);
    if (t.grid)
        for (int a = 0; a < t.inputs; ++a)
            bytes *= uint64_t(t.axes[a].points);
    return bytes > kMaxDataBytes ? 0 : bytes;
}

// Relies on point counts of a power of two plus one, for which the step is exact. Five points give
// 0, 64, 128, 192 and 255, the last cut from 256 to fit a byte.
void EvenNodes(Axis& axis) {
    int step = 256 / (axis.points - 1);
    for (int k = 0; k < axis.points; ++k)
        axis.nodes[k] = static_cast<uint8_t>(k * step > 255 ? 255 : k * step);
    axis.nodes[axis.points - 1] = 255;
}

// Must pass before BuildAxisTables runs: strictly rising nodes keep its divisor above 0, and nodes
// from 0 to 255 put every input value inside a cell. Tables without a grid map each channel to
// itself, so their two sides must agree in count and space.
int Validate(const ColorLookupTable& t) {
    if (t.grid != 0 && t.grid != 1) return kClutBadArgument;
    if (!t.grid && (t.inputs != t.outputs || t.inputSpace != t.outputSpace)) return kClutBadArgument;
    if (t.version > 2) return kClutBadArgument;
    if (t.version < 2 && (t.inputSpace == 5 || t.outputSpace == 5)) return kClutBadArgument;
    if (SpaceChannels(t.inputSpace) != t.inputs || SpaceChannels(t.outputSpace) != t.outputs)
        return kClutBadArgument;
    for (int a = 0; a < t.inputs; ++a) {
        const Axis& axis = t.axes[a];
        if (!axis.hasNodes) {
            if (axis.points != 256) return kClutBadArgument;
            continue;
        }
        if (axis.points < 2 || axis.points > 256) return kClutBadArgument;
        if (axis.nodes[0] != 0 || axis.nodes[axis.points - 1] != 255) return kClutBadArgument;
        for (int k = 1; k < axis.points; ++k)
            if (axis.nodes[k] <= axis.nodes[k - 1]) return kClutBadArgument;
    }
    return t.data ? kClutOk : kClutBadArgument;
}

void BuildAxisTables(ColorLookupTable& t) {
    // The first input varies fastest in the data. With 3 outputs and 5 points per axis the strides
    // are 3, 15 and 75 bytes.
    uint32_t stride = static_cast<uint32_t>(t.outputs);
    for (int a = 0; a < t.inputs; ++a) {
        Axis& axis = t.axes[a];
        axis.stride = stride;
        stride *= static_cast<uint32_t>(axis.points); // bounded by kMaxDataBytes
        if (!axis.hasNodes) continue;
        int j = 0;
        for (int i = 0; i < 256; ++i) {
            // Both i and the nodes rise, so j never has to go back. It stops at the last cell, so
            // input 255 gets that cell with a fraction of 256 instead of a cell beyond the grid.
            while (j < axis.points - 2 && i >= axis.nodes[j + 1])
                ++j;
            int g = axis.nodes[j + 1] - axis.nodes[j];
            axis.offsets[i] = static_cast<uint32_t>(j) * axis.stride;
            // Position in the cell in 256ths, rounded. For input 100 between nodes 64 and 128 it
            // is (36 * 256 + 32) / 64 = 144.
            axis.fractions[i] = static_cast<uint16_t>(((i - axis.nodes[j]) * 256 + g / 2) / g);
        }
    }
}

// Identities; space 7 keeps its second and third channels biased by 128.
void IdentityCurves(uint8_t* curve, int space, int channel) {
    bool biased = space == 7 && (channel == 1 || channel == 2);
    for (int i = 0; i < 256; ++i)
        curve[i] = static_cast<uint8_t>(biased ? i ^ 0x80 : i);
}

// A straight line from low at input 0 to high at input 255, rounded and held within 0 to 255. Low
// 16 and high 235 give 126 at input 128. Low may be above high, which gives a falling curve.
void Ramp(uint8_t* curve, int low, int high) {
    for (int i = 0; i < 256; ++i) {
        int v = (low * 255 + (high - low) * i + 127) / 255;
        curve[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

// On failure the table is left partly filled and the caller frees it; data is stored in the table
// as soon as it is allocated, so that this works from any point.
int Load(TableFile& file, ColorLookupTable& t) {
    uint8_t header[kHeaderSize];
    if (int r = file.Read(header, sizeof header)) return r;
    // One keystream covers the whole file, so every block must be descrambled once, in file order
    // and straight after it is read. Skipping one or changing the order would garble all that
    // follows.
    KeyStream key;
    key.Apply(header, sizeof header);
    if (int r = ReadHeader(header, t)) return r;

    t.dataBytes = DataBytes(t);
    if (t.dataBytes == 0) return kClutBadFile;
    for (int a = 0; a < t.inputs; ++a) {
        Axis& axis = t.axes[a];
        // Only grids with several inputs interpolate between nodes. One-input grids and plain
        // tables are looked up directly by input value.
        axis.hasNodes = t.grid && t.inputs > 1;
        if (!axis.hasNodes) continue;
        if (t.version < 2) {
            // Older versions store no node tables, so nothing is read here and the keystream
            // doesn't move.
            EvenNodes(axis);
            continue;
        }
        if (axis.points > 256) return kClutBadArgument;
        if (int r = file.Read(axis.nodes, static_cast<size_t>(axis.points))) return r;
        key.Apply(axis.nodes, static_cast<size_t>(axis.points));
    }

    int64_t remaining = file.Remaining();
    // Refuses a file that is too short before memory for its claimed size is taken. When the
    // length can't be told, the exact read below finds the shortage.
    if (remaining >= 0 && uint64_t(remaining) < t.dataBytes) return kClutReadError;
    t.data = static_cast<uint8_t*>(AllocateBlock(static_cast<size_t>(t.dataBytes)));
    if (!t.data) return kClutNoMemory;
    if (int r = file.Read(t.data, static_cast<size_t>(t.dataBytes))) return r;
    key.Apply(t.data, static_cast<size_t>(t.dataBytes));

    if (int r = Validate(t)) return r;
    BuildAxisTables(t);
    for (int a = 0; a < t.inputs; ++a)
        IdentityCurves(t.axes[a].curve, t.inputSpace, a);
    for (int c = 0; c < t.outputs; ++c)
        IdentityCurves(t.outputCurves[c], t.outputSpace, c);
    return kClutOk;
}

} // namespace

// Sets *table to null before anything can fail, so the caller never sees a stale pointer after an
// error. A file opened by path is closed on every return by the destructor of TableFile.
int ColorLookupTableLoadStatus(const char* name, ColorLookupTable** table) {
    if (table) *table = nullptr;
    if (!table) return kClutBadArgument;
    TableFile file;
    if (int r = file.Open(name)) return r;
    void* memory = AllocateBlock(sizeof(ColorLookupTable));
    if (!memory) return kClutNoMemory;
    // Constructing in place runs the member initialisers, so data is null and ColorLookupTableFree
    // can be used even if Load fails at the header.
    auto* t = new (memory) ColorLookupTable;
    int r = Load(file, *t);
    if (r != kClutOk) {
        ColorLookupTableFree(t);
        return r;
    }
    *table = t;
    return kClutOk;
}

int ColorLookupTableLiveBlocks() {
    return g_liveBlocks;
}

ColorLookupTable* ColorLookupTableLoad(const char* name) {
    ColorLookupTable* table = nullptr;
    ColorLookupTableLoadStatus(name, &table);
    return table;
}

// Accepts null and tables that were only partly loaded. The table came from the heap through
// placement new, so its destructor is called by hand before the block is returned; delete must not
// be used on it.
void ColorLookupTableFree(ColorLookupTable* table) {
    if (!table) return;
    FreeBlock(table->data);
    table->~ColorLookupTable();
    FreeBlock(table);
}

// The caller must provide enough room for the item: one int for most, one int per input for the
// point counts, and one byte per grid point for the node tables, so 3 axes of 17 points need 51
// bytes.
int ColorLookupTableQuery(const ColorLookupTable* table, int item, void* out) {
    if (!table || !out) return kClutBadArgument;
    int* value = static_cast<int*>(out);
    switch (item) {
    case kClutInputCount:
        *value = table->inputs;
        return kClutOk;
    case kClutOutputCount:
        *value = table->outputs;
        return kClutOk;
    case kClutInputSpace:
        *value = table->inputSpace;
        return kClutOk;
    case kClutOutputSpace:
        *value = table->outputSpace;
        return kClutOk;
    case kClutGridFlag:
        *value = table->grid;
        return kClutOk;
    case kClutVersion:
        *value = table->version;
        return kClutOk;
    case kClutPointCounts:
        for (int a = 0; a < table->inputs; ++a)
            value[a] = table->axes[a].points;
        return kClutOk;
    case kClutNodeTables: {
        auto* bytes = static_cast<uint8_t*>(out);
        // The axes follow each other without separators, so the caller needs the point counts to
        // split them. An axis without nodes reports its own input values, 0 to 255.
        for (int a = 0; a < table->inputs; ++a) {
            const Axis& axis = table->axes[a];
            for (int k = 0; k < axis.points; ++k)
                *bytes++ = axis.hasNodes ? axis.nodes[k] : static_cast<uint8_t>(k);
        }
        return kClutOk;
    }
    default:
        return kClutBadArgument;
    }
}

// Replaces the curves set at loading, or by an earlier call, with linear ones. In spaces 7 and 8
// only the first channel gets the range; the other two keep the curves they have.
int ColorLookupTableSetRanges(ColorLookupTable* table, int inLow, int inHigh, int outLow, int outHigh) {
    if (!table) return kClutBadArgument;
    bool oneIn = table->inputSpace == 7 || table->inputSpace == 8;
    bool oneOut = table->outputSpace == 7 || table->outputSpace == 8;
    for (int a = 0; a < (oneIn ? 1 : table->inputs); ++a)
        Ramp(table->axes[a].curve, inLow, inHigh);
    for (int c = 0; c < (oneOut ? 1 : table->outputs); ++c)
        Ramp(table->outputCurves[c], outLow, outHigh);
    return kClutOk;
}
