/*
 * Checks a device that turns drawing calls into a RIFF picture file, and a second device that
 * measures how far outlined shapes reach. The usual path runs from a drawing body through Draw,
 * which returns the file's bytes and Finish's answer, to Find, which locates a chunk, and
 * Instructions, which decodes its records for comparison by code, box and offset. Other tests go
 * around Draw to watch failures: one writes real files under a size limit in a child process,
 * another writes into a memory sink with little room. The bounds device also supplies expected
 * boxes for the writer's groups.
 */
#include "kvxwdev.h"
#include "kvxtest.h"

#include "cliparea.h"
#include "clrinks.h"
#include "kvxfile.h"
#include "fontmgr.h"
#include "kvximage.h"
#include "walctl.h"
#include "udxbounds.h"

#include "win32/win32.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The result of one drawing run: the bytes written and what Finish answered. The -1 stays in place
// when the device was destroyed without Finish, so it cannot be mistaken for the success value 0.
struct Written {
    std::vector<uint8_t> file;
    int finish = -1;
};

// Draws into a writer device over a memory stream; destroyed without Finish when asked.
Written Draw(const std::function<void(UdxFront*)>& body, bool finish = true, UdxCallbackSet callbacks = {},
             const char* keywords = nullptr) {
    // The descriptor starts zeroed, so what is set here is all that differs between runs: the
    // callbacks and the keywords come from the caller.
    UdxKvxWriterDesc desc{};
    desc.coords32 = 1;
    desc.callbacks = callbacks;
    desc.keywords = keywords;
    Written w;
    w.file = WritePicture(desc, body, finish ? &w.finish : nullptr);
    return w;
}

// Scans byte by byte instead of walking the chunks, so it also matches a tag nested in another
// chunk, or the same four bytes inside data. Returns the position of the tag itself, or -1 if
// there is none from `from` on. Adding 4 to i, instead of subtracting it from the size, keeps
// files shorter than four bytes from wrapping the unsigned size.
int32_t Find(const std::vector<uint8_t>& file, const char* fourcc, size_t from = 0) {
    for (size_t i = from; i + 4 <= file.size(); ++i)
        if (std::memcmp(file.data() + i, fourcc, 4) == 0) return static_cast<int32_t>(i);
    return -1;
}

// A decoded record with its position counted from the start of the file, not of the chunk, so that
// it can be compared directly with the end offsets and jump targets stored in other records.
struct Instruction {
    int32_t offset;
    KvxInstructionRecord record;
};

// The instructions of the chunk at `at` ("page" or "proc"), decoded one by one.
std::vector<Instruction> Instructions(const std::vector<uint8_t>& file, int32_t at) {
    // `at` must be the position of a real tag: the size is read 4 bytes after it and the records
    // start 8 bytes after it. A chunk at 100 with size 60 is therefore read from 108 up to 168.
    std::vector<Instruction> out;
    uint32_t size;
    std::memcpy(&size, file.data() + at + 4, 4);
    size_t q = static_cast<size_t>(at) + 8;
    const size_t end = q + size;
    while (q < end) {
        int16_t s16;
        std::memcpy(&s16, file.data() + q, 2);
        // A record begins with its own length in 16 bits; -1 there means the real length follows
        // in the next 32 bits. The length counts from the record's first byte, size field
        // included, which is why adding it to q lands on the next record.
        int32_t n = s16;
        if (s16 == -1) std::memcpy(&n, file.data() + q + 2, 4);
        Instruction i{static_cast<int32_t>(q), {}};
        // A record that fails to decode is reported with its position and still added to the list,
        // so the walk goes on to the following records.
        EXPECT_EQ(KvxDecodeInstruction(file.data() + q, static_cast<size_t>(n), false, &i.record), 0) << q;
        out.push_back(std::move(i));
        q += static_cast<size_t>(n);
    }
    return out;
}

std::vector<int> Codes(const std::vector<Instruction>& list) {
    std::vector<int> codes;
    for (const Instruction& i : list)
        codes.push_back(i.record.code);
    return codes;
}

// A plain fill whose colour differs from call to call in its first component alone; tests that
// need another colour model overwrite that field afterwards.
UdxFill Uniform(uint8_t r) {
    UdxFill fill{};
    fill.kind = kFillUniform;
    fill.uniform.colour = {5, 5, 0, {r, 0, 0, 0}};
    return fill;
}

// Draws a closed square of side 100 with its lower left corner at (x, 0). The fifth node repeats
// the first and carries the close flag.
int Square(UdxFront* d, const UdxStyle* style, int x) {
    const WorldPoint p[5] = {{x, 0}, {x + 100, 0}, {x + 100, 100}, {x, 100}, {x, 0}};
    const PathNodeType t[5] = {kNodeStart, kNodeLine, kNodeLine, kNodeLine,
                               static_cast<PathNodeType>(kNodeLine | kNodeClose)};
    // Boxes are ordered left, top, right, bottom with y growing upwards, so top is the larger
    // number: x = 200 gives {200, 100, 300, 0}.
    const WorldRect b = {x, 100, x + 100, 0};
    return UdxPolyCurve(d, style, 5, p, t, &b, nullptr);
}

} // namespace

