// The print job's separation plates: which plate is printing, its colour and its names; the
// engine's counted-block write and its decimal parser.
#include "udxps.h"

#include "clrinks.h"
#include "loadstr.h"
#include "msgbox.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace {

// Answers questions about the plate being printed by reading its colour record: a spot model
// stands for a named ink, while a process plate is recognised by the channel that holds 100. The
// current plate is read from the job's state and counts only while the job is separating. The two
// naming methods share one lookup and differ in where process names come from. The remaining
// helpers parse numbers, test scaling and write length-prefixed data.
constexpr int kErrPlateModel = 5002;
constexpr const char* kColsepModule = "vivevova\\colsep.cpp";
constexpr const char* kEngineCaption = "Zelta PostScript Engine";
constexpr int kPlateNameIds[4] = {12440, 12441, 12442, 12443};
constexpr const char* kPlateNames[4] = {"Cyan", "Magenta", "Yellow", "Black"};

// The first process channel at 100 (cyan, magenta, yellow, black), or -1.
int ProcessChannel(const ColorRecord* plate) {
    for (int i = 0; i < 4; ++i)
        if (plate->value[i] == 100) return i;
    return -1;
}

// 1 with the name, 0 without one; `english` picks the fixed names over the resource strings.
int NameOf(const ColorRecord* plate, char* out, bool english) {
    // Emptied first, so the failing returns below leave an empty string in the caller's buffer,
    // which must hold kPlateNameSize bytes.
    out[0] = 0;
    if (plate->model == kModelSpot) {
        InkGetName(ClrGetS16(plate, 0), out, kPlateNameSize);
        return 1;
    }
    if (plate->model != kModelCmyk100) {
        ErrReport(kErrPlateModel, kColsepModule, __LINE__, kEngineCaption, 0);
        return 0;
    }
    const int channel = ProcessChannel(plate);
    // A CMYK plate with no channel at exactly 100 gets no name, but unlike a wrong model it raises
    // no report.
    if (channel < 0) return 0;
    const char* name = english ? kPlateNames[channel] : LoadStr(kPlateNameIds[channel]);
    std::strncpy(out, name ? name : "", kPlateNameSize - 1);
    // strncpy adds no terminator when the name fills the space it was given, so the last byte is
    // set by hand.
    out[kPlateNameSize - 1] = 0;
    return 1;
}

} // namespace

int SepChannelOf(const ColorRecord* plate) {
    if (plate->model == kModelSpot) return kPlateSpot;
    for (int i = 0; i < 3; ++i)
        if (plate->value[i] == 100) return i;
    // Black is the fallback as well as the fourth channel: values 0, 0, 0, 100 end here, and so
    // does a plate with none of the first three at 100.
    return kPlateBlack;
}

int SepCurrentPlate(const PrintJob* job, const PsJobState* state) {
    if (!PsSeparating(job) || !state) return kPlateNone;
    return SepChannelOf(&state->currentPlate);
}

int SepPlateColor(const PrintJob* job, ColorRecord* out) {
    // Cleared first so that a job that is not separating, or has no state, yields an all-zero
    // record; the result is 1 either way.
    std::memset(out, 0, sizeof *out);
    if (PsSeparating(job) && job->state) *out = job->state->currentPlate;
    return 1;
}

int PlateName(const ColorRecord* plate, char* out) {
    return NameOf(plate, out, true);
}

int PlateDisplayName(const ColorRecord* plate, char* out) {
    return NameOf(plate, out, false);
}

// Skips leading white space and stops at the first non-digit, so " 72.5" gives 72. A sign is not
// accepted: "-5" gives 0, as does text without digits.
int PsParseDecimal(const char* text) {
    while (*text && std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = std::min<int64_t>(value * 10 + (*text - '0'), INT32_MAX);
    return static_cast<int>(value);
}

int PrintJobIsPlain(const PrintJob* job) {
    return job->scaling[0] == 1 && job->scaling[1] == 1 && job->scaling[2] == 1;
}

int PsWriteBlock(PrintJob* job, const uint8_t* block) {
    uint16_t length;
    // The length is in host byte order and excludes its own two bytes. Copying it out avoids a
    // misaligned read, as the block may start at any address.
    std::memcpy(&length, block, 2);
    return PsWriteData(job, reinterpret_cast<const char*>(block) + 2, length);
}
