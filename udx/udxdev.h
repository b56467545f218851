// The output device: one abstract layer record of 91 operations in a fixed slot order, stacked
// from a front (what callers hold) through emulation filters down to one driver.
//
// Every layer starts with UdxDevice. A base operation forwards to the next lower layer when
// there is one and otherwise answers its default; the few marked "no forward" answer their
// default always, and WorldToDevice, DeviceToWorld, GetCurveTextThreshold and GetFountainSteps
// always forward (the driver at the bottom answers them). Each layer owns the one below it.
#pragma once

#include "nodepath.h"
#include "win32/win32.h"
#include "transfo.h"
#include "udxfill.h"
#include "worldrect.h"

#include "support/raise.h"

#include <cstdint>
#include <memory>
#include <source_location>
#include <vector>

struct ClipArea;
struct ColorFilter;
struct ColorFilterList;
struct ByteStream;

// World coordinates (internal units, y up) and device coordinates: both 32-bit pairs.
typedef POINT WorldPoint;
typedef POINT DevicePoint;

// A word argument whose contents the driver that uses it defines; wide enough for an address.
typedef intptr_t UdxWord;

// Results of device operations. One list for the whole engine and the picture files.
enum UdxStatus : int {
    kUdxOk = 0,
    kUdxClosed = 50,        // device closed, replay cancelled, container not played
    kUdxFailed = 100,       // the drawing itself failed; no mapping to restore
    kUdxWrongState = 200,   // recording already on / not on, nothing to pop
    kUdxNoMemory = 201,     // no memory for a filter, a buffer or a path
    kUdxNotSupported = 202, // this layer cannot and has nothing below it
    kUdxBadImage = 257,     // an image that cannot be drawn or read
    kUdxReplayErrors = 258, // a replay in which 512 instructions failed
    kUdxBadConversion = 259,
    kUdxNestingRefused = 260, // KVX writer: page nesting refused
    kUdxWriteError = 301,
    kUdxReadError = 350, // read error or a picture that cannot be played
    kUdxReadTruncated = 353,
    kUdxReadBadRecord = 354,
    kUdxThumbnailRefused = 356,
    kUdxClipFailed = 600,
    kUdxPrintAborted = 700,
    kUdxPrintFailed = 701,
};

// The one raise point of the device layer and the picture files: a check that refuses answers
// `return UdxRaise(kUdxReadError);`, which records the code and where it was raised, so a test
// can tell which of several checks refused (UdxTakeRaises: oldest first, then forgotten). A check
// that a reader made for it passes the reader's reason on (`UdxRaise(kUdxReadError, r.error())`).
int UdxRaise(int status, std::source_location where = std::source_location::current());
int UdxRaise(int status, const char* reason, std::source_location where = std::source_location::current());
std::vector<support::Raise> UdxTakeRaises();

// Features a layer may handle itself, asked with QueryCapability(code, argument).
enum UdxCapability : int {
    kCapReserved1 = 1,
    kCapReserved2 = 2,
    kCapComplexFills = 3,    // PostScript, bitmap, vector, texture fills through a clip path
    kCapContainers = 4,      // containers played by the driver
    kCapFill = 5,            // the given UdxFill (null: every fill)
    kCapClipStack = 6,       // AddClippingRegion / RemoveLastClippingRegion
    kCapTextMatrix = 7,      // text under the given TransfoMatrix
    kCapOutlinedText = 8,    //
    kCapTextComplexFill = 9, // text with fountain, bitmap, vector or texture fills
    kCapReserved10 = 10,
    kCapClippedImage = 11,  // DrawImageTransformed clipped to a polygon
    kCapComplexSet = 12,    // a feature of the complex-object set
    kCapTint = 13,          //
    kCapGlobalTransfo = 14, //
    kCapSolidPath = 15,     // FillPathSolid for uniform fills
    kCapMappingMode = 16,   //
    kCapClipPerRegion = 17, // the driver keeps the clip one region at a time
    kCapOutline = 18,       // the given UdxOutline
    kCapMaskedImage = 19,   // images with a one-bit transparency mask
    kCapImageColour = 20,   // images of the colour type the argument word names (1 CMYK)
    kCapCapitals = 21,      // small and all capitals
    kCapRelativeTiles = 22, // bitmap fills whose tile size is relative to the object
    kCapCallbackPlayer = 23,
};

