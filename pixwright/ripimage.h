// pixwright's image commands over the raster library: convert to another image kind, flip,
// rotate, resample and crop, each giving a new image (null on failure, everything it made freed)
// and never touching its source; the view's image slots with one-step undo and the snapshot
// around the Resample dialog; the world extent of an image and the zoom scale limits.
#pragma once

#include "raster.h"

#include <cstdint>

// Image kind codes of the Convert to commands (RasterImageType and its creation codes).
enum RipImageKind : int {
    kRipKindRgb = 1,
    kRipKindGrey = 5,
    kRipKindBlackWhite = 6,
    kRipKind256 = 8,
    kRipKind16 = 9,
    kRipKindIndexed = 10,
};

// ConversionMask bits: the kinds the Convert to commands may produce.
enum RipConversionBits : int {
    kConvertBlackWhite = 0x01,
    kConvert16 = 0x02,
    kConvert256 = 0x04,
    kConvertRgb = 0x10,
    kConvertCmyk = 0x20, // no command makes CMYK
    kConvertGrey = 0x80,
};

// Whether the Convert to command for a kind is enabled for the image under the mask.
bool RipConvertEnabled(const RasterImage* image, int kind, int conversionMask);

// A 24-bit RGB image (same size and resolution) converted from the image; null on failure.
RasterImage* RasterImageToRgbCopy(RasterImage* image);
// An indexed image of `bits` from an RGB image by nearest colour into a copy of the palette.
RasterImage* RasterImageFromRgb(RasterImage* rgb, const RasterPalette* palette, int bits);

RasterImage* RipConvertImage(RasterImage* current, int kind);
// horizontal 1 mirrors left-right, 0 top-bottom. *outOfMemory is set when the duplicate of a
// non-4-bit image could not be made (the caller tells the user).
RasterImage* RipFlipImage(RasterImage* current, int horizontal, bool* outOfMemory);
// Counter-clockwise by whole degrees (a negative angle turns by 360 + angle); the corners the
// turn uncovers are white and the image grows to hold the turned corners.
RasterImage* RipRotateImage(RasterImage* current, int degrees);
// To width x height (truncated; 0 or less refused) at the resolution in pixels per kilometre
// (0.0 keeps the image's), scaled with the resampling mode (1 default, 2 smooth).
RasterImage* RipResampleImage(RasterImage* current, double width, double height, double resolution,
                              int resampling);

// World coordinates of an image: one unit a pixel, origin at the centre, y upwards.
struct RipExtent {
    int32_t left, top, right, bottom;
    int32_t width() const { return right - left; }
    int32_t height() const { return top - bottom; }
};
RipExtent RipImageExtent(const RasterImage* image);
// The part of the image under a world selection (smallest x, smallest y, largest x, largest y);
// null when it misses the image's extent.
RasterImage* RipCropImage(RasterImage* current, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Pixels per inch from pixels per kilometre, rounded; and back, truncated.
int RipDpiOfResolution(double pixelsPerKilometre);
int RipResolutionOfDpi(double dpi);

// The view's images: current (shown and edited), previous (the undo image) and the two copies
// kept while the Resample dialog is open. Every image dropped is freed with its palette.
class RipImageSlots {
  public:
    RipImageSlots() = default;
    RipImageSlots(const RipImageSlots&) = delete;
    RipImageSlots& operator=(const RipImageSlots&) = delete;
    ~RipImageSlots();

    RasterImage* current() const { return current_; }
    RasterImage* previous() const { return previous_; }
    bool undoAvailable() const { return undoAvailable_; }
    bool modified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }

    // A duplicate of the document's image becomes current; false when it cannot be made.
    bool TakeFrom(const RasterImage* documentImage);
    // A command's result becomes current and the image before it previous; false for null.
    bool Install(RasterImage* made);
    // Swaps current and previous when undo is available; true whenever there is a current image.
    bool Undo();
    bool CanUndo() const { return current_ && previous_ && undoAvailable_; }
    // Copies of current and previous; false when a copy could not be made.
    bool Keep();
    // Settles what happened since Keep: accepted keeps the result with the kept image as the undo
    // image, otherwise the kept images come back.
    void Restore(bool accepted);
    // The document took current: nothing to undo, nothing modified.
    void Saved();

  private:
    RasterImage* current_ = nullptr;
    RasterImage* previous_ = nullptr;
    RasterImage* keptCurrent_ = nullptr;
    RasterImage* keptPrevious_ = nullptr;
    bool undoAvailable_ = false;
    bool modified_ = false;
};

// The zoom of a rectangle (x1, y1, x2, y2 in image pixels) into a client area: the centre
// always moves; the scales (image pixels per client pixel) are taken only within 0.01..30000.
struct RipZoom {
    int32_t centreX = 0, centreY = 0;
    double scaleX = 0, scaleY = 0;
    int32_t visibleWidth = 0, visibleHeight = 0;
    bool storeX = false, storeY = false; // a scale of exactly 0.01 passes but is not stored
};
// 0 when there is nothing to do (no client area or an empty rectangle), -1 when a scale is out
// of range (the view beeps; only the centre is valid), 1 when the scales apply.
int RipZoomRect(int clientWidth, int clientHeight, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                RipZoom* zoom);
