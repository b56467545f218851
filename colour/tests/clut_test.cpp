/*
 * Describes lookup tables in memory, writes them out as files, loads them and checks the load
 * codes, the answers to queries and the converted pixels. LoadCode and Load take a description
 * through the disk to a loaded table, and Apply sends one pixel through it. Expected pixels are
 * worked by hand or come from Reference, which computes the interpolation from the same nodes and
 * data in another form. Loaded tables must be freed before a test ends, because the fixture then
 * expects no live blocks.
 */
#include "clut-private.h"
#include "clut_writer.h"
#include "colour_test.h"

#include <cstring>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

const char kFile[] = "C:\\clut\\table.clt";

// A version-2 grid of 3 inputs and 3 outputs, 2 points per axis.
TableDesc SmallGrid() {
    TableDesc desc;
    desc.points = {2, 2, 2};
    desc.nodes = {{0, 255}, {0, 255}, {0, 255}};
    // Output channel c repeats input c at each node, so the grid is an identity. Its 2 * 2 * 2
    // nodes with 3 outputs take 24 data bytes.
    desc.data = GridData(desc.nodes, 3,
                         [](const std::vector<int>& in, int c) { return static_cast<uint8_t>(in[c]); });
    return desc;
}

// 1-D tables: one identity table per channel.
TableDesc Identity1D(int channels, int space) {
    TableDesc desc;
    desc.inputs = desc.outputs = channels;
    desc.inputSpace = desc.outputSpace = space;
    desc.grid = 0;
    // A point count of 0 stands for 256, which would not fit a byte, so each channel adds 256 data
    // bytes below.
    desc.points.assign(static_cast<size_t>(channels), 0);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < 256; ++i)
            desc.data.push_back(static_cast<uint8_t>(i));
    return desc;
}

// Rewrites the one test file and returns the loader's code. With a table argument the caller takes
// ownership of the result, which is null on failure; without one the result is freed here.
int LoadCode(const TableDesc& desc, ColorLookupTable** table = nullptr) {
    WriteBytes(kFile, ClutFileBytes(desc));
    ColorLookupTable* loaded = nullptr;
    int code = ColorLookupTableLoadStatus(kFile, &loaded);
    if (table)
        *table = loaded;
    else
        ColorLookupTableFree(loaded);
    return code;
}

// Lets a test leave early through a failed assertion and still free its table before TearDown
// counts the blocks.
struct TableFree {
    void operator()(ColorLookupTable* table) const { ColorLookupTableFree(table); }
};
using Table = std::unique_ptr<ColorLookupTable, TableFree>;

// A function that returns a value cannot use the fatal assertions, so a failed load is recorded
// here and gives null; callers must check for that before using the table.
Table Load(const TableDesc& desc) {
    ColorLookupTable* table = nullptr;
    EXPECT_EQ(LoadCode(desc, &table), 0);
    return Table(table);
}

// Converts one pixel of up to four channels.
std::vector<int> Apply(const ColorLookupTable* table, std::vector<uint8_t> in, int outputs) {
    uint8_t out[4] = {};
    // The converter takes one pointer per channel, and channels the pixel lacks get null. All four
    // targets are real whatever the table's output count, and the outputs argument just limits
    // what is returned.
    uint8_t* source[4] = {&in[0], in.size() > 1 ? &in[1] : nullptr, in.size() > 2 ? &in[2] : nullptr,
                          in.size() > 3 ? &in[3] : nullptr};
    uint8_t* target[4] = {&out[0], &out[1], &out[2], &out[3]};
    EXPECT_EQ(ColorLookupTableApply(table, 1, source, 1, target, 1), 0);
    return std::vector<int>(out, out + outputs);
}

