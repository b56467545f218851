// PostScript fills: uniform colours with their screens, fountains, the procedures of the fill
// catalogue; colours as calibrated CMYK with spot ink names; halftone screens and matrices.
// Bitmap and vector patterns are written by the pattern writer.
#include "udxps.h"

#include "clrcms.h"
#include "clrinks.h"
#include "psfill.h"
#include "walctl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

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
    switch (screen->kind & 0x7F) {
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

int PsWriteMatrix(PrintJob* job, const TransfoMatrix* matrix, int inPoints) {
    const double k = inPoints ? kUnitToPoint : 1.0;
    char xx[32], yy[32];
    std::snprintf(xx, sizeof xx, "%.8f", matrix->a * k);
    std::snprintf(yy, sizeof yy, "%.8f", matrix->e * k);
    // A singular diagonal would make the matrix unusable for the interpreter.
    if (std::strcmp(xx, "0.00000000") == 0) std::strcpy(xx, "0.00000001");
    if (std::strcmp(yy, "0.00000000") == 0) std::strcpy(yy, "0.00000001");
    return PsPrintf(job, "[%s %.8f %.8f %s %.8f %.8f] ", xx, matrix->d * k, matrix->b * k, yy, matrix->c * k,
                    matrix->f * k);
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
    const double pad = fountain->edgePad / 100.0;
    switch (fountain->type) {
    case kFountainLinear:
        PsPrintf(job, "%.2f 0 %.2f 0 0 ", angle, pad);
        break;
    case kFountainRadial:
        PsPrintf(job, "0 1 %.2f %.2f %.2f ", pad, fountain->centreX / 100.0, fountain->centreY / 100.0);
        break;
    case kFountainConical:
        PsPrintf(job, "%.2f 2 %.2f %.2f %.2f ", angle, pad, fountain->centreX / 100.0,
                 fountain->centreY / 100.0);
        break;
    case kFountainSquare:
        PsPrintf(job, "%.2f 3 %.2f %.2f %.2f ", angle, pad, fountain->centreX / 100.0,
                 fountain->centreY / 100.0);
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
        const int steps = fill->fountain.steps ? fill->fountain.steps : job->fountainSteps;
        PsWriteFountain(job, steps, &fill->fountain);
        if (PsWrapMode(job)) PsPrintf(job, "}\r\n");
        return 1;
    }
    case kFillPostScript:
        return PsWritePostScriptFill(job, fill);
    default:
        // Patterns (kinds 7-11) belong to the pattern writer; the rest paint nothing.
        return 0;
    }
}
