// Doubles of the filter-layer tests: a driver that keeps its own clip stack and records what
// it draws, and a fixture that opens a front over it through the factory.
#pragma once

#include "udxemul.h"
#include "udxlens.h"

#include "cliparea.h"
#include "clrinks.h"
#include "fountain.h"
#include "mapimage.h"
#include "namedimg.h"
#include "walctl.h"

#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

constexpr int kTestType = 5; // a type no built-in driver takes

// Marked inline because it is defined in a header, which more than one test source may include.
inline ColorRecord Rgb(int r, int g, int b) {
    ColorRecord c;
    ClrMakeRgb(&c, r, g, b);
    return c;
}

inline bool Same(const ColorRecord& a, const ColorRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A bottom layer that answers capabilities as told (1 unless set), keeps a clip stack of its own
// through SetClippingRegion and ClearClipping, may refuse polygon regions, and records what it
// is asked to draw.
class StubDriver : public UdxDevice {
  public:
    // One drawing call as the driver saw it, copied by value because the caller's points and
    // styles need not outlive the call. Whatever a call does not supply stays at zero, so check op
    // before relying on a field.
    struct Shape {
        Shape(std::string name = {}, std::vector<POINT> at = {}, ColorRecord solid = {})
            : op(std::move(name)), points(std::move(at)), colour(solid) {}
        std::string op;
        std::vector<POINT> points;
        ColorRecord colour{};
        UdxFill fill{};
        WorldRect bounds{};
        bool hasOutline = false;
        UdxOutline outline{};
        TransfoMatrix matrix{};      // of images and text
        std::vector<int> filterKeys; // an image's colour filters during the call
        int imageType = 0;
    };
    int QueryCapability(int code, const void*) override {
        auto it = capabilities.find(code);
        // A capability that is not listed counts as present, so Open({}) stands for a driver that
        // can do everything and a test names only what it changes.
        return it == capabilities.end() ? 1 : it->second;
    }
    int SetClippingRegion(const ClipArea* region) override {
        // A refusal leaves clipDepth alone, so the depth counts accepted clips only. refuseAll is
        // tested first and covers rectangles too.
        if (refuseAll || (refusePolygons && region->kind == kClipAreaPolygon)) return kUdxNotSupported;
        ++clipDepth;
        return kUdxOk;
    }
    int ClearClipping() override {
        // Takes off one level, not the whole stack, so a caller has to clear once for each
        // accepted region. A call at depth 0 leaves it there.
        if (clipDepth > 0) --clipDepth;
        return kUdxOk;
    }
    int PolyCurve(const UdxStyle* style, int count, const WorldPoint* points, const PathNodeType*,
                  const WorldRect* bounds, WorldRect*) override {
        Shape s{"PolyCurve", {points, points + count}};
        if (bounds) s.bounds = *bounds;
        // FillCopy moves only the bytes the kind holds; the rest of the shape's fill keeps the
        // zeros it was made with.
        if (style && style->fill) FillCopy(&s.fill, style->fill);
        if (style && style->outline) {
            s.hasOutline = true;
            s.outline = *style->outline;
        }
        shapes.push_back(s);
        return kUdxOk;
    }
    int DrawImage(const UdxStyle* style, void* image, int, const WorldRect*, const TransfoMatrix* placement,
                  const WorldRect* bounds, UdxWord, UdxWord) override {
        Shape s{"DrawImage"};
        Keep(&s, style, placement, bounds);
        s.imageType = MappedImageGetType(NamedImageGetFull(static_cast<NamedImage*>(image)));
        // The keys are read during the call, since the list belongs to the image and may be
        // different by the time the test looks. An image without a list leaves filterKeys empty.
        if (const ColorFilterList* list = NamedImageGetColorFilters(static_cast<NamedImage*>(image)))
            for (int i = 0; i < list->count; ++i)
                s.filterKeys.push_back(list->filters[i]->key);
        shapes.push_back(s);
        return kUdxOk;
    }
    int DrawImageTransformed(UdxStyle*, void*, int, int count, const WorldPoint* clip, const PathNodeType*,
                             const WorldRect*, const WorldRect*, const TransfoMatrix*, UdxWord) override {
        // Only the clip outline is kept here; the image, placement and bounds are not recorded for
        // this call.
        shapes.push_back({"DrawImageTransformed", {clip, clip + count}});
        return kUdxOk;
    }
    int BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix, const WorldRect* box) override {
        Shape s{"BeginTextGroup"};
        Keep(&s, style, matrix, box);
        shapes.push_back(s);
        return kUdxOk;
    }
    int EndTextGroup() override { return kUdxOk; }
    int SetTextStyle(const UdxStyle*, int, uint32_t, int, int) override { return kUdxOk; }
    int DrawChars(int count, const uint16_t*, const WorldPoint* positions) override {
        shapes.push_back({"DrawChars", {positions, positions + count}});
        return kUdxOk;
    }
    int SimpleWideText(const UdxStyle* style, int, uint32_t, int, int, const TransfoMatrix* matrix,
                       const WorldPoint*, const uint16_t*, int, const WorldRect* box) override {
        Shape s{"SimpleWideText"};
        Keep(&s, style, matrix, box);
        shapes.push_back(s);
        return kUdxOk;
    }
    // Shared by the calls that carry a style, a matrix and a box. Each of the three may be null,
    // as may the fill and outline within the style, and the matching field then stays zero. The
    // shape is filled before it is added to shapes.
    static void Keep(Shape* s, const UdxStyle* style, const TransfoMatrix* matrix, const WorldRect* box) {
        if (style && style->fill) FillCopy(&s->fill, style->fill);
        if (style && style->outline) {
            s->hasOutline = true;
            s->outline = *style->outline;
        }
        if (matrix) s->matrix = *matrix;
        if (box) s->bounds = *box;
    }
    int FillPathSolid(const WorldPoint* points, const PathNodeType*, int count,
                      const ColorRecord* colour) override {
        shapes.push_back({"FillPathSolid", {points, points + count}, *colour});
        return kUdxOk;
    }
    int FillPolygonSolid(const WorldPoint* points, int count, const ColorRecord* colour) override {
        shapes.push_back({"FillPolygonSolid", {points, points + count}, *colour});
        return kUdxOk;
    }
    int GetFountainSteps() override { return 10; }
    void DeviceToWorld(int count, const DevicePoint* in, WorldPoint* out) override {
        // Device and world points are the same numbers, so one world unit is one pixel. The band
        // tests count on this when they limit the steps by the pixels across a box.
        std::copy(in, in + count, out);
    }
    void WorldToDevice(int count, const WorldPoint* in, DevicePoint* out) override {
        std::copy(in, in + count, out);
    }
    int GetCurveTextThreshold() override { return 8; }
    int IsRectVisible(const WorldRect* rect) override;
    int PlayContainer(int index) override;
    int PlayLens(int index) override {
        // As with containers, the index is recorded before the callback runs, and without a
        // callback the lens reports 1.
        lensesPlayed.push_back(index);
        return onLens ? onLens(this, index) : 1;
    }

    // In the order left, top, right, bottom, and wide enough to take in the shapes the clip tests
    // draw; a test can narrow it to make the driver report a rectangle as hidden.
    WorldRect visible{-100000, 100000, 100000, -100000};
    std::vector<int> played;
    int (*onPlay)(StubDriver* self, int index) = nullptr;
    std::vector<int> lensesPlayed;
    int (*onLens)(StubDriver* self, int index) = nullptr;

    std::map<int, int> capabilities;
    bool refusePolygons = false;
    bool refuseAll = false;
    // Counts the clips the driver itself holds. It can be lower than the number of regions in the
    // clip layer, which may emulate some of them.
    int clipDepth = 0;
    std::vector<Shape> shapes;
};