// Tetrahedral interpolation written as corner weights: a corner whose set axes are S weighs
// max(0, min of the fractions in S - max of the fractions outside S), with 256 and 0 for the
// empty sides.
int Reference(const std::vector<std::vector<uint8_t>>& nodes, const std::vector<uint8_t>& data, int outputs,
              const std::vector<uint8_t>& in, int channel) {
    size_t n = nodes.size();
    std::vector<int> cell(n), fraction(n);
    std::vector<uint32_t> stride(n);
    uint32_t s = static_cast<uint32_t>(outputs);
    // The first axis varies fastest. For 2 points per axis and 3 outputs the strides are 3, 6 and
    // 12 bytes.
    for (size_t a = 0; a < n; ++a) {
        stride[a] = s;
        s *= static_cast<uint32_t>(nodes[a].size());
        int j = 0;
        // The search stops at the last cell, so an input of 255 gets fraction 256 there instead of
        // starting a cell past the end. An input on an inner node starts the cell above it with
        // fraction 0.
        while (j + 2 < static_cast<int>(nodes[a].size()) && in[a] >= nodes[a][static_cast<size_t>(j + 1)])
            ++j;
        int g = nodes[a][static_cast<size_t>(j + 1)] - nodes[a][static_cast<size_t>(j)];
        cell[a] = j;
        // Rounded to the nearest 1/256 of the cell: for nodes 0 and 255, input 200 gives (51200 +
        // 127) / 255 = 201. The gap g must not be 0, which holds because nodes rise strictly.
        fraction[a] = ((in[a] - nodes[a][static_cast<size_t>(j)]) * 256 + g / 2) / g;
    }
    int sum = 0;
    // Each mask is one corner of the cell, a set bit meaning the upper node on that axis. For
    // fractions 201, 100 and 50, corner x weighs 201 - 100 = 101 while corner y would weigh 100 -
    // 201 and counts as 0. The weights add up to 256.
    for (unsigned mask = 0; mask < (1u << n); ++mask) {
        int inside = 256, outside = 0;
        uint32_t at = static_cast<uint32_t>(channel);
        for (size_t a = 0; a < n; ++a) {
            bool set = mask & (1u << a);
            if (set)
                inside = std::min(inside, fraction[a]);
            else
                outside = std::max(outside, fraction[a]);
            at += static_cast<uint32_t>(cell[a] + (set ? 1 : 0)) * stride[a];
        }
        sum += std::max(0, inside - outside) * data[at];
    }
    // Rounds up. The largest sum is 256 * 255, and (65280 + 255) / 256 is still 255, so the result
    // fits a byte.
    return (sum + 255) / 256;
}

} // namespace

class Clut : public ColourTest {
  protected:
    // Catches tables a test forgot and blocks left over from loads that failed half way.
    void TearDown() override {
        EXPECT_EQ(ColorLookupTableLiveBlocks(), 0);
        ColourTest::TearDown();
    }
};

