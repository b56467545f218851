// The front of every device stack: the factory that builds the stack from the driver's
// capability answers, the closed state, the drawn-object counter, the emulation filters it
// pushes and pops itself, recording, and the plain function interface.
#include "udx2cb.h"
#include "udxdev.h"
#include "udxdib.h"
#include "udxgdi.h"
#include "udxps.h"

#include <cstring>
#include <new>

namespace {

// A device type is used directly as an index into the table below, so valid types run from 0 to
// 21; both UdxSetDriverMaker and the front's constructor check that range before indexing.
constexpr int kTypeCount = 22;
// The position of an entry is its type number, so entries must not be moved or closed up: types 14
// and 18 share one maker, and 17 is an empty slot between them. A null slot gives a front without
// a driver, which UdxCreateDevice turns into a null result. The table can be changed at run time
// and is read when a front is built, so a change affects later fronts and leaves existing stacks
// as they are.
UdxDriverMaker g_drivers[kTypeCount] = {
    nullptr,
    UdxGdiDeviceMake,
    UdxDisplayDeviceMake,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    UdxDibDeviceMake,
    UdxCallbackDeviceMake,
    UdxBitmapDeviceMake13,
    UdxResourceScanDeviceMake,
    UdxPostScriptDeviceMake,
    UdxPrinterDeviceMake,
    nullptr,
    UdxResourceScanDeviceMake,
    UdxBitmapDeviceMake19,
    UdxPrintJobDeviceMake,
    UdxGdiNoCullDeviceMake,
};

// The capabilities whose absence brings in the complex-object filter, in the order asked.
constexpr int kComplexCapabilities[] = {kCapTextMatrix, kCapOutlinedText, kCapTextComplexFill,
                                        kCapComplexSet, kCapMaskedImage,  kCapImageColour,
                                        kCapFill,       kCapCapitals};

} // namespace

// Swaps one slot and hands back what was there, so a caller can put the old maker back later. Null
// is returned both for a type out of range (22, say) and for a slot that was empty (17, say); in
// the second case the new maker has still been stored. A null maker empties the slot.
UdxDriverMaker UdxSetDriverMaker(int type, UdxDriverMaker maker) {
    if (type < 0 || type >= kTypeCount) return nullptr;
    UdxDriverMaker previous = g_drivers[type];
    g_drivers[type] = maker;
    return previous;
}

// The descriptor is untyped, so the device type alone decides which structure it is read as; a
// type that does not match its descriptor would read the wrong memory. Each case only looks for a
// GDI description, and the one return at the end supplies the default miter when none was found or
// the type carries none.
int UdxDescriptorMiter(int type, const void* descriptor) {
    const UdxGdiDesc* gdi = nullptr;
    switch (type) {
    case kUdxGdi:
    case kUdxDisplay:
    case kUdxGdiNoCull:
        gdi = static_cast<const UdxGdiDesc*>(descriptor);
        break;
    case kUdxPostScript:
    case kUdxPrintJob:
        // The null test is needed here because the head is read through at once; the plain GDI
        // types above only cast, and a null there is caught by the final return.
        if (descriptor) gdi = static_cast<const UdxPrintJobHead*>(descriptor)->gdi;
        break;
    case kUdxPrinter:
        if (descriptor) {
            const auto* head = static_cast<const UdxPrinterHead*>(descriptor);
            // The printer's own GDI description wins over the one inside its print job; with
            // neither, the default miter applies.
            gdi = head->gdi ? head->gdi : head->job ? head->job->gdi : nullptr;
        }
        break;
    default:
        break;
    }
    return gdi ? gdi->miter : kUdxDefaultMiter;
}

