// The PostScript engine's one way out: formatted page content written in counted pieces to the
// printer (pass-through escape) or to the job's file, with the job's abort byte stopping every
// later write. Also the engine's points, its default screen frequency, the overprint and
// auto-spread marks of fills and outlines, and the job's progress report.
#include "udxps.h"

#include "clrcms.h"
#include "config.h"
#include "walctl.h"
#include "win32/win32.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr double kPointsPerUnit = 72.0 / 254000.0;

// One counted piece of at most kPsPieceText characters.
int WritePiece(PrintJob* job, const char* text, int length) {
    if (PsDestination(job) == 2) {
        const LONG written = job->file ? mmioWrite(job->file, text, length) : -1;
        if (written != length) {
            job->aborted = 1;
            return 0;
        }
        return 1;
    }
    // The block is a 16-bit count, the text and a closing zero, length + 3 bytes in all, so
    // printer text must be cut to kPsPieceText before it comes here. Three characters go out with
    // 5 as the size, because the closing zero is not counted.
    char block[kPsPieceSize];
    const uint16_t count = static_cast<uint16_t>(length);
    std::memcpy(block, &count, 2);
    std::memcpy(block + 2, text, length);
    block[2 + length] = 0;
    const int written = job->context && job->context->dc
                            ? Escape(job->context->dc, PASSTHROUGH, length + 2, block, nullptr)
                            : -1;
    // The escape has to answer with the number of characters, without the two count bytes.
    // Anything else, a missing device context included, sets the abort byte, and PsWriteData then
    // refuses all later text.
    if (written != length) {
        job->aborted = 1;
        return 0;
    }
    return 1;
}

} // namespace

namespace {

// Keeps the number of characters since the last line feed, which text.cpp uses to decide where
// lines break. For "ab\ncd" the feed is at 2, so the column becomes 5 - 2 - 1 = 2; without a feed
// the length is added to the old column.
void AdvanceColumn(PrintJob* job, const char* text, size_t length) {
    PsJobState* state = job->state;
    if (!state || length == 0) return;
    const void* end = memrchr(text, '\n', length);
    const size_t after = end ? length - (static_cast<const char*>(end) - text) - 1 : length;
    const int64_t column = end ? int64_t(after) : int64_t(state->column) + int64_t(after);
    state->column = static_cast<int32_t>(std::min<int64_t>(column, INT32_MAX));
}

} // namespace

// Gives 1 when the whole text went out, also for an empty text, and 0 for a null or stopped job or
// a failed write. The column moves before the write, so it also counts text that then fails.
int PsWriteData(PrintJob* job, const char* text, size_t length) {
    if (!job || job->aborted) return 0;
    AdvanceColumn(job, text, length);
    // A file takes the characters alone: one write gives the same bytes as the pieces.
    if (PsDestination(job) == 2 && length > 0 && length <= INT32_MAX)
        return WritePiece(job, text, int(length));
    while (length > 0) {
        const int piece = static_cast<int>(std::min<size_t>(length, kPsPieceText));
        if (!WritePiece(job, text, piece)) return 0;
        text += piece;
        length -= piece;
    }
    return 1;
}

int PsVPrintf(PrintJob* job, const char* format, va_list args) {
    if (!job || job->aborted) return 0;
    char small[kPsPieceSize];
    va_list copy;
    // The first pass uses up its argument list, so it works on a copy and leaves args for the
    // second pass.
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return 0;
    // The count leaves out the closing zero, so n equal to the buffer size means the text was
    // already cut short and must be formatted again.
    if (n < static_cast<int>(sizeof small)) return PsWriteData(job, small, n);
    std::vector<char> large(static_cast<size_t>(n) + 1);
    std::vsnprintf(large.data(), large.size(), format, args);
    return PsWriteData(job, large.data(), n);
}

int PsPrintf(PrintJob* job, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = PsVPrintf(job, format, args);
    va_end(args);
    return result;
}

// World units are 254000 to the inch. The offset is added after scaling and is not scaled itself:
// x 254000 at scale 1 with offset 127000 gives 381000 * 72 / 254000 = 108.
double PsToPointsX(const PrintJob* job, int32_t x, double scale) {
    return (x * scale + job->offsetX) * 72.0 / 254000.0;
}

double PsToPointsY(const PrintJob* job, int32_t y, double scale) {
    return (y * scale + job->offsetY) * 72.0 / 254000.0;
}

int PsWritePoint(PrintJob* job, POINT point, double scale) {
    return PsPrintf(job, "%.5lf %.5lf ", PsToPointsX(job, point.x, scale), PsToPointsY(job, point.y, scale));
}

