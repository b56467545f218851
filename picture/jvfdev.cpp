// Device type 10: a thin driver over the metafile generator. Paths, shapes, solid primitives and
// images go to the generator; text becomes characters, runs, boxed or positioned runs, or glyph
// outlines, as the client's options allow; vector-pattern fills are played into a nested
// device that shares the generator.
#include "jvf.h"

#include "mapimage.h"
#include "namedimg.h"
#include "polyclip.h"
#include "udxgdi.h"
#include "udxpath.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Translates driver calls into operations on one JvfContext. Drawing calls first check open_, then
// the option words where a choice exists, and turn the generator's 1 or -1 into kUdxOk or
// kUdxGeneratorFailed, leaving the client's code in the caller's status word. Text relies on
// order: BeginTextGroup stores matrix, fill and outline, SetTextStyle stores font and size, and
// DrawChars combines them. A pattern fill is played before its shape, through a second device that
// finds its parent in g_current. JvfRegisterDevice has to run before devices of this type can be
// made.
class UdxJvfDevice;

// The device whose nested device is being made: a descriptor-less type-10 device copies it.
UdxJvfDevice* g_current = nullptr;

// Relative above a scale of 1, absolute below it: scales of 2 and 2.000001 count as equal, because
// the allowed difference there is 0.000002.
constexpr double kScaleEpsilon = 1e-6;

// Two kinds of object share this class. The one made from a descriptor owns the generator and the
// clipping precision; a nested one borrows the generator and must be gone before its parent is.
class UdxJvfDevice : public UdxDriver {
  public:
    explicit UdxJvfDevice(const UdxJvfDesc* desc) : owner_(true) {
        // Kept as a pointer, not a copy, so the caller's record has to outlive the device. In weld
        // mode JvfCreate clears words in that same record, and Word() then sees the cleared
        // values.
        options_ = desc->options;
        bounds_ = desc->bounds;
        status_ = desc->status;
        callbacks_ = desc->callbacks;
        fountainSteps_ = desc->fountainSteps;
        if (status_) *status_ = 0;
        // Must come before JvfCreate, since a client is installed only for generators made
        // afterwards. A null table selects the text writer, and only then is the descriptor's
        // output passed on.
        JvfSetClient(desc->client ? desc->clientContext : nullptr, desc->client);
        generator_ = JvfCreate(desc->client ? nullptr : desc->output, options_);
        // A generator that could not be made or begun leaves the device alive but closed; its
        // drawing calls then answer kUdxGeneratorClosed.
        open_ = generator_ && JvfBegin(generator_, bounds_) > 0;
        // Changes a setting outside this object; the destructor of the owning device puts the
        // returned value back.
        savedPrecision_ = ClipSetPrecision(0);
    }

    // A nested device: the same generator, client and status word.
    explicit UdxJvfDevice(const UdxJvfDevice* parent) : owner_(false) {
        options_ = parent->options_;
        bounds_ = parent->bounds_;
        status_ = parent->status_;
        callbacks_ = parent->callbacks_;
        fountainSteps_ = parent->fountainSteps_;
        generator_ = parent->generator_;
        // Nested devices are made only from PatternCheck, whose callers have already found the
        // parent open. Text state is not taken over and starts at the member defaults.
        open_ = true;
    }

    ~UdxJvfDevice() override {
        if (!owner_) return;
        if (generator_) {
            // JvfEnd is only for a generator whose JvfBegin succeeded, while JvfDestroy is due for
            // one that was merely created.
            if (open_) JvfEnd(generator_);
            JvfDestroy(generator_);
        }
        ClipSetPrecision(savedPrecision_);
    }

    UdxDevice* CloneOnto(UdxDevice* driver) override { return driver; }
    int GetDeviceType() override { return kUdxMetafile; }
    int DriverPrivate4(UdxWord) override { return 8; }
    // Nothing is culled here, so shapes outside a page or view still reach the client.
    int IsRectVisible(const WorldRect*) override { return 1; }
    int WantsPagePrepass() override { return 0; }