TEST(KvxWriterDevice, DrawingWithoutPageOpensPageOneImplicitlyAndRoundTrips) {
    UdxFill fill = Uniform(200);
    UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
    // The box of a rectangle 100 wide and 40 high centred on (50, 50): x from 0 to 100 and y from
    // 30 to 70. It lies inside the square, so the page box expected below is the square's own.
    const WorldRect rb = {0, 70, 100, 30};
    Written w = Draw([&](UdxFront* d) {
        EXPECT_EQ(Square(d, &style, 0), 0);
        EXPECT_EQ(UdxRectangle(d, &style, 50, 50, 100, 40, 0, 0, &rb, nullptr), 0);
    });
    ASSERT_EQ(w.finish, 0);
    int32_t page = Find(w.file, "page");
    ASSERT_GT(page, 0);
    std::vector<Instruction> list = Instructions(w.file, page);
    // The body never begins or ends a page, so the first and last records here come from the
    // writer itself.
    EXPECT_EQ(Codes(list), (std::vector<int>{kKvxBeginPage, kKvxPolyCurve, kKvxRectangle, kKvxEndPage}));
    const auto& begin = std::get<KvxBeginPageLayout>(list[0].record.body);
    EXPECT_EQ(begin.page, 1);
    // The flag tells an implicitly opened page from one begun by the caller; the next test calls
    // UdxBeginPage and expects 0.
    EXPECT_EQ(begin.flags, 1);
    EXPECT_EQ(begin.box, (WorldRect{0, 100, 100, 0}));
    // For a page the end offset is the position of the EndPage record itself. The total of 3
    // matches the records that follow BeginPage, while the header further down counts all 4.
    EXPECT_EQ(begin.endOffset, list[3].offset);
    EXPECT_EQ(begin.total, 3);
    const auto& curve = std::get<KvxPolyCurveLayout>(list[1].record.body);
    EXPECT_EQ(curve.path.points.size(), 5u);
    // The style has a fill and no outline, so the fill bit must stand alone.
    EXPECT_EQ(curve.style.flags, kKvxStyleFill);
    EXPECT_EQ(curve.style.fill.colour, 1);
    // The picture reads back: header with the instruction count and an index.
    std::vector<uint8_t> form;
    ASSERT_EQ(KvxInputStream::LoadBytes(w.file.data(), w.file.size(), &form), 0);
    KvxInputStream in(std::move(form));
    KvxHeaderInfo info;
    ASSERT_EQ(KvxReadHeader(&in, &info), 0);
    EXPECT_EQ(info.instructions, 4);
    EXPECT_GT(info.masterIndex, 0);
    EXPECT_EQ(info.box, (WorldRect{0, 100, 100, 0}));
}

// Leaves a page, a layer, two groups and a clip open and destroys the device without Finish. The
// closing records must still come out innermost first, and the clip, which was added inside the
// outer group, has to be removed before that group ends.
TEST(KvxWriterDevice, DestroyClosesOpenScopesAndClipClosesBeforeEndGroup) {
    Written w = Draw(
        [&](UdxFront* d) {
            ASSERT_EQ(UdxBeginPage(d), 0);
            ASSERT_EQ(UdxBeginLayer(d, const_cast<char*>("ink")), 0);
            ASSERT_EQ(UdxBeginGroup(d), 0);
            ClipArea clip{};
            clip.kind = kClipAreaRect;
            // This rectangle is given as top, left, bottom, right, unlike WorldRect. It spans x
            // from -50 to 50 and y from -500 to 500; joined with the square's 0 to 100 that makes
            // the outer group's box {-50, 500, 100, -500}.
            clip.rect = {500, -50, -500, 50};
            ASSERT_EQ(UdxAddClippingRegion(d, &clip, 1), 0);
            ASSERT_EQ(UdxBeginGroup(d), 0);
            UdxStyle none{};
            ASSERT_EQ(Square(d, &none, 0), 0);
        },
        false);
    int32_t page = Find(w.file, "page");
    ASSERT_GT(page, 0);
    std::vector<Instruction> list = Instructions(w.file, page);
    EXPECT_EQ(Codes(list),
              (std::vector<int>{kKvxBeginPage, kKvxBeginLayer, kKvxBeginGroup, kKvxAddClippingRegion,
                                kKvxBeginGroup, kKvxPolyCurve, kKvxEndGroup, kKvxRemoveLastClippingRegion,
                                kKvxEndGroup, kKvxEndLayer, kKvxEndPage}));
    const auto& begin = std::get<KvxBeginPageLayout>(list[0].record.body);
    EXPECT_EQ(begin.flags, 0);
    const auto& outer = std::get<KvxBeginGroupLayout>(list[2].record.body);
    // For a group the end offset points just past its EndGroup. The outer EndGroup is record 8, so
    // the offset is that of record 9, the EndLayer; a page, by contrast, points at its EndPage.
    EXPECT_EQ(outer.endOffset, list[9].offset);
    // The clip's box and the square's.
    EXPECT_EQ(outer.box, (WorldRect{-50, 500, 100, -500}));
    const auto& layer = std::get<KvxBeginLayerLayout>(list[1].record.body);
    EXPECT_EQ(layer.name, "ink");
    EXPECT_EQ(layer.value, 7);
    // The form is complete: its size covers the file and the header is patched.
    std::vector<uint8_t> form;
    ASSERT_EQ(KvxInputStream::LoadBytes(w.file.data(), w.file.size(), &form), 0);
    KvxInputStream in(std::move(form));
    KvxHeaderInfo info;
    ASSERT_EQ(KvxReadHeader(&in, &info), 0);
    // Six records were asked for and five were added on destruction, and the patched header has to
    // count them all.
    EXPECT_EQ(info.instructions, 11);
}

// The box written for a group around what `inside` draws, the first thing on the page.
template <class Inside> WorldRect GroupBoxAround(Inside&& inside) {
    Written w = Draw([&](UdxFront* d) {
        // ASSERT inside a lambda leaves just the lambda, not the test, so the caller still has to
        // check what was written.
        ASSERT_EQ(UdxBeginGroup(d), 0);
        inside(d);
        ASSERT_EQ(UdxEndGroup(d), 0);
    });
    EXPECT_EQ(w.finish, 0);
    std::vector<Instruction> list = Instructions(w.file, Find(w.file, "page"));
    // The page opens implicitly as record 0, which puts the group at record 1. This function
    // returns a value, so it cannot use ASSERT; it reports the failure and returns a zero box
    // rather than reading the wrong variant.
    if (list.size() < 2 || list[1].record.code != kKvxBeginGroup) {
        ADD_FAILURE() << "no group written";
        return {};
    }
    return std::get<KvxBeginGroupLayout>(list[1].record.body).box;
}

