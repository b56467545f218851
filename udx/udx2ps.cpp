// The PostScript device (type 15): device operations turned into PostScript page content for a
// print job, written through the engine's output. Paths, fills and outlines go through the
// path writer, text through the text engine; clipping, mapping modes and halftone screens are
// written here. Images and pattern fills are the image writer's, the preflight filter is the
// preflight module's.
#include "udxps.h"
#include "udxdib.h"
#include "udxpath.h"

#include "cliparea.h"
#include "walctl.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes drawing operations into a print job as PostScript. A drawing call first copies its style
// into a scratch fill and outline, lets the overprint and spread steps adjust that copy, and then
// hands it to a writer. Text needs an order of calls: BeginTextGroup notes the state, SetTextStyle
// opens a text block and realises the font, DrawChar relies on both, and EndTextGroup closes them.
// Clips, mappings and screens are written as short operator sequences that a later call undoes.
// The device also takes over the job's callbacks while it lives and can put a preflight filter
// into the layer stack above it.
constexpr double kUnitsToPoints = 0.003937007874015748 * 0.072;
// The outline follows the fill in the scratch block, at an address that suits its doubles.
constexpr int kScratchOutline = (kFillRecordSize + 7) / 8 * 8;

// The job is borrowed, not owned. It must outlive the device, because the destructor still writes
// to it and gives it back its callbacks.
class UdxPostScriptDevice : public UdxDriver {
  public:
    UdxPostScriptDevice(UdxFront* front, PrintJob* job) : job_(job) {
        owner = front;
        // Both copies must be taken before InitCallbackSet resets the job's own set: saved_ is
        // what the destructor puts back, current_ is what the Play methods call.
        saved_ = job_->callbacks;
        current_ = job_->callbacks;
        InitCallbackSet(&job_->callbacks);
        void* address = nullptr;
        // One block holds both records. The outline's offset is the fill size rounded up to a
        // multiple of 8, so a size of 100 would give 104. If the allocation fails, fill_ stays
        // null and Valid() reports it.
        if (MemAllocLockChecked(&scratchHandle_, &address, kScratchOutline + sizeof(UdxOutline),
                                "psglue\\udx2ps.cpp", __LINE__)) {
            fill_ = static_cast<UdxFill*>(address);
            outline_ = reinterpret_cast<UdxOutline*>(static_cast<uint8_t*>(address) + kScratchOutline);
            FillInitDefault(fill_, nullptr);
            OutlineInitDefault(outline_, nullptr);
        }
        std::memset(&textStyle_, 0, sizeof textStyle_);
        TransfoIdentity(&textMatrix_);
        // This only notes that a filter is wanted; BeginPage creates it, once the layers above can
        // be found.
        preflightPending_ = (job_->options2 & (kPsOpt2PreflightSeparations | kPsOpt2PreflightFountains)) &&
                            PsDestination(job_) != 2;
    }

    ~UdxPostScriptDevice() override {
        delete retired_;
        // An open text block was given pointers into the scratch block, so it is closed before
        // that memory is freed.
        if (textStarted_) EndTextGroup();
        job_->callbacks = saved_;
        if (scratchHandle_) {
            MemUnlock(scratchHandle_);
            MemFree(scratchHandle_);
        }
    }

    bool Valid() const { return fill_ != nullptr; }

    UdxDevice* CloneOnto(UdxDevice* driver) override { return driver; }

    // Tests against the box around the clip, not its shape, so a rectangle in an empty corner of
    // the box still counts as visible. Edges are inclusive: with a clip from 0 to 100, a rectangle
    // starting at 100 is visible and one starting at 101 is not.
    int IsRectVisible(const WorldRect* rect) override {
        const int visible =
            !clipSet_ || (rect->left <= clipBounds_.right && rect->right >= clipBounds_.left &&
                          rect->bottom <= clipBounds_.top && rect->top >= clipBounds_.bottom);
        PreflightCheck();
        return visible;
    }

    // --- text ---------------------------------------------------------------------------------

