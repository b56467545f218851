/*
 * Fills a dialog's list box with one of five listings of machine facts, and can write all five to
 * a text file. A category change runs Rebuild, which calls SysInfoFillList; that sets the tab
 * stops, selects the dialog font and hands a Listing to the function that gathers the facts. Lines
 * go through SysInfoAddLine, whose returned width is carried from line to line and ends as the
 * list's horizontal scroll range. The report has no data path of its own: it selects each category
 * in turn, fills the same list box and reads the lines back, then restores the selection.
 */
#include "sysinfo.h"

#include "libdialog.h"
#include "config.h"
#include "ctlformat.h"
#include "loadstr.h"
#include "rdlutils.h"
#include "utils.h"
#include "walctl.h"
#include "winutils.h"

#include "win32/kernel_save.h"
#include "win32/mmio.h"
#include "win32/winspool.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// The first of five consecutive string ids: category i is named by kCategoryNames + i, so the
// strings must stand in the order of SysInfoCategory (20919 for the first, 20923 for the last).
constexpr UINT kCategoryNames = 20919;
constexpr UINT kNoDisplayText = 20941;
// In bytes, without the terminator. A longer line is left out of the report as a whole, not cut.
constexpr size_t kReportLineLimit = 260;

// Lives in SysInfoShow's frame and is reached through DWLP_USER. That works because the dialog is
// modal: the frame outlasts the dialog window.
struct Params {
    BOOL look3d;
    DWORD helpContext;
};

// Tab stops in dialog units, four to a character width, as LB_SETTABSTOPS expects. Just the first
// tabCount entries count.
struct CategoryLayout {
    int tabCount;
    int tabs[5];
};

// Indexed by category, so the rows must follow SysInfoCategory: the display listing, category 1,
// has a single stop at 100.
const CategoryLayout kLayouts[kSysInfoCategoryCount] = {
    {2, {100, 160}}, {1, {100}}, {5, {100, 140, 180, 220, 260}}, {3, {80, 120, 160}}, {3, {80, 120, 160}},
};

std::string Str(UINT id) {
    return LoadStr(id);
}

std::string Num(unsigned long long v) {
    return std::to_string(v);
}

// Collects the lines of one listing into the list with the widest width.
class Listing {
  public:
    // The category indexes the table unchecked and must be 0 to 4. The DC must already have the
    // list's font selected, because widths are measured on it.
    Listing(HWND list, HDC dc, int category) : m_list(list), m_dc(dc), m_layout(kLayouts[category]) {}
    void Add(const std::string& text, int position = kSysInfoAppend) {
        m_widest =
            SysInfoAddLine(m_list, text.c_str(), position, m_dc, m_widest, m_layout.tabCount, m_layout.tabs);
    }
    // The string resource is the pattern and the arguments fill its fields in order; an empty
    // argument list is for fixed text.
    void Line(UINT id, std::initializer_list<std::string> args, int position = kSysInfoAppend) {
        Add(FormatFields(Str(id).c_str(), args), position);
    }
    int Widest() const { return m_widest; }

  private:
    HWND m_list;
    HDC m_dc;
    const CategoryLayout& m_layout;
    // Handed to SysInfoAddLine and replaced by its result, so it never shrinks while the listing
    // is built.
    int m_widest = 0;
};

// Machine keys are read only: an ordinary user may not open them for writing.
bool ReadMachineText(const char* keyPath, const char* subKey, const char* name, std::string* out) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    HKEY target = key;
    HKEY sub = nullptr;
    // With a null subKey the value is looked up in keyPath itself.
    if (subKey) {
        if (RegOpenKeyExA(key, subKey, 0, KEY_READ, &sub) != ERROR_SUCCESS) {
            RegCloseKey(key);
            return false;
        }
        target = sub;
    }
    char value[256] = "";
    // One byte less than the buffer is offered, so the zeroed last byte ends the text even when
    // the registry holds it without a terminator.
    DWORD type = 0, size = sizeof value - 1;
    // Both text types are accepted, but variables in a REG_EXPAND_SZ value stay unexpanded. A
    // value too long for the buffer counts as unread.
    bool read = RegQueryValueExA(target, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
                    ERROR_SUCCESS &&
                (type == REG_SZ || type == REG_EXPAND_SZ);
    if (sub) RegCloseKey(sub);
    RegCloseKey(key);
    // The output is touched on success only, so a caller can put a default text in it beforehand,
    // as ListDisplay does.
    if (read) *out = std::string(value, ::strnlen(value, sizeof value));
    return read;
}