TEST(KvxWriterDevice, ExtentUnderGlobalTransformIsTransformed) {
    const WorldRect box = GroupBoxAround([](UdxFront* d) {
        // The transform is added and restored inside the group, so the group has to collect
        // extents after transformation. The square's 0 to 100 moves by (1000, 2000) to x 1000 to
        // 1100 and y 2000 to 2100.
        TransfoMatrix m;
        TransfoIdentity(&m);
        TransfoTranslate(&m, 1000, 2000);
        ASSERT_EQ(UdxAddGlobalTransfo(d, &m), 0);
        UdxStyle none{};
        ASSERT_EQ(Square(d, &none, 0), 0);
        ASSERT_EQ(UdxRestoreLastGlobalTransfo(d), 0);
    });
    EXPECT_EQ(box, (WorldRect{1000, 2100, 1100, 2000}));
}

// An outline that strokes nothing (butt ends on a path of one point) measures as the empty box,
// which leaves the group's box as its other objects made it.
TEST(KvxWriterDevice, OutlineThatStrokesNothingLeavesTheGroupBox) {
    UdxOutline pen{};
    pen.flags = kOutlineSolid;
    pen.aspect = 100;
    pen.width = 400;
    pen.cap = 0;
    UdxStyle style{nullptr, &pen, nullptr, nullptr, nullptr};
    // Both nodes are the same point, far from the square drawn later. If the pen's width of 400
    // were counted here, or the point itself joined to the box, the group would stretch out to
    // about 5000.
    const WorldPoint dot[2] = {{5000, 5000}, {5000, 5000}};
    const PathNodeType t[2] = {kNodeStart, kNodeLine};
    const WorldRect at = {5000, 5000, 5000, 5000};
    // Checks the premise on a separate bounds device first. Were the dot to measure as anything
    // but the empty box, the group test below would prove nothing.
    UdxBoundsDevice bounds;
    WorldRect measured{};
    ASSERT_EQ(bounds.PolyCurve(&style, 2, dot, t, &at, &measured), 0);
    WorldRect empty;
    UdxBoundsDevice::EmptyBox(&empty);
    ASSERT_EQ(measured, empty) << "the fixture must stroke nothing";
    const WorldRect box = GroupBoxAround([&](UdxFront* d) {
        UdxStyle none{};
        ASSERT_EQ(Square(d, &none, 0), 0);
        ASSERT_EQ(UdxPolyCurve(d, &style, 2, dot, t, &at, nullptr), 0);
    });
    EXPECT_EQ(box, (WorldRect{0, 100, 100, 0}));
}

// A group's box is the union of its objects' extents, outlines measured whole, however the
// objects overlap what the group, or the group around it, already holds.
TEST(KvxWriterDevice, GroupBoxesAreTheUnionOfTheWholeExtents) {
    const WorldPoint p[4] = {{0, 0}, {3000, 2500}, {6000, 0}, {2000, 1200}};
    const PathNodeType t[4] = {kNodeStart, kNodeLine, kNodeLine, kNodeLine};
    enum { kEllipse, kRectangle, kPath };
    const struct {
        // For ellipses and rectangles cx, cy, width, height and box must agree: centre (3000, 0)
        // with size 4000 by 2000 gives {1000, 1000, 5000, -1000}. Paths leave the numbers at 0 and
        // take their nodes from p, whose box is {0, 2500, 6000, 0}.
        int kind;
        int32_t pen;
        int cx, cy, width, height, radius;
        WorldRect box;
    } shapes[] = {
        // A wide ellipse, a rectangle over part of it and an open path within both; then, in an
        // inner group, a thin rectangle on the ellipse and the path again, wider.
        {kEllipse, 900, 0, 0, 4000, 6000, 0, {-2000, 3000, 2000, -3000}},
        {kRectangle, 300, 3000, 0, 4000, 2000, 300, {1000, 1000, 5000, -1000}},
        {kPath, 200, 0, 0, 0, 0, 0, {0, 2500, 6000, 0}},
        {kRectangle, 20, 0, 0, 4000, 6000, 0, {-2000, 3000, 2000, -3000}},
        {kPath, 1200, 0, 0, 0, 0, 0, {0, 2500, 6000, 0}},
    };
    UdxOutline pen{};
    pen.flags = kOutlineSolid;
    pen.aspect = 100;
    pen.cap = 2;
    // The style keeps a pointer to `pen`, so the width and join set for each shape take effect
    // without rebuilding the style.
    UdxStyle style{nullptr, &pen, nullptr, nullptr, nullptr};
    // Each shape on a front device (drawn) or alone on a bounds device (measured).
    auto shape = [&](int k, auto&& ellipse, auto&& rectangle, auto&& path) {
        // Sets up the shared pen for shape k and then hands the shape to one of the three
        // callbacks. Measuring and drawing both go through here, so they are sure to use the same
        // pen. The join runs 0, 1, 2, 0, 1 over the five shapes.
        const auto& s = shapes[k];
        pen.width = s.pen;
        pen.join = static_cast<uint16_t>(k % 3);
        if (s.kind == kEllipse) return ellipse(s.cx, s.cy, s.width, s.height, &s.box);
        if (s.kind == kRectangle) return rectangle(s.cx, s.cy, s.width, s.height, s.radius, &s.box);
        return path(&s.box);
    };
    WorldRect whole[5];
    for (int k = 0; k < 5; ++k) {
        // A new bounds device for each shape, so that no measurement can depend on the shapes
        // before it.
        UdxBoundsDevice bounds;
        ASSERT_EQ(shape(
                      k,
                      [&](int x, int y, int w, int h, const WorldRect* b) {
                          return bounds.Ellipse(&style, x, y, w, h, 0, 0, 0, 0, b, &whole[k]);
                      },
                      [&](int x, int y, int w, int h, int r, const WorldRect* b) {
                          return bounds.Rectangle(&style, x, y, w, h, r, 0, b, &whole[k]);
                      },
                      [&](const WorldRect* b) { return bounds.PolyCurve(&style, 4, p, t, b, &whole[k]); }),
                  0);
    }
    // The same shapes sent to the writer. Their boxes are the bare ones without the pen, so the
    // writer has to work out the outline's reach itself.
    auto draw = [&](UdxFront* d, int k) {
        return shape(
            k,
            [&](int x, int y, int w, int h, const WorldRect* b) {
                return UdxEllipse(d, &style, x, y, w, h, 0, 0, 0, 0, b, nullptr);
            },
            [&](int x, int y, int w, int h, int r, const WorldRect* b) {
                return UdxRectangle(d, &style, x, y, w, h, r, 0, b, nullptr);
            },
            [&](const WorldRect* b) { return UdxPolyCurve(d, &style, 4, p, t, b, nullptr); });
    };
    // Joins the measured extents of shapes from up to, but not including, to. Since y grows
    // upwards the top takes the maximum and the bottom the minimum. `from` must be less than 5, as
    // its extent is the starting value.
    auto unite = [&](int from, int to) {
        WorldRect u = whole[from];
        for (int k = from + 1; k < to; ++k)
            u = {std::min(u.left, whole[k].left), std::max(u.top, whole[k].top),
                 std::max(u.right, whole[k].right), std::min(u.bottom, whole[k].bottom)};
        return u;
    };
    Written w = Draw([&](UdxFront* d) {
        ASSERT_EQ(UdxBeginGroup(d), 0);
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(draw(d, k), 0);
        ASSERT_EQ(UdxBeginGroup(d), 0);
        for (int k = 3; k < 5; ++k)
            ASSERT_EQ(draw(d, k), 0);
        ASSERT_EQ(UdxEndGroup(d), 0);
        ASSERT_EQ(UdxEndGroup(d), 0);
    });
    ASSERT_EQ(w.finish, 0);
    std::vector<Instruction> list = Instructions(w.file, Find(w.file, "page"));
    // Record 0 is the implicit BeginPage, 1 the outer group, 2 to 4 its three shapes, and 5 the
    // inner group. These positions are asserted before the variants are read.
    ASSERT_EQ(list[1].record.code, kKvxBeginGroup);
    ASSERT_EQ(list[5].record.code, kKvxBeginGroup);
    // The outer group must take in the inner group's two shapes as well as its own three; the
    // inner one holds just shapes 3 and 4.
    EXPECT_EQ(std::get<KvxBeginGroupLayout>(list[1].record.body).box, unite(0, 5));
    EXPECT_EQ(std::get<KvxBeginGroupLayout>(list[5].record.body).box, unite(3, 5));
}