    int BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix, const WorldRect* box) override {
        // An earlier group must have gone through EndTextGroup by now, since clearing the flag
        // neither closes its text block nor releases its font. The new block opens in
        // SetTextStyle.
        textStarted_ = false;
        textStyle_ = style ? *style : UdxStyle{};
        if (matrix)
            textMatrix_ = *matrix;
        else
            TransfoIdentity(&textMatrix_);
        textBox_ = box ? *box : WorldRect{0, 0, 0, 0};
        // Filled text keeps its outline: the text paint operators fill and stroke alike, so the
        // page shows both as the screen does.
        textFill_ = textStyle_.fill != nullptr;
        PreflightCheck();
        return kUdxOk;
    }

    // Takes effect at the next SetTextStyle whose own style has neither fill nor outline.
    int SetTextFillOutline(const UdxStyle* style) override {
        textStyle_ = style ? *style : UdxStyle{};
        return kUdxOk;
    }

    int SetTextStyle(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle) override {
        request_ = {font, size, fontStyle};
        angle_ = angle;
        // Each style gets a text block of its own. The old one is closed before CopyStyle
        // overwrites the fill and outline it was opened with.
        if (textStarted_) EndTextGroup();
        if (!Valid()) return kUdxFailed;
        // A style with neither fill nor outline counts as not given, and the group's style is used
        // instead.
        const UdxStyle& source = style && (style->fill || style->outline) ? *style : textStyle_;
        CopyStyle(source);
        PsMarkOverprint(job_, fill_, outline_);
        if (textFill_ && PsOutlineIsNone(source.outline))
            PsAutoSpread(job_, fill_, outline_, 1, FMScaleSize(size, &textMatrix_));
        if (!PsBeginText(job_, &textMatrix_, fill_, outline_, &textBox_)) return kUdxFailed;
        // Set before the font is realised, so that EndTextGroup still closes the block if that
        // fails; DrawChar then finds no handle and draws nothing.
        textStarted_ = true;
        handle_ = FMRealizeFont(nullptr, font, fontStyle, size, &textMatrix_, angle, realiseOption_);
        if (!handle_) return kUdxFailed;
        if (FMIsDeviceFont(handle_)) {
            // A device font is requested by an id derived from its face name. If the lookup fails,
            // the request keeps the font number it was given.
            FontInfo info{};
            if (FMGetFontInfo(font, &info)) request_.font = PsDeviceFontId(info.faceName);
        }
        PsSetFontDirty(job_);
        return kUdxOk;
    }

    // May be called at any time, as it does nothing without an open block; SetTextStyle and the
    // destructor rely on that. The block is closed before its font is released.
    int EndTextGroup() override {
        if (!textStarted_) return kUdxOk;
        PsEndText(job_);
        textStarted_ = false;
        if (handle_) FMReleaseFont(handle_);
        handle_ = 0;
        return kUdxOk;
    }

    int DrawChar(uint32_t character, const WorldPoint* position) override {
        // Text of size 0 has no extent: nothing is drawn, as on the other devices.
        if (!textStarted_ || !handle_ || request_.size == 0) return kUdxOk;
        PsDrawChar(job_, handle_, &request_, fill_, outline_, static_cast<uint16_t>(character), *position,
                   angle_);
        return kUdxOk;
    }

    int DrawChars(int count, const uint16_t* characters, const WorldPoint* positions) override {
        UdxFront* front = owner;
        // The count rises while the run is drawn and is then put back, so the run as a whole
        // leaves it unchanged. Starting at 7, three characters are drawn with it at 7, 8 and 9,
        // and it returns to 7.
        const int drawn = front ? front->drawnCount : 0;
        for (int i = 0; i < count; ++i) {
            DrawChar(characters[i], &positions[i]);
            if (front) ++front->drawnCount;
            if (PsDestination(job_) == 1) PsProgressStep(job_);
        }
        if (front) front->drawnCount = drawn;
        return kUdxOk;
    }

    // --- paths --------------------------------------------------------------------------------

    int PolyCurve(const UdxStyle* style, int count, const WorldPoint* points, const PathNodeType* types,
                  const WorldRect* bounds, WorldRect*) override {
        if (!Valid()) return kUdxNoMemory;
        CopyStyle(style ? *style : UdxStyle{});
        PsMarkOverprint(job_, fill_, outline_);
        PsAutoSpread(job_, fill_, outline_, 0, 0);
        // Tested after CopyStyle, so a pattern fill the engine cannot write has already become
        // kFillNone and does not raise the nesting.
        const bool pattern = fill_->kind == kFillColorBitmap || fill_->kind == kFillVector;
        PsJobState* state = job_->state;
        if (pattern && state) ++state->patternNesting;
        PsDrawPath(job_, count, points, types, fill_, outline_, 0, bounds, 0);
        if (pattern && state) --state->patternNesting;
        // The path's own level is already taken off, so this counts only paths drawn inside
        // another pattern: nesting that went 0, 1, 0 adds nothing, while 1, 2, 1 adds one.
        if (state && state->patternNesting > 0 && owner) ++owner->drawnCount;
        PreflightCheck();
        return kUdxOk;
    }

    int DrawImage(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                  const TransfoMatrix* placement, const WorldRect* bounds, UdxWord w1, UdxWord w2) override {
        if (!Valid()) return kUdxNoMemory;
        if (!image || !rect) return kUdxFailed;
        // What shows of the image: its rectangle cut to the bounds.
        WorldRect box;
        // An image wholly outside its bounds is a success with nothing to write.
        if (!ImageShownRect(rect, bounds, &box)) return kUdxOk;
        if (kind > 0 && kind <= kPsImageLastKind && kind != kPsImagePlaced && kind != kPsImagePlacedNamed &&
            ReachesFar(*rect)) {
            // An interpreter works an image's matrix in single precision: an image reaching far
            // past any page is written as the part of it near the page.
            WorldRect part;
            if (NamedImage* cut =
                    NearPart(static_cast<NamedImage*>(image), *rect, placement, bounds, &part)) {
                // The original corner is passed on as the bounds, because the placement works
                // about it; taking the corner of the cut part instead would move a turned or
                // scaled image.
                const WorldRect corner = bounds ? *bounds : *rect;
                const int done = DrawImage(style, cut, kind, &part, placement, &corner, w1, w2);
                // The cut image belongs to this call and is released once the nested call has
                // written it.
                NamedImageRelease(cut);
                return done;
            }
        }
        // Image space starts at the source rectangle's left-top corner; a rectangle given right to
        // left or bottom to top mirrors the image in place, as on every device; the placement
        // works about the bounds' left-bottom corner.
        WorldRect upright = *rect;
        RectOrder(&upright);
        WorldRect corner = bounds ? *bounds : *rect;
        RectOrder(&corner);
        TransfoMatrix matrix;
        TransfoIdentity(&matrix);
        // The steps are joined in the order they act on a point: to the rectangle's corner, then
        // the mirror, then the placement. Changing the order would mirror or turn the image about
        // the wrong point.
        TransfoTranslate(&matrix, upright.left, upright.top);
        const bool mirrorX = rect->right < rect->left, mirrorY = rect->top < rect->bottom;
        if (mirrorX || mirrorY) {
            TransfoMatrix mirror;
            TransfoIdentity(&mirror);
            TransfoSetLinear(&mirror, mirrorX ? -1 : 1, 0, 0, mirrorY ? -1 : 1);
            // Reflecting and then shifting by the sum of both edges keeps the image in its place:
            // between 100 and 300, x becomes 400 - x, so the two edges change places.
            TransfoTranslateReal(&mirror, mirrorX ? double(upright.left) + upright.right : 0,
                                 mirrorY ? double(upright.top) + upright.bottom : 0);
            TransfoConcat(&matrix, &mirror);
        }
        TransfoMatrix about;
        TransfoIdentity(&about);
        // Moves the corner to the origin, applies the placement there and moves it back, which
        // keeps the corner fixed under rotation and scaling.
        TransfoTranslateReal(&about, -double(corner.left), -double(corner.bottom));
        if (placement) TransfoConcat(&about, placement);
        TransfoTranslate(&about, corner.left, corner.bottom);
        TransfoConcat(&matrix, &about);
        // Sums of record values are taken in 64 bits and held to 32.
        auto held = [](int64_t v) {
            return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        };
        auto span = [](int32_t a, int32_t b) { return std::llabs(int64_t(a) - b); };
        WorldRect local;
        // The shown box relative to the upright left-top corner, with y running negative
        // downwards. For an image with its corner at 100, 900 and a box from 200, 800 to 400, 700,
        // this gives left 100, top -100, right 300 and bottom -200.
        local.left = held(int64_t(box.left) - upright.left);
        local.top = held(int64_t(box.top) - upright.top);
        local.right = held(local.left + span(box.right, box.left));
        local.bottom = held(local.top - span(box.top, box.bottom));
        // Sizes count both edges, and the height is negative to match the downward axis: a square
        // from 0 to 99 gives 100 and -100.
        const int sourceWidth = held(span(rect->right, rect->left) + 1);
        const int sourceHeight = held(-(span(rect->top, rect->bottom) + 1));
        CopyStyle(style ? *style : UdxStyle{});
        auto* named = static_cast<NamedImage*>(image);
        // A kind that none of the branches takes writes nothing and is reported as success.
        int done = 1;
        if (kind == kPsImageMono || kind == kPsImageMonoNamed) {
            PsMarkOverprint(job_, fill_, outline_);
            done = PsWriteMonoImage(job_, named, sourceWidth, sourceHeight, &local, &matrix, fill_, outline_);
        } else if (kind == kPsImagePlaced || kind == kPsImagePlacedNamed) {
            uint32_t reference = 0;
            char name[kNamedImageNameSize] = {};
            NamedImageGetReference(named, &reference, name, sizeof name);
            done = PsWritePlacedFile(job_, named, reference, sourceWidth, sourceHeight, &local, &matrix,
                                     fill_, outline_, name);
        } else if (kind > 0 && kind <= kPsImageLastKind) {
            done = PsWriteBitmap(job_, named, sourceWidth, sourceHeight, &local, &matrix, fill_, outline_);
        }
        PsJobState* state = job_->state;
        if (state && state->patternNesting > 0 && owner) ++owner->drawnCount;
        PreflightCheck();
        return done ? kUdxOk : kUdxFailed;
    }

    // World units from the origin within which images are written as they are: 264 inches,
    // some ten thousand points, far inside the range interpreters keep device coordinates in.
    static constexpr int64_t kNearLimit = int64_t{1} << 26;

    // Compares in 64 bits, since the magnitude of the smallest 32-bit value does not fit in 32
    // bits. A coordinate exactly at the limit is still near.
    static bool ReachesFar(const WorldRect& r) {
        for (int64_t v : {int64_t{r.left}, int64_t{r.top}, int64_t{r.right}, int64_t{r.bottom}})
            if (std::llabs(v) > kNearLimit) return true;
        return false;
    }

    // The image's pixels whose place (placed about the bounds' corner) can reach the square
    // within kNearLimit of the origin, as an image of their own, and their rectangle in `part`
    // (in the rectangle's orientation); null to write the image as it is (nothing to cut, or a
    // mask it would lose).
    static NamedImage* NearPart(NamedImage* image, const WorldRect& rect, const TransfoMatrix* placement,
                                const WorldRect* bounds, WorldRect* part) {
        MappedImage* mask = nullptr;
        MappedImage* full = NamedImageGetFullWithMask(image, &mask);
        RasterRect pixels{};
        // A mask would not follow the cut pixels, so a masked image is left whole, as is one whose
        // pixels or bounds cannot be had.
        if (!full || mask || !MappedImageGetBounds(full, &pixels)) return nullptr;
        const int64_t W = int64_t{pixels.right} - pixels.left + 1,
                      H = int64_t{pixels.top} - pixels.bottom + 1;
        WorldRect upright = rect, corner = bounds ? *bounds : rect;
        RectOrder(&upright);
        RectOrder(&corner);
        // The near square taken back through the placement: the box of its corners.
        TransfoMatrix about;
        // Must be the same transformation DrawImage builds around the placement; otherwise pixels
        // that land near the page could be cut away.
        TransfoIdentity(&about);
        TransfoTranslateReal(&about, -double(corner.left), -double(corner.bottom));
        if (placement) TransfoConcat(&about, placement);
        TransfoTranslate(&about, corner.left, corner.bottom);
        POINT square[4] = {{-kNearLimit, -kNearLimit},
                           {kNearLimit, -kNearLimit},
                           {kNearLimit, kNearLimit},
                           {-kNearLimit, kNearLimit}};
        // A placement without an inverse, such as one that flattens the image, gives no way to
        // tell which pixels are near.
        if (!TransfoApplyInverse(square, &about, 4)) return nullptr;
        WorldRect reach;
        // For a turned placement this box is larger than the square it encloses, so the cut keeps
        // too many pixels rather than too few.
        PathBounds(square, 4, &reach);
        // At least 1, because both lengths are divided by below and a rectangle may have no width
        // or height.
        const double rw = std::max(1.0, double(upright.right) - upright.left);
        const double rh = std::max(1.0, double(upright.top) - upright.bottom);
        const bool mirrorX = rect.right < rect.left, mirrorY = rect.top < rect.bottom;
        // Columns from the rectangle's left (its right when mirrored), rows from its bottom (its top).
        auto range = [](double from, double to, double side, int64_t count, int64_t* lo, int64_t* hi) {
            *lo = std::clamp<int64_t>(static_cast<int64_t>(std::floor(from / side * count)), 0, count);
            *hi = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(to / side * count)), 0, count);
            return *lo < *hi;
        };
        const double l = std::max(reach.left, upright.left), r = std::min(reach.right, upright.right);
        const double b = std::max(reach.bottom, upright.bottom), t = std::min(reach.top, upright.top);
        int64_t c0, c1, r0, r1;
        if (l > r || b > t) return nullptr;
        // Turns the near stretch into pixel indices, rounded outwards and counted from the side
        // where the image starts. With 1000 columns over a width of 200,000,000 from the origin,
        // the limit of 67,108,864 falls at column 335.54, so columns 0 up to 336 are kept.
        if (!range(mirrorX ? upright.right - r : l - upright.left,
                   mirrorX ? upright.right - l : r - upright.left, rw, W, &c0, &c1) ||
            !range(mirrorY ? upright.top - t : b - upright.bottom,
                   mirrorY ? upright.top - b : t - upright.bottom, rh, H, &r0, &r1))
            return nullptr;
        // This also ends DrawImage's nested call. Those 336 columns span 67,200,000 units, still
        // past the limit, but a second pass again asks for all 336 and so returns null.
        if (c1 - c0 == W && r1 - r0 == H) return nullptr;
        RasterImagePtr pixelsCut(
            MappedImageCreateTarget(full, static_cast<int>(c1 - c0), static_cast<int>(r1 - r0)));
        // Indices from range start at 0, while the raster's own bounds may start elsewhere, hence
        // the added left and bottom.
        if (!pixelsCut || !MappedImageDrawInto(
                              pixelsCut.get(), 0, 0, static_cast<int>(c1 - c0), static_cast<int>(r1 - r0),
                              full, static_cast<int>(c0 + pixels.left), static_cast<int>(r0 + pixels.bottom)))
            return nullptr;
        // The cut's edges in the rectangle's orientation: its first column and bottom row on the
        // sides the whole image's are on.
        auto at = [](double from, double sign, double side, int64_t count, int64_t k) {
            // The place of pixel edge k along the full side, so the cut lines up with where the
            // whole image would have put it: edge 336 of 1000 over 200,000,000 is 67,200,000.
            const double v = from + sign * side * double(k) / double(count);
            return static_cast<int32_t>(std::clamp(std::round(v), -2147483647.0, 2147483647.0));
        };
        const double x0 = mirrorX ? upright.right : upright.left, y0 = mirrorY ? upright.top : upright.bottom;
        const double sx = mirrorX ? -1 : 1, sy = mirrorY ? -1 : 1;
        *part = {at(x0, sx, rw, W, c0), at(y0, sy, rh, H, r1), at(x0, sx, rw, W, c1), at(y0, sy, rh, H, r0)};
        return NamedImageFromRasterImage(pixelsCut.get());
    }

    // --- clipping and mapping ------------------------------------------------------------------

    int SetClippingRegion(const ClipArea* region) override {
        std::vector<POINT> points;
        std::vector<PathNodeType> types;
        if (region->kind == kClipAreaPolygon) {
            points.assign(region->polygon.points, region->polygon.points + region->polygon.count);
            types.assign(region->polygon.types, region->polygon.types + region->polygon.count);
        } else if (region->kind == kClipAreaRect) {
            const auto& r = region->rect;
            // Five points, with the first repeated to close the shape. Their number must equal
            // kUdxSquareRectNodes, as PsWritePath takes one count for both points and types.
            points = {
                {r.left, r.top}, {r.left, r.bottom}, {r.right, r.bottom}, {r.right, r.top}, {r.left, r.top}};
            types.assign(kUdxSquareRectTypes, kUdxSquareRectTypes + kUdxSquareRectNodes);
        } else {
            // Another kind of region writes nothing, and a clip set earlier stays in force.
            return kUdxClipFailed;
        }
        // The opening and closing halves of the wrapper hang on this one flag, read once so that
        // they always match.
        const bool wrap = PsWrapMode(job_);
        if (wrap) PsPrintf(job_, "@sax [{");
        // PsPrintf turns the doubled percent sign into one, which makes the rest of the line a
        // PostScript comment. The @gs that follows is what the @gr in ClearClipping answers.
        PsPrintf(job_, "%%SetClippingRegion: %d points\r\n@rs\r\n@gs @np \r\n",
                 static_cast<int>(points.size()));
        PsWritePath(job_, static_cast<int>(points.size()), points.data(), types.data(), 0, 0, nullptr,
                    nullptr);
        // The even-odd rule decides what is inside, so a subpath within another one cuts a hole in
        // the clip.
        PsPrintf(job_, "eoclip @np\r\n@sv\r\n");
        if (wrap) PsPrintf(job_, "}] @eax");
        PsPrintf(job_, "\r\n\r\n");
        // All points count, curve control points included. The box can be larger than the clip,
        // which at worst makes IsRectVisible answer yes too often.
        GeoBoundingBox(points.data(), static_cast<int>(points.size()), &clipBounds_);
        clipSet_ = true;
        return kUdxOk;
    }

    int ClearClipping() override {
        // Without a clip there is no @gs to answer, and an extra @gr would restore some other
        // saved state.
        if (!clipSet_) return kUdxOk;
        const bool wrap = PsWrapMode(job_);
        if (wrap) PsPrintf(job_, "@sax [{");
        PsPrintf(job_, "%%ClearClipping\r\n@rs\r\n@gr\r\n@sv");
        if (wrap) PsPrintf(job_, "}] @eax");
        PsPrintf(job_, "\r\n\r\n");
        clipSet_ = false;
        return kUdxOk;
    }

    int PushMappingMode(const WorldRect* picture, const WorldRect* target) override {
        const double pictureWidth = double(picture->right) - picture->left;
        const double pictureHeight = double(picture->top) - picture->bottom;
        // A scale stays at 1 when either rectangle has no extent on that axis, which avoids a
        // division by zero. A picture 2000 wide on a target 1000 wide gives 0.5.
        double sx = 1.0, sy = 1.0;
        if (target->left != target->right && pictureWidth != 0)
            sx = (double(target->right) - target->left) / pictureWidth;
        if (target->top != target->bottom && pictureHeight != 0)
            sy = (double(target->top) - target->bottom) / pictureHeight;
        // The target's corner measured from the job's reference point, in points: 254,000 units
        // come to 72.
        const double dx = (double(target->left) - job_->mapRefX) * kUnitsToPoints;
        const double dy = (double(target->bottom) - job_->mapRefY) * kUnitsToPoints;
        const bool wrap = PsWrapMode(job_);
        if (wrap) PsPrintf(job_, "@sax [{");
        PsPrintf(job_, "%%PushMappingMode\r\n@rs\r\n@gs\r\n");
        PsPrintf(job_, "%f %f Tl\r\n", -dx, -dy);
        // The order of these lines matters, because in PostScript a scale also applies to the
        // distances written after it.
        PsPrintf(job_, "%f %f scale\r\n", sx, sy);
        PsPrintf(job_, "%f %f Tl\r\n", dx, dy);
        PsPrintf(job_, "%f %f Tl\r\n", (double(target->left) - picture->left) * kUnitsToPoints,
                 (double(target->bottom) - picture->bottom) * kUnitsToPoints);
        PsPrintf(job_, "@sm\r\n@sv\r\n");
        if (wrap) PsPrintf(job_, "}] @eax");
        PsPrintf(job_, "\r\n");
        return kUdxOk;
    }

    // No flag guards this @gr as one does in ClearClipping, so each call must follow a
    // PushMappingMode of its own.
    int PopMappingMode() override {
        const bool wrap = PsWrapMode(job_);
        if (wrap) PsPrintf(job_, "@sax [{");
        PsPrintf(job_, "%%PopMappingMode\r\n@rs\r\n@gr @sm\r\n@sv\r\n");
        if (wrap) PsPrintf(job_, "}] @eax");
        PsPrintf(job_, "\r\n");
        return kUdxOk;
    }

    // --- screens, lines, callbacks ----------------------------------------------------------------

    int SetHalftoneScreen(const HalftoneScreen* record) override {
        PsScreen screen;
        PsScreenFromRecord(record, &screen);
        // A screen out of range is passed over without an error, and halftone_ keeps its value, so
        // no restore is written for it later.
        if (screen.angle < -360 || screen.angle > 360 || screen.frequency < 0 || screen.frequency > 1000)
            return kUdxOk;
        // Keeps the present screen values under the $s_ names before the new screen is written;
        // ClearHalftoneScreen puts them back from there.
        PsPrintf(
            job_,
            "%%SetHalftoneScreen\r\n@rs\r\n/$s_dsp $dsp def\r\n/$s_dsa $dsa def\r\n/$s_dsf $dsf def\r\n");
        PsWriteScreen(job_, &screen, 'D');
        PsPrintf(job_, "@sv\r\n");
        halftone_ = true;
        return kUdxOk;
    }

    int ClearHalftoneScreen() override {
        if (!halftone_) return kUdxOk;
        PsPrintf(job_, "%%ClearHalftoneScreen\r\n@rs\r\n$s_dsf $s_dsa $s_dsp @D\r\n@sv\r\n");
        halftone_ = false;
        return kUdxOk;
    }

    int WriteLine(UdxWord w1, UdxWord) override {
        // The text comes from the picture: written as data, a doubled percent sign as one.
        const char* text = reinterpret_cast<const char*>(w1);
        // A null text still ends the line. Otherwise "50%% off" is written as "50% off", and three
        // percent signs in a row become two.
        if (text) {
            std::string line;
            for (const char* p = text; *p; ++p) {
                line += *p;
                if (p[0] == '%' && p[1] == '%') ++p;
            }
            // Sent as data and not as a format string, so a percent sign left in the text is not
            // read as a conversion.
            PsWriteData(job_, line.data(), line.size());
        }
        PsPrintf(job_, "\r\n");
        return kUdxOk;
    }

    int QueryCapability(int code, const void* argument) override {
        switch (code) {
        case kCapComplexFills:
        case kCapFill:
        case kCapTextMatrix:
        case kCapOutlinedText:
        case kCapTextComplexFill:
        case kCapReserved10:
        case kCapComplexSet:
        case kCapMappingMode:
        case kCapOutline:
            return 1;
        case kCapImageColour:
            // The argument points to a number here; a null pointer or a zero is answered with no.
            return argument && *static_cast<const int32_t*>(argument) ? 1 : 0;
        default:
            return 0;
        }
    }

    int BeginPage() override {
        if (!preflightPending_) {
            PreflightCheck();
            return kUdxOk;
        }
        // Cleared before the search for a layer, so the filter is tried for once and not on later
        // pages, even if there is no layer above.
        preflightPending_ = false;
        UdxDevice* above = FindLayerAbove();
        if (!above) return kUdxOk;
        // When separating, the finest screen of the ink list counts, otherwise the job's own; a 0
        // from either falls back to the default for the resolution.
        int frequency = PsSeparating(job_) ? PsInkListMaxFrequency(job_) : job_->screenFrequency;
        if (frequency == 0) frequency = PsDefaultScreenFrequency(job_->resolution);
        preflight_ = new UdxPreflightFilter(job_, frequency);
        // The layer above inserts the filter, and PreflightCheck takes it out again the same way.
        // The pointer kept here is how it is found.
        above->PushLayer(preflight_);
        return kUdxOk;
    }
    int GetCurveTextThreshold() override { return INT_MAX; }
    int SetColorTransform(ColorFilterList*) override { return kUdxOk; }
    int GetDeviceType() override { return kUdxPostScript; }

    // Either pointer may be null, so a call can read, replace or do both. Only current_ changes;
    // the set the destructor restores does not.
    int ExchangeCallbacks(const UdxCallbackSet* set, UdxCallbackSet* old) override {
        if (old) *old = current_;
        if (set) current_ = *set;
        return 1;
    }

    int PlayContainer(int index) override {
        return current_.container ? current_.container(this, index, current_.userData) : 0;
    }

    int PlayLens(int index) override {
        return current_.lens ? current_.lens(this, index, current_.userData) : 0;
    }

    int PlayPatternNested(void*, int index) override {
        if (!current_.pattern) return 0;
        // The nested device resets the callbacks of the job it is given, so it gets a copy that
        // carries the current set, and the real job's set stays as it is.
        PrintJob copy = *job_;
        copy.callbacks = current_;
        UdxFront* nested = UdxCreateDevice(kUdxPostScript, &copy);
        if (!nested) return 0;
        if (owner) owner->AdoptNestedDevice(nested);
        const int result = current_.pattern(nested, index, current_.userData);
        // Destroyed before the abort flag is read, so that an abort raised while the nested device
        // closes its text still reaches the real job.
        UdxDestroyDevice(nested);
        job_->aborted = copy.aborted;
        return result;
    }

  private:
    // The style's fill and outline into the scratch block; a fill the engine cannot write is
    // left out there, so that every writer sees the shape without it.
    void CopyStyle(const UdxStyle& style) {
        // Overwrites whatever the block held, so this comes first in a drawing call. Overprint and
        // spread then change the copy and leave the caller's style alone.
        FillInitDefault(fill_, style.fill);
        OutlineInitDefault(outline_, style.outline);
        if (!PsFillWritable(job_, fill_)) fill_->kind = kFillNone;
    }

    // Once the user asked not to be warned again, the filter leaves the stack; it is deleted
    // later, since the object it passed down may still be on its way back through it.
    void PreflightCheck() {
        if (!preflight_ || !(job_->options2 & kPsOpt2RemovePreflight)) return;
        UdxDevice* above = preflight_->FindLayerAbove();
        // With no layer above, the filter is kept and the next check tries again.
        if (!above) return;
        above->PopLayer();
        delete retired_;
        // The filter moves here instead of being deleted, and the destructor frees it.
        retired_ = preflight_;
        preflight_ = nullptr;
    }

    PrintJob* job_;
    bool preflightPending_ = false;
    UdxPreflightFilter* preflight_ = nullptr;
    UdxPreflightFilter* retired_ = nullptr;
    UdxCallbackSet saved_{};
    UdxCallbackSet current_{};
    MemHandle scratchHandle_ = 0;
    UdxFill* fill_ = nullptr;
    UdxOutline* outline_ = nullptr;
    bool clipSet_ = false;
    // Holds a meaningful box only while clipSet_ is true.
    WorldRect clipBounds_{};
    bool textFill_ = false;
    bool textStarted_ = false;
    UdxStyle textStyle_;
    TransfoMatrix textMatrix_;
    WorldRect textBox_{};
    PsFontRequest request_{};
    int32_t angle_ = 0;
    FontHandle handle_ = 0;
    int realiseOption_ = 0;
    bool halftone_ = false;
};

} // namespace

UdxDevice* UdxPostScriptDeviceMake(UdxFront* front, void* descriptor) {
    auto* job = static_cast<PrintJob*>(descriptor);
    // A job without state is refused before anything about it is changed.
    if (!job || !job->state) return nullptr;
    auto* device = new UdxPostScriptDevice(front, job);
    if (!device->Valid()) {
        // The destructor also puts the job's callbacks back, so a failed creation leaves them as
        // they were.
        delete device;
        return nullptr;
    }
    return device;
}
