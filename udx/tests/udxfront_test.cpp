/*
 * Checks how a front builds and runs its stack of layers: which filters creation puts over a
 * driver, which ones later calls push and pop, what a closed front refuses and how drawn
 * operations are counted. A test makes a device, calls it, then reads the layer names, the
 * recorder's log of what reached the driver and the tally of destroyed filters. The tally, the
 * recorder pointer and the driver makers are global, so the fixture resets them around every test.
 */
#include "udx_test.h"

#include <cstring>

namespace {

// Drivers of test types: a callback device over the recorder in `g_driverClient`.
Recorder* g_driverClient = nullptr;
// Reads the global when the factory calls it, so a test points `g_driverClient` at its recorder
// before creating the device. That recorder has to outlive the device, whose destruction is logged
// there too.
UdxDevice* MakeRecorded(UdxFront* front, void*) {
    return new UdxCallbackDevice(front, g_driverClient->Table());
}

// Answers 0 to the clip stack alone, so the factory puts a clip layer over it, and fails the
// validity check. This shows whether layers above an unusable driver are released with it.
class InvalidDriver : public UdxDriver {
  public:
    int IsValid() override { return 0; }
    int QueryCapability(int code, const void*) override { return code != kCapClipStack; }
    ~InvalidDriver() override { ++destroyed; }
    static int destroyed;
};
int InvalidDriver::destroyed = 0;

class FrontTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TestFilter::destroyed.clear();
        g_driverClient = &client;
        // Setting a maker hands back the one it replaces. The null is there just to read the
        // present maker, which the next line puts back.
        gdiMaker = UdxSetDriverMaker(kUdxGdi, nullptr);
        UdxSetDriverMaker(kUdxGdi, gdiMaker);
    }
    void TearDown() override {
        // The device goes before the fixture's recorder, which its driver still reports to. A test
        // that destroys the device itself must not leave the old pointer here.
        if (device) UdxDestroyDevice(device);
        UdxSetDriverMaker(kUdxGdi, gdiMaker);
        UdxSetDriverMaker(kUdxKvxWriter, nullptr);
    }
    UdxDriverMaker gdiMaker = nullptr;
    const UdxLayerMakers* layers = TestMakers();
    // A callback device whose client answers 0 to the given capabilities.
    UdxFront* Create(std::initializer_list<int> lacking) {
        for (int code : lacking)
            client.capabilities[code] = 0;
        device = UdxCreateDevice(kUdxCallback, client.Table(), layers);
        return device;
    }
    Recorder client;
    UdxFront* device = nullptr;
    const WorldPoint points[2] = {{0, 0}, {100, 100}};
    const PathNodeType types[2] = {0x00, 0x40};
};

// Creation works upwards from the driver: a clip layer is added if capability 6 is answered 0,
// then the complex filter if one of its set is missing. The names are listed from the layer under
// the front down to the driver.
TEST_F(FrontTest, FactoryStacksLayersByTheDriversAnswers) {
    // A GDI driver: no clip stack, no tints, and not every fill (code 5 asked without one); the
    // miter comes from the descriptor.
    Recorder gdi;
    for (int code : {1, 2, 4, 5, 6, 13, 14, 22})
        gdi.capabilities[code] = 0;
    gdi.logQueries = true;
    g_driverClient = &gdi;
    UdxSetDriverMaker(kUdxGdi, MakeRecorded);
    UdxGdiDesc desc{};
    desc.miter = 450;
    device = UdxCreateDevice(kUdxGdi, &desc, layers);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(StackOf(device), (std::vector<std::string>{"complex", "clip", "callback"}));
    EXPECT_EQ(static_cast<TestFilter*>(device->next)->miter, 450);
    EXPECT_EQ(static_cast<TestFilter*>(device->next->next)->miter, 450);
    // Capability 6 of the driver, then the complex set through the clip layer until the first 0.
    EXPECT_EQ(gdi.Joined(), "created, Q6, Q7, Q8, Q9, Q12, Q19, Q20, Q5");
    EXPECT_EQ(UdxGetDeviceType(device), kUdxGdi);
    UdxDestroyDevice(device);
    device = nullptr;
    EXPECT_EQ(TestFilter::destroyed[TestFilter::kComplex], 1);
    EXPECT_EQ(TestFilter::destroyed[TestFilter::kClipStack], 1);
    EXPECT_EQ(gdi.log.back(), "destroyed");

    // A driver that answers every capability stands right under the front.
    Recorder kvx;
    g_driverClient = &kvx;
    UdxSetDriverMaker(kUdxKvxWriter, MakeRecorded);
    device = UdxCreateDevice(kUdxKvxWriter, nullptr, layers);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(StackOf(device), (std::vector<std::string>{"callback"}));

    // Only a missing capability of the complex set brings in the complex filter, with the
    // default miter for a type whose descriptor carries none.
    UdxDestroyDevice(device);
    Create({kCapCapitals});
    EXPECT_EQ(StackOf(device), (std::vector<std::string>{"complex", "callback"}));
    EXPECT_EQ(static_cast<TestFilter*>(device->next)->miter, kUdxDefaultMiter);
}

