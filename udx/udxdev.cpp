// The device layer record: forwarding to the layer below, the defaults of a layer with nothing
// below it, and the stack operations.
#include "udxdev.h"

#include <new>

// Forwards when there is a lower layer, else answers the default.
#define UDX_FORWARD(call, otherwise) return next ? next->call : (otherwise)

// Derived destructors run before this one, so a layer can still use the one below while it tears
// itself down. The delete repeats down the chain, so destroying the top layer destroys the whole
// stack. A layer that must survive has to be taken out with PopLayer first.
UdxDevice::~UdxDevice() {
    delete next;
    next = nullptr;
}

// Not passed down: a lower layer is not told of the close unless an override tells it.
void UdxDevice::Close() {}

// Recurses to the lowest layer first, then builds the copies on the way back up. From A over B,
// called on A, the result is a copy of A over a copy of B over `driver`. The copies have no owner
// yet, since only `next` is set here.
UdxDevice* UdxDevice::CloneOnto(UdxDevice* driver) {
    UdxDevice* below = next ? next->CloneOnto(driver) : driver;
    // The copy is a plain forwarding layer whatever the class of this one, so a derived layer
    // whose behaviour or state must survive cloning needs its own override.
    auto* copy = new (std::nothrow) UdxDevice;
    if (!copy) {
        if (below != driver) delete below;
        return nullptr;
    }
    copy->next = below;
    return copy;
}

// Answers for this layer alone, without asking the layers below: unless overridden, each rectangle
// counts as visible.
int UdxDevice::IsRectVisible(const WorldRect*) {
    return 1;
}
// No count is kept in the base, so this stays 0 even after SetDrawnCount. A layer that counts has
// to override both.
int UdxDevice::GetDrawnCount() {
    return 0;
}
void UdxDevice::SetDrawnCount(int) {}