    // These events have no counterpart in the generator. They succeed without output, but still
    // report a device that did not open.
    int BeginTextObject(void*) override { return Done(); }
    int EndTextObject() override { return Done(); }
    int BeginPage() override { return Done(); }
    int EndPage() override { return Done(); }
    int BeginLayer(void*) override { return Done(); }
    int EndLayer() override { return Done(); }
    int Comment(const char*, int) override { return Done(); }
    int SetThumbnail(const void*, int) override { return Done(); }

    int BeginGroup() override { return open_ ? Result(JvfBeginGroup(generator_)) : kUdxGeneratorClosed; }
    int EndGroup() override { return open_ ? Result(JvfEndGroup(generator_)) : kUdxGeneratorClosed; }

    int BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix, const WorldRect* box) override {
        if (!open_) return kUdxGeneratorClosed;
        // A null box becomes all zeros, which the generator's own textBox field also takes to mean
        // no box.
        textBox_ = box ? *box : WorldRect{};
        if (matrix)
            textMatrix_ = *matrix;
        else
            TransfoIdentity(&textMatrix_);
        // The style is copied because DrawChars needs it after this call has returned. The two
        // flags record which of the copies are valid; a missing part must reach the generator as
        // null, not as a stale copy.
        hasTextFill_ = style && style->fill;
        hasTextOutline_ = style && style->outline;
        if (hasTextFill_) FillCopy(&textFill_, style->fill);
        if (hasTextOutline_) textOutline_ = *style->outline;
        return Result(JvfBeginTextGroup(generator_, &textBox_));
    }

    int EndTextGroup() override {
        if (!open_) return kUdxGeneratorClosed;
        // The matrix and box are left alone, as the next BeginTextGroup sets both. Clearing the
        // style flags keeps this group's fill and outline out of later text.
        font_ = 0, fontStyle_ = 0, size_ = 0, angle_ = 0;
        hasTextFill_ = hasTextOutline_ = false;
        return Result(JvfEndTextGroup(generator_));
    }

    int SetTextStyle(const UdxStyle*, int font, uint32_t fontStyle, int size, int angle) override {
        if (!open_) return kUdxGeneratorClosed;
        // The style argument is not used: characters are painted with the fill and outline of the
        // enclosing text group.
        font_ = font, fontStyle_ = fontStyle, size_ = size, angle_ = angle;
        return kUdxOk;
    }

    int DrawChar(uint32_t character, const WorldPoint* position) override {
        // Only the low 16 bits of the character are kept, the width that DrawChars works with.
        const uint16_t code = static_cast<uint16_t>(character);
        return DrawChars(1, &code, position);
    }

    int DrawChars(int count, const uint16_t* characters, const WorldPoint* positions) override;

    int PolyCurve(const UdxStyle* style, int count, const WorldPoint* points, const PathNodeType* types,
                  const WorldRect*, WorldRect*) override {
        if (!open_) return kUdxGeneratorClosed;
        if (count == 0) return kUdxOk;
        const UdxFill* fill = style ? style->fill : nullptr;
        const UdxOutline* outline = style ? style->outline : nullptr;
        // The pattern has to be played before the path that it fills. The two rectangle arguments
        // are not used, so a caller gets no extent back from this call.
        if (PatternCheck(fill) != kUdxOk) return Fail();
        return Result(JvfDrawPath(generator_, count, points, types, fill, outline));
    }

    int Rectangle(const UdxStyle* style, int cx, int cy, int width, int height, int radius, int angle,
                  const WorldRect* bounds, WorldRect* extent) override {
        if (!open_) return kUdxGeneratorClosed;
        // This branch comes before PatternCheck on purpose of order: PolyCurve makes that check
        // itself, so an outline drawn back through this device plays its pattern once, not twice.
        if (!Word(kJvfShapes))
            return UdxRectangleAsPolyCurve(this, style, cx, cy, width, height, radius, angle, bounds, extent);
        if (PatternCheck(style ? style->fill : nullptr) != kUdxOk) return Fail();
        const int32_t shape[6] = {cx, cy, width, height, radius, angle};
        return Result(generator_->ops->rectangle(generator_, shape, style ? style->fill : nullptr,
                                                 style ? style->outline : nullptr));
    }

    int Ellipse(const UdxStyle* style, int cx, int cy, int width, int height, int start, int end, int pie,
                int angle, const WorldRect* bounds, WorldRect* extent) override {
        if (!open_) return kUdxGeneratorClosed;
        if (!Word(kJvfShapes))
            return UdxEllipseAsPolyCurve(this, style, cx, cy, width, height, start, end, pie, angle, bounds,
                                         extent);
        if (PatternCheck(style ? style->fill : nullptr) != kUdxOk) return Fail();
        // The order of these values is the layout that the ellipse operation reads; it matches the
        // parameters of the client's ellipse callback after the context.
        const int32_t shape[8] = {cx, cy, width, height, start, end, pie, angle};
        return Result(generator_->ops->ellipse(generator_, shape, style ? style->fill : nullptr,
                                               style ? style->outline : nullptr));
    }

    int FillPolygonSolid(const WorldPoint* points, int count, const ColorRecord* colour) override {
        const std::vector<PathNodeType> types = PolygonTypes(count, true);
        return FillPathSolid(points, types.data(), count, colour);
    }

    int FillPathSolid(const WorldPoint* points, const PathNodeType* types, int count,
                      const ColorRecord* colour) override {
        if (!open_) return kUdxGeneratorClosed;
        UdxFill fill{};
        fill.kind = kFillUniform;
        fill.uniform.colour = *colour;
        // The outline is passed as explicitly absent. No PatternCheck is needed, since the fill
        // built here is always uniform. The colour is dereferenced and must not be null.
        UdxOutline none{};
        none.flags = kOutlineNone;
        return Result(JvfDrawPath(generator_, count, points, types, &fill, &none));
    }

    // An open polyline stays open: only filled polygons are closed.
    int PolylineSolid(const WorldPoint* points, int count, const ColorRecord* colour) override {
        const std::vector<PathNodeType> types = PolygonTypes(count, false);
        return StrokePathSolid(points, types.data(), count, colour);
    }

    int StrokePathSolid(const WorldPoint* points, const PathNodeType* types, int count,
                        const ColorRecord* colour) override {
        if (!open_) return kUdxGeneratorClosed;
        UdxOutline pen{};
        pen.flags = kOutlineSolid;
        pen.width = 3;
        // An aspect of 100 with a nib angle of 0 is what OutlineCheck treats as an ordinary pen
        // that needs no kJvfNibPens.
        pen.aspect = 100;
        pen.colour = *colour;
        return Result(JvfDrawPath(generator_, count, points, types, nullptr, &pen));
    }

    int DrawImage(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                  const TransfoMatrix* placement, const WorldRect* bounds, UdxWord word1,
                  UdxWord word2) override;

    int QueryCapability(int code, const void* argument) override;

    // A descriptor that leaves the step count at 0 gets 30.
    int GetFountainSteps() override { return fountainSteps_ ? fountainSteps_ : 30; }
    // World and device coordinates are the same here, so both conversions are plain copies.
    // memmove allows the arrays to overlap, and converting in place does nothing.
    void WorldToDevice(int count, const WorldPoint* in, DevicePoint* out) override {
        if (count > 0 && in != out) std::memmove(out, in, sizeof(POINT) * static_cast<size_t>(count));
    }
    void DeviceToWorld(int count, const DevicePoint* in, WorldPoint* out) override {
        if (count > 0 && in != out) std::memmove(out, in, sizeof(POINT) * static_cast<size_t>(count));
    }

    int ExchangeCallbacks(const UdxCallbackSet* set, UdxCallbackSet* old) override {
        // The old set is saved before the new one is taken. Either pointer may be null: a null
        // `set` only reads the current callbacks.
        if (old) *old = callbacks_;
        if (set) callbacks_ = *set;
        return 1;
    }

    int PlayContainer(int index) override { return Play(callbacks_.container, index); }
    int PlayLens(int index) override { return Play(callbacks_.lens, index); }

  private:
    // Reads the caller's record at the time of the call, so a change to an option takes effect at
    // once.
    int Word(int word) const { return options_->words[word]; }
    bool AnyWord(std::initializer_list<int> words) const {
        for (int w : words)
            if (Word(w)) return true;
        return false;
    }

    int Done() const { return open_ ? kUdxOk : kUdxGeneratorClosed; }
    int Fail() {
        // JvfLastError gives the result of the last client callback, so a failure that arose
        // elsewhere can store 0 here. The return value, not the status word, tells whether the
        // call failed.
        if (status_) *status_ = JvfLastError();
        return kUdxGeneratorFailed;
    }
    int Result(int generator) { return generator > 0 ? kUdxOk : Fail(); }

    int Play(UdxProcedureCallback callback, int index) {
        if (!callback) return 0;
        // While the callback draws, FillCheck refuses fountain fills and OutlineCheck refuses
        // outlines other than thin solid ones. The generator gets the same flag. Without a
        // callback the result is 0.
        generator_->playing = playing_ = 1;
        const int result = callback(this, index, callbacks_.userData);
        generator_->playing = playing_ = 0;
        return result;
    }

    static std::vector<PathNodeType> PolygonTypes(int count, bool closed) {
        // At least one element is made, so front() is valid even for a count of 0. Four points
        // closed give close, line, line, line with close; left open they give start, line, line,
        // line.
        std::vector<PathNodeType> types(static_cast<size_t>(std::max(count, 1)), kNodeLine);
        types.front() = closed ? kNodeClose : kNodeStart;
        if (closed && count > 1) types.back() = kNodeLine | kNodeClose;
        return types;
    }

    int PatternCheck(const UdxFill* fill);
    int FillCheck(const UdxFill* fill) const;
    int OutlineCheck(const UdxOutline* outline);
    int DrawTextRuns(FontHandle font, const uint16_t* characters, int count, const WorldPoint* positions,
                     int mode, double scale, int32_t rotation);
    int DrawTextCurves(FontHandle font, const uint16_t* characters, int count, const WorldPoint* positions);

    const bool owner_;
    JvfOptions* options_ = nullptr;
    const int32_t* bounds_ = nullptr;
    uint16_t* status_ = nullptr;
    UdxCallbackSet callbacks_{};
    int32_t fountainSteps_ = 0;
    JvfContext* generator_ = nullptr;
    // Set once in the constructor. It guards the use of generator_, which may be null while this
    // is false.
    bool open_ = false;
    int playing_ = 0;
    int savedPrecision_ = 1;

    WorldRect textBox_{};
    TransfoMatrix textMatrix_{1, 0, 0, 0, 1, 0};
    UdxFill textFill_{};
    UdxOutline textOutline_{};
    bool hasTextFill_ = false;
    bool hasTextOutline_ = false;
    int font_ = 0;
    uint32_t fontStyle_ = 0;
    int size_ = 0;
    int angle_ = 0;
};

