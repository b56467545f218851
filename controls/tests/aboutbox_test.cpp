#include "aboutbox.h"
#include "config.h"
#include "controls_test.h"
#include "host_window.h"
#include "rdlutils.h"
#include "sysinfo.h"

#include "suite_test.h"
#include "classlib/app.h"
#include "win32/standin.h"
#include "win32/winspool.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The wParam and lParam of the notes the owner received, in order of arrival. They lie outside the
// fixture because a window procedure is a plain function without access to it; SetUp empties them.
std::vector<std::pair<WPARAM, LPARAM>> g_dialogNotes;
int g_iconCallbacks = 0;

// Takes the place of the host window's own procedure in SetUp. A recorded note still goes on to
// DefWindowProcA, so recording changes nothing in the answer the dialog gets.
LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kLibDialogNotify) g_dialogNotes.push_back({wParam, lParam});
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The buffer starts empty, so an item without text gives "". It is larger than the 1024 characters
// a joined block stays below, so a long block is not cut here.
std::string ItemText(HWND dialog, int id) {
    char text[1100] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// The item's rectangle in the dialog's client coordinates. GetWindowRect answers in screen
// coordinates; mapping the two corners as two points makes the result independent of where the box
// stands, so two showings can be compared.
RECT ItemRect(HWND dialog, int id) {
    RECT r;
    GetWindowRect(GetDlgItem(dialog, id), &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Holds one complete set of parameters in which each optional line is filled. A test changes the
// few fields it is about and then calls Show, which passes the set to the box.
class AboutTest : public ControlsTest {
  protected:
    void SetUp() override {
        ControlsTest::SetUp();
        AfxSetResourceHandle(LibResourceModule);
        ASSERT_EQ(CommonLibInit(), 1);
        owner = CreateHostWindow();
        // Must come before a dialog is shown: the notes go to the owner while the dialog opens and
        // closes and would otherwise not be recorded.
        SetWindowLongPtrA(owner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OwnerProc));
        g_dialogNotes.clear();
        g_iconCallbacks = 0;
        // Starts from a value-initialised set, so a field not named below, such as the icon
        // callback, is empty.
        params = AboutBoxParams{};
        params.owner = owner;
        params.iconModule = LibResourceModule;
        params.stringModule = LibResourceModule;
        params.titleNameId = 756;
        params.productLineId = 753;
        params.shortVersionId = 755;
        params.fullVersionId = 754;
        // A block is a first string id and a count: 750 with a count of 2 takes 750 and 751.
        // String 757 serves twice below, as the second block and as the centred line.
        params.firstBlockId = 750;
        params.firstBlockCount = 2;
        params.secondBlockId = 757;
        params.secondBlockCount = 1;
        params.centredLineId = 757;
        params.extraText = "Serial 42";
        params.freeSpacePath = "C:\\";
        params.helpContext = 77;
        // 10240000 bytes divided by 1024 is the 10000 KB the tests expect to read.
        standin::SetFreeDiskSpace(10240000);
    }
    void TearDown() override {
        DestroyWindow(owner);
        standin::SetFreeDiskSpace(UINT64_MAX);
        ControlsTest::TearDown();
    }
    // Shows the box and runs the check on it; the box is then closed with OK, or by the answer.
    void Show(const std::function<std::optional<INT_PTR>(HWND)>& check) {
        bool ran = false;
        // An empty answer lets the box go on to its normal OK; a number ends it with that result.
        // A further dialog opened during the same showing is answered with 0 at once, so the check
        // runs a single time.
        standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            if (ran) return 0;
            ran = true;
            return check(d.dialog);
        });
        // The call returns after the box has closed, so the references the responder holds are
        // valid throughout. The check on ran catches a box that never opened, whose expectations
        // would otherwise be skipped silently.
        EXPECT_EQ(AboutBoxShow(&params), 1);
        EXPECT_TRUE(ran);
    }
    // The positions that matter when lines are hidden or grow. The tops and the two rectangles are
    // in client coordinates; height is that of the whole window with its frame, of which the test
    // uses differences alone.
    struct Layout {
        int freeTop, buttonTop, height;
        RECT second, extra;
    };
    Layout Measure() {
        Layout l{};
        Show([&](HWND box) -> std::optional<INT_PTR> {
            l.freeTop = ItemRect(box, kAboutFreeSpace).top;
            l.buttonTop = ItemRect(box, kAboutSystemInfo).top;
            RECT frame;
            GetWindowRect(box, &frame);
            l.height = frame.bottom - frame.top;
            l.second = ItemRect(box, kAboutSecondBlock);
            l.extra = ItemRect(box, kAboutExtraText);
            return std::nullopt;
        });
        return l;
    }
    HWND owner = nullptr;
    AboutBoxParams params{};
};

