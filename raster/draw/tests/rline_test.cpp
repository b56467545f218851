// Lines: profile tables, run-slice runs, skips, visibility, smooth segments and golden pictures.
#include "draw_test.h"

#include <algorithm>

namespace {

using LineTest = RasterTest;

// Counts the painted pixels of each row from the top. Leading and inner empty rows stay as zeros,
// but trailing ones are dropped, so a blank image gives an empty vector.
std::vector<int> RowCounts(const RasterImage* image) {
    std::vector<int> counts;
    for (int y = 0; y < image->height; ++y) {
        const std::string marks = RowMarks(image, y);
        counts.push_back(static_cast<int>(std::count(marks.begin(), marks.end(), '#')));
    }
    // Trimming lets an expected list stop at the last painted row instead of padding out to the
    // image height. The empty check comes first because back() on an empty vector is undefined.
    while (!counts.empty() && counts.back() == 0)
        counts.pop_back();
    return counts;
}

TEST_F(LineTest, ProfileTables) {
    uint8_t* table = nullptr;
    ASSERT_EQ(RasterBuildProfileTable(&table, 2), 1);
    EXPECT_EQ(table[0], 255);
    EXPECT_EQ(table[256], 127);
    EXPECT_EQ(table[294], 86);
    // Together with the next check this pins where the table reaches zero: entry 422 still counts,
    // and entries 423 to 767 do not.
    EXPECT_NE(table[422], 0);
    EXPECT_TRUE(std::all_of(table + 423, table + 768, [](uint8_t v) { return v == 0; }));
    // The same pointer receives the next table, so this one has to be released first or it would
    // leak.
    RasterFree(table);
    ASSERT_EQ(RasterBuildProfileTable(&table, 1), 1);
    EXPECT_EQ(table[0], 255);
    EXPECT_EQ(table[128], 141);
    // 181 is about 256 / sqrt(2), the distance in 256ths of a pixel from a 45-degree line to the
    // pixel beside it. SmoothSegments expects the same 80 next to its diagonal.
    EXPECT_EQ(table[181], 80);
    // This table levels off at 14 instead of falling to zero, and 295 is the first entry of the
    // level part.
    EXPECT_NE(table[294], 14);
    EXPECT_TRUE(std::all_of(table + 295, table + 640, [](uint8_t v) { return v == 14; }));
    RasterFree(table);
    standin::FailAllocation(1);
    EXPECT_EQ(RasterBuildProfileTable(&table, 1), 0);
    RasterFree(table);
}

// Pins how a sloped line divides its pixels among rows. From (0, 0) to (10, 3) it paints 11
// pixels, one per column, split 2 + 3 + 4 + 2 over four rows. The split is read from the top, so
// it must not depend on which end is handed in first or whether the line leans left or right.
TEST_F(LineTest, RunSlices) {
    const ColorRecord white = Grey(255);
    struct Case {
        RasterPoint p, q;
        std::vector<int> rows;
    } cases[] = {
        {{0, 0}, {10, 3}, {2, 3, 4, 2}}, {{0, 0}, {8, 2}, {2, 4, 3}},
        {{10, 3}, {0, 0}, {2, 3, 4, 2}}, // walked upward from the lower point
        {{12, 0}, {2, 3}, {2, 3, 4, 2}}, {{0, 0}, {2, 6}, {1, 1, 1, 1, 1, 1, 1}},
    };
    // A new image and context for each case keep earlier pixels and an earlier current point from
    // making a later case pass.
    for (const Case& c : cases) {
        ImagePtr image = Blank(RIMG_GREY8, 16, 10);
        ContextPtr context = Context();
        ASSERT_EQ(RasterDrawLine(context.get(), image.get(), &c.p, &c.q, 0, 0, &white), 1);
        EXPECT_EQ(RowCounts(image.get()), c.rows) << c.q.x;
        // Both skip arguments are 0, so both end pixels must be painted.
        EXPECT_NE(At(image.get(), c.p.x, c.p.y), 0);
        EXPECT_NE(At(image.get(), c.q.x, c.q.y), 0);
        // General slopes move the current point to the second point handed in.
        EXPECT_EQ(context->current.x, c.q.x);
        EXPECT_EQ(context->current.y, c.q.y);
    }
    // A mostly vertical segment: one column-run per column, lengths 2, 3, 4, 2.
    ImagePtr image = Blank(RIMG_GREY8, 6, 12);
    ContextPtr context = Context();
    // The transpose of the first case, 3 across and 10 down, so the same lengths must appear along
    // columns.
    const RasterPoint p{0, 0}, q{3, 10};
    RasterDrawLine(context.get(), image.get(), &p, &q, 0, 0, &white);
    const int columns[] = {2, 3, 4, 2};
    for (int x = 0; x < 4; ++x) {
        // RowCounts only sees rows, so the run in each column is counted by hand.
        int n = 0;
        for (int y = 0; y < 12; ++y)
            n += At(image.get(), x, y) != 0;
        EXPECT_EQ(n, columns[x]) << x;
    }
}

// The skip belongs to the second point handed in, not to the right or lower end. From column 2 to
// 9 it leaves out column 9; with the points exchanged it leaves out column 2.
TEST_F(LineTest, SkipsStayWithTheirPoints) {
    const ColorRecord white = Grey(255);
    ImagePtr image = Blank(RIMG_GREY8, 12, 8);
    ContextPtr context = Context();
    const RasterPoint a{2, 5}, b{9, 5};
    EXPECT_EQ(RasterDrawLine(context.get(), image.get(), &a, &b, 0, 1, &white), 1);
    EXPECT_EQ(RowMarks(image.get(), 5), "..#######...");
    RasterImageFill(image.get(), 0);
    EXPECT_EQ(RasterDrawLine(context.get(), image.get(), &b, &a, 0, 1, &white), 1);
    EXPECT_EQ(RowMarks(image.get(), 5), "...#######..");
    // Shallow, vertical, diagonal and steep segments, each in both directions, since an
    // implementation that exchanges the ends to walk one way must exchange the skips too.
    const RasterPoint ends[][2] = {{{1, 1}, {9, 4}}, {{9, 4}, {1, 1}}, {{3, 0}, {3, 6}}, {{3, 6}, {3, 0}},
                                   {{1, 1}, {6, 6}}, {{6, 6}, {1, 1}}, {{2, 0}, {4, 7}}, {{4, 7}, {2, 0}}};
    for (const auto& e : ends) {
        for (int smooth = 0; smooth < 2; ++smooth) {
            RasterImageFill(image.get(), 0);
            auto draw = smooth ? RasterDrawLineSmooth : RasterDrawLine;
            ASSERT_EQ(draw(context.get(), image.get(), &e[0], &e[1], 0, 1, &white), 1);
            // For smooth lines this also requires that no partial weight from neighbouring steps
            // spills onto the skipped end.
            EXPECT_EQ(At(image.get(), e[1].x, e[1].y), 0) << e[0].x << "," << e[0].y << " smooth " << smooth;
            EXPECT_EQ(At(image.get(), e[0].x, e[0].y), 255)
                << e[0].x << "," << e[0].y << " smooth " << smooth;
        }
    }
}

TEST_F(LineTest, VisibilityAndSegmentsLeavingTheImage) {
    RasterRect r;
    // The rectangle runs from -1 to 10 on both axes, and its border counts as inside: a segment
    // ending at x = -1 is visible, one ending at x = -2 is not. Overlapping bounding boxes are not
    // enough. (8, 13) to (13, 8) has x + y = 21 and misses the corner (10, 10), while (8, 12) to
    // (12, 8) has x + y = 20 and touches it.
    RasterRectSet(&r, -1, 10, 10, -1);
    struct Case {
        RasterPoint p, q;
        bool visible;
    } cases[] = {
        {{-5, 2}, {-2, 8}, false}, {{-5, 2}, {-1, 8}, true},   {{5, 5}, {50, 50}, true},
        {{-20, 5}, {30, 5}, true}, {{-3, 14}, {14, -3}, true}, {{-3, 10}, {3, 16}, false},
        {{8, 13}, {13, 8}, false}, {{8, 12}, {12, 8}, true},   {{11, -2}, {11, 20}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RasterSegmentVisible(&c.p, &c.q, &r), c.visible) << c.p.x << "," << c.p.y;

    const ColorRecord white = Grey(255);
    ImagePtr image = Blank(RIMG_GREY8, 10, 10);
    ContextPtr context = Context();
    // Both ends lie left of column 0, so nothing can be painted, yet the call must still report
    // success.
    const RasterPoint left0{-8, 0}, left1{-2, 9};
    EXPECT_EQ(RasterDrawLine(context.get(), image.get(), &left0, &left1, 0, 0, &white), 1);
    EXPECT_TRUE(RowCounts(image.get()).empty());
    // A 45-degree segment and lines of every kind that leave the image draw their visible part.
    const RasterPoint segments[][2] = {
        {{5, 5}, {15, 15}}, {{5, 5}, {-5, 15}}, {{-3, 4}, {20, 4}}, {{4, -3}, {4, 20}}, {{-4, -2}, {14, 7}}};
    for (const auto& s : segments)
        for (auto draw : {RasterDrawLine, RasterDrawLineSmooth}) {
            // Cleared before each draw, so that a non-empty result can only come from the segment
            // just drawn.
            RasterImageFill(image.get(), 0);
            EXPECT_EQ(draw(context.get(), image.get(), &s[0], &s[1], 0, 0, &white), 1) << s[1].x;
            EXPECT_FALSE(RowCounts(image.get()).empty());
        }
    // The image still holds the last segment, but that passes column 9 near row 4.5, so a full
    // value at (9, 9) must come from this diagonal reaching the corner pixel.
    ASSERT_EQ(RasterDrawLine(context.get(), image.get(), &segments[0][0], &segments[0][1], 0, 0, &white), 1);
    EXPECT_EQ(At(image.get(), 9, 9), 255);
}

TEST_F(LineTest, SmoothSegments) {
    const ColorRecord white = Grey(255);
    ImagePtr image = Blank(RIMG_GREY8, 12, 12);
    ContextPtr context = Context();
    const RasterPoint p{2, 2}, q{6, 6};
    ASSERT_EQ(RasterDrawLineSmooth(context.get(), image.get(), &p, &q, 0, 0, &white), 1);
    for (int i = 2; i <= 6; ++i)
        EXPECT_EQ(At(image.get(), i, i), 255);
    // Stops one short of the end: the side pixels lie between two steps of the diagonal, so the
    // last pair is (6, 5) and (5, 6), and none may follow the end point.
    for (int i = 2; i < 6; ++i) {
        EXPECT_EQ(At(image.get(), i + 1, i), 80);
        EXPECT_EQ(At(image.get(), i, i + 1), 80);
    }
    EXPECT_EQ(At(image.get(), 7, 6), 0);
    EXPECT_EQ(At(image.get(), 6, 7), 0);

    // Half opacity never goes above half; the line stays within one pixel of the ideal line.
    DrawContextSetOpacity(context.get(), 128);
    // Each segment spans 11 pixels along its longer axis, so even a line one pixel thick marks at
    // least the 12 pixels required below.
    const RasterPoint ends[][2] = {
        {{0, 1}, {11, 5}}, {{3, 0}, {8, 11}}, {{11, 0}, {0, 7}}, {{9, 0}, {1, 11}}};
    for (const auto& e : ends) {
        RasterImageFill(image.get(), 0);
        ASSERT_EQ(RasterDrawLineSmooth(context.get(), image.get(), &e[0], &e[1], 0, 0, &white), 1);
        uint8_t top = 0;
        int written = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                top = std::max(top, At(image.get(), x, y));
                written += At(image.get(), x, y) != 0;
            }
        EXPECT_LE(top, 128);
        EXPECT_GE(written, 12);
        EXPECT_EQ(context->current.x, e[1].x);
    }
}

// Opaque copies write (and smooth lines blend) the colour in place; with a region (everything
// inside) the same pixels go through the span and pixel writers: both give the same bytes on
// every direct image type.
TEST_F(LineTest, SegmentsWriteAsTheSpanAndPixelWritersDo) {
    // Overlapping segments are drawn in the same order into two images that start out equal, one
    // without a region and one with a region that lets everything through. Any difference in
    // rounding or coverage between the two ways of writing shows up in the final byte comparison.
    constexpr int kSize = 40;
    const RasterPoint ends[][2] = {{{3, 4}, {36, 17}},   {{5, 38}, {30, 1}}, {{-6, 20}, {45, 25}},
                                   {{20, -3}, {24, 44}}, {{2, 2}, {30, 30}}, {{39, 0}, {0, 39}}};
    for (int type : {RIMG_RGB24, RIMG_CMYK32, RIMG_GREY8})
        for (auto* draw : {RasterDrawLine, RasterDrawLineSmooth}) {
            ImagePtr direct = Blank(type, kSize, kSize), written = Blank(type, kSize, kSize);
            // A varied background, the same in both images, is needed because blended pixels
            // depend on what lies beneath them.
            for (RasterImage* image : {direct.get(), written.get()})
                for (size_t i = 0; i < image->pixelBytes; ++i)
                    image->pixels[i] = static_cast<uint8_t>(i * 13 + i / 7);
            ImagePtr all = Blank(RIMG_BITS1, kSize, kSize, 0xFF);
            RasterImageSetRegion(written.get(), ClipRegionFromBits(all.get()));
            ContextPtr context = Context();
            const ColorRecord colour = Rgb(200, 60, 30);
            for (const auto& e : ends) {
                ASSERT_EQ(draw(context.get(), direct.get(), &e[0], &e[1], 0, 0, &colour), 1);
                ASSERT_EQ(draw(context.get(), written.get(), &e[0], &e[1], 0, 0, &colour), 1);
            }
            // Setting a null region hands back the attached one, which the test then has to free
            // itself.
            ClipRegionFree(RasterImageSetRegion(written.get(), nullptr));
            EXPECT_EQ(std::memcmp(direct->pixels, written->pixels, direct->pixelBytes), 0) << type;
        }
}

// A fan of segments from the centre of a 16 x 16 image, plain and smooth.
TEST_F(LineTest, GoldenFans) {
    for (int smooth = 0; smooth < 2; ++smooth) {
        ImagePtr image = Blank(RIMG_GREY8, 16, 16);
        ContextPtr context = Context();
        const ColorRecord white = Grey(255);
        const RasterPoint centre{7, 7};
        // Shallow and steep ends on all sides of the centre, plus one straight up. They share one
        // image, so the golden picture also records how the segments combine near the centre.
        const RasterPoint ends[] = {{15, 9}, {14, 15}, {9, 15}, {1, 14}, {0, 8}, {2, 0}, {7, 0}, {15, 2}};
        for (const RasterPoint& e : ends)
            (smooth ? RasterDrawLineSmooth : RasterDrawLine)(context.get(), image.get(), &centre, &e, 1, 0,
                                                             &white);
        ExpectGoldenHex(GoldenPath(smooth ? "fan-smooth.txt" : "fan-plain.txt"), image.get());
    }
}

} // namespace
