// Every kind of picture the writer device makes, written with 32-bit and 16-bit coordinates in
// both byte orders, then taken the way the editors take a picture: opened (played into a copy in
// memory) and saved (the copy played into a file). Each file on the way walks as plain RIFF or
// RIFX, and what the saved file draws is what the original drew, text and images included.
#include "kvxcopy.h"
#include "kvxplayer.h"
#include "kvxtest.h"
#include "kvxwdev.h"
#include "udx_test.h"

#include "fontmgr.h"
#include "mapimage.h"
#include "namedimg.h"
#include "nodepath.h"
#include "udxlensrec.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// The picture's size in pixels. The direct drawing and the replays use the same size, so their
// pixel lists can be compared element by element.
constexpr int kSceneW = 120, kSceneH = 90;
// World units a pixel: whole thousandths of an inch, which 16-bit files hold exactly.
constexpr int kSceneUnit = 254 * 4;

// A pixel is 1016 units, so Px(67.5) is 68580, still a whole number of 254-unit thousandths. The
// cast drops a fraction toward zero. Steps finer than a quarter pixel would not fit 16-bit files
// exactly.
int32_t Px(double pixels) {
    return static_cast<int32_t>(pixels * kSceneUnit);
}

// Y grows upward, so top is the larger number: PxBox(5, 85, 50, 50) is 45 pixels wide and 35 high.
WorldRect PxBox(double left, double top, double right, double bottom) {
    return {Px(left), Px(top), Px(right), Px(bottom)};
}

// The procedures of the pictures: a vector pattern (index 1) and a container (index 2), drawn
// into whatever device asks for them.
int DrawProcedure(UdxDevice* target, int index, void*) {
    // The drawing calls need a UdxFront. For a device of another type the answer is 0, the same as
    // for a failed rectangle.
    auto* front = dynamic_cast<UdxFront*>(target);
    if (!front) return 0;
    UdxFill fill = index == 1 ? UniformFill(0, 120, 0) : UniformFill(200, 0, 200);
    UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
    // The pattern's box covers a quarter of the 8 by 8 pixel tile used by the scene, so the
    // repeats leave gaps.
    const WorldRect box = index == 1 ? PxBox(0, 4, 4, 0) : PxBox(10, 40, 50, 10);
    // UdxRectangle gives 0 for success while a procedure gives 1, so the result is turned round.
    return UdxRectangle(front, &style, (box.left + box.right) / 2, (box.top + box.bottom) / 2,
                        box.right - box.left, box.top - box.bottom, 0, 0, &box, nullptr) == 0
               ? 1
               : 0;
}

// One function fills three of the slots and tells pattern from container by its index. The writer
// and the direct rendering both get this set, so they draw the same procedures.
UdxCallbackSet Procedures() {
    return {DrawProcedure, DrawProcedure, nullptr, DrawProcedure, nullptr};
}

// The engine call takes a centre and a size besides the bounding box. PxBox(5, 85, 50, 50) gives
// centre 27.5, 67.5 and size 45 by 35 pixels.
int Rect(UdxFront* d, const UdxStyle& style, WorldRect box, int radius = 0) {
    return UdxRectangle(d, &style, (box.left + box.right) / 2, (box.top + box.bottom) / 2,
                        box.right - box.left, box.top - box.bottom, radius, 0, &box, nullptr);
}

// Needs at least one point, since the first point and node type are used without a check. A closed
// path is marked at both ends: its first node is kNodeClose instead of kNodeStart, and its last
// has kNodeClose added to the line type.
int Lines(UdxFront* d, const UdxStyle& style, std::vector<WorldPoint> points, bool closed) {
    std::vector<PathNodeType> types(points.size(), kNodeLine);
    types.front() = closed ? kNodeClose : kNodeStart;
    if (closed) types.back() = static_cast<PathNodeType>(kNodeLine | kNodeClose);
    // Starts from the first point and not from zero, so the box holds the points and nothing else.
    // Top takes the larger y.
    WorldRect b{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const WorldPoint& p : points) {
        b.left = std::min(b.left, p.x);
        b.right = std::max(b.right, p.x);
        b.top = std::max(b.top, p.y);
        b.bottom = std::min(b.bottom, p.y);
    }
    return UdxPolyCurve(d, &style, static_cast<int>(points.size()), points.data(), types.data(), &b, nullptr);
}

