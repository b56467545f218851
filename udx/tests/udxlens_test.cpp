/*
 * Checks lenses from their geometry up to drawing. Some tests bend points and paths or build lens
 * items and resolve their overlaps; others send whole scenes through a front. There a recording
 * pass comes first and leaves a replay filter. Drawing the same lens again then leads to the stub
 * driver's `onLens`, which draws the scene behind the lens back through the front, and the altered
 * shapes arrive in `driver->shapes`. The callbacks capture nothing, so they reach test data
 * through globals or statics.
 */
#include "udxfilt_test.h"

#include "udxpath.h"

#include <cmath>
#include <typeinfo>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Two parallel arrays, one type for each point, in the form the drawing calls take. Both must keep
// the same length.
struct Path {
    std::vector<POINT> points;
    std::vector<PathNodeType> types;
    int Count() const { return static_cast<int>(points.size()); }
};

// Five nodes, anticlockwise from the lower left with y upwards, the last repeating the first.
// Tests rely on this order: index 0 is the lower left corner, index 2 the upper right.
Path Box(int left, int bottom, int right, int top) {
    return {{{left, bottom}, {right, bottom}, {right, top}, {left, top}, {left, bottom}},
            {kNodeStart | kNodeClose, kNodeLine, kNodeLine, kNodeLine, kNodeLine | kNodeClose}};
}

UdxLensRecord ColourLens(int key, int filterKind, int amount, ColorRecord first) {
    UdxLensRecord lens{};
    lens.kind = kLensColour;
    lens.key = key;
    lens.lens.value = static_cast<int16_t>(filterKind);
    lens.lens.value2 = static_cast<int16_t>(amount);
    lens.lens.first = first;
    lens.lens.second = first;
    return lens;
}

// --- distortion -------------------------------------------------------------------------------------

TEST(LensDistortion, AmountSetsThePassesAndTheCircleStaysFixed) {
    const int R = 10000;
    // A reference for the distortion, working on the distance from the centre as a fraction g of
    // the radius. One full pass takes g to sin(g x pi / 2), or for a negative amount to the
    // inverse of that; a pass with less than 100 left goes that share of the way. With 250 the
    // loop sees f = 2.5, 1.5 and 0.5 and stops at -0.5.
    auto expected = [&](double g, int amount) {
        for (double f = std::abs(amount) / 100.0; f > 0; f -= 1) {
            const double step = std::min(f, 1.0);
            g += amount > 0 ? (std::sin(g * kPi / 2) - g) * step : (std::asin(g) * 2 / kPi - g) * step;
        }
        return g;
    };
    // 250: bulge factors 1, 1, 0.5 in turn.
    double g = 0.5;
    // From 0.5 the passes give 0.707, then 0.896; the half pass stops midway to 0.987, at about
    // 0.941. A point 5000 from the centre thus ends about 9410 away.
    g += std::sin(g * kPi / 2) - g;
    g += std::sin(g * kPi / 2) - g;
    g += (std::sin(g * kPi / 2) - g) * 0.5;
    EXPECT_DOUBLE_EQ(expected(0.5, 250), g);
    const UdxDistortion bulge{1000, 2000, R, 250};
    POINT moved = bulge.Point({1000 + R / 2, 2000});
    EXPECT_EQ(moved.x, 1000 + std::lround(R * g));
    EXPECT_EQ(moved.y, 2000);
    // -100: one pinch pass, asin(0.5) x 2 / pi = 1/3.
    const UdxDistortion pinch{0, 0, R, -100};
    moved = pinch.Point({0, -R / 2});
    EXPECT_NEAR(moved.x, 0, 3); // the angle is kept in thousandths of a radian
    EXPECT_EQ(moved.y, -std::lround(R / 3.0));
    // On the circle, one unit inside it and outside it nothing moves.
    for (POINT p : {POINT{R, 0}, POINT{0, -R}, POINT{R - 1, 0}, POINT{3 * R, R}}) {
        const POINT q = bulge.Point({p.x + 1000, p.y + 2000});
        EXPECT_EQ(q.x, p.x + 1000);
        EXPECT_EQ(q.y, p.y + 2000);
    }
}