enum UdxDeviceType : int {
    kUdxGdi = 1,
    kUdxDisplay = 2,
    kUdxKvxWriter = 9,
    kUdxMetafile = 10,
    kUdxDib = 11,
    kUdxCallback = 12,
    kUdxBitmapMono = 13,
    kUdxResourceScan = 14,
    kUdxPostScript = 15,
    kUdxPrinter = 16,
    kUdxResourceScan2 = 18,
    kUdxBitmapColour = 19,
    kUdxPrintJob = 20,
    kUdxGdiNoCull = 21,
};

class UdxDevice;
class UdxFront;

// Procedures cross the device layer by callback: each answers nonzero when it played the
// procedure into the target device.
typedef int (*UdxProcedureCallback)(UdxDevice* target, int index, void* userData);

struct UdxCallbackSet {
    UdxProcedureCallback pattern;    // vector-pattern procedure
    UdxProcedureCallback container;  // container procedure
    UdxProcedureCallback lens;       // lens procedure
    UdxProcedureCallback container2; // container procedure, second entry
    void* userData;
};

// Plays a pattern through PlayPatternNested of the device given as user data.
int UdxDefaultPatternCallback(UdxDevice* target, int index, void* userData);

class UdxDevice {
  public:
    UdxDevice() = default;
    UdxDevice(const UdxDevice&) = delete;
    UdxDevice& operator=(const UdxDevice&) = delete;

