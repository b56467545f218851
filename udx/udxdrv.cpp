// The driver base: what every bottom layer of a stack does unless its driver does better.
#include "udxdrv.h"

#include "clrinks.h"
#include "udxpath.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

// Process-wide hook shared by every driver; while it is null, PlayEmbeddedFile answers
// kUdxReadError.
UdxEmbeddedPlayer g_player = nullptr;

// The low three bits of the flags hold a kind, and kind 1 counts as no outline, just like a null
// pointer.
bool HasOutline(const UdxOutline* outline) {
    return outline && (outline->flags & 7) != 1;
}

} // namespace

void UdxSetEmbeddedPlayer(UdxEmbeddedPlayer player) {
    g_player = player;
}

// --- mapping stack ---------------------------------------------------------------------------

bool UdxMappingStack::Push(UdxMapping* mapping) {
    // The nodes form a ring: last_ is the newest and last_->next the oldest, so one pointer is
    // enough to append. On success the stack holds the mapping until Pop hands it back; on false
    // it stays with the caller, who must free it.
    if (depth_ >= kDepth) return false;
    Node* node = new (std::nothrow) Node{nullptr, mapping};
    if (!node) return false;
    if (last_) {
        node->next = last_->next;
        last_->next = node;
    } else {
        // A lone node points at itself, which is how Pop recognises the last entry.
        node->next = node;
    }
    last_ = node;
    ++depth_;
    return true;
}

UdxMapping* UdxMappingStack::Pop() {
    if (!last_) return nullptr;
    Node* node = last_;
    if (node->next == node) {
        last_ = nullptr;
    } else {
        // Links run only from older to newer, so the predecessor is found by walking round from
        // the oldest. With A, B, C pushed, C->next is A; the walk stops at B, B->next becomes A
        // and B is the new last_.
        Node* before = node->next;
        while (before->next != node)
            before = before->next;
        before->next = node->next;
        last_ = before;
    }
    UdxMapping* mapping = node->mapping;
    delete node;
    --depth_;
    return mapping;
}

void UdxMappingStack::Clear() {
    while (UdxMapping* mapping = Pop())
        delete mapping;
}

// --- driver ----------------------------------------------------------------------------------

UdxDriver::UdxDriver() : mappings(new (std::nothrow) UdxMappingStack) {}

// The colour list holds the driver's own copies, so each is popped and freed before the list
// itself goes.
UdxDriver::~UdxDriver() {
    delete mappings;
    mappings = nullptr;
    if (colourTransforms) {
        while (ClrFilterListCount(colourTransforms) > 0)
            ClrFilterFree(ClrFilterListPop(colourTransforms));
        ClrFilterListFree(colourTransforms);
    }
}

// By default nothing is culled: every rectangle counts as visible.
int UdxDriver::IsRectVisible(const WorldRect*) {
    return 1;
}

// Stops at the first character whose DrawChar result is nonzero and returns it; the characters
// before it stay drawn. There must be one position per character.
int UdxDriver::DrawChars(int count, const uint16_t* characters, const WorldPoint* positions) {
    for (int i = 0; i < count; ++i) {
        const int result = DrawChar(characters[i], &positions[i]);
        if (result) return result;
    }
    return kUdxOk;
}

// BeginTextObject, BeginTextGroup, SetTextStyle, DrawChars, EndTextGroup, EndTextObject: the
// first failure is the result. A null text of some length stands for a block that could not be
// had.
int UdxTextBracket(UdxDevice* device, const UdxStyle* groupStyle, const UdxStyle* style, int font,
                   uint32_t fontStyle, int size, int angle, const TransfoMatrix* matrix,
                   const WorldPoint* positions, const uint16_t* text, int length, const WorldRect* box) {
    // A negative length means the text ends at a zero character; a null text then counts as empty
    // and is no error.
    if (length < 0) {
        length = 0;
        while (text && text[length])
            ++length;
    }
    int result = device->BeginTextObject(nullptr);
    if (result) return result;
    result = device->BeginTextGroup(groupStyle, matrix, box);
    if (result == kUdxOk) {
        result = device->SetTextStyle(style, font, fontStyle, size, angle);
        if (result == kUdxOk)
            result = length > 0 && !text ? kUdxNoMemory : device->DrawChars(length, text, positions);
        // Each End call runs once its Begin has succeeded, even when a step between them failed,
        // so the device is never left inside an open group or object. If BeginTextGroup fails,
        // only the object is ended.
        const int ended = device->EndTextGroup();
        if (result == kUdxOk) result = ended;
    }
    const int ended = device->EndTextObject();
    return result ? result : ended;
}

int UdxDriver::TextBracket(const UdxStyle* groupStyle, const UdxStyle* style, int font, uint32_t fontStyle,
                           int size, int angle, const TransfoMatrix* matrix, const WorldPoint* positions,
                           const uint16_t* text, int length, const WorldRect* box) {
    return UdxTextBracket(this, groupStyle, style, font, fontStyle, size, angle, matrix, positions, text,
                          length, box);
}