// A packed 8 x 8 one-bit DIB of diagonal stripes in a memory block.
MemHandle StripesBitmap() {
    // 40 bytes of header, two 4-byte colours and 8 rows. A row needs one byte for its 8 pixels but
    // is padded to 4, as DIB rows end on 4-byte bounds, so the bits start at 48 and take 32 bytes.
    std::vector<uint8_t> dib(40 + 8 + 8 * 4, 0);
    // Stores the low n bytes of v, lowest first: a DIB header is little-endian whatever byte order
    // the picture file has.
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            dib[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(0, 40, 4);
    put(4, 8, 4);
    put(8, 8, 4);
    put(12, 1, 2);
    put(14, 1, 2);
    put(20, 32, 4);
    put(40 + 4, 0x00FFFFFF, 4); // colour 1 white, colour 0 black
    // The rows are 0x11, 0x22, 0x44 and 0x88, then the same again: two set bits that move one
    // place a row, which makes the diagonals.
    for (int y = 0; y < 8; ++y)
        dib[48 + 4 * y] = static_cast<uint8_t>(0x11 << (y % 4));
    MemHandle block = MemAlloc(1, 0, static_cast<int32_t>(dib.size()));
    std::memcpy(MemLock(block, 0), dib.data(), dib.size());
    MemUnlock(block);
    return block;
}

// The function gives 0 when each of its calls succeeded. It runs on a writer device and again on a
// DIB, so it must draw the same thing each time.
struct Scene {
    const char* name;
    std::function<int(UdxFront*)> draw;
};

// Built at the first call and then kept. The order counts: the test of the cut page takes element
// 2, the one with a global transform, by its position.
const std::vector<Scene>& Scenes() {
    static const std::vector<Scene> scenes = {
        {"shapes",
         [](UdxFront* d) {
             UdxFill red = UniformFill(220, 30, 30), blue = UniformFill(20, 0, 160);
             UdxOutline thick = SolidPen(Px(2), 0, 0, 0), dashed = SolidPen(Px(1), 0, 90, 0);
             dashed.flags |= kOutlineDashed;
             dashed.dashCount = 2;
             dashed.dashes[0] = 3;
             dashed.dashes[1] = 2;
             // This block belongs to the scene. The dashed line uses it, so it is freed after the
             // drawing calls.
             dashed.endArrow = ArrowBlock(Px(4), Px(2));
             UdxStyle outlined{&red, &thick, nullptr, nullptr, nullptr};
             UdxStyle filled{&blue, nullptr, nullptr, nullptr, nullptr};
             UdxStyle line{nullptr, &dashed, nullptr, nullptr, nullptr};
             const WorldRect ellipse = PxBox(60, 85, 110, 50), pie = PxBox(10, 40, 50, 5);
             // The bitwise or runs all the calls, where a logical one would stop early, and leaves
             // a nonzero status if one of them fails.
             int rc =
                 Rect(d, outlined, PxBox(5, 85, 50, 50)) | Rect(d, filled, PxBox(60, 40, 110, 5), Px(8)) |
                 UdxEllipse(d, &outlined, Px(85), Px(67.5), Px(50), Px(35), 0, 0, 0, 0, &ellipse, nullptr) |
                 UdxEllipse(d, &filled, Px(30), Px(22.5), Px(40), Px(35), 0, 270000000, 1, 0, &pie, nullptr) |
                 Lines(d, filled, {{Px(52), Px(5)}, {Px(58), Px(45)}, {Px(55), Px(5)}}, true) |
                 Lines(d, line, {{Px(5), Px(45)}, {Px(60), Px(48)}, {Px(115), Px(45)}}, false);
             MemFree(dashed.endArrow);
             return rc;
         }},
        {"fountains",
         [](UdxFront* d) {
             UdxFill linear = FountainFill(kFountainLinear, 16, 30000000, RGB(250, 200, 0), RGB(0, 0, 200));
             UdxFill radial = FountainFill(kFountainRadial, 12, 0, RGB(255, 255, 255), RGB(200, 0, 0));
             UdxStyle one{&linear, nullptr, nullptr, nullptr, nullptr};
             UdxStyle two{&radial, nullptr, nullptr, nullptr, nullptr};
             return Rect(d, one, PxBox(5, 85, 55, 5)) | Rect(d, two, PxBox(65, 85, 115, 5));
         }},
        {"groups, clips, transforms, mappings and tints",
         [](UdxFront* d) {
             UdxFill green = UniformFill(20, 160, 60), grey = UniformFill(100, 100, 100);
             UdxStyle s{&green, nullptr, nullptr, nullptr, nullptr};
             UdxStyle g{&grey, nullptr, nullptr, nullptr, nullptr};
             ClipArea clip{};
             clip.kind = kClipAreaRect;
             clip.rect = {Px(80), Px(10), Px(20), Px(110)}; // top, left, bottom, right
             TransfoMatrix shift;
             TransfoIdentity(&shift);
             TransfoTranslate(&shift, Px(10), Px(5));
             const WorldRect from = PxBox(0, 90, 120, 0), to = PxBox(10, 80, 70, 40);
             ColorFilter tint{};
             tint.kind = 1;
             tint.amount = 50;
             ClrFilterPrepare(&tint);
             return UdxBeginGroup(d) | UdxAddClippingRegion(d, &clip, 0) | Rect(d, s, PxBox(0, 90, 60, 0)) |
                    UdxAddGlobalTransfo(d, &shift) | Rect(d, g, PxBox(60, 40, 100, 0)) |
                    UdxRestoreLastGlobalTransfo(d) | UdxRemoveLastClippingRegion(d) | UdxEndGroup(d) |
                    UdxPushMappingMode(d, &from, &to) | Rect(d, s, PxBox(60, 90, 120, 45)) |
                    UdxPopMappingMode(d) | UdxPushTint(d, &tint) | Rect(d, g, PxBox(100, 20, 118, 2)) |
                    UdxPopTint(d);
         }},
        {"text",
         [](UdxFront* d) {
             FontInfo info{};
             int missing = 0;
             // A font that is not found or is reported missing ends the scene with -1, which
             // WriteScene records as a failure and not as a skipped case.
             if (!FMFindFont("Courier New", &info, &missing) || missing) return -1;
             const int font = info.index;
             UdxFill black = UniformFill(0, 0, 0), red = UniformFill(200, 0, 0);
             UdxStyle s{&black, nullptr, nullptr, nullptr, nullptr};
             UdxStyle r{&red, nullptr, nullptr, nullptr, nullptr};
             const uint16_t text[] = {'K', 'v', 'x', '!'};
             std::vector<WorldPoint> at;
             // The characters stand at x = 10, 32, 54 and 76 pixels. The text call is told 4
             // characters and gets only a pointer to the points, so list and count must change
             // together.
             for (int i = 0; i < 4; ++i)
                 at.push_back({Px(10 + 22 * i), Px(55)});
             const WorldRect box = PxBox(5, 85, 115, 50), groupBox = PxBox(5, 40, 115, 5);
             TransfoMatrix identity;
             TransfoIdentity(&identity);
             std::vector<WorldPoint> low;
             for (int i = 0; i < 4; ++i)
                 low.push_back({Px(10 + 22 * i), Px(15)});
             return UdxSimpleWideText(d, &s, font, kFontStyleNormal, Px(30), 0, &identity, at.data(), text, 4,
                                      &box) |
                    UdxBeginTextGroup(d, &r, &identity, &groupBox) |
                    UdxSetTextStyle(d, &r, font, kFontStyleNormal, Px(25), 0) |
                    UdxDrawChars(d, 4, text, low.data()) | UdxEndTextGroup(d);
         }},
        {"bitmap, pattern and container fills",
         [](UdxFront* d) {
             UdxFill bitmap{};
             bitmap.kind = kFillMonoBitmap1;
             bitmap.mono.bitmap = StripesBitmap();
             bitmap.mono.tile = {Px(8), Px(8), 0, 0, 0, 0};
             ClrMakeRgb(&bitmap.mono.first, 0, 0, 160);
             ClrMakeRgb(&bitmap.mono.second, 250, 250, 0);
             UdxFill pattern{};
             pattern.kind = kFillVector;
             // This is the index that reaches DrawProcedure, here the one for the green square.
             // The container below names index 2 in its first word.
             pattern.pattern.pattern = 1;
             pattern.pattern.tile = {Px(8), Px(8), 0, 0, 0, 0};
             pattern.pattern.area = {0, Px(8), Px(8), 0};
             int32_t container[3] = {2, 1, 0}; // a play clears the third word
             UdxFill none{};
             UdxStyle b{&bitmap, nullptr, nullptr, nullptr, nullptr};
             UdxStyle p{&pattern, nullptr, nullptr, nullptr, nullptr};
             UdxStyle c{&none, nullptr, nullptr, nullptr, container};
             // The container's path repeats its first point at the end and is marked closed as
             // well.
             int rc = Rect(d, b, PxBox(5, 85, 55, 45)) | Rect(d, p, PxBox(65, 85, 115, 45)) |
                      Lines(d, c, {{Px(5), Px(5)}, {Px(60), Px(40)}, {Px(115), Px(5)}, {Px(5), Px(5)}}, true);
             MemFree(bitmap.mono.bitmap);
             return rc;
         }},
        {"an image",
         [](UdxFront* d) {
             RasterImage* pixels = QuadrantImage(8);
             NamedImage* image = pixels ? NamedImageFromRasterImage(pixels) : nullptr;
             // Freed whether or not the named image could be made, as the rest of the scene works
             // with the named image alone.
             RasterImageFree(pixels);
             if (!image) return -1;
             UdxStyle none{};
             const WorldRect rect = PxBox(20, 74, 84, 10);
             TransfoMatrix placement;
             TransfoIdentity(&placement);
             int rc = UdxDrawImage(d, &none, image, 3, &rect, &placement, &rect, 0, 0);
             NamedImageRelease(image);
             return rc;
         }},
        {"lenses",
         [](UdxFront* d) {
             // Red covers x from 5 to 60 and blue from 60 to 115. Both lens boxes run from 20 to
             // 100, so each lens lies over two colours.
             UdxFill red = UniformFill(220, 30, 30), blue = UniformFill(20, 0, 160),
                     white = UniformFill(255, 255, 255);
             UdxStyle r{&red, nullptr, nullptr, nullptr, nullptr};
             UdxStyle b{&blue, nullptr, nullptr, nullptr, nullptr};
             UdxLensRecord colour{};
             colour.kind = kLensColour;
             colour.key = 7;
             colour.lens.value = 2;
             colour.lens.value2 = 50;
             ClrMakeRgb(&colour.lens.first, 0, 200, 0);
             colour.lens.second = colour.lens.first;
             UdxLensRecord over{};
             over.kind = kLensOverride;
             over.key = 8;
             over.override.fillMode = 2;
             ClrMakeRgb(&over.override.fillColour, 0, 0, 0);
             UdxStyle lens1{&white, nullptr, &colour, nullptr, nullptr};
             UdxStyle lens2{&white, nullptr, &over, nullptr, nullptr};
             return Rect(d, r, PxBox(5, 85, 60, 5)) | Rect(d, b, PxBox(60, 85, 115, 5)) |
                    Rect(d, lens1, PxBox(20, 70, 100, 50)) | Rect(d, lens2, PxBox(20, 40, 100, 20));
         }},
        {"pages, layers and comments",
         [](UdxFront* d) {
             UdxFill red = UniformFill(220, 30, 30), blue = UniformFill(20, 0, 160);
             UdxStyle r{&red, nullptr, nullptr, nullptr, nullptr};
             UdxStyle b{&blue, nullptr, nullptr, nullptr, nullptr};
             char layer[] = "front";
             // The rectangles of the two pages do not overlap, so a page lost on the way shows up
             // as missing pixels.
             return UdxComment(d, "before the page", 0) | UdxBeginPage(d) | UdxBeginLayer(d, layer) |
                    Rect(d, r, PxBox(5, 85, 60, 45)) | UdxComment(d, "on the layer", 0) | UdxEndLayer(d) |
                    UdxEndPage(d) | UdxBeginPage(d) | Rect(d, b, PxBox(60, 40, 115, 5)) | UdxEndPage(d);
         }},
    };
    return scenes;
}

// The scene written by a writer device of that form → the file, empty when the scene or the
// writer failed.
std::vector<uint8_t> WriteScene(const Scene& scene, bool coords32, int techCode) {
    UdxKvxWriterDesc desc{};
    desc.coords32 = coords32 ? 1 : 0;
    desc.techCode = techCode;
    desc.callbacks = Procedures();
    // Both start at -1, so a scene that did not run or a writer that reported nothing counts as
    // failed.
    int drawn = -1, finish = -1;
    std::vector<uint8_t> file = WritePicture(
        desc, [&](UdxFront* d) { drawn = scene.draw(d); }, &finish);
    EXPECT_EQ(drawn, 0) << "drawing into the writer";
    EXPECT_EQ(finish, 0) << "finishing the writer";
    // An empty file tells the test to leave this form out. The failure is already recorded by the
    // two checks above.
    return drawn == 0 && finish == 0 ? file : std::vector<uint8_t>{};
}

// The scene drawn straight into a DIB of the test's size.
std::vector<COLORREF> RenderScene(const Scene& scene) {
    UdxDibDesc desc = NewDibDesc(kDibFormatRgb, kSceneW, kSceneH, kSceneUnit);
    desc.callbacks = Procedures();
    UdxFront* device = UdxCreateDevice(kUdxDib, &desc);
    EXPECT_NE(device, nullptr);
    if (device) {
        EXPECT_EQ(scene.draw(device), 0);
        UdxDestroyDevice(device);
    }
    std::vector<COLORREF> pixels;
    // The image is read after the device is destroyed. This function frees it once the pixels are
    // copied, and without an image the result stays empty.
    if (desc.image) pixels = ImageRowsTopFirst(desc.image);
    RasterImageFree(desc.image);
    return pixels;
}

void ExpectNothingMissed(KvxPlayerHandle* player) {
    // Starts at -1, so a report that was not filled in cannot pass for zero counts.
    KvxPlayReport report{-1, -1};
    EXPECT_EQ(KvxPlayerGetReport(player, &report), 0);
    EXPECT_EQ(report.damaged, 0) << "instructions the reader could not take";
    EXPECT_EQ(report.refused, 0) << "operations the device refused";
}

// What the editors do to open and to save a picture: the file played whole into a writer device.
std::vector<uint8_t> Replay(const std::vector<uint8_t>& source, bool coords32, int techCode) {
    KvxPlayerHandle* player = KvxPlayerCreateFromBytes(source.data(), source.size(), nullptr);
    EXPECT_NE(player, nullptr);
    // The fatal ASSERT macros need a function returning void. The check above records the failure,
    // and this return keeps a null player from being used.
    if (!player) return {};
    UdxKvxWriterDesc desc{};
    desc.coords32 = coords32 ? 1 : 0;
    desc.techCode = techCode;
    KvxCopyReport report{-1, -1, -1};
    // The stream arrives as the lambda's argument, so the description gets its target inside, and
    // the whole copy runs there too.
    const std::vector<uint8_t> file = WriteBytes([&](ByteStream* s) {
        desc.target = s;
        EXPECT_EQ(KvxCopyPicture(player, desc, nullptr, 0, &report), 0);
    });
    KvxPlayerDestroy(player);
    EXPECT_EQ(report.damaged, 0) << "instructions the reader could not take";
    EXPECT_EQ(report.refused, 0) << "operations the writer refused";
    EXPECT_EQ(report.wrapped, 0);
    return file;
}

// The picture played whole into a DIB of the test's size, its pixels top row first; unless told
// otherwise, the replay must miss nothing.
std::vector<COLORREF> Render(const std::vector<uint8_t>& file, bool whole = true) {
    KvxPlayerHandle* player = KvxPlayerCreateFromBytes(file.data(), file.size(), nullptr);
    EXPECT_NE(player, nullptr);
    if (!player) return {};
    // Unlike in RenderScene no Procedures() are set here, so what patterns and containers draw has
    // to come from the file.
    UdxDibDesc desc = NewDibDesc(kDibFormatRgb, kSceneW, kSceneH, kSceneUnit);
    UdxFront* device = UdxCreateDevice(kUdxDib, &desc);
    EXPECT_NE(device, nullptr);
    if (device) {
        EXPECT_EQ(KvxPlayerPlay(player, device), 0);
        // Asked while the player still exists. A caller with a damaged picture passes false, since
        // its report cannot be all zero.
        if (whole) ExpectNothingMissed(player);
        UdxDestroyDevice(device);
    }
    KvxPlayerDestroy(player);
    std::vector<COLORREF> pixels;
    if (desc.image) pixels = ImageRowsTopFirst(desc.image);
    RasterImageFree(desc.image);
    return pixels;
}

int Inked(const std::vector<COLORREF>& pixels) {
    int n = 0;
    for (COLORREF c : pixels)
        n += c != RGB(255, 255, 255);
    return n;
}

class KvxRoundTrip : public ScreenTest {
  protected:
    // The engine's layers (complex objects, clips, lenses) and its font service.
    void SetUp() override {
        ScreenTest::SetUp();
        // UdxInit gives 1 for success, unlike the drawing calls, where 0 is success.
        ASSERT_EQ(UdxInit(), 1);
    }
};

// Eight scenes, two coordinate widths and two byte orders make 32 runs. Each goes from the
// original to a copy to a saved file, and the original's pixels are the measure for the saved one.
TEST_F(KvxRoundTrip, EverySceneSurvivesOpeningAndSavingInEachFormAndByteOrder) {
    for (const Scene& scene : Scenes())
        for (bool coords32 : {true, false})
            for (int tech : {kKvxTechNative, kKvxTechBigEndian}) {
                SCOPED_TRACE(std::string(scene.name) + (coords32 ? ", 32-bit" : ", 16-bit") +
                             (tech == kKvxTechBigEndian ? ", RIFX" : ", RIFF"));
                const std::vector<uint8_t> original = WriteScene(scene, coords32, tech);
                if (original.empty()) continue;
                EXPECT_EQ(RiffWalkError(original), "");
                const std::vector<COLORREF> drawn = Render(original);
                // More than 540 of the 10800 pixels must be inked. Without this, two blank
                // renderings would compare equal and the later checks would prove nothing.
                EXPECT_GT(Inked(drawn), kSceneW * kSceneH / 20) << "the scene draws";
                // A 16-bit file is not held against the direct drawing. Its own rendering is the
                // measure further on, so a difference made by the narrower form is not counted
                // against the copy.
                if (coords32)
                    EXPECT_TRUE(drawn == RenderScene(scene)) << "the file draws what was drawn into it";
                // The opened copy is 32-bit and in native order whatever the source was. The
                // source's byte order comes back at saving.
                const std::vector<uint8_t> copy = Replay(original, true, kKvxTechNative);
                EXPECT_EQ(RiffWalkError(copy), "") << "the copy";
                // A 32-bit picture is saved with 32 bits, a 16-bit one both ways, as its
                // coordinates already fit the narrower form.
                std::vector<bool> saves = {true};
                if (!coords32) saves.push_back(false);
                for (bool save32 : saves) {
                    const std::vector<uint8_t> saved = Replay(copy, save32, tech);
                    EXPECT_EQ(RiffWalkError(saved), "")
                        << "saved with " << (save32 ? 32 : 16) << "-bit coordinates";
                    EXPECT_TRUE(Render(saved) == drawn)
                        << "saved with " << (save32 ? 32 : 16) << "-bit coordinates";
                }
            }
}

// Opened from a page cut short inside a global transform, the copy ends the transform for the
// page; the pre-pass of a device that asks for one then replays the transform and its end, and
// the copy draws what the picture drew (it once drew nothing: the transform stayed above the
// pre-pass's recording).
TEST_F(KvxRoundTrip, ACopyOfAPageCutShortInsideATransformDrawsWhatThePictureDraws) {
    // Native order, because the walk below decodes the bytes as little-endian words.
    std::vector<uint8_t> file = WriteScene(Scenes()[2], true, kKvxTechNative);
    ASSERT_FALSE(file.empty());
    // The page's instructions, one after another: the header after AddGlobalTransfo damaged.
    const std::string_view tag = "page";
    const int32_t page =
        static_cast<int32_t>(std::search(file.begin(), file.end(), tag.begin(), tag.end()) - file.begin());
    // Steps over the chunk's tag and size, 4 bytes each. If the tag is not found, page is the
    // file's length, the loop does not run and the check of cut fails.
    size_t at = static_cast<size_t>(page) + 8;
    bool cut = false;
    // An instruction starts with a 16-bit size that counts its own header, then a 16-bit code, so
    // adding the size leads to the next one. The check for a positive size keeps the walk from
    // standing still.
    while (!cut && at + 4 <= file.size()) {
        const int16_t size = static_cast<int16_t>(file[at] | file[at + 1] << 8);
        const int16_t code = static_cast<int16_t>(file[at + 2] | file[at + 3] << 8);
        ASSERT_GT(size, 0);
        at += static_cast<size_t>(size);
        // The position has already moved on, so the write hits the header behind the transform and
        // leaves the transform itself whole.
        if (code == kKvxAddGlobalTransfo) {
            file[at] = 2; // smaller than a header
            file[at + 1] = 0;
            cut = true;
        }
    }
    ASSERT_TRUE(cut);
    // Rendered without asking for an empty report, as the damage has to be reported. What could be
    // read up to the cut is the measure for the copy.
    const std::vector<COLORREF> drawn = Render(file, false);
    ASSERT_GT(Inked(drawn), 0);
    KvxPlayerHandle* player = KvxPlayerCreateFromBytes(file.data(), file.size(), nullptr);
    ASSERT_NE(player, nullptr);
    KvxCopyReport report{};
    int status = -1;
    const std::vector<uint8_t> copy = WriteBytes([&](ByteStream* s) {
        UdxKvxWriterDesc desc{};
        desc.target = s;
        desc.coords32 = 1;
        status = KvxCopyPicture(player, desc, nullptr, 0, &report);
    });
    KvxPlayerDestroy(player);
    // Incomplete does not mean unwritten: one damaged instruction is counted, and the file still
    // walks as RIFF and draws the same pixels.
    EXPECT_EQ(status, kKvxCopyIncomplete);
    EXPECT_EQ(report.damaged, 1);
    EXPECT_EQ(RiffWalkError(copy), "");
    EXPECT_TRUE(Render(copy) == drawn);
}

} // namespace
