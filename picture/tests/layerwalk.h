// The layers a KVX file holds, read from its bytes alone, without the picture library: the judge of
// what a save keeps. It walks the chunks as plain RIFF or RIFX and reads three things the format
// lays down: the BeginLayer instructions of the pages, the layer indexes ("ixlr") and the
// reference lists ("rlst") that those indexes name.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

struct LayerWalk {
    bool whole = false;               // every chunk and instruction walked to its end
    int pages = 0;                    // "page" chunks
    std::vector<std::string> begun;   // names of the BeginLayer instructions, in file order
    std::vector<std::string> indexed; // names in the layer indexes, in file order
    int lists = 0;                    // layers whose index entry names an "rlst" chunk
};

inline LayerWalk WalkLayers(const std::vector<uint8_t>& file) {
    LayerWalk walk;
    if (file.size() < 12) return walk;
    const bool big = std::memcmp(file.data(), "RIFX", 4) == 0;
    auto u16 = [&](size_t at) -> uint32_t {
        return big ? uint32_t(file[at]) << 8 | file[at + 1] : uint32_t(file[at + 1]) << 8 | file[at];
    };
    auto u32 = [&](size_t at) -> uint32_t {
        return big ? u16(at) << 16 | u16(at + 2) : u16(at + 2) << 16 | u16(at);
    };
    auto i16 = [&](size_t at) { return static_cast<int16_t>(u16(at)); };
    auto is = [&](size_t at, const char* id) { return std::memcmp(file.data() + at, id, 4) == 0; };
    std::set<size_t> lists;    // offsets of the "rlst" chunks
    std::vector<size_t> named; // "rlst" offsets the layer indexes name
    bool ok = true;
    auto instructions = [&](size_t at, size_t end) {
        while (ok && at < end) {
            at += at & 1;
            if (at + 4 > end) {
                ok = at == end;
                return;
            }
            int64_t size = i16(at);
            size_t code = at + 2;
            if (size == -1) {
                size = static_cast<int32_t>(u32(at + 2));
                code = at + 6;
            }
            if (size < 4 || static_cast<size_t>(size) > end - at) {
                ok = false;
                return;
            }
            // BeginLayer: tag 1, its count, page id, layer id, flags, value, then the name.
            if (std::abs(i16(code)) == 11 && code + 19 <= end && file[code + 2] == 1) {
                const size_t name = code + 3 + 2 + 2 + 2 + 4 + 4;
                const size_t length = static_cast<size_t>(i16(name));
                if (name + 2 + length > at + static_cast<size_t>(size)) {
                    ok = false;
                    return;
                }
                walk.begun.emplace_back(reinterpret_cast<const char*>(file.data() + name + 2), length);
            }
            at += static_cast<size_t>(size);
        }
    };
    auto layerIndex = [&](size_t at, size_t end) {
        const int count = i16(at);
        at += 4;
        for (int i = 0; ok && i < count; ++i) {
            // Size, layer offset, counted name, "rlst" offset.
            if (at + 8 > end) {
                ok = false;
                return;
            }
            const size_t length = static_cast<size_t>(i16(at + 6));
            if (at + 8 + length + 4 > end) {
                ok = false;
                return;
            }
            walk.indexed.emplace_back(reinterpret_cast<const char*>(file.data() + at + 8), length);
            const int32_t list = static_cast<int32_t>(u32(at + 8 + length));
            if (list != -1) named.push_back(static_cast<size_t>(list));
            at += 8 + length + 4;
        }
    };
    std::function<void(size_t, size_t)> chunks = [&](size_t at, size_t end) {
        while (ok && at < end) {
            if (end - at < 8) {
                ok = false;
                return;
            }
            const size_t data = at + 8, n = u32(at + 4);
            if (n > end - data) {
                ok = false;
                return;
            }
            if (is(at, "LIST")) chunks(data + 4, data + n);
            if (is(at, "page")) {
                ++walk.pages;
                instructions(data, data + n);
            }
            if (is(at, "ixlr")) layerIndex(data, data + n);
            if (is(at, "rlst")) lists.insert(at);
            at = data + n + (n & 1);
        }
    };
    if (!is(0, "RIFF") && !is(0, "RIFX")) return walk;
    if (size_t{8} + u32(4) != file.size()) return walk;
    chunks(12, file.size());
    for (size_t at : named)
        walk.lists += lists.count(at) ? 1 : 0;
    walk.whole = ok;
    return walk;
}
