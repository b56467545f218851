// Printer DCs: profiles and DEVMODE, a document's pages written as BMP files at the printer's
// resolution, passthrough data in the job's output file, the escapes, and aborting.
#include "gdi_test_util.h"
#include "suite_test.h"
#include "win32/gdi_standin.h"
#include "win32/standin.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

using namespace gdi_test;

namespace {

// A file that cannot be opened gives an empty vector, just like an empty file, so callers check
// the size or the content before indexing. The byte is read into an int because a data byte of 255
// must stay distinct from EOF.
std::vector<uint8_t> ReadFile(const std::string& path, size_t limit = SIZE_MAX) {
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    int c;
    while (out.size() < limit && (c = std::fgetc(f)) != EOF)
        out.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return out;
}

// Reads a little-endian number, as BMP headers store them; at + 3 must lie inside b. The top byte
// is cast before the shift because, as an int, a value of 128 or more shifted by 24 would not fit.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The printer profile is shared by the tests, so it is put back to its default when the scope
// ends. A destructor does this even when a failed ASSERT returns early.
struct ProfileGuard {
    ~ProfileGuard() { standin::SetPrinterProfile(standin::PrinterProfile{}); }
};

} // namespace

TEST(Printers, ProfilesAndDevmodeSetThePage) {
    ProfileGuard guard;
    // The sizes are inches times dots per inch, rounded: Letter at 300 is 8.5 * 300 = 2550, and
    // the 210 mm of A4 at 600 is 210 / 25.4 * 600 = 4960.6, so 4961. Landscape swaps the two
    // sides.
    struct Case {
        int dpi, paper;
        bool landscape;
        int physW, physH;
    } cases[] = {{300, DMPAPER_LETTER, false, 2550, 3300},
                 {600, DMPAPER_LETTER, false, 5100, 6600},
                 {300, DMPAPER_A4, false, 2480, 3508},
                 {600, DMPAPER_A4, true, 7016, 4961}};
    for (const Case& c : cases) {
        // With -1 as the last value the unprintable margin comes out as a quarter inch on each
        // side. At 300 dpi that is an offset of 75, and the printable width is 2550 - 150 = 2400.
        ASSERT_TRUE(standin::SetPrinterProfile({c.dpi, c.paper, c.landscape, -1}));
        HDC dc = CreateDCA(nullptr, "File Printer", nullptr, nullptr);
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.dpi);
        EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), c.physW);
        EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), c.physH);
        EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), c.dpi / 4);
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.physW - c.dpi / 2);
        EXPECT_EQ(GetDeviceCaps(dc, VERTRES), c.physH - c.dpi / 2);
        EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE, 0);
        DeleteDC(dc);
    }
    // The loop ends on 600 dpi landscape. Going back to 300 dpi Letter makes the DEVMODE below
    // differ from the profile, so its values can be told apart from the defaults.
    standin::SetPrinterProfile({300, DMPAPER_LETTER, false, -1});
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    // dmFields names the members that count; a value set without its flag is not taken as a
    // request.
    dm.dmFields = DM_PAPERSIZE | DM_PRINTQUALITY | DM_ORIENTATION;
    dm.dmPaperSize = DMPAPER_A4;
    dm.dmPrintQuality = 600;
    dm.dmOrientation = DMORIENT_PORTRAIT;
    HDC dc = CreateDCA("WINSPOOL", "Other", nullptr, &dm);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 600);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 4961);
    // Created without a DEVMODE while the 600 dpi DC is still open, so 300 shows that the DEVMODE
    // changed that one DC and not the profile.
    HDC info = CreateICA(nullptr, "Other", nullptr, nullptr);
    EXPECT_EQ(GetDeviceCaps(info, LOGPIXELSX), 300);
    EXPECT_FALSE(Rectangle(info, 0, 0, 5, 5)); // an information context does not draw
    DeleteDC(info);
    DeleteDC(dc);
    EXPECT_FALSE(standin::SetPrinterProfile({300, 77, false, -1}));
}

