// The PostScript engine's dispatch of placed files (EPS, DCS plates, DCS composites) and the
// preflight filter that the PostScript device puts above itself: it warns in dialog 12301
// about objects likely to fail or to band on the printer, and lets the user skip them, print
// them or cancel the job.
#include "udxps.h"

#include "clrcms.h"
#include "cliparea.h"
#include "config.h"
#include "loadstr.h"
#include "rdlutils.h"
#include "winutils.h"
#include "win32/win32.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// A placed file is routed first: one that DcsIdentify rejects goes out as EPS, a recognised one as
// a plate while separating and otherwise as its bitmap image. The filter tests a path, clip, image
// or text group before passing the call to next, and a refused object returns kUdxOk, so the
// caller sees success. The job's option bits, read once in the constructor, decide which tests
// run. Clipping calls leave flags that DrawImage reads later, and BeginTextGroup leaves
// textAllowed for the text calls up to EndTextGroup.
int PsWritePlacedFile(PrintJob* job, NamedImage* image, uint32_t reference, int width, int height,
                      const WorldRect* box, const TransfoMatrix* matrix, const UdxFill* fill,
                      const UdxOutline* outline, const char* fileName) {
    int kind = 0;
    if (!DcsIdentify(reference, &kind))
        return PsWritePlacedEps(job, reference, width, height, box, matrix, fill, outline, fileName);
    if (PsSeparating(job))
        return DcsWritePlate(job, reference, width, height, box, matrix, fill, outline, kind, fileName);
    return PsWriteBitmap(job, image, width, height, box, matrix, fill, outline);
}

// --- the warning -------------------------------------------------------------------------------

namespace {

constexpr UINT kWarningDialog = 12301;
constexpr int kSkipButton = 5901, kCancelButton = 5902, kPrintButton = 5903, kFirstLine = 5906,
              kQuietBox = 5916;
constexpr int kWarningLines = 10;
// Limits in path nodes: the first for plain fills, the second for complex fills, the third for
// clipping polygons.
constexpr int kLongPath = 1500, kComplexPath = 900, kLongClip = 900;

// Lives on PreflightWarn's stack and is reached through the dialog's user data. That holds because
// the dialog is modal and ends before PreflightWarn returns.
struct WarningStart {
    int type;
    int skip;
    PrintJob* job;
    int quiet;
};

// Messages sent before WM_INITDIALOG find null user data, so the command handlers test start
// before using it. WM_COMMAND leaves the first switch and is handled by the second.
INT_PTR CALLBACK WarningProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* start = reinterpret_cast<WarningStart*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
    switch (message) {
    case WM_INITDIALOG:
        start = reinterpret_cast<WarningStart*>(lParam);
        SetWindowLongPtrA(dialog, GWLP_USERDATA, lParam);
        PreflightFillTexts(dialog, start->type);
        DlgApplyFont(dialog, 0, ConfigGet3DLook());
        // Skip is greyed out where the caller cannot drop the object, as with a clipping region.
        EnableWindow(GetDlgItem(dialog, kSkipButton), start->skip ? TRUE : FALSE);
        WinCenterOnParent(dialog);
        return TRUE;
    case WM_HELP:
    case WM_CONTEXTMENU: {
        char help[MAX_PATH] = {};
        HelpGetFilePath(help, sizeof help);
        if (message == WM_HELP)
            HelpOnHelpMessage(LibResourceModule, help, wParam, reinterpret_cast<const void*>(lParam),
                              kWarningDialog);
        else
            HelpOnContextMenu(LibResourceModule, help, reinterpret_cast<HWND>(wParam), lParam,
                              kWarningDialog);
        return TRUE;
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return reinterpret_cast<INT_PTR>(DlgCtlColor3d(message, wParam, lParam, ConfigGet3DLook()));
    case WM_COMMAND:
        break;
    default:
        return FALSE;
    }
    switch (LOWORD(wParam)) {
    case kCancelButton:
        // Cancelling marks the whole job as aborted; PreflightWarn also returns 0 for this button,
        // so the current object is dropped too.
        if (start && start->job) start->job->aborted = 1;
        EndDialog(dialog, kCancelButton);
        break;
    case kSkipButton:
    case kPrintButton:
    // Escape or the close box arrives as IDCANCEL. It does not abort the job, and PreflightWarn
    // counts it as consent to print.
    case IDCANCEL:
        EndDialog(dialog, LOWORD(wParam));
        break;
    case kQuietBox:
        if (start) start->quiet = IsDlgButtonChecked(dialog, kQuietBox) == BST_CHECKED;
        break;
    default:
        break;
    }
    return TRUE;
}

} // namespace

