// Device types 13 and 19: quick sketches on any device context. Outlines with one thin pen
// (or single pixels in pixel mode), solid polygons, text with realised fonts, and images as
// light-grey silhouettes; no fill rendering and no separations.
#include "udxdib.h"

#include "clrcms.h"
#include "udxpath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Room for the 32 pieces PolyCurve asks PathBezierSubdivide for, plus the starting point.
constexpr int kCurvePoints = 33;
// With the default black text and white background colours, a 0 bit of the source darkens the
// destination to the brush's grey (white 0xFF AND 0xC0 gives 0xC0), and a 1 bit leaves it as it
// was.
constexpr DWORD kRopSilhouette = 0x00A803A9; // destination AND (pattern OR source)

} // namespace

// Draws straight onto a borrowed CgiContext that must outlive the device. SelectPen is the one
// place where colour_ changes, and text, polygons and single pixels then reuse it, so the last
// outline decides their colour too.
class UdxBitmapDevice : public UdxDriver {
  public:
    // valid_ becomes 1 at the very end. A null context or a failed pen leaves it 0, and the
    // drawing methods then refuse with kUdxNoMemory. Nothing of desc is kept but its context
    // pointer and copies of its settings.
    UdxBitmapDevice(UdxFront* front, UdxBitmapDesc* desc, int type) {
        owner = front;
        context_ = desc->context;
        drawImages_ = desc->drawImages != 0;
        outlinePen_ = desc->outlinePen != 0;
        threshold_ = type == kUdxBitmapColour ? static_cast<int>(desc->curveTextThreshold) : 0;
        TransfoIdentity(&textMatrix_);
        if (!context_) return;
        if (outlinePen_) {
            pen_ = CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
            if (!pen_) return;
            // The DC's own pen and brush are remembered for the destructor. The null brush keeps
            // shapes hollow unless a method selects another brush.
            oldPen_ = SelectObject(context_->dc, pen_);
            oldBrush_ = SelectObject(context_->dc, GetStockObject(NULL_BRUSH));
            // Matches the black solid pen just made, so a first outline in that same colour needs
            // no new pen in SelectPen.
            ClrInitRgbBlack(&penColour_);
        }
        valid_ = 1;
    }

    // The DC's original objects go back before pen_ is deleted, because GDI does not delete a pen
    // that is still selected. They were saved only if a pen was made, hence the test on both
    // flags.
    ~UdxBitmapDevice() override {
        if (font_) FMReleaseFont(font_);
        if (valid_ && outlinePen_) {
            SelectObject(context_->dc, oldBrush_);
            SelectObject(context_->dc, oldPen_);
        }
        if (pen_) DeleteObject(pen_);
    }

    UdxDevice* CloneOnto(UdxDevice* driver) override { return driver; }

    // Asks the context first, then compares with the clip box. RectOrder is applied to copies, so
    // the caller's rectangle stays as it was. Touching counts as visible: with a clip from 0 to
    // 100, a rectangle starting at 100 passes.
    int IsRectVisible(const WorldRect* rect) override {
        if (!valid_) return 0;
        if (!CgiRectVisible(context_, rect)) return 0;
        WorldRect clip;
        CgiGetClipBox(context_, &clip);
        WorldRect r = *rect;
        RectOrder(&r);
        RectOrder(&clip);
        return r.left <= clip.right && r.right >= clip.left && r.bottom <= clip.top && r.top >= clip.bottom
                   ? 1
                   : 0;
    }

    // Must come before SetTextStyle, which realises the font with the matrix stored here; a font
    // already realised does not follow a later matrix.
    int BeginTextGroup(const UdxStyle*, const TransfoMatrix* matrix, const WorldRect* box) override {
        if (!valid_) return kUdxNoMemory;
        if (matrix)
            textMatrix_ = *matrix;
        else
            TransfoIdentity(&textMatrix_);
        textBox_ = box ? *box : WorldRect{};
        return kUdxOk;
    }

