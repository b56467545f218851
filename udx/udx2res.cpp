// The resource-scan device (types 14 and 18): a pass over a PostScript job's pages that draws
// nothing and collects what the job needs: the inks used, the fonts with their characters, the
// placed files, the extent of everything drawn and the number of objects.
#include "udxps.h"

#include "udxbounds.h"

#include "clrcms.h"
#include "cliparea.h"
#include "support/bytes.h"
#include "walctl.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Limits how much of a placed file is searched at either end; a comment farther in than this is
// not found. For a 20000-byte file the end stretch starts at 20000 - 8191 = 11809.
constexpr int kScanBytes = 8191;

// The text of a placed file's first (or last) kScanBytes bytes.
std::string Stretch(TempStreamId reference, bool end) {
    std::string text;
    HMMIO file = TempStreamOpen(reference, 0);
    if (!file) return text;
    const LONG size = MmioGetSize(file);
    // A file shorter than the limit would give a negative offset. Clamped to 0, its end stretch is
    // simply the whole file again.
    if (end) TempMmioSeek(file, std::max<LONG>(0, size - kScanBytes), SEEK_SET);
    text.resize(kScanBytes);
    const LONG n = mmioRead(file, text.data(), kScanBytes);
    // mmioRead gives -1 on failure, which becomes an empty text here. A short read cuts off the
    // zero bytes that the earlier resize put in.
    text.resize(std::max<LONG>(n, 0));
    TempMmioClose(file);
    support::ByteReader reader(text.data(), text.size());
    return reader.Text(reader.remaining());
}

// Stands in for a drawing driver during one pass. Drawing calls feed Grow with extents and the
// Record methods with colours, and characters go to the job's font list. The extent and the object
// count reach the job when the device is destroyed, so the job must outlive the device.
class UdxResourceScanDevice : public UdxDriver {
  public:
    UdxResourceScanDevice(UdxFront* front, PrintJob* job) : job_(job) {
        owner = front;
        valid_ = job_ != nullptr;
        // The device takes over the job's callbacks for the pass: it plays through current_, while
        // the job is left with a freshly initialised set. The destructor puts saved_ back.
        saved_ = job_->callbacks;
        current_ = saved_;
        InitCallbackSet(&job_->callbacks);
        // An inside-out rectangle in the order left, top, right, bottom, with top above bottom.
        // Whatever Grow gets first replaces all four sides, so no flag for an empty extent is
        // needed.
        extent_ = {INT_MAX, INT_MIN, INT_MIN, INT_MAX};
        TransfoIdentity(&textMatrix_);
        FillInitDefault(&textFill_, nullptr);
        OutlineInitDefault(&textOutline_, nullptr);
    }

    ~UdxResourceScanDevice() override {
        job_->callbacks = saved_;
        // The extent is overwritten but the count is added to, so counts add up over several
        // passes. After a pass that drew nothing, the extent still holds its start values, with
        // left greater than right.
        job_->drawnExtent = extent_;
        job_->objectCount += objects_;
    }

    UdxDevice* CloneOnto(UdxDevice* driver) override { return driver; }