// The free-space line tells the drive's real free space, on the drive the path names or, for
// none or a POSIX folder, on the current drive; past what its number holds it says so.
TEST_F(AboutTest, TheFreeSpaceLineTellsTheRealFreeSpaceOfTheDrive) {
    // The byte counts go past 32 bits while the number shown is in KB: 85899345920 / 1024 =
    // 83886080 still fits. 5497558138880 / 1024 = 5368709120 is above 4294967295, the largest
    // 32-bit number, hence "at least".
    const struct {
        uint64_t freeBytes;
        const char* path;
        const char* line;
    } cases[] = {
        {85899345920ull, nullptr, "Free disk space: 83886080 KB on drive C:"},
        {85899345920ull, "/tmp", "Free disk space: 83886080 KB on drive C:"},
        {3221225472ull, "D:\\pictures", "Free disk space: 3145728 KB on drive D:"},
        {5497558138880ull, "C:\\", "Free disk space: at least 4294967295 KB on drive C:"},
    };
    // The third case names a folder on D:, so it is made on the host before the box asks about it.
    std::filesystem::create_directories(standin::HostPath("D:\\pictures"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        standin::SetFreeDiskSpace(c.freeBytes);
        params.freeSpacePath = c.path;
        Show([&](HWND box) -> std::optional<INT_PTR> {
            EXPECT_EQ(ItemText(box, kAboutFreeSpace), c.line);
            return std::nullopt;
        });
    }
    // Removes the parent of the folder made above, so the host folder that stood for the drive
    // goes too and not just "pictures".
    std::filesystem::remove_all(std::filesystem::path(standin::HostPath("D:\\pictures")).parent_path());
}

TEST_F(AboutTest, BlocksJoinByLineOrBySpace) {
    EXPECT_EQ(AboutBoxJoinBlock(LibResourceModule, 750, 2, '\n'), "First line\nSecond line");
    // String 752 ends with a break by its own words, and the result has one break between the two
    // strings: the join adds no second one.
    EXPECT_EQ(AboutBoxJoinBlock(LibResourceModule, 752, 2, '\n'), "Ends with a break\nZelta Test Product");
    EXPECT_EQ(AboutBoxJoinBlock(LibResourceModule, 750, 2, ' '), "First line Second line");
    // A count of 0 gives an empty text, which is how a caller leaves a block out.
    EXPECT_EQ(AboutBoxJoinBlock(LibResourceModule, 750, 0, ' '), "");
    // String 758 is the long one, also used below to make a line wrap; the joined text has to stay
    // under 1024 characters.
    EXPECT_LT(AboutBoxJoinBlock(LibResourceModule, 758, 1, ' ').size(), 1024u);
}

TEST_F(AboutTest, TheBoxShowsTheProductAndTheFreeSpace) {
    Show([&](HWND box) -> std::optional<INT_PTR> {
        char caption[128] = "";
        GetWindowTextA(box, caption, sizeof caption);
        EXPECT_STREQ(caption, "About Testware");
        EXPECT_EQ(ItemText(box, kAboutProduct), "Zelta Test Product");
        // Both version strings are set in the parameters; the full one, 754, wins over the short
        // one, 755.
        EXPECT_EQ(ItemText(box, kAboutVersion), "Version 2.5.1");
        EXPECT_EQ(ItemText(box, kAboutFirstBlock), "First line\nSecond line");
        EXPECT_EQ(ItemText(box, kAboutSecondBlock), "Licensed to nobody");
        EXPECT_EQ(ItemText(box, kAboutExtraText), "Serial 42");
        EXPECT_EQ(ItemText(box, kAboutFreeSpace), "Free disk space: 10000 KB on drive C:");
        // The first block's two lines make it taller than its template line.
        EXPECT_GT(ItemRect(box, kAboutFirstBlock).bottom - ItemRect(box, kAboutFirstBlock).top,
                  ItemRect(box, kAboutVersion).bottom - ItemRect(box, kAboutVersion).top);
        // The centred line is narrowed around the same centre.
        RECT centred = ItemRect(box, kAboutCentredLine), product = ItemRect(box, kAboutProduct);
        // Compared with the product line, which keeps the wider rectangle.
        EXPECT_LT(centred.right - centred.left, product.right - product.left);
        // left + right is twice the centre, so a difference of 2 allows the centre to move by one
        // pixel, as rounding an odd width may do.
        EXPECT_LE(std::abs((centred.left + centred.right) - (product.left + product.right)), 2);
        return std::nullopt;
    });
    // One note when the box opens, carrying the help context of the parameters, and one when it
    // closes, carrying 0. Both must have the same wParam, so that the owner can match them.
    ASSERT_EQ(g_dialogNotes.size(), 2u);
    EXPECT_EQ(g_dialogNotes[0].second, 77);
    EXPECT_EQ(g_dialogNotes[1].second, 0); // when the box goes
    EXPECT_EQ(g_dialogNotes[0].first, g_dialogNotes[1].first);

    // Without a full version the short one shows.
    params.fullVersionId = 759;
    Show([&](HWND box) -> std::optional<INT_PTR> {
        EXPECT_EQ(ItemText(box, kAboutVersion), "Version 2");
        return std::nullopt;
    });
}

// Compares three showings: with both optional lines, with neither, and with a wrapped second block
// alone. The bare box serves as the baseline for both differences.
TEST_F(AboutTest, HiddenLinesMoveWhatFollowsUpAndLongTextsPushItDown) {
    Layout full = Measure();
    params.secondBlockCount = 0;
    params.extraText = nullptr;
    Layout bare = Measure();
    // The template's gaps of the two lines, in pixels, plus what their fitting had added.
    RECT gaps = {0, 0, 0, 12};
    // A second dialog from the same template, whose procedure does nothing, gives the template's
    // sizes untouched by the box's own layout. The font has to be applied before MapDialogRect,
    // since dialog units are converted by the dialog's font.
    HWND probe = CreateDialogParamA(
        LibResourceModule, MAKEINTRESOURCEA(kAboutBoxTemplate), owner,
        [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    ASSERT_NE(probe, nullptr);
    DlgApplyFont(probe, 0, FALSE);
    RECT line = {0, 0, 0, 8};
    MapDialogRect(probe, &gaps);
    MapDialogRect(probe, &line);
    DestroyWindow(probe);
    // Each hidden line takes away its pitch of 12 dialog units and whatever its fitted height had
    // added to the 8 units of the template. If 12 units were 24 pixels and 8 were 16, heights of
    // 18 and 16 would give 2 * 24 + 2 + 0 = 50.
    int moved = 2 * gaps.bottom + (full.second.bottom - full.second.top - line.bottom) +
                (full.extra.bottom - full.extra.top - line.bottom);
    // The free-space line, the button and the frame must move by the same amount; otherwise the
    // box would be left with a hole or cut off its lower part.
    EXPECT_EQ(full.freeTop - bare.freeTop, moved);
    EXPECT_EQ(full.buttonTop - bare.buttonTop, moved);
    EXPECT_EQ(full.height - bare.height, moved);

    // The extra text is still null here, so only one pitch separates this box from the bare one.
    params.secondBlockCount = 1;
    params.secondBlockId = 758;
    Layout wrapped = Measure();
    EXPECT_GT(wrapped.second.bottom - wrapped.second.top, 2 * line.bottom);
    EXPECT_EQ(wrapped.freeTop - bare.freeTop,
              gaps.bottom + (wrapped.second.bottom - wrapped.second.top - line.bottom));
}

TEST_F(AboutTest, ADoubleClickOnTheIconRunsTheCallbackAfterTheBox) {
    // The lambda captures nothing and counts in a file-level variable, which SetUp sets back to 0.
    params.iconCallback = [] { ++g_iconCallbacks; };
    // Show expects a result of 1 here as well: a box left by a double click returns the same as
    // one closed with OK.
    Show([&](HWND box) -> std::optional<INT_PTR> {
        SendMessageA(box, WM_COMMAND, MAKEWPARAM(kAboutIcon, STN_DBLCLK),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, kAboutIcon)));
        EXPECT_EQ(g_iconCallbacks, 0); // not while the box is open
        return std::nullopt;
    });
    EXPECT_EQ(g_iconCallbacks, 1);
    // The callback is still set in the parameters; without a double click the count must stay at
    // 1.
    Show([&](HWND) -> std::optional<INT_PTR> { return std::nullopt; });
    EXPECT_EQ(g_iconCallbacks, 1); // closed with OK
}

// --- System information --------------------------------------------------------------------

namespace fs = std::filesystem;

// Adds the machine the system information dialog describes: registry keys, a configuration file, a
// program, a display driver and printer drivers, with sizes and dates that do not depend on the
// host.
class SysInfoTest : public AboutTest {
  protected:
    void SetUp() override {
        AboutTest::SetUp();
        // Configuration and registry are emptied first, so values from an earlier test cannot mix
        // with those seeded below.
        ConfigReset();
        standin::RegistryErase(HKEY_LOCAL_MACHINE);
        // Product and version are parts of the registry key seeded next,
        // SOFTWARE\Zelta\Quillon\6.0, so the three have to change together.
        ConfigSetProduct("Quillon");
        ConfigSetVersion("6.0");
        // ConfigDir leads to the folder of the INI file, and that file names the programs folder.
        // The coprocessor key has no values: its presence is enough for the listing to say
        // "Present". The "drv" value names the driver file written below.
        ASSERT_TRUE(standin::RegistrySeed(
            HKEY_LOCAL_MACHINE, "[SOFTWARE\\Zelta\\Quillon\\6.0]\n\"ConfigDir\"=sz:C:\\ZELTA\\CONFIG\n"
                                "[HARDWARE\\DESCRIPTION\\System\\FloatingPointProcessor\\0]\n"
                                "[System\\CurrentControlSet\\Services\\Class\\Display\\0000]\n"
                                "\"DriverDesc\"=sz:Stand-in display\n"
                                "[System\\CurrentControlSet\\Services\\Class\\Display\\0000\\DEFAULT]\n"
                                "\"drv\"=sz:standin.drv\n"));
        suite_test::WriteSystemFile("C:\\ZELTA\\CONFIG\\DIZIZARE.INI",
                                    "[Config]\r\nProgramsDir=C:\\ZELTA\\PROGRAMS\r\n");
        // One program with no version resource, dated 2001-02-03.
        WriteDated("C:\\ZELTA\\PROGRAMS\\TOOL.EXE", "not a program", 2001, 2, 3);
        WriteDated("C:\\WINDOWS\\SYSTEM\\STANDIN.DRV", std::string(1234, 'd'), 1999, 12, 31);
        // Loads what was seeded above, so it has to come after the registry and the INI file are
        // in place.
        ASSERT_EQ(ConfigLoad(), 1);
        DeleteFileA("C:\\ZELTA\\CONFIG\\sysinfo.txt"); // no report of an earlier test
        DatePrinterDrivers();
        standin::ClearUserRecords();
    }
    // Undoes the switches that single tests set, even when such a test stops early at a failed
    // ASSERT, and then leaves the rest to the base fixture.
    void TearDown() override {
        standin::RegistrySetOrdinaryUser(false);
        standin::SetBoxResponder(nullptr);
        ConfigReset();
        AboutTest::TearDown();
    }
    // Writes the file first and sets its time afterwards, since writing would renew the time. Only
    // the last-write time is given; the two null arguments leave the others alone. A failed ASSERT
    // ends this helper, not the test that called it.
    static void WriteDated(const char* path, const std::string& bytes, WORD year, WORD month, WORD day) {
        suite_test::WriteSystemFile(path, bytes);
        HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
        // The fields are year, month, day of the week, day, then the time, here noon.
        // SystemTimeToFileTime ignores the day of the week, so 0 will do.
        SYSTEMTIME st = {year, month, 0, day, 12, 0, 0, 0};
        FILETIME ft;
        SystemTimeToFileTime(&st, &ft);
        SetFileTime(file, nullptr, nullptr, &ft);
        CloseHandle(file);
    }
    // The spooler's drivers carry the day they were installed: a fixed one for the report.
    static void DatePrinterDrivers() {
        DWORD needed = 0, count = 0;
        // The first call has no buffer and merely asks for the size. One byte is added below so
        // that the vector has storage even when the size is 0.
        EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
        std::vector<BYTE> buffer(needed + 1);
        ASSERT_TRUE(
            EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed + 1, &needed, &count));
        const auto* printers = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) {
            HANDLE printer = nullptr;
            ASSERT_TRUE(OpenPrinterA(printers[i].pPrinterName, &printer, nullptr));
            DWORD size = 0;
            GetPrinterDriverA(printer, nullptr, 2, nullptr, 0, &size);
            std::vector<BYTE> info(size + 1);
            ASSERT_TRUE(GetPrinterDriverA(printer, nullptr, 2, info.data(), size + 1, &size));
            ClosePrinter(printer);
            // The path points into the info buffer, so that buffer has to live until the file is
            // opened. Printers that share a driver date the same file again, with the same result.
            const char* path = reinterpret_cast<const DRIVER_INFO_2A*>(info.data())->pDriverPath;
            HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
            SYSTEMTIME st = {2000, 6, 0, 15, 8, 0, 0, 0};
            FILETIME ft;
            SystemTimeToFileTime(&st, &ft);
            SetFileTime(file, nullptr, nullptr, &ft);
            CloseHandle(file);
        }
    }
    // LB_GETTEXT is not told the size of the buffer, so a row of the list has to be shorter than
    // 512 characters, its end mark included.
    static std::vector<std::string> Lines(HWND dialog) {
        HWND list = GetDlgItem(dialog, kSysInfoList);
        std::vector<std::string> lines;
        for (LRESULT i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
            char text[512] = "";
            SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            lines.push_back(text);
        }
        return lines;
    }
    static void Choose(HWND dialog, int category) {
        HWND combo = GetDlgItem(dialog, kSysInfoCategories);
        // CB_SETCURSEL sends no CBN_SELCHANGE to the parent, so the notification a user's choice
        // would cause is sent by hand; without it the list would keep the old category.
        SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(category), 0);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kSysInfoCategories, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
    }
    // Runs the check while the dialog is open and then presses OK, so a check must not close the
    // dialog itself. The 55 is the help context that the notes carry.
    void ShowSysInfo(const std::function<void(HWND)>& check) {
        bool ran = false;
        standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
            if (ran) return 0;
            ran = true;
            check(d.dialog);
            standin::PressDialogButton(d.dialog, IDOK);
            return std::nullopt;
        });
        EXPECT_EQ(SysInfoShow(owner, FALSE, 55), 1);
        EXPECT_TRUE(ran);
    }
};