// Reads the value stored under the resolution nearest to the one asked for. With keys 300, 600 and
// 1200, a resolution of 720 is 420, 120 and 480 away, so key 600 is read. An empty section, or no
// key nearer than 32000, gives 60.
int PsDefaultScreenFrequency(int resolution) {
    char ini[MAX_PATH];
    ConfigGetPrinterIni(ini, sizeof ini);
    std::vector<char> keys(32768);
    const DWORD size = GetPrivateProfileStringA("PSScreenFreqDefaults", nullptr, "", keys.data(),
                                                static_cast<DWORD>(keys.size()), ini);
    if (size == 0) return 60;
    const char* best = nullptr;
    int bestDistance = 32000;
    // The key names follow one another, each with its own zero, and an empty name ends the list.
    // The strict comparison keeps the earlier of two equally near keys.
    for (const char* key = keys.data(); *key; key += std::strlen(key) + 1) {
        const int distance = std::abs(std::atoi(key) - resolution);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = key;
        }
    }
    if (!best) return 60;
    return static_cast<int>(GetPrivateProfileIntA("PSScreenFreqDefaults", best, 60, ini));
}

// --- overprint and spreads ---------------------------------------------------------------------

int PsOverprintBlack(const PrintJob* job, const ColorRecord* colour) {
    if (!(job->options & kPsOptOverprintBlack)) return 0;
    if (colour->model == kModelRegistration) return 0;
    if (colour->model == kModelSpot && !(job->options & kPsOptSpotAsProcess)) return 0;
    ColorRecord cmyk{};
    if (!ClrConvert(job->palette, &cmyk, kModelCalibratedCmyk, colour)) return 0;
    // The threshold is a K of 0-255; the conversion gives 0-100.
    const int k = cmyk.value[3] * 255 / 100;
    // A black of 95 becomes 95 * 255 / 100 = 242, the fraction dropped, so it meets a threshold of
    // 242 but not 243. A job without state gives 0.
    return job->state && k >= job->state->overprintBlackThreshold ? 1 : 0;
}

// Sets flags and never clears them. PsAutoSpread passes over a fill whose flag is set, so the mark
// keeps a fill from being spread only if this runs first.
void PsMarkOverprint(const PrintJob* job, UdxFill* fill, UdxOutline* outline) {
    if (!PsSeparating(job)) return;
    if (fill && fill->kind == kFillUniform && PsOverprintBlack(job, &fill->uniform.colour))
        fill->uniform.screen.flag = 1;
    if (outline && !(outline->flags & kOutlineNone) && PsOverprintBlack(job, &outline->colour))
        outline->screen.flag = 1;
}

// Gives a uniform fill that has no outline a solid one in its own colour, with the screen flag
// set. An outline already there is not replaced, and text smaller than minSpreadTextSize is left
// as it is.
void PsAutoSpread(const PrintJob* job, const UdxFill* fill, UdxOutline* outline, int text, int32_t size) {
    if (!fill || !outline || fill->kind != kFillUniform || !PsOutlineIsNone(outline)) return;
    if (!(job->options & kPsOptAutoSpread) || !PsSeparating(job)) return;
    if (fill->uniform.screen.flag) return;
    if (text && size < job->minSpreadTextSize) return;
    const ColorRecord& colour = fill->uniform.colour;
    if (colour.model == kModelRegistration) return;
    ColorRecord cmyk{};
    ClrConvert(job->palette, &cmyk, kModelCalibratedCmyk, &colour);
    const int tint = colour.model == kModelSpot ? ClrGetS16(&colour, 2) : 100;
    // Runs from 10000 for no ink down to 0 for full ink, with black added to each colour. At tint
    // 100, full magenta and yellow alone give 10000, 0 and 0, a lightness of 2990, so the width is
    // 0.299 of maxSpreadWidth; full black gives width 0.
    auto channel = [&](int v) { return 10000 - std::min(10000, tint * (v + cmyk.value[3])); };
    const double lightness =
        0.299 * channel(cmyk.value[0]) + 0.587 * channel(cmyk.value[1]) + 0.114 * channel(cmyk.value[2]);
    std::memset(outline, 0, sizeof *outline);
    outline->flags = kOutlineSolid;
    outline->colour = colour;
    outline->screen = fill->uniform.screen;
    outline->screen.flag = 1;
    outline->aspect = 100;
    outline->width = static_cast<int32_t>(lightness * 0.0001 * job->maxSpreadWidth);
}

