// The callback device: each operation with a slot in the client's table goes to the client;
// the others, and empty slots, are the driver base's.
#include "udx2cb.h"

#include <new>

// Routes drawing calls by one test repeated in each operation: the table pointer is non-null, then
// the slot is non-null. When both hold, the client's function runs with the table's user pointer
// put in front, and its result goes back unchanged; otherwise the same arguments go to UdxDriver.
// The choice is made afresh from the table at each call, so a slot changed between two calls
// counts from the next one. The constructor and destructor callbacks bracket the operations. No
// drawing state is kept here, so nothing checks that begin and end calls match.
UdxCallbackDevice::UdxCallbackDevice(UdxFront* front, const UdxClientCallbacks* callbacks)
    : client(callbacks) {
    // The owner is a member of the base, which a derived initialiser list cannot set, so it is
    // assigned here; this comes before the client hears of the device.
    owner = front;
    // The callback's int result is dropped: a client cannot refuse the device by what it returns
    // here.
    if (client && client->created) client->created(client->user);
}

// This body runs before the UdxDriver part is torn down, and it still reads the table, so the
// table and its user data must be alive until the delete has finished. The table itself is not
// freed.
UdxCallbackDevice::~UdxCallbackDevice() {
    if (client && client->destroyed) client->destroyed(client->user);
}

// Hands back the driver it was given, neither copying this device nor telling the client.
UdxDevice* UdxCallbackDevice::CloneOnto(UdxDevice* driver) {
    return driver;
}

// The void pointer is cast without any check of what it points to, so the caller must pass the
// right descriptor. A null one still gives a working device, whose operations all go to the base.
UdxDevice* UdxCallbackDeviceMake(UdxFront* front, void* descriptor) {
    // With nothrow, a failed allocation gives null and the constructor does not run, so the client
    // gets no "created" call in that case.
    return new (std::nothrow) UdxCallbackDevice(front, static_cast<const UdxClientCallbacks*>(descriptor));
}

// The client's signature has no allowEmulation: the flag is dropped on the way to the client and
// reaches the base only.
int UdxCallbackDevice::AddClippingRegion(const ClipArea* region, int mode, int allowEmulation) {
    if (client && client->addClippingRegion) return client->addClippingRegion(client->user, region, mode);
    // The qualified name calls the base's version directly. A plain AddClippingRegion(...) would
    // dispatch back to this override and recurse without end; the same holds for the other
    // fallbacks below.
    return UdxDriver::AddClippingRegion(region, mode, allowEmulation);
}

int UdxCallbackDevice::BeginLayer(void* layer) {
    if (client && client->beginLayer) return client->beginLayer(client->user, layer);
    return UdxDriver::BeginLayer(layer);
}

// Begin and end are tested separately. With beginGroup filled and endGroup empty, the client sees
// the opening and the base sees the closing, so a client should fill both slots or neither;
// layers, pages, text groups, text objects, text streams and paragraphs work the same way.
int UdxCallbackDevice::BeginGroup() {
    if (client && client->beginGroup) return client->beginGroup(client->user);
    return UdxDriver::BeginGroup();
}

int UdxCallbackDevice::BeginPage() {
    if (client && client->beginPage) return client->beginPage(client->user);
    return UdxDriver::BeginPage();
}

// Style, matrix and box are passed as the caller's own pointers, not copied here, and are not
// checked for null. The raster device accepts null for each of the three, so a client does well to
// allow for it too.
int UdxCallbackDevice::BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix,
                                      const WorldRect* box) {
    if (client && client->beginTextGroup) return client->beginTextGroup(client->user, style, matrix, box);
    return UdxDriver::BeginTextGroup(style, matrix, box);
}

int UdxCallbackDevice::BeginTextObject(void* textObject) {
    if (client && client->beginTextObject) return client->beginTextObject(client->user, textObject);
    return UdxDriver::BeginTextObject(textObject);
}