// Bracketing calls such as this one default to success, so a stack in which no layer cares about
// text objects does not make the caller fail.
int UdxDevice::BeginTextObject(void* textObject) {
    UDX_FORWARD(BeginTextObject(textObject), kUdxOk);
}
int UdxDevice::EndTextObject() {
    UDX_FORWARD(EndTextObject(), kUdxOk);
}
// Unlike BeginTextObject this defaults to a refusal, so a caller can tell that no layer took the
// group.
int UdxDevice::BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix, const WorldRect* box) {
    UDX_FORWARD(BeginTextGroup(style, matrix, box), kUdxNotSupported);
}
int UdxDevice::EndTextGroup() {
    UDX_FORWARD(EndTextGroup(), kUdxNotSupported);
}
int UdxDevice::SetTextStyle(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle) {
    UDX_FORWARD(SetTextStyle(style, font, fontStyle, size, angle), kUdxNotSupported);
}
int UdxDevice::DrawChar(uint32_t character, const WorldPoint* position) {
    UDX_FORWARD(DrawChar(character, position), kUdxNotSupported);
}
int UdxDevice::DrawChars(int count, const uint16_t* characters, const WorldPoint* positions) {
    UDX_FORWARD(DrawChars(count, characters, positions), kUdxNotSupported);
}
// Neither draws nor forwards, yet answers success: the text stops at the first layer that does not
// override this. SimpleWideText, in contrast, is passed down.
int UdxDevice::DrawText8(const UdxStyle*, int, uint32_t, int, int, const TransfoMatrix*, const WorldPoint*,
                         const char*, int, const WorldRect*) {
    return kUdxOk;
}
int UdxDevice::SimpleWideText(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle,
                              const TransfoMatrix* matrix, const WorldPoint* positions, const uint16_t* text,
                              int length, const WorldRect* box) {
    UDX_FORWARD(SimpleWideText(style, font, fontStyle, size, angle, matrix, positions, text, length, box),
                kUdxNotSupported);
}
int UdxDevice::SetTextFillOutline(const UdxStyle* style) {
    UDX_FORWARD(SetTextFillOutline(style), kUdxNotSupported);
}
// When no layer takes the call, `extent` is left unwritten, so the status has to be checked before
// the box is read. The same holds for Rectangle and Ellipse.
int UdxDevice::PolyCurve(const UdxStyle* style, int count, const WorldPoint* points,
                         const PathNodeType* types, const WorldRect* bounds, WorldRect* extent) {
    UDX_FORWARD(PolyCurve(style, count, points, types, bounds, extent), kUdxNotSupported);
}
int UdxDevice::DrawImage(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                         const TransfoMatrix* placement, const WorldRect* bounds, UdxWord word1,
                         UdxWord word2) {
    UDX_FORWARD(DrawImage(style, image, kind, rect, placement, bounds, word1, word2), kUdxNotSupported);
}
int UdxDevice::EraseToColor(UdxWord unused, const ColorRecord* colour) {
    UDX_FORWARD(EraseToColor(unused, colour), kUdxNotSupported);
}
int UdxDevice::Rectangle(const UdxStyle* style, int cx, int cy, int width, int height, int radius, int angle,
                         const WorldRect* bounds, WorldRect* extent) {
    UDX_FORWARD(Rectangle(style, cx, cy, width, height, radius, angle, bounds, extent), kUdxNotSupported);
}
int UdxDevice::Ellipse(const UdxStyle* style, int cx, int cy, int width, int height, int start, int end,
                       int pie, int angle, const WorldRect* bounds, WorldRect* extent) {
    UDX_FORWARD(Ellipse(style, cx, cy, width, height, start, end, pie, angle, bounds, extent),
                kUdxNotSupported);
}
int UdxDevice::AddClippingRegion(const ClipArea* region, int mode, int allowEmulation) {
    UDX_FORWARD(AddClippingRegion(region, mode, allowEmulation), kUdxNotSupported);
}
int UdxDevice::RemoveLastClippingRegion() {
    UDX_FORWARD(RemoveLastClippingRegion(), kUdxNotSupported);
}
int UdxDevice::SetClippingRegion(const ClipArea* region) {
    UDX_FORWARD(SetClippingRegion(region), kUdxNotSupported);
}
int UdxDevice::ClearClipping() {
    UDX_FORWARD(ClearClipping(), kUdxNotSupported);
}
// The default is 0 and not a status: kUdxNotSupported is nonzero and would read as "a clip is
// set".
int UdxDevice::IsDeviceClipSet() {
    UDX_FORWARD(IsDeviceClipSet(), 0);
}
int UdxDevice::IsClipEmulated() {
    UDX_FORWARD(IsClipEmulated(), 0);
}
// Without an override on the way down, the lowest layer answers itself, so this default never
// yields null.
UdxDevice* UdxDevice::GetClipLayer() {
    UDX_FORWARD(GetClipLayer(), this);
}
int UdxDevice::PushTint(const ColorFilter* tint) {
    UDX_FORWARD(PushTint(tint), kUdxNotSupported);
}
int UdxDevice::PopTint() {
    UDX_FORWARD(PopTint(), kUdxNotSupported);
}
int UdxDevice::PushColorTransform(ColorFilter* filter) {
    UDX_FORWARD(PushColorTransform(filter), kUdxNotSupported);
}
int UdxDevice::PushColorTransforms(ColorFilterList* list) {
    UDX_FORWARD(PushColorTransforms(list), kUdxNotSupported);
}
int UdxDevice::PopColorTransforms(int count) {
    UDX_FORWARD(PopColorTransforms(count), kUdxNotSupported);
}
// Null means that no layer from here down named a filter; a layer that is one has to override this
// to be found.
UdxDevice* UdxDevice::GetTintFilter() {
    UDX_FORWARD(GetTintFilter(), nullptr);
}
int UdxDevice::PushMappingMode(const WorldRect* picture, const WorldRect* target) {
    UDX_FORWARD(PushMappingMode(picture, target), kUdxNotSupported);
}
int UdxDevice::PopMappingMode() {
    UDX_FORWARD(PopMappingMode(), kUdxNotSupported);
}
// The first override on the way down decides. With none, each code gets 1, whatever the argument,
// so a driver that wants to answer otherwise must override this.
int UdxDevice::QueryCapability(int code, const void* argument) {
    UDX_FORWARD(QueryCapability(code, argument), 1);
}
int UdxDevice::BeginPage() {
    UDX_FORWARD(BeginPage(), kUdxOk);
}
int UdxDevice::EndPage() {
    UDX_FORWARD(EndPage(), kUdxOk);
}
int UdxDevice::BeginLayer(void* layer) {
    UDX_FORWARD(BeginLayer(layer), kUdxOk);
}
int UdxDevice::EndLayer() {
    UDX_FORWARD(EndLayer(), kUdxOk);
}
int UdxDevice::BeginGroup() {
    UDX_FORWARD(BeginGroup(), kUdxOk);
}
int UdxDevice::EndGroup() {
    UDX_FORWARD(EndGroup(), kUdxOk);
}
int UdxDevice::Comment(const char* text, int length) {
    UDX_FORWARD(Comment(text, length), kUdxOk);
}
int UdxDevice::SetThumbnail(const void* data, int size) {
    UDX_FORWARD(SetThumbnail(data, size), kUdxOk);
}
int UdxDevice::PlayEmbeddedFile(ByteStream* stream) {
    UDX_FORWARD(PlayEmbeddedFile(stream), kUdxNotSupported);
}
// The default reports success without writing `*index`, so a caller that later hands the index to
// EndEmbedded should give it a value beforehand.
int UdxDevice::BeginEmbedded(int key, int* index) {
    UDX_FORWARD(BeginEmbedded(key, index), kUdxOk);
}
int UdxDevice::EndEmbedded(int index) {
    UDX_FORWARD(EndEmbedded(index), kUdxOk);
}
void UdxDevice::NotifyReleased(int lensKey) {
    if (next) next->NotifyReleased(lensKey);
}
int UdxDevice::IsValid() {
    UDX_FORWARD(IsValid(), 1);
}
// 0 matches no UdxDeviceType value, the smallest being 1, so it can stand for a stack without a
// driver that names its type.
int UdxDevice::GetDeviceType() {
    UDX_FORWARD(GetDeviceType(), 0);
}
// A stack always ends in a driver that answers these two; a bare layer leaves the output as
// it was rather than reading through a missing layer.
void UdxDevice::WorldToDevice(int count, const WorldPoint* in, DevicePoint* out) {
    if (next) next->WorldToDevice(count, in, out);
}
void UdxDevice::DeviceToWorld(int count, const DevicePoint* in, WorldPoint* out) {
    if (next) next->DeviceToWorld(count, in, out);
}
// With nothing below, both points keep their values and the answer is 0.
int UdxDevice::SnapVectorToDevice(WorldPoint* origin, WorldPoint* end) {
    UDX_FORWARD(SnapVectorToDevice(origin, end), 0);
}
int UdxDevice::GetCurveTextThreshold() {
    UDX_FORWARD(GetCurveTextThreshold(), 0);
}
int UdxDevice::GetFountainSteps() {
    UDX_FORWARD(GetFountainSteps(), 0);
}
// With nothing below, `old` is not filled in, so it must not be put back later as if it held a
// saved set.
int UdxDevice::ExchangeCallbacks(const UdxCallbackSet* set, UdxCallbackSet* old) {
    UDX_FORWARD(ExchangeCallbacks(set, old), 0);
}
int UdxDevice::Reserved57(UdxWord word) {
    UDX_FORWARD(Reserved57(word), kUdxNotSupported);
}
int UdxDevice::AddGlobalTransfo(const TransfoMatrix* matrix) {
    UDX_FORWARD(AddGlobalTransfo(matrix), kUdxNotSupported);
}
int UdxDevice::RestoreLastGlobalTransfo() {
    UDX_FORWARD(RestoreLastGlobalTransfo(), kUdxNotSupported);
}
UdxDevice* UdxDevice::GetTransformFilter() {
    UDX_FORWARD(GetTransformFilter(), nullptr);
}
int UdxDevice::BeginTextStream(UdxWord word) {
    UDX_FORWARD(BeginTextStream(word), kUdxOk);
}
int UdxDevice::EndTextStream() {
    UDX_FORWARD(EndTextStream(), kUdxOk);
}
int UdxDevice::TextFrame(UdxWord w1, UdxWord w2, UdxWord w3, UdxWord w4) {
    UDX_FORWARD(TextFrame(w1, w2, w3, w4), kUdxOk);
}
int UdxDevice::BeginParagraph(void* paragraph) {
    UDX_FORWARD(BeginParagraph(paragraph), kUdxOk);
}
int UdxDevice::EndParagraph() {
    UDX_FORWARD(EndParagraph(), kUdxOk);
}
int UdxDevice::CharInfo(void* info) {
    UDX_FORWARD(CharInfo(info), kUdxOk);
}
int UdxDevice::Characters(int count, UdxWord characters, UdxWord info) {
    UDX_FORWARD(Characters(count, characters, info), kUdxOk);
}
int UdxDevice::WantsPagePrepass() {
    UDX_FORWARD(WantsPagePrepass(), 1);
}
int UdxDevice::FillPolygonSolid(const WorldPoint* points, int count, const ColorRecord* colour) {
    UDX_FORWARD(FillPolygonSolid(points, count, colour), kUdxNotSupported);
}
int UdxDevice::PolylineSolid(const WorldPoint* points, int count, const ColorRecord* colour) {
    UDX_FORWARD(PolylineSolid(points, count, colour), kUdxNotSupported);
}
int UdxDevice::FillPathSolid(const WorldPoint* points, const PathNodeType* types, int count,
                             const ColorRecord* colour) {
    UDX_FORWARD(FillPathSolid(points, types, count, colour), kUdxNotSupported);
}
int UdxDevice::StrokePathSolid(const WorldPoint* points, const PathNodeType* types, int count,
                               const ColorRecord* colour) {
    UDX_FORWARD(StrokePathSolid(points, types, count, colour), kUdxNotSupported);
}
int UdxDevice::FillPathWithBitmap(void* bitmap, const void* parameters, int count, const WorldPoint* points,
                                  const PathNodeType* types, const ColorRecord* foreground,
                                  const ColorRecord* background, const WorldRect* bounds) {
    UDX_FORWARD(FillPathWithBitmap(bitmap, parameters, count, points, types, foreground, background, bounds),
                kUdxNotSupported);
}
int UdxDevice::FillRectWithImage(void* image, UdxWord w1, UdxWord w2, UdxWord w3,
                                 const ColorRecord* foreground, const ColorRecord* background,
                                 const WorldRect* target) {
    UDX_FORWARD(FillRectWithImage(image, w1, w2, w3, foreground, background, target), kUdxNotSupported);
}
int UdxDevice::DrawImageTransformed(UdxStyle* style, void* image, int kind, int count, const WorldPoint* clip,
                                    const PathNodeType* types, const WorldRect* placement,
                                    const WorldRect* bounds, const TransfoMatrix* matrix, UdxWord word) {
    UDX_FORWARD(DrawImageTransformed(style, image, kind, count, clip, types, placement, bounds, matrix, word),
                kUdxNotSupported);
}
// The word carries an address, so the default has to be 0; a status such as 202 would be taken for
// a device.
UdxWord UdxDevice::CreateTileDevice(UdxWord word) {
    UDX_FORWARD(CreateTileDevice(word), 0);
}
// The base neither stores nor deletes `nested`. With nothing below it still answers success, and
// the device stays with whoever held it.
int UdxDevice::AdoptNestedDevice(UdxDevice* nested) {
    UDX_FORWARD(AdoptNestedDevice(nested), kUdxOk);
}
int UdxDevice::DestroyTileDevice(UdxWord word) {
    UDX_FORWARD(DestroyTileDevice(word), kUdxNotSupported);
}
UdxWord UdxDevice::DetachTileImage(UdxWord word) {
    UDX_FORWARD(DetachTileImage(word), 0);
}
int UdxDevice::DrawTile(UdxWord w1, UdxWord w2, UdxWord w3, UdxWord w4, UdxWord w5, UdxWord w6, UdxWord w7) {
    UDX_FORWARD(DrawTile(w1, w2, w3, w4, w5, w6, w7), kUdxNotSupported);
}
int UdxDevice::FreeTileImage(UdxWord word) {
    UDX_FORWARD(FreeTileImage(word), kUdxNotSupported);
}
// For the Play operations 0 means that nothing was played, although kUdxOk is also 0. Their
// results must not be tested as statuses.
int UdxDevice::PlayPattern(int index) {
    UDX_FORWARD(PlayPattern(index), 0);
}
int UdxDevice::WriteLine(UdxWord w1, UdxWord w2) {
    UDX_FORWARD(WriteLine(w1, w2), kUdxOk);
}
int UdxDevice::SetFillRule(int rule) {
    UDX_FORWARD(SetFillRule(rule), 0);
}
int UdxDevice::RestoreFillRule() {
    UDX_FORWARD(RestoreFillRule(), 0);
}
int UdxDevice::SetHalftoneScreen(const HalftoneScreen* screen) {
    UDX_FORWARD(SetHalftoneScreen(screen), kUdxOk);
}
int UdxDevice::ClearHalftoneScreen() {
    UDX_FORWARD(ClearHalftoneScreen(), kUdxOk);
}
int UdxDevice::PlayContainer(int index) {
    UDX_FORWARD(PlayContainer(index), 0);
}
int UdxDevice::PlayLens(int index) {
    UDX_FORWARD(PlayLens(index), 0);
}
// `target` is untyped here, but UdxDefaultPatternCallback passes a UdxDevice pointer, so an
// override has to cast back to exactly that type. The result becomes the callback's answer:
// nonzero when played.
int UdxDevice::PlayPatternNested(void* target, int index) {
    UDX_FORWARD(PlayPatternNested(target, index), 0);
}

