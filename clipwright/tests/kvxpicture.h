// KVX pictures for the views' tests and benchmark, written by the KVX writer device into a
// global memory block: a grid of filled rectangles over a given extent, the first one red and
// the rest alternating blue and green, so that a turned or mirrored picture looks different.
#pragma once

#include "bytestream.h"
#include "kvxplayer.h"
#include "kvxwdev.h"
#include "udxdev.h"

#include <cmath>
#include <cstdint>

constexpr int32_t kInternalPerInch = 254000;

// `count` rectangles in a near-square grid filling the extent (internal units, y up); null on
// failure. The caller frees the block.
inline HGLOBAL MakeGridPicture(int count, WorldRect extent) {
    KvxRegisterWriterDevice();
    ByteStream stream;
    int unused = 0;
    if (!StreamOpen(&unused, kStreamMemory | kStreamMmio, 0, &stream)) return nullptr;
    UdxKvxWriterDesc desc{};
    desc.target = &stream;
    desc.coords32 = 1;
    UdxFront* device = UdxCreateDevice(kUdxKvxWriter, &desc);
    int rc = device ? 0 : 1;
    if (device) {
        UdxFill fills[3]{};
        const uint8_t colours[3][3] = {{220, 0, 0}, {0, 0, 200}, {0, 160, 0}};
        for (int i = 0; i < 3; ++i) {
            fills[i].kind = kFillUniform;
            fills[i].uniform.colour = {5, 5, 0, {colours[i][0], colours[i][1], colours[i][2], 0}};
        }
        int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
        int rows = (count + columns - 1) / columns;
        int32_t cellW = (extent.right - extent.left) / columns, cellH = (extent.top - extent.bottom) / rows;
        rc |= UdxBeginPage(device);
        for (int i = 0; i < count; ++i) {
            int column = i % columns, row = i / columns;
            int32_t left = extent.left + column * cellW, top = extent.top - row * cellH;
            // Cells keep a gap of a tenth of their size.
            int32_t w = cellW - cellW / 10, h = cellH - cellH / 10;
            WorldRect box = {left, top, left + w, top - h};
            UdxStyle style{&fills[i == 0 ? 0 : 1 + i % 2], nullptr, nullptr, nullptr, nullptr};
            rc |= UdxRectangle(device, &style, left + w / 2, top - h / 2, w, h, 0, 0, &box, nullptr);
        }
        rc |= UdxEndPage(device);
        UdxDestroyDevice(device);
    }
    StreamClose(&stream);
    if (rc) {
        GlobalFree(stream.memory);
        return nullptr;
    }
    return stream.memory;
}

// The extent of a picture in a block, internal units; false when it cannot be read.
inline bool PictureBounds(HGLOBAL block, WorldRect* bounds) {
    ByteStream stream;
    if (!StreamOpen(block, kStreamMemory | kStreamMmio, 1, &stream)) return false;
    KvxPlayerHandle* player = KvxPlayerOpen(&stream);
    bool ok = player && KvxPlayerGetBounds(player, bounds) == 0;
    if (player) KvxPlayerDestroy(player);
    StreamClose(&stream);
    return ok;
}