TEST_F(FrontTest, TypesWithoutADriverGiveNoDevice) {
    for (int type : {0, 3, 8, 17, int(kUdxGdi), 22, -1})
        EXPECT_EQ(UdxCreateDevice(type, nullptr, layers), nullptr) << type;
    // A driver that is not usable is destroyed with everything made over it.
    UdxSetDriverMaker(kUdxGdi, [](UdxFront*, void*) -> UdxDevice* { return new InvalidDriver; });
    // SetUp does not clear this counter, so it is zeroed here.
    InvalidDriver::destroyed = 0;
    EXPECT_EQ(UdxCreateDevice(kUdxGdi, nullptr, layers), nullptr);
    EXPECT_EQ(InvalidDriver::destroyed, 1);
    // One clip layer was built before the driver was given up, and it was released with the
    // driver.
    EXPECT_EQ(TestFilter::destroyed[TestFilter::kClipStack], 1);
}

// At creation a layer whose maker fails is simply left out and the device is still made. A later
// call that needs a layer of its own reports kUdxNoMemory instead and leaves the stack as it was.
TEST_F(FrontTest, MakersThatFailLeaveTheStackWithoutTheirLayers) {
    layers = TestMakers(true);
    Create({kCapClipStack, kCapFill, kCapTint, kCapGlobalTransfo});
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(StackOf(device), (std::vector<std::string>{"callback"}));
    EXPECT_EQ(UdxPushTint(device, nullptr), kUdxNoMemory);
    EXPECT_EQ(UdxAddGlobalTransfo(device, nullptr), kUdxNoMemory);
    EXPECT_EQ(UdxBeginRecording(device, nullptr), kUdxNoMemory);
    EXPECT_EQ(StackOf(device), (std::vector<std::string>{"callback"}));
}

TEST_F(FrontTest, AClosedFrontRefusesDrawingAndKeepsItsCount) {
    Create({});
    client.table.isRectVisible = [](void*, const WorldRect*) { return 0; };
    // Starts from 7 rather than 0, so that a raised count and a reset one would both be noticed.
    UdxSetDrawnCount(device, 7);
    device->Close();
    client.log.clear();
    const UdxStyle style{};
    const uint16_t chars[3] = {65, 66, 67};
    const WorldPoint at[3] = {};
    int index = 0;
    // The last two calls use the front's own slots instead of the Udx functions, so both ways in
    // are covered. The pop has no tint to remove, yet answers kUdxClosed and not kUdxWrongState:
    // the closed flag is tested before the state.
    const int refused[] = {
        UdxPolyCurve(device, &style, 2, points, types, nullptr, nullptr),
        UdxDrawChars(device, 3, chars, at),
        UdxRectangle(device, &style, 0, 0, 10, 10, 0, 0, nullptr, nullptr),
        UdxEllipse(device, &style, 0, 0, 10, 10, 0, 0, 0, 0, nullptr, nullptr),
        UdxAddClippingRegion(device, nullptr, 0),
        UdxBeginPage(device),
        UdxEndPage(device),
        UdxComment(device, "x", 1),
        UdxBeginTextObject(device, nullptr),
        UdxBeginGroup(device),
        UdxBeginEmbedded(device, 1, &index),
        UdxPushTint(device, nullptr),
        UdxPopTint(device),
        device->DrawText8(&style, 0, 0, 0, 0, nullptr, at, "abc", -1, nullptr),
        device->DrawChar('a', at),
    };
    for (int result : refused)
        EXPECT_EQ(result, kUdxClosed);
    EXPECT_EQ(UdxGetDrawnCount(device), 7);
    EXPECT_TRUE(client.log.empty()) << client.Joined();
    // What is not drawing passes through regardless.
    const WorldRect rect = {0, 10, 10, 0};
    EXPECT_EQ(UdxIsRectVisible(device, &rect), 0);
    EXPECT_EQ(UdxEndTextObject(device), 0);
    EXPECT_EQ(client.Joined(), "EndTextObject");
    EXPECT_EQ(UdxWantsPagePrepass(device), 1);
}