namespace {
// Counts how often the callback runs. It is a global shared by the callback and the test, so the
// test sets it to zero first.
int g_played = 0;
// Draws one line whose position depends on the index, which lets the test see that the index
// arrived: 7 gives the box {7, 10, 17, 0}. Success is answered with 1, the opposite of the drawing
// calls, which return 0.
int PlayContainer(UdxDevice* target, int index, void*) {
    ++g_played;
    UdxStyle none{};
    const WorldPoint p[2] = {{index, 0}, {index + 10, 10}};
    const PathNodeType t[2] = {kNodeStart, kNodeLine};
    const WorldRect b = {index, 10, index + 10, 0};
    return target->PolyCurve(&none, 2, p, t, &b, nullptr) == 0;
}
} // namespace

TEST(KvxWriterDevice, ProcedureIsWrittenOnceBehindJumpAbsolute) {
    g_played = 0;
    UdxCallbackSet set{};
    set.container = PlayContainer;
    Written w = Draw(
        [&](UdxFront* d) {
            // The style points at this local array, so it has to live until both squares are
            // drawn. Both use the same index, and that repetition is what the test is about.
            int32_t container[1] = {7};
            UdxStyle style{nullptr, nullptr, nullptr, nullptr, container};
            ASSERT_EQ(Square(d, &style, 0), 0);
            ASSERT_EQ(Square(d, &style, 200), 0);
        },
        true, set);
    ASSERT_EQ(w.finish, 0);
    // Two squares name container 7, but its content is asked for once; the second use relies on
    // what is already written.
    EXPECT_EQ(g_played, 1);
    std::vector<Instruction> list = Instructions(w.file, Find(w.file, "page"));
    // BeginPage, PolyCurve, JumpAbsolute, (proc chunk skipped by the jump), PolyCurve, EndPage.
    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(list[2].record.code, kKvxJumpAbsolute);
    const int32_t proc = Find(w.file, "proc");
    ASSERT_GT(proc, list[2].offset);
    uint32_t procSize;
    std::memcpy(&procSize, w.file.data() + proc + 4, 4);
    // The jump leads to the first byte after the procedure chunk: its tag, plus 8 for tag and
    // size, plus the size. A reader of the page thus passes over a chunk that lies in the middle
    // of it.
    EXPECT_EQ(std::get<KvxJumpLayout>(list[2].record.body).target, proc + 8 + static_cast<int32_t>(procSize));
    // Searching from just past the first tag shows that no second copy of the procedure was
    // written.
    EXPECT_EQ(Find(w.file, "proc", static_cast<size_t>(proc) + 4), -1);
    std::vector<Instruction> body = Instructions(w.file, proc);
    EXPECT_EQ(Codes(body), (std::vector<int>{kKvxBeginProcedure, kKvxPolyCurve, kKvxEndSection}));
    EXPECT_EQ(std::get<KvxBeginProcedureLayout>(body[0].record.body).box, (WorldRect{7, 10, 17, 0}));
}

// Embeddings are numbered from 1 by key in order of first use, and a key seen before gets its old
// number back: keys 42, 9, 42 give 1, 2, 1. Open ones form a stack, and ending any but the top one
// fails without closing anything, which is why ending b still works after the refused attempt.
TEST(KvxWriterDevice, EmbeddingsKeepTheirIndexAndSerialByKey) {
    Written w = Draw([&](UdxFront* d) {
        int a = 0, b = 0, c = 0;
        ASSERT_EQ(UdxBeginEmbedded(d, 42, &a), 0);
        ASSERT_EQ(UdxEndEmbedded(d, a), 0);
        ASSERT_EQ(UdxBeginEmbedded(d, 9, &b), 0);
        ASSERT_EQ(UdxEndEmbedded(d, a), kUdxFailed); // not the top
        ASSERT_EQ(UdxEndEmbedded(d, b), 0);
        ASSERT_EQ(UdxBeginEmbedded(d, 42, &c), 0);
        ASSERT_EQ(UdxEndEmbedded(d, c), 0);
        EXPECT_EQ(a, 1);
        EXPECT_EQ(b, 2);
        EXPECT_EQ(c, 1);
        EXPECT_EQ(UdxEndEmbedded(d, 1), kUdxFailed); // empty stack
    });
    EXPECT_EQ(w.finish, 0);
}

