// Raster drawing with whatever coordinates a damaged picture holds: lines, polygons, thick
// strokes, ellipses, mappings, transforms, distortions and raster operations into small images.
// Every call must return promptly and stay defined (the sanitizers watch); refusals are passes.
#include "fuzz_support.h"

#include "rasterop.h"
#include "rdraw.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The second image is created with these sides swapped, so a bound taken from the wrong image or
// axis does not fit.
constexpr int kWidth = 37, kHeight = 23;

struct Reader : fuzz::InputBytes {
    // Braces evaluate left to right, so the first word read always becomes the first coordinate.
    RasterPoint Point() { return {Int(), Int()}; }
    // A double from a word: mostly moderate values, with the extremes a file can hold.
    double Real() {
        // The word is read before the byte that picks its scale. A word of 65536 gives 1.0,
        // 6.5536e13, 1/65536 or 65536 for selectors 0 to 3; a zero word with selector 2 gives
        // infinity.
        const int32_t v = Int();
        switch (Byte() % 4) {
        case 0:
            return v / 65536.0;
        case 1:
            return v * 1e9;
        case 2:
            return v == 0 ? std::numeric_limits<double>::infinity() : 1.0 / v;
        default:
            return v;
        }
    }
};

// Runs one operation chosen by the input. What it sets on the context stays for the later calls of
// the same input, so a mapping or pen can affect the figures that follow.
void Draw(Reader& in, DrawContext* context, RasterImage* image, RasterImage* other) {
    const uint8_t op = in.Byte();
    // Bit 7 wins over bit 4, and with neither set the mode is 0. Bits 5 and 6 give a draw
    // operation from 1 to 4. The remainder below uses the whole byte, so these bits shift the case
    // too: 0x81 is 129, giving edge mode 1, draw operation 1 and case 3.
    context->edgeMode = op >> 7 ? 1 : (op >> 4 & 1) * kRasterEdgeCentres;
    DrawContextSetDrawOp(context, 1 + (op >> 5 & 3));
    switch (op % 9) {
    case 0:
    case 1:
    case 2: {
        // One to six points, so the array is never empty but a figure may be a single point.
        std::vector<RasterPoint> points(1 + in.Byte() % 6);
        for (RasterPoint& p : points)
            p = in.Point();
        const int n = static_cast<int>(points.size());
        if (op % 9 == 0) RasterDrawPolyline(context, image, points.data(), n);
        if (op % 9 == 1) RasterFillPolygon(context, image, points.data(), n);
        if (op % 9 == 2) {
            const int width = in.Int(), flags = in.Byte();
            RasterDrawThickPolyline(context, image, points.data(), n, width, flags);
        }
        break;
    }
    case 3: {
        const RasterPoint centre = in.Point();
        // The ellipse call takes only a width and a height, so its centre must be set as the
        // current position first.
        DrawContextMoveTo(context, &centre);
        const int width = in.Int(), height = in.Int();
        RasterDrawEllipse(context, image, width, height);
        break;
    }
    case 4: {
        const int wx = in.Int(), wy = in.Int(), dx = in.Int(), dy = in.Int();
        const RasterPoint origin = in.Point(), offset = in.Point();
        // Draws nothing itself; its effect shows in the operations that follow it.
        DrawContextSetScale(context, wx, wy, dx, dy);
        DrawContextSetOrigin(nullptr, context, &origin);
        DrawContextSetOffset(nullptr, context, &offset);
        break;
    }
    case 5: {
        double m[6];
        for (double& v : m)
            v = in.Real();
        // The two images are passed in the opposite order to the distortion and raster operation
        // cases.
        RasterTransformImage(context, other, image, nullptr, m[0], m[1], m[2], m[3], m[4], m[5]);
        break;
    }
    case 6: {
        // The corners are independent, so the four-sided figure may be folded, crossed or
        // collapsed to a point.
        RasterPoint corners[4];
        for (RasterPoint& p : corners)
            p = in.Point();
        RasterRect rect;
        RasterRectSet(&rect, in.Int(), in.Int(), in.Int(), in.Int());
        RasterDistortImage(context, image, other, &rect, corners);
        break;
    }
    case 7: {
        const int dx = in.Int(), dy = in.Int(), dw = in.Int(), dh = in.Int();
        const int sx = in.Int(), sy = in.Int(), sw = in.Int(), sh = in.Int();
        // The code stays within 1 to 17 whatever the byte is.
        RasterOperation(context, image, dx, dy, dw, dh, other, sx, sy, sw, sh,
                        static_cast<RasterOpCode>(1 + in.Byte() % 17));
        break;
    }
    default: {
        // Small pens only: a nib's cost grows with the cube of its size (its bound has its own test).
        const int size = in.Byte() % 48;
        const ColorRecord grey = [] {
            ColorRecord c{};
            ClrMake(&c, kModelGrey, 90);
            return c;
        }();
        RasterPen* pen = RasterPenCreate(size, in.Byte() % 2, in.Byte(), in.Int(), in.Byte() % 101,
                                         in.Byte() % 101, in.Byte() % 4, &grey, nullptr);
        // Setting a pen hands back the one it replaces, which is freed here. The new pen stays on
        // the context for the stamp and later calls, so it must not be freed as well.
        RasterPenFree(DrawContextSetPen(context, pen));
        RasterPenStamp(context, image, in.Int(), in.Int());
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    DrawContext* context = DrawContextCreate();
    RasterImage* image = RasterImageCreate(RIMG_GREY8, kWidth, kHeight, 0, 0);
    RasterImage* other = RasterImageCreate(RIMG_GREY8, kHeight, kWidth, 0, 0);
    if (!context || !image || !other) std::abort();
    // Both images start with known, different pixels, so an operation that reads either one reads
    // defined bytes.
    RasterImageFill(image, 0);
    RasterImageFill(other, 200);
    ColorRecord white{};
    ClrMake(&white, kModelGrey, 255);
    DrawContextSetForeColor(nullptr, context, &white);
    RasterBrushFree(
        DrawContextSetBrush(context, RasterBrushCreate(BRUSH_SOLID, 1, 1, &white, nullptr, nullptr, nullptr,
                                                       0, 0, 0, 0, nullptr, nullptr, 0)));
    Reader in{{data, size}};
    // The limit of 16 calls bounds the time one input can take. The end of the data is tested only
    // between calls, so an operation may run out of bytes halfway through.
    for (int calls = 0; in.More() && calls < 16; ++calls)
        Draw(in, context, image, other);
    RasterImageFree(other);
    RasterImageFree(image);
    DrawContextFree(context);
    return 0;
}

namespace {

// Builds a seed as a chain on a temporary; each step returns the same object, and the vector is
// taken before that temporary dies.
struct Bytes {
    std::vector<uint8_t> v;
    Bytes& B(uint8_t b) {
        v.push_back(b);
        return *this;
    }
    Bytes& I(int32_t i) {
        // Low byte first: 30 becomes 1E 00 00 00 and -1 becomes four FF bytes. The shift is done
        // on the unsigned value so a negative number yields its plain bit pattern.
        for (int k = 0; k < 4; ++k)
            v.push_back(static_cast<uint8_t>(static_cast<uint32_t>(i) >> (8 * k)));
        return *this;
    }
};

} // namespace

void FuzzSeeds() {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
    // Ordinary figures in the image.
    fuzz::Seed("polyline", Bytes{}.B(0).B(2).I(1).I(1).I(30).I(20).I(5).I(18).v);
    fuzz::Seed("polygon", Bytes{}.B(1).B(3).I(2).I(2).I(34).I(4).I(17).I(21).v);
    fuzz::Seed("smooth polygon", Bytes{}.B(0x81).B(3).I(2).I(2).I(34).I(4).I(17).I(21).v);
    // Three points, then width 5 and flags 16.
    fuzz::Seed("thick miter", Bytes{}.B(2).B(2).I(3).I(3).I(30).I(15).I(20).I(6).I(5).B(16).v);
    fuzz::Seed("ellipse", Bytes{}.B(3).I(18).I(11).I(20).I(14).v);
    // Figures at the integer limits and far beyond the image.
    fuzz::Seed("far polygon", Bytes{}.B(1).B(1).I(10).I(10).I(83925248).I(83925248).v);
    fuzz::Seed("limits", Bytes{}.B(0x82).B(2).I(kMin).I(kMax).I(kMax).I(kMin).I(kMax).B(8).v);
    fuzz::Seed("huge ellipse", Bytes{}.B(0x81).I(18).I(11).I(1000000000).I(1000000000).v);
    fuzz::Seed(
        "mapping",
        Bytes{}.B(4).I(1).I(1).I(kMax).I(-kMax).I(kMin).I(0).I(5).I(kMax).B(0).B(2).I(3).I(3).I(kMax).v);
    // The six reals come out as 1, 1e9, 0, 2, infinity and 7/65536.
    fuzz::Seed("transform", Bytes{}.B(5).I(1).B(3).I(1).B(1).I(0).B(0).I(2).B(3).I(0).B(2).I(7).B(0).v);
    fuzz::Seed("distort",
               Bytes{}.B(6).I(0).I(0).I(kMax).I(0).I(kMax).I(kMax).I(0).I(kMax).I(0).I(22).I(36).I(0).v);
    // The destination starts at the lowest integer with the highest as its width, so start plus
    // width is -1, just short of the image.
    fuzz::Seed("raster operation",
               Bytes{}.B(7).I(kMin).I(kMin).I(kMax).I(kMax).I(-1).I(-1).I(kMax).I(3).B(0).v);
    fuzz::Seed("pen", Bytes{}.B(8).B(20).B(0).B(58).I(1).B(50).B(100).B(1).I(18).I(11).v);
}
