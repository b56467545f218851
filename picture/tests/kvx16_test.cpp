/*
 * Checks the conversions between internal values and the 16-bit file form, one small table of
 * numbers at a time. Coordinates divide by 254 and angles by 100000, both cut toward zero, while
 * spacing divides by 10000 and rounds to the nearest step. Tiles given as percentages become
 * lengths of the object's bounds and turn back into percentages on reading. The tests share no
 * state and do not depend on their order.
 */
#include "kvx16.h"

#include "kvxfile.h"

#include <cstring>
#include <gtest/gtest.h>

// -509 / 254 is -2.004 and stores -2, so the division cuts toward zero; -508 comes back, and up to
// 253 internal units are lost.
TEST(Kvx16, CoordinatesBeyondSixteenBitsKeepTheirLowBitsAndSaySo) {
    struct Case {
        int32_t internal;
        bool fits;
        int16_t file;
        int32_t back;
    } cases[] = {
        {0, true, 0, 0},
        {253, true, 0, 0},
        {254, true, 1, 254},
        {-509, true, -2, -508},
        {32767 * 254, true, 32767, 32767 * 254},
        {32767 * 254 + 253, true, 32767, 32767 * 254},
        {-32768 * 254, true, -32768, -32768 * 254},
        // Beyond the form the low 16 bits are stored, and the coordinate reads back moved.
        {32768 * 254, false, -32768, -32768 * 254},
        {65537 * 254, false, 1, 254},
        {INT32_MAX, false, 516, 516 * 254}, // 8454660 file units, 0x810204
    };
    for (const Case& c : cases) {
        int16_t file = 0;
        EXPECT_EQ(Kvx16FromCoordinate(c.internal, &file), c.fits) << c.internal;
        EXPECT_EQ(file, c.file) << c.internal;
        // A wrapped value must still read back: 65537 file units are 0x10001, whose low word is 1,
        // giving 254.
        EXPECT_EQ(Kvx16ToCoordinate(file), c.back) << c.internal;
    }
    // The header's box and the extent are 32-bit values in file units.
    WorldRect file;
    Kvx16FromBox({0, 254 * 40000, 10, 0}, &file);
    EXPECT_EQ(file.top, 40000);
    Kvx16FromBox({-254, 508, 762, 0}, &file);
    EXPECT_EQ(file.left, -1);
    EXPECT_EQ(file.right, 3);
}

TEST(Kvx16, AnglesTransformsAndOperations) {
    EXPECT_EQ(Kvx16FromAngle(45000000), 450);
    EXPECT_EQ(Kvx16FromAngle(45000099), 450);
    EXPECT_EQ(Kvx16ToAngle(450), 45000000);
    TransfoMatrix m;
    TransfoIdentity(&m);
    TransfoTranslate(&m, 254, -508);
    TransfoMatrix file, back;
    ASSERT_EQ(Kvx16FromTransform(m, &file), 0);
    // Seen as six doubles, the matrix has its offsets at indexes 2 and 5.
    const double* f = reinterpret_cast<const double*>(&file);
    EXPECT_EQ(f[2], 1.0);
    EXPECT_EQ(f[5], -2.0);
    Kvx16ToTransform(file, &back);
    EXPECT_TRUE(std::memcmp(&back, &m, sizeof m) == 0);
    for (auto [op, stored] : {std::pair{1, 1}, {7, 7}, {8, 0}, {10, 0}, {0, 0}})
        EXPECT_EQ(Kvx16Operation(op), stored) << op;
}

TEST(Kvx16, OneSymmetricLayoutForRadiiAndSpacing) {
    // Ellipse radii go out and come back as coordinates.
    for (int32_t radius : {0, 254, 12700, 254000, 2540000}) {
        int16_t file;
        ASSERT_TRUE(Kvx16FromCoordinate(radius, &file));
        EXPECT_EQ(Kvx16ToCoordinate(file), radius) << radius;
    }
    // Spacing keeps the nearest 10000 for every unit, unit 1 included.
    for (auto [value, back] : {std::pair{1234567, 1230000}, {15000, 20000}, {-15000, -20000}, {0, 0}}) {
        int16_t file;
        // 15000 lies half way between two steps and goes away from zero, to 20000; -15000 mirrors
        // it.
        ASSERT_EQ(Kvx16FromSpacing(value, &file), 0);
        EXPECT_EQ(Kvx16ToSpacing(file), back) << value;
    }
    int16_t file;
    // 400000000 / 10000 is 40000, above 32767: spacing fails where a coordinate would wrap.
    EXPECT_EQ(Kvx16FromSpacing(400000000, &file), kUdxWriteError);
}

TEST(Kvx16, RelativeTilesTravelAsLengths) {
    FillTile tile{50, 25, 0, 0, 0, 0x4};
    const WorldRect bounds = {0, 1000, 2000, 0};
    FillTile stored;
    // 50 percent of the width 2000 is 1000, and 25 percent of the height 1000 is 250.
    Kvx16AbsoluteTile(tile, &bounds, &stored);
    EXPECT_EQ(stored.width, 1000);
    EXPECT_EQ(stored.height, 250);
    EXPECT_EQ(stored.flags, 0x4);
    Kvx16RelativeTile(&stored, bounds);
    EXPECT_EQ(stored.width, 50);
    EXPECT_EQ(stored.height, 25);
    EXPECT_EQ(stored.flags, 0x4);
    // Without bounds (a paragraph style): 254000 both ways, the flag cleared by the reader.
    Kvx16AbsoluteTile(tile, nullptr, &stored);
    EXPECT_EQ(stored.width, 254000);
    EXPECT_EQ(stored.height, 254000);
    Kvx16RelativeTile(&stored, WorldRect{0, 0, 0, 0});
    EXPECT_EQ(stored.flags, 0);
    EXPECT_EQ(stored.width, 254000);
}