// Takes over a single, non-null layer: its old `next` is overwritten without being deleted, so
// anything still hanging below it would be lost. From then on this chain's destructor destroys it.
void UdxDevice::PushLayer(UdxDevice* layer) {
    layer->owner = owner;
    // Must come before `next` is replaced, or the layer would point to itself and the rest of the
    // stack would be lost. Pushing F onto A over D gives A over F over D.
    layer->next = next;
    next = layer;
}

// Ownership passes to the caller, who must delete the layer or push it again. Its `owner` is left
// set, so the chain searches still start from the old front.
UdxDevice* UdxDevice::PopLayer() {
    UdxDevice* below = next;
    if (!below) return nullptr;
    next = below->next;
    // Without this, deleting the popped layer would also destroy the layers that stay in the
    // stack.
    below->next = nullptr;
    return below;
}

// Links run downwards only, so the search starts at the owner and looks for the layer pointing
// here. With front over F over D, D finds F and F finds the front. The front itself and a layer
// without an owner get null.
UdxDevice* UdxDevice::FindLayerAbove() {
    for (UdxDevice* layer = static_cast<UdxDevice*>(owner); layer; layer = layer->next)
        if (layer->next == this) return layer;
    return nullptr;
}

// Starting at the owner gives the same answer from any layer of the chain. Without an owner the
// walk starts here, and a lone layer is its own bottom.
UdxDevice* UdxDevice::FindBottom() {
    UdxDevice* layer = owner ? static_cast<UdxDevice*>(owner) : this;
    while (layer->next)
        layer = layer->next;
    return layer;
}

