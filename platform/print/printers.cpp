// The print spooler over WIN.INI: [Devices] lists the printers ("name=driver,port"), [windows]
// device= ("name,driver,port") names the default. Without any, the file printer is installed
// there, with its driver file, as a setup program would; printing to it writes pages to files
// (the GDI printer DC). EnumPrinters, OpenPrinter, GetPrinter, GetPrinterDriver,
// DocumentProperties and DeviceCapabilities answer from this list and the GDI printer profile.
#include "print.h"

#include "detail/handles.h"
#include "win32/gdi_standin.h"
#include "win32/kernel.h"
#include "win32/profile.h"
#include "win32/winspool.h"

#include <algorithm>
#include <cstring>

namespace standin::print {
namespace {

// These strings are joined with commas and written to WIN.INI, then split at commas by Fields, so
// none of them may contain a comma. The printer name is also a profile key, so it may not hold
// '='.
constexpr const char* kFilePrinter = "Zelta File Printer";
constexpr const char* kFileDriver = "ZFILE";
constexpr const char* kFilePort = "FILE:";
// Reported in the DEVMODE, in DRIVER_INFO_2 and for DC_DRIVER; one constant keeps the three
// answers equal.
constexpr DWORD kDriverVersion = 0x0400;

// Strips spaces only, not tabs. A string of nothing but spaces is emptied by the loop, and the
// npos test then keeps substr from being called with an invalid start.
std::string Trim(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    size_t start = s.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : s.substr(start);
}

// "a,b,c" into its comma-separated fields.
std::vector<std::string> Fields(const std::string& s) {
    // The result has at least one element, even for an empty string, so callers may read [0]
    // without a check. Empty fields are kept: "a,,b" gives "a", "" and "b".
    std::vector<std::string> out;
    size_t at = 0;
    for (;;) {
        size_t comma = s.find(',', at);
        // For "ZFILE,FILE:" the first comma is at 5, so "ZFILE" is taken and the scan goes on at
        // 6; no comma follows, so the rest, "FILE:", is the last field.
        out.push_back(Trim(s.substr(at, comma == std::string::npos ? std::string::npos : comma - at)));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return out;
}

std::string Profile(const char* section, const char* key) {
    // A missing key gives an empty string; a value longer than 511 characters is cut to fit.
    char buf[512] = {};
    GetProfileStringA(section, key, "", buf, sizeof buf);
    return buf;
}

// The file printer and its driver file, installed when WIN.INI names no printer at all.
void InstallFilePrinter() {
    // The section's content is not used here, only whether there is any: n is 0 when it is missing
    // or empty.
    std::string devices(4096, '\0');
    DWORD n = GetProfileSectionA("Devices", devices.data(), static_cast<DWORD>(devices.size()));
    // Either a listed printer or a default alone leaves WIN.INI as it is. Printers() calls this
    // each time, and once the entries below are written this test ends the later calls early.
    if (n > 0 || !Profile("windows", "device").empty()) return;
    WriteProfileStringA("Devices", kFilePrinter, (std::string(kFileDriver) + "," + kFilePort).c_str());
    WriteProfileStringA("windows", "device",
                        (std::string(kFilePrinter) + "," + kFileDriver + "," + kFilePort).c_str());
    Printer p{kFilePrinter, kFileDriver, kFilePort, true};
    std::string path = DriverPath(p);
    // Cuts the path at its last backslash to get the folder. The result of CreateDirectoryA is
    // ignored because the folder normally exists already.
    std::string folder = path.substr(0, path.rfind('\\'));
    CreateDirectoryA(folder.c_str(), nullptr);
    // CREATE_NEW fails when the file exists, so a driver file already there is kept. A failure
    // goes unreported; the printer stays listed without the file.
    HANDLE f =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
        static const char kText[] = "Zelta file printer driver\r\n";
        DWORD written = 0;
        WriteFile(f, kText, sizeof kText - 1, &written, nullptr);
        CloseHandle(f);
    }
}

// What a printer HANDLE refers to. The Printer is a copy made by OpenPrinterA, so later changes to
// WIN.INI do not show through a handle that is already open.
struct PrinterHandle : KernelObject {
    Printer printer;
};

} // namespace

// Reads WIN.INI afresh on each call, with no cache, so a change there shows in the next call. The
// order is that of [Devices], except that a default missing from it goes first.
std::vector<Printer> Printers() {
    InstallFilePrinter();
    std::vector<Printer> out;
    // Must come after InstallFilePrinter, or the first call would miss the default just written.
    std::vector<std::string> def = Fields(Profile("windows", "device"));
    std::string section(8192, '\0');
    DWORD n = GetProfileSectionA("Devices", section.data(), static_cast<DWORD>(section.size()));
    // The section is a run of "name=value" strings, each ended by a null, with one more null after
    // the last. The walk stops at that empty string or after the n characters returned.
    for (const char* line = section.c_str(); line < section.c_str() + n && *line;
         line += std::strlen(line) + 1) {
        std::string entry = line;
        size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        std::vector<std::string> f = Fields(entry.substr(eq + 1));
        // "Zelta File Printer=ZFILE,FILE:" gives the text before '=' as name, then driver "ZFILE"
        // and port "FILE:". An entry without a comma gets an empty port.
        Printer p{Trim(entry.substr(0, eq)), f[0], f.size() > 1 ? f[1] : std::string()};
        p.isDefault = !def.empty() && lstrcmpiA(def[0].c_str(), p.name.c_str()) == 0;
        out.push_back(p);
    }
    // A default named only in [windows] counts too.
    if (def.size() >= 2 && std::none_of(out.begin(), out.end(), [](const Printer& p) { return p.isDefault; }))
        out.insert(out.begin(), Printer{def[0], def[1], def.size() > 2 ? def[2] : std::string(), true});
    return out;
}

// On failure `out` is left untouched. With duplicate names the first in the list wins.
bool FindPrinter(const std::string& name, Printer& out) {
    for (const Printer& p : Printers())
        if (lstrcmpiA(p.name.c_str(), name.c_str()) == 0) {
            out = p;
            return true;
        }
    return false;
}

DEVMODEA DefaultDevMode(const Printer& p) {
    // The settings come from the one GDI printer profile, so the DEVMODEs of two printers differ
    // only in the device name.
    const PrinterProfile& profile = GetPrinterProfile();
    DEVMODEA dm{};
    // Copies at most CCHDEVICENAME - 1 characters and ends them with a null, so a long printer
    // name is cut here.
    lstrcpynA(reinterpret_cast<char*>(dm.dmDeviceName), p.name.c_str(), CCHDEVICENAME);
    dm.dmSpecVersion = DM_SPECVERSION;
    dm.dmDriverVersion = static_cast<WORD>(kDriverVersion);
    dm.dmSize = sizeof(DEVMODEA);
    // Names the members filled in below. DocumentPropertiesA merges the same six, so a member
    // added here needs a line there too.
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION | DM_COLLATE;
    dm.dmOrientation = profile.landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    dm.dmPaperSize = static_cast<short>(profile.paper);
    dm.dmCopies = 1;
    // A positive dmPrintQuality is a resolution in dots per inch; the draft-to-high qualities are
    // negative constants.
    dm.dmPrintQuality = static_cast<short>(profile.dpi);
    dm.dmYResolution = static_cast<short>(profile.dpi);
    dm.dmCollate = DMCOLLATE_FALSE;
    return dm;
}

std::string DriverPath(const Printer& p) {
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, sizeof system);
    return std::string(system) + "\\" + p.driver + ".DRV";
}

} // namespace standin::print