TEST(KvxWriterDevice, RecordsTheReaderWouldRejectAreRefused) {
    Written w = Draw([&](UdxFront* d) {
        // A refused record must leave no trace: the drawing call reports the error, yet later
        // squares are accepted, Finish returns 0 and the page holds just the two good ones.
        for (uint16_t model : {uint16_t(10), uint16_t(255), uint16_t(20)}) {
            UdxFill fill = Uniform(1);
            fill.uniform.colour.model = model;
            UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
            EXPECT_EQ(Square(d, &style, 0), kUdxWriteError) << model;
        }
        const uint8_t lens[4] = {5, 0, 0, 0};
        UdxStyle withLens{nullptr, nullptr, lens, nullptr, nullptr};
        EXPECT_EQ(Square(d, &withLens, 0), kUdxWriteError);
        // YIQ is stored as a colour the reader takes back.
        UdxFill yiq = Uniform(1);
        yiq.uniform.colour.model = 11;
        UdxStyle good{&yiq, nullptr, nullptr, nullptr, nullptr};
        EXPECT_EQ(Square(d, &good, 0), 0);
        // A colour of no model (what a reader makes of model bytes 10 and 11) is kept as read.
        UdxFill none = Uniform(1);
        none.uniform.colour.model = 0;
        UdxStyle kept{&none, nullptr, nullptr, nullptr, nullptr};
        EXPECT_EQ(Square(d, &kept, 0), 0);
    });
    EXPECT_EQ(w.finish, 0);
    // Only the good squares are in the page.
    std::vector<Instruction> list = Instructions(w.file, Find(w.file, "page"));
    EXPECT_EQ(Codes(list), (std::vector<int>{kKvxBeginPage, kKvxPolyCurve, kKvxPolyCurve, kKvxEndPage}));
}

namespace {
int DrawSquare(UdxFront* d, void*) {
    UdxStyle none{};
    return Square(d, &none, 0);
}
// Fails before drawing anything, which stands for a body that gives up; its code must come back
// unchanged from KvxWritePictureFile.
int DrawFails(UdxFront*, void*) {
    return kUdxWriteError;
}
} // namespace

TEST(KvxWriterDevice, FileIsReplacedOnlyWhenTheWriteSucceeds) {
    const std::filesystem::path dir = TestFolder("kvxw");
    const std::string target = (dir / "picture.kvx").string();
    { std::ofstream(target) << "old"; }
    UdxKvxWriterDesc desc{};
    desc.coords32 = 1;
    // The target already holds "old" at this point, so a failed write shows up either as changed
    // content or as a second directory entry.
    EXPECT_EQ(KvxWritePictureFile(target.c_str(), desc, DrawFails, nullptr), kUdxWriteError);
    std::ifstream old(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1); // no temporary left
    EXPECT_EQ(KvxWritePictureFile(target.c_str(), desc, DrawSquare, nullptr), 0);
    std::ifstream now(target, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(now)), {});
    // A RIFF file opens with 12 bytes: the tag, the size and the form type. More than that means
    // there is content behind them.
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    std::filesystem::remove_all(dir);
}

namespace {
// Thousands of squares, far more bytes than a write gathers before it reaches the file.
int DrawManySquares(UdxFront* d, void*) {
    UdxFill fill = Uniform(7);
    UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
    // The squares overlap, each 10 to the right of the last, since only their number matters. The
    // loop stops at the first error and passes it on, so a write that fails midway can reach the
    // caller through the drawing.
    for (int i = 0; i < 6000; ++i)
        if (int rc = Square(d, &style, i * 10)) return rc;
    return 0;
}
} // namespace

TEST(KvxWriterDevice, AWriteThatFailsAnywhereFailsTheSaveAndKeepsTheOldFile) {
    const std::filesystem::path dir = TestFolder("kvxw");
    const std::string whole = (dir / "whole.kvx").string(), target = (dir / "picture.kvx").string();
    UdxKvxWriterDesc desc{};
    desc.coords32 = 1;
    // A complete save made without a limit supplies the real size, from which the last limit is
    // derived.
    ASSERT_EQ(KvxWritePictureFile(whole.c_str(), desc, DrawManySquares, nullptr), 0);
    const auto size = static_cast<rlim_t>(std::filesystem::file_size(whole));
    // Guards the fixed limits below: 30000 and 200000 test a failure midway only if the whole file
    // is clearly larger.
    ASSERT_GT(size, rlim_t{300000});
    // Removed so that the target is the directory's one entry, which the count in the loop depends
    // on.
    std::filesystem::remove(whole);
    { std::ofstream(target) << "old"; }
    // The disk fills in the header, before the first gathered bytes go, in the middle, and
    // a few bytes short of the end.
    for (rlim_t limit : {rlim_t{100}, rlim_t{30000}, rlim_t{200000}, size - 6}) {
        // The limit is set in a child process because it applies to the whole process and a
        // lowered hard limit cannot normally be raised again. The parent stays free to read files
        // and run the next round.
        pid_t pid = fork();
        if (pid == 0) {
            // Exceeding the limit raises SIGXFSZ, which by default kills the process. With the
            // signal ignored the write call returns an error instead, and that error is what the
            // writer has to handle.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit fsize{limit, limit};
            setrlimit(RLIMIT_FSIZE, &fsize);
            // _exit skips the exit handlers and stream buffers inherited from the parent, which
            // would otherwise run or be flushed twice. The code is 0 just for the expected write
            // error, so an unexpected success also counts as a failure.
            _exit(KvxWritePictureFile(target.c_str(), desc, DrawManySquares, nullptr) == kUdxWriteError ? 0
                                                                                                        : 1);
        }
        // If waitpid failed, this -1 would not pass for a normal exit, so the check below would
        // still fail.
        int status = -1;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << limit;
        std::ifstream old(target);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old") << limit;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1)
            << limit; // no temporary left
    }
    std::filesystem::remove_all(dir);
}

