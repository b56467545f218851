// Printer DCs: the printer profile and DEVMODE, the page surface (the physical page, with
// device (0,0) at the printable corner), print jobs (StartDoc..EndDoc, AbortDoc, the abort
// procedure), pages written as BMP files, and the printer escapes.
//
// Files: with DOCINFO's lpszOutput the job's passthrough data goes to that file and page n to
// "<output without extension>-page<n>.bmp" beside it; without it both go to a folder
// "spool/job<id>" under the data root ("output.prn", "page<n>.bmp").
#include "printer.h"

#include "bmpfile.h"
#include "metafile.h"
#include "win32/gdi.h"
#include "win32/kernel.h"
#include "win32/kernel_save.h"
#include "win32/standin.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace standin::gdi {

namespace {

// One profile serves the whole process. PrinterDevice works on a copy, so a DEVMODE's settings
// never leak back into it.
PrinterProfile& Profile() {
    static PrinterProfile p;
    return p;
}

PrintJobFiles& LastJob() {
    static PrintJobFiles files;
    return files;
}

// Ids start at 1 and are shared by all DCs, so a valid id is always positive and distinct from an
// error code.
int NextJobId() {
    static int id = 0;
    return ++id;
}

} // namespace

PrintJob::~PrintJob() {
    // This runs before the members are destroyed, so the file is closed before its SaveAside goes.
    // Nothing is committed here: only EndDoc puts the output in place.
    if (output) std::fclose(output);
}

Device PrinterDevice(const DEVMODEA* dm) {
    PrinterProfile p = Profile();
    int dpiY = 0;
    if (dm) {
        // A paper size other than Letter or A4 is ignored and the profile's paper stays.
        if ((dm->dmFields & DM_PAPERSIZE) &&
            (dm->dmPaperSize == DMPAPER_LETTER || dm->dmPaperSize == DMPAPER_A4))
            p.paper = dm->dmPaperSize;
        if (dm->dmFields & DM_ORIENTATION) p.landscape = dm->dmOrientation == DMORIENT_LANDSCAPE;
        // Negative values are the DMRES quality levels rather than dots per inch, so they leave
        // the profile's resolution alone.
        if ((dm->dmFields & DM_PRINTQUALITY) && dm->dmPrintQuality > 0) p.dpi = dm->dmPrintQuality;
        if ((dm->dmFields & DM_YRESOLUTION) && dm->dmYResolution > 0) dpiY = dm->dmYResolution;
    }
    Device d;
    d.technology = DT_RASPRINTER;
    d.bpp = 24;
    d.dpiX = p.dpi;
    d.dpiY = dpiY ? dpiY : p.dpi;
    double wIn = p.paper == DMPAPER_A4 ? 210 / 25.4 : 8.5, hIn = p.paper == DMPAPER_A4 ? 297 / 25.4 : 11.0;
    // The sides are swapped while still in inches, so that each is then multiplied by the
    // resolution of its own axis.
    if (p.landscape) std::swap(wIn, hIn);
    // Letter at 600 dpi gives 5100 by 6600 dots. Quarter-inch margins of 150 leave 4800 by 6300
    // printable, and the width is reported as 203 mm (203.2 rounded).
    d.physWidth = static_cast<int>(std::lround(wIn * d.dpiX));
    d.physHeight = static_cast<int>(std::lround(hIn * d.dpiY));
    // A negative marginDots selects a quarter inch; 0 is a real setting and means no margin.
    int marginX = p.marginDots >= 0 ? p.marginDots : d.dpiX / 4;
    int marginY = p.marginDots >= 0 ? p.marginDots : d.dpiY / 4;
    d.offsetX = marginX;
    d.offsetY = marginY;
    d.horzRes = d.physWidth - 2 * marginX;
    d.vertRes = d.physHeight - 2 * marginY;
    d.horzSizeMM = static_cast<int>(std::lround(d.horzRes * 25.4 / d.dpiX));
    d.vertSizeMM = static_cast<int>(std::lround(d.vertRes * 25.4 / d.dpiY));
    return d;
}

std::shared_ptr<Surface> NewPrinterPage(const Device& d, PrintJob* job) {
    // Moving the spare out leaves the job without one, so the same surface is never both the
    // current page and the spare. One of the wrong size is let go on return.
    std::shared_ptr<Surface> s = job ? std::move(job->spare) : nullptr;
    if (s && s->width == d.physWidth && s->height == d.physHeight) {
        std::fill(s->own.begin(), s->own.end(), 0xFF);
        return s;
    }
    return MakeSurface(d.physWidth, d.physHeight, 24, 0xFF);
}