// Judged by the number of subkeys, one or more meaning yes; a key that is missing or cannot be
// queried means no.
bool HasCoprocessor() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\FloatingPointProcessor", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD subkeys = 0;
    LONG rc = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && subkeys > 0;
}

// The cases are the platform ids of OSVERSIONINFO: 0 for Win32s, 1 for the Windows 95 family, 2
// for Windows NT.
UINT PlatformString(DWORD platform) {
    switch (platform) {
    case 0:
        return 20926;
    case 1:
        return 20927;
    case 2:
        return 20925;
    default:
        return 20928;
    }
}

// Takes dwProcessorType from SYSTEM_INFO. Types not listed, such as 8664 for x64, get the default
// string.
UINT ProcessorString(DWORD type) {
    switch (type) {
    case 386:
        return 20944;
    case 486:
        return 20945;
    case 586:
        return 20946;
    case 4000:
        return 20950;
    case 21064:
        return 20951;
    default:
        return 20952;
    }
}

void ListSystem(Listing& out) {
    OSVERSIONINFOA version = {};
    // The size has to be set before the call, since the system uses it to tell which version of
    // the structure it was given.
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    out.Line(PlatformString(version.dwPlatformId), {});
    out.Line(20929, {Num(version.dwMajorVersion), Num(version.dwMinorVersion)});
    // On the Windows 95 family the high word repeats the major and minor version, so just the low
    // word is shown as the build.
    out.Line(20930, {Num(version.dwBuildNumber & 0xFFFF)});
    out.Line(20931, {std::string(version.szCSDVersion,
                                 ::strnlen(version.szCSDVersion, sizeof version.szCSDVersion))});
    SYSTEM_INFO system = {};
    GetSystemInfo(&system);
    out.Line(ProcessorString(system.dwProcessorType), {});
    out.Line(20953, {Num(system.dwNumberOfProcessors)});
    out.Line(HasCoprocessor() ? 20936 : 20937, {});
    MEMORYSTATUS memory = {};
    memory.dwLength = sizeof memory;
    GlobalMemoryStatus(&memory);
    // Bytes to kilobytes: 67108864 >> 10 gives 65536. The three figures below are scaled the same
    // way.
    out.Line(20932, {Num(memory.dwTotalPhys >> 10)});
    out.Line(20933, {Num(memory.dwAvailPhys >> 10)});
    out.Line(20934, {Num(memory.dwTotalPageFile >> 10)});
    out.Line(20935, {Num(memory.dwAvailPageFile >> 10)});
    for (int drive = 0; drive < 26; ++drive) {
        int kind = UtilGetDriveType(drive);
        // The filter comes before the disk is asked, so drives of other kinds are not touched by
        // GetDiskFreeSpaceA.
        if (kind != 1 && kind != 2 && kind != 3 && kind != 4 && kind != 6) continue;
        char root[] = "A:\\";
        root[0] = static_cast<char>('A' + drive);
        DWORD sectors = 0, bytes = 0, freeClusters = 0, total = 0;
        // A drive that does not answer, such as one without a medium, gets no line.
        if (!GetDiskFreeSpaceA(root, &sectors, &bytes, &freeClusters, &total)) continue;
        // In 64 bits: the 32-bit product of a large disk wraps to nonsense.
        unsigned long long kb = (static_cast<unsigned long long>(freeClusters) * bytes * sectors) >> 10;
        std::string kindText = kind == 3 ? Str(20942) : kind == 4 ? Str(20981) : kind == 6 ? Str(20943) : "";
        // The figure is capped at 32 bits of kilobytes, just under 4 TB: a disk with 5 TB free
        // shows 4294967295. Kinds 1 and 2 pass an empty kind text.
        out.Line(20938,
                 {std::string(1, root[0]), Num(std::min<unsigned long long>(kb, 0xFFFFFFFFull)), kindText});
    }
    char folder[MAX_PATH] = "";
    GetWindowsDirectoryA(folder, sizeof folder);
    out.Line(20939, {folder});
    GetTempPathA(sizeof folder, folder);
    out.Line(20940, {folder});
}