TEST(LensDistortion, LinesAreCutAtTheCircleOnlyInsideTheLensSquare) {
    const UdxDistortion d{0, 0, 1000, 100};
    // Through the centre: cut at x = -1000 and x = 1000, in the order of travel.
    std::vector<POINT> points{{2000, 0}, {-2000, 0}};
    std::vector<PathNodeType> types{kNodeStart, kNodeLine};
    d.Path(&points, &types);
    ASSERT_EQ(points.size(), 10u); // start, then three lines made curves
    // A curve takes three points, two controls and an end, so the pieces end at indices 3, 6 and
    // 9. Travel is from right to left, which puts the crossing at 1000 first.
    EXPECT_EQ(points[3].x, 1000);
    EXPECT_EQ(points[6].x, -1000);
    EXPECT_EQ(types[3] & kNodeKindMask, kNodeCurve);
    // Its middle, the centre itself, does not move; the crossings stay on the circle.
    EXPECT_EQ(points[4].x, 0);
    EXPECT_EQ(points[4].y, 0);
    // Outside the square: not cut, only turned into a curve, and not moved.
    points = {{3000, -5000}, {3000, 5000}};
    types = {kNodeStart, kNodeLine | kNodeClose};
    d.Path(&points, &types);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[3].x, 3000);
    EXPECT_EQ(points[3].y, 5000);
    EXPECT_EQ(types[3], kNodeCurve | kNodeClose);
    // A vertical line meets the circle at +-sqrt(R^2 - x^2).
    points = {{600, -2000}, {600, 2000}};
    types = {kNodeStart, kNodeLine};
    d.Path(&points, &types);
    ASSERT_EQ(points.size(), 10u);
    // With x = 600 the root is sqrt(1000000 - 360000) = 800; the line runs upwards, so the lower
    // crossing comes first.
    EXPECT_EQ(points[3].y, -800);
    EXPECT_EQ(points[6].y, 800);
}

// --- lens items -------------------------------------------------------------------------------------

TEST(LensItems, MagnifyScalesAboutTheCentreAndFrozenLooksElsewhere) {
    MemInit();
    Path box = Box(0, 0, 1000, 1000);
    UdxLensRecord lens{};
    lens.kind = kLensMagnify;
    lens.key = 9;
    // A value of 20 doubles distances from the lens centre (500, 500): x = 600 is 100 to the right
    // and goes to 700, y = 400 is 100 below and goes to 300.
    lens.lens.value = 20;
    auto item = UdxMakeLensItem(&lens, box.Count(), box.points.data(), box.types.data(), nullptr);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->chain.movesPoints, 1);
    ASSERT_EQ(item->chain.effects.size(), 1u);
    std::vector<POINT> p{{600, 500}, {500, 400}};
    std::vector<PathNodeType> t{kNodeStart, kNodeLine};
    item->chain.TransformPoints(&p, &t);
    EXPECT_EQ(p[0].x, 700);
    EXPECT_EQ(p[0].y, 500);
    EXPECT_EQ(p[1].y, 300);

    // A frozen lens looks at its view point instead of what lies under it. That point (5000,
    // -3000) lands on the lens centre, and 5100, which is 100 to its right, doubles to 200 and
    // lands on 700.
    lens.frozen = 1;
    lens.viewX = 5000;
    lens.viewY = -3000;
    item = UdxMakeLensItem(&lens, box.Count(), box.points.data(), box.types.data(), nullptr);
    ASSERT_TRUE(item);
    p = {{5000, -3000}, {5100, -3000}};
    item->chain.TransformPoints(&p, &t);
    EXPECT_EQ(p[0].x, 500);
    EXPECT_EQ(p[0].y, 500);
    EXPECT_EQ(p[1].x, 700);

    // A distortion lens: radius half the larger side, amount the value.
    lens = {};
    lens.kind = kLensDistortion;
    lens.lens.value = -100;
    Path wide = Box(0, 0, 4000, 1000);
    item = UdxMakeLensItem(&lens, wide.Count(), wide.points.data(), wide.types.data(), nullptr);
    ASSERT_TRUE(item);
    auto* distortion = dynamic_cast<UdxDistortionLensEffect*>(item->chain.effects[0].get());
    ASSERT_NE(distortion, nullptr);
    // The box is 4000 by 1000, so the radius is 4000 / 2.
    EXPECT_EQ(distortion->distortion.radius, 2000);
    EXPECT_EQ(distortion->distortion.centreX, 2000);
    EXPECT_EQ(distortion->distortion.amount, -100);
    EXPECT_EQ(item->chain.distorts, 1);

    // An open path or an unknown kind makes no item.
    Path open = box;
    for (auto& type : open.types)
        type &= ~kNodeClose;
    lens.kind = 7;
    EXPECT_FALSE(UdxMakeLensItem(&lens, box.Count(), box.points.data(), box.types.data(), nullptr));
    MemTerm();
}