// Builds the stack from the bottom up: the driver first, then the clip-stack layer, then the
// complex-object filter. Each PushLayer puts the new layer directly under the front, so a drawing
// call runs front, complex filter, clip layer, driver. Only the pointer to the maker table is
// kept, so a table passed in must outlive the front.
UdxFront::UdxFront(int deviceType, void* descriptor, const UdxLayerMakers* layers)
    : type(deviceType), layers_(layers ? layers : &UdxEngineLayerMakers()) {
    // Set before the maker runs, because the maker receives this front while it is still being
    // built and has no layers yet.
    owner = this;
    UdxDriverMaker make = deviceType >= 0 && deviceType < kTypeCount ? g_drivers[deviceType] : nullptr;
    UdxDevice* driver = make ? make(this, descriptor) : nullptr;
    // Without a driver no layer is added; the constructor cannot report failure itself, so IsValid
    // answers 0 for such a front.
    if (!driver) return;
    PushLayer(driver);
    const int miter = UdxDescriptorMiter(deviceType, descriptor);
    // A driver that keeps its own clip stack gets no layer here. A missing maker, or one that
    // returns null, is not an error: the stack simply goes on without the layer.
    if (!driver->QueryCapability(kCapClipStack, nullptr) && layers_->clipStackLayer) {
        if (UdxDevice* clip = layers_->clipStackLayer(1, kUdxDefaultMiter)) {
            PushLayer(clip);
            // The layer is created with the default miter and given the descriptor's value
            // afterwards, so a maker table without this setter leaves it at the default.
            if (layers_->setClipStackMiter) layers_->setClipStackMiter(clip, miter);
        }
    }
    // The question goes to the top of the stack as it now stands, which is the clip layer when one
    // was pushed, not to the bare driver. One missing capability is enough, so the search stops at
    // the first.
    bool lacking = false;
    for (int code : kComplexCapabilities) {
        if (!next->QueryCapability(code, nullptr)) {
            lacking = true;
            break;
        }
    }
    if (lacking && layers_->complexObjectFilter) {
        if (UdxDevice* complex = layers_->complexObjectFilter(miter)) PushLayer(complex);
    }
}

// Wraps layers that already exist, as CloneOnto needs: no driver is made and no capability is
// asked. The device type is not set here either.
UdxFront::UdxFront(UdxDevice* top, const UdxLayerMakers* layers)
    : layers_(layers ? layers : &UdxEngineLayerMakers()) {
    owner = this;
    next = top;
}

// Only raises a flag; the layers stay in place, and nothing in the code here lowers it again.
// Calls that do not test the flag still reach the driver.
void UdxFront::Close() {
    closed = 1;
}

// Copies the layers below first and then puts a new front over them. The clone shares the maker
// table but does not take over this front's counter, closed flag or recording state.
UdxDevice* UdxFront::CloneOnto(UdxDevice* driver) {
    UdxDevice* top = next ? next->CloneOnto(driver) : driver;
    auto* clone = new (std::nothrow) UdxFront(top, layers_);
    // When the front cannot be allocated, the layers just cloned are dropped; if there were none,
    // top is the caller's own driver and must be left to the caller.
    if (!clone && top != driver) delete top;
    return clone;
}

int UdxFront::GetDrawnCount() {
    return drawnCount;
}

void UdxFront::SetDrawnCount(int count) {
    drawnCount = count;
}

int UdxFront::IsRectVisible(const WorldRect* rect) {
    // With no layer to ask, the rectangle counts as visible, so a caller that skips hidden objects
    // skips nothing.
    return next ? next->IsRectVisible(rect) : 1;
}

int UdxFront::IsValid() {
    // A front over nothing would hand every operation to a missing layer.
    return next ? next->IsValid() : 0;
}

// A zero answer from the stack means that no layer named a type, and the type the front was
// created with stands in. A front without layers answers 0 whatever type was asked for at
// creation.
int UdxFront::GetDeviceType() {
    if (!next) return 0;
    const int answer = next->GetDeviceType();
    return answer ? answer : type;
}

// The operations a closed front refuses; the others pass through regardless.
#define UDX_OPEN_FORWARD(call)                                                                               \
    if (closed) return kUdxClosed;                                                                           \
    return UdxDevice::call