// "Wed Jun 30 21:49:08 1993", the standard 24-character time text, in UTC.
std::string TimeText(const FILETIME& time) {
    SYSTEMTIME st = {};
    FileTimeToSystemTime(&time, &st);
    static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[32];
    // The remainders keep both table indexes in range: month 1 gives (1 + 11) % 12 = 0, "Jan", and
    // month 12 gives 11, "Dec". "%2u" pads a one-digit day with a blank, which keeps the text at
    // 24 characters for four-digit years.
    std::snprintf(text, sizeof text, "%s %s %2u %02u:%02u:%02u %u", kDays[st.wDayOfWeek % 7],
                  kMonths[(st.wMonth + 11) % 12], st.wDay, st.wHour, st.wMinute, st.wSecond, st.wYear);
    return text;
}

void ListDisplay(Listing& out) {
    const char* kKey = "System\\CurrentControlSet\\Services\\Class\\Display\\0000";
    // These placeholders stay in the lines when the registry values cannot be read.
    std::string description = Str(kNoDisplayText), driver = Str(kNoDisplayText);
    ReadMachineText(kKey, nullptr, "DriverDesc", &description);
    // The result is kept because after a failure `driver` holds the placeholder text, which must
    // not be used as a file name below.
    bool driverRead = ReadMachineText(kKey, "DEFAULT", "drv", &driver);
    HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    // Checked before the first line is added, so without a screen DC the listing stays empty.
    if (!dc) return;
    out.Line(20961, {description});
    out.Line(20962, {driver});
    int version = GetDeviceCaps(dc, DRIVERVERSION);
    // The high byte is the major and the low byte the minor number: 0x0400 is shown as 4 and 0.
    out.Line(20963, {Num((version >> 8) & 0xFF), Num(version & 0xFF)});
    if (driverRead) {
        char system[MAX_PATH] = "";
        GetSystemDirectoryA(system, sizeof system);
        std::string path = std::string(system) + "\\" + driver;
        WIN32_FIND_DATAA data = {};
        HANDLE find = FindFirstFileA(path.c_str(), &data);
        // The search serves only to get the file's size and time, so the handle is closed at once.
        // When the driver is not in the system directory, both lines are left out.
        if (find != INVALID_HANDLE_VALUE) {
            FindClose(find);
            out.Line(20964, {Num(data.nFileSizeLow)});
            out.Line(20965, {TimeText(data.ftLastWriteTime)});
        }
    }
    out.Line(20954, {Num(GetDeviceCaps(dc, HORZRES))});
    out.Line(20955, {Num(GetDeviceCaps(dc, VERTRES))});
    // Colour depth is bits per pixel times planes: a 16-colour planar screen has 1 * 4 = 4, a
    // true-colour one 32 * 1 = 32.
    int bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
    // Depths 15 and 16 share one string; depths not named here, such as 24 and 32, take the last.
    out.Line(bits == 1                    ? 20956
             : bits == 4                  ? 20957
             : bits == 8                  ? 20958
             : (bits == 15 || bits == 16) ? 20959
                                          : 20960,
             {});
    DeleteDC(dc);
}