// --- recording and replay through a front ------------------------------------------------------------

using LensTest = FilterLayersTest;

// Two lenses whose squares share the part from 500 to 1000 in both directions, and grey content
// larger than either. The lens records start out unset; a test fills them in before anything is
// drawn with them.
struct LensScene {
    UdxLensRecord first, second;
    Path firstShape = Box(0, 0, 1000, 1000);
    Path secondShape = Box(500, 500, 1500, 1500);
    Path content = Box(-5000, -5000, 5000, 5000);
    UdxFill grey = UniformOf(100, 100, 100);
    static UdxFill UniformOf(int r, int g, int b) {
        UdxFill fill{};
        fill.kind = kFillUniform;
        fill.uniform.colour = Rgb(r, g, b);
        return fill;
    }
};
// The lens callback is given just the driver and a key, so it finds the scene here. This points at
// a test's local object, so it is set before a lens is played and cleared at the end.
LensScene* g_scene = nullptr;

// ASSERT_EQ needs a function returning void and leaves this function alone, so after a failure the
// calling test goes on. Callers that expect another answer than kUdxOk call PolyCurve themselves.
void Draw(UdxFront* front, const UdxStyle* style, const Path& path) {
    WorldRect box;
    PathBounds(path.points.data(), path.Count(), &box);
    ASSERT_EQ(UdxPolyCurve(front, style, path.Count(), path.points.data(), path.types.data(), &box, nullptr),
              kUdxOk);
}

// The page pre-pass of a page holding one lens.
void Record(UdxFront* front, const UdxStyle* style, const Path& shape) {
    ASSERT_EQ(UdxBeginRecording(front, nullptr), kUdxOk);
    Draw(front, style, shape);
    ASSERT_EQ(UdxEndRecording(front), kUdxOk);
}

// What lies behind lens 2: grey content, then lens 1's shape, then grey content again.
int PlayScene(StubDriver* self, int index) {
    const UdxStyle grey{&g_scene->grey, nullptr, nullptr, nullptr, nullptr};
    // Drawing goes to the front and not to the driver, so the filters standing in the stack during
    // the play act on it.
    Draw(self->owner, &grey, g_scene->content);
    // Lens 1 was drawn before lens 2 and therefore belongs to what is seen through it. Lens 1's
    // own scene has the grey content alone.
    if (index == g_scene->second.key) {
        const UdxStyle lens{nullptr, nullptr, &g_scene->first, nullptr, nullptr};
        Draw(self->owner, &lens, g_scene->firstShape);
        Draw(self->owner, &grey, g_scene->content);
    }
    return 1;
}

// The expected colour, got by running the filters in the order given. Copies go on the list, so
// the originals stay with the lens item they were taken from.
ColorRecord Through(std::initializer_list<const ColorFilter*> filters, ColorRecord colour) {
    ColorFilterList* list = ClrFilterListCreate();
    for (const ColorFilter* f : filters)
        ClrFilterListPush(list, ClrFilterCopy(f));
    int r = colour.value[0], g = colour.value[1], b = colour.value[2];
    ClrFilterListApplyToRgb(list, &r, &g, &b);
    ClrFilterListFree(list);
    return Rgb(r, g, b);
}

