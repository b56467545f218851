/*
 * Exercises a chain of device layers linked through next: the answers of a lone layer, which calls
 * travel down and which stop, and how pushing and popping relink the chain. The expected results
 * pin the difference between calls a plain layer answers itself and calls it hands to the layer
 * below. Ownership is followed by counting destructions, and a filled callback set is called to
 * see it come back to the device that filled it.
 */
#include "udx_test.h"

namespace {

// A layer of its own kind that counts its destructions.
class Counted : public UdxDevice {
  public:
    explicit Counted(int* counter) : counter_(counter) {}
    ~Counted() override { ++*counter_; }

  private:
    int* counter_;
};

TEST(DeviceLayer, ABareLayerAnswersItsDefaults) {
    UdxDevice bare;
    for (int code = 1; code <= 23; ++code)
        EXPECT_EQ(bare.QueryCapability(code, nullptr), 1) << code;
    const WorldPoint at[1] = {};
    const uint16_t wide[1] = {'a'};
    EXPECT_EQ(bare.DrawText8(nullptr, 0, 0, 0, 0, nullptr, at, "a", 1, nullptr), 0);
    EXPECT_EQ(bare.SimpleWideText(nullptr, 0, 0, 0, 0, nullptr, at, wide, 1, nullptr), kUdxNotSupported);
    EXPECT_EQ(bare.PolyCurve(nullptr, 0, nullptr, nullptr, nullptr, nullptr), kUdxNotSupported);
    EXPECT_EQ(bare.BeginPage(), 0);
    EXPECT_EQ(bare.BeginTextGroup(nullptr, nullptr, nullptr), kUdxNotSupported);
    EXPECT_EQ(bare.Reserved57(0), kUdxNotSupported);
    EXPECT_EQ(bare.GetClipLayer(), &bare);
    EXPECT_EQ(bare.GetTintFilter(), nullptr);
    EXPECT_EQ(bare.IsValid(), 1);
    EXPECT_EQ(bare.GetDeviceType(), 0);
    EXPECT_EQ(bare.WantsPagePrepass(), 1);
    EXPECT_EQ(bare.PlayContainer(1), 0);
}

TEST(DeviceLayer, LayersForwardExceptWhereTheyMustNot) {
    Recorder client;
    // The client answers 0 here while a plain layer answers 1, so the result tells which of the
    // two was asked.
    client.table.isRectVisible = [](void*, const WorldRect*) { return 0; };
    UdxDevice top;
    top.next = new UdxCallbackDevice(nullptr, client.Table());
    const WorldRect rect = {0, 1, 1, 0};
    // IsRectVisible of a plain layer does not forward; a drawing operation does.
    EXPECT_EQ(top.IsRectVisible(&rect), 1);
    EXPECT_EQ(top.Comment("hi", 2), 0);
    EXPECT_EQ(top.GetClipLayer(), top.next);
    // DrawText8 does not forward from a plain layer either.
    const WorldPoint at[1] = {};
    EXPECT_EQ(top.DrawText8(nullptr, 0, 0, 0, 0, nullptr, at, "a", 1, nullptr), 0);
    EXPECT_EQ(client.Joined(), "created, Comment hi");
    // WorldToDevice always reaches the driver.
    const WorldPoint world[1] = {{5080, 2540}};
    DevicePoint device[1] = {};
    top.WorldToDevice(1, world, device);
    // 2540 world units make one pixel, so 5080 gives 2 and 2540 gives 1.
    EXPECT_EQ(device[0].x, 2);
    EXPECT_EQ(device[0].y, 1);
}

TEST(DeviceLayer, StackOperationsAndOwnership) {
    int destroyed = 0;
    UdxFront* front = new UdxFront(static_cast<UdxDevice*>(nullptr));
    auto* driver = new Counted(&destroyed);
    auto* a = new Counted(&destroyed);
    auto* b = new Counted(&destroyed);
    front->PushLayer(driver);
    front->PushLayer(a);
    // A push inserts directly below the layer it is called on, so b lands between a and driver;
    // its owner is still the front.
    a->PushLayer(b); // front, a, b, driver
    EXPECT_EQ(b->owner, front);
    EXPECT_EQ(front->next, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, driver);
    EXPECT_EQ(b->FindLayerAbove(), a);
    EXPECT_EQ(a->FindLayerAbove(), front);
    EXPECT_EQ(a->FindBottom(), driver);
    UdxDevice stranger;
    EXPECT_EQ(stranger.FindLayerAbove(), nullptr);

    // A popped layer goes alone.
    UdxDevice* popped = b->FindLayerAbove()->PopLayer();
    EXPECT_EQ(popped, b);
    // With next cleared, deleting b raises the count by one only and leaves driver to the chain.
    EXPECT_EQ(b->next, nullptr);
    EXPECT_EQ(a->next, driver);
    delete popped;
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(driver->PopLayer(), nullptr);
    // The front takes the rest with it, each once.
    delete front;
    // One from b, then a and driver with the front: 1 + 2 = 3.
    EXPECT_EQ(destroyed, 3);
}

TEST(DeviceLayer, TheDefaultCallbackSetPlaysPatternsThroughTheDevice) {
    class Player : public UdxDevice {
      public:
        int PlayPatternNested(void* target, int index) override {
            seen = static_cast<UdxDevice*>(target);
            // The offset marks the answer as this override's: index 7 comes back as 107.
            return index + 100;
        }
        UdxDevice* seen = nullptr;
    } player;
    UdxCallbackSet set{};
    int anything = 0;
    // The address is only a recognisable non-null value and is not called. InitCallbackSet must
    // clear container but leave container2 as it was.
    set.container2 = reinterpret_cast<UdxProcedureCallback>(&anything);
    set.container = reinterpret_cast<UdxProcedureCallback>(&anything);
    player.InitCallbackSet(&set);
    EXPECT_EQ(set.userData, &player);
    EXPECT_EQ(set.container, nullptr);
    EXPECT_EQ(set.lens, nullptr);
    EXPECT_EQ(set.container2, reinterpret_cast<UdxProcedureCallback>(&anything));
    UdxDevice target;
    EXPECT_EQ(set.pattern(&target, 7, set.userData), 107);
    EXPECT_EQ(player.seen, &target);
}

} // namespace
