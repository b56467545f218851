// PostScript fills: uniform colours with their screens, fountains, the procedures of the fill
// catalogue; colours as calibrated CMYK with spot ink names; halftone screens and matrices.
// Bitmap and vector patterns are written by the pattern writer.
#include "udxps.h"

#include "clrcms.h"
#include "clrinks.h"
#include "psfill.h"
#include "walctl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kDefaultFountainSteps = 20;

// Points per internal unit as matrices have always been written (slightly below 72 / 254000;
// kept so that written matrices stay as they were).
constexpr double kUnitToPoint = 0.0002834645565599203;

int OverprintOf(const HalftoneScreen& screen) {
    return screen.flag ? 1 : 0;
}

bool SpotAsProcess(const PrintJob* job) {
    return (job->options & kPsOptSpotAsProcess) != 0;
}

// The CMYK (0-100) to write for a colour, the ink and tint when a name goes with it.
struct Written {
    ColorRecord cmyk{};
    bool named = false;
    int ink = 0;
    int tint = 0;
};

Written Resolve(const PrintJob* job, const ColorRecord* colour) {
    Written w;
    ColorRecord source = *colour;
    if (colour->model == kModelRegistration) {
        ColorRecord plate;
        SepPlateColor(job, &plate);
        if (PsSeparating(job) && plate.model == kModelSpot) {
            ClrMakeSpot(&source, ClrGetS16(&plate, 0), 100);
        } else {
            // The plate colour (100 in its channel), or nothing when not separating.
            ClrMake(&w.cmyk, kModelCmyk100, 0, 0, 0, 0);
            if (PsSeparating(job) && plate.model == kModelCmyk100) std::memcpy(w.cmyk.value, plate.value, 4);
            return w;
        }
    }
    if (source.model == kModelSpot && !SpotAsProcess(job)) {
        w.named = true;
        w.ink = ClrGetS16(&source, 0);
        w.tint = ClrGetS16(&source, 2);
        ColorRecord full;
        ClrMakeSpot(&full, w.ink, 100);
        ClrConvert(job->palette, &w.cmyk, kModelCalibratedCmyk, &full);
        return w;
    }
    // A spot colour printed as process keeps its tint.
    ClrConvert(job->palette, &w.cmyk, kModelCalibratedCmyk, &source);
    return w;
}

int WriteStopColour(PrintJob* job, const ColorRecord* colour) {
    return PsWriteColor(job, colour, 0, 1);
}

} // namespace

// A PostScript string of outside text: characters that cannot stand in it as octal escapes.
int PsWriteString(PrintJob* job, const char* text, size_t length) {
    std::string out;
    out.reserve(length + 2);
    out += '(';
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 32 || c > 122 || c == '(' || c == ')' || c == '[' || c == '\\' || c == ']') {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += ')';
    return PsWriteData(job, out.data(), out.size());
}

int PsWriteColor(PrintJob* job, const ColorRecord* colour, int withLetter, int fillSide) {
    const Written w = Resolve(job, colour);
    PsPrintf(job, "%.2f %.2f %.2f %.2f ", w.cmyk.value[0] * 0.01, w.cmyk.value[1] * 0.01,
             w.cmyk.value[2] * 0.01, w.cmyk.value[3] * 0.01);
    if (w.named) {
        char name[kPlateNameSize] = {};
        InkGetName(w.ink, name, sizeof name);
        PsWriteString(job, name, strnlen(name, sizeof name));
        PsPrintf(job, " %.2f ", w.tint / 100.0);
    }
    if (!withLetter) return 1;
    const char letter = w.named ? (fillSide ? 'x' : 'X') : (fillSide ? 'k' : 'K');
    return PsPrintf(job, "%c\r\n", letter);
}

void PsScreenFromRecord(const HalftoneScreen* screen, PsScreen* out) {
    out->kind = (screen->spotFunction & 0x7F) | ((screen->flag & 1) << 7);
    out->angle = screen->angle * 1e-6;
    out->frequency = screen->frequency;
    out->atom = static_cast<uint16_t>(screen->parameter);
}