void PlacePrinterPage(DCObject* dc) {
    const Device& d = dc->device;
    dc->origin = POINT{d.offsetX, d.offsetY};
    dc->hasVisible = true;
    // The visible area is in surface coordinates, hence the offsets. Letter at 600 dpi gives
    // columns 150 to 4950 and rows 150 to 6450.
    dc->visible = Region::FromRect(d.offsetX, d.offsetY, d.offsetX + d.horzRes, d.offsetY + d.vertRes);
    // Must follow the changes to the visible region, which the clip depends on.
    dc->ClipChanged();
}

void AttachPrinter(DCObject* dc, const std::string& printer) {
    dc->job = std::make_unique<PrintJob>();
    dc->job->printer = printer;
    // Reads dc->device, so the device has to be set before a printer is attached.
    PlacePrinterPage(dc);
}

void AbortJob(DCObject* dc) {
    PrintJob& job = *dc->job;
    if (!job.inDoc) return;
    if (job.output) {
        // The file is closed before the save that owns its temporary name is dropped.
        std::fclose(job.output);
        job.output = nullptr;
    }
    job.save.reset(); // the output file stays as it was before the job
    // Taking an error code keeps remove from throwing, so a page file that is already gone does
    // not stop the clean-up.
    std::error_code ec;
    for (const std::string& page : job.files.pages)
        std::filesystem::remove(page, ec);
    job.files.pages.clear();
    job.files.output.clear();
    job.files.aborted = true;
    // Copied after the lists are cleared, so LastPrintJob reports an aborted job with no files.
    LastJob() = job.files;
    job.inDoc = job.inPage = false;
    dc->page.reset();
}

namespace {

PrintJob* JobOf(HDC hdc, const char* name) {
    DCObject* dc = Enter(hdc, name);
    return dc && dc->job ? dc->job.get() : nullptr;
}

bool OpenOutput(PrintJob& job) {
    // Later passthrough data goes on in the same file. A job that sends none never gets here and
    // leaves no output file.
    if (job.output) return true;
    job.save = std::make_unique<SaveAside>(job.outputPath.c_str(), "prn");
    job.output = job.save->Ready() ? std::fopen(job.save->TempName(), "wb") : nullptr;
    if (!job.output) {
        // With the save dropped and output still null, the next passthrough call tries afresh.
        job.save.reset();
        return false;
    }
    // Recorded only once the file is open, so the list never names an output that was not started.
    job.files.output = job.outputPath;
    return true;
}

// Makes a document name usable as part of a folder name: "My Doc: 1" becomes "My_Doc__1". The
// result is cut at 40 characters and is never empty.
std::string Sanitised(const std::string& name) {
    std::string out;
    for (char c : name)
        out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    return out.empty() ? std::string("document") : out.substr(0, 40);
}

int EndPageOf(DCObject* dc) {
    PrintJob& job = *dc->job;
    if (!job.inDoc || !job.inPage) return SP_ERROR;
    // The abort procedure is asked once at the end of each page, before it is written. A zero
    // answer deletes the job's earlier pages too.
    if (job.abortProc && !job.abortProc(dc->handle, 0)) {
        AbortJob(dc);
        return SP_APPABORT;
    }
    // The number is used up even if writing fails, so page names follow the order of the pages.
    ++job.pageCount;
    std::string path = job.pageStem + std::to_string(job.pageCount) + ".bmp";
    bool ok;
    if (dc->page) {
        ok = WriteSurfaceBmp(*dc->page, path);
        // A page nobody else holds is kept: a long job then reuses one page's memory.
        if (dc->page.use_count() == 1) job.spare = std::move(dc->page);
    } else {
        const Device& d = dc->device;
        // Without a surface the page is written white row by row, 3 bytes a pixel, so no
        // page-sized memory is needed.
        ok = WriteBmp(path, d.physWidth, d.physHeight, 24, {}, [&](int, uint8_t* row) {
            std::memset(row, 0xFF, static_cast<size_t>(d.physWidth) * 3);
        });
    }
    // If someone else still holds the surface, only this DC's share is dropped and no spare is
    // kept.
    dc->page.reset();
    job.inPage = false;
    // The page is already over at this point, so the job can go on, but the failed file is not
    // listed.
    if (!ok) return SP_OUTOFDISK;
    job.files.pages.push_back(path);
    return 1;
}

} // namespace

} // namespace standin::gdi

