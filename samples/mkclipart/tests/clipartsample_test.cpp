// The committed sample picture is what the generator writes, and it plays back with its extent.
#include "clipartsample.h"

#include "kvxplayer.h"
#include "suite_test.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ClipartSample, TheCommittedPictureIsWhatTheGeneratorWrites) {
    std::string folder = suite_test::MakeTempFolder("mkclipart");
    std::string path = folder + "/landscape.kvx";
    ASSERT_EQ(WriteClipartFile(path.c_str(), 0), 0);
    std::vector<uint8_t> made = Bytes(path);
    EXPECT_EQ(made, Bytes(std::string(SAMPLES_CLIPWRIGHT_DIR) + "/landscape.kvx"))
        << "run mkclipart samples/clipwright";

    KvxPlayerHandle* player = KvxPlayerCreateFromBytes(made.data(), made.size(), nullptr);
    ASSERT_NE(player, nullptr);
    WorldRect bounds{};
    ASSERT_EQ(KvxPlayerGetBounds(player, &bounds), 0);
    EXPECT_EQ(bounds.right - bounds.left, kClipartWidth);
    EXPECT_EQ(bounds.top - bounds.bottom, kClipartHeight);
    KvxPlayerDestroy(player);
}

} // namespace