int PsWriteScreen(PrintJob* job, const PsScreen* screen, char letter) {
    const double angle = (job->options & kPsOptAnglesAsGiven) ? screen->angle : -screen->angle;
    const double frequency = screen->frequency;
    const char* once = letter == 'D' ? "" : "1 ";
    // A screen no printer can set (the limits the device keeps for its default screen) is
    // written as the default screen.
    const bool settable = frequency > 0 && frequency <= 1000 && angle >= -360 && angle <= 360;
    switch (settable ? screen->kind & 0x7F : 0) {
    case 0:
        if (letter == 'D') return PsPrintf(job, "%.14g %.14g /@dot @%c\r\n", frequency, angle, letter);
        return PsPrintf(job, "0 @%c\r\n", letter);
    case 1:
    case 2:
        return PsPrintf(job, "%.14g %.14g %s %s@%c\r\n", frequency, angle,
                        (screen->kind & 0x7F) == 1 ? "/@dot" : "/@lin", once, letter);
    case 3: {
        const MemHandle body = PsFillLoadBody(screen->atom);
        char name[kPsFillMaxLine + 1];
        if (!body || PsFillGetName(screen->atom, name, sizeof name) < 2) {
            if (body) MemFree(body);
            return 0;
        }
        if (auto* block = static_cast<const uint8_t*>(MemLock(body, 0))) {
            PsWriteBlock(job, block);
            MemUnlock(body);
        }
        MemFree(body);
        PsPrintf(job, "%.14g %.14g ", frequency, angle);
        PsWriteData(job, name + 1, std::strlen(name + 1));
        return PsPrintf(job, " %s@%c\r\n", once, letter);
    }
    default:
        return 0;
    }
}

double PsMatrixValue(double value) {
    // What a record may hold beyond the numbers PostScript reads (infinities, not-a-number,
    // magnitudes past its real range) is written as a number it reads.
    constexpr double kLargest = 1e12;
    if (!std::isfinite(value)) return 0;
    return std::clamp(value, -kLargest, kLargest);
}

void PsMatrixDiagonal(double value, char text[32]) {
    std::snprintf(text, 32, "%.8f", PsMatrixValue(value));
    // A singular diagonal would make the matrix unusable for the interpreter.
    if (std::strcmp(text, "0.00000000") == 0 || std::strcmp(text, "-0.00000000") == 0)
        std::strcpy(text, "0.00000001");
}

int PsWriteMatrix(PrintJob* job, const TransfoMatrix* matrix, int inPoints) {
    const double k = inPoints ? kUnitToPoint : 1.0;
    char xx[32], yy[32];
    PsMatrixDiagonal(matrix->a * k, xx);
    PsMatrixDiagonal(matrix->e * k, yy);
    return PsPrintf(job, "[%s %.8f %.8f %s %.8f %.8f] ", xx, PsMatrixValue(matrix->d * k),
                    PsMatrixValue(matrix->b * k), yy, PsMatrixValue(matrix->c * k),
                    PsMatrixValue(matrix->f * k));
}