TEST(UdxBoundsDevice, OutlineReachGrowsBoxAndRotatedBoxExtent) {
    UdxBoundsDevice bounds;
    UdxOutline outline{};
    outline.flags = kOutlineSolid;
    const WorldRect box = {0, 100, 200, 0};
    WorldRect extent;
    // An outline reaches half its width beyond the box, rounded up: width 5 grows each side by 3,
    // width 4 by 2. For width 5 the box {0, 100, 200, 0} becomes {-3, 103, 203, -3}.
    for (auto [width, grow] : {std::pair{5, 3}, std::pair{4, 2}}) {
        outline.width = width;
        ASSERT_EQ(bounds.OutlinedBoxExtent(&outline, &box, &extent), 0);
        EXPECT_EQ(extent, (WorldRect{-grow, 100 + grow, 200 + grow, -grow})) << width;
    }
    TransfoMatrix turn;
    TransfoIdentity(&turn);
    TransfoRotate(&turn, 90000000);
    ASSERT_EQ(bounds.TransformedBoxExtent(0, 0, &box, &turn, &extent), 0);
    // A quarter turn anticlockwise about the origin takes (x, y) to (-y, x). The heights 0 to 100
    // become x from -100 to 0, and the widths 0 to 200 become y from 0 to 200.
    EXPECT_EQ(extent, (WorldRect{-100, 200, 0, 0}));
    EXPECT_EQ(bounds.TransformedBoxExtent(0, 0, &box, &turn, nullptr), kUdxFailed);
    // Without an outline the bounds are the extent, whatever the path.
    const WorldPoint p[2] = {{0, 0}, {5, 5}};
    const PathNodeType t[2] = {kNodeStart, kNodeLine};
    // The pen is still attached and keeps width 4 from the loop, so it is the flag that must
    // switch it off. The path spans just 5 units while the box is 200 by 100, which shows that the
    // box passed in is returned.
    outline.flags = kOutlineNone;
    UdxStyle style{nullptr, &outline, nullptr, nullptr, nullptr};
    ASSERT_EQ(bounds.PolyCurve(&style, 2, p, t, &box, &extent), 0);
    EXPECT_EQ(extent, box);
}

namespace {
// A stream that takes `room` bytes and then refuses every write.
struct LimitedSink {
    std::vector<uint8_t> bytes;
    long pos = 0;
    size_t room;
};
LONG SinkWrite(void* h, const void* data, LONG n) {
    auto* s = static_cast<LimitedSink*>(h);
    // The test is on where the write would end, not on how much was written before, so a full sink
    // still accepts overwriting of earlier bytes. A write that does not fit is refused whole and
    // changes nothing.
    if (static_cast<size_t>(s->pos) + static_cast<size_t>(n) > s->room) return -1;
    // Grows the buffer when the write goes past its end and leaves it alone otherwise; patching
    // the header must not cut off what follows.
    if (s->bytes.size() < static_cast<size_t>(s->pos + n)) s->bytes.resize(static_cast<size_t>(s->pos + n));
    std::memcpy(s->bytes.data() + s->pos, data, static_cast<size_t>(n));
    s->pos += n;
    return n;
}
LONG SinkSeek(void* h, int origin, LONG offset) {
    auto* s = static_cast<LimitedSink*>(h);
    // Origin 0 counts from the start, 1 from the current position and anything else from the end.
    // Seeking does not resize the buffer; a later write past the end fills the gap with zeros.
    s->pos = origin == 0   ? offset
             : origin == 1 ? s->pos + offset
                           : static_cast<LONG>(s->bytes.size()) + offset;
    return s->pos;
}
} // namespace

// Draws one square into a sink of that room → Finish's answer; `drawn` gets the bytes taken by
// the time the square is written, `total` those at the end.
int FinishInto(size_t room, long* drawn, long* total) {
    // The sink and the stream are declared before the device and outlive it, since the device
    // still holds the stream when it is destroyed.
    LimitedSink sink{{}, 0, room};
    ByteStream s{kStreamFile, &sink, nullptr, 0, nullptr, SinkSeek, SinkWrite, 0};
    UdxKvxWriterDesc desc{};
    desc.target = &s;
    desc.coords32 = 1;
    UdxFront* device = UdxCreateDevice(kUdxKvxWriter, &desc);
    EXPECT_NE(device, nullptr);
    if (!device) return -1;
    UdxStyle none{};
    EXPECT_EQ(Square(device, &none, 0), 0);
    *drawn = static_cast<long>(sink.bytes.size());
    // The front is the head of a chain and Finish belongs to the writer at its bottom, hence the
    // search and the cast. Finish is called here, not left to destruction, because its answer is
    // what the caller wants.
    auto* writer = static_cast<UdxKvxWriterDevice*>(device->FindBottom());
    const int rc = writer->Finish();
    EXPECT_EQ(writer->Finish(), rc); // the same answer again
    *total = static_cast<long>(sink.bytes.size());
    UdxDestroyDevice(device);
    return rc;
}

TEST(KvxWriterDevice, FinishReportsAFailedClose) {
    PictureRegisterDevices();
    long drawn, total;
    // A run with ample room, 1048576 bytes, measures the file: how much is taken once the square
    // is drawn and how much at the end. The limits below are derived from these two figures.
    ASSERT_EQ(FinishInto(1 << 20, &drawn, &total), 0);
    // Failing in the resources and index, then only at the last bytes (INFO and header).
    for (long room : {drawn + 40, total - 40, total - 1}) {
        long d, t;
        EXPECT_EQ(FinishInto(static_cast<size_t>(room), &d, &t), kUdxWriteError) << room;
    }
}