    // Clearing font_ makes DrawChars do nothing until SetTextStyle is called again, and keeps the
    // destructor from releasing the same handle twice.
    int EndTextGroup() override {
        if (!valid_) return kUdxNoMemory;
        if (font_) FMReleaseFont(font_);
        font_ = 0;
        return kUdxOk;
    }

    // Owns one realised font at a time: the previous one is released before the next is made. A
    // zero handle still returns kUdxOk, and DrawChars then draws nothing.
    int SetTextStyle(const UdxStyle*, int font, uint32_t fontStyle, int size, int angle) override {
        if (!valid_) return kUdxNoMemory;
        attributes_ = {font, fontStyle, size, angle, 0};
        if (font_) FMReleaseFont(font_);
        font_ = FMRealizeFont(context_, font, fontStyle, size, &textMatrix_, angle, 0);
        attributes_.handle = font_;
        return kUdxOk;
    }

    int DrawChar(uint32_t character, const WorldPoint* position) override {
        const uint16_t code = static_cast<uint16_t>(character);
        return DrawChars(1, &code, position);
    }

    int DrawChars(int count, const uint16_t* characters, const WorldPoint* positions) override {
        if (!valid_) return kUdxNoMemory;
        if (count <= 0 || !font_) return kUdxOk;
        // Text that TextIsTiny picks out goes through TextAsCurves with a uniform fill built from
        // colour_, instead of through the realised font.
        if (TextIsTiny(this, &attributes_, &textMatrix_, threshold_)) {
            UdxFill fill{};
            fill.kind = kFillUniform;
            ClrMakeRgb(&fill.uniform.colour, GetRValue(colour_), GetGValue(colour_), GetBValue(colour_));
            const UdxStyle style{&fill, nullptr, nullptr, nullptr, nullptr};
            TextAsCurves(this, font_, &attributes_, characters, count, positions, &textMatrix_,
                         attributes_.angle, &style, nullptr, nullptr);
            return kUdxOk;
        }
        // The nearest colour the DC can show gives a plain brush rather than a dithered one. The
        // null pen below keeps glyph shapes from gaining an outline.
        HBRUSH brush = CreateSolidBrush(GetNearestColor(context_->dc, colour_));
        if (!brush) return kUdxFailed;
        HGDIOBJ oldBrush = SelectObject(context_->dc, brush);
        HGDIOBJ oldPen = SelectObject(context_->dc, GetStockObject(NULL_PEN));
        std::vector<uint16_t> codes(characters, characters + count);
        FMDrawGlyphs(font_, count, codes.data(), positions);
        // Both objects must be deselected before the brush is deleted, or GDI would keep it.
        SelectObject(context_->dc, oldPen);
        SelectObject(context_->dc, oldBrush);
        DeleteObject(brush);
        return kUdxOk;
    }

    // Walks the nodes once, counting controls since the last other node so that a curve end knows
    // whether it has its two. Close flags are not looked at: a figure closes only if its last node
    // repeats the start. Nothing is filled.
    int PolyCurve(const UdxStyle* style, int count, const WorldPoint* points, const PathNodeType* types,
                  const WorldRect*, WorldRect*) override {
        if (!valid_) return kUdxNoMemory;
        SelectPen(style ? style->outline : nullptr);
        int controls = 0;
        POINT lastLine{};
        bool haveLast = false;
        for (int i = 0; i < count; ++i) {
            const PathNodeType t = types[i];
            if (NodeIsStart(t)) {
                CgiMoveTo(context_, points[i].x, points[i].y, nullptr);
                lastLine = points[i];
                haveLast = true;
                controls = 0;
            } else if (NodeIsControl(t)) {
                ++controls;
            } else if ((t & kNodeKindMask) == kNodeLine) {
                if (pixelMode_) {
                    // Plots the point before this node, not the node itself. An open line A, B, C
                    // therefore gets pixels at A and B, while a closed figure gets its shared
                    // first and last point once.
                    if (haveLast) CgiSetPixel(context_, lastLine.x, lastLine.y, colour_);
                    CgiMoveTo(context_, points[i].x, points[i].y, nullptr);
                } else {
                    CgiLineTo(context_, points[i].x, points[i].y);
                }
                lastLine = points[i];
                haveLast = true;
                controls = 0;
            } else {
                // The node is a curve end here. It needs exactly two controls and, as the array is
                // read back to i - 3, three nodes before it; otherwise it only becomes the last
                // point.
                if (controls == 2 && i >= 3) {
                    const POINT bezier[4] = {points[i - 3], points[i - 2], points[i - 1], points[i]};
                    POINT flat[kCurvePoints];
                    const int pieces = PathBezierSubdivide(bezier, kCurvePoints - 1, flat);
                    // Moves to the curve's own start, so the piece does not depend on where the
                    // previous node left the pen, which matters in pixel mode.
                    CgiMoveTo(context_, flat[0].x, flat[0].y, nullptr);
                    for (int k = 1; k <= pieces; ++k)
                        CgiLineTo(context_, flat[k].x, flat[k].y);
                }
                lastLine = points[i];
                haveLast = true;
                controls = 0;
            }
        }
        return kUdxOk;
    }