int PsWriteFountain(PrintJob* job, int steps, const FillFountain* fountain) {
    const int stopCount = std::clamp<int>(fountain->stopCount, 0, kFountainMaxStops);
    FountainStop stops[kFountainMaxStops];
    std::memcpy(stops, fountain->stops, sizeof(FountainStop) * stopCount);

    // A fountain of spot stops stays a spot fountain when one ink carries it, or when the
    // plates take each ink apart.
    bool allSpot = stopCount > 0 && !SpotAsProcess(job) && fountain->blend != 1 && fountain->blend != 2;
    bool oneInk = true;
    for (int i = 0; i < stopCount && allSpot; ++i) {
        if (stops[i].colour.model != kModelSpot)
            allSpot = false;
        else if (ClrGetS16(&stops[i].colour, 0) != ClrGetS16(&stops[0].colour, 0))
            oneInk = false;
    }
    const bool spotFountain =
        allSpot && (oneInk || (PsSeparating(job) && !(job->options2 & kPsOpt2SpotFountainsAsProcess)));

    if (spotFountain && !oneInk && SepCurrentPlate(job, job->state) == kPlateSpot) {
        const int plateInk = ClrGetS16(&job->state->currentPlate, 0);
        bool hasPlate = false;
        for (int i = 0; i < stopCount; ++i)
            hasPlate = hasPlate || ClrGetS16(&stops[i].colour, 0) == plateInk;
        if (hasPlate)
            for (int i = 0; i < stopCount; ++i)
                if (ClrGetS16(&stops[i].colour, 0) != plateInk) ClrMakeSpot(&stops[i].colour, plateInk, 0);
    }

    PsPrintf(job, "[ ");
    int written = 0, given = 0, previous = 0;
    for (int i = 0; i < stopCount; ++i) {
        const bool last = i == stopCount - 1;
        if (fountain->blend != 3 && i != 0 && !last) continue;
        int segment = 0;
        if (i > 0) {
            segment = last ? steps - given : MulDiv(steps, stops[i].position - stops[previous].position, 100);
            if (segment <= 0) continue;
        }
        WriteStopColour(job, &stops[i].colour);
        if (stops[i].colour.model == kModelSpot && !spotFountain && !SpotAsProcess(job))
            PsPrintf(job, " @trp");
        PsPrintf(job, " %d\r\n", segment);
        given += segment;
        previous = i;
        ++written;
    }
    PsPrintf(job, "] %d %d %d ", written, steps, fountain->blend);
    const double angle = fountain->angle * 1e-6;
    // Pads and centre offsets as every device holds them: an interpreter meets no arc out of range.
    const double pad = FountainHeldPad(fountain) / 100.0;
    const double cx = FountainHeldCentre(fountain->centreX) / 100.0;
    const double cy = FountainHeldCentre(fountain->centreY) / 100.0;
    switch (fountain->type) {
    case kFountainLinear:
        PsPrintf(job, "%.2f 0 %.2f 0 0 ", angle, pad);
        break;
    case kFountainRadial:
        PsPrintf(job, "0 1 %.2f %.2f %.2f ", pad, cx, cy);
        break;
    case kFountainConical:
        PsPrintf(job, "%.2f 2 %.2f %.2f %.2f ", angle, pad, cx, cy);
        break;
    case kFountainSquare:
        PsPrintf(job, "%.2f 3 %.2f %.2f %.2f ", angle, pad, cx, cy);
        break;
    default:
        break;
    }
    const int midpoint = fountain->midFlag == 1 ? fountain->midPoint : 50;
    return PsPrintf(job, "%d @%c\r\n", midpoint, spotFountain ? 'x' : 'k');
}

int PsFillUsesOwnColor(const char* body) {
    return std::strstr(body, "setrgbcolor") || std::strstr(body, "setcmykcolor") ||
                   std::strstr(body, "sethsbcolor")
               ? 1
               : 0;
}

namespace {

// The body of a catalogue procedure as text, or empty when it cannot be loaded.
std::string LoadBody(uint16_t atom, MemHandle* handle) {
    *handle = PsFillLoadBody(atom);
    if (!*handle) return {};
    const int32_t size = MemSize(*handle);
    auto* block = static_cast<const uint8_t*>(MemLock(*handle, 0));
    std::string text;
    if (block && size >= 2) {
        uint16_t length;
        std::memcpy(&length, block, 2);
        text.assign(reinterpret_cast<const char*>(block) + 2, std::min<int32_t>(length, size - 2));
    }
    if (block) MemUnlock(*handle);
    return text;
}

} // namespace

int PsFillProcUsesOwnColor(uint16_t atom) {
    MemHandle handle;
    const std::string body = LoadBody(atom, &handle);
    if (!handle) return 1;
    MemFree(handle);
    return PsFillUsesOwnColor(body.c_str());
}