TEST_F(SysInfoTest, TheSystemListingReadsThePlatformAsAnOrdinaryUser) {
    standin::RegistrySetOrdinaryUser(true);
    ShowSysInfo([&](HWND dialog) {
        std::vector<std::string> lines = Lines(dialog);
        // An ASSERT, since the fixed indexes below would otherwise read past the end of a short
        // listing.
        ASSERT_GE(lines.size(), 12u);
        EXPECT_EQ(lines[0], "Windows NT");
        EXPECT_EQ(lines[4], "Processor\tPentium");
        EXPECT_EQ(lines[5], "Processors\t1");
        EXPECT_EQ(lines[6], "Math coprocessor\tPresent"); // read with read rights only
        EXPECT_EQ(lines[7], "Physical memory\t262144 KB");
        EXPECT_EQ(lines[8], "Available physical memory\t131072 KB");
        EXPECT_EQ(lines[9], "Paging file\t524288 KB");
        EXPECT_EQ(lines[10], "Available paging file\t393216 KB");
        EXPECT_EQ(lines[11], "Drive C:\t10000 KB free\t");
        // Counted from the end, because the number of rows between the first drive and the folders
        // is not fixed by this test.
        EXPECT_EQ(lines[lines.size() - 2], "Windows folder\tC:\\windows");
        EXPECT_EQ(lines.back(), "Temporary folder\tC:\\temp\\");
        // Chosen again: built afresh, not doubled.
        Choose(dialog, kSysInfoSystem);
        EXPECT_EQ(Lines(dialog), lines);

        Choose(dialog, kSysInfoDisplay);
        std::vector<std::string> display = Lines(dialog);
        ASSERT_GE(display.size(), 5u);
        EXPECT_EQ(display[0], "Display driver\tStand-in display");
        EXPECT_EQ(display[1], "Driver file\tstandin.drv");
        EXPECT_EQ(display[3], "Driver file size\t1234 bytes");
        EXPECT_EQ(display[4], "Driver file date\tFri Dec 31 12:00:00 1999");

        Choose(dialog, kSysInfoProgramFiles);
        // Size 13 is the length of "not a program", and the version is a single space because the
        // file has no version resource.
        EXPECT_EQ(Lines(dialog),
                  (std::vector<std::string>{"File\tVersion\tDate\tSize", "TOOL.EXE\t \t2/3/2001\t13"}));
    });
    ASSERT_EQ(g_dialogNotes.size(), 2u);
    EXPECT_EQ(g_dialogNotes[0].second, 55);
    EXPECT_EQ(g_dialogNotes[1].second, 0);
}