int UdxDriver::DrawText8(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle,
                         const TransfoMatrix* matrix, const WorldPoint* positions, const char* text,
                         int length, const WorldRect* box) {
    // The length is settled here, so TextBracket never sees a negative one. If the wide buffer
    // cannot be allocated, a null text with n above 0 reaches UdxTextBracket, which turns it into
    // kUdxNoMemory after closing the bracket.
    const int n = length < 0 ? (text ? static_cast<int>(std::strlen(text)) : 0) : length;
    // Bytes above 127 widen with their sign.
    std::unique_ptr<uint16_t[]> wide(n > 0 && text ? new (std::nothrow) uint16_t[n] : nullptr);
    // For example byte 0xE9 is -23 as a signed char and becomes 0xFFE9, not 0x00E9.
    for (int i = 0; wide && i < n; ++i)
        wide[i] = static_cast<uint16_t>(static_cast<int16_t>(static_cast<signed char>(text[i])));
    return TextBracket(style, style, font, fontStyle, size, angle, matrix, positions, wide.get(), n, box);
}

// Draws outline and fill as separate text brackets, so that their stacking follows kOutlineBehind:
// with the flag the outline goes first and the fill covers it, without it the fill goes first.
// Each pass gives the group a style copy with the other part nulled, while SetTextStyle still
// receives the full style. With neither part, nothing is drawn and the result is kUdxOk.
int UdxDriver::SimpleWideText(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle,
                              const TransfoMatrix* matrix, const WorldPoint* positions, const uint16_t* text,
                              int length, const WorldRect* box) {
    int n = length;
    if (n < 0) {
        n = 0;
        while (text && text[n])
            ++n;
    }
    const UdxOutline* outline = style ? style->outline : nullptr;
    const UdxFill* fill = style ? style->fill : nullptr;
    int result = kUdxOk;
    auto pass = [&](UdxStyle copy) {
        result = TextBracket(&copy, style, font, fontStyle, size, angle, matrix, positions, text, n, box);
    };
    // HasOutline is false for a null style, so dereferencing style inside these branches is sound.
    if (HasOutline(outline) && (outline->flags & kOutlineBehind)) {
        UdxStyle copy = *style;
        copy.fill = nullptr;
        pass(copy);
    }
    if (fill && fill->kind != kFillNone) {
        UdxStyle copy = *style;
        copy.outline = nullptr;
        pass(copy);
    }
    if (HasOutline(outline) && !(outline->flags & kOutlineBehind)) {
        UdxStyle copy = *style;
        copy.fill = nullptr;
        pass(copy);
    }
    return result;
}

int UdxDriver::Rectangle(const UdxStyle* style, int cx, int cy, int width, int height, int radius, int angle,
                         const WorldRect* bounds, WorldRect* extent) {
    return UdxRectangleAsPolyCurve(this, style, cx, cy, width, height, radius, angle, bounds, extent);
}

int UdxDriver::Ellipse(const UdxStyle* style, int cx, int cy, int width, int height, int start, int end,
                       int pie, int angle, const WorldRect* bounds, WorldRect* extent) {
    return UdxEllipseAsPolyCurve(this, style, cx, cy, width, height, start, end, pie, angle, bounds, extent);
}

// The list holds its own copies, so a pop frees what it takes off whoever pushed it. While
// suspended (a null push) pushes and pops only count.
int UdxDriver::PushColorTransform(ColorFilter* filter) {
    if (!colourTransforms && !(colourTransforms = ClrFilterListCreate())) return kUdxNoMemory;
    if (!filter) {
        // Suspending switches the transform off in the driver but keeps the list, so that
        // PopColorTransforms can hand it back later.
        SetColorTransform(nullptr);
        ++suspendCount;
        return kUdxOk;
    }
    ColorFilter* copy = ClrFilterCopy(filter);
    if (!copy) return kUdxNoMemory;
    if (!ClrFilterListPush(colourTransforms, copy)) {
        ClrFilterFree(copy);
        return kUdxNoMemory;
    }
    SetColorTransform(colourTransforms);
    return kUdxOk;
}

int UdxDriver::PushColorTransforms(ColorFilterList* list) {
    if (suspendCount > 0) {
        // Counts every filter of the list, so that a later pop of the same number balances this
        // push.
        suspendCount += list ? ClrFilterListCount(list) : 0;
        return kUdxOk;
    }
    if (!colourTransforms && !(colourTransforms = ClrFilterListCreate())) return kUdxNoMemory;
    if (list) {
        // Checked before anything is appended, so a list that does not fit leaves the current one
        // unchanged.
        if (ClrFilterListCount(colourTransforms) + ClrFilterListCount(list) > kColorFilterListMax)
            return kUdxNoMemory;
        ClrFilterListAppendCopies(colourTransforms, list);
    }
    SetColorTransform(colourTransforms);
    return kUdxOk;
}

