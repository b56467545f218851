// The print spooler: the installed file printer, printers listed in WIN.INI, the records of
// EnumPrinters and GetPrinter with their texts packed behind them, driver records, DEVMODEs and
// capabilities.
#include "suite_test.h"
#include "win32/gdi.h"
#include "win32/kernel.h"
#include "win32/profile.h"
#include "win32/winspool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the ANSI printer calls against the printer list in WIN.INI, which the tests share as
// state. Before each test the fixture clears that list and the default printer, so a test starts
// from the built-in file printer until it writes entries of its own. Enum asks for the size,
// allocates it and fills it, and the tests cast the bytes to the PRINTER_INFO structure of the
// level they passed. Printer handles live between OpenPrinterA and ClosePrinter, while
// capabilities and device contexts are reached by name.
class Spooler : public ::testing::Test {
  protected:
    void SetUp() override {
        // An empty list keeps the [Devices] header and removes its entries; a null one would
        // delete the whole section.
        WriteProfileSectionA("Devices", "");
        WriteProfileStringA("windows", "device", nullptr);
    }
    std::vector<BYTE> Enum(DWORD flags, DWORD level, DWORD& count) {
        DWORD needed = 0;
        EXPECT_FALSE(EnumPrintersA(flags, nullptr, level, nullptr, 0, &needed, &count));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        std::vector<BYTE> buf(needed);
        EXPECT_TRUE(EnumPrintersA(flags, nullptr, level, buf.data(), needed, &needed, &count));
        // The records hold pointers to texts inside this same block. Returning the vector moves or
        // elides it, so the block stays where it is and the pointers stay valid; a copy would
        // leave them dangling.
        return buf;
    }
};

