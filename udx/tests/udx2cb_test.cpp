/*
 * Drives the callback device through a client's table of function pointers and judges it by return
 * values and by the client's log. The fixture holds the Recorder and the device; a test makes the
 * device from client.Table(), calls it through the Udx functions and reads the log afterwards. A
 * filled slot decides the answer, while an empty one falls back to a default, a refusal or another
 * slot. A null table leaves a device that works on its defaults alone.
 */
#include "udx_test.h"

#include "cliparea.h"

namespace {

class CallbackDeviceTest : public ::testing::Test {
  protected:
    // Runs while client still exists, which matters because destroying the device logs through it.
    // A test that destroys the device itself has to null the pointer, or it would be destroyed
    // twice.
    void TearDown() override {
        if (device) UdxDestroyDevice(device);
    }
    Recorder client;
    UdxFront* device = nullptr;
};

TEST_F(CallbackDeviceTest, TheClientHearsOfItsDeviceOnceEachWay) {
    device = UdxCreateDevice(kUdxCallback, client.Table(), TestMakers());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(client.Joined(), "created");
    UdxDestroyDevice(device);
    device = nullptr;
    EXPECT_EQ(client.Joined(), "created, destroyed");
}

TEST_F(CallbackDeviceTest, FilledSlotsDecideAndEmptySlotsFallBack) {
    device = UdxCreateDevice(kUdxCallback, client.Table(), TestMakers());
    const WorldRect rect = {0, 10, 10, 0};
    EXPECT_EQ(UdxIsRectVisible(device, &rect), 1);
    // The rectangle's right edge is 10, so this slot answers 0 where the default gave 1. It is
    // filled after the device was made, so the table must be consulted at call time.
    client.table.isRectVisible = [](void*, const WorldRect* r) { return r->right > 100 ? 1 : 0; };
    EXPECT_EQ(UdxIsRectVisible(device, &rect), 0);

    // The clip region goes with its mode only.
    ClipArea region{};
    region.kind = kClipAreaRect;
    EXPECT_EQ(UdxAddClippingRegion(device, &region, 1), 0);
    EXPECT_EQ(client.log.back(), "AddClippingRegion 1");

    // Empty slots: 202 for the operations a driver does not have, the interface's default for
    // the rest, the driver base for shapes (which reach the client's PolyCurve).
    EXPECT_EQ(UdxRemoveLastClippingRegion(device), kUdxNotSupported);
    EXPECT_EQ(UdxEndPage(device), 0);
    client.capabilities[kCapGlobalTransfo] = 1;
    EXPECT_EQ(UdxAddGlobalTransfo(device, nullptr), kUdxNotSupported);
    EXPECT_EQ(device->next->Reserved57(0), kUdxNotSupported);
    const UdxStyle style{};
    EXPECT_EQ(UdxEllipse(device, &style, 0, 0, 100, 100, 0, 0, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(client.log.back(), "PolyCurve 13");
    client.table.ellipse = [](void* u, const UdxStyle*, int, int, int, int, int, int, int, int,
                              const WorldRect*, WorldRect*) {
        static_cast<Recorder*>(u)->log.push_back("Ellipse");
        return 0;
    };
    UdxEllipse(device, &style, 0, 0, 100, 100, 0, 0, 0, 0, nullptr, nullptr);
    EXPECT_EQ(client.log.back(), "Ellipse");
    EXPECT_EQ(UdxGetDeviceType(device), kUdxCallback);
}

TEST_F(CallbackDeviceTest, WithoutATableItIsTheBareDriverBase) {
    device = UdxCreateDevice(kUdxCallback, nullptr, TestMakers());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(StackOf(device), (std::vector<std::string>{"callback"}));
    const UdxStyle style{};
    EXPECT_EQ(UdxRectangle(device, &style, 0, 0, 10, 10, 0, 0, nullptr, nullptr), kUdxNotSupported);
    EXPECT_EQ(UdxBeginPage(device), 0);
    const WorldRect rect = {0, 10, 10, 0};
    EXPECT_EQ(UdxIsRectVisible(device, &rect), 1);
    EXPECT_EQ(device->QueryCapability(kCapClipStack, nullptr), 1);
}

} // namespace