// The first pass records both shapes and works out a third item for their overlap. The second
// draws them again: the scene is played once for lens 1 and twice for lens 2, for its own item and
// for the overlap, where the filters of both lenses act, lens 1's first.
TEST_F(LensTest, OverlappingColourLensesApplyTheEarlierEffectFirst) {
    Open({{kCapClipStack, 0}});
    LensScene scene;
    g_scene = &scene;
    scene.first = ColourLens(11, 3, 100, Rgb(0, 0, 0));    // invert
    scene.second = ColourLens(22, 0, 500, Rgb(255, 0, 0)); // blend with red
    const UdxStyle firstStyle{nullptr, nullptr, &scene.first, nullptr, nullptr};
    const UdxStyle secondStyle{nullptr, nullptr, &scene.second, nullptr, nullptr};

    UdxRecordList list;
    ASSERT_EQ(UdxBeginRecording(front, &list), kUdxOk);
    Draw(front, &firstStyle, scene.firstShape);
    Draw(front, &secondStyle, scene.secondShape);
    EXPECT_TRUE(driver->shapes.empty()); // recording draws nothing
    ASSERT_EQ(UdxEndRecording(front), kUdxOk);
    ASSERT_EQ(list.items.size(), 3u);
    EXPECT_EQ(list.items[0]->key, 11);
    EXPECT_EQ(list.items[1]->key, 22);
    // The overlap goes under the later lens's key, since it is painted when that lens is drawn;
    // `firstKey` names the earlier one.
    const UdxLensItem& overlap = *list.items[2];
    EXPECT_EQ(overlap.key, 22);
    EXPECT_EQ(overlap.firstKey, 11);
    EXPECT_EQ(list.items[1]->overlaps, std::vector<int>{11});
    EXPECT_EQ(overlap.bounds.left, 500);
    EXPECT_EQ(overlap.bounds.right, 1000);
    // Merged into one colour effect: lens 1's filter, then lens 2's.
    ASSERT_EQ(overlap.chain.effects.size(), 1u);
    const auto* colours = static_cast<UdxColorLensEffect*>(overlap.chain.effects[0].get())->list;
    ASSERT_EQ(ClrFilterListCount(colours), 2);
    EXPECT_EQ(colours->filters[0]->key, 11);
    EXPECT_EQ(colours->filters[1]->key, 22);
    const ColorFilter* invert = colours->filters[0];
    const ColorFilter* red = colours->filters[1];
    ASSERT_NE(dynamic_cast<UdxReplayFilter*>(front->next), nullptr);

    driver->onLens = PlayScene;
    Draw(front, &firstStyle, scene.firstShape);
    const ColorRecord white = Rgb(255, 255, 255);
    ASSERT_EQ(driver->shapes.size(), 2u);
    EXPECT_TRUE(Same(driver->shapes[0].fill.uniform.colour, Through({invert}, white)));
    EXPECT_TRUE(Same(driver->shapes[1].fill.uniform.colour, Through({invert}, scene.grey.uniform.colour)));
    EXPECT_EQ(driver->clipDepth, 0);

    driver->shapes.clear();
    Draw(front, &secondStyle, scene.secondShape);
    EXPECT_EQ(driver->lensesPlayed, (std::vector<int>{11, 22, 22}));
    // Lens 2's own item: background, grey, lens 1's outline-only shape, grey; then the overlap.
    ASSERT_EQ(driver->shapes.size(), 8u);
    const ColorRecord grey = scene.grey.uniform.colour;
    // Indices 0 to 3 are lens 2's own item and 4 to 7 the overlap, each in the order background,
    // grey, lens 1's shape, grey.
    EXPECT_TRUE(Same(driver->shapes[1].fill.uniform.colour, Through({red}, grey)));
    EXPECT_EQ(driver->shapes[2].fill.kind, kFillNone); // a lens inside a lens loses its fill
    EXPECT_TRUE(Same(driver->shapes[4].fill.uniform.colour, Through({invert, red}, white)));
    EXPECT_TRUE(Same(driver->shapes[5].fill.uniform.colour, Through({invert, red}, grey)));
    // What lies on lens 1 is not seen through it.
    EXPECT_TRUE(Same(driver->shapes[7].fill.uniform.colour, Through({red}, grey)));
    // The two orders must give different colours, or the checks above could not tell which filter
    // came first.
    EXPECT_FALSE(Same(Through({invert, red}, grey), Through({red, invert}, grey)));
    EXPECT_EQ(driver->clipDepth, 0);
    ASSERT_NE(dynamic_cast<UdxReplayFilter*>(front->next), nullptr);
    EXPECT_EQ(dynamic_cast<UdxLensClipFilter*>(front->next->next), nullptr);
    g_scene = nullptr;
}