// --- progress ----------------------------------------------------------------------------------

namespace {

// The percentage is rounded down: 3 of 8 gives 37, and a total of 0 gives 0. The callback's answer
// is passed on as it is, while the dialog's answer is turned round, so without a callback 1 means
// the job was stopped.
int Report(PrintJob* job, int64_t done, int64_t total) {
    int percent = total ? static_cast<int>(done * 100 / total) : 0;
    percent = std::min(percent, (job->printerFlags & 0x20) ? 99 : 100);
    if (job->progress && job->progress->callback) return job->progress->callback(percent, job->progress);
    const int page = job->state ? job->state->pageNumber : 0;
    return PsProgressUpdate(job, percent, page, nullptr, nullptr, nullptr) == 0 ? 1 : 0;
}

} // namespace

int PsProgressStep(PrintJob* job) {
    if (!job) {
        WaitCursorStep();
        return 0;
    }
    PsProgressRecord* record = job->progressRecord;
    if (!record) return job->aborted ? 1 : 0;
    const int drawn = job->front ? UdxGetDrawnCount(job->front) : 0;
    // The absolute difference is added, so a count that falls also moves the progress on: from 10
    // to 3 adds 7.
    record->done += std::abs(drawn - record->lastDrawn);
    record->lastDrawn = drawn;
    return Report(job, record->done, record->total);
}

int PsProgressCount(PrintJob* job) {
    if (!job || !job->front) return 0;
    const int type = job->front->type;
    if (type == kUdxGdi || type == kUdxPrintJob) return 0;
    ++job->objectCount;
    return Report(job, job->objectCount, job->progressRecord ? job->progressRecord->total : 0);
}

int PsProgressUpdate(PrintJob* job, int percent, int page, const char* text1, const char* text2,
                     const char* text3) {
    if (job->aborted) return 0;
    PsJobState* state = job->state;
    if (!state || !state->progressDialog || (state->dialogFlags & 0x2)) return 1;
    HWND dialog = state->progressDialog;
    EnableWindow(dialog, TRUE);
    MSG message;
    // Takes the waiting messages of the whole thread, not just the dialog's. A handler that sets
    // the abort byte ends the loop, and the return value below reports it.
    while (!job->aborted && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (!IsDialogMessageA(dialog, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    percent = std::min(percent, 100);
    // Only a percentage above the one kept in the dialog's property is sent, so the display does
    // not run backwards.
    if (reinterpret_cast<intptr_t>(GetPropA(dialog, "PercentDone")) < percent)
        SendMessageA(dialog, 0x5001, percent, 0);
    PsProgressRecord* record = job->progressRecord;
    char line[256];
    // A text passed in is shown as it is and leaves lastPage alone. Otherwise the line is
    // rewritten only when the page changes: "Page" and 3 give "Page 3".
    if (text1) {
        SetDlgItemTextA(dialog, 5392, text1);
    } else if (record && record->pageFormat && page != state->lastPage) {
        std::snprintf(line, sizeof line, "%s %d", record->pageFormat, page);
        SetDlgItemTextA(dialog, 5392, line);
        state->lastPage = page;
    }
    if (text2) {
        SetDlgItemTextA(dialog, 5393, text2);
    } else if (PsSeparating(job)) {
        if (record && std::memcmp(&state->lastPlate, &state->currentPlate, sizeof state->lastPlate) != 0) {
            char name[kPlateNameSize];
            PlateDisplayName(&state->currentPlate, name);
            std::snprintf(line, sizeof line, "%s %s", record->plateFormat ? record->plateFormat : "", name);
            SetDlgItemTextA(dialog, 5393, line);
            state->lastPlate = state->currentPlate;
        }
    } else if (record && record->compositeText) {
        SetDlgItemTextA(dialog, 5393, record->compositeText);
    }
    if (text3) {
        SetDlgItemTextA(dialog, 5394, text3);
    } else if ((job->options & kPsOptCopiesLine) && record && record->copiesFormat) {
        std::snprintf(line, sizeof line, "%s %d / %d", record->copiesFormat, job->copyNumber, job->copyCount);
        SetDlgItemTextA(dialog, 5394, line);
    } else if (PsDestination(job) == 0 && (job->printerFlags & 0x20) && record && record->countFormat) {
        std::snprintf(line, sizeof line, "%s %d", record->countFormat, job->objectCount);
        SetDlgItemTextA(dialog, 5394, line);
    }
    return job->aborted ? 0 : 1;
}
