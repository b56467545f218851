/*
 * Checks what the driver base class does for its subclasses: unit conversion, the stack of mapping
 * modes, the list of colour transformations, and the breaking down of text, rectangles and
 * ellipses into simpler calls. The mapping and colour tests use a driver that stores or notes what
 * the base hands it. The text and path tests run a callback device against a recording client, so
 * the order of the logged calls is the result being checked.
 */
#include "udx_test.h"

#include "clrinks.h"
#include "udxdrv.h"

namespace {

// A driver that keeps a mapping and notes the colour transformations it is given.
class MappingDriver : public UdxDriver {
  public:
    int SetMapping(const UdxMapping* m) override {
        // The base reads the old mapping through GetMapping before it writes a new one here, so
        // this pair is what makes PushMappingMode work; a driver without it gets kUdxFailed.
        current = *m;
        return 1;
    }
    int GetMapping(UdxMapping* m) override {
        *m = current;
        return 1;
    }
    int SetColorTransform(ColorFilterList* list) override {
        // -1 keeps a null list apart from an empty one, which would count 0.
        seen.push_back(list ? ClrFilterListCount(list) : -1);
        return 0;
    }
    UdxMapping current = {{0, 0, 1, 1, 0, 0, 1, 1}};
    std::vector<int> seen; // filters in each list handed down, -1 for none
};

TEST(DriverBase, WorldToDeviceAt2540UnitsAPixel) {
    UdxDriver driver;
    // Division by 2540 drops the fraction towards zero for both signs: 2539 and -2539 both give 0,
    // and 2541 gives 1.
    struct Case {
        POINT world, device;
    } cases[] = {{{2539, -2539}, {0, 0}}, {{5080, 2540}, {2, 1}}, {{-5080, 2541}, {-2, 1}}};
    for (const Case& c : cases) {
        DevicePoint out;
        driver.WorldToDevice(1, &c.world, &out);
        EXPECT_EQ(out.x, c.device.x);
        EXPECT_EQ(out.y, c.device.y);
    }
    const DevicePoint device[2] = {{1, -2}, {0, 3}};
    WorldPoint world[2];
    driver.DeviceToWorld(2, device, world);
    // The way back multiplies: 1 * 2540, -2 * 2540 = -5080, 3 * 2540 = 7620.
    EXPECT_EQ(world[0].x, 2540);
    EXPECT_EQ(world[0].y, -5080);
    EXPECT_EQ(world[1].y, 7620);
    EXPECT_EQ(driver.GetFountainSteps(), 30);
    EXPECT_EQ(driver.GetCurveTextThreshold(), 1);
    EXPECT_EQ(driver.AddGlobalTransfo(nullptr), kUdxNotSupported);
}

TEST(DriverBase, MappingModesStackAndRefuseWhatTheyCannotHold) {
    UdxDriver plain;
    const WorldRect picture = {0, 1000, 2000, 0}, target = {2540, 25400, 12700, 5080};
    EXPECT_EQ(plain.PopMappingMode(), kUdxFailed);
    EXPECT_EQ(plain.PushMappingMode(&picture, &target), kUdxFailed); // no mapping to read

    MappingDriver driver;
    ASSERT_EQ(driver.PushMappingMode(&picture, &target), 0);
    // The first four values are the picture's left, bottom, width and height. The last four are
    // the target's in pixels: 2540 / 2540 = 1, 5080 / 2540 = 2, (12700 - 2540) / 2540 = 4 and
    // (25400 - 5080) / 2540 = 8.
    const UdxMapping expected = {{0, 0, 2000, 1000, 1, 2, 4, 8}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(driver.current.values[i], expected.values[i]) << i;
    EXPECT_EQ(driver.PopMappingMode(), 0);
    // The width the driver started with is back, so the pop restores the saved mapping and does
    // not compute an inverse.
    EXPECT_EQ(driver.current.values[2], 1);
    EXPECT_EQ(driver.PopMappingMode(), kUdxFailed);

    // Pushes past the stack's depth are refused and leave what is there intact.
    for (int i = 0; i < UdxMappingStack::kDepth; ++i) {
        // Each level is marked with its index before the push saves it, so the pops below must
        // bring the marks back in reverse order.
        driver.current.values[0] = i;
        ASSERT_EQ(driver.PushMappingMode(&picture, &target), 0) << i;
    }
    EXPECT_EQ(driver.PushMappingMode(&picture, &target), kUdxFailed);
    for (int i = UdxMappingStack::kDepth - 1; i >= 0; --i) {
        ASSERT_EQ(driver.PopMappingMode(), 0);
        EXPECT_EQ(driver.current.values[0], i);
    }
    EXPECT_EQ(driver.PopMappingMode(), kUdxFailed);
}

TEST(DriverBase, ColourTransformsSuspendAndResume) {
    MappingDriver driver;
    ColorFilter* filter = ClrFilterCreate(nullptr, 50, 1, nullptr);
    ColorFilterList* three = ClrFilterListCreate();
    for (int i = 0; i < 3; ++i)
        ClrFilterListPush(three, ClrFilterCreate(nullptr, 10 * i, 1, nullptr));
    EXPECT_EQ(driver.PushColorTransform(filter), 0);
    // A null filter suspends the list: the driver is handed null, and filters already pushed are
    // kept for later.
    EXPECT_EQ(driver.PushColorTransform(nullptr), 0);
    EXPECT_EQ(driver.PushColorTransforms(three), 0);
    // Pushing and popping the three during the suspension hands nothing to the driver, which is
    // why seen has only three entries below: the first push, the suspension and the resumption.
    EXPECT_EQ(driver.PopColorTransforms(3), 0);
    EXPECT_EQ(driver.suspendCount, 1);
    EXPECT_EQ(driver.PopColorTransforms(1), 0);
    EXPECT_EQ(driver.suspendCount, 0);
    // Active again with the one filter pushed before the suspension.
    EXPECT_EQ(driver.seen, (std::vector<int>{1, -1, 1}));
    EXPECT_EQ(driver.PushColorTransforms(three), 0);
    // The one filter left from before plus the three new ones.
    EXPECT_EQ(driver.seen.back(), 4);
    EXPECT_EQ(driver.PopColorTransforms(4), 0);
    // Removing the last filter hands down null, not an empty list, and the driver's own list goes
    // too.
    EXPECT_EQ(driver.seen.back(), -1);
    EXPECT_EQ(driver.colourTransforms, nullptr);
    // The list holds at most ten filters: more is refused, not written past.
    for (int i = 0; i < 3; ++i)
        driver.PushColorTransforms(three);
    // Three rounds of three make 9, so three more would make 12 and are refused whole. A single
    // filter still fits as the tenth, and the next one is refused.
    EXPECT_EQ(driver.PushColorTransforms(three), kUdxNoMemory);
    EXPECT_EQ(driver.PushColorTransform(filter), 0);
    EXPECT_EQ(driver.PushColorTransform(filter), kUdxNoMemory);
    // Pushing does not take ownership: the test frees its list and its filter itself.
    ClrFilterListFree(three);
    ClrFilterFree(filter);
}

class DriverTextTest : public ::testing::Test {
  protected:
    // The tests replace entries of client.table after this point and the device follows them, so
    // it must be built on the client's own table. The client outlives the device, which TearDown
    // deletes first.
    void SetUp() override { driver = new UdxCallbackDevice(nullptr, client.Table()); }
    void TearDown() override { delete driver; }
    Recorder client;
    UdxDevice* driver = nullptr;
};

TEST_F(DriverTextTest, OneCallTextBecomesTheTextBracket) {
    const WorldPoint at[4] = {{10, 0}, {20, 0}, {30, 0}, {40, 0}};
    const UdxStyle style{};
    client.log.clear();
    // A length of -1 makes the call run up to the terminating zero, here two characters. 0xC8 is
    // -56 as a signed char, and 65536 - 56 = 65480 as 16 bits.
    EXPECT_EQ(driver->DrawText8(&style, 3, 0, 12, 0, nullptr, at, "a\xC8", -1, nullptr), 0);
    // Bytes above 127 widen with their sign.
    EXPECT_EQ(client.Joined(), "BeginTextObject, BeginTextGroup, SetTextStyle 3 12, DrawChar 97 10, "
                               "DrawChar 65480 20, EndTextGroup, EndTextObject");

    // The first failure ends the bracket; the group and the object are still closed.
    client.log.clear();
    // The replacement does not log, so the expected text has no DrawChar entries; the failure
    // shows in the returned code.
    client.table.drawChar = [](void*, uint32_t, const WorldPoint*) { return int(kUdxFailed); };
    EXPECT_EQ(driver->DrawText8(&style, 3, 0, 12, 0, nullptr, at, "abc", 3, nullptr), kUdxFailed);
    EXPECT_EQ(client.Joined(),
              "BeginTextObject, BeginTextGroup, SetTextStyle 3 12, EndTextGroup, EndTextObject");
    client.log.clear();
    client.table.beginTextGroup = [](void*, const UdxStyle*, const TransfoMatrix*, const WorldRect*) {
        return int(kUdxNotSupported);
    };
    // A group that never began is not ended, but the object opened before it is still closed.
    EXPECT_EQ(driver->DrawText8(&style, 3, 0, 12, 0, nullptr, at, "abc", 3, nullptr), kUdxNotSupported);
    EXPECT_EQ(client.Joined(), "BeginTextObject, EndTextObject");
}

TEST_F(DriverTextTest, WideTextRunsOnePassPerPart) {
    const WorldPoint at[2] = {{10, 0}, {20, 0}};
    const uint16_t text[3] = {'a', 'b', 0};
    UdxFill fill{};
    fill.kind = kFillUniform;
    UdxOutline outline{};
    outline.flags = kOutlineSolid | kOutlineBehind;
    UdxStyle style{&fill, &outline, nullptr, nullptr, nullptr};
    client.table.drawChar = nullptr; // DrawChar of the base: 202 ends each pass's characters
    client.log.clear();
    driver->SimpleWideText(&style, 1, 0, 10, 0, nullptr, at, text, -1, nullptr);
    // The outline is flagged as behind, so its pass must be drawn first for the fill to cover it.
    EXPECT_EQ(client.Joined(), "BeginTextObject, BeginTextGroup outline, SetTextStyle 1 10, EndTextGroup, "
                               "EndTextObject, BeginTextObject, BeginTextGroup fill, SetTextStyle 1 10, "
                               "EndTextGroup, EndTextObject");
    // An outline in front comes after the fill; an absent outline and no fill give no pass.
    outline.flags = kOutlineSolid;
    client.log.clear();
    driver->SimpleWideText(&style, 1, 0, 10, 0, nullptr, at, text, 2, nullptr);
    // Two passes of five entries each, so entries 1 and 6 are the BeginTextGroup calls of the
    // first and second pass.
    ASSERT_EQ(client.log.size(), 10u);
    EXPECT_EQ(client.log[1], "BeginTextGroup fill");
    EXPECT_EQ(client.log[6], "BeginTextGroup outline");
    outline.flags = kOutlineNone;
    fill.kind = kFillNone;
    client.log.clear();
    EXPECT_EQ(driver->SimpleWideText(&style, 1, 0, 10, 0, nullptr, at, text, 2, nullptr), 0);
    EXPECT_TRUE(client.log.empty());
}

TEST_F(DriverTextTest, RectanglesAndEllipsesArriveAsPaths) {
    const UdxStyle style{};
    EXPECT_EQ(driver->Rectangle(&style, 50, 25, 100, 50, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(driver->Rectangle(&style, 50, 25, 100, 50, 10, 0, nullptr, nullptr), 0);
    EXPECT_EQ(driver->Ellipse(&style, 0, 0, 512, 512, 0, 0, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(driver->Ellipse(&style, 0, 0, 512, 512, 0, 90000000, 1, 0, nullptr, nullptr), 0);
    // A plain rectangle has its four corners and the first one again. Rounded, it has 1 + 4 * (1 +
    // 3) = 17 points: a line and a curve of three points for each corner. Equal angles give the
    // whole ellipse, 1 + 4 * 3 = 13. The quarter turn, 90000000, needs 1 + 3 points and two more
    // to close it.
    ASSERT_EQ(client.paths.size(), 4u);
    EXPECT_EQ(client.paths[0].size(), 5u);
    EXPECT_EQ(client.paths[1].size(), 17u);
    EXPECT_EQ(client.paths[2].size(), 13u);
    EXPECT_EQ(client.paths[3].size(), 6u);
    // An arc longer than a turn does not fit the block: 201.
    EXPECT_EQ(driver->Ellipse(&style, 0, 0, 512, 512, 0, 800000000, 0, 0, nullptr, nullptr), kUdxNoMemory);
}

} // namespace
