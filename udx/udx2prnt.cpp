// The GDI device without culling (type 21): every rectangle counts as visible, and images whose
// placement is axis-aligned are drawn as device-independent bitmaps; others are left out.
#include "udx2gdi-private.h"
#include "udxps.h"

namespace {

class UdxGdiNoCullDevice : public UdxGdiDevice {
  public:
    using UdxGdiDevice::UdxGdiDevice;

    int IsRectVisible(const WorldRect*) override { return 1; }

    int DrawImage(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                  const TransfoMatrix* placement, const WorldRect* bounds, UdxWord w1, UdxWord w2) override {
        if (kind > 5 || !image) return kUdxOk;
        if (placement && !TransfoIsAxisAligned(placement)) return kUdxOk;
        if (!NamedImageGetFull(static_cast<NamedImage*>(image))) return kUdxWrongState;
        return UdxGdiDevice::DrawImage(style, image, kind, rect, placement, bounds, w1, w2);
    }
};

} // namespace

UdxDevice* UdxGdiNoCullDeviceMake(UdxFront* front, void* descriptor) {
    if (!descriptor) return nullptr;
    return UdxKeepValid(new (std::nothrow) UdxGdiNoCullDevice(front, static_cast<UdxGdiDesc*>(descriptor)));
}