// "C:\\drivers\\abc.drv" becomes "abc". The folder goes first, so that a dot in a folder name is
// not taken for the start of the extension. A null path gives an empty name.
std::string BaseName(const char* path) {
    std::string name = path ? path : "";
    size_t slash = name.find_last_of("\\/:");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

void ListPrinters(Listing& out) {
    DWORD needed = 0, count = 0;
    // The first call has no buffer and serves to learn the size; the second one fetches the data.
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(std::max<DWORD>(needed, 1));
    if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), static_cast<DWORD>(buffer.size()),
                       &needed, &count))
        return;
    // The structures stand at the start of the buffer and their strings lie behind them in the
    // same buffer, so it must live, unresized, as long as `printers` is used.
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        HANDLE printer = nullptr;
        if (!OpenPrinterA(printers[i].pPrinterName, &printer, nullptr)) return; // the listing ends here
        DWORD size = 0;
        GetPrinterDriverA(printer, nullptr, 2, nullptr, 0, &size);
        // Never smaller than the structure itself, even when the size query above gave nothing.
        std::vector<BYTE> info(std::max<DWORD>(size, sizeof(DRIVER_INFO_2A)));
        if (!GetPrinterDriverA(printer, nullptr, 2, info.data(), static_cast<DWORD>(info.size()), &size)) {
            ClosePrinter(printer);
            continue;
        }
        // The driver data is in our own vector by now, so the printer handle is no longer needed.
        ClosePrinter(printer);
        const auto* driver = reinterpret_cast<const DRIVER_INFO_2A*>(info.data());
        // Access 0 is enough, as only the time and size are asked for, not the contents. A driver
        // file that cannot be opened gets no line.
        HANDLE file =
            CreateFileA(driver->pDriverPath, 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) continue;
        FILETIME written = {};
        GetFileTime(file, nullptr, nullptr, &written);
        DWORD bytes = GetFileSize(file, nullptr);
        CloseHandle(file);
        SYSTEMTIME st = {};
        FileTimeToSystemTime(&written, &st);
        out.Line(20970,
                 {printers[i].pPrinterName ? printers[i].pPrinterName : "", BaseName(driver->pDriverPath),
                  Num((driver->cVersion >> 8) & 0xFF), Num(driver->cVersion & 0xFF), Num(st.wMonth),
                  Num(st.wDay), Num(st.wYear), Num(bytes),
                  printers[i].pPortName ? printers[i].pPortName : ""},
                 kSysInfoSorted);
    }
    // The heading goes in last, at index 0. LB_INSERTSTRING does not sort, so it stays on top,
    // whereas sorted lines added after it could land above it.
    out.Line(20969, {}, kSysInfoTop);
}

// Each failed step gives a single blank instead of an error, so a file without version data is
// still listed. The caller keeps `block` from file to file to save allocations.
std::string FileVersion(const std::string& path, std::vector<BYTE>& block) {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (size == 0) return " ";
    if (block.size() < size) block.resize(size); // grown to the largest resource so far
    if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data())) return " ";
    void* pair = nullptr;
    UINT length = 0;
    // A translation entry is two WORDs, language and code page, hence at least 4 bytes. Only the
    // first entry is used.
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &pair, &length) || length < 4) return " ";
    const auto* words = static_cast<const WORD*>(pair);
    char query[64];
    // Both words are written as four hex digits: 0x0409 and 0x04B0 give
    // "\\StringFileInfo\\040904b0\\FileVersion".
    std::snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\FileVersion", words[0], words[1]);
    void* text = nullptr;
    if (!VerQueryValueA(block.data(), query, &text, &length) || !text || length == 0) return " ";
    // The text points into `block`, which the next file overwrites, so it is copied here, up to a
    // terminator or the reported length.
    return std::string(static_cast<const char*>(text), ::strnlen(static_cast<const char*>(text), length));
}

// The patterns are appended to the folder as it is, so it must end in a backslash. Matches of all
// patterns go into one sorted list under one heading.
void ListFiles(Listing& out, const std::string& folder, std::initializer_list<const char*> patterns) {
    for (const char* pattern : patterns) {
        std::vector<BYTE> block;
        WIN32_FIND_DATAA data = {};
        HANDLE find = FindFirstFileA((folder + pattern).c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) continue;
        do {
            const DWORD allowed = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL;
            // A file with any other attribute is skipped, which also drops folders: archive plus
            // hidden is 0x22, and 0x02 is left after masking.
            if (data.dwFileAttributes & ~allowed) continue;
            std::string name = data.cFileName;
            SYSTEMTIME st = {};
            FileTimeToSystemTime(&data.ftLastWriteTime, &st);
            out.Line(20968,
                     {name, FileVersion(folder + name, block), Num(st.wMonth), Num(st.wDay), Num(st.wYear),
                      Num(data.nFileSizeLow)},
                     kSysInfoSorted);
        } while (FindNextFileA(find, &data));
        FindClose(find);
    }
    out.Line(20967, {}, kSysInfoTop);
}

// An empty folder stays empty; with a backslash added it would mean the root of the current drive.
std::string WithBackslash(std::string folder) {
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    return folder;
}

void Rebuild(HWND dialog) {
    int category = static_cast<int>(SendDlgItemMessageA(dialog, kSysInfoCategories, CB_GETCURSEL, 0, 0));
    // CB_GETCURSEL gives -1 when nothing is selected. Falling back to 0 keeps the index into
    // kLayouts in range.
    if (category < 0 || category >= kSysInfoCategoryCount) category = 0;
    SysInfoFillList(GetDlgItem(dialog, kSysInfoList), category);
}