TEST(KvxWriterDevice, TextTintAndThumbnailRecords) {
    // These bytes are not a usable picture; the test is that exactly these six come back.
    const uint8_t dib[6] = {40, 0, 0, 0, 1, 2};
    Written w = Draw([&](UdxFront* d) {
        // A refused empty thumbnail does not use up the one allowed, as the next call still
        // succeeds.
        EXPECT_EQ(d->SetThumbnail(nullptr, 0), kUdxThumbnailRefused);
        EXPECT_EQ(d->SetThumbnail(dib, sizeof dib), 0);
        EXPECT_EQ(d->SetThumbnail(dib, sizeof dib), kUdxThumbnailRefused); // only one
        ColorFilter tint{};
        tint.kind = 3;
        tint.first[0] = 200;
        tint.amount = -5;
        tint.key = 77;
        ASSERT_EQ(UdxPushTint(d, &tint), 0);
        KvxBeginTextObjectLayout word{12};
        ASSERT_EQ(UdxBeginTextObject(d, &word), 0);
        TransfoMatrix m;
        TransfoIdentity(&m);
        const WorldRect box = {0, 50, 300, 0};
        UdxStyle none{};
        ASSERT_EQ(UdxBeginTextGroup(d, &none, &m, &box), 0);
        // The second character lies beyond ASCII, so the comparison below shows that it is kept as
        // one 16-bit code, 0xE9, and not expanded into several bytes.
        const uint16_t text[2] = {'A', 0xE9};
        const WorldPoint at[2] = {{0, 0}, {150, 0}};
        ASSERT_EQ(UdxDrawChars(d, 2, text, at), 0);
        ASSERT_EQ(UdxEndTextGroup(d), 0);
        ASSERT_EQ(UdxEndTextObject(d), 0);
        ASSERT_EQ(UdxPopTint(d), 0);
    });
    ASSERT_EQ(w.finish, 0);
    std::vector<Instruction> list = Instructions(w.file, Find(w.file, "page"));
    EXPECT_EQ(Codes(list), (std::vector<int>{kKvxBeginPage, kKvxPushTint, kKvxBeginTextObject,
                                             kKvxBeginTextGroup, kKvxDrawChars, kKvxEndTextGroup,
                                             kKvxEndTextObject, kKvxPopTint, kKvxEndPage}));
    const auto& tint = std::get<KvxPushTintLayout>(list[1].record.body);
    EXPECT_EQ(tint.kind, 3);
    EXPECT_EQ(tint.words[0], 200);
    // The amount is stored as the seventh word and must stay signed: -5 has to read back as -5.
    EXPECT_EQ(tint.words[6], -5);
    EXPECT_EQ(tint.key, 77);
    EXPECT_EQ(std::get<KvxBeginTextObjectLayout>(list[2].record.body).word, 12);
    const auto& chars = std::get<KvxCharsLayout>(list[4].record.body);
    EXPECT_EQ(chars.codes, (std::vector<int16_t>{'A', 0xE9}));
    EXPECT_EQ(chars.positions[1], (KvxPoint{150, 0}));
    std::vector<uint8_t> form;
    ASSERT_EQ(KvxInputStream::LoadBytes(w.file.data(), w.file.size(), &form), 0);
    KvxInputStream in(std::move(form));
    KvxHeaderInfo info;
    ASSERT_EQ(KvxReadHeader(&in, &info), 0);
    std::vector<uint8_t> back;
    // The header stores the position of the chunk's tag, not of its data, so it equals what Find
    // returns.
    EXPECT_EQ(info.thumbnail, Find(w.file, "DISP"));
    ASSERT_EQ(KvxReadThumbnail(&in, info.thumbnail, &back), 0);
    EXPECT_EQ(back, std::vector<uint8_t>(dib, dib + sizeof dib));
}

TEST(KvxWriterDevice, KeywordChunksAndLongPathHeaders) {
    // The chunk grows in steps of 32. The three cases fit the text plus 3 bytes, rounded up: 0 and
    // 29 characters give 32, while 30 makes 33 and so takes 64.
    for (auto [length, chunk] : {std::pair{0, 32}, {29, 32}, {30, 64}}) {
        const std::string text(static_cast<size_t>(length), 'k');
        Written w = Draw([](UdxFront*) {}, true, {}, text.c_str());
        ASSERT_EQ(w.finish, 0);
        const int32_t at = Find(w.file, "IKEY");
        ASSERT_GT(at, 0);
        uint32_t size;
        std::memcpy(&size, w.file.data() + at + 4, 4);
        EXPECT_EQ(size, static_cast<uint32_t>(chunk)) << length;
    }
    // The two node counts sit on either side of the point where a record switches from the 16-bit
    // length to -1 followed by a 32-bit one. Both must decode to the full number of points.
    for (auto [nodes, longForm] : {std::pair{3324, false}, {3325, true}}) {
        std::vector<WorldPoint> p(static_cast<size_t>(nodes));
        std::vector<PathNodeType> t(static_cast<size_t>(nodes), kNodeLine);
        for (int i = 0; i < nodes; ++i)
            p[static_cast<size_t>(i)] = {i, i % 7};
        t[0] = kNodeStart;
        // The heights run through i % 7, so the box reaches from 0 to 6 vertically and to the last
        // index horizontally.
        const WorldRect b = {0, 6, nodes - 1, 0};
        UdxStyle none{};
        Written w = Draw([&](UdxFront* d) {
            ASSERT_EQ(UdxPolyCurve(d, &none, nodes, p.data(), t.data(), &b, nullptr), 0);
        });
        std::vector<Instruction> list = Instructions(w.file, Find(w.file, "page"));
        ASSERT_EQ(list.size(), 3u);
        int16_t shortSize;
        std::memcpy(&shortSize, w.file.data() + list[1].offset, 2);
        EXPECT_EQ(shortSize == -1, longForm) << nodes;
        EXPECT_EQ(std::get<KvxPolyCurveLayout>(list[1].record.body).path.points.size(),
                  static_cast<size_t>(nodes));
    }
}