void PreflightFillTexts(HWND dialog, int type) {
    for (int i = 0; i < kWarningLines; ++i) {
        const char* text = LoadStr(static_cast<UINT>(kPreflightFirstText + 16 * (type - 1) + i));
        SetDlgItemTextA(dialog, kFirstLine + i, text ? text : "");
    }
}

// Returns 1 to go on with the object and 0 to leave it out. Only Skip and Cancel give 0, so a
// dialog that could not be created also counts as printing.
int PreflightWarn(UdxPreflightFilter* filter, int type, int skip) {
    WarningStart start{type, skip, filter->job, 0};
    const INT_PTR result = DialogBoxParamA(LibResourceModule, MAKEINTRESOURCEA(kWarningDialog),
                                           GetActiveWindow(), WarningProc, reinterpret_cast<LPARAM>(&start));
    // The tick box is honoured whichever button closed the dialog, since quiet is kept up to date
    // on every click.
    if (start.quiet) filter->job->options2 |= kPsOpt2RemovePreflight;
    return result == kSkipButton || result == kCancelButton ? 0 : 1;
}

// --- the filter --------------------------------------------------------------------------------

namespace {

bool IsComplexFill(int kind) {
    return kind == kFillPostScript || kind == kFillMonoBitmap1 || kind == kFillMonoBitmap2 ||
           kind == kFillVector;
}

bool IsBitmapFill(int kind) {
    return kind == kFillColorBitmap || kind == kFillTexture;
}

// Closed subpaths past the first node.
int ClosedAfterFirst(int count, const PathNodeType* types) {
    int n = 0;
    for (int i = 1; i < count; ++i)
        n += (types[i] & kNodeClose) != 0;
    return n;
}

} // namespace

// Reads the job at once, so printJob must not be null, and it must outlive the filter because
// later calls use it again.
UdxPreflightFilter::UdxPreflightFilter(PrintJob* printJob, int frequency) : job(printJob) {
    resolution = job->resolution;
    screenFrequency = frequency;
    // The separation tests need their own option and are off when the Level 2 option is set.
    separationMode =
        (job->options2 & kPsOpt2PreflightSeparations) && !(job->options2 & kPsOpt2Level2) ? 1 : 0;
    fountainCheck = (job->options2 & kPsOpt2PreflightFountains) ? 1 : 0;
    palette = job->palette;
    textAllowed = 1;
    // Cleared at the start so that the bit, once set, reflects an answer given in this filter's
    // own dialogs.
    job->options2 &= ~kPsOpt2RemovePreflight;
}