TEST(Printers, PagesAndPassthroughGoToFiles) {
    // At 100 dpi a Letter page is 850 by 1100 pixels. The explicit margin of 10 puts the DC's
    // (0,0) at page pixel (10,10), which the pixel checks below rely on.
    standin::SetPrinterProfile({100, DMPAPER_LETTER, false, 10});
    ProfileGuard guard;
    HDC dc = CreateDCA(nullptr, "File Printer", nullptr, nullptr);
    std::string output = standin::DataRoot() + "/jobs/report.prn";
    DOCINFOA di{sizeof(DOCINFOA), "Report", output.c_str(), nullptr, 0};
    EXPECT_EQ(Escape(dc, PASSTHROUGH, 0, nullptr, nullptr), SP_ERROR); // no document yet
    ASSERT_GT(StartDocA(dc, &di), 0);
    // The refused second start must leave the open document alone, as the rest of the test goes on
    // printing into it.
    EXPECT_EQ(StartDocA(dc, &di), SP_ERROR); // one at a time

    int code = PASSTHROUGH;
    EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, sizeof code, reinterpret_cast<LPCSTR>(&code), nullptr), 1);
    code = 4242;
    EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, sizeof code, reinterpret_cast<LPCSTR>(&code), nullptr), 0);
    // Starts at -1 so that the zeros checked below must have been written by the call.
    POINT scaling{-1, -1};
    EXPECT_EQ(Escape(dc, GETSCALINGFACTOR, 0, nullptr, &scaling), 1);
    EXPECT_EQ(scaling.x, 0);
    EXPECT_EQ(scaling.y, 0);
    // A block opens with a 16-bit byte count, low byte first. Here it says 5, so "hello" is passed
    // on, the two X are ignored, and the return value is the number of bytes taken.
    const char block[] = {5, 0, 'h', 'e', 'l', 'l', 'o', 'X', 'X'};
    EXPECT_EQ(Escape(dc, PASSTHROUGH, sizeof block, block, nullptr), 5);
    // The count of 9 is cut to the 2 bytes that follow it. Together with the block before, the
    // output file must hold "helloab".
    const char cut[] = {9, 0, 'a', 'b'}; // the count says more than was handed over
    EXPECT_EQ(Escape(dc, PASSTHROUGH, sizeof cut, cut, nullptr), 2);

    ASSERT_GT(StartPage(dc), 0);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Rectangle(dc, 0, 0, 10, 5); // device (0,0) is the printable corner
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(StartPage(dc), 0);
    Rectangle(dc, 100, 100, 110, 105); // a page drawn after another starts white
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0); // an empty page still makes a page
    ASSERT_GT(EndDoc(dc), 0);

    const standin::PrintJobFiles& job = standin::LastPrintJob();
    EXPECT_EQ(job.document, "Report");
    ASSERT_EQ(job.pages.size(), 3u);
    EXPECT_EQ(job.pages[0], standin::DataRoot() + "/jobs/report-page1.bmp");
    std::vector<uint8_t> out = ReadFile(output);
    EXPECT_EQ(std::string(out.begin(), out.end()), "helloab");

    std::vector<uint8_t> page = ReadFile(job.pages[0]);
    // The pixels start at byte 54, after a 14-byte file header and a 40-byte info header. Width,
    // height and bits per pixel are at offsets 18, 22 and 28.
    ASSERT_GT(page.size(), 54u);
    EXPECT_EQ(U32(page, 18), 850u); // 8.5 inches at 100 dots per inch
    EXPECT_EQ(U32(page, 22), 1100u);
    EXPECT_EQ(page[28], 24);
    // BMP rows are padded to a multiple of 4 bytes: 850 * 3 = 2550 becomes 2552.
    size_t stride = (850 * 3 + 3) / 4 * 4;
    // Rows are stored bottom up, so page row 0 is the last one in the file. The first byte of a
    // pixel is enough to tell black from white. The lambda holds page by reference, so after page
    // is reassigned below it reads the second page.
    auto pixel = [&](int x, int y) { return page[54 + (1099 - y) * stride + 3 * x]; };
    // Rectangle(0, 0, 10, 5) moved by the margin covers columns 10 to 19 and rows 10 to 14, so
    // (19,14) is its last pixel and (20,10) and (9,10) lie just outside.
    EXPECT_EQ(pixel(10, 10), 0); // the rectangle's corner at the margin
    EXPECT_EQ(pixel(19, 14), 0);
    EXPECT_EQ(pixel(20, 10), 255);
    EXPECT_EQ(pixel(9, 10), 255);
    EXPECT_EQ(page.size(), 54 + stride * 1100);
    page = ReadFile(job.pages[1]);
    ASSERT_EQ(page.size(), 54 + stride * 1100);
    // This pixel was black on the first page, so white here shows that nothing was carried over.
    // The second rectangle starts at 100 + 10 = 110.
    EXPECT_EQ(pixel(10, 10), 255);
    EXPECT_EQ(pixel(110, 110), 0);
    DeleteDC(dc);
}

namespace {
// Counts the calls of the abort procedure and is not reset, so the first call alone answers TRUE.
int gAbortCalls = 0;
BOOL CALLBACK StopAtSecondPage(HDC, int) {
    return ++gAbortCalls < 2;
}
} // namespace