// A filled slot answers for all codes: there is no way to pass a single code on to the base. A
// client that knows only some capabilities still has to return a value for the others.
int UdxCallbackDevice::QueryCapability(int code, const void* argument) {
    if (client && client->queryCapability) return client->queryCapability(client->user, code, argument);
    return UdxDriver::QueryCapability(code, argument);
}

int UdxCallbackDevice::ClearClipping() {
    if (client && client->clearClipping) return client->clearClipping(client->user);
    return UdxDriver::ClearClipping();
}

// The length travels beside the text, and nothing here adds a terminator or compares the two.
int UdxCallbackDevice::Comment(const char* text, int length) {
    if (client && client->comment) return client->comment(client->user, text, length);
    return UdxDriver::Comment(text, length);
}

// No font or style comes with the character, so a client that draws it has to remember what
// BeginTextGroup and SetTextStyle gave it. The character keeps its full 32 bits here, where the
// raster device cuts it to 16.
int UdxCallbackDevice::DrawChar(uint32_t character, const WorldPoint* position) {
    if (client && client->drawChar) return client->drawChar(client->user, character, position);
    return UdxDriver::DrawChar(character, position);
}

// The rectangle goes out as it came, without ordering its sides: one with top below bottom, which
// the raster device takes as a vertical flip, reaches the client still reversed.
int UdxCallbackDevice::DrawImage(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                                 const TransfoMatrix* placement, const WorldRect* bounds, UdxWord word1,
                                 UdxWord word2) {
    if (client && client->drawImage)
        return client->drawImage(client->user, style, image, kind, rect, placement, bounds, word1, word2);
    return UdxDriver::DrawImage(style, image, kind, rect, placement, bounds, word1, word2);
}

// The extent is the one non-const pointer besides the user data. With the slot filled, what it
// holds afterwards is up to the client, since nothing is written to it here.
int UdxCallbackDevice::Ellipse(const UdxStyle* style, int cx, int cy, int width, int height, int start,
                               int end, int pie, int angle, const WorldRect* bounds, WorldRect* extent) {
    if (client && client->ellipse)
        return client->ellipse(client->user, style, cx, cy, width, height, start, end, pie, angle, bounds,
                               extent);
    return UdxDriver::Ellipse(style, cx, cy, width, height, start, end, pie, angle, bounds, extent);
}

int UdxCallbackDevice::EndLayer() {
    if (client && client->endLayer) return client->endLayer(client->user);
    return UdxDriver::EndLayer();
}

int UdxCallbackDevice::EndGroup() {
    if (client && client->endGroup) return client->endGroup(client->user);
    return UdxDriver::EndGroup();
}

int UdxCallbackDevice::EndPage() {
    if (client && client->endPage) return client->endPage(client->user);
    return UdxDriver::EndPage();
}

int UdxCallbackDevice::EndTextGroup() {
    if (client && client->endTextGroup) return client->endTextGroup(client->user);
    return UdxDriver::EndTextGroup();
}

int UdxCallbackDevice::EndTextObject() {
    if (client && client->endTextObject) return client->endTextObject(client->user);
    return UdxDriver::EndTextObject();
}

// The count comes before the points here, while FillPathSolid and StrokePathSolid take it after
// the node types; mind the order when adding or copying a forwarder.
int UdxCallbackDevice::PolyCurve(const UdxStyle* style, int count, const WorldPoint* points,
                                 const PathNodeType* types, const WorldRect* bounds, WorldRect* extent) {
    if (client && client->polyCurve)
        return client->polyCurve(client->user, style, count, points, types, bounds, extent);
    return UdxDriver::PolyCurve(style, count, points, types, bounds, extent);
}

// The result is a yes or no rather than a status code: the raster device gives 1 for a rectangle
// that overlaps its world and 0 for one that does not.
int UdxCallbackDevice::IsRectVisible(const WorldRect* rect) {
    if (client && client->isRectVisible) return client->isRectVisible(client->user, rect);
    return UdxDriver::IsRectVisible(rect);
}

