#include "clut_writer.h"

#include "clut-private.h"

#include "win32/standin.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

std::vector<uint8_t> ClutFileBytes(const TableDesc& desc) {
    std::vector<uint8_t> bytes(clut::kHeaderSize, 0);
    bytes[0] = clut::kSignature0;
    bytes[1] = clut::kSignature1;
    bytes[2] = static_cast<uint8_t>(desc.inputs);
    bytes[3] = static_cast<uint8_t>(desc.outputs);
    for (size_t a = 0; a < desc.points.size() && a < 4; ++a)
        bytes[4 + a] = static_cast<uint8_t>(desc.points[a]);
    bytes[8] = static_cast<uint8_t>(desc.version);
    bytes[9] = static_cast<uint8_t>(desc.inputSpace);
    bytes[10] = static_cast<uint8_t>(desc.outputSpace);
    bytes[11] = static_cast<uint8_t>(desc.grid);
    for (const auto& [at, value] : desc.patches)
        bytes[static_cast<size_t>(at)] = value;
    for (const std::vector<uint8_t>& axis : desc.nodes)
        bytes.insert(bytes.end(), axis.begin(), axis.end());
    bytes.insert(bytes.end(), desc.data.begin(), desc.data.end());
    clut::KeyStream key;
    key.Apply(bytes.data(), bytes.size());
    return bytes;
}

void WriteBytes(const std::string& systemPath, const std::vector<uint8_t>& bytes) {
    std::string host = standin::HostPath(systemPath);
    fs::create_directories(fs::path(host).parent_path());
    std::ofstream(host, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> GridData(const std::vector<std::vector<uint8_t>>& nodes, int outputs,
                              const std::function<uint8_t(const std::vector<int>&, int)>& value) {
    size_t count = 1;
    for (const auto& axis : nodes)
        count *= axis.size();
    std::vector<uint8_t> data;
    data.reserve(count * static_cast<size_t>(outputs));
    for (size_t n = 0; n < count; ++n) {
        size_t rest = n;
        std::vector<int> inputs(nodes.size());
        for (size_t a = 0; a < nodes.size(); ++a) {
            inputs[a] = nodes[a][rest % nodes[a].size()];
            rest /= nodes[a].size();
        }
        for (int c = 0; c < outputs; ++c)
            data.push_back(value(inputs, c));
    }
    return data;
}

std::vector<uint8_t> EvenNodes(int points) {
    std::vector<uint8_t> nodes;
    for (int k = 0; k < points; ++k)
        nodes.push_back(static_cast<uint8_t>(k == points - 1 ? 255 : k * (256 / (points - 1))));
    return nodes;
}

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutId(std::vector<uint8_t>& out, const std::string& id) {
    for (size_t i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(i < id.size() ? id[i] : ' '));
}

} // namespace

std::vector<uint8_t> RiffFile(const std::string& formType, const std::vector<RiffChunk>& chunks) {
    std::vector<uint8_t> body;
    PutId(body, formType);
    for (const RiffChunk& chunk : chunks) {
        PutId(body, chunk.id);
        Put32(body, static_cast<uint32_t>(chunk.data.size()));
        body.insert(body.end(), chunk.data.begin(), chunk.data.end());
        if (chunk.data.size() & 1) body.push_back(0);
    }
    std::vector<uint8_t> file;
    PutId(file, "RIFF");
    Put32(file, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}