// Saving covers all categories, so the test starts from the display category and checks that the
// combo box and the rows are as before afterwards.
TEST_F(SysInfoTest, TheReportHoldsEverySectionInComboOrder) {
    standin::SetBoxResponder([](const standin::ShownBox&) { return IDOK; });
    std::string path;
    ShowSysInfo([&](HWND dialog) {
        Choose(dialog, kSysInfoDisplay);
        std::vector<std::string> before = Lines(dialog);
        ASSERT_TRUE(standin::PressDialogButton(dialog, kSysInfoSave));
        EXPECT_EQ(SendDlgItemMessageA(dialog, kSysInfoCategories, CB_GETCURSEL, 0, 0), kSysInfoDisplay);
        EXPECT_EQ(Lines(dialog), before);
    });
    ASSERT_EQ(standin::ShownBoxes().size(), 1u);
    EXPECT_EQ(standin::ShownBoxes()[0].caption, "System Information");
    EXPECT_EQ(standin::ShownBoxes()[0].text,
              "The system information was written to C:\\ZELTA\\CONFIG\\sysinfo.txt.");
    std::string report = suite_test::ReadSystemFile("C:\\ZELTA\\CONFIG\\sysinfo.txt");
    std::string golden = std::string(CONTROLS_TEST_SOURCE_DIR) + "/golden/sysinfo.txt";
    // With this variable set the report replaces the golden text, so the comparison below passes
    // in that run whatever the report says; the new file has to be read by a person.
    if (std::getenv("SUITE_UPDATE_GOLDEN")) {
        fs::create_directories(fs::path(golden).parent_path());
        std::ofstream(golden, std::ios::binary) << report;
    }
    // Opened in binary mode, so the line ends are compared byte for byte.
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << "no golden text at " << golden;
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(report, expected.str());
    // "System" is underlined by six dashes.
    EXPECT_EQ(report.rfind("System\r\n------\r\n", 0), 0u);
}