int UdxCallbackDevice::Rectangle(const UdxStyle* style, int cx, int cy, int width, int height, int radius,
                                 int angle, const WorldRect* bounds, WorldRect* extent) {
    if (client && client->rectangle)
        return client->rectangle(client->user, style, cx, cy, width, height, radius, angle, bounds, extent);
    return UdxDriver::Rectangle(style, cx, cy, width, height, radius, angle, bounds, extent);
}

// Takes no argument, so whoever handled AddClippingRegion must remember the regions in order. If
// only the adding slot is filled, the base is asked to remove a region it was not given.
int UdxCallbackDevice::RemoveLastClippingRegion() {
    if (client && client->removeLastClippingRegion) return client->removeLastClippingRegion(client->user);
    return UdxDriver::RemoveLastClippingRegion();
}

int UdxCallbackDevice::SetTextStyle(const UdxStyle* style, int font, uint32_t fontStyle, int size,
                                    int angle) {
    if (client && client->setTextStyle)
        return client->setTextStyle(client->user, style, font, fontStyle, size, angle);
    return UdxDriver::SetTextStyle(style, font, fontStyle, size, angle);
}

// Unlike DrawChar, this carries font, size, angle and matrix with the text, so a client can draw
// it without remembering an earlier SetTextStyle.
int UdxCallbackDevice::DrawText8(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle,
                                 const TransfoMatrix* matrix, const WorldPoint* positions, const char* text,
                                 int length, const WorldRect* box) {
    if (client && client->drawText8)
        return client->drawText8(client->user, style, font, fontStyle, size, angle, matrix, positions, text,
                                 length, box);
    return UdxDriver::DrawText8(style, font, fontStyle, size, angle, matrix, positions, text, length, box);
}

// Same arguments as DrawText8 but with 16-bit text, and a slot of its own: a client that fills
// only drawText8 leaves wide text to the base, with no conversion between the two.
int UdxCallbackDevice::SimpleWideText(const UdxStyle* style, int font, uint32_t fontStyle, int size,
                                      int angle, const TransfoMatrix* matrix, const WorldPoint* positions,
                                      const uint16_t* text, int length, const WorldRect* box) {
    if (client && client->simpleWideText)
        return client->simpleWideText(client->user, style, font, fontStyle, size, angle, matrix, positions,
                                      text, length, box);
    return UdxDriver::SimpleWideText(style, font, fontStyle, size, angle, matrix, positions, text, length,
                                     box);
}

int UdxCallbackDevice::SetThumbnail(const void* data, int size) {
    if (client && client->setThumbnail) return client->setThumbnail(client->user, data, size);
    return UdxDriver::SetThumbnail(data, size);
}

// When the client takes this call, the base is not told of the new set, and filling in the old one
// falls to the client as well.
int UdxCallbackDevice::ExchangeCallbacks(const UdxCallbackSet* set, UdxCallbackSet* old) {
    if (client && client->exchangeCallbacks) return client->exchangeCallbacks(client->user, set, old);
    return UdxDriver::ExchangeCallbacks(set, old);
}

int UdxCallbackDevice::WantsPagePrepass() {
    if (client && client->wantsPagePrepass) return client->wantsPagePrepass(client->user);
    return UdxDriver::WantsPagePrepass();
}

int UdxCallbackDevice::Reserved57(UdxWord word) {
    if (client && client->reserved57) return client->reserved57(client->user, word);
    return UdxDriver::Reserved57(word);
}

int UdxCallbackDevice::AddGlobalTransfo(const TransfoMatrix* matrix) {
    if (client && client->addGlobalTransfo) return client->addGlobalTransfo(client->user, matrix);
    return UdxDriver::AddGlobalTransfo(matrix);
}

// Gives no matrix back to undo, so a client that handles AddGlobalTransfo has to keep its own
// stack of them and fill this slot too.
int UdxCallbackDevice::RestoreLastGlobalTransfo() {
    if (client && client->restoreLastGlobalTransfo) return client->restoreLastGlobalTransfo(client->user);
    return UdxDriver::RestoreLastGlobalTransfo();
}