int UdxFront::BeginTextObject(void* textObject) {
    // The macro expands to two statements, so it has to stand as a whole function body and not
    // behind an unbraced if. The UdxDevice:: qualifier picks the base class version; an
    // unqualified call would come straight back into this override.
    UDX_OPEN_FORWARD(BeginTextObject(textObject));
}
int UdxFront::BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix, const WorldRect* box) {
    UDX_OPEN_FORWARD(BeginTextGroup(style, matrix, box));
}
int UdxFront::EndTextGroup() {
    UDX_OPEN_FORWARD(EndTextGroup());
}
int UdxFront::SetTextStyle(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle) {
    UDX_OPEN_FORWARD(SetTextStyle(style, font, fontStyle, size, angle));
}
int UdxFront::RemoveLastClippingRegion() {
    // Pops are refused after Close just like pushes, so regions that must come off through this
    // front have to be removed before it is closed.
    UDX_OPEN_FORWARD(RemoveLastClippingRegion());
}
int UdxFront::ClearClipping() {
    UDX_OPEN_FORWARD(ClearClipping());
}
int UdxFront::BeginPage() {
    UDX_OPEN_FORWARD(BeginPage());
}
int UdxFront::EndPage() {
    UDX_OPEN_FORWARD(EndPage());
}
int UdxFront::EndLayer() {
    UDX_OPEN_FORWARD(EndLayer());
}
int UdxFront::BeginGroup() {
    UDX_OPEN_FORWARD(BeginGroup());
}
int UdxFront::EndGroup() {
    UDX_OPEN_FORWARD(EndGroup());
}
int UdxFront::Comment(const char* text, int length) {
    UDX_OPEN_FORWARD(Comment(text, length));
}
int UdxFront::SetThumbnail(const void* data, int size) {
    UDX_OPEN_FORWARD(SetThumbnail(data, size));
}
int UdxFront::PlayEmbeddedFile(ByteStream* stream) {
    UDX_OPEN_FORWARD(PlayEmbeddedFile(stream));
}
int UdxFront::BeginEmbedded(int key, int* index) {
    UDX_OPEN_FORWARD(BeginEmbedded(key, index));
}
int UdxFront::EndEmbedded(int index) {
    UDX_OPEN_FORWARD(EndEmbedded(index));
}
int UdxFront::BeginTextStream(UdxWord word) {
    UDX_OPEN_FORWARD(BeginTextStream(word));
}
int UdxFront::EndTextStream() {
    UDX_OPEN_FORWARD(EndTextStream());
}
int UdxFront::TextFrame(UdxWord w1, UdxWord w2, UdxWord w3, UdxWord w4) {
    UDX_OPEN_FORWARD(TextFrame(w1, w2, w3, w4));
}
int UdxFront::BeginParagraph(void* paragraph) {
    UDX_OPEN_FORWARD(BeginParagraph(paragraph));
}
int UdxFront::EndParagraph() {
    UDX_OPEN_FORWARD(EndParagraph());
}
int UdxFront::Characters(int count, UdxWord characters, UdxWord info) {
    UDX_OPEN_FORWARD(Characters(count, characters, info));
}

// Counted operations: the counter goes up before the operation goes down and stays up when it
// fails.
int UdxFront::DrawChar(uint32_t character, const WorldPoint* position) {
    // The closed test comes before the counter in the counted operations, so a refused call leaves
    // the count alone.
    if (closed) return kUdxClosed;
    ++drawnCount;
    return UdxDevice::DrawChar(character, position);
}

int UdxFront::DrawChars(int count, const uint16_t* characters, const WorldPoint* positions) {
    if (closed) return kUdxClosed;
    // Text counts by character, not by call: a run of 5 characters adds 5, while a curve, image,
    // ellipse or rectangle adds 1.
    drawnCount += count;
    return UdxDevice::DrawChars(count, characters, positions);
}

int UdxFront::DrawText8(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle,
                        const TransfoMatrix* matrix, const WorldPoint* positions, const char* text,
                        int length, const WorldRect* box) {
    if (closed) return kUdxClosed;
    // A negative length means zero-terminated text: "abc" with length -1 adds 3, and null text
    // adds 0. The measured value serves the counter alone; the original length, negative or not,
    // is what goes down to the next layer. The count is in bytes.
    drawnCount += length >= 0 ? length : text ? static_cast<int>(std::strlen(text)) : 0;
    // An empty stack reports success here, after the text has been counted, whereas PolyCurve
    // answers kUdxNotSupported in the same situation.
    if (!next) return kUdxOk;
    return next->DrawText8(style, font, fontStyle, size, angle, matrix, positions, text, length, box);
}