TEST_F(LensTest, OverrideLensRemovesFillsAndRecoloursOutlines) {
    Open({{kCapClipStack, 0}});
    UdxLensRecord lens{};
    lens.kind = kLensOverride;
    lens.key = 5;
    // Mode 1 takes the fill away and mode 2 gives the outline the lens's colour. The white
    // background is the lens's own and keeps its fill.
    lens.override.fillMode = 1;
    lens.override.outlineMode = 2;
    lens.override.outlineColour = Rgb(0, 200, 0);
    const UdxStyle style{nullptr, nullptr, &lens, nullptr, nullptr};
    Path shape = Box(0, 0, 100, 100);
    Record(front, &style, shape);
    driver->onLens = [](StubDriver* self, int) {
        UdxFill fill = LensScene::UniformOf(1, 2, 3);
        UdxOutline pen{};
        pen.flags = kOutlineSolid;
        pen.width = 40;
        pen.colour = Rgb(9, 9, 9);
        const UdxStyle content{&fill, &pen, nullptr, nullptr, nullptr};
        Draw(self->owner, &content, Box(10, 10, 20, 20));
        // An image becomes its place, painted as the lens paints shapes.
        const WorldRect rect{0, 10, 30, 0};
        // The image rectangle, 30 wide and 10 high from the origin, moves by (40, 50), so its left
        // edge comes to 40 and its top to 10 + 50 = 60.
        TransfoMatrix placement;
        TransfoIdentity(&placement);
        TransfoTranslate(&placement, 40, 50);
        UdxDrawImage(self->owner, &content, nullptr, 3, &rect, &placement, &rect, 0, 0);
        return 1;
    };
    Draw(front, &style, shape);
    ASSERT_EQ(driver->shapes.size(), 3u);
    EXPECT_EQ(driver->shapes[2].op, "PolyCurve");
    EXPECT_EQ(driver->shapes[2].bounds.left, 40);
    EXPECT_EQ(driver->shapes[2].bounds.top, 60);
    EXPECT_EQ(driver->shapes[2].fill.kind, kFillNone);
    EXPECT_TRUE(Same(driver->shapes[0].fill.uniform.colour, Rgb(255, 255, 255)));
    EXPECT_EQ(driver->shapes[1].fill.kind, kFillNone);
    ASSERT_TRUE(driver->shapes[1].hasOutline);
    EXPECT_TRUE(Same(driver->shapes[1].outline.colour, Rgb(0, 200, 0)));
    EXPECT_EQ(driver->shapes[1].outline.width, 1);
}

TEST_F(LensTest, MagnifyLensDrawsItsProcedureTwiceAsLarge) {
    Open({{kCapClipStack, 0}});
    UdxLensRecord lens{};
    lens.kind = kLensMagnify;
    lens.key = 3;
    lens.lens.value = 20;
    UdxOutline pen{};
    pen.flags = kOutlineSolid;
    const UdxStyle style{nullptr, &pen, &lens, nullptr, nullptr};
    Path shape = Box(0, 0, 1000, 1000);
    Record(front, &style, shape);
    driver->onLens = [](StubDriver* self, int) {
        UdxFill fill = LensScene::UniformOf(1, 2, 3);
        const UdxStyle content{&fill, nullptr, nullptr, nullptr, nullptr};
        // The box reaches 100 to each side of the lens centre; doubled, that is 200, so 400 to 600
        // becomes 300 to 700.
        Draw(self->owner, &content, Box(400, 400, 600, 600));
        return 1;
    };
    Draw(front, &style, shape);
    // Background, the content scaled about (500, 500), the lens's outline.
    ASSERT_EQ(driver->shapes.size(), 3u);
    EXPECT_EQ(driver->shapes[1].points[0].x, 300);
    EXPECT_EQ(driver->shapes[1].points[2].x, 700);
    EXPECT_EQ(driver->shapes[1].bounds.top, 700);
    EXPECT_TRUE(driver->shapes[2].hasOutline);
    EXPECT_EQ(driver->shapes[2].fill.kind, kFillNone);
    // Drawn once: a second PolyCurve of the same lens finds no items left.
    driver->shapes.clear();
    Draw(front, &style, shape);
    EXPECT_TRUE(driver->shapes.empty());
}

