// Picture test helpers: forms written to memory as a writer would write them to a file.
#pragma once

#include "kvxfile.h"

#include "win32/win32.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

// Writes a form through a memory stream and returns exactly the bytes written.
inline std::vector<uint8_t> WriteForm(int techCode, const std::function<void(KvxOutputStream&)>& body) {
    ByteStream s;
    int unused = 0;
    EXPECT_EQ(StreamOpen(&unused, kStreamMmio | kStreamMemory, 0, &s), 1);
    KvxOutputStream out(&s, techCode);
    EXPECT_EQ(out.CreateForm(), 0);
    body(out);
    EXPECT_EQ(out.Ascend(), 0);
    int32_t length = out.Tell();
    StreamClose(&s);
    const uint8_t* data = static_cast<const uint8_t*>(GlobalLock(s.memory));
    std::vector<uint8_t> bytes(data, data + length);
    GlobalUnlock(s.memory);
    GlobalFree(s.memory);
    return bytes;
}