int UdxFront::SimpleWideText(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle,
                             const TransfoMatrix* matrix, const WorldPoint* positions, const uint16_t* text,
                             int length, const WorldRect* box) {
    if (closed) return kUdxClosed;
    // A separate variable holds the measured length because the layers below must receive the
    // caller's own value, including a negative one. Zero-terminated text is measured in 16-bit
    // units up to the first zero; null text counts as 0.
    int n = length;
    if (n < 0) {
        n = 0;
        while (text && text[n])
            ++n;
    }
    drawnCount += n;
    return UdxDevice::SimpleWideText(style, font, fontStyle, size, angle, matrix, positions, text, length,
                                     box);
}

int UdxFront::PolyCurve(const UdxStyle* style, int count, const WorldPoint* points, const PathNodeType* types,
                        const WorldRect* bounds, WorldRect* extent) {
    if (closed) return kUdxClosed;
    ++drawnCount;
    // Needed before the capability question below, which goes straight through next.
    if (!next) return kUdxNotSupported;
    // A container this shape names is played by a filter pushed for this one shape when the
    // driver does not play containers; a filter that cannot be had leaves the shape as it is.
    if (style && style->container && !recording && !next->QueryCapability(kCapContainers, nullptr) &&
        layers_->containerFilter) {
        // While recording is on this branch is skipped, so the shape reaches the record filter
        // with its container still in the style.
        if (UdxDevice* filter = layers_->containerFilter()) {
            PushLayer(filter);
            // After the push, next is the new filter, so the shape passes through it. Calling next
            // rather than this front's own PolyCurve keeps the shape from being counted twice and
            // from pushing another filter.
            const int result = next->PolyCurve(style, count, points, types, bounds, extent);
            // The filter serves one shape and is removed whether or not the drawing succeeded;
            // later shapes then meet the same stack as before.
            PopFilter(filter);
            return result;
        }
    }
    return next->PolyCurve(style, count, points, types, bounds, extent);
}

int UdxFront::DrawImage(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                        const TransfoMatrix* placement, const WorldRect* bounds, UdxWord word1,
                        UdxWord word2) {
    if (closed) return kUdxClosed;
    ++drawnCount;
    return UdxDevice::DrawImage(style, image, kind, rect, placement, bounds, word1, word2);
}

int UdxFront::Ellipse(const UdxStyle* style, int cx, int cy, int width, int height, int start, int end,
                      int pie, int angle, const WorldRect* bounds, WorldRect* extent) {
    if (closed) return kUdxClosed;
    ++drawnCount;
    return UdxDevice::Ellipse(style, cx, cy, width, height, start, end, pie, angle, bounds, extent);
}

// The entry that UdxRectangle uses: it tests the closed flag and counts, then goes directly to the
// base class version.
int UdxFront::CountedRectangle(const UdxStyle* style, int cx, int cy, int width, int height, int radius,
                               int angle, const WorldRect* bounds, WorldRect* extent) {
    if (closed) return kUdxClosed;
    ++drawnCount;
    return UdxDevice::Rectangle(style, cx, cy, width, height, radius, angle, bounds, extent);
}

int UdxFront::TestedAddClippingRegion(const ClipArea* region, int mode) {
    if (closed) return kUdxClosed;
    // The final 1 allows emulation, so a clip-stack layer may clip shapes itself when the driver
    // refuses the region instead of failing the call.
    return UdxDevice::AddClippingRegion(region, mode, 1);
}

// Unlinks a filter from wherever it stands in this stack and destroys it alone.
int UdxFront::PopFilter(UdxDevice* filter) {
    // The filter need not be on top, as others may have been pushed since; the layer directly
    // above it, possibly this front, has to do the unlinking.
    UdxDevice* above = filter->FindLayerAbove();
    // Nothing stands above a filter that is not in the stack; it is then neither unlinked nor
    // deleted.
    if (!above) return kUdxWrongState;
    // Unlinking must come before the delete, while the filter still holds its place in the chain;
    // otherwise the layer above would be left pointing at freed memory.
    above->PopLayer();
    delete filter;
    return kUdxOk;
}

// A stack that can tint takes the tint itself; otherwise a filter carrying it goes on top. A maker
// table without a tint filter gives the same kUdxNoMemory as a failed allocation.
int UdxFront::PushTint(const ColorFilter* tint) {
    if (closed) return kUdxClosed;
    if (!next) return kUdxNotSupported;
    if (next->QueryCapability(kCapTint, nullptr)) return next->PushTint(tint);
    UdxDevice* filter = layers_->tintFilter ? layers_->tintFilter(tint) : nullptr;
    if (!filter) return kUdxNoMemory;
    PushLayer(filter);
    return kUdxOk;
}

