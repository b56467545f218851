// The committed sample image is what the generator writes, and pixwright opens it.
#include "pixsample.h"

#include "ripfile.h"
#include "suite_test.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PixSample, TheCommittedImageIsWhatTheGeneratorWrites) {
    const std::string folder = suite_test::MakeTempFolder("mkpixsample");
    const std::string path = folder + "/landscape.ri";
    ASSERT_TRUE(WritePixSampleFile(path.c_str()));
    const std::vector<uint8_t> made = Bytes(path);
    EXPECT_EQ(made, Bytes(std::string(SAMPLES_PIXWRIGHT_DIR) + "/landscape.ri"))
        << "run mkpixsample samples/pixwright";

    RasterImage* image = nullptr;
    ASSERT_EQ(RipDecodeImageFile(made.data(), made.size(), &image), kRipFileOk);
    EXPECT_EQ(image->width, kPixSampleWidth);
    EXPECT_EQ(image->height, kPixSampleHeight);
    EXPECT_EQ(image->type, RIMG_RGB24);
    RipImageFree(image);
}

} // namespace
