/*
 * Checks the dialog helpers as plain functions, with no window created: image type and depth to a
 * string id, resolution to and from a list index, and a size to its largest percentage.
 */
#include "ripdlgs.h"

#include <gtest/gtest.h>

namespace {

TEST(RipDialogs, ImageTypeTexts) {
    RasterImage indexed{};
    // The image stays indexed in every row while the type code is passed separately; only the
    // RIMG_INDEXED rows show the text changing with bitsPerPixel, and 2 bits has no text.
    indexed.type = RIMG_INDEXED;
    struct Case {
        int typeCode, bits;
        unsigned text;
    } cases[] = {
        {RIMG_RGB24, 24, kStrRgbImage},
        {RIMG_CMYK32, 32, kStrCmykImage},
        {RIMG_GREY8, 8, kStrGrayscaleImage},
        {RIMG_BITS1, 1, kStrBlackWhiteImage},
        {RIMG_INDEXED, 8, kStr256ColorImage},
        {RIMG_INDEXED, 4, kStr16ColorImage},
        {RIMG_INDEXED, 1, kStrBlackWhiteImage},
        {RIMG_INDEXED, 2, kStrUnknownType},
        {RIMG_STD236, 8, kStr256ColorImage},
        {RIMG_STD16, 4, kStr16ColorImage},
        {2, 8, kStrUnknownType},
        {0, 24, kStrUnknownType},
    };
    for (const Case& c : cases) {
        indexed.bitsPerPixel = c.bits;
        EXPECT_EQ(ImageTypeStringId(c.typeCode, &indexed), c.text) << c.typeCode << " " << c.bits;
    }
}

TEST(RipDialogs, ResolutionPreselection) {
    // Values match after rounding, so 74.6 selects 75 (index 4) and 95.5 the 96 screen entry
    // (index 5). The screen entry wins a tie, as 75 on a 75 screen gives 5, and unlisted values
    // such as 72 or 0 give 0.
    struct Case {
        double resolution;
        int screen, index;
    } cases[] = {
        {96, 96, 5},  {72, 96, 0},  {75, 96, 4}, {74.6, 96, 4}, {100, 96, 3}, {150, 96, 2},
        {200, 96, 1}, {300, 96, 0}, {75, 75, 5}, {95.5, 96, 5}, {0, 96, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolutionListIndex(c.resolution, c.screen), c.index) << c.resolution;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ResolutionListIndex(ResolutionOfListIndex(i, 96), 96), i);
    // Both index 5 and the out-of-range -1 yield the screen resolution.
    EXPECT_EQ(ResolutionOfListIndex(5, 96), 96);
    EXPECT_EQ(ResolutionOfListIndex(-1, 120), 120);
}

TEST(RipDialogs, PercentageRange) {
    // The expected limits equal 1,000,000 divided by the argument, rounded down: 1,000,000 / 7000
    // = 142.86 gives 142.
    EXPECT_EQ(PercentageMaximum(4000), 250);
    EXPECT_EQ(PercentageMaximum(3), 333333);
    EXPECT_EQ(PercentageMaximum(7000), 142);
}

} // namespace