    // --- the 91 operations, in slot order ---------------------------------------------------
    virtual ~UdxDevice(); // 0: destroys the next layer
    virtual void Close();
    virtual UdxDevice* CloneOnto(UdxDevice* driver);
    virtual int IsRectVisible(const WorldRect* rect);
    virtual int GetDrawnCount();
    virtual void SetDrawnCount(int count);
    virtual int BeginTextObject(void* textObject);
    virtual int EndTextObject();
    virtual int BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix, const WorldRect* box);
    virtual int EndTextGroup();
    virtual int SetTextStyle(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle);
    virtual int DrawChar(uint32_t character, const WorldPoint* position);
    virtual int DrawChars(int count, const uint16_t* characters, const WorldPoint* positions);
    virtual int DrawText8(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle,
                          const TransfoMatrix* matrix, const WorldPoint* positions, const char* text,
                          int length, const WorldRect* box);
    virtual int SimpleWideText(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle,
                               const TransfoMatrix* matrix, const WorldPoint* positions, const uint16_t* text,
                               int length, const WorldRect* box);
    virtual int SetTextFillOutline(const UdxStyle* style);
    virtual int PolyCurve(const UdxStyle* style, int count, const WorldPoint* points,
                          const PathNodeType* types, const WorldRect* bounds, WorldRect* extent);
    virtual int DrawImage(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                          const TransfoMatrix* placement, const WorldRect* bounds, UdxWord word1,
                          UdxWord word2);
    virtual int EraseToColor(UdxWord unused, const ColorRecord* colour);
    virtual int Rectangle(const UdxStyle* style, int cx, int cy, int width, int height, int radius, int angle,
                          const WorldRect* bounds, WorldRect* extent);
    virtual int Ellipse(const UdxStyle* style, int cx, int cy, int width, int height, int start, int end,
                        int pie, int angle, const WorldRect* bounds, WorldRect* extent);
    virtual int AddClippingRegion(const ClipArea* region, int mode, int allowEmulation);
    virtual int RemoveLastClippingRegion();
    virtual int SetClippingRegion(const ClipArea* region);
    virtual int ClearClipping();
    virtual int IsDeviceClipSet();
    virtual int IsClipEmulated();
    virtual UdxDevice* GetClipLayer();
    virtual int PushTint(const ColorFilter* tint);
    virtual int PopTint();
    virtual int PushColorTransform(ColorFilter* filter);
    virtual int PushColorTransforms(ColorFilterList* list);
    virtual int PopColorTransforms(int count);
    virtual UdxDevice* GetTintFilter();
    virtual int PushMappingMode(const WorldRect* picture, const WorldRect* target);
    virtual int PopMappingMode();
    virtual int QueryCapability(int code, const void* argument);
    virtual int BeginPage();
    virtual int EndPage();
    virtual int BeginLayer(void* layer);
    virtual int EndLayer();
    virtual int BeginGroup();
    virtual int EndGroup();
    virtual int Comment(const char* text, int length);
    virtual int SetThumbnail(const void* data, int size);
    virtual int PlayEmbeddedFile(ByteStream* stream);
    virtual int BeginEmbedded(int key, int* index);
    virtual int EndEmbedded(int index);
    virtual void NotifyReleased(int lensKey);
    virtual int IsValid();
    virtual int GetDeviceType();
    virtual void WorldToDevice(int count, const WorldPoint* in, DevicePoint* out);
    virtual void DeviceToWorld(int count, const DevicePoint* in, WorldPoint* out);
    virtual int SnapVectorToDevice(WorldPoint* origin, WorldPoint* end);
    virtual int GetCurveTextThreshold();
    virtual int GetFountainSteps();
    virtual int ExchangeCallbacks(const UdxCallbackSet* set, UdxCallbackSet* old);
    virtual int Reserved57(UdxWord word);
    virtual int AddGlobalTransfo(const TransfoMatrix* matrix);
    virtual int RestoreLastGlobalTransfo();
    virtual UdxDevice* GetTransformFilter();
    virtual int BeginTextStream(UdxWord word);
    virtual int EndTextStream();
    virtual int TextFrame(UdxWord w1, UdxWord w2, UdxWord w3, UdxWord w4);
    virtual int BeginParagraph(void* paragraph);
    virtual int EndParagraph();
    virtual int CharInfo(void* info);
    virtual int Characters(int count, UdxWord characters, UdxWord info);
    virtual int WantsPagePrepass();
    virtual int FillPolygonSolid(const WorldPoint* points, int count, const ColorRecord* colour);
    virtual int PolylineSolid(const WorldPoint* points, int count, const ColorRecord* colour);
    virtual int FillPathSolid(const WorldPoint* points, const PathNodeType* types, int count,
                              const ColorRecord* colour);
    virtual int StrokePathSolid(const WorldPoint* points, const PathNodeType* types, int count,
                                const ColorRecord* colour);
    virtual int FillPathWithBitmap(void* bitmap, const void* parameters, int count, const WorldPoint* points,
                                   const PathNodeType* types, const ColorRecord* foreground,
                                   const ColorRecord* background, const WorldRect* bounds);
    virtual int FillRectWithImage(void* image, UdxWord w1, UdxWord w2, UdxWord w3,
                                  const ColorRecord* foreground, const ColorRecord* background,
                                  const WorldRect* target);
    virtual int DrawImageTransformed(UdxStyle* style, void* image, int kind, int count,
                                     const WorldPoint* clip, const PathNodeType* types,
                                     const WorldRect* placement, const WorldRect* bounds,
                                     const TransfoMatrix* matrix, UdxWord word);
    // The tile front made (a UdxFront*), or 0.
    virtual UdxWord CreateTileDevice(UdxWord word);
    virtual int AdoptNestedDevice(UdxDevice* nested);
    virtual int DestroyTileDevice(UdxWord word);
    // The tile front's image (a RasterImage*), the front destroyed; 0 when there is none.
    virtual UdxWord DetachTileImage(UdxWord word);
    virtual int DrawTile(UdxWord w1, UdxWord w2, UdxWord w3, UdxWord w4, UdxWord w5, UdxWord w6, UdxWord w7);
    virtual int FreeTileImage(UdxWord word);
    virtual int PlayPattern(int index);
    virtual int WriteLine(UdxWord w1, UdxWord w2);
    virtual int SetFillRule(int rule);
    virtual int RestoreFillRule();
    virtual int SetHalftoneScreen(const HalftoneScreen* screen);
    virtual int ClearHalftoneScreen();
    virtual int PlayContainer(int index);
    virtual int PlayLens(int index);
    virtual int PlayPatternNested(void* target, int index);

    // --- the stack ---------------------------------------------------------------------------
    // Inserts `layer` directly below this one; it takes this layer's owner and next.
    void PushLayer(UdxDevice* layer);
    // Unlinks and returns the layer directly below this one (its next cleared), or null.
    UdxDevice* PopLayer();
    // The layer of the owner's chain whose next is this one; null when not in the chain.
    UdxDevice* FindLayerAbove();
    // The last layer of the owner's chain.
    UdxDevice* FindBottom();
    // The default set: pattern callback through this device, no container or lens callback;
    // the second container entry is left as it was.
    void InitCallbackSet(UdxCallbackSet* set);

    UdxFront* owner = nullptr;
    UdxDevice* next = nullptr;
};