TEST(KvxWriterDevice, BitmapOfAMonochromeFillIsStoredOnce) {
    // A bitmap of 8 by 1 pixels at one bit each: a 40-byte header, two palette entries of 4 bytes
    // and one row, whose single byte is padded to 4. That makes 52 bytes.
    std::vector<uint8_t> dib(40 + 8 + 4, 0);
    const int32_t header[] = {40, 8, 1};
    std::memcpy(dib.data(), header, sizeof header);
    dib[12] = 1; // planes
    dib[14] = 1; // bits per pixel
    dib[20] = 4; // image size
    // The second palette entry becomes white; the first stays black from the zeroed vector.
    dib[44] = dib[45] = dib[46] = 255;
    dib[48] = 0xA5;
    MemHandle block = 0;
    void* address = nullptr;
    ASSERT_TRUE(MemAllocLock(&block, &address, static_cast<int32_t>(dib.size())));
    std::memcpy(address, dib.data(), dib.size());
    MemUnlock(block);
    UdxFill fill{};
    fill.kind = kFillMonoBitmap1;
    fill.mono.bitmap = block;
    fill.mono.tile = {1000, 1000, 0, 0, 0, 0};
    fill.mono.first = {5, 5, 0, {0, 0, 0, 0}};
    fill.mono.second = {5, 5, 0, {255, 255, 255, 0}};
    UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
    Written w = Draw([&](UdxFront* d) {
        ASSERT_EQ(Square(d, &style, 0), 0);
        ASSERT_EQ(Square(d, &style, 200), 0);
    });
    // The fill refers to the block by handle, so it may be freed only once Draw has returned and
    // the picture is complete.
    MemFree(block);
    ASSERT_EQ(w.finish, 0);
    std::vector<Instruction> list = Instructions(w.file, Find(w.file, "page"));
    EXPECT_EQ(std::get<KvxPolyCurveLayout>(list[1].record.body).style.fill.id, 1);
    EXPECT_EQ(std::get<KvxPolyCurveLayout>(list[2].record.body).style.fill.id, 1);
    // The tag found is the list's type, which follows 8 bytes of list tag and size; stepping back
    // gives the start of the list that KvxReadImageList expects. If nothing was found this becomes
    // -9 and the assertion stops the test.
    const int32_t list1 = Find(w.file, "imag") - 8;
    ASSERT_GT(list1, 0);
    // Starts 12 bytes into the list, just past its type, so any match would be a second image
    // although the fill was used twice.
    EXPECT_EQ(Find(w.file, "imag", static_cast<size_t>(list1) + 12), -1);
    std::vector<uint8_t> form;
    ASSERT_EQ(KvxInputStream::LoadBytes(w.file.data(), w.file.size(), &form), 0);
    KvxInputStream in(std::move(form));
    KvxStoredImage image;
    ASSERT_EQ(KvxReadImageList(&in, list1, &image), 0);
    EXPECT_EQ(image.info.kind, kBitmapFileBm);
    std::vector<uint8_t> back;
    ASSERT_EQ(KvxDecodeDibFile(image.data.data(), image.data.size(), &back), 0);
    // The image is kept as a bitmap file, and decoding it must give back header, palette and
    // pixels byte for byte.
    EXPECT_EQ(back, dib);
}

TEST(UdxBoundsDevice, OutlinedShapesReachBeyondTheirPath) {
    UdxBoundsDevice bounds;
    UdxOutline outline{};
    outline.flags = kOutlineSolid;
    UdxStyle style{nullptr, &outline, nullptr, nullptr, nullptr};
    const WorldRect box = {-500, 250, 500, -250};
    WorldRect extent{};
    // A hairline: the path's own box (its corners placed to the unit).
    ASSERT_EQ(bounds.Rectangle(&style, 0, 0, 1000, 500, 0, 0, &box, &extent), 0);
    EXPECT_NEAR(extent.left, box.left, 1);
    EXPECT_NEAR(extent.top, box.top, 1);
    EXPECT_NEAR(extent.right, box.right, 1);
    EXPECT_NEAR(extent.bottom, box.bottom, 1);
    // A thick round pen reaches half its width beyond the edges (mitred square corners).
    outline.width = 100000;
    outline.aspect = 100;
    ASSERT_EQ(bounds.Rectangle(&style, 0, 0, 1000, 500, 0, 0, &box, &extent), 0);
    // Half of 100000 is added on each side, far more than the shape itself measures: the left edge
    // goes from -500 to about -50500. The tolerance of 2 allows for rounding in the outline's
    // geometry.
    EXPECT_NEAR(extent.left, box.left - 50000, 2);
    EXPECT_NEAR(extent.top, box.top + 50000, 2);
    EXPECT_NEAR(extent.right, box.right + 50000, 2);
    EXPECT_NEAR(extent.bottom, box.bottom - 50000, 2);
}

TEST(KvxWriterDevice, FontsOfTextAreStoredOrTheCloseFails) {
    // Without the font service the installed font cannot be named: the close says so.
    UdxStyle none{};
    const uint16_t text[2] = {'h', 'i'};
    const WorldPoint at[2] = {{0, 0}, {100, 0}};
    const WorldRect box = {0, 100, 200, 0};
    auto body = [&](UdxFront* d) {
        ASSERT_EQ(UdxSimpleWideText(d, &none, 0, 0x80000001u, 1200, 0, nullptr, at, text, 2, &box), 0);
    };
    // The text call itself succeeds, as the assertion in the body demands; the missing font
    // service shows up only when Finish has to store the font.
    Written refused = Draw(body);
    EXPECT_EQ(refused.finish, kUdxWriteError);
    if (FMOpen() != 1) GTEST_SKIP() << "no font service";
    Written w = Draw(body);
    // Closed only after Draw returns, because the fonts are looked up during Finish, inside that
    // call.
    FMClose();
    ASSERT_EQ(w.finish, 0);
    std::vector<Instruction> list = Instructions(w.file, Find(w.file, "page"));
    ASSERT_EQ(list[1].record.code, kKvxSimpleWideText);
    const auto& t = std::get<KvxSimpleWideTextLayout>(list[1].record.body);
    EXPECT_EQ(t.font.font, 1);
    EXPECT_EQ(t.font.size, 1200);
    const int32_t fonts = Find(w.file, "rfnt");
    ASSERT_GT(fonts, 0);
    // Skips the chunk's tag and size. The reader is bounded by the end of the file, so ok() is
    // checked before the font's fields are used.
    KvxLayoutReader r(w.file.data() + fonts + 8, w.file.size() - static_cast<size_t>(fonts) - 8, false);
    KvxFontLayout font;
    KvxReadFont(&r, &font);
    ASSERT_TRUE(r.ok());
    // The style word passed to the text call must reappear unchanged in the stored font, including
    // its top bit.
    EXPECT_EQ(font.style, 0x80000001u);
}