// Replay must find items by the lens's key and not simply take the next one: lens 1 is drawn first
// but has none, and lens 2's item has to be there afterwards. Both use the same shape, so the key
// alone tells them apart.
TEST_F(LensTest, ALensThatLeftNoItemKeepsTheItemsOfLaterLenses) {
    Open({{kCapClipStack, 0}});
    UdxLensRecord empty{};
    empty.kind = kLensColour;
    empty.key = 1;
    UdxLensRecord later = empty;
    later.key = 2;
    const UdxStyle emptyStyle{nullptr, nullptr, &empty, nullptr, nullptr};
    const UdxStyle laterStyle{nullptr, nullptr, &later, nullptr, nullptr};
    const Path shape = Box(0, 0, 100, 100);
    UdxRecordList list;
    ASSERT_EQ(UdxBeginRecording(front, &list), kUdxOk);
    Draw(front, &laterStyle, shape);
    ASSERT_EQ(UdxEndRecording(front), kUdxOk);
    ASSERT_EQ(list.items.size(), 1u);
    // The first lens of the page comes with nothing recorded for it.
    Draw(front, &emptyStyle, shape);
    EXPECT_TRUE(driver->lensesPlayed.empty());
    Draw(front, &laterStyle, shape);
    EXPECT_EQ(driver->lensesPlayed, std::vector<int>{2});
}

TEST_F(LensTest, DistortionLensBendsWhatLiesBehindIt) {
    Open({{kCapClipStack, 0}});
    UdxLensRecord lens{};
    lens.kind = kLensDistortion;
    lens.key = 4;
    lens.lens.value = 100;
    const UdxStyle style{nullptr, nullptr, &lens, nullptr, nullptr};
    Path shape = Box(-1000, -1000, 1000, 1000);
    Record(front, &style, shape);
    driver->onLens = [](StubDriver* self, int) {
        UdxFill fill = LensScene::UniformOf(1, 2, 3);
        const UdxStyle content{&fill, nullptr, nullptr, nullptr, nullptr};
        // The corner (-500, -500) is 707 from the centre, 0.707 of the radius. One bulge pass
        // takes that to sin(0.707 x pi / 2) = 0.896, so the corner ends near (-634, -634).
        Draw(self->owner, &content, Box(-500, -500, 500, 500));
        return 1;
    };
    Draw(front, &style, shape);
    ASSERT_EQ(driver->shapes.size(), 2u);
    const auto& bent = driver->shapes[1].points;
    // Four lines made curves; the corner at distance 707 bulges outwards along its diagonal.
    ASSERT_EQ(bent.size(), 13u);
    const UdxDistortion d{0, 0, 1000, 100};
    EXPECT_EQ(bent[0].x, d.Point({-500, -500}).x);
    EXPECT_LT(bent[0].x, -500);
    EXPECT_NEAR(bent[0].x, bent[0].y, 1);
}

// Playing container 8 draws with container 8 again. The inner call must be refused, or playing and
// drawing would call each other without end; the outer shape still succeeds and the container is
// played once.
TEST_F(LensTest, ContainerThatPlaysItselfWhileRecordingAnswers350) {
    Open({{kCapClipStack, 0}});
    static int32_t container[3] = {8, 0, 0};
    static int inner = -1;
    // A static is initialised once per process, so it is set again for repeated runs. A -1 left at
    // the end would show that the callback never ran.
    inner = -1;
    driver->onPlay = [](StubDriver* self, int) {
        const UdxStyle again{nullptr, nullptr, nullptr, nullptr, container};
        Path p = Box(0, 0, 10, 10);
        inner = self->owner->PolyCurve(&again, p.Count(), p.points.data(), p.types.data(), nullptr, nullptr);
        return 1;
    };
    ASSERT_EQ(UdxBeginRecording(front, nullptr), kUdxOk);
    const UdxStyle style{nullptr, nullptr, nullptr, nullptr, container};
    Path p = Box(0, 0, 10, 10);
    EXPECT_EQ(UdxPolyCurve(front, &style, p.Count(), p.points.data(), p.types.data(), nullptr, nullptr),
              kUdxOk);
    EXPECT_EQ(inner, kUdxReadError);
    EXPECT_EQ(driver->played, std::vector<int>{8});
    ASSERT_EQ(UdxEndRecording(front), kUdxOk);
}