TEST(Printers, AbortingRemovesWhatTheJobWrote) {
    ASSERT_TRUE(standin::SetPrinterProfile({72, DMPAPER_LETTER, false, 0}));
    ProfileGuard guard;
    HDC dc = CreateDCA(nullptr, "File Printer", nullptr, nullptr);
    // With no output name the pages go to a spool folder named after the job number and the
    // document, which is why the id is needed to build the path below.
    DOCINFOA di{sizeof(DOCINFOA), "Draft", nullptr, nullptr, 0};
    int id = StartDocA(dc, &di);
    ASSERT_GT(id, 0);
    StartPage(dc);
    EndPage(dc);
    std::string first = standin::DataRoot() + "/spool/job" + std::to_string(id) + "-Draft/page1.bmp";
    // The page is on disk before the document ends. Checking that now gives the final check that
    // it is gone its meaning.
    EXPECT_TRUE(std::filesystem::exists(first));
    EXPECT_GT(AbortDoc(dc), 0);
    const standin::PrintJobFiles& aborted = standin::LastPrintJob();
    EXPECT_TRUE(aborted.aborted);
    EXPECT_TRUE(aborted.pages.empty());

    // The abort procedure stops the job at the page where it answers FALSE.
    ASSERT_GT(SetAbortProc(dc, StopAtSecondPage), 0);
    // The DC accepts a new document after AbortDoc, and the abort procedure set on it between
    // documents applies to this one.
    ASSERT_GT(StartDocA(dc, &di), 0);
    StartPage(dc);
    EXPECT_GT(EndPage(dc), 0);
    StartPage(dc);
    // The FALSE answer ends the whole job from inside EndPage: its pages are dropped, and the
    // EndDoc that follows finds no open document and reports an error.
    EXPECT_EQ(EndPage(dc), SP_APPABORT);
    EXPECT_TRUE(standin::LastPrintJob().aborted);
    EXPECT_TRUE(standin::LastPrintJob().pages.empty());
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    DeleteDC(dc);
    EXPECT_FALSE(std::filesystem::exists(first));
}

// The output file is written aside and takes its place at EndDoc: an aborted job, or one whose
// output cannot be put in place, leaves the file as it was and nothing beside it.
TEST(Printers, AnAbortedJobLeavesTheOutputFileAsItWas) {
    ASSERT_TRUE(standin::SetPrinterProfile({72, DMPAPER_LETTER, false, 0}));
    ProfileGuard guard;
    // A folder of its own lets the test compare the complete listing, so a temporary file left
    // beside the output would show up.
    const std::string folder = suite_test::MakeTempFolder("printsave");
    const std::string output = folder + "/report.prn";
    suite_test::WriteSystemFile(output, "the last report");
    const char block[] = {3, 0, 'n', 'e', 'w'};
    HDC dc = CreateDCA(nullptr, "File Printer", nullptr, nullptr);
    DOCINFOA di{sizeof(DOCINFOA), "Report", output.c_str(), nullptr, 0};

    // The same DC and DOCINFOA serve three jobs in turn: one aborted, one whose EndDoc fails and
    // one that completes. Each must leave the DC ready for the next.
    ASSERT_GT(StartDocA(dc, &di), 0);
    EXPECT_EQ(Escape(dc, PASSTHROUGH, sizeof block, block, nullptr), 3);
    EXPECT_EQ(suite_test::ReadHostFile(output), "the last report"); // nothing yet while printing
    EXPECT_GT(AbortDoc(dc), 0);
    EXPECT_EQ(suite_test::ReadHostFile(output), "the last report");
    EXPECT_EQ(suite_test::Listing(folder), std::vector<std::string>{"report.prn"});

    ASSERT_GT(StartDocA(dc, &di), 0);
    EXPECT_EQ(Escape(dc, PASSTHROUGH, sizeof block, block, nullptr), 3);
    // Armed after the passthrough data has gone through, so that the failure meets the file work
    // of EndDoc and not that of StartDoc or Escape. It is cleared again before the helpers below
    // touch the files.
    standin::FailFileOperation(1); // putting the output in place fails
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    standin::ResetFailures();
    // A job whose output could not be put in place reports no output file, although its data had
    // been accepted.
    EXPECT_EQ(standin::LastPrintJob().output, "");
    EXPECT_EQ(suite_test::ReadHostFile(output), "the last report");
    EXPECT_EQ(suite_test::Listing(folder), std::vector<std::string>{"report.prn"});

    ASSERT_GT(StartDocA(dc, &di), 0);
    EXPECT_EQ(Escape(dc, PASSTHROUGH, sizeof block, block, nullptr), 3);
    EXPECT_GT(EndDoc(dc), 0);
    // The finished job replaces the old text rather than adding to it.
    EXPECT_EQ(suite_test::ReadHostFile(output), "new");
    EXPECT_EQ(suite_test::Listing(folder), std::vector<std::string>{"report.prn"});
    DeleteDC(dc);
}