// Running total: 5 characters, 1 rectangle, 1 failed curve, 4 and 0 characters of text, then 2
// wide characters make 13. Text counts by character, a shape by one.
TEST_F(FrontTest, TheCounterRisesBeforeTheOperationGoesDown) {
    Create({});
    const UdxStyle style{};
    const uint16_t chars[5] = {1, 2, 3, 4, 5};
    const WorldPoint at[5] = {};
    EXPECT_EQ(UdxDrawChars(device, 5, chars, at), 0);
    EXPECT_EQ(UdxGetDrawnCount(device), 5);
    EXPECT_EQ(UdxRectangle(device, &style, 0, 0, 10, 10, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(UdxGetDrawnCount(device), 6);
    // The failure comes back to the caller, but the count has already gone up and is not taken
    // back.
    client.polyCurveAnswer = kUdxFailed;
    EXPECT_EQ(UdxPolyCurve(device, &style, 2, points, types, nullptr, nullptr), kUdxFailed);
    EXPECT_EQ(UdxGetDrawnCount(device), 7);
    // Length -1 means up to the terminating zero, so "abcd" adds 4. A null text adds nothing and
    // is no error.
    EXPECT_EQ(device->DrawText8(&style, 0, 0, 0, 0, nullptr, at, "abcd", -1, nullptr), 0);
    EXPECT_EQ(UdxGetDrawnCount(device), 11);
    EXPECT_EQ(device->DrawText8(&style, 0, 0, 0, 0, nullptr, at, nullptr, -1, nullptr), 0);
    EXPECT_EQ(UdxGetDrawnCount(device), 11);
    const uint16_t wide[3] = {'a', 'b', 0};
    EXPECT_EQ(UdxSimpleWideText(device, &style, 0, 0, 0, 0, nullptr, at, wide, -1, nullptr), 0);
    EXPECT_EQ(UdxGetDrawnCount(device), 13);
    // The front's own Rectangle slot passes down uncounted.
    client.polyCurveAnswer = 0;
    // Counting sits in UdxRectangle, whereas the DrawText8 slot above counted by itself. Going to
    // this slot directly leaves the number at 13.
    EXPECT_EQ(device->Rectangle(&style, 0, 0, 10, 10, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(UdxGetDrawnCount(device), 13);
    UdxSetDrawnCount(device, 0);
    EXPECT_EQ(UdxGetDrawnCount(device), 0);
}

// Each push puts one more tint filter right under the front and each pop takes the uppermost away,
// so a pop without a push is refused.
TEST_F(FrontTest, TintsAreEmulatedWhenTheDriverHasNone) {
    Create({kCapTint});
    EXPECT_EQ(UdxPopTint(device), kUdxWrongState);
    EXPECT_EQ(UdxPushTint(device, nullptr), 0);
    EXPECT_EQ(UdxPushTint(device, nullptr), 0);
    EXPECT_EQ(StackOf(device), (std::vector<std::string>{"tint", "tint", "callback"}));
    EXPECT_EQ(UdxPopTint(device), 0);
    EXPECT_EQ(UdxPopTint(device), 0);
    EXPECT_EQ(UdxPopTint(device), kUdxWrongState);
    EXPECT_EQ(TestFilter::destroyed[TestFilter::kTint], 2);
    EXPECT_EQ(StackOf(device), (std::vector<std::string>{"callback"}));

    // A driver with tints gets them (the callback device has no tint of its own: 202).
    client.capabilities[kCapTint] = 1;
    // The capability is asked at the push, not remembered from creation, so the changed answer
    // sends this push to the driver. Its refusal is passed on and no filter is tried instead.
    EXPECT_EQ(UdxPushTint(device, nullptr), kUdxNotSupported);
    EXPECT_EQ(StackOf(device), (std::vector<std::string>{"callback"}));
}

TEST_F(FrontTest, GlobalTransformsAndMappingModesPopOnlyWhatWasPushed) {
    Create({kCapGlobalTransfo, kCapMappingMode});
    const TransfoMatrix identity = {1, 0, 0, 0, 1, 0};
    device->Close(); // not tested against the closed flag
    EXPECT_EQ(UdxAddGlobalTransfo(device, &identity), 0);
    EXPECT_EQ(UdxRestoreLastGlobalTransfo(device), 0);
    EXPECT_EQ(UdxRestoreLastGlobalTransfo(device), kUdxWrongState);
    const WorldRect picture = {0, 100, 100, 0}, target = {0, 50, 50, 0};
    EXPECT_EQ(UdxPushMappingMode(device, &picture, &target), 0);
    EXPECT_EQ(StackOf(device), (std::vector<std::string>{"transform", "callback"}));
    EXPECT_EQ(UdxPopMappingMode(device), 0);
    EXPECT_EQ(UdxPopMappingMode(device), kUdxWrongState);
    EXPECT_EQ(TestFilter::destroyed[TestFilter::kTransform], 2);
    // A driver with mapping modes gets them while nothing clips: the driver base cannot read
    // its mapping and answers 100.
    client.capabilities[kCapMappingMode] = 1;
    EXPECT_EQ(UdxPushMappingMode(device, &picture, &target), kUdxFailed);
    // With the capability present the pop goes to the driver too, hence kUdxFailed where the
    // emulation answered kUdxWrongState.
    EXPECT_EQ(UdxPopMappingMode(device), kUdxFailed);
}

// Without driver support the filter is pushed, used and destroyed inside the single PolyCurve
// call, so the caller does not find it in the stack afterwards.
TEST_F(FrontTest, AContainerFilterLivesForOneShape) {
    Create({kCapContainers});
    const int32_t container[1] = {3};
    UdxStyle style{};
    style.container = container;
    EXPECT_EQ(UdxPolyCurve(device, &style, 2, points, types, nullptr, nullptr), 0);
    EXPECT_EQ(TestFilter::destroyed[TestFilter::kContainer], 1);
    EXPECT_EQ(client.Joined(), "created, PolyCurve 2");
    EXPECT_EQ(StackOf(device), (std::vector<std::string>{"callback"}));
    // Shapes without a container, or a driver that plays containers, get none.
    style.container = nullptr;
    UdxPolyCurve(device, &style, 2, points, types, nullptr, nullptr);
    client.capabilities[kCapContainers] = 1;
    style.container = container;
    UdxPolyCurve(device, &style, 2, points, types, nullptr, nullptr);
    EXPECT_EQ(TestFilter::destroyed[TestFilter::kContainer], 1);
}

// Recordings do not nest, and one can be ended only while the record filter is uppermost.
TEST_F(FrontTest, RecordingStateRules) {
    Create({kCapTint, kCapContainers});
    EXPECT_EQ(UdxEndRecording(device), kUdxWrongState);
    // Nothing recorded: no filter is left.
    EXPECT_EQ(UdxBeginRecording(device, nullptr), 0);
    EXPECT_EQ(UdxBeginRecording(device, nullptr), kUdxWrongState);
    EXPECT_EQ(UdxEndRecording(device), 0);
    EXPECT_EQ(StackOf(device), (std::vector<std::string>{"callback"}));

    // A tint pushed above the record filter keeps the recording on until it is popped.
    EXPECT_EQ(UdxBeginRecording(device, nullptr), 0);
    EXPECT_EQ(UdxPushTint(device, nullptr), 0);
    EXPECT_EQ(UdxEndRecording(device), kUdxWrongState);
    EXPECT_EQ(device->recording, 1);
    EXPECT_EQ(UdxPopTint(device), 0);
    // A shape with a container goes to the record filter, no container filter while recording.
    const int32_t container[1] = {3};
    UdxStyle style{};
    style.container = container;
    EXPECT_EQ(UdxPolyCurve(device, &style, 2, points, types, nullptr, nullptr), 0);
    EXPECT_EQ(TestFilter::destroyed[TestFilter::kContainer], 0);
    EXPECT_EQ(UdxEndRecording(device), 0);
    EXPECT_EQ(device->recording, 0);
    // The shape above was recorded, so the record filter makes way for a replay filter, where the
    // empty recording left nothing.
    EXPECT_EQ(StackOf(device), (std::vector<std::string>{"replay", "callback"}));
}

TEST_F(FrontTest, CloneOntoKeepsTheStructureAndDropsTheFilters) {
    Create({kCapClipStack, kCapFill, kCapTint});
    UdxPushTint(device, nullptr);
    ASSERT_EQ(StackOf(device).size(), 4u);
    Recorder other;
    // The clone takes this driver over: deleting the clone destroys it, so the test does not.
    // `other` is declared first and outlives both.
    UdxCallbackDevice* driver = new UdxCallbackDevice(nullptr, other.Table());
    UdxDevice* clone = device->CloneOnto(driver);
    auto* front = dynamic_cast<UdxFront*>(clone);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->next, driver);
    delete clone;
    EXPECT_EQ(other.log.back(), "destroyed");
    EXPECT_EQ(TestFilter::destroyed[TestFilter::kTint], 0);
}

} // namespace