int PsWritePostScriptFill(PrintJob* job, const UdxFill* fill) {
    const uint16_t atom = static_cast<uint16_t>(fill->postScript.atom);
    MemHandle handle;
    const std::string body = LoadBody(atom, &handle);
    if (!handle) return 0;
    MemFree(handle);
    char name[kPsFillMaxLine + 1] = {};
    PsFillGetName(atom, name, sizeof name);
    PsWrapOpen(job);
    PsWriteData(job, body.data(), body.size());
    PsPrintf(job, " 0 O 0 @g ");
    ColorRecord none;
    ClrMake(&none, kModelCmyk100, 0, 0, 0, 0);
    PsWriteColor(job, &none, 1, 1);
    const int count = std::clamp<int>(fill->postScript.paramCount, 0, kPostScriptFillParams);
    for (int i = 0; i < count; ++i)
        PsPrintf(job, "%d ", fill->postScript.params[i]);
    PsPrintf(job, "%d %d /", count, PsFillUsesOwnColor(body.c_str()));
    const char* bare = name[0] ? name + 1 : name;
    if (*bare == '/') ++bare;
    PsWriteData(job, bare, std::strlen(bare));
    PsPrintf(job, " @P\r\n");
    if (PsWrapMode(job)) PsPrintf(job, "}\r\n");
    return 1;
}

static int WriteVectorPatternFill(PrintJob* job, const UdxFill* fill);

namespace {

bool InCatalogue(uint16_t atom) {
    int count = 0;
    const PsFillEntry* entries = PsFillTable(&count);
    for (int i = 0; atom && i < count; ++i)
        if (entries[i].atom == atom) return true;
    return false;
}

bool AreaUsable(const FillPattern& pattern) {
    return pattern.area.right != pattern.area.left && pattern.area.top != pattern.area.bottom;
}

} // namespace

bool PsFillWritable(const PrintJob* job, const UdxFill* fill) {
    if (!fill) return false;
    switch (fill->kind) {
    case kFillUniform:
        return true;
    case kFillFountain:
        return fill->fountain.type >= kFountainLinear && fill->fountain.type <= kFountainSquare &&
               fill->fountain.stopCount > 0;
    case kFillPostScript:
        return InCatalogue(static_cast<uint16_t>(fill->postScript.atom));
    case kFillMonoBitmap1:
    case kFillMonoBitmap2: {
        MonoBitmapView view;
        if (!MonoBitmapLock(fill->mono.bitmap, &view)) return false;
        MonoBitmapUnlock(fill->mono.bitmap);
        return true;
    }
    case kFillColorBitmap:
    case kFillVector:
        return AreaUsable(fill->pattern);
    case kFillTexture:
        return !PsWrapMode(job) || AreaUsable(fill->texture.pattern);
    default:
        return false;
    }
}

int PsWriteFill(PrintJob* job, const UdxFill* fill) {
    if (!fill) return 0;
    PsScreen screen;
    switch (fill->kind) {
    case kFillUniform:
        PsWrapOpen(job);
        PsPrintf(job, " %d O ", OverprintOf(fill->uniform.screen));
        PsScreenFromRecord(&fill->uniform.screen, &screen);
        PsWriteScreen(job, &screen, 'g');
        PsWriteColor(job, &fill->uniform.colour, 1, 1);
        if (PsWrapMode(job)) PsPrintf(job, "}\r\n");
        return 1;
    case kFillFountain: {
        PsWrapOpen(job);
        PsPrintf(job, "%d O ", OverprintOf(fill->fountain.screen));
        PsScreenFromRecord(&fill->fountain.screen, &screen);
        PsWriteScreen(job, &screen, 'g');
        // As on the other devices, no step count of the fountain's own takes the job's.
        const int steps = fill->fountain.steps > 0 ? fill->fountain.steps
                          : job->fountainSteps > 0 ? job->fountainSteps
                                                   : kDefaultFountainSteps;
        PsWriteFountain(job, steps, &fill->fountain);
        if (PsWrapMode(job)) PsPrintf(job, "}\r\n");
        return 1;
    }
    case kFillPostScript:
        return PsWritePostScriptFill(job, fill);
    case kFillMonoBitmap1:
    case kFillMonoBitmap2: {
        const int done = PsWriteBitmapPattern(job, fill);
        if (!done) return 0;
        PsWrapOpen(job);
        PsPrintf(job, "pinfo @p\r\n");
        PsWrapClose(job);
        return done;
    }
    case kFillTexture:
        if (!PsWrapMode(job)) return 0;
        [[fallthrough]];
    case kFillColorBitmap:
    case kFillVector:
        return WriteVectorPatternFill(job, fill);
    default:
        return 0;
    }
}