// --- capabilities --------------------------------------------------------------------------------

int UdxJvfDevice::FillCheck(const UdxFill* fill) const {
    // No fill at all is something that any client can take.
    if (!fill) return 1;
    // A welding generator draws an outline in place of the fill, so the kind does not matter
    // unless hatching is on. The mask keeps the hatch mode and drops the spacing: 0x00640002 is
    // mode 2 with a spacing of 100. With hatching on, only no fill and uniform fills pass below,
    // because JvfCreate has cleared words 6 to 8.
    if (Word(kJvfWeldMode) && !(Word(kJvfHatch) & 0xFFFF)) return 1;
    switch (fill->kind) {
    case kFillNone:
    case kFillUniform:
        return 1;
    case kFillFountain:
        return Word(kJvfFountainFills) && !playing_ ? 1 : 0;
    case kFillMonoBitmap1:
    case kFillMonoBitmap2:
        return Word(kJvfBitmapFills) ? 1 : 0;
    case kFillColorBitmap:
    case kFillVector:
    case kFillTexture:
        return Word(kJvfPatternFills) ? 1 : 0;
    default:
        return 0;
    }
}

int UdxJvfDevice::OutlineCheck(const UdxOutline* outline) {
    if (!outline || Word(kJvfWeldMode) || (outline->flags & kOutlineNone)) return 1;
    if ((outline->aspect != 100 || outline->nibAngle) && !Word(kJvfNibPens)) return 0;
    if (outline->startArrow || outline->endArrow) return 0;
    // A solid outline below the threshold passes even while a container or lens is played. Wider
    // ones pass only when they are not dashed and nothing is being played.
    if (outline->width < GetCurveTextThreshold() && (outline->flags & kOutlineSolid)) return 1;
    return !(outline->flags & kOutlineDashed) && !playing_ ? 1 : 0;
}

