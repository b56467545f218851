// A reader of plain RIFF and RIFX files that knows nothing of KVX: the judge of what the
// picture writers make, for the tests and the fuzz targets.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Walks bytes as any reader of plain RIFF or RIFX files does, knowing nothing of KVX: the form
// fills the file, and inside it chunks (each a printable FOURCC, a size in the form's byte order,
// the data and a pad byte after an odd size) follow one another to the end; a "LIST" holds its
// type and then chunks of its own. Gives "" when every byte belongs to a chunk, else where and
// why the walk stopped.
inline std::string RiffWalkError(const std::vector<uint8_t>& file) {
    if (file.size() < 12) return "shorter than a form";
    const bool big = std::memcmp(file.data(), "RIFX", 4) == 0;
    if (!big && std::memcmp(file.data(), "RIFF", 4) != 0) return "no RIFF or RIFX form";
    auto size = [&](size_t at) {
        const uint8_t* p = file.data() + at;
        return big ? uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]
                   : uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    };
    auto printable = [&](size_t at) {
        for (size_t i = at; i < at + 4; ++i)
            if (file[i] < 0x20 || file[i] > 0x7E) return false;
        return true;
    };
    if (size_t{8} + size(4) != file.size()) return "the form does not end where the file ends";
    std::function<std::string(size_t, size_t)> walk = [&](size_t at, size_t end) -> std::string {
        while (at < end) {
            const std::string where = " at " + std::to_string(at);
            if (end - at < 8) return "bytes after the last chunk" + where;
            if (!printable(at)) return "a chunk identifier that is not a FOURCC" + where;
            const size_t data = at + 8, n = size(at + 4);
            if (n > end - data) return "a chunk past its parent" + where;
            if (std::memcmp(file.data() + at, "LIST", 4) == 0) {
                if (n < 4 || !printable(data)) return "a list without its type" + where;
                if (std::string inner = walk(data + 4, data + n); !inner.empty()) return inner;
            }
            at = data + n + (n & 1);
            if (at > end) return "a pad byte past its parent" + where;
        }
        return std::string();
    };
    if (!printable(8)) return "a form without its type";
    return walk(12, file.size());
}

// The form at the start of `size` bytes (what a writer left in a memory block, which may be
// larger): its head and the data its size gives, or empty when the bytes hold no whole form.
inline std::vector<uint8_t> RiffFormAt(const uint8_t* data, size_t size) {
    if (!data || size < 8 || (std::memcmp(data, "RIFF", 4) != 0 && std::memcmp(data, "RIFX", 4) != 0))
        return {};
    const bool big = data[3] == 'X';
    const uint32_t n =
        big ? uint32_t{data[4]} << 24 | uint32_t{data[5]} << 16 | uint32_t{data[6]} << 8 | data[7]
            : uint32_t{data[7]} << 24 | uint32_t{data[6]} << 16 | uint32_t{data[5]} << 8 | data[4];
    if (n > size - 8) return {};
    return std::vector<uint8_t>(data, data + n + 8);
}
