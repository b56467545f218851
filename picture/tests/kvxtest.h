// Picture test helpers: forms written to memory as a writer would write them to a file.
#pragma once

#include "kvxcopy.h"
#include "kvxdraw.h"
#include "kvxfile.h"
#include "riffwalk.h"
#include "kvxplayer.h"
#include "kvxwdev.h"

#include "win32/win32.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

// A fresh folder of the running test's own in the test temporary folder.
inline std::filesystem::path TestFolder(const std::string& prefix) {
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) /
                                      (prefix + "-" + std::to_string(::getpid()) + "-" +
                                       testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    return dir;
}

// Every offset at which the four bytes of `fourcc` stand.
inline std::vector<int32_t> FindAll(const std::vector<uint8_t>& file, const char* fourcc) {
    std::vector<int32_t> at;
    for (size_t i = 0; i + 4 <= file.size(); ++i)
        if (std::memcmp(file.data() + i, fourcc, 4) == 0) at.push_back(static_cast<int32_t>(i));
    return at;
}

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

// The form that `write` puts into a memory stream.
inline std::vector<uint8_t> WriteBytes(const std::function<void(ByteStream*)>& write) {
    ByteStream s;
    int unused = 0;
    EXPECT_EQ(StreamOpen(&unused, kStreamMmio | kStreamMemory, 0, &s), 1);
    write(&s);
    StreamClose(&s);
    const uint8_t* data = static_cast<const uint8_t*>(GlobalLock(s.memory));
    std::vector<uint8_t> file = RiffFormAt(data, data ? GlobalSize(s.memory) : 0);
    GlobalUnlock(s.memory);
    GlobalFree(s.memory);
    return file;
}

// The copy KvxCopyPicture writes of `source` into a memory stream (32-bit coordinates unless
// told, under `transform` when there is one), with its status and, when asked, its report.
inline std::vector<uint8_t> CopyPicture(const std::vector<uint8_t>& source, int* status,
                                        const TransfoMatrix* transform = nullptr,
                                        KvxCopyReport* report = nullptr, bool coords32 = true,
                                        unsigned options = 0) {
    KvxPlayerPtr player{KvxPlayerCreateFromBytes(source.data(), source.size(), nullptr)};
    EXPECT_NE(player, nullptr);
    if (!player) return {};
    return WriteBytes([&](ByteStream* s) {
        UdxKvxWriterDesc desc{};
        desc.target = s;
        desc.coords32 = coords32 ? 1 : 0;
        *status = KvxCopyPicture(player.get(), desc, transform, options, report);
    });
}

// Draws into a writer device made by `desc` over a memory stream (its target is set here) and
// gives back the form written. `finish` (may be null) receives Finish's answer; without it the
// device is destroyed unfinished.
inline std::vector<uint8_t> WritePicture(UdxKvxWriterDesc desc, const std::function<void(UdxFront*)>& body,
                                         int* finish) {
    DrawnPicture drawn = DrawPicture(desc, body, finish != nullptr);
    EXPECT_TRUE(drawn.opened);
    EXPECT_TRUE(drawn.made);
    if (finish && drawn.made) *finish = drawn.finish;
    return drawn.form;
}

// What `body` draws into a writer device of 32-bit coordinates, finished whole.
inline std::vector<uint8_t> WriteWholePicture(const std::function<void(UdxFront*)>& body) {
    UdxKvxWriterDesc desc{};
    desc.coords32 = 1;
    int finish = -1;
    std::vector<uint8_t> file = WritePicture(desc, body, &finish);
    EXPECT_EQ(finish, 0);
    return file;
}
