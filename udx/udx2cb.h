// Device type 12: every drawing operation handed to a client's table of callbacks. A slot left
// empty falls back on the driver base or the interface's default.
#pragma once

#include "udxdrv.h"

// The type-12 descriptor: 47 callbacks, then the user data given first to each. Owned by the
// caller for the device's whole life. Each callback's result is the operation's.
struct UdxClientCallbacks {
    // Slot 0. Its result and that of the next slot are ignored, unlike those of the drawing slots.
    // It gets the user pointer alone, not the device.
    int (*created)(void* user);
    // Called from the destructor, after which the device no longer reads the table; a client may
    // release its user data here as far as this device is concerned.
    int (*destroyed)(void* user);
    // Lacks the allowEmulation argument of the method it serves, so a client cannot tell whether
    // the caller allowed emulation.
    int (*addClippingRegion)(void* user, const ClipArea* region, int mode);
    int (*beginLayer)(void* user, void* layer);
    int (*beginGroup)(void* user);
    int (*beginPage)(void* user);
    int (*beginTextGroup)(void* user, const UdxStyle* style, const TransfoMatrix* matrix,
                          const WorldRect* box);
    int (*beginTextObject)(void* user, void* textObject);
    // A filled slot replaces the base's answers for all codes, so leave it empty unless the client
    // can answer each code it may be asked.
    int (*queryCapability)(void* user, int code, const void* argument);
    int (*clearClipping)(void* user);
    int (*comment)(void* user, const char* text, int length);
    int (*drawChar)(void* user, uint32_t character, const WorldPoint* position);
    // Keeps its place so that the slots after it do not move: counting from 0 this is slot 12 and
    // drawImage is slot 13, at byte 104 with 8-byte pointers. Removing it would shift the rest
    // down by one.
    void* unused12; // DrawChars is always the driver base's
    // The two trailing words are handed over as they come, with no meaning given to them here.
    int (*drawImage)(void* user, const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                     const TransfoMatrix* placement, const WorldRect* bounds, UdxWord word1, UdxWord word2);
    int (*ellipse)(void* user, const UdxStyle* style, int cx, int cy, int width, int height, int start,
                   int end, int pie, int angle, const WorldRect* bounds, WorldRect* extent);
    int (*endLayer)(void* user);
    int (*endGroup)(void* user);
    int (*endPage)(void* user);
    int (*endTextGroup)(void* user);
    int (*endTextObject)(void* user);
    int (*polyCurve)(void* user, const UdxStyle* style, int count, const WorldPoint* points,
                     const PathNodeType* types, const WorldRect* bounds, WorldRect* extent);
    // Must return non-zero for visible and zero for not, as the caller receives the number itself.
    int (*isRectVisible)(void* user, const WorldRect* rect);
    int (*rectangle)(void* user, const UdxStyle* style, int cx, int cy, int width, int height, int radius,
                     int angle, const WorldRect* bounds, WorldRect* extent);
    int (*removeLastClippingRegion)(void* user);
    // Sets up the font for later drawChar calls, which carry none.
    int (*setTextStyle)(void* user, const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle);
    int (*drawText8)(void* user, const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle,
                     const TransfoMatrix* matrix, const WorldPoint* positions, const char* text, int length,
                     const WorldRect* box);
    int (*simpleWideText)(void* user, const UdxStyle* style, int font, uint32_t fontStyle, int size,
                          int angle, const TransfoMatrix* matrix, const WorldPoint* positions,
                          const uint16_t* text, int length, const WorldRect* box);
    int (*setThumbnail)(void* user, const void* data, int size);
    // Either pointer may be null as the raster device treats it: a null set leaves the callbacks
    // as they are, a null old asks for nothing back.
    int (*exchangeCallbacks)(void* user, const UdxCallbackSet* set, UdxCallbackSet* old);
    int (*wantsPagePrepass)(void* user);
    int (*reserved57)(void* user, UdxWord word);
    int (*addGlobalTransfo)(void* user, const TransfoMatrix* matrix);
    int (*restoreLastGlobalTransfo)(void* user);
    int (*beginTextStream)(void* user, UdxWord word);
    int (*endTextStream)(void* user);
    int (*textFrame)(void* user, UdxWord w1, UdxWord w2, UdxWord w3, UdxWord w4);
    int (*beginParagraph)(void* user, void* paragraph);
    int (*endParagraph)(void* user);
    int (*charInfo)(void* user, void* info);
    int (*characters)(void* user, int count, UdxWord characters, UdxWord info);
    // Points first, then their count; polyCurve above has these two the other way round.
    int (*fillPolygonSolid)(void* user, const WorldPoint* points, int count, const ColorRecord* colour);
    int (*polylineSolid)(void* user, const WorldPoint* points, int count, const ColorRecord* colour);
    int (*fillPathSolid)(void* user, const WorldPoint* points, const PathNodeType* types, int count,
                         const ColorRecord* colour);
    // Lenses and containers have slots, patterns have none: PlayPattern is not overridden, so it
    // stays with the base whatever the table holds.
    int (*playLens)(void* user, int index);
    int (*playContainer)(void* user, int index);
    int (*strokePathSolid)(void* user, const WorldPoint* points, const PathNodeType* types, int count,
                           const ColorRecord* colour);
    // The last callback, slot 46; a new one added after it would push the user pointer along and
    // trip the assertion below.
    int (*drawImageTransformed)(void* user, UdxStyle* style, void* image, int kind, int count,
                                const WorldPoint* clip, const PathNodeType* types, const WorldRect* placement,
                                const WorldRect* bounds, const TransfoMatrix* matrix, UdxWord word);
    // Passed as the first argument of each callback, read again at each call. The device does not
    // look inside it or free it.
    void* user;
};
// Slots 0 to 46 put the user pointer at 47 pointers in, which is byte 376 with 8-byte pointers and
// 188 with 4-byte ones. A slot added or removed breaks the build here, but two slots swapped do
// not, so their order still has to be kept by hand.
static_assert(offsetof(UdxClientCallbacks, user) == 47 * sizeof(void*));