// The set refers to this device without owning it, so the device must outlive each use of the
// pattern callback.
void UdxDevice::InitCallbackSet(UdxCallbackSet* set) {
    set->pattern = UdxDefaultPatternCallback;
    set->container = nullptr;
    set->lens = nullptr;
    // Stored as a UdxDevice pointer, the type UdxDefaultPatternCallback casts back to; the round
    // trip through void* relies on both being the same.
    set->userData = this;
}

// The target is only passed along; the device in `userData` does the playing. Null user data
// answers 0, not played.
int UdxDefaultPatternCallback(UdxDevice* target, int index, void* userData) {
    auto* device = static_cast<UdxDevice*>(userData);
    return device ? device->PlayPatternNested(target, index) : 0;
}

namespace {
// One journal for each thread: recording needs no lock, and raises of one thread never mix with
// those of another.
thread_local support::RaiseJournal g_udxRaises;
} // namespace

// Hands the status back unchanged, so it fits in a return statement. The default `where` is
// evaluated at the call, so a helper that wraps this must pass its own caller's location on, or
// the helper's line is recorded.
int UdxRaise(int status, std::source_location where) {
    g_udxRaises.Record(status, where);
    return status;
}

int UdxRaise(int status, const char* reason, std::source_location where) {
    g_udxRaises.Record(status, where, reason);
    return status;
}

// Empties the journal of the calling thread only; raises made on a worker thread have to be taken
// on that thread.
std::vector<support::Raise> UdxTakeRaises() {
    return g_udxRaises.Take();
}