// Repeats the question PushTint asked in order to undo the push on the same side. The filter is
// removed only if the stack, now with that filter on it, still answers that it cannot tint; with
// no filter to find, the result is kUdxWrongState.
int UdxFront::PopTint() {
    if (closed) return kUdxClosed;
    if (!next) return kUdxNotSupported;
    if (next->QueryCapability(kCapTint, nullptr)) return next->PopTint();
    UdxDevice* filter = next->GetTintFilter();
    return filter ? PopFilter(filter) : kUdxWrongState;
}

// Works like PushTint but does not test the closed flag, nor do its counterpart and the two
// mapping mode calls, so these can still be undone after Close.
int UdxFront::AddGlobalTransfo(const TransfoMatrix* matrix) {
    if (!next) return kUdxNotSupported;
    if (next->QueryCapability(kCapGlobalTransfo, nullptr)) return next->AddGlobalTransfo(matrix);
    UdxDevice* filter = layers_->transformFilter ? layers_->transformFilter(matrix) : nullptr;
    if (!filter) return kUdxNoMemory;
    PushLayer(filter);
    return kUdxOk;
}

int UdxFront::RestoreLastGlobalTransfo() {
    if (!next) return kUdxNotSupported;
    if (next->QueryCapability(kCapGlobalTransfo, nullptr)) return next->RestoreLastGlobalTransfo();
    // PopMappingMode looks up its filter through the same call, so transformations and mapping
    // modes share one lookup and have to be undone in the reverse order of their pushes.
    UdxDevice* filter = next->GetTransformFilter();
    return filter ? PopFilter(filter) : kUdxWrongState;
}

// Mapping modes go to the driver only while nothing clips on the device or in software; the
// caller keeps pushes and pops in the same clip state.
int UdxFront::PushMappingMode(const WorldRect* picture, const WorldRect* target) {
    if (!next) return kUdxNotSupported;
    // The clip state picks the route at push time and again at pop time. If a mode goes to the
    // driver while nothing clips and a region is then added, PopMappingMode takes the filter
    // route: the driver keeps its mode, and the call returns kUdxWrongState or removes some other
    // transform filter. Removing the region first keeps the two matched.
    if (!next->IsClipEmulated() && !next->IsDeviceClipSet() &&
        next->QueryCapability(kCapMappingMode, nullptr))
        return next->PushMappingMode(picture, target);
    UdxDevice* filter = layers_->mappingFilter ? layers_->mappingFilter(picture, target) : nullptr;
    if (!filter) return kUdxNoMemory;
    PushLayer(filter);
    return kUdxOk;
}

int UdxFront::PopMappingMode() {
    if (!next) return kUdxNotSupported;
    if (!next->IsClipEmulated() && !next->IsDeviceClipSet() &&
        next->QueryCapability(kCapMappingMode, nullptr))
        return next->PopMappingMode();
    UdxDevice* filter = next->GetTransformFilter();
    return filter ? PopFilter(filter) : kUdxWrongState;
}

int UdxFront::BeginRecording(UdxRecordList* list) {
    // One recording at a time: the front has a single slot for the record filter, and a second one
    // would overwrite it.
    if (recording) return kUdxWrongState;
    UdxDevice* filter = layers_->recordFilter ? layers_->recordFilter(list) : nullptr;
    if (!filter) return kUdxNoMemory;
    PushLayer(filter);
    recordFilter = filter;
    recording = 1;
    // A list supplied by the caller remains the caller's: EndRecording then asks for replay from a
    // copy and does not free the list when it is empty. With a null list the flag stays 0.
    copyOnReplay = list != nullptr;
    return kUdxOk;
}