TEST_F(SysInfoTest, AReportThatCannotBeWrittenIsSaidSo) {
    standin::SetBoxResponder([](const standin::ShownBox&) { return IDOK; });
    ShowSysInfo([&](HWND dialog) {
        // The failure is on during the press alone, so that it strikes the save and not the
        // closing of the dialog.
        standin::FailFileOperation(1);
        standin::PressDialogButton(dialog, kSysInfoSave);
        standin::FailFileOperation(0);
        EXPECT_EQ(SendDlgItemMessageA(dialog, kSysInfoCategories, CB_GETCURSEL, 0, 0), kSysInfoSystem);
    });
    ASSERT_EQ(standin::ShownBoxes().size(), 1u);
    EXPECT_EQ(standin::ShownBoxes()[0].text, "The file C:\\ZELTA\\CONFIG\\sysinfo.txt could not be created.");
    // SetUp deleted any earlier report, so a text found here could only come from this failed
    // save.
    EXPECT_EQ(suite_test::ReadSystemFile("C:\\ZELTA\\CONFIG\\sysinfo.txt"), "");
}

TEST_F(SysInfoTest, TheAboutBoxOpensSystemInformation) {
    int sysinfoShown = 0;
    bool aboutSeen = false;
    // The responder is entered a second time while the first call is still inside SendMessageA,
    // because the button opens its dialog at once. The template name tells the two dialogs apart;
    // the inner one is counted and closed with 0.
    standin::SetDialogResponder([&](const standin::ModalDialog& d) -> std::optional<INT_PTR> {
        if (d.templateName == "#20576") {
            ++sysinfoShown;
            return 0;
        }
        if (aboutSeen) return 0;
        aboutSeen = true;
        SendMessageA(d.dialog, WM_COMMAND, MAKEWPARAM(kAboutSystemInfo, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(d.dialog, kAboutSystemInfo)));
        return std::nullopt;
    });
    AboutBoxShow(&params);
    EXPECT_EQ(sysinfoShown, 1);
    // The about box tells its owner around the dialog; the dialog tells its own parent, the box.
    ASSERT_GE(g_dialogNotes.size(), 4u);
    // Note 0 is the opening of the box. Both of these carry the box's own context, 77, so the
    // closing note with its 0 can come only after them.
    EXPECT_EQ(g_dialogNotes[1].second, 77);
    EXPECT_EQ(g_dialogNotes[2].second, 77);
}

} // namespace