// --- bitmap and vector patterns ----------------------------------------------------------------

namespace {

constexpr double kUnitsToPoints = 0.003937007874015748 * 0.072;
constexpr double kUnitsToInches = 3.937007874015748e-6;
constexpr int kUnitsPerInch = 254000;
constexpr int kPatternRowsPerArray = 30;

// The four offsets of a tile: origin x and y, horizontal and vertical stagger, each a
// percentage of the given extent truncated to whole units.
void TileOffsets(const FillTile* tile, double w, double h, double out[4]) {
    const bool columns = (tile->flags & 0x1) != 0;
    out[0] = std::trunc(tile->xOffset * w / 100.0);
    out[1] = std::trunc(tile->yOffset * h / 100.0);
    out[2] = columns ? 0.0 : std::trunc(tile->stagger * w / 100.0);
    out[3] = columns ? std::trunc(tile->stagger * h / 100.0) : 0.0;
}

// A tile side held to at least one device pixel, as the GDI devices hold it, so that a pattern
// of tiles too small to see neither divides by zero nor takes the printer forever. An unknown
// resolution counts as one pixel a point; the finest counted is a tenth of a thousandth of an
// inch, what the written scales still show.
double TileSide(const PrintJob* job, int32_t side) {
    constexpr int kFinestDpi = 25400;
    const int dpi = job->resolution > 0 ? std::min(job->resolution, kFinestDpi) : 72;
    const double magnitude = std::max(std::fabs(double(side)), double(kUnitsPerInch) / dpi);
    return side < 0 ? -magnitude : magnitude;
}

// A scale written with five decimals that does not come out as zero.
float VisibleScale(double scale) {
    constexpr double kSmallest = 0.00001;
    if (std::fabs(scale) >= kSmallest) return static_cast<float>(scale);
    return static_cast<float>(scale < 0 ? -kSmallest : kSmallest);
}

WorldRect PatternArea(const FillPattern& pattern) {
    return WorldRect{pattern.area.left, pattern.area.top, pattern.area.right, pattern.area.bottom};
}

} // namespace

static int WriteVectorPatternFill(PrintJob* job, const UdxFill* fill) {
    const uint32_t saved = job->options2;
    if (!PsWrapMode(job) && (job->options2 & kPsOpt2Level2)) {
        job->options2 &= ~kPsOpt2Level2;
        PsPrintf(job, "/UseLevel2 false def\r\n");
    }
    const WorldRect area = PatternArea(fill->pattern);
    PsBeginVectorPattern(job, fill, &area);
    if (job->callbacks.pattern)
        job->callbacks.pattern(reinterpret_cast<UdxDevice*>(job->front), fill->pattern.pattern,
                               job->callbacks.userData);
    PsEndVectorPattern(job);
    job->options2 = (job->options2 & ~kPsOpt2Level2) | (saved & kPsOpt2Level2);
    PsWrapOpen(job);
    PsPrintf(job, " 0 O ");
    const PsScreen plain{0, 0.0, 0, 0};
    PsWriteScreen(job, &plain, 'g');
    PsPrintf(job, "pinfo @p\r\n");
    PsWrapClose(job);
    return 1;
}

int PsBeginVectorPattern(PrintJob* job, const UdxFill* fill, const WorldRect* bounds) {
    if (job->state) ++job->state->wrap;
    PsPrintf(job, "@sax[{(VectPat) ");
    PsWritePoint(job, POINT{bounds->left, bounds->bottom}, 1.0);
    PsWritePoint(job, POINT{bounds->right, bounds->top}, 1.0);
    PsPrintf(job, "[(no description)] _E\r\n");
    PsWriteVectorPatternInfo(job, &fill->pattern.tile, bounds);
    return PsPrintf(job, "/@ep {pop varr @eax} bd}\r\n/varr [\r\n");
}

int PsEndVectorPattern(PrintJob* job) {
    if (job->state && job->state->wrap > 0) --job->state->wrap;
    return PsPrintf(job, "] {def}\r\n] @eax\r\n");
}

