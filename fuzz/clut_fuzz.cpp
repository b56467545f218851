// Colour lookup-table files: the input is the file's plain bytes (scrambled here with the
// library's keystream, as the files are stored, so mutations act on the fields). What loads
// answers its queries within their sizes and converts a row of pixels.
#include "fuzz_support.h"

#include "clut-private.h"
#include "clut_writer.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    std::vector<uint8_t> bytes(data, data + size);
    clut::KeyStream().Apply(bytes.data(), bytes.size());
    std::string path = fuzz::InputFile("input.clt", bytes.data(), bytes.size());
    ColorLookupTable* table = nullptr;
    int code = ColorLookupTableLoadStatus(path.c_str(), &table);
    if ((code == 0) != (table != nullptr)) std::abort(); // loaded exactly when it says so
    if (!table) return 0;

    int inputs = 0, outputs = 0;
    ColorLookupTableQuery(table, kClutInputCount, &inputs);
    ColorLookupTableQuery(table, kClutOutputCount, &outputs);
    if (inputs < 1 || inputs > 4 || outputs < 1 || outputs > 4) std::abort();
    std::vector<int> points(static_cast<size_t>(inputs));
    ColorLookupTableQuery(table, kClutPointCounts, points.data());
    size_t nodes = 0;
    for (int p : points)
        nodes += static_cast<size_t>(p);
    std::vector<uint8_t> nodeTables(nodes + 1024);
    ColorLookupTableQuery(table, kClutNodeTables, nodeTables.data());

    // Eight pixels, interleaved, every channel value from the input's first bytes.
    uint8_t row[8 * 4], out[8 * 4];
    for (size_t i = 0; i < sizeof row; ++i)
        row[i] = static_cast<uint8_t>(i * 37 + (size > i ? data[i] : 0));
    uint8_t* source[4] = {row, row + 1, row + 2, row + 3};
    uint8_t* target[4] = {out, out + 1, out + 2, out + 3};
    ColorLookupTableApply(table, 8, source, 4, target, 4);
    ColorLookupTableSetRanges(table, 10, 240, 0, 255);
    ColorLookupTableApply(table, 8, source, 4, source, 4);
    ColorLookupTableFree(table);
    return 0;
}

void FuzzSeeds() {
    // Tables as the writer lays them out, in plain bytes: a version-2 grid with its node
    // tables, 1-D tables of one and three channels, and a version-0 grid by exponents.
    auto plain = [](const TableDesc& desc) {
        std::vector<uint8_t> bytes = ClutFileBytes(desc);
        clut::KeyStream().Apply(bytes.data(), bytes.size());
        return bytes;
    };
    TableDesc grid;
    grid.points = {2, 3, 2};
    grid.nodes = {{0, 255}, {0, 100, 255}, {0, 255}};
    grid.data = GridData(grid.nodes, 3,
                         [](const std::vector<int>& in, int c) { return static_cast<uint8_t>(in[c]); });
    fuzz::Seed("grid-v2", plain(grid));
    for (auto [channels, space] : {std::pair{1, 5}, std::pair{3, 7}}) {
        TableDesc flat;
        flat.inputs = flat.outputs = channels;
        flat.inputSpace = flat.outputSpace = space;
        flat.grid = 0;
        flat.points.assign(static_cast<size_t>(channels), 0);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 256; ++i)
                flat.data.push_back(static_cast<uint8_t>(255 - i));
        fuzz::Seed("curves-" + std::to_string(channels), plain(flat));
    }
    TableDesc even;
    even.version = 0;
    even.points = {0, 0, 0};
    even.data = GridData({EvenNodes(2), EvenNodes(2), EvenNodes(2)}, 3,
                         [](const std::vector<int>& in, int c) { return static_cast<uint8_t>(255 - in[c]); });
    fuzz::Seed("grid-v0", plain(even));
}
