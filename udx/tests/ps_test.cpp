/*
 * Captures in memory what a print job writes to its file, and judges PostScript by running gs on
 * it. A CapturedJob takes a slot in a static table and opens an mmio file whose I/O procedure,
 * CaptureProc, appends the writes to that slot, where Text, Take and LimitTo find them. The
 * Ghostscript helpers write pages to a temporary folder, run gs through the shell and read back
 * its log and, when rendering, the PNGs. The fixture puts the configuration and ink file in place
 * before it starts the engine.
 */
#include "ps_test.h"
#include "udx_test.h"

#include "suite_test.h"
#include "walctl.h"
#include "win32/standin.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace {

struct Sink {
    std::string bytes;
    size_t limit = SIZE_MAX;
    bool used = false;
};

std::vector<Sink>& Sinks() {
    static std::vector<Sink> sinks(8);
    return sinks;
}

LRESULT CALLBACK CaptureProc(LPSTR info, UINT message, LPARAM p1, LPARAM p2) {
    auto* mmio = reinterpret_cast<MMIOINFO*>(info);
    // adwInfo[0] holds the slot number that the constructor of CapturedJob stored, which is how
    // one procedure serves several open files.
    Sink& sink = Sinks()[mmio->adwInfo[0]];
    switch (message) {
    case MMIOM_OPEN:
    case MMIOM_CLOSE:
        return 0;
    case MMIOM_WRITE:
    case MMIOM_WRITEFLUSH: {
        // Takes only what fits: with a limit of 10, a write of 16 bytes stores 10 and returns 10,
        // and later writes return 0. The I/O procedure itself has to move lDiskOffset on.
        const size_t n = std::min<size_t>(static_cast<size_t>(p2), sink.limit);
        sink.bytes.append(reinterpret_cast<const char*>(p1), n);
        sink.limit -= n;
        mmio->lDiskOffset += static_cast<LONG>(n);
        return static_cast<LRESULT>(n);
    }
    default:
        return -1;
    }
}

std::string Prolog() {
    std::ifstream in(std::string(UDX_TEST_SOURCE_DIR) + "/ps/prolog.ps", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool ReadPng(const std::string& path, RenderedPage* page) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // The format is set after the header is read and asks libpng for three bytes a pixel;
    // PNG_IMAGE_SIZE depends on it, so it comes before the resize.
    image.format = PNG_FORMAT_RGB;
    page->width = static_cast<int>(image.width);
    page->height = static_cast<int>(image.height);
    page->rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, page->rgb.data(), 0, nullptr) != 0;
}

} // namespace

CapturedJob::CapturedJob() {
    slot_ = 0;
    while (Sinks()[slot_].used)
        ++slot_;
    // Bytes and limit of an earlier job are still in the slot, as the destructor only clears
    // `used`.
    Sinks()[slot_] = Sink{};
    Sinks()[slot_].used = true;
    state.fontIndex = -1;
    state.fontKind = 1;
    job.state = &state;
    job.outputFlags = kPsDestinationFile;
    job.scaling[0] = job.scaling[1] = job.scaling[2] = 1;
    job.resolution = 600;
    job.maxPathLength = 1500;
    job.fountainSteps = 20;
    MMIOINFO info{};
    info.pIOProc = CaptureProc;
    info.adwInfo[0] = static_cast<DWORD>(slot_);
    char name[] = "capture";
    job.file = mmioOpenA(name, &info, MMIO_WRITE | MMIO_CREATE);
}

CapturedJob::~CapturedJob() {
    // Closing still calls CaptureProc for this slot, so the slot is given up only afterwards.
    if (job.file) mmioClose(job.file, 0);
    Sinks()[slot_].used = false;
}

const std::string& CapturedJob::Text() const {
    return Sinks()[slot_].bytes;
}

std::string CapturedJob::Take() {
    std::string out;
    out.swap(Sinks()[slot_].bytes);
    return out;
}