    int DrawImage(const UdxStyle* style, void* image, int, const WorldRect* rect, const TransfoMatrix* matrix,
                  const WorldRect* bounds, UdxWord, UdxWord) override;

    // Single-letter comments switch the mode: 'd' turns single pixels on, 'e' turns them off. It
    // lasts across paths until switched again, and other text is accepted and ignored.
    int Comment(const char* text, int length) override {
        if (length == 1 && text) {
            if (text[0] == 'd') pixelMode_ = 1;
            if (text[0] == 'e') pixelMode_ = 0;
        }
        return kUdxOk;
    }

    int IsValid() override { return valid_; }
    int WantsPagePrepass() override { return 0; }

    // Without a valid context the points are copied unchanged, so the output is filled either way.
    void WorldToDevice(int count, const WorldPoint* in, DevicePoint* out) override {
        if (valid_)
            CgiWorldToDevice(context_, in, out, count);
        else
            std::copy(in, in + count, out);
    }
    void DeviceToWorld(int count, const DevicePoint* in, WorldPoint* out) override {
        if (valid_)
            CgiDeviceToWorld(context_, in, out, count);
        else
            std::copy(in, in + count, out);
    }

    // Fills with colour_, the colour of the last pen selected, and not with the colour record
    // passed in.
    int FillPolygonSolid(const WorldPoint* points, int count, const ColorRecord*) override {
        if (!valid_) return kUdxNoMemory;
        HBRUSH brush = CreateSolidBrush(colour_);
        if (!brush) return kUdxFailed;
        HGDIOBJ oldBrush = SelectObject(context_->dc, brush);
        HGDIOBJ oldPen = SelectObject(context_->dc, GetStockObject(NULL_PEN));
        // The result is held until the brush has been deselected and deleted, so a failure cleans
        // up as well.
        const int done = CgiPolygon(context_, points, count);
        SelectObject(context_->dc, oldPen);
        SelectObject(context_->dc, oldBrush);
        DeleteObject(brush);
        return done ? kUdxOk : kUdxFailed;
    }

    int SetMapping(const UdxMapping* mapping) override { return UdxContextSetMapping(context_, mapping); }
    int GetMapping(UdxMapping* mapping) override { return UdxContextGetMapping(context_, mapping); }

    int GetCurveTextThreshold() override { return 1; }
    int SetColorTransform(ColorFilterList*) override { return kUdxNotSupported; }
    int DriverPrivate1(UdxWord) override { return 0; }
    void DriverPrivate2(UdxWord) override {}
    int DriverPrivate3(UdxWord) override { return kUdxNotSupported; }

    COLORREF CurrentColour() const { return colour_; }
    int PixelMode() const { return pixelMode_; }