// Compares the steps a fountain needs over its length with the grey levels the screen can give,
// and returns 1 if it needs more. Separately, adjustedSteps receives a higher step count when the
// current one is below what is available, or stays -1 for no change. Only two-stop linear
// fountains without a blend are judged.
int PreflightFountainBands(const UdxPreflightFilter* filter, const UdxFill* fill, const WorldRect* bounds,
                           int* adjustedSteps) {
    const PrintJob* job = filter->job;
    const FillFountain& f = fill->fountain;
    *adjustedSteps = -1;
    if (!filter->fountainCheck || PsWrapMode(job) || f.type != kFountainLinear || f.blend != 0 ||
        f.stopCount != 2)
        return 0;
    const ColorRecord& a = f.stops[0].colour;
    const ColorRecord& b = f.stops[1].colour;
    int span = 0;
    // Two tints of the same spot colour are compared directly by tint. Other pairs are converted
    // to CMYK and the largest channel difference counts: 10,80,0,0 against 40,20,0,0 gives 60.
    if (a.model == kModelSpot && b.model == kModelSpot && ClrGetS16(&a, 0) == ClrGetS16(&b, 0)) {
        span = std::abs(ClrGetS16(&a, 2) - ClrGetS16(&b, 2));
    } else {
        ColorRecord ca{}, cb{};
        ClrConvert(filter->palette, &ca, kModelCalibratedCmyk, &a);
        ClrConvert(filter->palette, &cb, kModelCalibratedCmyk, &b);
        for (int k = 0; k < 4; ++k)
            span = std::max(span, std::abs(int(ca.value[k]) - int(cb.value[k])));
    }
    int steps = f.steps > 0 ? f.steps : job->fountainSteps;
    const double width = bounds ? double(bounds->right) - bounds->left : 0.0;
    const double height = bounds ? double(bounds->top) - bounds->bottom : 0.0;
    // The angle is in millionths of a degree and the fraction is cut off, so 90.5 degrees still
    // measures the height. Angles off the axes use the box diagonal.
    const int degrees = f.angle / 1000000;
    double length;
    if (degrees == 0 || degrees == 180 || degrees == 360 || degrees == -180 || degrees == -360)
        length = std::fabs(width);
    else if (degrees == 90 || degrees == 270 || degrees == -90 || degrees == -270)
        length = std::fabs(height);
    else
        length = std::sqrt(width * width + height * height);
    // There are 254000 units to the inch and part inches are dropped, so a fountain shorter than
    // an inch needs 0 steps and never warns.
    const int inches = static_cast<int>(length / 254000);
    const int needed = static_cast<int>(inches * 33.333333333333336);
    int available = 256;
    if (filter->screenFrequency > 0) {
        const int cell = filter->resolution / filter->screenFrequency;
        // A halftone cell of n by n dots gives n * n levels, scaled by the colour span in percent.
        // At 2400 dpi and 150 lines the cell is 16, so a span of 50 gives 256 * 50 * 0.01 = 128
        // levels. A 5 inch fountain needs 166 and warns.
        available = static_cast<int>(double(cell) * cell * span * 0.01);
    }
    if (steps < available && !(job->options2 & kPsOpt2KeepFountainSteps)) {
        // Capped at 256, because a coarse screen can offer more levels than that.
        steps = std::min(available, 256);
        *adjustedSteps = steps;
    }
    return needed > available ? 1 : 0;
}

// Sorts the fill for PolyCurve and returns the banding verdict. The caller's fill is const, so a
// new step count goes into a copy; adjusted is filled in only when useAdjusted comes back true.
int UdxPreflightFilter::CheckFill(const UdxFill* fill, const WorldRect* bounds, int text, UdxFill* adjusted,
                                  bool* useAdjusted, int* complex, int* bitmap) {
    *useAdjusted = false;
    *complex = *bitmap = 0;
    if (!fill || fill->kind == kFillNone || fill->kind == kFillUniform) return 0;
    int bands = 0;
    if (fill->kind == kFillFountain) {
        int steps = -1;
        bands = PreflightFountainBands(this, fill, bounds, &steps);
        // A step count of -1 means the fountain keeps its own setting.
        if (steps >= 0) {
            FillCopy(adjusted, fill);
            adjusted->fountain.steps = static_cast<int16_t>(steps);
            *useAdjusted = true;
        }
        *complex = !text;
    } else if (IsComplexFill(fill->kind)) {
        *complex = 1;
    } else if (IsBitmapFill(fill->kind)) {
        *bitmap = 1;
    }
    return bands;
}