int PsWriteVectorPatternInfo(PrintJob* job, const FillTile* tile, const WorldRect* bounds) {
    const double w = double(bounds->right) - bounds->left;
    const double h = double(bounds->top) - bounds->bottom;
    double offsets[4];
    TileOffsets(tile, w, h, offsets);
    PsPrintf(job, "/pinfo { (VectPat) %.5lf %.5lf %.5lf %.5lf ", offsets[0] * kUnitsToPoints,
             offsets[1] * kUnitsToPoints, offsets[2] * kUnitsToPoints, offsets[3] * kUnitsToPoints);
    const float sx = w != 0 ? VisibleScale(TileSide(job, tile->width) / w) : 1.0f;
    const float sy = h != 0 ? VisibleScale(TileSide(job, tile->height) / h) : 1.0f;
    return PsPrintf(job, "[%.5f 0 0 %.5f 0 0] 1 } bd\r\n", sx, sy);
}

int PsWriteBitmapPatternInfo(PrintJob* job, const UdxFill* fill) {
    const FillMonoBitmap& mono = fill->mono;
    PsPrintf(job, " %d O ", mono.screen.flag ? 1 : 0);
    PsScreen screen;
    PsScreenFromRecord(&mono.screen, &screen);
    PsWriteScreen(job, &screen, 'g');
    double offsets[4];
    TileOffsets(&mono.tile, kUnitsPerInch, kUnitsPerInch, offsets);
    PsPrintf(job, "/pinfo { (BmpPat) %.5lf %.5lf %.5lf %.5lf ", offsets[0] * kUnitsToPoints,
             offsets[1] * kUnitsToPoints, offsets[2] * kUnitsToPoints, offsets[3] * kUnitsToPoints);
    PsPrintf(job, "[%.5f 0 0 %.5f 0 0] 0 } bd\r\n", TileSide(job, mono.tile.width) * kUnitsToInches,
             TileSide(job, mono.tile.height) * kUnitsToInches);
    PsWriteColor(job, &mono.first, 0, 1);
    PsPrintf(job, "sf\r\n");
    PsWriteColor(job, &mono.second, 0, 1);
    return PsPrintf(job, "k\r\n/$fil 1 def\r\n");
}

int PsWriteBitmapRows(PrintJob* job, const uint8_t* rows, int width, int height, int stride) {
    PsPrintf(job, "[");
    const int bytes = (width + 7) / 8;
    for (int r = 1; r <= height; ++r) {
        // Stored bottom row first; written top row first.
        PsPrintf(job, "<");
        PsWriteHex(job, rows + size_t(height - r) * stride, bytes);
        PsPrintf(job, ">\r\n");
        if (r % kPatternRowsPerArray == 0) PsPrintf(job, "]\r\n[");
    }
    return PsPrintf(job, "]\r\n");
}

int PsWriteBitmapPattern(PrintJob* job, const UdxFill* fill) {
    const FillMonoBitmap& mono = fill->mono;
    MonoBitmapView view;
    if (!MonoBitmapLock(mono.bitmap, &view)) return 0;
    PsPrintf(job, "@sax[{(BmpPat) 0 0 %d %d [(no description)] _E\r\n", 72, 72);
    PsPrintf(job, "%d R\r\n", static_cast<int>(mono.screen.flag));
    PsScreen screen;
    PsScreenFromRecord(&mono.screen, &screen);
    PsWriteScreen(job, &screen, 'G');
    PsWriteColor(job, &mono.first, 1, 0);
    PsWriteBitmapPatternInfo(job, fill);
    PsPrintf(job, "/@ep {pop varr @eax} bd}\r\n/varr [\r\n");
    PsWriteBitmapRows(job, view.rows, view.width, view.height, view.stride);
    PsPrintf(job, "{%ld %ld 1 1 0 0 %d %d 0 1 0 0 %d %d ", long(view.width), -long(view.height), 72, 72, 72,
             72);
    TransfoMatrix identity;
    TransfoIdentity(&identity);
    PsWriteMatrix(job, &identity, 0);
    PsPrintf(job, "/@daq load @BMP}\r\n] {def}\r\n] @eax\r\n");
    MonoBitmapUnlock(mono.bitmap);
    return 1;
}
