#include "kvx16.h"

#include "kvxfile.h"

#include <cstring>
#include <gtest/gtest.h>

TEST(Kvx16, CoordinatesBeyondSixteenBitsAreRefused) {
    struct Case {
        int32_t internal;
        int rc;
        int16_t file;
        int32_t back;
    } cases[] = {
        {0, 0, 0, 0},
        {253, 0, 0, 0},
        {254, 0, 1, 254},
        {-509, 0, -2, -508},
        {32767 * 254, 0, 32767, 32767 * 254},
        {32767 * 254 + 253, 0, 32767, 32767 * 254},
        {32768 * 254, kKvxWriteError, 0, 0}, // would wrap to -32768
        {-32768 * 254, kKvxWriteError, 0, 0},
        {INT32_MAX, kKvxWriteError, 0, 0},
    };
    for (const Case& c : cases) {
        int16_t file = 0;
        EXPECT_EQ(Kvx16FromCoordinate(c.internal, &file), c.rc) << c.internal;
        if (c.rc) continue;
        EXPECT_EQ(file, c.file) << c.internal;
        EXPECT_EQ(Kvx16ToCoordinate(file), c.back) << c.internal;
    }
    WorldRect file;
    EXPECT_EQ(Kvx16FromBox({0, 254 * 40000, 10, 0}, &file), kKvxWriteError);
    EXPECT_EQ(Kvx16FromBox({-254, 508, 762, 0}, &file), 0);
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
    const double* f = reinterpret_cast<const double*>(&file);
    EXPECT_EQ(f[2], 1.0);
    EXPECT_EQ(f[5], -2.0);
    Kvx16ToTransform(file, &back);
    EXPECT_TRUE(std::memcmp(&back, &m, sizeof m) == 0);
    for (auto [op, stored] : {std::pair{1, 1}, {7, 7}, {8, 0}, {10, 0}, {0, 0}})
        EXPECT_EQ(Kvx16Operation(op), stored) << op;
}

TEST(Kvx16, OneSymmetricLayoutForRadiiAndSpacing) {
    // Ellipse radii and the corner radius go out and come back as coordinates.
    for (int32_t radius : {0, 254, 12700, 254000, 2540000}) {
        int16_t file;
        ASSERT_EQ(Kvx16FromCoordinate(radius, &file), 0);
        EXPECT_EQ(Kvx16ToCoordinate(file), radius) << radius;
    }
    // Spacing keeps the nearest 10000 for every unit, unit 1 included.
    for (auto [value, back] : {std::pair{1234567, 1230000}, {15000, 20000}, {-15000, -20000}, {0, 0}}) {
        int16_t file;
        ASSERT_EQ(Kvx16FromSpacing(value, &file), 0);
        EXPECT_EQ(Kvx16ToSpacing(file), back) << value;
    }
    int16_t file;
    EXPECT_EQ(Kvx16FromSpacing(400000000, &file), kKvxWriteError);
}

TEST(Kvx16, RelativeTilesTravelAsLengths) {
    FillTile tile{50, 25, 0, 0, 0, 0x4};
    const WorldRect bounds = {0, 1000, 2000, 0};
    FillTile stored;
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