TEST_F(Clut, HeaderAndTableChecks) {
    // Each change spoils one aspect of a sound description. In these cases -8 means a refused
    // header, -5 a file that ends too soon, and -1 header values that do not fit together or node
    // tables that break the rules.
    struct Case {
        const char* what;
        int code;
        std::function<void(TableDesc&)> change;
    } cases[] = {
        {"sound", 0, [](TableDesc&) {}},
        {"signature", -8,
         [](TableDesc& s) {
             // A patch is an offset and a byte laid over the finished file, for header bytes that
             // have no field of their own here.
             s.patches = {{0, 0x5B}};
         }},
        {"version 3", -8, [](TableDesc& s) { s.version = 3; }},
        {"two inputs", -8, [](TableDesc& s) { s.inputs = 2; }},
        {"five outputs", -8, [](TableDesc& s) { s.outputs = 5; }},
        {"one input in version 1", -8,
         [](TableDesc& s) {
             s.version = 1;
             s.inputs = 1;
             s.nodes.clear();
         }},
        {"points byte 1", -8,
         [](TableDesc& s) {
             s.points = {2, 1, 2};
         }},
        {"space 3", -8, [](TableDesc& s) { s.inputSpace = 3; }},
        {"space 5 in version 1", -8,
         [](TableDesc& s) {
             s.version = 1;
             s.points = {0, 0, 0};
             s.nodes.clear();
             s.outputSpace = 5;
         }},
        {"curves flag 2", -8, [](TableDesc& s) { s.grid = 2; }},
        {"byte 13", -8,
         [](TableDesc& s) {
             s.patches = {{13, 1}};
         }},
        {"byte 127", -8,
         [](TableDesc& s) {
             s.patches = {{127, 9}};
         }},
        {"exponent 5", -8,
         [](TableDesc& s) {
             s.version = 0;
             // One above the largest exponent that EarlyVersionsSpaceTheirNodesEvenly loads.
             s.points = {4, 5, 4};
             s.nodes.clear();
         }},
        {"4-D of 256 points", -8,
         [](TableDesc& s) {
             // The size has to be refused from the header: 256 to the power 4 is 2 to the power
             // 32, which would wrap to 0 in 32 bits. The next case, 200 to the power 4 times 3
             // outputs, is 4,800,000,000 bytes and would wrap to a plausible 505,032,704.
             s.inputs = 4;
             s.inputSpace = 4;
             s.points = {0, 0, 0, 0};
             s.nodes.clear();
         }},
        {"4-D of 200 points", -8,
         [](TableDesc& s) {
             s.inputs = 4;
             s.inputSpace = 4;
             s.points = {200, 200, 200, 200};
             s.nodes.clear();
         }},
        {"data short", -5, [](TableDesc& s) { s.data.pop_back(); }},
        {"nodes short", -5,
         [](TableDesc& s) {
             s.nodes.pop_back();
             // The data goes too, otherwise its first bytes would be read as the missing node
             // table and the file would end later than intended.
             s.data.clear();
         }},
        {"space of 4 channels for 3", -1, [](TableDesc& s) { s.inputSpace = 4; }},
        {"space 5 for 3 outputs", -1, [](TableDesc& s) { s.outputSpace = 5; }},
        {"last node 254", -1,
         [](TableDesc& s) {
             // The end nodes must be exactly 0 and 255, so that every input byte lies between two
             // nodes.
             s.nodes[1] = {0, 254};
         }},
        {"first node 1", -1,
         [](TableDesc& s) {
             s.nodes[2] = {1, 255};
         }},
        {"nodes not rising", -1,
         [](TableDesc& s) {
             s.points = {3, 2, 2};
             s.nodes[0] = {0, 0, 255};
             // The third point on the first axis makes 3 * 2 * 2 nodes, 36 data bytes instead of
             // 24. Adding the 12 keeps the length right, so the repeated node is what gets
             // refused.
             s.data.insert(s.data.end(), 12, 0);
         }},
        {"1-D tables of unequal counts", -1,
         [](TableDesc& s) {
             s = Identity1D(3, 1);
             s.outputs = 4;
             // The output space is changed along with the count, so the two agree and the unequal
             // channel counts are the sole reason for refusal.
             s.outputSpace = 4;
         }},
        {"1-D tables of 17 points", -1,
         [](TableDesc& s) {
             s = Identity1D(3, 1);
             s.points = {17, 0, 0};
         }},
        {"one-input grid of 17 points", -1,
         [](TableDesc& s) {
             s.inputs = 1;
             s.inputSpace = 5;
             s.points = {17};
             s.nodes.clear();
             // The data has the full length for 17 nodes, so the point count is refused and not
             // the file size.
             s.data.assign(17 * 3, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableDesc desc = SmallGrid();
        c.change(desc);
        EXPECT_EQ(LoadCode(desc), c.code);
        // Checked per case as well as in TearDown, so that a leak is reported under the name of
        // its case.
        EXPECT_EQ(ColorLookupTableLiveBlocks(), 0);
    }
    EXPECT_EQ(ColorLookupTableLoad("C:\\clut\\none.clt"), nullptr);
    // Zeros would fail the signature check with -8; the expected -5 shows that the header's length
    // is judged first.
    WriteBytes(kFile, std::vector<uint8_t>(100, 0));
    ColorLookupTable* table = nullptr;
    EXPECT_EQ(ColorLookupTableLoadStatus(kFile, &table), -5); // a short header
    EXPECT_EQ(table, nullptr);
}

TEST_F(Clut, EarlyVersionsSpaceTheirNodesEvenly) {
    // Version 0 gives an exponent in place of a point count: exponent 2 means 4 intervals of 64,
    // hence 5 nodes, with the last one at 255 because 256 does not fit a byte.
    struct Case {
        int exponent;
        std::vector<uint8_t> nodes;
    } cases[] = {
        {0, {0, 255}},
        {1, {0, 128, 255}},
        {2, {0, 64, 128, 192, 255}},
        {3, {0, 32, 64, 96, 128, 160, 192, 224, 255}},
        {4, {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exponent);
        TableDesc desc;
        desc.version = 0;
        desc.points = {c.exponent, c.exponent, c.exponent};
        desc.inputSpace = desc.outputSpace = 99; // ignored by version 0
        std::vector<std::vector<uint8_t>> nodes(3, c.nodes);
        desc.data = GridData(nodes, 3,
                             [](const std::vector<int>& in, int ch) { return static_cast<uint8_t>(in[ch]); });
        Table table = Load(desc);
        ASSERT_NE(table, nullptr);
        int points[4] = {};
        EXPECT_EQ(ColorLookupTableQuery(table.get(), kClutPointCounts, points), 0);
        EXPECT_EQ(points[2], static_cast<int>(c.nodes.size()));
        // Node tables are returned back to back, first axis first, with no counts between them, so
        // a caller needs the point counts to size and split the buffer.
        std::vector<uint8_t> all(c.nodes.size() * 3);
        EXPECT_EQ(ColorLookupTableQuery(table.get(), kClutNodeTables, all.data()), 0);
        EXPECT_EQ(std::vector<uint8_t>(all.begin(), all.begin() + static_cast<long>(c.nodes.size())),
                  c.nodes);
        int space = 0;
        ColorLookupTableQuery(table.get(), kClutInputSpace, &space);
        EXPECT_EQ(space, 1); // 3 channels
        // An input on a node takes that node's values unchanged.
        for (uint8_t node : c.nodes)
            EXPECT_EQ(Apply(table.get(), {node, node, node}, 3), (std::vector<int>{node, node, node}));
    }
}

TEST_F(Clut, QueriesAnswerTheTablesShape) {
    TableDesc desc = SmallGrid();
    desc.outputs = 4;
    desc.outputSpace = 4;
    desc.points = {2, 3, 2};
    desc.nodes = {{0, 255}, {0, 100, 255}, {0, 255}};
    desc.data =
        GridData(desc.nodes, 4, [](const std::vector<int>&, int c) { return static_cast<uint8_t>(c); });
    Table table = Load(desc);
    ASSERT_NE(table, nullptr);
    struct Item {
        int item, value;
    } items[] = {{kClutInputCount, 3},  {kClutOutputCount, 4}, {kClutInputSpace, 1},
                 {kClutOutputSpace, 4}, {kClutGridFlag, 1},    {kClutVersion, 2}};
    for (const Item& i : items) {
        int value = -1;
        EXPECT_EQ(ColorLookupTableQuery(table.get(), i.item, &value), 0);
        EXPECT_EQ(value, i.value) << i.item;
    }
    // The axes have 2, 3 and 2 points, which makes 7 bytes.
    uint8_t nodes[7];
    EXPECT_EQ(ColorLookupTableQuery(table.get(), kClutNodeTables, nodes), 0);
    EXPECT_EQ(std::vector<uint8_t>(nodes, nodes + 7), (std::vector<uint8_t>{0, 255, 0, 100, 255, 0, 255}));
    int value;
    EXPECT_EQ(ColorLookupTableQuery(table.get(), 8, &value), -1);
    EXPECT_EQ(ColorLookupTableQuery(nullptr, 0, &value), -1);

    // The assignment frees the grid loaded before.
    table = Load(Identity1D(1, 5));
    ASSERT_NE(table, nullptr);
    std::vector<uint8_t> ramp(256);
    EXPECT_EQ(ColorLookupTableQuery(table.get(), kClutNodeTables, ramp.data()),
              0); // 256 points, no node table
    EXPECT_EQ(ramp[0], 0);
    EXPECT_EQ(ramp[200], 200);
    EXPECT_EQ(ramp[255], 255);
}

TEST_F(Clut, CurvesAndRanges) {
    Table table = Load(Identity1D(3, 1));
    ASSERT_NE(table, nullptr);
    // Full ranges on both sides must leave the identity tables unchanged, which the loop checks
    // for every byte value.
    ASSERT_EQ(ColorLookupTableSetRanges(table.get(), 0, 255, 0, 255), 0);
    for (int v = 0; v < 256; ++v) {
        auto b = static_cast<uint8_t>(v);
        ASSERT_EQ(Apply(table.get(), {b, b, b}, 3), (std::vector<int>{v, v, v})) << v;
    }
    // entry i = (low * 255 + (high - low) * i + 127) / 255, clamped.
    ColorLookupTableSetRanges(table.get(), 10, 20, 0, 255);
    // For input 128 the formula gives (2550 + 1280 + 127) / 255 = 15.
    EXPECT_EQ(Apply(table.get(), {0, 128, 255}, 3), (std::vector<int>{10, 15, 20}));
    ColorLookupTableSetRanges(table.get(), 0, 255, 255, 0);
    // A high end below the low end inverts the channel: input 100 gives (65025 - 25500 + 127) /
    // 255 = 155. The result 255 for input 0 also shows that these ranges replace the earlier 10 to
    // 20 instead of building on them.
    EXPECT_EQ(Apply(table.get(), {0, 100, 255}, 3), (std::vector<int>{255, 155, 0}));
    ColorLookupTableSetRanges(table.get(), -100, 0, 0, 255);
    // Input 200 would give a negative entry, so it is clamped to 0, and the range's upper end is 0
    // itself.
    EXPECT_EQ(Apply(table.get(), {0, 200, 255}, 3), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(ColorLookupTableSetRanges(nullptr, 0, 255, 0, 255), -1);

    // Space 7 keeps its second and third channels biased by 128 on both sides, and ranges set
    // only the first channel's curves.
    table = Load(Identity1D(3, 7));
    ASSERT_NE(table, nullptr);
    // The two biases cancel: 200 enters the table as 200 + 128 - 256 = 72 and comes out as 200
    // again.
    EXPECT_EQ(Apply(table.get(), {0, 0, 200}, 3), (std::vector<int>{0, 0, 200}));
    ColorLookupTableSetRanges(table.get(), 0, 0, 0, 255);
    EXPECT_EQ(Apply(table.get(), {90, 90, 90}, 3), (std::vector<int>{0, 90, 90}));

    TableDesc biased = Identity1D(3, 7);
    for (int i = 0; i < 256; ++i)
        biased.data[static_cast<size_t>(256 + i)] = 128; // table of channel 1
    table = Load(biased);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Apply(table.get(), {7, 7, 7}, 3), (std::vector<int>{7, 0, 7})); // 128 out of the grid is 0
}

TEST_F(Clut, InterpolationWeights) {
    // 3-D, fractions 201 > 100 > 50: corners origin, +x, +x+y, +x+y+z with weights 55, 101, 50, 50.
    TableDesc desc;
    desc.outputs = 1;
    desc.outputSpace = 5;
    desc.points = {2, 2, 2};
    desc.nodes = {{0, 255}, {0, 255}, {0, 255}};
    // With affine data every way of cutting the cell into tetrahedra gives the same result, so
    // uneven corners are needed to show that the right ones are used.
    const std::vector<uint8_t> d = {0, 50, 10, 200, 30, 90, 120, 250}; // corner x + 2y + 4z; not affine
    desc.data = d;
    Table table = Load(desc);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Apply(table.get(), {200, 100, 50}, 1),
              (std::vector<int>{(55 * d[0] + 101 * d[1] + 50 * d[3] + 50 * d[7] + 255) / 256}));
    // The fractions are now largest on z, so the walk from the origin goes +z, +y, +x, over
    // corners 4, 6 and 7.
    EXPECT_EQ(Apply(table.get(), {50, 100, 200}, 1),
              (std::vector<int>{(55 * d[0] + 101 * d[4] + 50 * d[6] + 50 * d[7] + 255) / 256}));
    EXPECT_EQ(Apply(table.get(), {0, 0, 0}, 1), (std::vector<int>{d[0]}));
    EXPECT_EQ(Apply(table.get(), {255, 255, 255}, 1),
              (std::vector<int>{d[7]})); // fraction 256 at the last node
    EXPECT_EQ(Apply(table.get(), {255, 0, 255}, 1), (std::vector<int>{d[5]}));

    // 4-D with all four fractions equal: only the origin and the far corner count.
    TableDesc four;
    four.inputs = 4;
    four.inputSpace = 4;
    four.outputs = 1;
    four.outputSpace = 5;
    four.points = {2, 2, 2, 2};
    four.nodes.assign(4, {0, 255});
    // The 14 corners that must not count hold 255, so any weight on them would show. The expected
    // value is (127 * 100 + 129 * 200 + 255) / 256 = 151.
    four.data.assign(16, 255);
    four.data[0] = 100;
    four.data[15] = 200;
    table = Load(four);
    ASSERT_NE(table, nullptr);
    int f = (128 * 256 + 127) / 255; // 129
    EXPECT_EQ(Apply(table.get(), {128, 128, 128, 128}, 1),
              (std::vector<int>{((256 - f) * 100 + f * 200 + 255) / 256}));
}

TEST_F(Clut, RandomGridsMatchTheReference) {
    // The fixed seed repeats the same grids on each run, so a failing round can be reproduced.
    std::mt19937 random(20240611);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int round = 0; round < 24; ++round) {
        int inputs = round % 2 ? 4 : 3;
        int outputs = pick(0, 1) ? 3 : 4;
        TableDesc desc;
        desc.inputs = inputs;
        desc.inputSpace = inputs == 3 ? 1 : 4;
        desc.outputs = outputs;
        desc.outputSpace = outputs == 3 ? 1 : 4;
        for (int a = 0; a < inputs; ++a) {
            // Four inputs get fewer points because the node count is a product: 6 points on 4 axes
            // already make 1296 nodes.
            int points = pick(2, inputs == 3 ? 12 : 6);
            std::vector<uint8_t> nodes{0};
            for (int k = 1; k < points - 1; ++k) {
                // The upper limit leaves room for the nodes still to come. With 5 points the first
                // inner node may reach 252, leaving 253 and 254 for the other two before the
                // closing 255.
                int lo = nodes.back() + 1, hi = 255 - (points - 1 - k);
                nodes.push_back(static_cast<uint8_t>(pick(lo, std::min(hi, lo + 60))));
            }
            nodes.push_back(255);
            desc.points.push_back(points);
            desc.nodes.push_back(nodes);
        }
        desc.data = GridData(desc.nodes, outputs, [&](const std::vector<int>&, int) {
            return static_cast<uint8_t>(pick(0, 255));
        });
        Table table = Load(desc);
        ASSERT_NE(table, nullptr) << round;
        for (int pixel = 0; pixel < 64; ++pixel) {
            std::vector<uint8_t> in;
            for (int a = 0; a < inputs; ++a)
                in.push_back(static_cast<uint8_t>(pick(0, 255)));
            // Forces the last node on every axis, which random draws would seldom reach. The draws
            // above are still made, so the random sequence does not depend on it.
            if (pixel == 0) in.assign(static_cast<size_t>(inputs), 255);
            std::vector<int> got = Apply(table.get(), in, outputs);
            for (int c = 0; c < outputs; ++c)
                ASSERT_EQ(got[static_cast<size_t>(c)], Reference(desc.nodes, desc.data, outputs, in, c))
                    << "round " << round << " pixel " << pixel << " channel " << c;
        }
    }
}

TEST_F(Clut, RowsOfAnyStepConvertInPlace) {
    TableDesc desc = SmallGrid();
    desc.data = GridData(desc.nodes, 3, [](const std::vector<int>& in, int c) {
        // Reversing the channels makes output 0 land on an input that output 2 still needs, so
        // converting in place works only if a whole pixel is read before it is written.
        return static_cast<uint8_t>(255 - in[2 - c]);
    });
    Table table = Load(desc);
    ASSERT_NE(table, nullptr);
    // Interleaved 3-byte pixels converted in place: each pixel becomes its inverted reverse.
    std::vector<uint8_t> row = {0, 0, 255, 255, 0, 0, 0, 255, 0};
    // The pointers start one byte apart within the first pixel, and the step of 3 carries each of
    // them to the next pixel.
    uint8_t* channels[3] = {&row[0], &row[1], &row[2]};
    EXPECT_EQ(ColorLookupTableApply(table.get(), 3, channels, 3, channels, 3), 0);
    EXPECT_EQ(row, (std::vector<uint8_t>{0, 255, 255, 255, 255, 0, 255, 0, 255}));
    // Planar rows into another buffer.
    std::vector<uint8_t> r = {0, 255}, g = {0, 0}, b = {0, 255}, out(6);
    uint8_t* planes[3] = {r.data(), g.data(), b.data()};
    uint8_t* targets[3] = {&out[0], &out[1], &out[2]};
    // Source and target steps are independent: the planes advance by 1 and the interleaved output
    // by 3.
    EXPECT_EQ(ColorLookupTableApply(table.get(), 2, planes, 1, targets, 3), 0);
    EXPECT_EQ(out, (std::vector<uint8_t>{255, 255, 255, 0, 255, 0}));
    EXPECT_EQ(ColorLookupTableApply(nullptr, 1, planes, 1, targets, 3), -1);
}

TEST_F(Clut, OneInputGridTakesTheNodeOfTheValue) {
    TableDesc desc;
    desc.inputs = 1;
    desc.inputSpace = 5;
    desc.outputs = 3;
    desc.outputSpace = 1;
    // With 256 points each byte value has a node of its own and nothing is interpolated;
    // HeaderAndTableChecks shows 17 points refused for one input.
    desc.points = {0};
    for (int v = 0; v < 256; ++v)
        for (int c = 0; c < 3; ++c)
            desc.data.push_back(static_cast<uint8_t>(c == 0 ? v : c == 1 ? 255 - v : v / 2));
    Table table = Load(desc);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Apply(table.get(), {77}, 3), (std::vector<int>{77, 178, 38}));
}

TEST_F(Clut, LoadsThroughAnOpenMmioHandle) {
    // Three bytes stand ahead of the table, so the load succeeds only if it starts at the handle's
    // current position and not at the start of the file.
    std::vector<uint8_t> file = {'p', 'r', 'e'};
    std::vector<uint8_t> bytes = ClutFileBytes(Identity1D(3, 1));
    file.insert(file.end(), bytes.begin(), bytes.end());
    WriteBytes(kFile, file);
    // A writable copy, because mmioOpenA takes a non-const name.
    char path[] = "C:\\clut\\table.clt";
    HMMIO h = mmioOpenA(path, nullptr, MMIO_READ | MMIO_ALLOCBUF);
    ASSERT_NE(h, nullptr);
    mmioSeek(h, 3, SEEK_SET);
    // In place of a path the loader accepts a zero byte, an M and then the 32-bit handle value.
    // The zero comes first because no path can begin with it.
    char name[8] = {0, 'M'};
    DWORD value = HandleToUlong(h);
    // Copied bytewise, since offset 2 need not be aligned for a DWORD.
    std::memcpy(name + 2, &value, sizeof value);
    Table table(ColorLookupTableLoad(name));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Apply(table.get(), {1, 2, 3}, 3), (std::vector<int>{1, 2, 3}));
    // The loader leaves the handle open just past the table, and closing it remains the caller's
    // job.
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), static_cast<LONG>(file.size())); // read to its end, still open
    mmioClose(h, 0);
}