void CapturedJob::LimitTo(size_t bytes) {
    Sinks()[slot_].limit = bytes;
}

void PsEngineTest::SetUp() {
    SeedEngineConfig();
    InstallTestInks();
    ASSERT_EQ(UdxInit(), 1);
}

void PsEngineTest::TearDown() {
    UdxTerm();
}

void InstallTestInks() {
    std::filesystem::create_directories(standin::HostPath("D:\\data"));
    std::ofstream(standin::HostPath("D:\\data\\INKS.TXT"), std::ios::binary)
        << "P 1, 100, 0, 0, 0 \"Sky\"\r\nP 2, 0, 100, 0, 0 \"Rose\"\r\nP 7, 80, 0, 40, 0 \"Teal\"\r\n"
           "P 8, 0, 0, 100, 0 \"Sun\"\r\n";
}

namespace {

// Renders the PostScript file `source` in `folder` with png16m: true with the pages, false (and
// Ghostscript's messages in `log`) on any error.
bool RunGhostscript(const std::string& folder, const std::string& source, int dpi,
                    std::vector<RenderedPage>* pages, std::string* log) {
    const std::string command = "gs -dSAFER -dBATCH -dNOPAUSE -q -dUseFastColor -sDEVICE=png16m -r" +
                                std::to_string(dpi) + " -sOutputFile=" + folder + "/page%d.png " + source +
                                " > " + folder + "/log.txt 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream logIn(folder + "/log.txt");
    std::stringstream s;
    s << logIn.rdbuf();
    *log = s.str();
    // gs can exit with 0 and yet have printed a message, such as the one about operands left
    // behind, so the log is searched as well.
    if (status != 0 || log->find("Error") != std::string::npos) return false;
    pages->clear();
    for (int i = 1;; ++i) {
        const std::string png = folder + "/page" + std::to_string(i) + ".png";
        if (!std::filesystem::exists(png)) break;
        RenderedPage page;
        if (!ReadPng(png, &page)) return false;
        pages->push_back(std::move(page));
    }
    // Reached only when gs and the reading of the PNGs succeeded; the files of a failed run stay
    // in the folder.
    std::filesystem::remove_all(folder);
    return !pages->empty();
}

} // namespace

bool RenderWithGhostscript(const std::string& content, int widthPoints, int heightPoints,
                           std::vector<RenderedPage>* pages, std::string* log, const std::string& extraProlog,
                           int dpi) {
    const std::string folder = suite_test::MakeTempFolder("gsjudge");
    const std::string source = folder + "/page.ps";
    {
        std::ofstream out(source, std::ios::binary);
        out << "%!PS-Adobe-3.0\n<< /PageSize [" << widthPoints << " " << heightPoints
            << "] >> setpagedevice\n"
            << Prolog() << extraProlog << "\ngsave\n"
            << content
            << "\ngrestore count 0 ne {(Error: the page leaves operands behind) print flush} if showpage\n";
    }
    return RunGhostscript(folder, source, dpi, pages, log);
}