using namespace standin;
using namespace standin::print;

namespace {

// Packs records at the front of the caller's buffer and their texts behind them.
class Packer {
  public:
    // text_ is the offset of the next free byte and starts behind the records: two records of 20
    // bytes put the first text at 40. It moves on even when nothing can be written, so one pass
    // both fills the buffer and measures the size needed.
    Packer(LPBYTE buffer, DWORD size, size_t recordSize, size_t records)
        : buffer_(buffer), size_(size), text_(recordSize * records) {}
    // Copies the text with its null and returns its address in the caller's buffer, or null when
    // it does not fit. Since text_ only grows, nothing fits after the first piece that did not. An
    // empty text still takes one byte.
    LPSTR Text(const std::string& s) {
        size_t at = text_;
        text_ += s.size() + 1;
        if (!Fits()) return nullptr;
        std::memcpy(buffer_ + at, s.c_str(), s.size() + 1);
        return reinterpret_cast<LPSTR>(buffer_ + at);
    }
    void* Bytes(const void* data, size_t n) {
        // Rounds the offset up to a multiple of 8 for structures: 41 becomes 48, and 48 stays 48.
        // The padding counts towards Needed().
        size_t at = (text_ + 7) & ~size_t(7);
        text_ = at + n;
        if (!Fits()) return nullptr;
        std::memcpy(buffer_ + at, data, n);
        return buffer_ + at;
    }
    // A null buffer does not fit whatever its stated size, which makes a size query take the same
    // path as a buffer that is too small.
    bool Fits() const { return buffer_ && text_ <= size_; }
    DWORD Needed() const { return static_cast<DWORD>(text_); }