    int BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix, const WorldRect* box) override {
        // Text is collected only when it has a fill; otherwise SetTextStyle and DrawChar return at
        // once. Fill, outline, matrix and box are kept because those later calls of the group work
        // from them.
        textOn_ = style && style->fill;
        FillInitDefault(&textFill_, style ? style->fill : nullptr);
        OutlineInitDefault(&textOutline_, style ? style->outline : nullptr);
        if (matrix)
            textMatrix_ = *matrix;
        else
            TransfoIdentity(&textMatrix_);
        textBox_ = box ? *box : WorldRect{0, 0, 0, 0};
        return kUdxOk;
    }

    int SetTextStyle(const UdxStyle*, int font, uint32_t fontStyle, int size, int angle) override {
        if (!textOn_) return kUdxOk;
        WorldRect e;
        // The extent of text comes from the group's box taken through the text matrix. DrawChar
        // therefore adds nothing to it, and repeating this for every style change of the group
        // gives the same result.
        if (bounds_.TransformedBoxExtent(0, 0, &textBox_, &textMatrix_, &e) == kUdxOk) Grow(e);
        request_ = {font, size, fontStyle};
        angle_ = angle;
        printerFont_ = 0;
        // Cleared first so that the name of an earlier printer font does not stay with a font that
        // is not one.
        printerName_[0] = '\0';
        if (FontHandle handle = FMRealizeFont(nullptr, font, fontStyle, size, &textMatrix_, angle, 0)) {
            FontInfo info{};
            if (FMIsDeviceFont(handle) && FMGetFontInfo(font, &info)) {
                printerFont_ = 1;
                std::strncpy(printerName_, info.faceName, sizeof printerName_ - 1);
                // A device font is requested by the id derived from its face name instead of the
                // document's font number. DrawChar passes this request on, so the change has to be
                // made before the first character.
                request_.font = PsDeviceFontId(info.faceName);
            }
            FMReleaseFont(handle);
        }
        RecordFill(&textFill_);
        RecordOutline(&textOutline_);
        return failed_ ? Failed() : kUdxOk;
    }

    int DrawChar(uint32_t character, const WorldPoint*) override {
        if (!textOn_ || !job_->state->fontList) return kUdxOk;
        // Plain text has an identity matrix apart from any shift, no angle, no outline and a
        // uniform fill. A single departure, such as a scale of 2 in a, makes the font list entry
        // carry 1 instead of 0.
        const bool plain = textMatrix_.a == 1 && textMatrix_.b == 0 && textMatrix_.d == 0 &&
                           textMatrix_.e == 1 && angle_ == 0 && PsOutlineIsNone(&textOutline_) &&
                           textFill_.kind == kFillUniform;
        return PsFontListAdd(job_->state->fontList, &request_, static_cast<uint16_t>(character),
                             plain ? 0 : 1, printerFont_, printerName_)
                   ? kUdxOk
                   : kUdxFailed;
    }

    int PolyCurve(const UdxStyle* style, int count, const WorldPoint* points, const PathNodeType* types,
                  const WorldRect* bounds, WorldRect*) override {
        WorldRect e;
        // When no extent can be worked out, the curve is left out of the extent but its colours
        // are still recorded.
        if (bounds_.PolyCurve(style, count, points, types, bounds, &e) == kUdxOk) Grow(e);
        RecordFill(style ? style->fill : nullptr);
        RecordOutline(style ? style->outline : nullptr);
        return failed_ ? Failed() : kUdxOk;
    }

    int DrawImage(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                  const TransfoMatrix* placement, const WorldRect* bounds, UdxWord, UdxWord) override {
        auto* named = static_cast<NamedImage*>(image);
        if (!named || !rect) return kUdxFailed;
        const WorldRect box = bounds ? *bounds : *rect;
        // The placement is applied about the box's lower left corner: that corner is moved to the
        // origin, the placement follows, and the corner is moved back. Without the two shifts a
        // scale or turn would also displace the image.
        TransfoMatrix about;
        TransfoIdentity(&about);
        TransfoTranslate(&about, -box.left, -box.bottom);
        if (placement) TransfoConcat(&about, placement);
        TransfoTranslate(&about, box.left, box.bottom);
        WorldRect e;
        if (bounds_.TransformedBoxExtent(0, 0, &box, &about, &e) == kUdxOk) Grow(e);
        // This is the one place that raises the count, so it counts images that have passed the
        // null checks, placed files included.
        ++objects_;
        // A placed file brings its own colours, so the inks are taken from its comments and
        // neither the style nor the pixels are looked at.
        if (kind == kPsImagePlaced || kind == kPsImagePlacedNamed) {
            uint32_t reference = 0;
            NamedImageGetReference(named, &reference, nullptr, 0);
            ScanColourComments(reference);
            return failed_ ? Failed() : kUdxOk;
        }
        RecordFill(style ? style->fill : nullptr);
        RecordOutline(style ? style->outline : nullptr);
        // Only images known by file name alone enter the file list; one that also has a reference
        // is left out.
        if (NamedImageHasFileName(named) && !NamedImageHasReference(named)) {
            char name[kNamedImageNameSize] = {};
            NamedImageGetFileName(named, name, sizeof name);
            if (job_->state->fileList && !PsFileListAdd(job_->state->fileList, name)) return kUdxFailed;
        }
        // A mono image of this kind gets its colours from the style recorded above. Once all
        // process inks are known, the image need not be fetched at all, since its ink would add
        // nothing.
        if (kind != kPsImageMonoNamed && !allProcess_) {
            MappedImage* full = NamedImageGetFull(named);
            if (!full) return kUdxFailed;
            ColorRecord ink;
            // Pixels are not examined: an 8-bit grey image counts as black, and any other type as
            // all four process inks, whatever it really contains.
            if (MappedImageGetType(full) == RIMG_GREY8)
                ClrMake(&ink, kModelCmyk100, 0, 0, 0, 100);
            else
                ClrMake(&ink, kModelCmyk100, 100, 100, 100, 100);
            Record(&ink);
        }
        return failed_ ? Failed() : kUdxOk;
    }

    int SetClippingRegion(const ClipArea* region) override {
        WorldRect box;
        if (region->kind == kClipAreaPolygon)
            GeoBoundingBox(region->polygon.points, region->polygon.count, &box);
        else if (region->kind == kClipAreaRect)
            box = {region->rect.left, region->rect.top, region->rect.right, region->rect.bottom};
        else
            return kUdxClipFailed;
        // The region itself counts towards the extent, in place of what is drawn inside it. It
        // must be added before clip_ is set, because Grow ignores everything after that; a second
        // region set while clipping is on adds nothing.
        if (box.left < box.right || box.bottom < box.top) Grow(box);
        clip_ = true;
        return kUdxOk;
    }

    int ClearClipping() override {
        clip_ = false;
        return kUdxOk;
    }
    int RemoveLastClippingRegion() override { return kUdxOk; }
    int PushMappingMode(const WorldRect*, const WorldRect*) override { return kUdxOk; }
    int PopMappingMode() override { return kUdxOk; }

    int QueryCapability(int code, const void*) override {
        switch (code) {
        case 3:
        case 5:
        case 7:
        case 8:
        case 9:
        case 10:
        case 12:
        case 14:
        case 15:
        case 18:
        case 19:
        case 20:
            return 1;
        default:
            return 0;
        }
    }

    int GetDeviceType() override { return kUdxResourceScan; }

    int ExchangeCallbacks(const UdxCallbackSet* set, UdxCallbackSet* old) override {
        // Either pointer may be null, which makes the call a pure query or a pure replacement. The
        // job's own set is not touched.
        if (old) *old = current_;
        if (set) current_ = *set;
        return 1;
    }
    // The callback gets this same device, so the colours and characters of the nested drawing land
    // in the same lists as those of the page.
    int PlayPatternNested(void*, int index) override {
        return current_.pattern ? current_.pattern(this, index, current_.userData) : 0;
    }
    int PlayContainer(int index) override {
        return current_.container ? current_.container(this, index, current_.userData) : 0;
    }
    int PlayLens(int index) override {
        return current_.lens ? current_.lens(this, index, current_.userData) : 0;
    }

    bool Valid() const { return valid_; }

  private:
    // Reports a failure of the ink list once and clears it, so that the next drawing call starts
    // afresh. Record returns nothing, which is why the failure has to wait in failed_.
    int Failed() {
        failed_ = false;
        return kUdxFailed;
    }

    // Y runs upwards: top takes the larger value and bottom the smaller. While a clip is on, its
    // region has already been counted and the contents are ignored.
    void Grow(const WorldRect& e) {
        if (clip_) return;
        extent_.left = std::min(extent_.left, e.left);
        extent_.right = std::max(extent_.right, e.right);
        extent_.top = std::max(extent_.top, e.top);
        extent_.bottom = std::min(extent_.bottom, e.bottom);
    }

    // Once the ink list reports through its last argument that all process inks are in, process
    // colours are skipped. Spot colours still go in, as each may be a new ink.
    void Record(const ColorRecord* colour) {
        if (allProcess_ && colour->model != kModelSpot) return;
        if (!job_->state->inkList) return;
        int all = 0;
        if (!PsInkListAdd(job_->state->inkList, colour, job_->palette, &all)) failed_ = true;
        if (all) allProcess_ = true;
    }

    void RecordOutline(const UdxOutline* outline) {
        if (outline && !(outline->flags & kOutlineNone)) Record(&outline->colour);
    }

    // Records the inks of a fountain from its stops. Two-stop fountains of blend 1 or 2 run around
    // the colour wheel, so they pass through hues that neither end has and need an extra colour
    // from the middle.
    void RecordFountain(const FillFountain& f) {
        const int count = std::clamp<int>(f.stopCount, 0, kFountainMaxStops);
        if ((f.blend == 1 || f.blend == 2) && count == 2) {
            ColorRecord a{}, b{};
            ClrConvert(job_->palette, &a, kModelHsb, &f.stops[0].colour);
            ClrConvert(job_->palette, &b, kModelHsb, &f.stops[1].colour);
            const int ha = ClrGetS16(&a, 0), hb = ClrGetS16(&b, 0);
            // The plain average lies on one of the two arcs between the hues, and adding 180 moves
            // it to the other. Hues 300 and 340 average 320; blend 1 makes that 500, wrapped to
            // 140, while blend 2 keeps 320.
            int hue = (ha + hb) / 2;
            if ((f.blend == 1 && hb >= ha) || (f.blend == 2 && ha >= hb)) hue += 180;
            if (hue >= 360) hue -= 360;
            ColorRecord middle{};
            middle.model = kModelHsb;
            middle.paletteKind = a.paletteKind;
            ClrSetS16(&middle, 0, static_cast<int16_t>(hue));
            middle.value[2] = static_cast<uint8_t>((a.value[2] + b.value[2]) / 2);
            middle.value[3] = static_cast<uint8_t>((a.value[3] + b.value[3]) / 2);
            // The middle colour is recorded in the model of the first stop. A spot model cannot
            // express it, so RGB is used then.
            const int model =
                f.stops[0].colour.model == kModelSpot ? int(kModelRgb) : int(f.stops[0].colour.model);
            ColorRecord out{};
            ClrConvert(job_->palette, &out, model, &middle);
            Record(&out);
            for (int i = 0; i < count; ++i)
                RecordAsProcess(f.stops[i].colour);
            return;
        }
        // Ink numbers are compared with that of the first stop. Should that stop be a process
        // colour, the comparison means nothing, but process is then already true and decides
        // alone.
        bool process = false, severalInks = false;
        for (int i = 0; i < count; ++i) {
            if (f.stops[i].colour.model != kModelSpot)
                process = true;
            else if (ClrGetS16(&f.stops[i].colour, 0) != ClrGetS16(&f.stops[0].colour, 0))
                severalInks = true;
        }
        // Spot 5 to spot 5 keeps its ink, spot 5 to CMYK is converted, and spot 5 to spot 7 is
        // converted only when the job option asks for it.
        const bool convert = process || (severalInks && (job_->options2 & kPsOpt2SpotFountainsAsProcess));
        for (int i = 0; i < count; ++i) {
            if (convert)
                RecordAsProcess(f.stops[i].colour);
            else
                Record(&f.stops[i].colour);
        }
    }

    // Converts into a local colour, so the fill that is being scanned stays as it was.
    void RecordAsProcess(const ColorRecord& colour) {
        if (colour.model != kModelSpot) {
            Record(&colour);
            return;
        }
        ColorRecord cmyk{};
        ClrConvert(job_->palette, &cmyk, kModelCalibratedCmyk, &colour);
        Record(&cmyk);
    }

    void RecordFill(const UdxFill* fill) {
        if (!fill) return;
        ColorRecord c;
        switch (fill->kind) {
        case kFillUniform:
            Record(&fill->uniform.colour);
            break;
        case kFillMonoBitmap1:
        case kFillMonoBitmap2:
            Record(&fill->mono.first);
            Record(&fill->mono.second);
            break;
        case kFillFountain:
            RecordFountain(fill->fountain);
            break;
        case kFillPostScript:
            // The procedure is not run to find its colours: one that uses its own is taken as all
            // four process inks, any other as black.
            if (PsFillProcUsesOwnColor(static_cast<uint16_t>(fill->postScript.atom)))
                ClrMake(&c, kModelCmyk100, 100, 100, 100, 100);
            else
                ClrMake(&c, kModelCmyk100, 0, 0, 0, 100);
            Record(&c);
            break;
        case kFillColorBitmap:
        case kFillVector: {
            // The pattern's own colours count; its drawing does not grow the extent.
            const bool clip = clip_;
            clip_ = true;
            PlayPatternNested(nullptr, fill->pattern.pattern);
            // Restored and not just switched off: the fill may itself lie inside a clip, and the
            // nested drawing may have changed the flag.
            clip_ = clip;
            break;
        }
        case kFillTexture:
            ClrMake(&c, kModelCmyk100, 100, 100, 100, 100);
            Record(&c);
            break;
        default:
            break;
        }
    }

    // The inks a placed file's document colour comments name; all four process inks without.
    void ScanColourComments(TempStreamId reference) {
        // Stays false until an ink is really recorded. A file whose comments name only unknown
        // inks therefore also ends with all four process inks.
        bool any = false;
        std::string head = Stretch(reference, false);
        std::string_view text(head);
        size_t at = text.find("%%DocumentCustomColors:");
        std::string tail;
        if (at != std::string_view::npos) {
            size_t open = text.find('(', at);
            size_t close = open == std::string_view::npos ? open : text.find(')', open);
            if (close != std::string_view::npos &&
                text.substr(open + 1, close - open - 1).find("atend") != std::string_view::npos) {
                // Deferred: the last comment of the end that names an ink.
                tail = Stretch(reference, true);
                text = tail;
                at = std::string_view::npos;
                // Searches backwards for the last comment that is not itself deferred. At position
                // 0 the search must stop, because p - 1 would wrap round to the largest size_t and
                // start again from the end.
                for (size_t p = text.rfind("%%DocumentCustomColors:"); p != std::string_view::npos;
                     p = p ? text.rfind("%%DocumentCustomColors:", p - 1) : std::string_view::npos) {
                    const size_t o = text.find('(', p),
                                 c = o == std::string_view::npos ? o : text.find(')', o);
                    if (c != std::string_view::npos &&
                        text.substr(o + 1, c - o - 1).find("atend") == std::string_view::npos) {
                        at = p;
                        break;
                    }
                }
            }
            for (open = at == std::string_view::npos ? at : text.find('(', at);
                 open != std::string_view::npos;) {
                close = text.find(')', open);
                if (close == std::string_view::npos) break;
                // The name is cut to 259 characters and copied, which also gives it the
                // terminating zero that a string_view lacks.
                std::string name(text.substr(open + 1, std::min<size_t>(close - open - 1, 259)));
                const int ink = InkFindByName(name.data(), 0);
                if (ink >= 0) {
                    ColorRecord spot;
                    ClrMakeSpot(&spot, ink, 100);
                    spot.paletteKind = 3;
                    Record(&spot);
                    any = true;
                }
                // The next parenthesis belongs to the list only if a %%+ continuation lies before
                // it. Without this test, parentheses of later, unrelated comments would be read as
                // ink names.
                const size_t next = text.find('(', close);
                if (next == std::string_view::npos ||
                    text.substr(close, next - close).find("%%+") == std::string_view::npos)
                    break;
                open = next;
            }
        }
        // The process colours are looked up from the start of the file again, since text may by
        // now refer to its end.
        text = head;
        at = text.find("%%DocumentProcessColors:");
        if (at != std::string_view::npos) {
            const size_t start = at + std::strlen("%%DocumentProcessColors:");
            // The value runs to the next percent sign. If there is none, the length becomes huge
            // and substr cuts it at the end of the text.
            std::string_view value = text.substr(start, text.find('%', start) - start);
            if (value.find("(atend)") != std::string_view::npos) {
                // The end of the file is read again only if the custom colours did not need it
                // already.
                if (tail.empty()) tail = Stretch(reference, true);
                const std::string_view t(tail);
                value = {};
                for (size_t p = t.rfind("%%DocumentProcessColors:"); p != std::string_view::npos;
                     p = p ? t.rfind("%%DocumentProcessColors:", p - 1) : std::string_view::npos) {
                    const size_t s = p + std::strlen("%%DocumentProcessColors:");
                    const std::string_view v = t.substr(s, t.find('%', s) - s);
                    if (v.find("(atend)") == std::string_view::npos) {
                        value = v;
                        break;
                    }
                }
            }
            const char* names[4] = {"Cyan", "Magenta", "Yellow", "Black"};
            int channels[4] = {0, 0, 0, 0};
            bool found = false;
            // A value of "Cyan Black" gives the channels 100, 0, 0, 100, recorded as one CMYK
            // colour.
            for (int k = 0; k < 4; ++k)
                if (value.find(names[k]) != std::string_view::npos) channels[k] = 100, found = true;
            if (found) {
                ColorRecord cmyk;
                ClrMake(&cmyk, kModelCmyk100, channels[0], channels[1], channels[2], channels[3]);
                Record(&cmyk);
                any = true;
            }
        }
        if (!any) {
            ColorRecord all;
            ClrMake(&all, kModelCmyk100, 100, 100, 100, 100);
            Record(&all);
        }
    }

    PrintJob* job_;
    bool valid_ = false;
    UdxCallbackSet saved_{};
    UdxCallbackSet current_{};
    bool textOn_ = false;
    WorldRect extent_{};
    bool allProcess_ = false;
    UdxBoundsDevice bounds_;
    bool clip_ = false;
    int objects_ = 0;
    bool failed_ = false;
    UdxFill textFill_;
    UdxOutline textOutline_;
    TransfoMatrix textMatrix_;
    WorldRect textBox_{};
    PsFontRequest request_{};
    int32_t angle_ = 0;
    int printerFont_ = 0;
    char printerName_[64] = {};
};

} // namespace

// The methods use job->state without testing it, so a job without state gets no device.
UdxDevice* UdxResourceScanDeviceMake(UdxFront* front, void* descriptor) {
    auto* job = static_cast<PrintJob*>(descriptor);
    if (!job || !job->state) return nullptr;
    return new UdxResourceScanDevice(front, job);
}