void SaveReport(HWND dialog) {
    std::string path;
    // The path is set even when writing fails, so both messages can name the file.
    bool written = SysInfoWriteReport(dialog, &path);
    char caption[81] = "";
    GetWindowTextA(dialog, caption, sizeof caption);
    std::string text = FormatFields(Str(written ? 20971 : 20972).c_str(), {path});
    MessageBoxA(dialog, text.c_str(), caption, MB_OK | MB_ICONINFORMATION);
}

INT_PTR CALLBACK SysInfoProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored it; messages such as WM_SETFONT arrive earlier, hence
    // the test in the call below.
    auto* params = reinterpret_cast<const Params*>(GetWindowLongPtrA(dialog, DWLP_USER));
    INT_PTR answer = 0;
    if (LibDialogCommonMessage(msg, wParam, lParam, kSysInfoTemplate, params ? params->look3d : FALSE,
                               &answer))
        return answer;
    switch (msg) {
    case WM_INITDIALOG: {
        params = reinterpret_cast<const Params*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        LibDialogNotifyParent(dialog, params->helpContext);
        DlgApplyFont(dialog, 0, params->look3d);
        HWND combo = GetDlgItem(dialog, kSysInfoCategories);
        // Rebuild takes the combo's index as the category, so the names are added in category
        // order.
        for (int i = 0; i < kSysInfoCategoryCount; ++i)
            SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Str(kCategoryNames + i).c_str()));
        SendMessageA(combo, CB_SETCURSEL, 0, 0);
        // CB_SETCURSEL does not notify the parent, so the selection change is sent by hand to fill
        // the first listing.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kSysInfoCategories, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
        WinCenterOnParent(dialog);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL:
            // Counterpart of the call in WM_INITDIALOG: the help context is reported on opening
            // and 0 on closing.
            LibDialogNotifyParent(dialog, 0);
            EndDialog(dialog, 0);
            return TRUE;
        case kSysInfoCategories:
            if (HIWORD(wParam) == CBN_SELCHANGE) Rebuild(dialog);
            return TRUE;
        case kSysInfoSave:
            SaveReport(dialog);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

// A short write counts as a failure, just like the -1 that mmioWrite returns on an error.
bool WriteAll(HMMIO file, const std::string& text) {
    return mmioWrite(file, text.data(), static_cast<LONG>(text.size())) == static_cast<LONG>(text.size());
}

} // namespace

// Returns only when the dialog has been closed; the result does not depend on how that was done.
int SysInfoShow(HWND owner, BOOL look3d, DWORD helpContext) {
    Params params = {look3d, helpContext};
    DialogBoxParamA(LibResourceModule, MAKEINTRESOURCEA(kSysInfoTemplate), owner, SysInfoProc,
                    reinterpret_cast<LPARAM>(&params));
    return 1;
}

int SysInfoAddLine(HWND list, const char* text, int position, HDC dc, int widest, int tabCount,
                   const int* tabStops) {
    if (position == kSysInfoSorted)
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    else
        SendMessageA(list, LB_INSERTSTRING, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(text));
    WaitCursorStep();
    // Steps behind the tabCount-th tab: with two stops, "a\tb\tc" leaves "c". A line with fewer
    // tabs leaves null, and its text then adds no width.
    const char* tail = text;
    for (int i = 0; i < tabCount && tail; ++i) {
        tail = std::strchr(tail, '\t');
        if (tail) ++tail;
    }
    SIZE extent = {0, 0};
    if (tail) GetTextExtentPoint32A(dc, tail, lstrlenA(tail), &extent);
    int charWidth = 0, charHeight = 0;
    DlgGetCharSize(&charWidth, &charHeight);
    // Stops are in quarters of a character width: a last stop of 160 with 8-pixel characters lies
    // at 320, and a tail of 50 pixels makes 50 + 2 + 320 = 372.
    int lastStop = tabCount > 0 ? tabStops[tabCount - 1] : 0;
    return std::max(widest, static_cast<int>(extent.cx) + 2 + lastStop * charWidth / 4);
}