// Overrides the operations that have a slot and leaves the rest of UdxDriver alone. A new slot
// needs three things in step: the field in the table, the override here and its forwarder with the
// base call as fallback.
class UdxCallbackDevice : public UdxDriver {
  public:
    // Calls the client's "created" callback when there is one.
    UdxCallbackDevice(UdxFront* front, const UdxClientCallbacks* client);
    // Calls the client's "destroyed" callback when there is one.
    ~UdxCallbackDevice() override;

    // Returns its argument; the result is not a new object, so a caller must not count it as a
    // second device to delete.
    UdxDevice* CloneOnto(UdxDevice* driver) override;
    // Returns the client's number as it is, so the client has to use the interface's own codes:
    // the raster device's shape clip, for one, takes anything but kUdxOk from a layer's
    // AddClippingRegion as failure.
    int AddClippingRegion(const ClipArea* region, int mode, int allowEmulation) override;
    int BeginLayer(void* layer) override;
    int BeginGroup() override;
    int BeginPage() override;
    int BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix, const WorldRect* box) override;
    int BeginTextObject(void* textObject) override;
    int QueryCapability(int code, const void* argument) override;
    int ClearClipping() override;
    int Comment(const char* text, int length) override;
    // DrawChars has no override beside this one, so a run of characters goes to the base without
    // the table being looked at.
    int DrawChar(uint32_t character, const WorldPoint* position) override;
    int DrawImage(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                  const TransfoMatrix* placement, const WorldRect* bounds, UdxWord word1,
                  UdxWord word2) override;
    int Ellipse(const UdxStyle* style, int cx, int cy, int width, int height, int start, int end, int pie,
                int angle, const WorldRect* bounds, WorldRect* extent) override;
    int EndLayer() override;
    int EndGroup() override;
    int EndPage() override;
    int EndTextGroup() override;
    int EndTextObject() override;
    int PolyCurve(const UdxStyle* style, int count, const WorldPoint* points, const PathNodeType* types,
                  const WorldRect* bounds, WorldRect* extent) override;
    int IsRectVisible(const WorldRect* rect) override;
    int Rectangle(const UdxStyle* style, int cx, int cy, int width, int height, int radius, int angle,
                  const WorldRect* bounds, WorldRect* extent) override;
    int RemoveLastClippingRegion() override;
    int SetTextStyle(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle) override;
    int DrawText8(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle,
                  const TransfoMatrix* matrix, const WorldPoint* positions, const char* text, int length,
                  const WorldRect* box) override;
    int SimpleWideText(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle,
                       const TransfoMatrix* matrix, const WorldPoint* positions, const uint16_t* text,
                       int length, const WorldRect* box) override;
    int SetThumbnail(const void* data, int size) override;
    // Concerns the interface's UdxCallbackSet and not the client's table: it does not change which
    // UdxClientCallbacks this device uses.
    int ExchangeCallbacks(const UdxCallbackSet* set, UdxCallbackSet* old) override;
    int WantsPagePrepass() override;
    int Reserved57(UdxWord word) override;
    int AddGlobalTransfo(const TransfoMatrix* matrix) override;
    int RestoreLastGlobalTransfo() override;
    int BeginTextStream(UdxWord word) override;
    int EndTextStream() override;
    int TextFrame(UdxWord w1, UdxWord w2, UdxWord w3, UdxWord w4) override;
    int BeginParagraph(void* paragraph) override;
    int EndParagraph() override;
    int CharInfo(void* info) override;
    int Characters(int count, UdxWord characters, UdxWord info) override;
    int FillPolygonSolid(const WorldPoint* points, int count, const ColorRecord* colour) override;
    int PolylineSolid(const WorldPoint* points, int count, const ColorRecord* colour) override;
    int FillPathSolid(const WorldPoint* points, const PathNodeType* types, int count,
                      const ColorRecord* colour) override;
    int PlayLens(int index) override;
    int PlayContainer(int index) override;
    int StrokePathSolid(const WorldPoint* points, const PathNodeType* types, int count,
                        const ColorRecord* colour) override;
    int DrawImageTransformed(UdxStyle* style, void* image, int kind, int count, const WorldPoint* clip,
                             const PathNodeType* types, const WorldRect* placement, const WorldRect* bounds,
                             const TransfoMatrix* matrix, UdxWord word) override;

    // Borrowed, not copied or freed, and may be null, which is why each use tests it before a
    // slot. It is set once by the constructor; being public, it could also be changed from
    // outside, and the next operation would follow the new table.
    const UdxClientCallbacks* client;
};

// The factory's maker of type 12; the descriptor is a UdxClientCallbacks (or null).
UdxDevice* UdxCallbackDeviceMake(UdxFront* front, void* descriptor);