int UdxDriver::PopColorTransforms(int count) {
    if (suspendCount > 0) {
        const int had = suspendCount;
        suspendCount = std::max(0, suspendCount - count);
        // With a count of 1 from the suspension and a list of 3 pushed since, the count is 4:
        // popping 3 leaves 1 and returns here, still suspended. Popping that 1 reaches 0 and falls
        // through, so the kept list is set again.
        if (count != had) return kUdxOk;
    } else if (colourTransforms) {
        for (int i = 0; i < count && ClrFilterListCount(colourTransforms) > 0; ++i)
            ClrFilterFree(ClrFilterListPop(colourTransforms));
    }
    if (colourTransforms && ClrFilterListCount(colourTransforms) == 0) {
        // An emptied list is dropped, so SetColorTransform gets null rather than an empty list;
        // the next push creates a new one.
        ClrFilterListFree(colourTransforms);
        colourTransforms = nullptr;
    }
    SetColorTransform(colourTransforms);
    return kUdxOk;
}

int UdxDriver::PushMappingMode(const WorldRect* picture, const WorldRect* target) {
    // A picture without width or height maps nothing; its scale would divide by zero.
    if (!mappings || !picture || !target || picture->right == picture->left ||
        picture->top == picture->bottom)
        return kUdxFailed;
    // The mapping holds the picture's extents in 32 bits.
    const int64_t width = int64_t{picture->right} - picture->left,
                  height = int64_t{picture->top} - picture->bottom;
    // A picture from -2000000000 to 2000000000 is 4000000000 wide, beyond 32 bits, and is refused
    // before any state changes.
    if (width != static_cast<int32_t>(width) || height != static_cast<int32_t>(height)) return kUdxFailed;
    auto* saved = new (std::nothrow) UdxMapping{};
    if (!saved) return kUdxFailed;
    // The current mapping is saved before it is replaced. The base GetMapping returns 0, so this
    // fails unless a driver overrides it.
    if (!GetMapping(saved) || !mappings->Push(saved)) {
        delete saved;
        return kUdxFailed;
    }
    const WorldPoint corners[2] = {{target->left, target->top}, {target->right, target->bottom}};
    DevicePoint device[2];
    // Must run before SetMapping, since the target is given in the coordinates in force until now.
    WorldToDevice(2, corners, device);
    // The picture's left-bottom corner lands on the target's. With device corners (10, 90) for
    // left-top and (110, 40) for right-bottom, the viewport origin is (10, 40) and its extent 100
    // by 50.
    const UdxMapping mapping = {{picture->left, picture->bottom, static_cast<int32_t>(width),
                                 static_cast<int32_t>(height), device[0].x, device[1].y,
                                 device[1].x - device[0].x, device[0].y - device[1].y}};
    SetMapping(&mapping);
    return kUdxOk;
}

// Restores the mapping saved by the matching PushMappingMode and frees it; an empty stack gives
// kUdxFailed and leaves the mapping alone.
int UdxDriver::PopMappingMode() {
    UdxMapping* saved = mappings ? mappings->Pop() : nullptr;
    if (!saved) return kUdxFailed;
    SetMapping(saved);
    delete saved;
    return kUdxOk;
}

int UdxDriver::PlayEmbeddedFile(ByteStream* stream) {
    if (!stream || !g_player) return kUdxReadError;
    // Whatever failure code the player returns, the caller sees only kUdxReadError.
    return g_player(owner, stream) == kUdxOk ? kUdxOk : kUdxReadError;
}

// A fixed scale with no origin, which does not consult the mapping; DeviceToWorld multiplies by
// the same factor.
void UdxDriver::WorldToDevice(int count, const WorldPoint* in, DevicePoint* out) {
    for (int i = 0; i < count; ++i)
        out[i] = {in[i].x / kUdxWorldPerDevice, in[i].y / kUdxWorldPerDevice};
}

void UdxDriver::DeviceToWorld(int count, const DevicePoint* in, WorldPoint* out) {
    for (int i = 0; i < count; ++i)
        out[i] = {in[i].x * kUdxWorldPerDevice, in[i].y * kUdxWorldPerDevice};
}

int UdxDriver::GetCurveTextThreshold() {
    return 1;
}
int UdxDriver::GetFountainSteps() {
    return 30;
}
int UdxDriver::Reserved57(UdxWord) {
    return kUdxNotSupported;
}
int UdxDriver::AddGlobalTransfo(const TransfoMatrix*) {
    return kUdxNotSupported;
}
int UdxDriver::RestoreLastGlobalTransfo() {
    return kUdxNotSupported;
}

int UdxDriver::SetMapping(const UdxMapping*) {
    return 0;
}
int UdxDriver::GetMapping(UdxMapping*) {
    return 0;
}
// The push and pop methods ignore this result, so they keep their list and report kUdxOk even on a
// driver that does not override it.
int UdxDriver::SetColorTransform(ColorFilterList*) {
    return kUdxNotSupported;
}
int UdxDriver::DriverPrivate1(UdxWord) {
    return 0;
}
void UdxDriver::DriverPrivate2(UdxWord) {}
int UdxDriver::DriverPrivate3(UdxWord) {
    return kUdxNotSupported;
}
int UdxDriver::DriverPrivate4(UdxWord) {
    return kUdxNotSupported;
}