  private:
    // A new one-pixel pen when the outline's colour or dash differs from the selected one.
    void SelectPen(const UdxOutline* outline) {
        // Without an outline to follow, the current pen and colour_ stay as they are.
        if (!outlinePen_ || !valid_ || !outline || (outline->flags & kOutlineNone)) return;
        const bool dashed = (outline->flags & kOutlineDashed) != 0;
        if (dashed == dashed_ && ClrEqual(&outline->colour, &penColour_)) return;
        const COLORREF colour = ClrToColorRef(nullptr, &outline->colour, 0);
        // Width 1 is needed for the dots, since GDI draws wider PS_DOT pens solid.
        HPEN pen = CreatePen(dashed ? PS_DOT : PS_SOLID, 1, colour);
        if (!pen) return;
        // Selecting the new pen first frees the old one for deletion. The returned handle is not
        // kept, because oldPen_ must go on naming the DC's original pen. If creation failed above,
        // the old pen and its recorded colour still agree.
        SelectObject(context_->dc, pen);
        DeleteObject(pen_);
        pen_ = pen;
        penColour_ = outline->colour;
        dashed_ = dashed;
        colour_ = colour;
    }

    int DrawSilhouette(void* image, const WorldRect& rect, const TransfoMatrix* matrix,
                       const POINT corners[4]);

    // Set once, at the end of the constructor, and never cleared.
    int valid_ = 0;
    CgiContext* context_ = nullptr;
    HGDIOBJ oldBrush_ = nullptr, oldPen_ = nullptr;
    HPEN pen_ = nullptr;
    bool drawImages_ = false;
    TransfoMatrix textMatrix_{};
    WorldRect textBox_{};
    UdxTextAttributes attributes_{};
    // Realised font owned by the device; 0 means none.
    FontHandle font_ = 0;
    bool outlinePen_ = false;
    // Together with dashed_ this describes pen_, and SelectPen compares against both, so they must
    // change along with it.
    ColorRecord penColour_{};
    bool dashed_ = false;
    COLORREF colour_ = RGB(0, 0, 0);
    int pixelMode_ = 0;
    int threshold_ = 0;
};

// Selects the outline's pen, cuts the image to the bounds, places it, and then draws a grey frame
// if it is turned or a silhouette if it is upright. The pen is selected before the early returns,
// so colour_ changes even when no image is drawn.
int UdxBitmapDevice::DrawImage(const UdxStyle* style, void* image, int, const WorldRect* rect,
                               const TransfoMatrix* matrix, const WorldRect* bounds, UdxWord, UdxWord) {
    if (!valid_) return kUdxNoMemory;
    if (style) SelectPen(style->outline);
    if (!rect) return kUdxOk;
    const WorldRect b = bounds ? *bounds : *rect;
    // C: the image rectangle cut to the bounds.
    const WorldRect c{std::max(rect->left, b.left), std::min(rect->top, b.top),
                      std::min(rect->right, b.right), std::max(rect->bottom, b.bottom)};
    // The placement applies about the bounds' left-bottom corner, as on every other device.
    const double cornerX = std::min(b.left, b.right), cornerY = std::min(b.top, b.bottom);
    // Moves the corner to the origin, applies the matrix and moves back, so a pure turn or scaling
    // leaves that corner where it was.
    TransfoMatrix m;
    TransfoIdentity(&m);
    if (matrix) {
        TransfoTranslateReal(&m, -cornerX, -cornerY);
        TransfoConcat(&m, matrix);
        TransfoTranslateReal(&m, cornerX, cornerY);
    }
    // DrawSilhouette relies on this order: left-top, right-top, right-bottom, left-bottom.
    POINT corners[4] = {{c.left, c.top}, {c.right, c.top}, {c.right, c.bottom}, {c.left, c.bottom}};
    TransfoApply(corners, &m, 4);
    if (!drawImages_) return kUdxOk;
    // StretchBlt fills only upright rectangles, so a turned image gets a frame instead. For left
    // 0, right 400, top 200 and bottom 0 the cut runs from (100, 200) to (0, 150). The 64-bit
    // differences hold even a span over the whole coordinate range.
    if (!TransfoIsAxisAligned(&m)) {
        // A frame with its left-top corner cut off at a quarter of each side.
        POINT frame[5] = {{static_cast<LONG>(c.left + (int64_t(c.right) - c.left) / 4), c.top},
                          {c.right, c.top},
                          {c.right, c.bottom},
                          {c.left, c.bottom},
                          {c.left, static_cast<LONG>(c.top + (int64_t(c.bottom) - c.top) / 4)}};
        TransfoApply(frame, &m, 5);
        HGDIOBJ old = SelectObject(context_->dc, GetStockObject(LTGRAY_BRUSH));
        CgiPolygon(context_, frame, 5);
        SelectObject(context_->dc, old);
        return kUdxOk;
    }
    return DrawSilhouette(image, *rect, &m, corners);
}

