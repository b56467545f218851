// Device types 1 and 2: every path, text and clip of a picture drawn on a Windows device context
// through the GDI renderers. The display device is the GDI device for recording contexts: no
// culling, no clip regions, no mapping, screen fonts for text.
#include "udx2gdi-private.h"

#include "cliparea.h"
#include "clrcms.h"
#include "mapimage.h"
#include "namedimg.h"
#include "palmain.h"
#include "udxpath.h"
#include "walctl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

// Draws single characters and cropped images straight onto the device context of desc_ and
// inherits the rest from UdxGdiDevice. A character goes through the text matrix, gets a font of
// its own and is written with CgiTextOut; a run is a loop over single characters. An image is cut
// to the pixels under its bounds, copied into a temporary raster and stretched into place. World
// and device coordinates are the same numbers here. The two functions at the end build the plain
// and the display device from the same kind of descriptor.
class UdxDisplayDevice : public UdxGdiDevice {
  public:
    using UdxGdiDevice::UdxGdiDevice;

    int IsRectVisible(const WorldRect*) override { return 1; }

    int DrawChar(uint32_t character, const WorldPoint* position) override {
        CgiContext* context = ContextOf(desc_);
        const uint16_t code = static_cast<uint16_t>(character);
        char bytes[3] = {};
        FMWideToMultiByte(&code, bytes, 1);
        // The buffer starts as zeros, so a second byte that is set tells of a double-byte
        // character: 0x83 0x41 gives length 2, while 0x41 alone gives 1.
        const int length = bytes[1] && static_cast<unsigned char>(bytes[0]) >= 0x80 ? 2 : 1;
        const int32_t angle = TransfoGetAngle(&textMatrix_) + attributes_.angle;
        POINT at = *position;
        TransfoApply(&at, &textMatrix_, 1);
        float sx = 1, sy = 1;
        TransfoGetScale(&textMatrix_, &sx, &sy);
        // Only the vertical scale counts, rounded to the nearest integer: size 100 at a scale of
        // 1.256 becomes 126.
        const int32_t height = static_cast<int32_t>(std::floor(attributes_.size * double(sy) + 0.5));
        HFONT font = FMCreateScreenFont(context, attributes_.font, attributes_.style, height, angle);
        if (!font) return kUdxFailed;
        const UdxFill* fill = textStyle_.fill;
        // Only a uniform fill supplies a text colour; with another kind of fill, or none, the
        // character is black.
        const COLORREF colour = fill && fill->kind == kFillUniform
                                    ? ClrToColorRefDefault(&fill->uniform.colour, 0)
                                    : RGB(0, 0, 0);
        SetTextColor(context->dc, colour);
        SetTextAlign(context->dc, TA_BASELINE);
        SetBkMode(context->dc, TRANSPARENT);
        CgiTextOut(context, at.x, at.y, bytes, length);
        // GDI does not delete a font that is still selected, so a stock font takes its place in
        // the context first.
        SelectObject(context->dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(font);
        return kUdxOk;
    }

    int DrawChars(int count, const uint16_t* characters, const WorldPoint* positions) override {
        for (int i = 0; i < count; ++i) {
            // The first failure ends the run and is returned; the characters before it stay drawn.
            const int result = DrawChar(characters[i], &positions[i]);
            if (result) return result;
        }
        return kUdxOk;
    }

    // The part of the image under the bounds, blitted into the bounds placed by an axis-aligned
    // placement.
    int DrawImage(const UdxStyle*, void* image, int kind, const WorldRect* rect,
                  const TransfoMatrix* placement, const WorldRect* bounds, UdxWord, UdxWord) override {
        // The blit below fills an upright rectangle only, so a turned or skewed placement draws
        // nothing and still reports success.
        if (placement && !TransfoIsAxisAligned(placement)) return kUdxOk;
        if (kind < 0 || kind > 5) return kUdxOk;
        MappedImage* full = image ? NamedImageGetFull(static_cast<NamedImage*>(image)) : nullptr;
        if (!full || !rect || !bounds) return kUdxWrongState;
        RasterRect whole;
        MappedImageGetBounds(full, &whole);
        // Raster bounds include their last pixel, hence the added one: 0 to 99 is 100 pixels.
        const double w = double(whole.right) - whole.left + 1, h = double(whole.top) - whole.bottom + 1;
        const double rw = double(rect->right) - rect->left, rh = double(rect->top) - rect->bottom;
        if (rw == 0 || rh == 0) return kUdxOk;
        // Low edges round down and high edges up, so partly covered pixels are kept. With 100
        // pixels across a rectangle from 0 to 1000, bounds from 255 to 505 take pixels 25 up to
        // 51, which is 26 columns.
        const int x0 = static_cast<int>(std::clamp(std::floor((bounds->left - rect->left) * w / rw), 0.0, w));
        const int x1 = static_cast<int>(std::clamp(std::ceil((bounds->right - rect->left) * w / rw), 0.0, w));
        const int y0 =
            static_cast<int>(std::clamp(std::floor((bounds->bottom - rect->bottom) * h / rh), 0.0, h));
        const int y1 = static_cast<int>(std::clamp(std::ceil((bounds->top - rect->bottom) * h / rh), 0.0, h));
        const int pw = x1 - x0, ph = y1 - y0;
        if (pw <= 0 || ph <= 0) return kUdxOk;
        RasterImage* part = MappedImageCreateTargetNoCmyk(full, pw, ph);
        if (!part) return kUdxNoMemory;
        int result = kUdxOk;
        BITMAPINFO* info = nullptr;
        if (!MappedImageDrawInto(part, 0, 0, pw, ph, full, x0, y0) ||
            !(info = RasterBitmapInfoForType(part->type, pw, ph, part))) {
            result = kUdxFailed;
        } else {
            POINT corners[2] = {{bounds->left, bounds->top}, {bounds->right, bounds->bottom}};
            // Two opposite corners are enough, as the placement is known to be axis-aligned by
            // now. The differences passed on keep their sign, and StretchDIBits mirrors when the
            // signs of source and target differ.
            if (placement) TransfoApply(corners, placement, 2);
            CgiContext* context = ContextOf(desc_);
            HGDIOBJ oldBrush = kind <= 2 ? SelectObject(context->dc, GetStockObject(GRAY_BRUSH)) : nullptr;
            CgiStretchDIBits(context, corners[0].x, corners[0].y, corners[1].x - corners[0].x,
                             corners[1].y - corners[0].y, 0, 0, pw, ph, part->pixels, info, DIB_RGB_COLORS,
                             SRCCOPY);
            if (oldBrush) SelectObject(context->dc, oldBrush);
        }
        // Success and failure both come through here; info is still null when the copy into the
        // part failed.
        if (info) HeapFree(GetProcessHeap(), 0, info);
        RasterImageFree(part);
        return result;
    }

    int SetClippingRegion(const ClipArea*) override { return kUdxNotSupported; }
    int ClearClipping() override { return kUdxOk; }

    int QueryCapability(int code, const void* argument) override {
        switch (code) {
        case kCapTextMatrix: {
            if (desc_->textAsPaths) return 0;
            const auto* m = static_cast<const TransfoMatrix*>(argument);
            if (!m) return 1;
            double a, b, c, d;
            TransfoGetLinear(m, &a, &b, &c, &d);
            // DrawChar can apply one height and one angle, so the matrix must scale both axes
            // alike: 2, 0, 0, 2 passes and 2, 0, 0, 1 does not.
            return std::fabs(std::fabs(a) - std::fabs(d)) <= 0.001 &&
                           std::fabs(std::fabs(c) - std::fabs(b)) <= 0.001
                       ? 1
                       : 0;
        }
        case 10:
        case kCapSolidPath:
            return 1;
        default:
            return 0;
        }
    }

    void WorldToDevice(int count, const WorldPoint* in, DevicePoint* out) override {
        std::copy(in, in + count, out);
    }
    void DeviceToWorld(int count, const DevicePoint* in, WorldPoint* out) override {
        std::copy(in, in + count, out);
    }
    int GetCurveTextThreshold() override { return 3527; }
};

namespace {

// The descriptor must really be a UdxGdiDesc, as the cast cannot check it. A null one gives no
// device, and a failed allocation reaches UdxKeepValid as null instead of throwing.
template <class Device> UdxDevice* MakeDevice(UdxFront* front, void* descriptor) {
    if (!descriptor) return nullptr;
    return UdxKeepValid(new (std::nothrow) Device(front, static_cast<UdxGdiDesc*>(descriptor)));
}

} // namespace

UdxDevice* UdxGdiDeviceMake(UdxFront* front, void* descriptor) {
    return MakeDevice<UdxGdiDevice>(front, descriptor);
}

UdxDevice* UdxDisplayDeviceMake(UdxFront* front, void* descriptor) {
    return MakeDevice<UdxDisplayDevice>(front, descriptor);
}