UdxDevice* MakeStub(UdxFront*, void*);
extern StubDriver* g_next;

class FilterLayersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Memory comes up first and the clip module second, both before a device can be made.
        // TearDown goes the other way and destroys the front first, while everything it may use is
        // still running.
        MemInit();
        ClipInit();
        UdxSetDriverMaker(kTestType, MakeStub);
    }
    void TearDown() override {
        UdxDestroyDevice(front);
        UdxSetDriverMaker(kTestType, nullptr);
        ClipTerm();
        MemTerm();
    }
    // A front over a stub with the capabilities given; the complex features all present
    // unless a test says otherwise.
    UdxFront* Open(std::map<int, int> capabilities, bool refusePolygons = false) {
        driver = new StubDriver;
        driver->capabilities = capabilities;
        driver->refusePolygons = refusePolygons;
        // The stub needs its capabilities before the front is created, since the factory chooses
        // the layers by them. UdxCreateDevice then calls MakeStub, which takes the stub from
        // g_next, so this must be set first.
        g_next = driver;
        front = UdxCreateDevice(kTestType, nullptr);
        return front;
    }
    template <class Layer> Layer* Find() {
        // Walks down from the layer below the front to the driver and returns the first match, or
        // null when the factory did not add that layer.
        for (UdxDevice* layer = front->next; layer; layer = layer->next)
            if (auto* found = dynamic_cast<Layer*>(layer)) return found;
        return nullptr;
    }

    // Null until Open is called. A test that destroys it early must reset it or open another,
    // because TearDown destroys whatever is here.
    UdxFront* front = nullptr;
    // Kept only to inspect and adjust the stub; the fixture never deletes it, since it is handed
    // to the front.
    StubDriver* driver = nullptr;
};