// What the factory and the front insert between themselves and a driver. A front makes the
// engine's own layers unless its maker hands it others (a test's); a maker left null counts as
// a layer that could not be made.
class UdxRecordList;
struct UdxLayerMakers {
    // The clip-stack layer over a driver that keeps no clip stack.
    UdxDevice* (*clipStackLayer)(int flatteningLevel, int miter);
    void (*setClipStackMiter)(UdxDevice* layer, int miter);
    // The complex-object filter over a driver that lacks one of its features.
    UdxDevice* (*complexObjectFilter)(int miter);
    UdxDevice* (*tintFilter)(const ColorFilter* tint);
    UdxDevice* (*transformFilter)(const TransfoMatrix* matrix);
    UdxDevice* (*mappingFilter)(const WorldRect* picture, const WorldRect* target);
    UdxDevice* (*containerFilter)();
    // Recording: a record filter over the caller's list (or its own when null), the list taken
    // back from it, whether a list is empty, its release, and a replay filter over a list (over
    // a copy of it when `copy` is set; otherwise the filter takes the list).
    UdxDevice* (*recordFilter)(UdxRecordList* list);
    UdxRecordList* (*takeRecordList)(UdxDevice* recordFilter);
    int (*recordListEmpty)(const UdxRecordList* list);
    void (*freeRecordList)(UdxRecordList* list);
    UdxDevice* (*replayFilter)(UdxRecordList* list, int copy);
};

// A driver maker: the bottom layer of a device of one type, over the front and the caller's
// descriptor; null when it cannot be made.
typedef UdxDevice* (*UdxDriverMaker)(UdxFront* front, void* descriptor);

// The engine's own layers: the clip stack, complex-object, emulation, record and replay filters.
const UdxLayerMakers& UdxEngineLayerMakers();
// Installs the driver of a type; the previous maker of the type, or null.
UdxDriverMaker UdxSetDriverMaker(int type, UdxDriverMaker maker);

// The miter parameter the emulation layers get when the descriptor carries none.
constexpr int kUdxDefaultMiter = 45000000;

// The descriptor of the GDI types (1, 2, 21, and the one inside a print job): 32 fields that
// the caller zero-fills before setting those it uses. Fields that hold an address are
// pointer-sized.
struct UdxGdiDesc {
    void* context; // CgiContext* of the target device context
    int32_t penDetail;
    int32_t refusePostScriptFills;
    int32_t unused4[3];
    void* palette; // PaletteContext*
    int32_t visibleRectFlag;
    WorldRect visibleRect;
    int32_t flatteningLevel; // 1 = finest
    int32_t miter;           // handed to the emulation layers
    int32_t unused15;
    int32_t fountainSteps;
    int32_t unused17;
    int32_t polyFillMode; // 1 alternate, 2 winding
    int32_t greekingThreshold;
    int32_t colourMode; // 2 = palette-relative colours
    int32_t unused21[3];
    int32_t textAsPaths;
    int32_t noCulling;
    int32_t unused26;
    UdxCallbackSet callbacks;
    UdxDevice* clipLayer;
};

// A print job handed to types 15 and 20 starts with the address of its GDI descriptor; type 16
// gets a record of two words: the address of such a print job and the GDI descriptor it draws
// on (null: the job's).
struct UdxPrintJobHead {
    UdxGdiDesc* gdi;
};
struct UdxPrinterHead {
    UdxPrintJobHead* job;
    UdxGdiDesc* gdi;
};

// The outline miter parameter the factory reads from a descriptor of the type.
int UdxDescriptorMiter(int type, const void* descriptor);

// The top of every stack.
class UdxFront : public UdxDevice {
  public:
    // The factory: the driver of the type with the layers it lacks between it and the front,
    // made by `layers` (the engine's own when null).
    UdxFront(int type, void* descriptor, const UdxLayerMakers* layers = nullptr);
    // A front made by CloneOnto: over the given top only, with the layers of the front cloned.
    explicit UdxFront(UdxDevice* top, const UdxLayerMakers* layers = nullptr);