// The lens's box runs from 50 to 500 and the container's from 0 to 100, so the recorded item keeps
// 50 to 100.
TEST_F(LensTest, LensInsideAContainerIsRecordedClippedToIt) {
    Open({{kCapClipStack, 0}});
    static UdxLensRecord lens{};
    lens = {};
    lens.kind = kLensColour;
    lens.key = 6;
    lens.lens.value = 3;
    static int32_t container[3] = {1, 0, 7};
    driver->onPlay = [](StubDriver* self, int) {
        const UdxStyle lensStyle{nullptr, nullptr, &lens, nullptr, nullptr};
        Path p = Box(50, 50, 500, 500);
        const int drawn =
            self->owner->PolyCurve(&lensStyle, p.Count(), p.points.data(), p.types.data(), nullptr, nullptr);
        return drawn == kUdxOk ? 1 : 0;
    };
    UdxRecordList list;
    ASSERT_EQ(UdxBeginRecording(front, &list), kUdxOk);
    const UdxStyle style{nullptr, nullptr, nullptr, nullptr, container};
    Path p = Box(0, 0, 100, 100);
    ASSERT_EQ(UdxPolyCurve(front, &style, p.Count(), p.points.data(), p.types.data(), nullptr, nullptr),
              kUdxOk);
    EXPECT_EQ(container[2], 0);
    ASSERT_EQ(UdxEndRecording(front), kUdxOk);
    ASSERT_EQ(list.items.size(), 1u);
    EXPECT_EQ(list.items[0]->bounds.left, 50);
    EXPECT_EQ(list.items[0]->bounds.right, 100);
    EXPECT_EQ(list.items[0]->bounds.top, 100);
}

// A filter whose lens is active puts a filter of its own class on a nested device. NotifyReleased
// with its key, 7 or 8, ends that: adopting still answers kUdxOk, but the nested device stays
// bare.
TEST(LensFilters, ActiveLensFiltersFollowIntoNestedDevicesUntilReleased) {
    UdxDevice below;
    const UdxDistortion d{0, 0, 100, 50};
    UdxOverrideParams params{};
    params.fillMode = 1;
    UdxDistortionLensFilter distortion(d, 7);
    UdxOverrideLensFilter override(params, 8);
    distortion.next = &below;
    override.next = &below;
    for (UdxFilter* filter : {static_cast<UdxFilter*>(&distortion), static_cast<UdxFilter*>(&override)}) {
        UdxDevice nested;
        ASSERT_EQ(filter->AdoptNestedDevice(&nested), kUdxOk);
        ASSERT_NE(nested.next, nullptr);
        EXPECT_EQ(typeid(*nested.next), typeid(*filter));
        delete nested.PopLayer();
        // Released: it stops acting and no longer follows.
        filter->NotifyReleased(filter == &distortion ? 7 : 8);
        ASSERT_EQ(filter->AdoptNestedDevice(&nested), kUdxOk);
        EXPECT_EQ(nested.next, nullptr);
    }
    EXPECT_EQ(distortion.QueryCapability(kCapTextMatrix, nullptr),
              below.QueryCapability(kCapTextMatrix, nullptr));
    // Both filters point at a device on the stack that is not theirs to release, so they are
    // unlinked before they are destroyed.
    distortion.next = nullptr;
    override.next = nullptr;
}