// The category must be 0 to 4, as it indexes kLayouts unchecked. Redrawing is off while the lines
// go in, so the list is painted once at the end.
void SysInfoFillList(HWND list, int category) {
    WaitCursorBegin();
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    const CategoryLayout& layout = kLayouts[category];
    SendMessageA(list, LB_SETTABSTOPS, static_cast<WPARAM>(layout.tabCount),
                 reinterpret_cast<LPARAM>(layout.tabs));
    HDC dc = GetDC(list);
    // Without the dialog font the widths would be measured in the DC's default font and the scroll
    // range would not fit the text.
    HGDIOBJ oldFont = SelectObject(dc, DlgGetFont());
    Listing out(list, dc, category);
    switch (category) {
    case kSysInfoSystem:
        ListSystem(out);
        break;
    case kSysInfoDisplay:
        ListDisplay(out);
        break;
    case kSysInfoPrinters:
        ListPrinters(out);
        break;
    case kSysInfoProgramFiles: {
        char folder[MAX_PATH] = "";
        ConfigGetProgramsDir(folder, sizeof folder);
        ListFiles(out, WithBackslash(folder), {"*.exe", "*.dll"});
        break;
    }
    default: {
        char folder[MAX_PATH] = "";
        GetSystemDirectoryA(folder, sizeof folder);
        ListFiles(out, WithBackslash(folder), {"*.dll"});
        break;
    }
    }
    // The DC gets its own font back before it is released, so the dialog font is not left selected
    // in it.
    SelectObject(dc, oldFont);
    ReleaseDC(list, dc);
    // A list box does not work out its horizontal range from its items; it has to be told the
    // widest line.
    SendMessageA(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(out.Widest()), 0);
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    UpdateWindow(list);
    WaitCursorEnd();
}

bool SysInfoWriteReport(HWND dialog, std::string* path) {
    // Keeps the user from watching the five listings run through the dialog; the redraw at the end
    // shows the final state.
    SendMessageA(dialog, WM_SETREDRAW, FALSE, 0);
    HWND combo = GetDlgItem(dialog, kSysInfoCategories);
    HWND list = GetDlgItem(dialog, kSysInfoList);
    LRESULT remembered = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    char folder[MAX_PATH] = "";
    ConfigGetConfigDir(folder, sizeof folder);
    *path = std::string(folder) + "sysinfo.txt";
    // Written aside and then put in place, so that a reader never meets half a report.
    SaveAside save(path->c_str(), "sys");
    std::string aside = save.TempName();
    // When no file can be opened, the loop is skipped, the selection stays as it was and the
    // result is false.
    HMMIO file = save.Ready() ? mmioOpenA(aside.data(), nullptr, MMIO_CREATE | MMIO_WRITE) : nullptr;
    bool written = file != nullptr;
    if (file) {
        for (int category = 0; category < kSysInfoCategoryCount; ++category) {
            SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(category), 0);
            SysInfoFillList(list, category);
            // CB_GETLBTEXT takes no buffer size, so a category name must fit in 127 bytes plus the
            // terminator.
            char name[128] = "";
            SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(category), reinterpret_cast<LPARAM>(name));
            // The name is underlined with as many dashes as it has bytes: "Display" gets seven.
            std::string section = std::string(name) + "\r\n" + std::string(std::strlen(name), '-') + "\r\n";
            LRESULT lines = SendMessageA(list, LB_GETCOUNT, 0, 0);
            for (LRESULT i = 0; i < lines; ++i) {
                LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
                if (length < 0 || static_cast<size_t>(length) > kReportLineLimit) continue;
                // LB_GETTEXT also writes a terminator, so there is one byte more, which the resize
                // below takes off again.
                std::string line(static_cast<size_t>(length) + 1, '\0');
                SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line.data()));
                line.resize(static_cast<size_t>(length));
                section += line + "\r\n";
            }
            section += "\r\n\r\n";
            // The write stands left of the &&, so later sections are still written after a
            // failure, while the failure itself sticks.
            written = WriteAll(file, section) && written;
        }
        // Closing comes before Commit, so that buffered data is out and the file is no longer held
        // open. It stands first so that it also happens after a failed write.
        written = mmioClose(file, 0) == 0 && written;
        // Commit is reached only when the sections and the close all succeeded.
        written = written && save.Commit();
        // The passes above left the last category selected. The old one comes back, or the first
        // when nothing was selected, and Rebuild fills the list to match.
        SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(remembered < 0 ? 0 : remembered), 0);
        Rebuild(dialog);
    }
    SendMessageA(dialog, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    return written;
}