    void Close() override;
    UdxDevice* CloneOnto(UdxDevice* driver) override;
    int GetDrawnCount() override;
    void SetDrawnCount(int count) override;
    int BeginTextObject(void* textObject) override;
    int BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix, const WorldRect* box) override;
    int EndTextGroup() override;
    int SetTextStyle(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle) override;
    int DrawChar(uint32_t character, const WorldPoint* position) override;
    int DrawChars(int count, const uint16_t* characters, const WorldPoint* positions) override;
    int DrawText8(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle,
                  const TransfoMatrix* matrix, const WorldPoint* positions, const char* text, int length,
                  const WorldRect* box) override;
    int SimpleWideText(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle,
                       const TransfoMatrix* matrix, const WorldPoint* positions, const uint16_t* text,
                       int length, const WorldRect* box) override;
    int IsRectVisible(const WorldRect* rect) override;
    int PolyCurve(const UdxStyle* style, int count, const WorldPoint* points, const PathNodeType* types,
                  const WorldRect* bounds, WorldRect* extent) override;
    int DrawImage(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                  const TransfoMatrix* placement, const WorldRect* bounds, UdxWord word1,
                  UdxWord word2) override;
    int Ellipse(const UdxStyle* style, int cx, int cy, int width, int height, int start, int end, int pie,
                int angle, const WorldRect* bounds, WorldRect* extent) override;
    int RemoveLastClippingRegion() override;
    int ClearClipping() override;
    int PushTint(const ColorFilter* tint) override;
    int PopTint() override;
    int PushMappingMode(const WorldRect* picture, const WorldRect* target) override;
    int PopMappingMode() override;
    int BeginPage() override;
    int EndPage() override;
    int EndLayer() override;
    int BeginGroup() override;
    int EndGroup() override;
    int Comment(const char* text, int length) override;
    int SetThumbnail(const void* data, int size) override;
    int PlayEmbeddedFile(ByteStream* stream) override;
    int BeginEmbedded(int key, int* index) override;
    int EndEmbedded(int index) override;
    int IsValid() override;
    int GetDeviceType() override;
    int AddGlobalTransfo(const TransfoMatrix* matrix) override;
    int RestoreLastGlobalTransfo() override;
    int BeginTextStream(UdxWord word) override;
    int EndTextStream() override;
    int TextFrame(UdxWord w1, UdxWord w2, UdxWord w3, UdxWord w4) override;
    int BeginParagraph(void* paragraph) override;
    int EndParagraph() override;
    int Characters(int count, UdxWord characters, UdxWord info) override;

    // The counted and closed-tested forms behind UdxRectangle and UdxAddClippingRegion.
    int CountedRectangle(const UdxStyle* style, int cx, int cy, int width, int height, int radius, int angle,
                         const WorldRect* bounds, WorldRect* extent);
    int TestedAddClippingRegion(const ClipArea* region, int mode);
    int BeginRecording(UdxRecordList* list);
    int EndRecording();

    int type = 0;
    int32_t unused = 0;
    int closed = 0;
    int drawnCount = 0;
    int recording = 0;
    int copyOnReplay = 0;
    UdxDevice* recordFilter = nullptr;

  private:
    int PopFilter(UdxDevice* filter);

    const UdxLayerMakers* layers_;
};

// --- engine start and stop ---------------------------------------------------------------
int UdxInit();
int UdxTerm();
int UdxEngineInit();
int UdxEngineTerm();

// The engine's shared state while it runs (null buffers and brush otherwise).
enum UdxWorkBuffer {
    kUdxPolygonPoints,
    kUdxPolygonCounts,
    kUdxSubpathPoints,
    kUdxGroupCounts,
    kUdxClipScratch
};
constexpr int32_t kUdxWorkBufferSizes[5] = {96000, 16004, 64000, 16004, 8000};
void* UdxGetWorkBuffer(int which);
HBRUSH UdxGetPostScriptBrush();
int UdxGetFontRasterizer();
int UdxGetClippingForFills();
HPALETTE UdxGetScreenPalette();
int UdxEngineUsers();

// The screen's palette size (0 without a palette device or below 32 entries) and a palette for
// a device context: kind 1 none, kind 2 the given LOGPALETTE, others a colour cube.
int GdiPaletteSize(HDC dc);
HPALETTE GdiCreatePalette(HDC dc, int kind, const LOGPALETTE* palette);