using namespace standin::gdi;

int StartDocA(HDC hdc, const DOCINFOA* di) {
    DCObject* dc =
        Enter(hdc, "StartDoc", Str{di ? di->lpszDocName : nullptr}, Str{di ? di->lpszOutput : nullptr});
    // One DC runs one job at a time; a second StartDoc fails without using up an id.
    if (!dc || !dc->job || !di || dc->job->inDoc) return SP_ERROR;
    PrintJob& job = *dc->job;
    int id = NextJobId();
    job.document = di->lpszDocName ? di->lpszDocName : "";
    job.files = standin::PrintJobFiles();
    job.files.document = job.document;
    job.pageCount = 0;
    std::error_code ec;
    if (di->lpszOutput && *di->lpszOutput) {
        job.outputPath = standin::HostPath(di->lpszOutput);
        std::filesystem::path p(job.outputPath);
        std::filesystem::create_directories(p.parent_path(), ec);
        // An output of "out/report.prn" gives the stem "out/report-page", so the first page is
        // "out/report-page1.bmp".
        job.pageStem = (p.parent_path() / p.stem()).string() + "-page";
    } else {
        // The cleaned document name follows the id, as in "job3-Invoice_7".
        std::filesystem::path folder = std::filesystem::path(standin::DataRoot()) / "spool" /
                                       ("job" + std::to_string(id) + "-" + Sanitised(job.document));
        // Errors in making the folder are not reported here; they show up when a page or the
        // output is written.
        std::filesystem::create_directories(folder, ec);
        job.outputPath = (folder / "output.prn").string();
        job.pageStem = (folder / "page").string();
    }
    job.inDoc = true;
    return id;
}

int StartPage(HDC hdc) {
    PrintJob* job = JobOf(hdc, "StartPage");
    if (!job || !job->inDoc) return SP_ERROR;
    DCObject* dc = DCFrom(hdc);
    // A page still open is finished first, so its drawing is written and not lost.
    if (job->inPage) EndPageOf(dc);
    job->inPage = true;
    // The new page must not begin with the old one's surface.
    dc->page.reset();
    return 1;
}

int EndPage(HDC hdc) {
    PrintJob* job = JobOf(hdc, "EndPage");
    if (!job) return SP_ERROR;
    return EndPageOf(DCFrom(hdc));
}

int EndDoc(HDC hdc) {
    PrintJob* job = JobOf(hdc, "EndDoc");
    if (!job || !job->inDoc) return SP_ERROR;
    DCObject* dc = DCFrom(hdc);
    if (job->inPage) {
        int r = EndPageOf(dc);
        // The abort has already torn the job down and recorded it, so nothing below may run.
        if (r == SP_APPABORT) return r;
    }
    bool saved = true;
    if (job->output) {
        // Closing flushes buffered data, so it has to come before Commit and its result counts. If
        // either fails the output is taken off the list, but the pages stay.
        saved = std::fclose(job->output) == 0;
        job->output = nullptr;
        saved = saved && job->save->Commit();
        job->save.reset();
        if (!saved) job->files.output.clear();
    }
    job->inDoc = false;
    LastJob() = job->files;
    return saved ? 1 : SP_ERROR;
}

int AbortDoc(HDC hdc) {
    PrintJob* job = JobOf(hdc, "AbortDoc");
    if (!job || !job->inDoc) return SP_ERROR;
    AbortJob(DCFrom(hdc));
    return 1;
}

int SetAbortProc(HDC hdc, ABORTPROC proc) {
    PrintJob* job = JobOf(hdc, "SetAbortProc");
    if (!job) return SP_ERROR;
    // May be set before StartDoc and stays for later jobs on this DC, as neither EndDoc nor
    // AbortJob clears it. Null removes it.
    job->abortProc = proc;
    return 1;
}

namespace {

// Keep this list in step with the switch in Escape, as programs ask here before they use an
// escape.
bool PrinterSupports(int code) {
    switch (code) {
    case QUERYESCSUPPORT:
    case PASSTHROUGH:
    case GETSCALINGFACTOR:
    case GETPHYSPAGESIZE:
    case GETPRINTINGOFFSET:
    case SETABORTPROC:
    case STARTDOC:
    case ENDDOC:
    case NEWFRAME:
    case ABORTDOC:
        return true;
    default:
        return false;
    }
}

int PutPoint(LPVOID out, LONG x, LONG y) {
    if (!out) return 0;
    POINT p{x, y};
    // Copied as bytes because the caller's buffer need not be aligned for a POINT.
    std::memcpy(out, &p, sizeof p);
    return 1;
}

} // namespace