  private:
    LPBYTE buffer_;
    DWORD size_;
    size_t text_;
};

bool Finish(const Packer& pack, LPDWORD needed) {
    // Set on success as well as on failure, so a caller can ask with a null buffer, allocate this
    // many bytes and call again.
    if (needed) *needed = pack.Needed();
    if (!pack.Fits()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    return true;
}

// 0 marks a level that is not supported, and callers refuse it before packing anything. A new
// level needs a case both here and in FillRecord.
size_t RecordSize(DWORD level) {
    switch (level) {
    case 1:
        return sizeof(PRINTER_INFO_1A);
    case 2:
        return sizeof(PRINTER_INFO_2A);
    case 4:
        return sizeof(PRINTER_INFO_4A);
    case 5:
        return sizeof(PRINTER_INFO_5A);
    default:
        return 0;
    }
}

// Writes one printer's record at `record` (when the buffer holds it).
void FillRecord(DWORD level, const Printer& p, LPBYTE record, Packer& pack, bool write) {
    // The record is built in a local and copied only when `write` is set, but the pack calls run
    // either way, since they add up the size needed. `write` covers the records alone: if the
    // texts do not fit, their pointers are null and the caller's Finish reports the failure.
    DWORD attributes =
        PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_QUEUED | (p.isDefault ? PRINTER_ATTRIBUTE_DEFAULT : 0);
    switch (level) {
    case 1: {
        PRINTER_INFO_1A r{};
        r.Flags = 0x00800000; // PRINTER_ENUM_ICON8: a printer
        r.pDescription = pack.Text(p.name + "," + p.driver + "," + p.port);
        r.pName = pack.Text(p.name);
        r.pComment = pack.Text("");
        if (write) std::memcpy(record, &r, sizeof r);
        return;
    }
    case 2: {
        PRINTER_INFO_2A r{};
        r.pServerName = nullptr;
        r.pPrinterName = pack.Text(p.name);
        r.pShareName = pack.Text("");
        r.pPortName = pack.Text(p.port);
        r.pDriverName = pack.Text(p.driver);
        r.pComment = pack.Text("");
        r.pLocation = pack.Text("");
        DEVMODEA dm = DefaultDevMode(p);
        // The DEVMODE goes among the texts, through Bytes rather than Text because it is a
        // structure that needs alignment.
        r.pDevMode = static_cast<LPDEVMODEA>(pack.Bytes(&dm, sizeof dm));
        r.pSepFile = pack.Text("");
        r.pPrintProcessor = pack.Text("WinPrint");
        r.pDatatype = pack.Text("RAW");
        r.pParameters = pack.Text("");
        r.Attributes = attributes;
        r.Priority = 1;
        if (write) std::memcpy(record, &r, sizeof r);
        return;
    }
    case 4: {
        PRINTER_INFO_4A r{pack.Text(p.name), nullptr, attributes};
        if (write) std::memcpy(record, &r, sizeof r);
        return;
    }
    case 5: {
        // Braced initializers are evaluated left to right, so the name is packed before the port.
        PRINTER_INFO_5A r{pack.Text(p.name), pack.Text(p.port), attributes, 15000, 45000};
        if (write) std::memcpy(record, &r, sizeof r);
        return;
    }
    default:
        return;
    }
}

// Callers take null to mean that the handle is not an open printer and fail with
// ERROR_INVALID_HANDLE, except DocumentPropertiesA, which then tries the device name.
PrinterHandle* PrinterOf(HANDLE h) {
    return HandleGet<PrinterHandle>(h);
}

} // namespace

BOOL EnumPrintersA(DWORD Flags, LPSTR, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                   LPDWORD pcReturned) {
    // Zeroed first so that each failing return below leaves a count of 0.
    if (pcReturned) *pcReturned = 0;
    size_t recordSize = RecordSize(Level);
    if (!recordSize) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    std::vector<Printer> list;
    // PRINTER_ENUM_DEFAULT narrows the list to the default printer unless PRINTER_ENUM_LOCAL is
    // given too. With none of the four flags the list stays empty, which is a success with count
    // 0.
    if (Flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_DEFAULT | PRINTER_ENUM_CONNECTIONS | PRINTER_ENUM_NAME))
        for (const Printer& p : Printers())
            if (!(Flags & PRINTER_ENUM_DEFAULT) || (Flags & PRINTER_ENUM_LOCAL) || p.isDefault)
                list.push_back(p);
    Packer pack(pPrinterEnum, cbBuf, recordSize, list.size());
    // The record array must fit as a whole before any record is written, as record i goes to
    // offset i * recordSize.
    bool write = pPrinterEnum && cbBuf >= recordSize * list.size();
    for (size_t i = 0; i < list.size(); ++i)
        FillRecord(Level, list[i], write ? pPrinterEnum + i * recordSize : nullptr, pack, write);
    // Finish stands first in the condition so that *pcbNeeded is set in either case. An empty list
    // with a null buffer does not "fit" but has nothing to return, hence the second test.
    if (!Finish(pack, pcbNeeded) && !list.empty()) return FALSE;
    if (pcReturned) *pcReturned = static_cast<DWORD>(list.size());
    return TRUE;
}