// The tests form one chain, so an object raises at most one warning even if several apply.
int UdxPreflightFilter::PolyCurve(const UdxStyle* style, int count, const WorldPoint* points,
                                  const PathNodeType* types, const WorldRect* bounds, WorldRect* extent) {
    if (!separationMode && !fountainCheck)
        return next->PolyCurve(style, count, points, types, bounds, extent);
    const UdxFill* fill = style ? style->fill : nullptr;
    UdxFill adjusted;
    bool useAdjusted = false;
    int complex = 0, bitmap = 0;
    const int bands = CheckFill(fill, bounds, 0, &adjusted, &useAdjusted, &complex, &bitmap);
    int allowed = 1;
    // With a maxPathLength of 1000, a complex fill warns from 901 to 1000 nodes; once the limit
    // exceeds 1500, any count above 900 warns.
    if (separationMode && complex && count > kComplexPath &&
        (count <= job->maxPathLength || job->maxPathLength > kLongPath))
        allowed = PreflightWarn(this, 2, 1);
    else if (separationMode && bitmap && ClosedAfterFirst(count, types) > 1)
        allowed = PreflightWarn(this, 4, 1);
    else if (bands)
        allowed = PreflightWarn(this, 7, 1);
    else if (separationMode && (!fill || fill->kind == kFillNone || fill->kind == kFillUniform) &&
             count >= kLongPath && count <= job->maxPathLength)
        allowed = PreflightWarn(this, 1, 1);
    if (!allowed) return kUdxOk;
    // A shallow copy lets the fill pointer be swapped without touching the caller's style. Both
    // copy and adjusted are locals, valid for the duration of the call below. A null style is
    // passed on as null.
    UdxStyle copy = style ? *style : UdxStyle{};
    if (useAdjusted) copy.fill = &adjusted;
    return next->PolyCurve(style ? &copy : nullptr, count, points, types, bounds, extent);
}

int UdxPreflightFilter::SetClippingRegion(const ClipArea* region) {
    if (separationMode && region && region->kind == kClipAreaPolygon) {
        const int count = region->polygon.count;
        if (count <= kLongClip)
            clipSeveral = ClosedAfterFirst(count, region->polygon.types) > 1 ? 1 : 0;
        else
            PreflightWarn(this, 3, 0);
    }
    const int result = next->SetClippingRegion(region);
    // The flags follow what the next device accepted, so a refused region cannot cause an image
    // warning later.
    if (result == kUdxOk) {
        clipSet = 1;
    } else {
        clipSet = 0;
        clipSeveral = 0;
    }
    return result;
}

int UdxPreflightFilter::ClearClipping() {
    clipSet = 0;
    clipSeveral = 0;
    return next->ClearClipping();
}

int UdxPreflightFilter::DrawImage(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                                  const TransfoMatrix* placement, const WorldRect* bounds, UdxWord word1,
                                  UdxWord word2) {
    // An image is questioned only under a clip that is in force and has several closed subpaths.
    if (separationMode && clipSet && clipSeveral && !PreflightWarn(this, 5, 1)) return kUdxOk;
    return next->DrawImage(style, image, kind, rect, placement, bounds, word1, word2);
}

int UdxPreflightFilter::BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix,
                                       const WorldRect* box) {
    // Reset for each group, so a refusal applies to one group only.
    textAllowed = 1;
    const UdxFill* fill = style ? style->fill : nullptr;
    if (fill && fill->kind == kFillFountain) {
        int steps = -1;
        // Only the banding verdict is used here; the suggested step count is not applied to text.
        if (PreflightFountainBands(this, fill, box, &steps)) textAllowed = PreflightWarn(this, 7, 1);
    } else if (fill && IsBitmapFill(fill->kind) && separationMode) {
        textAllowed = PreflightWarn(this, 6, 1);
    }
    if (!textAllowed) return kUdxOk;
    return next->BeginTextGroup(style, matrix, box);
}

int UdxPreflightFilter::EndTextGroup() {
    // The next device never saw the start of a refused group, so it must not get the end either.
    // Restoring the flag lets later text through.
    if (!textAllowed) {
        textAllowed = 1;
        return kUdxOk;
    }
    return next->EndTextGroup();
}

int UdxPreflightFilter::SetTextStyle(const UdxStyle* style, int font, uint32_t fontStyle, int size,
                                     int angle) {
    // Calls inside a refused group are swallowed and reported as successful, here and in the two
    // drawing methods below.
    return textAllowed ? next->SetTextStyle(style, font, fontStyle, size, angle) : kUdxOk;
}

int UdxPreflightFilter::DrawChar(uint32_t character, const WorldPoint* position) {
    return textAllowed ? next->DrawChar(character, position) : kUdxOk;
}

int UdxPreflightFilter::DrawChars(int count, const uint16_t* characters, const WorldPoint* positions) {
    return textAllowed ? next->DrawChars(count, characters, positions) : kUdxOk;
}