// Works out which window of the preview's pixels lies under the cut corners, renders it into a
// one-bit raster, copies that into a GDI bitmap and stretches it over the corners in device
// pixels.
int UdxBitmapDevice::DrawSilhouette(void* image, const WorldRect& rect, const TransfoMatrix* matrix,
                                    const POINT corners[4]) {
    MappedImage* preview = image ? NamedImageGetPreview(static_cast<NamedImage*>(image)) : nullptr;
    if (!preview) return kUdxOk;
    RasterRect pixels{};
    if (!MappedImageGetBounds(preview, &pixels)) return kUdxFailed;
    // The pixel bounds are inclusive, so 0 to 99 is 100 pixels.
    const double W = double(pixels.right) - pixels.left + 1, H = double(pixels.top) - pixels.bottom + 1;
    // The whole image rectangle is mapped, not the cut one, because the preview's pixels spread
    // over all of it; this gives the pixels per world unit.
    POINT i[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    TransfoApply(i, matrix, 2);
    const double iw = double(i[1].x) - i[0].x, ih = double(i[0].y) - i[1].y;
    // An image mapped to no width or height would divide by zero below.
    if (iw == 0 || ih == 0) return kUdxOk;
    // Corners 0 and 1 span the width, 0 and 3 the height. Minimum and maximum keep the sides in
    // order when the matrix mirrors.
    const double mLeft = std::min(corners[0].x, corners[1].x), mRight = std::max(corners[0].x, corners[1].x);
    const double mTop = std::max(corners[0].y, corners[3].y), mBottom = std::min(corners[0].y, corners[3].y);
    const double iLeft = std::min(i[0].x, i[1].x), iBottom = std::min(i[0].y, i[1].y);
    // The clamp keeps the conversion to an integer defined for very large values, as when the
    // image is mapped to almost no width.
    auto rounded = [](double v) { return static_cast<int64_t>(std::clamp(v + 0.5, -1e9, 1e9)); };
    // With 200 pixels over 1000 units, a cut 250 units wide takes 50 pixels, and one starting 500
    // units in begins at pixel 100.
    const int64_t width = rounded((mRight - mLeft) * W / std::fabs(iw));
    const int64_t height = rounded((mTop - mBottom) * H / std::fabs(ih));
    const int64_t x = std::max<int64_t>(0, rounded((mLeft - iLeft) * W / std::fabs(iw)));
    // Measured from the image's bottom edge. An uncut image of 100 rows gives 100 - 100 - 1 = -1,
    // which is raised to 0.
    const int64_t y = std::max<int64_t>(0, rounded((mTop - iBottom) * H / std::fabs(ih)) - height - 1);
    if (width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF) return kUdxOk;
    RasterImage* bits =
        RasterImageCreate(RIMG_BITS1, static_cast<int>(width), static_cast<int>(height), 0, 0);
    if (!bits) return kUdxNoMemory;
    if (!MappedImageDrawInto(bits, 0, 0, bits->width, bits->height, preview, static_cast<int>(x),
                             static_cast<int>(y))) {
        RasterImageFree(bits);
        return kUdxFailed;
    }
    // Rows of 16-bit words, in storage order.
    const int words = (bits->width + 15) / 16;
    // CreateBitmapIndirect expects rows padded to 16 bits, which the raster's stride need not
    // match. A width of 17 takes 2 words, or 4 bytes. Copying the smaller of the two lengths
    // overruns neither row, and bytes not copied stay 0.
    std::vector<uint8_t> rows(static_cast<size_t>(words) * 2 * bits->height);
    for (int r = 0; r < bits->height; ++r)
        std::memcpy(rows.data() + static_cast<size_t>(r) * words * 2, RasterImagePixelAddress(bits, 0, r),
                    static_cast<size_t>(std::min(words * 2, bits->stride)));
    BITMAP description{0, bits->width, bits->height, words * 2, 1, 1, rows.data()};
    HBITMAP bitmap = CreateBitmapIndirect(&description);
    if (bitmap) {
        POINT d[4] = {corners[0], corners[1], corners[2], corners[3]};
        // Must happen before the mapping is reset below, since the conversion depends on it.
        CgiWorldToDevice(context_, d, d, 4);
        const int level = CgiSave(context_);
        // MM_TEXT with zero origins makes one logical unit one device pixel, so the converted
        // corners can be used directly. CgiRestore undoes this.
        SetMapMode(context_->dc, MM_TEXT);
        SetWindowOrgEx(context_->dc, 0, 0, nullptr);
        SetViewportOrgEx(context_->dc, 0, 0, nullptr);
        HDC memory = CreateCompatibleDC(context_->dc);
        if (memory) {
            HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
            HGDIOBJ oldBrush = SelectObject(context_->dc, GetStockObject(LTGRAY_BRUSH));
            // Dropped rows and columns are left out instead of being combined with their
            // neighbours when the bitmap shrinks.
            SetStretchBltMode(context_->dc, COLORONCOLOR);
            // From the mapped left-bottom corner; negative heights when y points down.
            StretchBlt(context_->dc, d[3].x, d[3].y, d[2].x - d[3].x, d[0].y - d[3].y, memory, 0, 0,
                       bits->width, bits->height, kRopSilhouette);
            SelectObject(context_->dc, oldBrush);
            // The bitmap has to leave the memory DC before it can be deleted.
            SelectObject(memory, oldBitmap);
            DeleteDC(memory);
        }
        CgiRestore(context_, level);
        DeleteObject(bitmap);
    }
    RasterImageFree(bits);
    return kUdxOk;
}

namespace {

// Null means no descriptor or no memory. A device whose constructor gave up is still returned, so
// callers have to ask IsValid.
UdxDevice* MakeBitmapDevice(UdxFront* front, void* descriptor, int type) {
    if (!descriptor) return nullptr;
    return new (std::nothrow) UdxBitmapDevice(front, static_cast<UdxBitmapDesc*>(descriptor), type);
}

} // namespace

UdxDevice* UdxBitmapDeviceMake13(UdxFront* front, void* descriptor) {
    return MakeBitmapDevice(front, descriptor, kUdxBitmapMono);
}

UdxDevice* UdxBitmapDeviceMake19(UdxFront* front, void* descriptor) {
    return MakeBitmapDevice(front, descriptor, kUdxBitmapColour);
}

// The eight values are x and y pairs in the order window origin, window extent, viewport origin,
// viewport extent. UdxContextGetMapping fills them in the same order, so a saved mapping can be
// handed back unchanged.
int UdxContextSetMapping(CgiContext* context, const UdxMapping* mapping) {
    const int32_t* v = mapping->values;
    CgiSetWindowOrg(context, v[0], v[1], nullptr);
    CgiSetWindowExt(context, v[2], v[3], nullptr);
    CgiSetViewportOrg(context, v[4], v[5], nullptr);
    CgiSetViewportExt(context, v[6], v[7], nullptr);
    return 1;
}

int UdxContextGetMapping(const CgiContext* context, UdxMapping* mapping) {
    POINT org;
    SIZE ext;
    int32_t* v = mapping->values;
    CgiGetWindowOrg(context, &org);
    CgiGetWindowExt(context, &ext);
    // Stored before the viewport calls, which reuse org and ext.
    v[0] = org.x, v[1] = org.y, v[2] = ext.cx, v[3] = ext.cy;
    CgiGetViewportOrg(context, &org);
    CgiGetViewportExt(context, &ext);
    v[4] = org.x, v[5] = org.y, v[6] = ext.cx, v[7] = ext.cy;
    return 1;
}