int UdxJvfDevice::QueryCapability(int code, const void* argument) {
    if (!open_) return 0;
    switch (code) {
    case kCapFill:
        // The type behind `argument` depends on the code: a fill here, an outline for kCapOutline.
        // Null is accepted for both and counts as supported.
        return FillCheck(static_cast<const UdxFill*>(argument));
    case kCapTextMatrix:
    case kCapOutlinedText:
        // Words 20 to 22 are the three kinds of text box. kJvfRotatedRuns is left out because it
        // only widens the use of other text modes and enables none by itself.
        return AnyWord({kJvfTextChars, kJvfTextRuns, 20, 21, 22, kJvfPositionedText}) ? 1 : 0;
    case kCapReserved10:
        return AnyWord({kJvfImages1, kJvfImages8, kJvfImages24}) ? 1 : 0;
    case kCapComplexSet:
        return Word(kJvfPatternFills) || Word(kJvfWeldMode) ? 1 : 0;
    case kCapSolidPath:
        return 1;
    case kCapOutline:
        return OutlineCheck(static_cast<const UdxOutline*>(argument));
    case kCapImageColour:
        return Word(kJvfImages8) ? 1 : 0;
    default:
        return 0;
    }
}

// --- pattern fills -------------------------------------------------------------------------------

int UdxJvfDevice::PatternCheck(const UdxFill* fill) {
    // The range test depends on the order of the fill kinds: the pattern kinds have to stay
    // between kFillColorBitmap and kFillTexture. Weld mode needs no pattern, since it replaces
    // fills by outlines.
    if (!fill || fill->kind < kFillColorBitmap || fill->kind > kFillTexture || Word(kJvfWeldMode))
        return kUdxOk;
    if (JvfBeginVectorFill(generator_, fill) <= 0) return kUdxGeneratorFailed;
    // With no descriptor to pass, MakeJvfDevice finds the parent through this pointer. It is
    // cleared straight after the call, so a device requested without a descriptor at another time
    // is refused.
    g_current = this;
    UdxFront* nested = UdxCreateDevice(kUdxMetafile, nullptr);
    g_current = nullptr;
    if (!nested) return kUdxGeneratorFailed;
    // `owner` is not the owner_ flag of this class; it is the object that is told about the nested
    // device before anything is drawn on it.
    if (owner) owner->AdoptNestedDevice(nested);
    const int played =
        callbacks_.pattern ? callbacks_.pattern(nested, fill->pattern.pattern, callbacks_.userData) : 0;
    // Destroyed before the result is looked at, so a failed pattern leaves no device behind. The
    // generator survives, because a nested device does not own it.
    UdxDestroyDevice(nested);
    // A missing pattern callback counts as a failure, since `played` is then 0.
    if (!played || JvfEndVectorFill(generator_) <= 0) return kUdxGeneratorFailed;
    return kUdxOk;
}