int Escape(HDC hdc, int code, int cbIn, LPCSTR in, LPVOID out) {
    DCObject* dc = Enter(hdc, "Escape", code, cbIn);
    if (!dc) return 0;
    if (dc->recorder) {
        // On a recording DC the escape is only stored, as code, byte count and data, and not
        // carried out.
        std::vector<WORD> w{static_cast<WORD>(code), static_cast<WORD>(cbIn)};
        if (in && cbIn > 0) PushBytes(w, in, static_cast<size_t>(cbIn));
        dc->recorder->Add(META_ESCAPE, w);
        return 1;
    }
    bool printer = dc->job != nullptr;
    if (code == QUERYESCSUPPORT) {
        if (!in || cbIn < 2) return 0;
        int asked = 0;
        // The code may come as 2 or 4 bytes. This query is answered on every DC, but the other
        // codes are reported only for a printer.
        std::memcpy(&asked, in, cbIn >= 4 ? 4 : 2);
        if (cbIn < 4) asked &= 0xFFFF;
        return asked == QUERYESCSUPPORT || (printer && PrinterSupports(asked)) ? 1 : 0;
    }
    if (!printer) return 0;
    PrintJob& job = *dc->job;
    const Device& d = dc->device;
    switch (code) {
    case PASSTHROUGH: {
        if (!job.inDoc) return SP_ERROR;
        if (!in || cbIn < 2) return SP_ERROR;
        WORD count;
        std::memcpy(&count, in, 2);
        // The data starts with its own byte count, which is held to what was really passed: a
        // count of 100 with cbIn 12 writes 10 bytes.
        size_t n = std::min<size_t>(count, static_cast<size_t>(cbIn - 2));
        if (!OpenOutput(job)) return SP_OUTOFDISK;
        if (std::fwrite(in + 2, 1, n, job.output) != n) return SP_OUTOFDISK;
        return static_cast<int>(n);
    }
    case GETSCALINGFACTOR:
        return PutPoint(out, 0, 0);
    case GETPHYSPAGESIZE:
        return PutPoint(out, d.physWidth, d.physHeight);
    case GETPRINTINGOFFSET:
        return PutPoint(out, d.offsetX, d.offsetY);
    case SETABORTPROC: {
        ABORTPROC proc = nullptr;
        // The procedure is the pointer value itself, not something it points to, so the bits of in
        // are copied.
        if (in) std::memcpy(&proc, &in, sizeof proc);
        return SetAbortProc(hdc, proc);
    }
    case STARTDOC: {
        // The name need not end in a zero: reading stops at cbIn bytes.
        std::string name =
            in && cbIn > 0 ? std::string(in, strnlen(in, static_cast<size_t>(cbIn))) : std::string();
        DOCINFOA di{sizeof(DOCINFOA), name.c_str(), nullptr, nullptr, 0};
        int id = StartDocA(hdc, &di);
        // This escape also opens the first page, since NEWFRAME only ends a page and starts the
        // next.
        return id > 0 && StartPage(hdc) > 0 ? id : SP_ERROR;
    }
    case NEWFRAME: {
        int r = EndPage(hdc);
        // After a failed or aborted page no new one is started, and the caller gets the error.
        return r > 0 ? StartPage(hdc) : r;
    }
    case ENDDOC:
        return EndDoc(hdc);
    case ABORTDOC:
        return AbortDoc(hdc);
    default:
        return 0;
    }
}

namespace standin {

bool SetPrinterProfile(const PrinterProfile& p) {
    // The limits 72 and 2400 are themselves allowed. A refused profile leaves the current one as
    // it was.
    if (p.dpi < 72 || p.dpi > 2400 || (p.paper != DMPAPER_LETTER && p.paper != DMPAPER_A4)) return false;
    Profile() = p;
    return true;
}

const PrinterProfile& GetPrinterProfile() {
    return Profile();
}

// The reference is to the live record, which the next job to end or abort overwrites; copy it to
// keep it.
const PrintJobFiles& LastPrintJob() {
    return LastJob();
}

} // namespace standin