TEST(LensItems, ThreeOverlappingLensesMeetInEveryPairAndAllThree) {
    MemInit();
    ClipInit();
    UdxRecordList list;
    // Lenses 1 and 2 share x from 50 to 100 at full height; 1 and 3 share 25 to 100 by 50 to 100;
    // 2 and 3 share 50 to 125 by 50 to 100. All three meet in the square from 50 to 100.
    const Path boxes[3] = {Box(0, 0, 100, 100), Box(50, 0, 150, 100), Box(25, 50, 125, 150)};
    for (int i = 0; i < 3; ++i) {
        const UdxLensRecord lens = ColourLens(i + 1, 3, 100, Rgb(0, 0, 0));
        list.items.push_back(
            UdxMakeLensItem(&lens, boxes[i].Count(), boxes[i].points.data(), boxes[i].types.data(), nullptr));
    }
    // Turns the three items into seven: three lenses, three pairs and one triple, with an overlap
    // placed behind the later lens it belongs to.
    list.ResolveOverlaps();
    // Each later lens is followed by where it covers the earlier ones, the triple overlap last.
    std::vector<std::pair<int, std::vector<int>>> got;
    for (const auto& item : list.items) {
        std::vector<int> keys;
        const auto* colours = static_cast<UdxColorLensEffect*>(item->chain.effects[0].get())->list;
        for (int k = 0; k < ClrFilterListCount(colours); ++k)
            keys.push_back(colours->filters[k]->key);
        got.emplace_back(item->key, keys);
    }
    const std::vector<std::pair<int, std::vector<int>>> want = {
        {1, {1}}, {2, {2}}, {2, {1, 2}}, {3, {3}}, {3, {1, 3}}, {3, {2, 3}}, {3, {1, 2, 3}}};
    EXPECT_EQ(got, want);
    const WorldRect& all = list.items.back()->bounds;
    EXPECT_EQ(all.left, 50);
    EXPECT_EQ(all.right, 100);
    EXPECT_EQ(all.bottom, 50);
    EXPECT_EQ(all.top, 100);
    // The items go while the clip and memory services are up; the list itself lives until the end
    // of the test, after both have stopped.
    list.items.clear();
    ClipTerm();
    MemTerm();
}

TEST(LensItems, AnEarlierLensSeenThroughADistortionLensIsBentBeforeTheOverlap) {
    MemInit();
    ClipInit();
    UdxRecordList list;
    // The bulge's box gives centre (700, 700) and radius 500. Level with the centre, the colour
    // lens's right edge is 300 away, or 0.6 of the radius; one pass makes that sin(54 degrees) =
    // 0.809, about 405 units, so the edge shows near 1105. An overlap taken from the unbent box
    // would end at 1000.
    const Path colourBox = Box(0, 0, 1000, 1000), bulgeBox = Box(200, 200, 1200, 1200);
    const UdxLensRecord colour = ColourLens(1, 3, 100, Rgb(0, 0, 0));
    UdxLensRecord bulge{};
    bulge.kind = kLensDistortion;
    bulge.key = 2;
    bulge.lens.value = 100;
    list.items.push_back(UdxMakeLensItem(&colour, colourBox.Count(), colourBox.points.data(),
                                         colourBox.types.data(), nullptr));
    list.items.push_back(
        UdxMakeLensItem(&bulge, bulgeBox.Count(), bulgeBox.points.data(), bulgeBox.types.data(), nullptr));
    list.ResolveOverlaps();
    ASSERT_EQ(list.items.size(), 3u);
    const UdxLensItem& overlap = *list.items[2];
    EXPECT_EQ(overlap.key, 2);
    ASSERT_EQ(overlap.chain.effects.size(), 2u);
    // What lies behind both lenses is coloured first and bent afterwards, as the colour lens is
    // the earlier one.
    EXPECT_EQ(overlap.chain.effects[0]->kind, UdxLensEffect::kColour);
    EXPECT_EQ(overlap.chain.effects[1]->kind, UdxLensEffect::kDistortion);
    EXPECT_EQ(overlap.chain.distorts, 1);
    // The colour lens's right edge, 300 from the bulge's centre, pushed outwards past 1000.
    EXPECT_GT(overlap.bounds.right, 1000);
    EXPECT_LE(overlap.bounds.right, 1200);
    EXPECT_GE(overlap.bounds.left, 200);
    list.items.clear();
    ClipTerm();
    MemTerm();
}

} // namespace
