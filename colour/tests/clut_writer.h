// Test-only writers of the files the colour model reads: colour lookup-table files (scrambled
// with the library's keystream) and RIFF files such as calibration profiles, written field by
// field from their layouts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct TableDesc {
    int version = 2;
    int inputs = 3, outputs = 3;
    int inputSpace = 1, outputSpace = 1;
    int grid = 1;
    std::vector<int> points; // header bytes 4-7: exponents (versions 0, 1) or counts (0 = 256)
    std::vector<std::vector<uint8_t>> nodes; // version 2 grids of several inputs: each axis's nodes
    std::vector<uint8_t> data;
    std::vector<std::pair<int, uint8_t>> patches; // header bytes set last, as given
};

std::vector<uint8_t> ClutFileBytes(const TableDesc& desc);
void WriteBytes(const std::string& systemPath, const std::vector<uint8_t>& bytes);

// Grid data over these axes' node values: node values with axis 0 fastest, outputs
// interleaved; value(node inputs, output channel).
std::vector<uint8_t> GridData(const std::vector<std::vector<uint8_t>>& nodes, int outputs,
                              const std::function<uint8_t(const std::vector<int>&, int)>& value);
// Evenly spaced nodes as versions 0 and 1 have them.
std::vector<uint8_t> EvenNodes(int points);

struct RiffChunk {
    std::string id; // four characters
    std::vector<uint8_t> data;
};
// A RIFF form of these chunks, each padded to an even size.
std::vector<uint8_t> RiffFile(const std::string& formType, const std::vector<RiffChunk>& chunks);