// --- devices and the function interface --------------------------------------------------
// A device of the type over the descriptor; `layers` as for the front.
UdxFront* UdxCreateDevice(int type, void* descriptor, const UdxLayerMakers* layers = nullptr);
int UdxDestroyDevice(UdxFront* device);
// A device that destroys itself.
struct UdxDeviceDeleter {
    void operator()(UdxFront* device) const { UdxDestroyDevice(device); }
};
using UdxDevicePtr = std::unique_ptr<UdxFront, UdxDeviceDeleter>;

int UdxGetDeviceType(UdxFront* device);
int UdxIsRectVisible(UdxFront* device, const WorldRect* rect);
int UdxGetDrawnCount(UdxFront* device);
void UdxSetDrawnCount(UdxFront* device, int count);
int UdxBeginTextObject(UdxFront* device, void* textObject);
int UdxEndTextObject(UdxFront* device);
int UdxBeginTextGroup(UdxFront* device, const UdxStyle* style, const TransfoMatrix* matrix,
                      const WorldRect* box);
int UdxEndTextGroup(UdxFront* device);
int UdxSetTextStyle(UdxFront* device, const UdxStyle* style, int font, uint32_t fontStyle, int size,
                    int angle);
int UdxDrawChars(UdxFront* device, int count, const uint16_t* characters, const WorldPoint* positions);
int UdxSimpleWideText(UdxFront* device, const UdxStyle* style, int font, uint32_t fontStyle, int size,
                      int angle, const TransfoMatrix* matrix, const WorldPoint* positions,
                      const uint16_t* text, int length, const WorldRect* box);
int UdxPolyCurve(UdxFront* device, const UdxStyle* style, int count, const WorldPoint* points,
                 const PathNodeType* types, const WorldRect* bounds, WorldRect* extent);
int UdxDrawImage(UdxFront* device, const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                 const TransfoMatrix* placement, const WorldRect* bounds, UdxWord word1, UdxWord word2);
int UdxRectangle(UdxFront* device, const UdxStyle* style, int cx, int cy, int width, int height, int radius,
                 int angle, const WorldRect* bounds, WorldRect* extent);
int UdxEllipse(UdxFront* device, const UdxStyle* style, int cx, int cy, int width, int height, int start,
               int end, int pie, int angle, const WorldRect* bounds, WorldRect* extent);
int UdxAddClippingRegion(UdxFront* device, const ClipArea* region, int mode);
int UdxRemoveLastClippingRegion(UdxFront* device);
int UdxClearClipping(UdxFront* device);
int UdxPushTint(UdxFront* device, const ColorFilter* tint);
int UdxPopTint(UdxFront* device);
int UdxPushMappingMode(UdxFront* device, const WorldRect* picture, const WorldRect* target);
int UdxPopMappingMode(UdxFront* device);
int UdxBeginPage(UdxFront* device);
int UdxEndPage(UdxFront* device);
int UdxBeginLayer(UdxFront* device, void* layer);
int UdxEndLayer(UdxFront* device);
int UdxBeginGroup(UdxFront* device);
int UdxEndGroup(UdxFront* device);
int UdxComment(UdxFront* device, const char* text, int length);
int UdxBeginEmbedded(UdxFront* device, int key, int* index);
int UdxEndEmbedded(UdxFront* device, int index);
int UdxExchangeCallbacks(UdxFront* device, const UdxCallbackSet* set, UdxCallbackSet* old);
int UdxAddGlobalTransfo(UdxFront* device, const TransfoMatrix* matrix);
int UdxRestoreLastGlobalTransfo(UdxFront* device);
int UdxBeginTextStream(UdxFront* device, UdxWord word);
int UdxEndTextStream(UdxFront* device);
int UdxTextFrame(UdxFront* device, UdxWord w1, UdxWord w2, UdxWord w3, UdxWord w4);
int UdxBeginParagraph(UdxFront* device, void* paragraph);
int UdxEndParagraph(UdxFront* device);
int UdxCharInfo(UdxFront* device, void* info);
int UdxCharacters(UdxFront* device, int count, UdxWord characters, UdxWord info);
int UdxWantsPagePrepass(UdxFront* device);
int UdxBeginRecording(UdxFront* device, UdxRecordList* list);
int UdxEndRecording(UdxFront* device);