BOOL OpenPrinterA(LPSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSA) {
    if (!phPrinter) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *phPrinter = nullptr;
    // FindPrinter fills the new object's copy directly; if it fails, the unique_ptr frees the
    // object on return.
    auto h = std::make_unique<PrinterHandle>();
    if (!pPrinterName || !FindPrinter(pPrinterName, h->printer)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    *phPrinter = HandleNew<HANDLE>(std::move(h));
    return TRUE;
}

BOOL ClosePrinter(HANDLE hPrinter) {
    // Checks the kind of handle first, so that a handle to some other object is refused rather
    // than destroyed.
    if (!PrinterOf(hPrinter)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return HandleDestroy(HandleValue(hPrinter)) ? TRUE : FALSE;
}

BOOL GetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
    PrinterHandle* h = PrinterOf(hPrinter);
    if (!h) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    size_t recordSize = RecordSize(Level);
    if (!recordSize) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    Packer pack(pPrinter, cbBuf, recordSize, 1);
    // As in EnumPrintersA, only the record's own size is tested here; Finish decides whether the
    // texts behind it fitted too.
    bool write = pPrinter && cbBuf >= recordSize;
    FillRecord(Level, h->printer, pPrinter, pack, write);
    return Finish(pack, pcbNeeded) ? TRUE : FALSE;
}

BOOL GetPrinterDriverA(HANDLE hPrinter, LPSTR, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                       LPDWORD pcbNeeded) {
    PrinterHandle* h = PrinterOf(hPrinter);
    if (!h) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Driver levels are checked here because RecordSize knows only the printer records.
    if (Level != 1 && Level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    size_t recordSize = Level == 1 ? sizeof(DRIVER_INFO_1A) : sizeof(DRIVER_INFO_2A);
    Packer pack(pDriverInfo, cbBuf, recordSize, 1);
    bool write = pDriverInfo && cbBuf >= recordSize;
    if (Level == 1) {
        DRIVER_INFO_1A r{pack.Text(h->printer.driver)};
        if (write) std::memcpy(pDriverInfo, &r, sizeof r);
    } else {
        std::string path = DriverPath(h->printer);
        // The one driver file serves as driver, data and configuration file. Each field gets its
        // own copy of the path, so its length counts three times in the size needed.
        DRIVER_INFO_2A r{kDriverVersion,           pack.Text(h->printer.driver),
                         pack.Text("Windows 4.0"), pack.Text(path),
                         pack.Text(path),          pack.Text(path)};
        if (write) std::memcpy(pDriverInfo, &r, sizeof r);
    }
    return Finish(pack, pcbNeeded) ? TRUE : FALSE;
}

LONG DocumentPropertiesA(HWND, HANDLE hPrinter, LPSTR pDeviceName, PDEVMODEA pDevModeOutput,
                         PDEVMODEA pDevModeInput, DWORD fMode) {
    Printer p;
    // A valid handle wins; the device name is looked up only without one. With neither the call
    // fails with -1, even when only the size is asked for.
    PrinterHandle* h = PrinterOf(hPrinter);
    if (h)
        p = h->printer;
    else if (!pDeviceName || !FindPrinter(pDeviceName, p))
        return -1;
    // Mode 0 asks for the size of the DEVMODE to allocate.
    if (fMode == 0) return sizeof(DEVMODEA);
    DEVMODEA dm = DefaultDevMode(p);
    // Starts from the defaults and takes over only the members the caller marked in dmFields: with
    // DM_COPIES alone and dmCopies 3, the result is three copies and defaults for the rest. The
    // values are not checked.
    if ((fMode & DM_IN_BUFFER) && pDevModeInput) {
        const DEVMODEA& in = *pDevModeInput;
        if (in.dmFields & DM_ORIENTATION) dm.dmOrientation = in.dmOrientation;
        if (in.dmFields & DM_PAPERSIZE) dm.dmPaperSize = in.dmPaperSize;
        if (in.dmFields & DM_COPIES) dm.dmCopies = in.dmCopies;
        if (in.dmFields & DM_PRINTQUALITY) dm.dmPrintQuality = in.dmPrintQuality;
        if (in.dmFields & DM_YRESOLUTION) dm.dmYResolution = in.dmYResolution;
        if (in.dmFields & DM_COLLATE) dm.dmCollate = in.dmCollate;
    }
    // Written only after the input was read, so both pointers may name the same DEVMODE.
    if ((fMode & DM_OUT_BUFFER) && pDevModeOutput) *pDevModeOutput = dm;
    return 1; // IDOK
}

int DeviceCapabilitiesA(LPCSTR pDevice, LPCSTR, WORD fwCapability, LPSTR pOutput, const DEVMODEA*) {
    Printer p;
    if (!pDevice || !FindPrinter(pDevice, p)) return -1;
    // The three tables run in parallel: entry i is the same paper in each. A paper added to one
    // must go into the others, and the counts of 2 returned below must follow.
    static const WORD kPapers[] = {DMPAPER_LETTER, DMPAPER_A4};
    static const POINT kSizes[] = {{2159, 2794}, {2100, 2970}}; // tenths of a millimetre
    static const char* const kNames[] = {"Letter", "A4"};
    switch (fwCapability) {
    case DC_PAPERS:
        // Without a buffer only the count is returned, from which the caller sizes it: two WORDs
        // here, two POINTs for DC_PAPERSIZE.
        if (pOutput) std::memcpy(pOutput, kPapers, sizeof kPapers);
        return 2;
    case DC_PAPERSIZE:
        if (pOutput) std::memcpy(pOutput, kSizes, sizeof kSizes);
        return 2;
    case DC_PAPERNAMES:
        // Each name has a fixed slot of 64 bytes, so "A4" starts at byte 64 and the caller needs
        // 128 bytes. The null test sits in the loop condition, so a count query skips the loop.
        for (int i = 0; pOutput && i < 2; ++i) {
            std::memset(pOutput + 64 * i, 0, 64);
            lstrcpynA(pOutput + 64 * i, kNames[i], 64);
        }
        return 2;
    case DC_ENUMRESOLUTIONS: {
        // One resolution is a pair of LONGs, horizontal and vertical, so the count returned is 1
        // although two values are copied.
        LONG dpi[2] = {GetPrinterProfile().dpi, GetPrinterProfile().dpi};
        if (pOutput) std::memcpy(pOutput, dpi, sizeof dpi);
        return 1;
    }
    case DC_ORIENTATION:
        return 90;
    case DC_COPIES:
        return 999;
    case DC_COLLATE:
    case DC_COLORDEVICE:
    case DC_TRUETYPE:
        return 1;
    case DC_DUPLEX:
    case DC_BINS:
    case DC_EXTRA:
        return 0;
    case DC_SIZE:
        return sizeof(DEVMODEA);
    case DC_VERSION:
        return DM_SPECVERSION;
    case DC_DRIVER:
        return static_cast<int>(kDriverVersion);
    case DC_FIELDS:
        // Taken from the DEVMODE itself, so the answer follows whatever DefaultDevMode sets.
        return static_cast<int>(DefaultDevMode(p).dmFields);
    default:
        return -1;
    }
}

BOOL GetDefaultPrinterA(LPSTR pszBuffer, LPDWORD pcchBuffer) {
    if (!pcchBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    for (const Printer& p : Printers()) {
        if (!p.isDefault) continue;
        // Counts the terminating null: "Zelta File Printer" has 18 characters and needs 19.
        DWORD need = static_cast<DWORD>(p.name.size() + 1);
        // A null buffer is a size query: like a short one, it fails but hands back the size
        // needed.
        if (!pszBuffer || *pcchBuffer < need) {
            *pcchBuffer = need;
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        std::memcpy(pszBuffer, p.name.c_str(), need);
        *pcchBuffer = need;
        return TRUE;
    }
    // Reached when no printer is marked as default, for example when [Devices] has entries but
    // [windows] has no device= line.
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
}
