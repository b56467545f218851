// The settings page of the versions product and the move of its archives.
#include "editionpanel.h"

#include "resource.h"
#include "win32/commctrl.h"
#include "win32/commdlg.h"

#include <cstring>
#include <string>
#include <vector>

namespace editionpanel {
namespace {

// Shows a property page for the version settings, keeps them in the registry and moves the
// archives when their folder changes. One VersionsSettings record, owned by ShowSettingsSheet,
// gets the defaults, then the registry's values when the page starts, and the controls' values
// when the page is left. Leaving validates first, then moves archives, then writes the registry; a
// failure on the way keeps the page open. Texts, key names and value names come from string
// resources, so SetModuleInstance must have run before the rest is used.
HINSTANCE g_instance = nullptr;
// Stays 0 until the page is set up; SettingsPageProc tests for that before comparing, since 0 is a
// message number too.
UINT g_commdlgHelp = 0;

// The buffer starts zeroed, so a string that is not found gives empty text. Longer texts are cut
// to 511 characters.
std::string LoadText(UINT id) {
    char text[512] = {};
    LoadStringA(g_instance, id, text, sizeof text);
    return text;
}

// Taking the array by reference lets only fields of exactly MAX_PATH in. lstrcpynA cuts the text
// to 259 characters and adds the zero.
void CopyText(char (&field)[MAX_PATH], const std::string& text) {
    lstrcpynA(field, text.c_str(), MAX_PATH);
}

// The format is a resource, so the compiler cannot check it: the number and types of the arguments
// must match the placeholders of the string with that id.
template <typename... Args> int ShowMessage(HWND owner, UINT id, UINT type, Args... args) {
    std::string format = LoadText(id);
    std::string text;
    // Without arguments the text skips wsprintfA, so a percent sign in it is shown as it stands.
    if constexpr (sizeof...(Args) == 0) {
        text = format;
    } else {
        // wsprintfA writes at most 1024 bytes, which is the size of this buffer.
        char buffer[1024];
        wsprintfA(buffer, format.c_str(), args...);
        text = buffer;
    }
    return MessageBoxA(owner, text.c_str(), LoadText(IDS_TITLE).c_str(), type);
}

bool IsDrivePath(const char* path) {
    // The length is tested first because the other tests read the first three characters. "C:\"
    // passes, "C:" does not.
    return std::strlen(path) >= 3 && IsCharAlphaA(path[0]) && path[1] == ':' && path[2] == '\\';
}

bool IsDriveRoot(const char* path) {
    // IsDrivePath has assured three characters, so index 3 is at worst the terminating zero.
    return IsDrivePath(path) && path[3] == '\0';
}

void DropTrailingBackslash(std::string& path) {
    // Lets callers append "\" and a name without doubling the separator.
    if (!path.empty() && path.back() == '\\') path.pop_back();
}

bool IsAsciiAlnum(unsigned char c) {
    // Plain ranges, not IsCharAlphaA, so the answer does not depend on the system's code page;
    // callers decide about bytes from 128 up themselves.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// --- registry --------------------------------------------------------------------------------

// Creates or opens each level of the settings key in turn under HKEY_LOCAL_MACHINE.
HKEY OpenSettingsKey() {
    // For a path "A\B", A is created or opened under the root key and B under A. The handle
    // returned is B's, and the caller must close it.
    std::string path = LoadText(IDS_SETTINGSKEY);
    HKEY parent = HKEY_LOCAL_MACHINE;
    size_t start = 0;
    // After the last level start is one past the size, which ends the loop: for "A\B" start takes
    // the values 0, 2 and 4.
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        std::string level = path.substr(start, end - start);
        HKEY child = nullptr;
        DWORD disposition = 0;
        LSTATUS status =
            RegCreateKeyExA(parent, level.c_str(), 0, const_cast<LPSTR>(""), REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &child, &disposition);
        // The parent is closed before the status is looked at, so a failure halfway leaves no
        // handle open. The predefined root key was not opened here and is left alone.
        if (parent != HKEY_LOCAL_MACHINE) RegCloseKey(parent);
        if (status != ERROR_SUCCESS) return nullptr;
        parent = child;
        start = end + 1;
    }
    return parent;
}

// The value changes only if the registry holds a REG_DWORD of the right size. Otherwise it keeps
// what the caller put there, which is how the defaults survive.
void ReadDword(UINT nameId, DWORD& value) {
    HKEY key = OpenSettingsKey();
    if (!key) return;
    DWORD type = 0, read = 0, size = sizeof read;
    if (RegQueryValueExA(key, LoadText(nameId).c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(&read),
                         &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof read)
        value = read;
    RegCloseKey(key);
}

void ReadString(UINT nameId, char (&field)[MAX_PATH]) {
    HKEY key = OpenSettingsKey();
    if (!key) return;
    // One byte more than the query is told of, and zeroed: a registry string may be stored without
    // its terminating zero, and this byte then ends it.
    char read[MAX_PATH + 1] = {};
    DWORD type = 0, size = MAX_PATH;
    // A value too long for the buffer makes the query fail, so the field keeps its old text and
    // does not get a cut path.
    if (RegQueryValueExA(key, LoadText(nameId).c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(read),
                         &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ))
        lstrcpynA(field, read, MAX_PATH);
    RegCloseKey(key);
}

bool WriteValue(UINT nameId, DWORD type, const void* data, DWORD size) {
    HKEY key = OpenSettingsKey();
    if (!key) return false;
    LSTATUS status =
        RegSetValueExA(key, LoadText(nameId).c_str(), 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool WriteDword(UINT nameId, DWORD value) {
    return WriteValue(nameId, REG_DWORD, &value, sizeof value);
}

bool WriteString(UINT nameId, const char* text) {
    // The size of a REG_SZ value includes the terminating zero, hence the + 1.
    return WriteValue(nameId, REG_SZ, text, static_cast<DWORD>(std::strlen(text) + 1));
}

// --- the archive move --------------------------------------------------------------------------

// The archives of a folder: names and the sum of their sizes; false when the folder could not
// be read to its end (a listing cut short would leave archives behind).
bool ListArchives(const std::string& folder, std::vector<std::string>& names, ULONGLONG& total) {
    names.clear();
    total = 0;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\*.ostv").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        // Finding no archive, or no folder at all, is a success with an empty list: there is
        // nothing to move. Other errors mean the content is unknown.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_NO_MORE_FILES;
    }
    do {
        // In a do-while loop, continue jumps to the condition, so a skipped entry still advances
        // the search.
        if (found.dwFileAttributes &
            (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
            continue;
        names.push_back(found.cFileName);
        // The high half is widened before the shift, as shifting a 32-bit value by 32 is
        // undefined. A high half of 1 and a low half of 0 give 4 GB.
        total += (static_cast<ULONGLONG>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    } while (FindNextFileA(find, &found));
    // Read before FindClose, which may change the last error. Only ERROR_NO_MORE_FILES means the
    // listing reached its end.
    bool complete = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(find);
    return complete;
}

// The network root "\\server\share" of a path starting with two backslashes.
std::string NetworkRoot(const std::string& path) {
    // For "\\srv\share\a" the search from index 2 skips the leading pair and finds the backslash
    // at 5, then the one at 11; the first 11 characters are "\\srv\share". A path without that
    // last backslash is returned whole.
    size_t server = path.find('\\', 2);
    if (server == std::string::npos) return path;
    size_t share = path.find('\\', server + 1);
    return share == std::string::npos ? path : path.substr(0, share);
}

bool IsFolder(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    // The invalid value has every bit set and would pass the directory test, so it is ruled out
    // first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Makes every missing level of a folder below its root.
bool CreateDirectoryPath(const std::string& folder, size_t rootLength) {
    // The search starts beyond the root, which cannot be created. "C:\a\b" with a root length of 3
    // gives the levels "C:\a" and "C:\a\b"; at the last one find returns npos and substr takes the
    // whole path.
    for (size_t at = folder.find('\\', rootLength + 1);; at = folder.find('\\', at + 1)) {
        std::string level = folder.substr(0, at);
        // The second IsFolder accepts a level that someone else created between the first test and
        // the attempt.
        if (!IsFolder(level) && !CreateDirectoryA(level.c_str(), nullptr) && !IsFolder(level)) return false;
        if (at == std::string::npos) return true;
    }
}

// --- the page ----------------------------------------------------------------------------------

const int kDependentControls[] = {
    IDC_USECOMPRESSION, IDC_MAXVERSIONS_LABEL, IDC_MAXVERSIONS, IDC_MAXVERSIONS_SPIN, IDC_SINGLELOCATION,
    IDC_PATH_LABEL,     IDC_VERSIONSPATH,      IDC_BROWSE,      IDC_EXCLUDE_LABEL,    IDC_EXCLUDE};

VersionsSettings* SettingsOf(HWND page) {
    return reinterpret_cast<VersionsSettings*>(GetWindowLongPtrA(page, GWLP_USERDATA));
}

// The box that turns versions on stays enabled, or they could not be turned on again; the other
// controls follow the record's flag. The record's page handle must be set by then.
void UpdateEnableStates(const VersionsSettings& settings) {
    EnableWindow(GetDlgItem(settings.page, IDC_ENABLEVERSIONS), TRUE);
    for (int id : kDependentControls)
        EnableWindow(GetDlgItem(settings.page, id), settings.EnableVersionControl ? TRUE : FALSE);
}

void MarkChanged(HWND page) {
    // The page's parent is the property sheet, which enables its Apply button on this message.
    SendMessageA(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
}

void OnInitSettingsPage(HWND page, VersionsSettings& settings) {
    // Comes first: until the pointer is stored, SettingsPageProc ignores what the controls send.
    SetWindowLongPtrA(page, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&settings));
    settings.page = page;
    g_commdlgHelp = RegisterWindowMessageA("commdlg_help");

    HWND spin = GetDlgItem(page, IDC_MAXVERSIONS_SPIN);
    // The low word is the upper limit and the high word the lower, so the arrows run from 1 to
    // 32767, the range ExchangeSettings accepts.
    SendMessageA(spin, UDM_SETRANGE, 0, MAKELONG(32767, 1));
    // Pairs of seconds held and step: 1 at first, 5 after three seconds, 100 after five and 1000
    // after seven.
    UDACCEL steps[4] = {{1, 1}, {3, 5}, {5, 100}, {7, 1000}};
    SendMessageA(spin, UDM_SETACCEL, 4, reinterpret_cast<LPARAM>(steps));

    // The registry must be read before the states and controls below are set from the record.
    ReadSettings(settings);
    UpdateEnableStates(settings);
    CheckDlgButton(page, IDC_ENABLEVERSIONS, settings.EnableVersionControl ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, IDC_USECOMPRESSION, settings.UseCompression ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, IDC_SINGLELOCATION, settings.SingleLocation ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemInt(page, IDC_MAXVERSIONS, settings.MaxTempVersions, FALSE);
    SetDlgItemTextA(page, IDC_VERSIONSPATH, settings.VersionsPath);
    SetDlgItemTextA(page, IDC_EXCLUDE, settings.ArchiveExclude);
}

void BrowseVersionsFolder(VersionsSettings& settings) {
    // The file dialog serves to choose a folder, so it needs some file name to return. The flags
    // ask for an existing path but not for an existing file.
    char file[MAX_PATH] = "DUMMY.BAK";
    std::string title = LoadText(IDS_CHOOSEDIR);
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = settings.page;
    ofn.hInstance = g_instance;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = settings.VersionsPath;
    ofn.lpstrTitle = title.c_str();
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_ENABLETEMPLATE | OFN_SHOWHELP;
    ofn.lpTemplateName = MAKEINTRESOURCEA(IDD_CHOOSEFOLDER);
    if (!GetOpenFileNameA(&ofn)) return;
    WORD offset = ofn.nFileOffset;
    if (offset >= sizeof file) return;
    // Cuts the file name off. "C:\VER\DUMMY.BAK" has offset 7, and the backslash at 6 becomes the
    // end: "C:\VER". "C:\DUMMY.BAK" has offset 3 and is cut there, which keeps the backslash a
    // drive root needs.
    if (offset > 3 && file[offset - 1] == '\\')
        file[offset - 1] = '\0';
    else
        file[offset] = '\0';
    // Only the control changes here. The record keeps the old folder, which ExchangeSettings needs
    // to see that the path is new.
    SetDlgItemTextA(settings.page, IDC_VERSIONSPATH, file);
}

// Validates the controls and takes them into the record; false when anything is refused.
bool ExchangeSettings(VersionsSettings& settings) {
    HWND page = settings.page;
    bool ok = true;
    settings.EnableVersionControl = IsDlgButtonChecked(page, IDC_ENABLEVERSIONS) == BST_CHECKED;
    settings.UseCompression = IsDlgButtonChecked(page, IDC_USECOMPRESSION) == BST_CHECKED;

    BOOL converted = FALSE;
    UINT count = GetDlgItemInt(page, IDC_MAXVERSIONS, &converted, FALSE);
    // An empty or non-numeric text, or a number too large, leaves converted FALSE. After a refusal
    // the checks go on, so further errors are reported in the same pass.
    if (converted && count >= 1 && count <= 32767) {
        settings.MaxTempVersions = count;
    } else {
        ShowMessage(page, IDS_BADMAXVERSIONS, MB_ICONERROR | MB_OK);
        ok = false;
    }
    settings.SingleLocation = IsDlgButtonChecked(page, IDC_SINGLELOCATION) == BST_CHECKED;

    // The exclude list is checked before any archive moves, so that a move is never followed
    // by a refusal that leaves the moved archives behind a setting that was not saved.
    char text[MAX_PATH] = {};
    GetDlgItemTextA(page, IDC_EXCLUDE, text, MAX_PATH);
    std::string exclude;
    bool excludeValid = NormalizeExcludeList(text, exclude);

    char path[MAX_PATH] = {};
    GetDlgItemTextA(page, IDC_VERSIONSPATH, path, MAX_PATH);
    if (IsValidVersionsPath(path)) {
        size_t length = std::strlen(path);
        // "C:\VER\" becomes "C:\VER", so the same folder typed either way compares equal below. A
        // drive root keeps its backslash.
        if (!IsDriveRoot(path) && path[length - 1] == '\\') path[length - 1] = '\0';
        // The move is offered only if count and exclude list passed. Otherwise the record keeps
        // the old folder, and the question comes up at the next attempt. The comparison ignores
        // case, so a change of case alone moves nothing.
        if (lstrcmpiA(path, settings.VersionsPath) != 0 && ok && excludeValid) {
            int answer = ShowMessage(page, IDS_MOVEARCHIVES, MB_ICONWARNING | MB_YESNOCANCEL);
            if (answer == IDCANCEL) return false;
            // No takes the new folder and leaves the archives where they are; the || then skips
            // the move. Yes takes it only if the move succeeded, so the setting keeps pointing to
            // where the archives are.
            if (answer == IDNO || MoveArchives(path, settings.VersionsPath))
                lstrcpynA(settings.VersionsPath, path, MAX_PATH);
            else
                ok = false;
        } else if (lstrcmpiA(path, settings.VersionsPath) == 0) {
            // Same folder, perhaps in other letter case: the new spelling is taken over without
            // asking.
            lstrcpynA(settings.VersionsPath, path, MAX_PATH);
        }
    } else {
        ShowMessage(page, IDS_BADPATH, MB_ICONERROR | MB_OK);
        ok = false;
    }

    if (!excludeValid) {
        ShowMessage(page, IDS_BADEXCLUDE, MB_ICONERROR | MB_OK);
        return false;
    }
    CopyText(settings.ArchiveExclude, exclude);
    return ok;
}

// Leaving the page: true keeps it active.
bool SaveSettings(VersionsSettings& settings) {
    if (!ExchangeSettings(settings)) return true;
    // Runs only after ExchangeSettings has accepted everything; until then refused input can
    // change the record but not the registry.
    if (!WriteSettings(settings)) {
        ShowMessage(settings.page, IDS_SAVEFAILED, MB_ICONERROR | MB_OK);
        return true;
    }
    return false;
}

void ShowPageHelp(HWND page) {
    char folder[MAX_PATH] = {};
    ReadString(IDS_HELPPATH, folder);
    std::string file = folder;
    // With no folder in the registry the bare file name is passed, without a leading backslash
    // that would point it to the drive's root.
    if (!file.empty()) file += "\\";
    file += LoadText(IDS_HELPFILE);
    WinHelpA(page, file.c_str(), HELP_CONTEXT, HELP_CONTEXT_SETTINGS);
}

void ShowControlHelp(const HELPINFO& info) {
    HRSRC found = FindResourceA(g_instance, MAKEINTRESOURCEA(IDD_SETTINGS), MAKEINTRESOURCEA(RT_HELPIDS));
    // The table is made of pairs of DWORDs, a control's id and its help id, so less than one pair
    // is of no use.
    if (!found || SizeofResource(g_instance, found) < 2 * sizeof(DWORD)) return;
    auto* table = static_cast<const DWORD*>(LockResource(LoadResource(g_instance, found)));
    if (!table) return;
    // WinHelp takes a control id of 0 as the end of the table, so a leading pair with that id is
    // stepped over.
    if (table[0] == 0) table += 2;
    WinHelpA(static_cast<HWND>(info.hItemHandle), LoadText(IDS_HELPFILE).c_str(), HELP_WM_HELP,
             reinterpret_cast<ULONG_PTR>(table));
}

} // namespace

void SetModuleInstance(HINSTANCE instance) {
    g_instance = instance;
}

HINSTANCE ModuleInstance() {
    return g_instance;
}

void InitDefaultSettings(VersionsSettings& settings) {
    // Clears the whole record, the page handle included, before the defaults go in.
    settings = VersionsSettings{};
    settings.EnableVersionControl = 0;
    settings.UseCompression = 1;
    settings.MaxTempVersions = 10;
    settings.SingleLocation = 1;
    CopyText(settings.VersionsPath, LoadText(IDS_DEFAULTPATH));
    CopyText(settings.ArchiveExclude, LoadText(IDS_DEFAULTEXCLUDE));
}

// The record must hold defaults already: a value that is absent or of the wrong type leaves its
// field untouched.
void ReadSettings(VersionsSettings& settings) {
    ReadDword(IDS_ENABLEVERSIONS, settings.EnableVersionControl);
    ReadDword(IDS_USECOMPRESSION, settings.UseCompression);
    ReadDword(IDS_MAXVERSIONS, settings.MaxTempVersions);
    ReadDword(IDS_SINGLELOCATION, settings.SingleLocation);
    ReadString(IDS_VERSIONSPATH, settings.VersionsPath);
    ReadString(IDS_ARCHIVEEXCLUDE, settings.ArchiveExclude);
}

bool WriteSettings(const VersionsSettings& settings) {
    bool ok = WriteDword(IDS_ENABLEVERSIONS, settings.EnableVersionControl);
    // The write stands left of && ok, so it is carried out even after an earlier one failed. The
    // other way round, the first failure would skip the rest.
    ok = WriteDword(IDS_USECOMPRESSION, settings.UseCompression) && ok;
    ok = WriteDword(IDS_MAXVERSIONS, settings.MaxTempVersions) && ok;
    ok = WriteDword(IDS_SINGLELOCATION, settings.SingleLocation) && ok;
    ok = WriteString(IDS_VERSIONSPATH, settings.VersionsPath) && ok;
    ok = WriteString(IDS_ARCHIVEEXCLUDE, settings.ArchiveExclude) && ok;
    return ok;
}

bool IsValidVersionsPath(const char* path) {
    size_t length = std::strlen(path);
    size_t at;
    // The check of characters starts after the part that was recognised. The colon is not in the
    // list below, so "C:\a" passes and "C:\a:b" does not.
    if (length >= 3 && IsDrivePath(path))
        at = 3;
    else if (length >= 2 && path[0] == '\\')
        at = 1; // a folder from the current drive's root, or a network path
    else
        return false;
    static const char kAllowed[] = " $%'-_@\t~`!(){}^#&+,.;=[]\\";
    for (; at < length; ++at) {
        // Bytes from 128 up are let through, so folder names may have national letters. Characters
        // such as * ? / and quotes are refused.
        unsigned char c = static_cast<unsigned char>(path[at]);
        if (!IsAsciiAlnum(c) && c < 128 && !std::strchr(kAllowed, c)) return false;
    }
    return true;
}

// "tmp; bak,,c d" becomes "tmp,bak,cd": both separators turn into a comma, empty items vanish and
// spaces are dropped even inside an item. After a refusal normalized may hold the items read so
// far, so callers must not use it.
bool NormalizeExcludeList(const char* text, std::string& normalized) {
    static const char kAllowed[] = "$%'-_@\t~`!(){}^#&+=[]\\";
    normalized.clear();
    std::string item;
    for (const char* at = text;; ++at) {
        unsigned char c = static_cast<unsigned char>(*at);
        // The terminating zero is treated like a separator, so the last item is stored before the
        // loop ends.
        if (c == '\0' || c == ',' || c == ';') {
            if (!item.empty()) {
                if (!normalized.empty()) normalized += ',';
                normalized += item;
                item.clear();
            }
            if (c == '\0') break;
        } else if (c != ' ') {
            // Stricter than the path check: dots, wildcards and bytes from 128 up are refused, so
            // ".tmp" fails where "tmp" passes.
            if (!IsAsciiAlnum(c) && !std::strchr(kAllowed, c)) return false;
            item += static_cast<char>(c);
        }
    }
    // The list has to fit a MAX_PATH field with its zero, so at most 259 characters.
    return normalized.size() < MAX_PATH;
}

bool MoveArchives(const char* newFolder, const char* oldFolder) {
    std::string to = newFolder, from = oldFolder;
    DropTrailingBackslash(to);
    DropTrailingBackslash(from);
    HWND desktop = GetDesktopWindow();

    ULONGLONG total = 0;
    std::vector<std::string> names;
    // Listing, space and target folder are dealt with before the first copy, so a refusal up to
    // that point leaves the archives untouched.
    if (!ListArchives(from, names, total)) {
        ShowMessage(desktop, IDS_MOVEFAILED, MB_ICONERROR | MB_OK);
        return false;
    }

    std::string root;
    ULONGLONG freeBytes = 0;
    if (IsDrivePath(to.c_str())) {
        root = to.substr(0, 2) + "\\";
        ULARGE_INTEGER available{}, size{}, free{};
        // If the query fails, freeBytes stays 0 and the move is refused unless the archives add up
        // to 0 bytes. The figure used is what this user may take, which a quota can make smaller
        // than the free space.
        if (GetDiskFreeSpaceExA(root.c_str(), &available, &size, &free)) freeBytes = available.QuadPart;
    } else if (to.size() >= 2 && to[0] == '\\' && to[1] == '\\') {
        root = NetworkRoot(to);
        // The space of a network folder is not asked for, so the user decides whether to go on.
        if (ShowMessage(desktop, IDS_NOSPACEINFO, MB_ICONWARNING | MB_YESNO, root.c_str()) != IDYES)
            return false;
        freeBytes = ~0ULL; // unknown: the copies themselves will tell
    } else {
        // One backslash: a folder from the root of the current drive, whose space is asked.
        root = "\\";
        ULARGE_INTEGER available{}, size{}, free{};
        if (GetDiskFreeSpaceExA(root.c_str(), &available, &size, &free)) freeBytes = available.QuadPart;
    }
    if (freeBytes < total) {
        ShowMessage(desktop, IDS_NOSPACE, MB_ICONERROR | MB_OK, root.c_str(), static_cast<LONGLONG>(total),
                    static_cast<LONGLONG>(freeBytes));
        return false;
    }

    if (!IsFolder(to) && !CreateDirectoryPath(to, root.size())) {
        ShowMessage(desktop, IDS_MOVEFAILED, MB_ICONERROR | MB_OK);
        return false;
    }

    size_t moved = 0;
    // Counts the archives moved completely. After a break it is also the index of the one whose
    // copy failed, which is still in the old folder.
    for (; moved < names.size(); ++moved) {
        std::string source = from + "\\" + names[moved], target = to + "\\" + names[moved];
        if (!CopyFileA(source.c_str(), target.c_str(), FALSE)) break;
        // Deleted only after its copy succeeded, so an archive is in at least one of the folders
        // at each moment.
        DeleteFileA(source.c_str());
    }
    if (moved == names.size()) return true;

    // Put back what was moved, so the archives stay where the kept setting says they are.
    while (moved-- > 0) {
        std::string source = from + "\\" + names[moved], target = to + "\\" + names[moved];
        if (CopyFileA(target.c_str(), source.c_str(), FALSE)) DeleteFileA(target.c_str());
    }
    ShowMessage(desktop, IDS_MOVEFAILED, MB_ICONERROR | MB_OK);
    return false;
}

INT_PTR CALLBACK SettingsPageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        // For a property page lParam is the page description; its own lParam carries the record
        // that ShowSettingsSheet put there.
        auto* sheetPage = reinterpret_cast<PROPSHEETPAGEA*>(lParam);
        OnInitSettingsPage(page, *reinterpret_cast<VersionsSettings*>(sheetPage->lParam));
        return TRUE;
    }
    VersionsSettings* settings = SettingsOf(page);
    // Some messages reach a dialog before WM_INITDIALOG, when no record is attached yet.
    if (!settings) return FALSE;
    // The folder dialog sends this registered message to its owner, this page, when its Help
    // button is pressed.
    if (g_commdlgHelp != 0 && msg == g_commdlgHelp) {
        ShowPageHelp(page);
        return TRUE;
    }
    switch (msg) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_ENABLEVERSIONS:
            // Taken into the record at once because UpdateEnableStates reads the record, not the
            // check box.
            settings->EnableVersionControl = IsDlgButtonChecked(page, IDC_ENABLEVERSIONS) == BST_CHECKED;
            UpdateEnableStates(*settings);
            MarkChanged(page);
            return TRUE;
        case IDC_SINGLELOCATION:
        case IDC_USECOMPRESSION:
            MarkChanged(page);
            return TRUE;
        case IDC_BROWSE:
            BrowseVersionsFolder(*settings);
            return TRUE;
        default:
            // Catches typing in the edit fields, which share this one line instead of having cases
            // of their own.
            if (HIWORD(wParam) == EN_CHANGE) MarkChanged(page);
            return FALSE;
        }
    case WM_HELP:
        ShowControlHelp(*reinterpret_cast<const HELPINFO*>(lParam));
        return TRUE;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<const NMHDR*>(lParam);
        switch (header->code) {
        case PSN_KILLACTIVE:
            // The sheet reads its answer from DWLP_MSGRESULT; the return value only says that the
            // message was handled. TRUE keeps the page active. The notification also comes on OK
            // and Apply, so this is the one place where settings are saved.
            SetWindowLongPtrA(page, DWLP_MSGRESULT, SaveSettings(*settings) ? TRUE : FALSE);
            return TRUE;
        case PSN_HELP:
            ShowPageHelp(page);
            return TRUE;
        default:
            return FALSE;
        }
    }
    default:
        return FALSE;
    }
}

INT_PTR ShowSettingsSheet(HWND owner) {
    // The record lives on the stack, which works because the sheet is modal: PropertySheetA
    // returns after the page is gone.
    VersionsSettings settings;
    InitDefaultSettings(settings);
    PROPSHEETPAGEA page{};
    page.dwSize = sizeof page;
    page.dwFlags = PSP_HASHELP;
    page.hInstance = g_instance;
    page.pszTemplate = MAKEINTRESOURCEA(IDD_SETTINGS);
    page.pfnDlgProc = SettingsPageProc;
    page.lParam = reinterpret_cast<LPARAM>(&settings);

    char caption[201] = {};
    LoadStringA(g_instance, IDS_NAME, caption, sizeof caption);
    PROPSHEETHEADERA header{};
    header.dwSize = sizeof header;
    // Tells the sheet that ppsp points to page descriptions, not to handles of pages made earlier.
    header.dwFlags = PSH_PROPSHEETPAGE;
    header.hwndParent = owner;
    header.hInstance = g_instance;
    header.pszCaption = caption;
    header.nPages = 1;
    header.ppsp = &page;
    return PropertySheetA(&header);
}

} // namespace editionpanel