int UdxFront::EndRecording() {
    // Something pushed above the record filter and not popped keeps the recording on.
    if (!recording || !recordFilter || next != recordFilter) return kUdxWrongState;
    // The list must be taken out while the filter still exists, since the next statement destroys
    // it.
    UdxRecordList* list = layers_->takeRecordList ? layers_->takeRecordList(recordFilter) : nullptr;
    // The test above established that the top layer is the record filter, so this is what PopLayer
    // returns; the layers below stay linked to the front.
    delete PopLayer();
    recordFilter = nullptr;
    recording = 0;
    // The flag is saved and all recording state cleared before the early returns below, so a new
    // recording can start whatever the outcome of this one.
    const int copy = copyOnReplay;
    copyOnReplay = 0;
    if (!list) return kUdxOk;
    // Without a way to ask, the list is treated as empty and nothing is replayed. An empty list is
    // freed here only when it did not come from the caller.
    if (!layers_->recordListEmpty || layers_->recordListEmpty(list)) {
        if (!copy && layers_->freeRecordList) layers_->freeRecordList(list);
        return kUdxOk;
    }
    UdxDevice* replay = layers_->replayFilter ? layers_->replayFilter(list, copy) : nullptr;
    if (!replay) return kUdxNoMemory;
    // The recorded operations come back through a replay filter that remains on top of the stack
    // after this call returns.
    PushLayer(replay);
    return kUdxOk;
}

// --- devices ---------------------------------------------------------------------------------

UdxFront* UdxCreateDevice(int type, void* descriptor, const UdxLayerMakers* layers) {
    // Construction cannot fail visibly, so success is judged by IsValid afterwards. The caller
    // gets null when memory is short, when the type is out of range or has no maker, when the
    // maker returns nothing, or when the finished stack calls itself invalid. A device returned
    // here is released with UdxDestroyDevice.
    auto* front = new (std::nothrow) UdxFront(type, descriptor, layers);
    if (!front) return nullptr;
    if (!front->IsValid()) {
        delete front;
        return nullptr;
    }
    return front;
}

int UdxDestroyDevice(UdxFront* device) {
    delete device;
    // The result is that of the C runtime's heap trimming (0 on success, -1 on failure) and says
    // nothing about the device. It runs after the delete so that the memory just freed can be
    // given back too. A null device is harmless here.
    return _heapmin();
}

// --- the function interface ----------------------------------------------------------------