int UdxCallbackDevice::BeginTextStream(UdxWord word) {
    if (client && client->beginTextStream) return client->beginTextStream(client->user, word);
    return UdxDriver::BeginTextStream(word);
}

int UdxCallbackDevice::EndTextStream() {
    if (client && client->endTextStream) return client->endTextStream(client->user);
    return UdxDriver::EndTextStream();
}

int UdxCallbackDevice::TextFrame(UdxWord w1, UdxWord w2, UdxWord w3, UdxWord w4) {
    if (client && client->textFrame) return client->textFrame(client->user, w1, w2, w3, w4);
    return UdxDriver::TextFrame(w1, w2, w3, w4);
}

int UdxCallbackDevice::BeginParagraph(void* paragraph) {
    if (client && client->beginParagraph) return client->beginParagraph(client->user, paragraph);
    return UdxDriver::BeginParagraph(paragraph);
}

int UdxCallbackDevice::EndParagraph() {
    if (client && client->endParagraph) return client->endParagraph(client->user);
    return UdxDriver::EndParagraph();
}

int UdxCallbackDevice::CharInfo(void* info) {
    if (client && client->charInfo) return client->charInfo(client->user, info);
    return UdxDriver::CharInfo(info);
}

// Both words pass through uninterpreted; count is not checked against them.
int UdxCallbackDevice::Characters(int count, UdxWord characters, UdxWord info) {
    if (client && client->characters) return client->characters(client->user, count, characters, info);
    return UdxDriver::Characters(count, characters, info);
}

// The colour goes to the client as the caller's record, in whatever colour model it has; the
// raster device, by contrast, converts it to its image's model first.
int UdxCallbackDevice::FillPolygonSolid(const WorldPoint* points, int count, const ColorRecord* colour) {
    if (client && client->fillPolygonSolid)
        return client->fillPolygonSolid(client->user, points, count, colour);
    return UdxDriver::FillPolygonSolid(points, count, colour);
}

int UdxCallbackDevice::PolylineSolid(const WorldPoint* points, int count, const ColorRecord* colour) {
    if (client && client->polylineSolid) return client->polylineSolid(client->user, points, count, colour);
    return UdxDriver::PolylineSolid(points, count, colour);
}

int UdxCallbackDevice::FillPathSolid(const WorldPoint* points, const PathNodeType* types, int count,
                                     const ColorRecord* colour) {
    if (client && client->fillPathSolid)
        return client->fillPathSolid(client->user, points, types, count, colour);
    return UdxDriver::FillPathSolid(points, types, count, colour);
}

// Only the index is passed, not the device's owner, so a client that wants to reach the front must
// keep it behind its user pointer.
int UdxCallbackDevice::PlayLens(int index) {
    if (client && client->playLens) return client->playLens(client->user, index);
    return UdxDriver::PlayLens(index);
}

int UdxCallbackDevice::PlayContainer(int index) {
    if (client && client->playContainer) return client->playContainer(client->user, index);
    return UdxDriver::PlayContainer(index);
}

int UdxCallbackDevice::StrokePathSolid(const WorldPoint* points, const PathNodeType* types, int count,
                                       const ColorRecord* colour) {
    if (client && client->strokePathSolid)
        return client->strokePathSolid(client->user, points, types, count, colour);
    return UdxDriver::StrokePathSolid(points, types, count, colour);
}

// Here the style is not const, unlike in DrawImage, and the slot has the same type, so the client
// receives a style it may write to.
int UdxCallbackDevice::DrawImageTransformed(UdxStyle* style, void* image, int kind, int count,
                                            const WorldPoint* clip, const PathNodeType* types,
                                            const WorldRect* placement, const WorldRect* bounds,
                                            const TransfoMatrix* matrix, UdxWord word) {
    if (client && client->drawImageTransformed)
        return client->drawImageTransformed(client->user, style, image, kind, count, clip, types, placement,
                                            bounds, matrix, word);
    return UdxDriver::DrawImageTransformed(style, image, kind, count, clip, types, placement, bounds, matrix,
                                           word);
}