TEST_F(Spooler, WithoutPrintersTheFilePrinterIsInstalledAsTheDefault) {
    DWORD count = 0;
    std::vector<BYTE> buf = Enum(PRINTER_ENUM_LOCAL, 2, count);
    ASSERT_EQ(count, 1u);
    auto* info = reinterpret_cast<PRINTER_INFO_2A*>(buf.data());
    EXPECT_STREQ(info->pPrinterName, "Zelta File Printer");
    EXPECT_STREQ(info->pPortName, "FILE:");
    EXPECT_TRUE(info->Attributes & PRINTER_ATTRIBUTE_DEFAULT);
    ASSERT_NE(info->pDevMode, nullptr);
    EXPECT_STREQ(reinterpret_cast<char*>(info->pDevMode->dmDeviceName), "Zelta File Printer");
    char device[128] = {};
    // SetUp deleted this entry, so a text found here was put back by the spooler, as name, driver
    // and port.
    GetProfileStringA("windows", "device", "", device, sizeof device);
    EXPECT_STREQ(device, "Zelta File Printer,ZFILE,FILE:");
    // Its driver file is there to be opened.
    HANDLE h = nullptr;
    // The lower-case spelling must still open the printer: names match without regard to case.
    ASSERT_TRUE(OpenPrinterA(const_cast<char*>("zelta file printer"), &h, nullptr));
    DWORD needed = 0;
    GetPrinterDriverA(h, nullptr, 2, nullptr, 0, &needed);
    std::vector<BYTE> drv(needed);
    ASSERT_TRUE(GetPrinterDriverA(h, nullptr, 2, drv.data(), needed, &needed));
    auto* di = reinterpret_cast<DRIVER_INFO_2A*>(drv.data());
    EXPECT_EQ(di->cVersion, 0x400u);
    // Access 0 asks for neither reading nor writing, and OPEN_EXISTING fails on a missing file, so
    // this tests just that the path exists.
    HANDLE f = CreateFileA(di->pDriverPath, 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(f, INVALID_HANDLE_VALUE) << di->pDriverPath;
    CloseHandle(f);
    EXPECT_TRUE(ClosePrinter(h));
    EXPECT_FALSE(ClosePrinter(h));
    EXPECT_FALSE(OpenPrinterA(const_cast<char*>("No Such Printer"), &h, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
}

TEST_F(Spooler, PrintersComeFromWinIniWithItsDefault) {
    WriteProfileStringA("Devices", "Laser One", "LASER,LPT1:");
    WriteProfileStringA("Devices", "Plotter", "PLOT,COM1:");
    WriteProfileStringA("windows", "device", "Plotter,PLOT,COM1:");
    DWORD count = 0;
    std::vector<BYTE> buf = Enum(PRINTER_ENUM_LOCAL, 4, count);
    ASSERT_EQ(count, 2u);
    auto* info = reinterpret_cast<PRINTER_INFO_4A*>(buf.data());
    EXPECT_STREQ(info[0].pPrinterName, "Laser One");
    EXPECT_FALSE(info[0].Attributes & PRINTER_ATTRIBUTE_DEFAULT);
    EXPECT_TRUE(info[1].Attributes & PRINTER_ATTRIBUTE_DEFAULT);
    // This assignment frees the block that info points into, so info must not be used from here
    // on.
    buf = Enum(PRINTER_ENUM_DEFAULT, 5, count);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(reinterpret_cast<PRINTER_INFO_5A*>(buf.data())->pPortName, "COM1:");
    char name[64] = {};
    DWORD size = sizeof name;
    ASSERT_TRUE(GetDefaultPrinterA(name, &size));
    EXPECT_STREQ(name, "Plotter");
    // GetPrinter on a short buffer asks for more, then fills it.
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterA(const_cast<char*>("Laser One"), &h, nullptr));
    DWORD needed = 0;
    // Room for the fixed record but none for its texts, so the call must fail and report a larger
    // size.
    std::vector<BYTE> small(sizeof(PRINTER_INFO_2A));
    EXPECT_FALSE(GetPrinterA(h, 2, small.data(), static_cast<DWORD>(small.size()), &needed));
    EXPECT_GT(needed, sizeof(PRINTER_INFO_2A));
    std::vector<BYTE> full(needed);
    ASSERT_TRUE(GetPrinterA(h, 2, full.data(), needed, &needed));
    EXPECT_STREQ(reinterpret_cast<PRINTER_INFO_2A*>(full.data())->pDriverName, "LASER");
    EXPECT_FALSE(GetPrinterA(h, 3, full.data(), needed, &needed));
    ClosePrinter(h);
}

TEST_F(Spooler, DocumentPropertiesMergeInputAndCapabilitiesDescribeThePrinter) {
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterA(const_cast<char*>("Zelta File Printer"), &h, nullptr));
    EXPECT_EQ(DocumentPropertiesA(nullptr, h, nullptr, nullptr, nullptr, 0),
              static_cast<LONG>(sizeof(DEVMODEA)));
    DEVMODEA in{}, out{};
    // dmFields says which members of the input count. The paper size is zero and not flagged, so
    // the merge must leave the printer's own Letter in the output.
    in.dmFields = DM_ORIENTATION | DM_COPIES;
    in.dmOrientation = DMORIENT_LANDSCAPE;
    in.dmCopies = 3;
    EXPECT_EQ(DocumentPropertiesA(nullptr, h, nullptr, &out, &in, DM_IN_BUFFER | DM_OUT_BUFFER), 1);
    EXPECT_EQ(out.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(out.dmCopies, 3);
    EXPECT_EQ(out.dmPaperSize, DMPAPER_LETTER);
    ClosePrinter(h);
    WORD papers[8] = {};
    EXPECT_EQ(DeviceCapabilitiesA("Zelta File Printer", "FILE:", DC_PAPERS, reinterpret_cast<LPSTR>(papers),
                                  nullptr),
              2);
    EXPECT_EQ(papers[1], DMPAPER_A4);
    // Each paper name fills a slot of 64 bytes, so the second of the two starts at offset 64.
    char names[2 * 64] = {};
    DeviceCapabilitiesA("Zelta File Printer", "FILE:", DC_PAPERNAMES, names, nullptr);
    EXPECT_STREQ(names + 64, "A4");
    EXPECT_EQ(DeviceCapabilitiesA("Nobody", "FILE:", DC_PAPERS, nullptr, nullptr), -1);
    // The printer's DC draws pages of its size.
    HDC dc = CreateDCA("ZFILE", "Zelta File Printer", "FILE:", &out);
    ASSERT_NE(dc, nullptr);
    // The DC is created from the merged DEVMODE, so its landscape setting must make the page wider
    // than high.
    EXPECT_GT(GetDeviceCaps(dc, PHYSICALWIDTH), GetDeviceCaps(dc, PHYSICALHEIGHT)) << "landscape";
    DeleteDC(dc);
}

} // namespace