std::vector<std::string> GhostscriptErrors(const std::vector<std::string>& contents) {
    const std::string folder = suite_test::MakeTempFolder("gsnull");
    std::ofstream master(folder + "/master.ps", std::ios::binary);
    // $check runs one page file in a save level of its own and prints one line: RESULT, the file
    // name, then ok or the reason. `stopped` catches an error so that the next pages still run.
    // $why stays null unless the page sets it; when null, the reason is the error name and command
    // from $error. Both stacks are cleared before the restore, which fails if they hold objects
    // newer than the save.
    master << "%!PS\n"
              "/$check {/$why null def /$file exch def save /$save exch def\n"
              "  {$file run} stopped (RESULT ) print $file print ( ) print\n"
              "  {$why null eq {$error /errorname get 64 string cvs print ( in ) print\n"
              "    $error /command get 64 string cvs print} {$why print} ifelse} {(ok) print} ifelse\n"
              "  (\\n) print flush\n"
              "  clear cleardictstack $save restore} def\n";
    for (size_t i = 0; i < contents.size(); ++i) {
        const std::string page = folder + "/page" + std::to_string(i) + ".ps";
        std::ofstream(page, std::ios::binary)
            << Prolog() << "\ngsave\n"
            << contents[i] << "\ngrestore count 0 ne {/$why (the page leaves operands behind) def stop} if\n";
        master << "(" << page << ") $check\n";
    }
    master.close();
    // A page that never finishes fails instead of holding the tests up.
    const std::string command = "timeout 600 gs -dNOPAUSE -dBATCH -dSAFER -q --permit-file-read=" + folder +
                                "/ -sDEVICE=nullpage " + folder + "/master.ps > " + folder + "/log.txt 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream logIn(folder + "/log.txt");
    // A page counts as failed until its line turns up, so a run that ends early leaves the rest
    // marked.
    std::vector<std::string> errors(contents.size(), "no result from Ghostscript");
    std::string line, all;
    while (std::getline(logIn, line)) {
        all += line + "\n";
        std::istringstream words(line);
        std::string tag, file, result;
        words >> tag >> file;
        // The rest of the line keeps its leading blank, hence the comparison with " ok" below.
        std::getline(words, result);
        if (tag != "RESULT") continue;
        // The number after the last "/page" is the page's index: "/page12.ps" gives 12, as strtoul
        // stops at the dot.
        const size_t at = file.rfind("/page");
        const size_t index = std::strtoul(file.c_str() + at + 5, nullptr, 10);
        if (at != std::string::npos && index < errors.size()) errors[index] = result == " ok" ? "" : result;
    }
    std::filesystem::remove_all(folder);
    // A failed run casts doubt on pages that passed, so these get the whole log, while pages with
    // a reason of their own keep it.
    if (status != 0)
        for (std::string& e : errors)
            if (e.empty()) e = "Ghostscript failed: " + all;
    return errors;
}

bool PassesGhostscript(const std::string& content, std::string* log) {
    *log = GhostscriptErrors({content})[0];
    return log->empty();
}

bool RenderPageWithGhostscript(const std::string& page, int dpi, RenderedPage* rendered, std::string* log) {
    const std::string folder = suite_test::MakeTempFolder("gspage");
    const std::string source = folder + "/page.ps";
    std::ofstream(source, std::ios::binary) << page;
    std::vector<RenderedPage> pages;
    if (!RunGhostscript(folder, source, dpi, &pages, log) || pages.size() != 1) return false;
    *rendered = std::move(pages[0]);
    return true;
}

bool GhostscriptPresent() {
    return std::system("gs --version > /dev/null 2>&1") == 0;
}

// A packed one-bit bitmap block of a monochrome fill; `set(x, y)` (y from the top) sets a bit.
MemHandle MonoBlock(int w, int h, bool (*set)(int, int)) {
    // Rows are padded to 16 bits: a width of 17 gives (17 + 15) / 16 * 2 = 4 bytes.
    const int stride = (w + 15) / 16 * 2;
    const int32_t size = kMonoHeaderBytes + stride * h;
    MemHandle handle = 0;
    void* address = nullptr;
    EXPECT_EQ(MemAllocLock(&handle, &address, size), 1);
    auto* block = static_cast<uint8_t*>(address);
    std::memset(block, 0, size);
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = 1;
    std::memcpy(block, &header, sizeof header);
    // Rows are stored bottom first and the leftmost pixel is the high bit: x = 10 in the top row
    // is bit 0x20 of byte 1 in the last row.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (set(x, y)) block[kMonoHeaderBytes + (h - 1 - y) * stride + x / 8] |= uint8_t(0x80 >> (x % 8));
    MemUnlock(handle);
    return handle;
}

// Searching goes on after each hit, so "aa" occurs twice in "aaaa". `what` must not be empty, or
// the search would not move on.
int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}
