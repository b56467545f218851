// The base of every driver, the bottom layer of a device stack: world-to-device conversion at
// 2540 world units per device unit, one-call text turned into the text bracket, rectangles and
// ellipses as paths, and the stacks of mapping modes and colour transformations.
#pragma once

#include "udxdev.h"

// A saved mapping: window origin x, y; window extent x, y; viewport origin x, y; viewport
// extent x, y.
struct UdxMapping {
    int32_t values[8];
};

// Saved mappings in a circular list addressed by its last node. Pushing past the depth, or
// without memory for a node, fails and leaves the stack as it was.
class UdxMappingStack {
  public:
    static constexpr int kDepth = 64;
    ~UdxMappingStack() { Clear(); }
    // Takes the record; false (the record still the caller's) when it cannot be kept.
    bool Push(UdxMapping* mapping);
    // The last record pushed, now the caller's; null when empty.
    UdxMapping* Pop();
    void Clear();
    int Depth() const { return depth_; }

  private:
    struct Node {
        Node* next;
        UdxMapping* mapping;
    };
    Node* last_ = nullptr;
    int depth_ = 0;
};

class UdxDriver : public UdxDevice {
  public:
    UdxDriver();
    ~UdxDriver() override;

    int IsRectVisible(const WorldRect* rect) override;
    int DrawChars(int count, const uint16_t* characters, const WorldPoint* positions) override;
    int DrawText8(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle,
                  const TransfoMatrix* matrix, const WorldPoint* positions, const char* text, int length,
                  const WorldRect* box) override;
    int SimpleWideText(const UdxStyle* style, int font, uint32_t fontStyle, int size, int angle,
                       const TransfoMatrix* matrix, const WorldPoint* positions, const uint16_t* text,
                       int length, const WorldRect* box) override;
    int Rectangle(const UdxStyle* style, int cx, int cy, int width, int height, int radius, int angle,
                  const WorldRect* bounds, WorldRect* extent) override;
    int Ellipse(const UdxStyle* style, int cx, int cy, int width, int height, int start, int end, int pie,
                int angle, const WorldRect* bounds, WorldRect* extent) override;
    int PushColorTransform(ColorFilter* filter) override;
    int PushColorTransforms(ColorFilterList* list) override;
    int PopColorTransforms(int count) override;
    int PushMappingMode(const WorldRect* picture, const WorldRect* target) override;
    int PopMappingMode() override;
    int PlayEmbeddedFile(ByteStream* stream) override;
    void WorldToDevice(int count, const WorldPoint* in, DevicePoint* out) override;
    void DeviceToWorld(int count, const DevicePoint* in, WorldPoint* out) override;
    int GetCurveTextThreshold() override;
    int GetFountainSteps() override;
    int Reserved57(UdxWord word) override;
    int AddGlobalTransfo(const TransfoMatrix* matrix) override;
    int RestoreLastGlobalTransfo() override;

    // The private operations that follow the 91.
    virtual int SetMapping(const UdxMapping* mapping);
    virtual int GetMapping(UdxMapping* mapping);
    virtual int SetColorTransform(ColorFilterList* list);
    virtual int DriverPrivate1(UdxWord word);
    virtual void DriverPrivate2(UdxWord word);
    virtual int DriverPrivate3(UdxWord word);
    // The fourth is added by the drivers that have one (the GDI devices, the metafile device);
    // the others do not support it.
    virtual int DriverPrivate4(UdxWord word);

    int32_t word1 = 1;
    int32_t word2 = 100;
    UdxMappingStack* mappings = nullptr;
    ColorFilterList* colourTransforms = nullptr;
    int suspendCount = 0;

  private:
    int TextBracket(const UdxStyle* groupStyle, const UdxStyle* style, int font, uint32_t fontStyle, int size,
                    int angle, const TransfoMatrix* matrix, const WorldPoint* positions, const uint16_t* text,
                    int length, const WorldRect* box);
};

// One run of text through a device's text bracket: BeginTextObject, BeginTextGroup(group style),
// SetTextStyle(style), DrawChars (a negative length: up to the terminating zero), EndTextGroup
// whenever the group began, EndTextObject always; the first failure.
int UdxTextBracket(UdxDevice* device, const UdxStyle* groupStyle, const UdxStyle* style, int font,
                   uint32_t fontStyle, int size, int angle, const TransfoMatrix* matrix,
                   const WorldPoint* positions, const uint16_t* text, int length, const WorldRect* box);

// World units per device unit of a driver that maps no other way.
constexpr int kUdxWorldPerDevice = 2540;

// Plays a KVX picture into a device; installed by the picture player. 0 when played, else the
// player's status; without a player every embedded picture answers 350.
typedef int (*UdxEmbeddedPlayer)(UdxDevice* target, ByteStream* stream);
void UdxSetEmbeddedPlayer(UdxEmbeddedPlayer player);