int UdxGetDeviceType(UdxFront* device) {
    // The functions from here on only pass their arguments to the front and do not test device, so
    // it must be a live pointer; the closed test and the counting happen in the front's methods.
    return device->GetDeviceType();
}
int UdxIsRectVisible(UdxFront* device, const WorldRect* rect) {
    return device->IsRectVisible(rect);
}
int UdxGetDrawnCount(UdxFront* device) {
    return device->GetDrawnCount();
}
void UdxSetDrawnCount(UdxFront* device, int count) {
    device->SetDrawnCount(count);
}
int UdxBeginTextObject(UdxFront* device, void* textObject) {
    return device->BeginTextObject(textObject);
}
int UdxEndTextObject(UdxFront* device) {
    return device->EndTextObject();
}
int UdxBeginTextGroup(UdxFront* device, const UdxStyle* style, const TransfoMatrix* matrix,
                      const WorldRect* box) {
    return device->BeginTextGroup(style, matrix, box);
}
int UdxEndTextGroup(UdxFront* device) {
    return device->EndTextGroup();
}
int UdxSetTextStyle(UdxFront* device, const UdxStyle* style, int font, uint32_t fontStyle, int size,
                    int angle) {
    return device->SetTextStyle(style, font, fontStyle, size, angle);
}
int UdxDrawChars(UdxFront* device, int count, const uint16_t* characters, const WorldPoint* positions) {
    return device->DrawChars(count, characters, positions);
}
int UdxSimpleWideText(UdxFront* device, const UdxStyle* style, int font, uint32_t fontStyle, int size,
                      int angle, const TransfoMatrix* matrix, const WorldPoint* positions,
                      const uint16_t* text, int length, const WorldRect* box) {
    return device->SimpleWideText(style, font, fontStyle, size, angle, matrix, positions, text, length, box);
}
int UdxPolyCurve(UdxFront* device, const UdxStyle* style, int count, const WorldPoint* points,
                 const PathNodeType* types, const WorldRect* bounds, WorldRect* extent) {
    return device->PolyCurve(style, count, points, types, bounds, extent);
}
int UdxDrawImage(UdxFront* device, const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                 const TransfoMatrix* placement, const WorldRect* bounds, UdxWord word1, UdxWord word2) {
    return device->DrawImage(style, image, kind, rect, placement, bounds, word1, word2);
}
int UdxRectangle(UdxFront* device, const UdxStyle* style, int cx, int cy, int width, int height, int radius,
                 int angle, const WorldRect* bounds, WorldRect* extent) {
    // Goes to CountedRectangle rather than Rectangle, so that the shape passes the closed test and
    // is counted.
    return device->CountedRectangle(style, cx, cy, width, height, radius, angle, bounds, extent);
}
int UdxEllipse(UdxFront* device, const UdxStyle* style, int cx, int cy, int width, int height, int start,
               int end, int pie, int angle, const WorldRect* bounds, WorldRect* extent) {
    return device->Ellipse(style, cx, cy, width, height, start, end, pie, angle, bounds, extent);
}
int UdxAddClippingRegion(UdxFront* device, const ClipArea* region, int mode) {
    // No emulation argument is offered here: the front's method fills it in as allowed.
    return device->TestedAddClippingRegion(region, mode);
}
int UdxRemoveLastClippingRegion(UdxFront* device) {
    return device->RemoveLastClippingRegion();
}
int UdxClearClipping(UdxFront* device) {
    return device->ClearClipping();
}
int UdxPushTint(UdxFront* device, const ColorFilter* tint) {
    return device->PushTint(tint);
}
int UdxPopTint(UdxFront* device) {
    return device->PopTint();
}
int UdxPushMappingMode(UdxFront* device, const WorldRect* picture, const WorldRect* target) {
    return device->PushMappingMode(picture, target);
}
int UdxPopMappingMode(UdxFront* device) {
    return device->PopMappingMode();
}
int UdxBeginPage(UdxFront* device) {
    return device->BeginPage();
}
int UdxEndPage(UdxFront* device) {
    return device->EndPage();
}
int UdxBeginLayer(UdxFront* device, void* layer) {
    return device->BeginLayer(layer);
}
int UdxEndLayer(UdxFront* device) {
    return device->EndLayer();
}
int UdxBeginGroup(UdxFront* device) {
    return device->BeginGroup();
}
int UdxEndGroup(UdxFront* device) {
    return device->EndGroup();
}
int UdxComment(UdxFront* device, const char* text, int length) {
    return device->Comment(text, length);
}
int UdxBeginEmbedded(UdxFront* device, int key, int* index) {
    return device->BeginEmbedded(key, index);
}
int UdxEndEmbedded(UdxFront* device, int index) {
    return device->EndEmbedded(index);
}
int UdxExchangeCallbacks(UdxFront* device, const UdxCallbackSet* set, UdxCallbackSet* old) {
    return device->ExchangeCallbacks(set, old);
}
int UdxAddGlobalTransfo(UdxFront* device, const TransfoMatrix* matrix) {
    return device->AddGlobalTransfo(matrix);
}
int UdxRestoreLastGlobalTransfo(UdxFront* device) {
    return device->RestoreLastGlobalTransfo();
}
int UdxBeginTextStream(UdxFront* device, UdxWord word) {
    return device->BeginTextStream(word);
}
int UdxEndTextStream(UdxFront* device) {
    return device->EndTextStream();
}
int UdxTextFrame(UdxFront* device, UdxWord w1, UdxWord w2, UdxWord w3, UdxWord w4) {
    return device->TextFrame(w1, w2, w3, w4);
}
int UdxBeginParagraph(UdxFront* device, void* paragraph) {
    return device->BeginParagraph(paragraph);
}
int UdxEndParagraph(UdxFront* device) {
    return device->EndParagraph();
}
int UdxCharInfo(UdxFront* device, void* info) {
    return device->CharInfo(info);
}
int UdxCharacters(UdxFront* device, int count, UdxWord characters, UdxWord info) {
    return device->Characters(count, characters, info);
}
int UdxWantsPagePrepass(UdxFront* device) {
    return device->WantsPagePrepass();
}
int UdxBeginRecording(UdxFront* device, UdxRecordList* list) {
    return device->BeginRecording(list);
}
int UdxEndRecording(UdxFront* device) {
    // Filters pushed since UdxBeginRecording must be popped first. With a tint filter still on
    // top, for example, this returns kUdxWrongState and recording goes on; after UdxPopTint the
    // same call succeeds in ending it.
    return device->EndRecording();
}
