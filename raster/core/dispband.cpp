// The band drawer: set up once per drawing (buffers, views and the output image that every band
// reuses, the row converter the screen needs, the bitmap header), and the band procedures that
// copy one band out of the image, scale it, correct it for the monitor, convert it for the
// screen and hand it to StretchDIBits. Also the monitor-correction steps of the display.
#include "rdisplay.h"

#include "clrcms.h"
#include "rasterop.h"

#include "win32/win32.h"

#include <algorithm>
#include <cstring>

namespace {

// ---- the converter table ----

enum SourceClass { kSourceRgb, kSourceGrey, kSourceIndexed, kSourceClasses };
// Columns: modes 1, 2, 3, 6, then 4 and 5.
enum ModeColumn { kModeNearest, kModeDiffusion, kModeOrdered, kModeOrdered16, kModePatterns, kModeColumns };
// The rows of kConverters, in the order of its initialisers, so a new depth needs a new block
// there at the same position. Depths 15 and 16 share kDepth5Bit; a depth such as 24 has no row and
// is shown without a converter.
enum DepthRow { kDepth1, kDepth4, kDepth8, kDepth5Bit, kDepthRows };

// Pointers to the converter constants, so the table is fixed before any code runs.
const RowConverter* const kConverters[kDepthRows][kSourceClasses][kModeColumns] = {
    {
        {nullptr, &DiffuseRgbToBits1, &DitherRgbToBits1, &DitherRgbToBits1, nullptr},
        {nullptr, &DiffuseGreyToBits1, &DitherGreyToBits1, &DitherGreyToBits1, nullptr},
        {nullptr, &DiffuseIndex8ToBits1, &DitherIndex8ToBits1, &DitherIndex8ToBits1, nullptr},
    },
    {
        {&DispRgbToStd16Threshold, &DiffuseRgbToStd16, &DitherRgbToStd16, &DitherRgbToStd16,
         &DispRgbToStd16Threshold},
        {&DispGreyToStd16Threshold, &DiffuseGreyToStd16, &DitherGreyToStd16, &DitherGreyToStd16,
         &DispGreyToStd16Threshold},
        {&DispIndex8ToStd16Threshold, &DiffuseIndex8ToStd16, &DitherIndex8ToStd16, &DitherIndex8ToStd16,
         &DispIndex8ToStd16Threshold},
    },
    {
        {&DispRgbToStd236Nearest, &DiffuseRgbToStd236, &DitherRgbToStd236, &DitherRgbToStd16Bytes,
         &DispRgbToStd236Nearest},
        {&DispGreyToStd236Nearest, &DiffuseGreyToStd236, &DitherGreyToStd236, &DitherGreyToStd16Bytes,
         &DispGreyToStd236Nearest},
        {&DispIndex8ToStd236Nearest, &DiffuseIndex8ToStd236, &DitherIndex8ToStd236, &DitherIndex8ToStd16Bytes,
         &DispIndex8ToStd236Nearest},
    },
    {
        {nullptr, &DiffuseRgbTo5Bit, &DitherRgbTo5Bit, nullptr, nullptr},
        {nullptr, &DiffuseGreyTo5Bit, &DitherGreyTo5Bit, nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    },
};

// Maps a dither mode to its column in kConverters. The two pattern modes share one column, and -1
// for an unknown mode makes ScreenChooseConverter leave the drawer without a converter.
int ModeColumnOf(int mode) {
    switch (mode) {
    case DITHER_NEAREST:
        return kModeNearest;
    case DITHER_DIFFUSION:
        return kModeDiffusion;
    case DITHER_ORDERED:
        return kModeOrdered;
    case DITHER_ORDERED16:
        return kModeOrdered16;
    case DITHER_PATTERN16:
    case DITHER_CLUSTERED:
        return kModePatterns;
    default:
        return -1;
    }
}

// Maps a screen depth to its row in kConverters. The result -1 is no error: it means that the
// screen takes the pixels as they are.
int DepthRowOf(int depth) {
    switch (depth) {
    case 1:
        return kDepth1;
    case 4:
        return kDepth4;
    case 8:
        return kDepth8;
    case 15:
    case 16:
        return kDepth5Bit;
    default:
        return -1;
    }
}

// ---- set-up ----

// A record over the buffer's pixels in the display type: CMYK pixels become RGB rows in place,
// so their view has RGB rows; other views share the buffer's rows.
RasterImage* ViewOver(const RasterImage* buffer, int displayType, RasterPalette* palette) {
    RasterImage* view;
    // The early return skips the stride and pixelBytes copies below, which would give the RGB rows
    // the spacing of four-byte pixels.
    if (buffer->type == RIMG_CMYK32)
        return RasterImageCreateOn(RIMG_RGB24, buffer->width, buffer->height, buffer->xResolution,
                                   buffer->yResolution, buffer->pixels);
    if (displayType == RIMG_INDEXED)
        view = RasterImageCreateIndexedOn(palette, buffer->width, buffer->height, 8, 1, buffer->xResolution,
                                          buffer->yResolution, buffer->pixels);
    else
        view = RasterImageCreateOn(displayType, buffer->width, buffer->height, buffer->xResolution,
                                   buffer->yResolution, buffer->pixels);
    if (!view) return nullptr;
    // The view has to step through the shared pixels exactly as the buffer does, so it takes over
    // the buffer's layout.
    view->stride = buffer->stride;
    view->pixelBytes = buffer->pixelBytes;
    // The grey view borrows the buffer's palette, and the flag records that the palette belongs to
    // someone else.
    if (displayType == RIMG_GREY8 && buffer->palette) {
        view->palette = buffer->palette;
        view->flags |= kImageForeignPalette;
    }
    return view;
}

// Gives a drawer with a converter its error line, whatever the dither mode. It reads both
// converter and output, so the set-up has to fill those two first. Without a converter there is
// nothing to make and the result is true.
bool MakeErrorLine(BandDrawer* drawer) {
    if (!drawer->converter) return true;
    const int width = drawer->output->width;
    drawer->errorLine = ErrorLineCreate(width);
    // The size in bytes that RunConverter clears, so it must not exceed what ErrorLineCreate
    // allocates for this width. The three-channel diffusions in the table use 3 x (width + 1)
    // 16-bit words: for width 100 that is 303 words, within the 312 words (624 bytes) counted
    // here.
    drawer->errorLineBytes = 2 * (3 * width + 12);
    return drawer->errorLine != nullptr;
}

// Sets up 1-bit images, which go to GDI as bits on any screen depth. There is no view, converter
// or error line: BandCopy scales straight into the buffer at device size.
bool SetupBits1(BandDrawer* drawer, const BandPlan* plan, const RasterImage* image) {
    drawer->bandProc = BandDrawBits1;
    drawer->buffer = BandBufferCreate(image, plan->deviceBandWidth, plan->deviceBandHeight);
    if (!drawer->buffer) return false;
    const RasterImage* b = drawer->buffer;
    // The output is a second record over the buffer's own pixels, so a band copied into the buffer
    // is already in place for Transfer.
    drawer->output =
        RasterImageCreateOn(RIMG_BITS1, b->width, b->height, b->xResolution, b->yResolution, b->pixels);
    if (!drawer->output) return false;
    // The header is described by the buffer and not by the output, because the buffer keeps the
    // image's type and palette while the output is a plain bits record made without one.
    drawer->header = DisplayDibHeader(drawer->screen, b);
    return drawer->header != nullptr;
}

// Sets up screens of depth 1, 4 and 8. The buffer has the device size, so the scaling is done by
// BandCopy before the converter runs and the dither pattern falls on device pixels.
bool SetupPaletteScreen(BandDrawer* drawer, const BandPlan* plan, const RasterImage* image) {
    const ScreenInfo* screen = drawer->screen;
    drawer->bandProc = BandDrawPaletteScreen;
    if (image->type == RIMG_INDEXED && image->bitsPerPixel == 4) {
        // Four-bit pixels are unpacked to bytes before they are scaled, so this extra buffer has
        // the band's size in the image, not on the device. BandBufferCreate makes it 8 bits deep.
        drawer->nibbles = BandBufferCreate(image, plan->imageBandWidth, plan->imageBandHeight);
        if (!drawer->nibbles) return false;
    }
    drawer->buffer = BandBufferCreate(image, plan->deviceBandWidth, plan->deviceBandHeight);
    if (!drawer->buffer) return false;
    drawer->view = ViewOver(drawer->buffer, drawer->buffer->type, drawer->buffer->palette);
    if (!drawer->view) return false;
    const RasterImage* view = drawer->view;
    // The choice goes by the view's type, since a CMYK buffer is seen as RGB by the time the
    // converter reads it.
    ScreenChooseConverter(drawer, view->type, image->palette);
    drawer->sourcePalette = image->palette;
    if (drawer->converter) {
        // A 1-bit screen's converters write set bits for white: its bands go as black and white.
        if (screen->depth == 1)
            drawer->output = RasterImageCreate(RIMG_BITS1, view->width, view->height, 0, 0);
        else
            drawer->output = RasterImageCreateIndexed(screen->standardPalette, view->width, view->height,
                                                      screen->depth, 1, 0, 0);
        if (!drawer->output || !MakeErrorLine(drawer)) return false;
    } else {
        // With no converter the output shares the view's pixels, and the band goes out just as it
        // was copied.
        drawer->output =
            ViewOver(view, view->type, view->type == RIMG_INDEXED ? image->palette : view->palette);
        if (!drawer->output) return false;
    }
    drawer->header = DisplayDibHeader(screen, drawer->output);
    return drawer->header != nullptr;
}

// Sets up the screens of other depths and picks one of three band procedures, which differ in who
// scales the band and when. The buffer's size follows from that choice. An image type outside the
// switch makes the set-up fail.
bool SetupDirectColour(BandDrawer* drawer, const BandPlan* plan, const RasterImage* image) {
    const ScreenInfo* screen = drawer->screen;
    int displayType;
    switch (image->type) {
    case RIMG_RGB24:
    case RIMG_CMYK32:
        displayType = RIMG_RGB24;
        break;
    case RIMG_GREY8:
        displayType = RIMG_GREY8;
        break;
    case RIMG_INDEXED:
        displayType = RIMG_INDEXED;
        break;
    default:
        return false;
    }
    if (image->type == RIMG_INDEXED && image->bitsPerPixel == 4) {
        drawer->nibbles = BandBufferCreate(image, plan->imageBandWidth, plan->imageBandHeight);
        if (!drawer->nibbles) return false;
    }
    // The converter has to be known before the procedure is picked, as having one forces
    // BandDrawScaledConverted. The depths that come here can match just the 5-bit row, which has
    // no converters for indexed sources, so sourcePalette may stay null.
    ScreenChooseConverter(drawer, displayType, image->palette);
    int width = plan->imageBandWidth, height = plan->imageBandHeight;
    // Only the widths decide. A band 200 pixels wide shown at 400 with cpuStretch gets a 200-wide
    // buffer and a 400-wide output. One of 800 shown at 400 with cpuShrink, and no converter, gets
    // a 400-wide buffer that BandCopy shrinks into. Otherwise the buffer keeps the image size and
    // StretchDIBits does the scaling.
    if ((plan->deviceBandWidth > plan->imageBandWidth && screen->cpuStretch) || drawer->converter) {
        drawer->bandProc = BandDrawScaledConverted;
    } else if (plan->deviceBandWidth < plan->imageBandWidth && screen->cpuShrink) {
        drawer->bandProc = BandDrawScaled;
        width = plan->deviceBandWidth, height = plan->deviceBandHeight;
    } else {
        drawer->bandProc = BandDrawStretch;
    }
    drawer->buffer = BandBufferCreate(image, width, height);
    if (!drawer->buffer) return false;
    drawer->view = ViewOver(drawer->buffer, displayType, image->palette);
    if (!drawer->view) return false;
    // This procedure scales from the view into the output, so the output needs pixels of its own
    // at device size. In the other two cases it is one more record over the buffer.
    if (drawer->bandProc == BandDrawScaledConverted) {
        const int dw = plan->deviceBandWidth, dh = plan->deviceBandHeight;
        drawer->output = displayType == RIMG_INDEXED
                             ? RasterImageCreateIndexed(image->palette, dw, dh, 8, 1, 0, 0)
                             : RasterImageCreate(displayType, dw, dh, 0, 0);
        if (drawer->output && displayType == RIMG_GREY8 && image->palette) {
            drawer->output->palette = image->palette;
            drawer->output->flags |= kImageForeignPalette;
        }
    } else {
        drawer->output = ViewOver(drawer->view, displayType, drawer->view->palette);
    }
    if (!drawer->output || !MakeErrorLine(drawer)) return false;
    drawer->header = DisplayDibHeader(screen, drawer->output);
    return drawer->header != nullptr;
}

// ---- one band ----

bool RectInside(const RasterImage* image, int x, int y, int width, int height) {
    // The sums are made in 64 bits because x + width may pass the int range: x = 2147483000 with
    // width 1000 would wrap to a negative number and pass the test.
    return width > 0 && height > 0 && x >= 0 && y >= 0 && static_cast<int64_t>(x) + width <= image->width &&
           static_cast<int64_t>(y) + height <= image->height;
}

// Copies the band's image rectangle into the bottom-left width x height of target, scaling when
// the sizes differ. False (nothing copied) when the band leaves the image or the buffers.
bool BandCopy(BandDrawer* drawer, const DisplayBand* band, RasterImage* target, int width, int height) {
    RasterImage* image = band->image;
    const int iw = band->imageWidth, ih = band->imageHeight;
    if (!RectInside(image, band->imageX, band->imageY, iw, ih) || width > target->width ||
        height > target->height || width <= 0 || height <= 0)
        return false;
    RasterRect source, destination;
    // The corners are inclusive, with the larger y given first: imageY 10 and a height of 20 make
    // rows 29 to 10. The destination is set the same way, from height - 1 down to 0.
    RasterRectSet(&source, band->imageX, band->imageY + ih - 1, band->imageX + iw - 1, band->imageY);
    RasterRectSet(&destination, 0, height - 1, width - 1, 0);
    // The band is unpacked at its own size into the corner of nibbles, and the copy below then
    // reads from there, so its source rectangle starts again at 0, 0.
    if (drawer->nibbles) {
        if (iw > drawer->nibbles->width || ih > drawer->nibbles->height) return false;
        RasterRect unpacked;
        RasterRectSet(&unpacked, 0, ih - 1, iw - 1, 0);
        RasterUnpackNibbles(drawer->nibbles, &unpacked, image, &source);
        image = drawer->nibbles;
        source = unpacked;
    }
    // A 1-bit indexed image copies as bits; both records get their types back afterwards.
    const bool asBits = image->type == RIMG_INDEXED && image->bitsPerPixel == 1;
    const int imageType = image->type, targetType = target->type;
    // The caller's image record is changed too while the copy runs, so nothing else may read its
    // type meanwhile. The types are put back before the result is looked at, so a failed copy
    // restores them as well.
    if (asBits) image->type = target->type = RIMG_BITS1;
    const int copied = RasterOpCopy(nullptr, target, &destination, image, &source, 0);
    image->type = imageType;
    target->type = targetType;
    return copied != 0;
}

// Corrects the copied rows across the buffer's full width. RGB is corrected in place; CMYK is read
// from the buffer and written as RGB through the view, which lies on the same memory. Grey and
// indexed pixels are left as they are.
void CorrectBuffer(const BandDrawer* drawer, int rows) {
    RasterImage* buffer = drawer->buffer;
    if (buffer->type == RIMG_RGB24)
        ScreenCorrectRgbRows(drawer->screen, buffer->width, rows, buffer->pixels);
    else if (buffer->type == RIMG_CMYK32)
        ScreenCorrectCmykRows(drawer->screen, buffer->width, rows, drawer->view->pixels, buffer->pixels, 0);
}

// Converts the band from source into the output, or does nothing when the drawer has no converter.
// The band may be smaller than the output, since the rows are stepped by the strides and not by
// the band's width.
void RunConverter(BandDrawer* drawer, const BandPlan* plan, const DisplayBand* band,
                  const RasterImage* source) {
    if (!drawer->converter) return;
    // Set for the diffusion mode alone. The line still holds the last row of the band drawn
    // before, whose errors would otherwise run into the first row of this one.
    if (drawer->clearErrorLine)
        std::memset(drawer->errorLine, 0, static_cast<size_t>(drawer->errorLineBytes));
    RasterImage* out = drawer->output;
    // The phases are distances from the plan's origin, so that an ordered pattern runs on across
    // band borders. The vertical one is taken at the band's bottom device row: with origin.y 100,
    // a band at deviceY 164 and 64 rows high gets 127, and the band above it, at 100, gets 63.
    const int xPhase = band->deviceX - plan->origin.x;
    const int yPhase = band->deviceY + band->deviceHeight - 1 - plan->origin.y;
    drawer->converter(nullptr, drawer->screen->dither, drawer->errorLine, band->deviceWidth,
                      band->deviceHeight, out->pixels, out->stride, out->palette, 0, source->pixels,
                      source->stride, drawer->sourcePalette, xPhase, yPhase);
}

// Sends the bottom-left part of the output to the device. The source size equals the device size
// unless GDI is to scale, and it may be less than the output's, as for a shorter last band. The
// result is that of StretchDIBits, 0 on failure.
int Transfer(const BandDrawer* drawer, const DisplayBand* band, int sourceWidth, int sourceHeight) {
    return StretchDIBits(band->dc, band->deviceX, band->deviceY, band->deviceWidth, band->deviceHeight, 0, 0,
                         sourceWidth, sourceHeight, drawer->output->pixels, drawer->header, DIB_RGB_COLORS,
                         band->rop);
}

// Corrects packed pixels in place by the kind of display. Kind 1 goes through CMYK when the
// profile has direct tables, else through the printer conversion; for any other kind the pixels
// stay untouched and the result is 0.
int ScreenCorrectRows(const ColorConversionContext* context, int width, int height, uint8_t* pixels) {
    switch (context->displayKind) {
    case 0:
        return CmsRowsRgbToDisplay(context, pixels, pixels, width, height);
    case 1:
        return CmsProfileHasDirectTables()
                   ? CmsRowsRgbToDisplayViaCmyk(context, pixels, pixels, width, height)
                   : CmsRowsRgbToDisplayViaPrinter(context, pixels, pixels, width, height);
    default:
        return 0;
    }
}

} // namespace

// Makes a buffer of the image's type at the given size. Indexed images keep 1 bit a pixel if they
// had it and otherwise get 8, so a 4-bit image yields a byte buffer. Other types borrow the
// image's palette, marked as foreign. Returns null when the creation fails.
RasterImage* BandBufferCreate(const RasterImage* image, int width, int height) {
    if (image->type == RIMG_INDEXED && image->palette)
        return RasterImageCreateIndexed(image->palette, width, height, image->bitsPerPixel == 1 ? 1 : 8,
                                        image->planes, image->xResolution, image->yResolution);
    RasterImage* buffer =
        RasterImageCreate(image->type, width, height, image->xResolution, image->yResolution);
    if (buffer && image->palette) {
        buffer->palette = image->palette;
        buffer->flags |= kImageForeignPalette;
    }
    return buffer;
}

// Looks up the row converter by screen depth, source type and dither mode, and leaves it null
// where the table has no entry; the set-ups take null to mean that the pixels go out unconverted.
void ScreenChooseConverter(BandDrawer* drawer, int displayType, const RasterPalette* palette) {
    drawer->converter = nullptr;
    const int depth = drawer->screen->depth;
    const int row = DepthRowOf(depth);
    const int mode = ScreenInfoGetDither(drawer->screen);
    const int column = ModeColumnOf(mode);
    if (row < 0 || column < 0) return;
    // A grey image with a palette counts as indexed on 4- and 8-bit screens, because its bytes are
    // then looked up in that palette: with diffusion at depth 8 it gets DiffuseIndex8ToStd236. At
    // depths 1, 15 and 16 the grey converter is used and the palette plays no part.
    int source;
    if (displayType == RIMG_RGB24)
        source = kSourceRgb;
    else if (displayType == RIMG_GREY8)
        source = palette && row != kDepth1 && row != kDepth5Bit ? kSourceIndexed : kSourceGrey;
    else if (displayType == RIMG_INDEXED)
        source = kSourceIndexed;
    else
        return;
    // An entry is the address of a converter constant, hence the second step to reach the function
    // itself.
    const RowConverter* chosen = kConverters[row][source][column];
    drawer->converter = chosen ? *chosen : nullptr;
    if (drawer->converter && mode == DITHER_DIFFUSION) drawer->clearErrorLine = 1;
}

// Builds the drawer for one drawing, or returns null if an argument is missing or a step fails.
// The caller releases it with BandDrawerFree. The screen and the image's palette are borrowed and
// have to outlive the drawer.
BandDrawer* BandDrawerCreate(const ScreenInfo* screen, const BandPlan* plan, RasterImage* image) {
    if (!screen || !plan || !image) return nullptr;
    auto* drawer = static_cast<BandDrawer*>(RasterAlloc(sizeof(BandDrawer)));
    if (!drawer) return nullptr;
    // The zeroes matter: the set-ups fill just the members they need, and BandDrawerFree may be
    // called on a drawer whose set-up stopped halfway.
    std::memset(drawer, 0, sizeof *drawer);
    drawer->screen = screen;
    bool made;
    // The image is tested before the screen, so 1-bit images take the bits path even on a palette
    // screen.
    if (image->type == RIMG_BITS1 || (image->type == RIMG_INDEXED && image->bitsPerPixel == 1))
        made = SetupBits1(drawer, plan, image);
    else if (screen->depth == 1 || screen->depth == 4 || screen->depth == 8)
        made = SetupPaletteScreen(drawer, plan, image);
    else
        made = SetupDirectColour(drawer, plan, image);
    if (!made) {
        BandDrawerFree(drawer);
        return nullptr;
    }
    return drawer;
}

// Frees what the set-up made, finished or not; members that it did not fill are passed on as null.
// The screen and sourcePalette are not the drawer's own and are left alone.
void BandDrawerFree(BandDrawer* drawer) {
    if (!drawer) return;
    RasterFree(drawer->header);
    RasterFree(drawer->errorLine);
    RasterImageFree(drawer->nibbles);
    RasterImageFree(drawer->view);
    RasterImageFree(drawer->buffer);
    RasterImageFree(drawer->output);
    RasterFree(drawer);
}

// Copies the band at image size, corrects it and leaves the scaling to StretchDIBits, which gets
// the image size as its source size. A band that BandCopy rejects draws nothing and gives 0.
int BandDrawStretch(BandDrawer* drawer, const BandPlan*, const DisplayBand* band) {
    if (!BandCopy(drawer, band, drawer->buffer, band->imageWidth, band->imageHeight)) return 0;
    CorrectBuffer(drawer, band->imageHeight);
    return Transfer(drawer, band, band->imageWidth, band->imageHeight);
}

// Scales while copying, so that the correction runs over the smaller number of device pixels.
int BandDrawScaled(BandDrawer* drawer, const BandPlan*, const DisplayBand* band) {
    if (!BandCopy(drawer, band, drawer->buffer, band->deviceWidth, band->deviceHeight)) return 0;
    CorrectBuffer(drawer, band->deviceHeight);
    return Transfer(drawer, band, band->deviceWidth, band->deviceHeight);
}

// Corrects at image size, scales into the output, then converts there. Converting comes last
// because scaling a dithered band would spoil its pattern.
int BandDrawScaledConverted(BandDrawer* drawer, const BandPlan* plan, const DisplayBand* band) {
    if (!BandCopy(drawer, band, drawer->buffer, band->imageWidth, band->imageHeight)) return 0;
    CorrectBuffer(drawer, band->imageHeight);
    RasterImage* out = drawer->output;
    // The copy above checked the band against the buffer, which has the image size here. The
    // output and the error line are sized for the device band, so that size needs its own test.
    if (band->deviceWidth > out->width || band->deviceHeight > out->height) return 0;
    RasterRect from, to;
    RasterRectSet(&from, 0, band->imageHeight - 1, band->imageWidth - 1, 0);
    RasterRectSet(&to, 0, band->deviceHeight - 1, band->deviceWidth - 1, 0);
    if (!RasterOpCopy(nullptr, out, &to, drawer->view, &from, 0)) return 0;
    // Source and destination are the same pixels: the converter works in place on the output.
    RunConverter(drawer, plan, band, out);
    return Transfer(drawer, band, band->deviceWidth, band->deviceHeight);
}

// Copies at device size and converts from the view. CMYK pixels must become RGB in between, since
// the view already describes them as such; the last argument asks for the plain conversion,
// without the monitor correction.
int BandDrawPaletteScreen(BandDrawer* drawer, const BandPlan* plan, const DisplayBand* band) {
    if (!BandCopy(drawer, band, drawer->buffer, band->deviceWidth, band->deviceHeight)) return 0;
    RasterImage* buffer = drawer->buffer;
    if (buffer->type == RIMG_CMYK32)
        ScreenCorrectCmykRows(drawer->screen, buffer->width, band->deviceHeight, drawer->view->pixels,
                              buffer->pixels, 1);
    RunConverter(drawer, plan, band, drawer->view);
    return Transfer(drawer, band, band->deviceWidth, band->deviceHeight);
}

// The bits go out as copied, with no correction or conversion of the pixels.
int BandDrawBits1(BandDrawer* drawer, const BandPlan*, const DisplayBand* band) {
    if (!BandCopy(drawer, band, drawer->buffer, band->deviceWidth, band->deviceHeight)) return 0;
    return Transfer(drawer, band, band->deviceWidth, band->deviceHeight);
}

// With no screen or no correction there is nothing to do, and that counts as success.
int ScreenCorrectRgbRows(const ScreenInfo* screen, int width, int height, uint8_t* pixels) {
    if (!screen || !screen->correction) return 1;
    return ScreenCorrectRows(screen->correction, width, height, pixels);
}

// Turns CMYK rows into RGB rows. The band procedures pass the same memory for both: at width 100 a
// row shrinks from 400 bytes to 300, so with the rows taken in order the output stays behind the
// input.
int ScreenCorrectCmykRows(const ScreenInfo* screen, int width, int height, uint8_t* rgbOut,
                          const uint8_t* cmykIn, int plain) {
    const ColorConversionContext* context = screen ? screen->correction : nullptr;
    // Without a correction the pixels still have to become RGB: GDI would read CMYK bytes as RGB.
    if (!context || plain) return CmsRowsCmykToRgb(context, rgbOut, cmykIn, width, height);
    if (context->displayKind == 0 || context->displayKind == 1)
        return CmsRowsCmykToDisplay(context, rgbOut, cmykIn, width, height);
    return 0;
}

// Corrects a colour table by treating it as one row of count RGB pixels. An empty table or a
// missing correction gives 1; a failed allocation gives 0 with the table unchanged.
int ScreenCorrectColorTable(const ScreenInfo* screen, int count, RGBQUAD* table) {
    if (!screen || !screen->correction || count <= 0) return 1;
    // Rounds the row up to a multiple of four bytes: 5 colours take 15 bytes and get 16, while 256
    // colours take 768 and get just that.
    auto* packed = static_cast<uint8_t*>(RasterAlloc(static_cast<size_t>(3 * count + 3) & ~size_t{3}));
    if (!packed) return 0;
    for (int i = 0; i < count; ++i) {
        packed[3 * i] = table[i].rgbBlue;
        packed[3 * i + 1] = table[i].rgbGreen;
        packed[3 * i + 2] = table[i].rgbRed;
    }
    const int result = ScreenCorrectRgbRows(screen, count, 1, packed);
    // The colours are written back whatever the result; rgbReserved is not touched.
    for (int i = 0; i < count; ++i) {
        table[i].rgbBlue = packed[3 * i];
        table[i].rgbGreen = packed[3 * i + 1];
        table[i].rgbRed = packed[3 * i + 2];
    }
    RasterFree(packed);
    return result;
}