// --- images --------------------------------------------------------------------------------------

// The depth a named image of kinds 3-5 goes at: 0 none.
int TargetDepth(int depth, bool one, bool eight, bool twentyFour) {
    // Returns the first depth in the list whose option is set. For a 24-bit image and a client
    // with only 1 and 8 bits, the list 24, 8, 1 gives 8.
    auto first = [&](std::initializer_list<std::pair<bool, int>> order) {
        for (const auto& [set, bits] : order)
            if (set) return bits;
        return 0;
    };
    switch (depth) {
    case 4:
        return first({{eight, 8}, {twentyFour, 24}, {one, 1}});
    case 8:
        return first({{eight, 8}, {twentyFour, 24}, {one, 1}});
    case 24:
        return first({{twentyFour, 24}, {eight, 8}, {one, 1}});
    case 32:
        return first({{twentyFour, 24}, {eight, 8}, {one, 1}});
    default:
        // Images of other depths go out as 1 bit or not at all; they are never raised to a deeper
        // format.
        return first({{one, 1}});
    }
}

int UdxJvfDevice::DrawImage(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                            const TransfoMatrix* placement, const WorldRect*, UdxWord, UdxWord) {
    if (!open_) return kUdxGeneratorClosed;
    // An unknown kind or a missing image or rectangle is skipped as a success, so the rest of the
    // drawing goes on.
    if (kind > 5 || kind < 0 || !image || !rect) return kUdxOk;
    POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    // Only two opposite corners are transformed. A placement that mirrors the image therefore
    // shows up as left and right, or top and bottom, in reverse order.
    if (placement) TransfoApply(corners, placement, 2);
    const WorldRect placed{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    UdxFill pen{};
    if (style && style->outline && !(style->outline->flags & kOutlineNone)) {
        pen.kind = kFillUniform;
        pen.uniform.colour = style->outline->colour;
    }
    const bool one = Word(kJvfImages1), eight = Word(kJvfImages8), twentyFour = Word(kJvfImages24);
    int bits = 0;
    if (kind <= 2) {
        // Kinds up to 2 are not treated as NamedImage, so no depth is read from them; the lowest
        // depth that the client accepts is chosen.
        bits = one ? 1 : eight ? 8 : twentyFour ? 24 : 0;
    } else {
        MappedImage* full = NamedImageGetFull(static_cast<NamedImage*>(image));
        if (!full) return kUdxOk;
        bits = TargetDepth(MappedImageGetBitCount(full), one, eight, twentyFour);
    }
    // A client that takes no suitable depth gets no image, and this is not reported as an error.
    if (!bits) return kUdxOk;
    const UdxFill* fill = style ? style->fill : nullptr;
    // Only 1-bit images use the style: the fill and the outline colour, wrapped as a uniform fill,
    // go along with them. At other depths both are ignored.
    if (bits == 1) return Result(generator_->ops->imageInColor(generator_, image, &placed, fill, &pen));
    return Result(generator_->ops->image(generator_, image, &placed, bits));
}

// --- text ----------------------------------------------------------------------------------------

enum TextMode { kModeCurves, kModeChars, kModeRuns, kModeBoxes, kModePositioned };

int UdxJvfDevice::DrawTextCurves(FontHandle font, const uint16_t* characters, int count,
                                 const WorldPoint* positions) {
    const UdxStyle style{hasTextFill_ ? &textFill_ : nullptr, hasTextOutline_ ? &textOutline_ : nullptr,
                         nullptr, nullptr, nullptr};
    for (int i = 0; i < count; ++i) {
        PlacedGlyph glyph{};
        // The position goes in untransformed together with the text matrix. A character that
        // yields no glyph is skipped and the rest are still drawn.
        if (!TextGetPlacedGlyph(font, characters[i], angle_, &textMatrix_, positions[i], &glyph)) continue;
        const int result = PolyCurve(&style, glyph.count, glyph.points, glyph.types, nullptr, nullptr);
        // Freed before the result is tested, so an early return does not leak the outline.
        TextFreeGlyph(&glyph);
        if (result != kUdxOk) return result;
    }
    return kUdxOk;
}

int UdxJvfDevice::DrawTextRuns(FontHandle font, const uint16_t* characters, int count,
                               const WorldPoint* positions, int mode, double scale, int32_t rotation) {
    const UdxFill* fill = hasTextFill_ ? &textFill_ : nullptr;
    const UdxOutline* outline = hasTextOutline_ ? &textOutline_ : nullptr;
    // Truncated to a whole number: a size of 241 at a scale of 1.5 becomes 361.
    const int32_t size = static_cast<int32_t>(size_ * scale);
    const int32_t angle = angle_ + rotation;
    // The matrix is applied to a copy. The untransformed positions are still needed below to find
    // the baselines and build the boxes.
    std::vector<POINT> mapped(positions, positions + count);
    TransfoApply(mapped.data(), &textMatrix_, count);
    std::vector<FontCharMetrics> metrics(static_cast<size_t>(count));
    FMGetCharMetrics(font, characters, count, metrics.data());
    // One byte a character is enough, because DrawChars sends any call with a code above 255 to
    // DrawTextCurves.
    std::string text(static_cast<size_t>(count), '\0');
    for (int i = 0; i < count; ++i)
        text[static_cast<size_t>(i)] = static_cast<char>(characters[i]);
    JvfContext* g = generator_;
    if (mode == kModeChars) {
        for (int i = 0; i < count; ++i)
            if (g->ops->character(g, font, mapped[i].x, mapped[i].y, size, characters[i], rotation, fill,
                                  outline) < 0)
                return Fail();
        return kUdxOk;
    }
    // Runs of one baseline (equal y before the matrix).
    for (int start = 0; start < count;) {
        // Positions with y values 0, 0, 0, 50, 50 give a run of three and a run of two. The test
        // is for exact equality, so a shift of one unit starts a new run.
        int end = start + 1;
        while (end < count && positions[end].y == positions[start].y)
            ++end;
        const int n = end - start;
        int32_t ascent = 0, descent = 0;
        for (int i = start; i < end; ++i)
            ascent = std::max(ascent, metrics[i].ascent), descent = std::max(descent, metrics[i].descent);
        const WorldPoint& first = positions[start];
        // Corners run from the lower left through the lower right to the upper left, with y
        // upwards. A run starting at (100, 50) with ascent 30 and descent 10, whose last character
        // is at x 200 with width 20, spans (100, 40) to (220, 80) before the matrix is applied.
        POINT box[4] = {{first.x, first.y - descent},
                        {positions[end - 1].x + metrics[end - 1].width, first.y - descent},
                        {positions[end - 1].x + metrics[end - 1].width, first.y + ascent},
                        {first.x, first.y + ascent}};
        TransfoApply(box, &textMatrix_, 4);
        const char* run = text.c_str() + start;
        // The copy ends the string at the end of the run; `run` itself would read on into the
        // following runs.
        const std::string piece(run, static_cast<size_t>(n));
        int result = 1;
        if (mode == kModeRuns) {
            static const int32_t kWords[4] = {1, 0, 100, 100};
            result = g->ops->text(g, font, mapped[start].x, mapped[start].y, size, piece.c_str(), n, angle,
                                  kWords, fill, outline);
        } else if (mode == kModeBoxes) {
            result = g->ops->textInBox(g, font, piece.c_str(), n, box, fill, outline);
        } else {
            WorldRect bounds;
            // The positioned form takes an upright rectangle, so a rotated box is replaced by its
            // bounding box. The rotation itself travels in the angles, one equal value for each
            // character.
            GeoBoundingBox(box, 4, &bounds);
            const std::vector<int32_t> angles(static_cast<size_t>(n), angle);
            result = g->ops->textPositioned(g, font, &bounds, size, piece.c_str(), n, mapped.data() + start,
                                            angles.data(), fill, outline);
        }
        if (result < 0) return Fail();
        start = end;
    }
    return kUdxOk;
}

int UdxJvfDevice::DrawChars(int count, const uint16_t* characters, const WorldPoint* positions) {
    if (!open_) return kUdxGeneratorClosed;
    if (count <= 0) return kUdxOk;
    // Position, rotation, scales and skew of the text matrix.
    const TransfoMatrix& m = textMatrix_;
    // For a = 0, d = 2, b = -1, e = 0 this gives sx 2, theta 90 degrees, skew 0 and sy 1, and a
    // rotation of 90000000 in millionths of a degree. sx cannot be negative, so mirroring shows up
    // as a negative sy.
    const double sx = std::hypot(m.a, m.d);
    const double theta = std::atan2(m.d, m.a);
    const double skew = m.b * std::cos(theta) + m.e * std::sin(theta);
    const double sy = -m.b * std::sin(theta) + m.e * std::cos(theta);
    const int32_t rotation = static_cast<int32_t>(std::lround(theta * 180.0 / M_PI * 1e6));
    const bool skewed = std::fabs(skew) > kScaleEpsilon * std::max(1.0, std::fabs(sy));
    const bool equalScales = std::fabs(sx - sy) <= kScaleEpsilon * std::max(1.0, sx);
    const bool rotated = rotation != 0;

    // There is no return between here and the release below, so the font is given back whichever
    // mode is chosen.
    FontHandle font = FMRealizeFont(nullptr, font_, fontStyle_, size_, &textMatrix_, angle_, 0);
    bool wide = false;
    for (int i = 0; i < count; ++i)
        wide = wide || characters[i] > 255;
    int mode = kModeCurves;
    if (!wide) {
        const bool boxes = AnyWord({20, 21, 22});
        // If the client cannot take the fill or outline as it stands, the text goes out as paths
        // through PolyCurve.
        const bool canStyle = FillCheck(hasTextFill_ ? &textFill_ : nullptr) &&
                              OutlineCheck(hasTextOutline_ ? &textOutline_ : nullptr);
        if (!canStyle || sx < 0 || sy < 0) {
            mode = kModeCurves;
        } else if (skewed) {
            // Word 20 does not count here: skewed text needs box kind 21 or 22.
            mode = Word(21) || Word(22) ? kModeBoxes : kModeCurves;
        } else if (equalScales && Word(kJvfPositionedText)) {
            // Positioned text comes before runs and needs no kJvfRotatedRuns when the text is
            // rotated.
            mode = kModePositioned;
        } else if (equalScales && (!rotated || Word(kJvfRotatedRuns))) {
            mode = Word(kJvfTextRuns)    ? kModeRuns
                   : boxes               ? kModeBoxes
                   : Word(kJvfTextChars) ? kModeChars
                                         : kModeCurves;
        } else {
            // Reached with unequal scales, or with rotation that the client's runs cannot take.
            // For example, sx 2 with sy 1 and no skew goes out in boxes if one of words 20 to 22
            // is set, otherwise as outlines.
            mode = boxes ? kModeBoxes : kModeCurves;
        }
    }
    // The run modes get sy as their scale, so the text size follows the height of the characters.
    const int result = mode == kModeCurves
                           ? DrawTextCurves(font, characters, count, positions)
                           : DrawTextRuns(font, characters, count, positions, mode, sy, rotation);
    if (font) FMReleaseFont(font);
    return result;
}

UdxDevice* MakeJvfDevice(UdxFront*, void* descriptor) {
    // Without a descriptor a device can be made only while PatternCheck has g_current set; at
    // other times the answer is null.
    if (!descriptor) return g_current ? new (std::nothrow) UdxJvfDevice(g_current) : nullptr;
    const auto* desc = static_cast<const UdxJvfDesc*>(descriptor);
    // Word() reads the options without a test, so a descriptor lacking them is refused here.
    if (!desc->options) return nullptr;
    return new (std::nothrow) UdxJvfDevice(desc);
}

} // namespace

void JvfRegisterDevice() {
    UdxSetDriverMaker(kUdxMetafile, MakeJvfDevice);
}
