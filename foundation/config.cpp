// Product configuration: located once per process, most settings read once and cached.
#include "config.h"
#include "loadstr.h"
#include "utils.h"

#include "win32/win32.h"

#include <cstring>
#include <string>

namespace {

// Finds the configuration folder through the registry, then reads settings from the ini files in
// it. Most getters first call EnsureLocated, which runs ConfigLocate until it succeeds once; the
// paths it builds are kept in the shared state g. Several integers and the directories are cached
// on first read, while other settings are read from the file at each call. Product and version
// names must be set before the first successful locate, because the registry path is built from
// them there. The help functions at the end do not use this state.
constexpr int kPath = 260;
// Sizes the configuration's design fixes (with the NUL): callers rely on texts cut to them.
constexpr int kProductChars = 80;
constexpr int kVersionChars = 10;
constexpr int kCaptionChars = 30;
constexpr int kWarningChars = 256;
// wsprintf writes at most 1024 characters and its NUL.
constexpr int kWsprintfChars = 1025;

struct CachedInt {
    int value = 0;
    // A separate flag is needed because any integer, 0 included, can be a real setting.
    bool read = false;
};

struct DirKey {
    char value[kPath] = "";
    int length = -1; // -1 = not yet read
};

struct State {
    char product[kProductChars] = "Zelta Pavonex";
    char version[kVersionChars] = "7.0";
    char keyPath[kPath] = "";
    char folder[kPath] = "";
    char mainIni[kPath] = "";
    char printerIni[kPath] = "";
    char fontIni[kPath] = "";
    bool located = false;
    CachedInt clipping, bigPalette, rasterizer, ttf, look3d;
    DirKey custom, data, pixfolio, programs, fonts;
} g;

// The capacity counts the NUL and must be at least 1; longer text is cut and still terminated.
void CopyCut(char* to, const char* from, size_t capacity) {
    size_t n = std::strlen(from);
    if (n > capacity - 1) n = capacity - 1;
    std::memcpy(to, from, n);
    to[n] = '\0';
}

// Returns the number of characters written without the NUL, so text cut to fit reports its
// shortened length. A null buffer or a size below 1 gives 0 and writes nothing.
int CopyOut(char* output, int size, const char* text) {
    if (!output || size <= 0) return 0;
    int n = static_cast<int>(std::strlen(text));
    if (n > size - 1) n = size - 1;
    std::memcpy(output, text, static_cast<size_t>(n));
    output[n] = '\0';
    return n;
}

void Warn(UINT formatId, const char* a, const char* b, const char* c) {
    char caption[kCaptionChars];
    CopyCut(caption, LoadStr(20648), sizeof caption);
    char format[kWarningChars];
    CopyCut(format, LoadStr(formatId), sizeof format);
    char wide[kWsprintfChars];
    // A null third text selects the call with two arguments, so the format loaded for such a
    // warning must use only two.
    if (c)
        wsprintfA(wide, format, a, b, c);
    else
        wsprintfA(wide, format, a, b);
    char text[kWarningChars];
    CopyCut(text, wide, sizeof text);
    MessageBoxA(nullptr, text, caption, MB_TASKMODAL | MB_ICONWARNING);
}

void BuildIni(char* into, const char* name) {
    // The name is joined directly to the folder, so the folder must already end in a backslash;
    // ConfigLocate sees to that first.
    std::string path = std::string(g.folder) + name;
    CopyCut(into, path.c_str(), kPath);
    CharUpperA(into);
}

bool FileExists(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void EnsureLocated() {
    // A failed search is not remembered, so the next call searches again and can show the warning
    // again.
    if (!g.located) ConfigLocate(1);
}

int ReadInt(const char* section, const char* key, int fallback) {
    return static_cast<int>(GetPrivateProfileIntA(section, key, fallback, g.mainIni));
}

int Cached(CachedInt& slot, const char* section, const char* key, int fallback, bool flag) {
    EnsureLocated();
    // The first value read stays until ConfigReset, even if the file changes. With the flag set,
    // every nonzero value is kept as 1.
    if (!slot.read) {
        int v = ReadInt(section, key, fallback);
        slot.value = flag ? (v != 0) : v;
        slot.read = true;
    }
    return slot.value;
}

int Uncached(const char* section, const char* key, int fallback, bool flag) {
    EnsureLocated();
    // Read at each call, so a change to the file is seen at once.
    int v = ReadInt(section, key, fallback);
    return flag ? (v != 0) : v;
}

int ConfigGetDirKey(DirKey& slot, const char* key, char* output, int size) {
    EnsureLocated();
    // A length of 0 means the key was read and gave nothing, so it is not looked up again; only -1
    // leads to a read.
    if (slot.length < 0) {
        char value[kPath];
        int n = UtilGetProfilePath("Config", key, g.folder, value, kPath, g.mainIni);
        if (n > 0) {
            // The backslash is added only while it and the NUL both fit: at length 258 they take
            // places 258 and 259, the last of the 260; at 259 the path stays as it is.
            if (value[n - 1] != '\\' && n + 1 < kPath) {
                value[n++] = '\\';
                value[n] = '\0';
            }
            CharUpperA(value);
            CopyCut(slot.value, value, kPath);
            slot.length = static_cast<int>(std::strlen(slot.value));
        } else {
            slot.value[0] = '\0';
            slot.length = 0;
        }
    }
    return CopyOut(output, size, slot.value);
}

int UpperCopy(char* output, int size, const char* text) {
    int n = CopyOut(output, size, text);
    // CopyOut writes nothing to a null or empty buffer, so the same test guards the conversion.
    if (output && size > 0) CharUpperA(output);
    return n;
}

} // namespace

// Takes effect only if called before the folder is located. ConfigReset restores the default name,
// so a caller that resets must set the name again afterwards. A null name is stored as empty text.
int ConfigSetProduct(const char* name) {
    CopyCut(g.product, name ? name : "", sizeof g.product);
    return 1;
}

int ConfigSetVersion(const char* version) {
    CopyCut(g.version, version ? version : "", sizeof g.version);
    return 1;
}

int ConfigLocate(int warn) {
    // Once located, the paths are kept, and later changes to the registry have no effect until
    // ConfigReset.
    if (g.located) return 1;
    std::string key = std::string("SOFTWARE\\Zelta\\") + g.product + "\\" + g.version;
    CopyCut(g.keyPath, key.c_str(), kPath);

    g.folder[0] = '\0';
    HKEY hkey;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, g.keyPath, 0, KEY_READ, &hkey) == ERROR_SUCCESS) {
        // One byte less than the buffer is offered because registry text may come without its NUL;
        // the zeroed last byte then ends it.
        DWORD type = 0, bytes = kPath - 1;
        char value[kPath] = "";
        if (RegQueryValueExA(hkey, "ConfigDir", nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes) ==
                ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ)) {
            value[kPath - 1] = '\0';
            CopyCut(g.folder, value, kPath);
        }
        RegCloseKey(hkey);
    }
    // A missing key, a missing value, a value that is not text and an empty text all arrive here
    // with the folder still empty.
    if (g.folder[0] == '\0') {
        if (warn) Warn(20776, g.keyPath, "ConfigDir", nullptr);
        return 0;
    }
    UtilAddBackslash(g.folder);
    BuildIni(g.mainIni, "dizizare.ini");
    if (!FileExists(g.mainIni)) {
        if (warn) Warn(20775, g.mainIni, g.keyPath, "ConfigDir");
        // Cleared so that ConfigGetConfigDir does not hand out a folder that lacks the main ini
        // file.
        g.folder[0] = '\0';
        return 0;
    }
    // Set only after the main ini file is known to exist. The printer and font files are not
    // checked; only their paths are built.
    g.located = true;
    BuildIni(g.printerIni, "zeltaprn.ini");
    BuildIni(g.fontIni, "zeltafnt.ini");
    return 1;
}

int ConfigLoad() {
    return ConfigLocate(1);
}

int ConfigGetClippingForFills() {
    return Cached(g.clipping, "Config", "UseClippingForFills", 3, false);
}
int ConfigGetBigPalette() {
    return Cached(g.bigPalette, "Config", "BigPalette", 0, true);
}
int ConfigGetFontRasterizer() {
    return Cached(g.rasterizer, "Config", "FontRasterizer", 1, true);
}
int ConfigGetTTFOptimization() {
    return Cached(g.ttf, "Config", "TTFOptimization", 1, true);
}
int ConfigGetCPUForStretch() {
    return Uncached("Config", "CPUForBitmapDisplayStretch", 1, true);
}
int ConfigGetCPUForShrink() {
    return Uncached("Config", "CPUForBitmapDisplayShrink", 1, true);
}
int ConfigGetTempCleanup() {
    return Uncached("TempPaths", "Cleanup", 0, false);
}

int ConfigGet3DLook() {
    if (!g.look3d.read) {
        // Searches without a warning, unlike the other getters, and takes 1 when no configuration
        // is found.
        if (!g.located && !ConfigLocate(0)) {
            g.look3d.value = 1;
        } else {
            g.look3d.value = ReadInt("Debug", "3DLook", 1) != 0;
        }
        // A display with fewer than 16 colours turns the look off whatever the file says. The
        // result is cached in either case, so a later change of display mode is not noticed.
        if (WinGetDisplayColors() < 16) g.look3d.value = 0;
        g.look3d.read = true;
    }
    return g.look3d.value;
}

int ConfigGetMainIni(char* output, int size) {
    EnsureLocated();
    return UpperCopy(output, size, g.mainIni);
}
int ConfigGetPrinterIni(char* output, int size) {
    EnsureLocated();
    return UpperCopy(output, size, g.printerIni);
}
int ConfigGetFontIni(char* output, int size) {
    EnsureLocated();
    return UpperCopy(output, size, g.fontIni);
}
int ConfigGetConfigDir(char* output, int size) {
    EnsureLocated();
    return UpperCopy(output, size, g.folder);
}

int ConfigGetCustomDir(char* output, int size) {
    return ConfigGetDirKey(g.custom, "CustomDir", output, size);
}
int ConfigGetDataDir(char* output, int size) {
    return ConfigGetDirKey(g.data, "DataDir", output, size);
}
int ConfigGetPixfolioDir(char* output, int size) {
    return ConfigGetDirKey(g.pixfolio, "PixfolioDir", output, size);
}
int ConfigGetProgramsDir(char* output, int size) {
    return ConfigGetDirKey(g.programs, "ProgramsDir", output, size);
}
int ConfigGetFontsDir(char* output, int size) {
    return ConfigGetDirKey(g.fonts, "FontsDir", output, size);
}

int ConfigGetPSResidentFont(const char* key, char* output, int size) {
    EnsureLocated();
    return static_cast<int>(GetPrivateProfileStringA("PSResidentFonts", key, "", output, size, g.fontIni));
}

int ConfigSetTempCleanup(int value) {
    EnsureLocated();
    char text[16];
    wsprintfA(text, "%d", value);
    // Writes straight to the main ini file; ConfigGetTempCleanup does not cache, so it returns the
    // new value on its next call.
    return WritePrivateProfileStringA("TempPaths", "Cleanup", text, g.mainIni);
}

int ConfigGetTempPath(int n, char* output, int size) {
    EnsureLocated();
    char key[16];
    // The key is the number itself in decimal, so path 3 is stored under the key "3";
    // ConfigSetTempPath forms it in the same way.
    wsprintfA(key, "%i", n);
    return static_cast<int>(GetPrivateProfileStringA("TempPaths", key, "", output, size, g.mainIni));
}

int ConfigSetTempPath(int n, const char* text) {
    EnsureLocated();
    char key[16];
    wsprintfA(key, "%i", n);
    return WritePrivateProfileStringA("TempPaths", key, text, g.mainIni);
}

int ConfigGetUserPalette(char* output, int size, const char* iniFile) {
    EnsureLocated();
    char custom[kPath];
    // The default palette path uses the custom directory from the main configuration, while the
    // setting itself is read from the caller's ini file. That directory normally ends in a
    // backslash already, so the file name is simply appended.
    ConfigGetCustomDir(custom, kPath);
    std::string fallback = std::string(custom) + "quillex.cpl";
    int n = UtilGetProfilePath("Configuration", "UserPalette", fallback.c_str(), output, size, iniFile);
    if (n > 0) CharUpperA(output);
    return n;
}

int ConfigSetUserPalette(const char* path, const char* iniFile) {
    return UtilWriteProfilePath("Configuration", "UserPalette", path, iniFile);
}

int ConfigGetPaintArea(char* output, int size, const char* iniFile) {
    EnsureLocated();
    int n = static_cast<int>(
        GetPrivateProfileStringA("Configuration", "PaintArea", "pntarea.bmp", output, size, iniFile));
    // The default is converted too, so a missing entry yields PNTAREA.BMP without a directory.
    CharUpperA(output);
    return n;
}

int ConfigGetRollupPaintArea(char* output, int size, const char* iniFile) {
    EnsureLocated();
    int n = static_cast<int>(
        GetPrivateProfileStringA("Configuration", "RollupPaintArea", "pnt_roll.bmp", output, size, iniFile));
    CharUpperA(output);
    return n;
}

const DWORD* HelpLoadIdTable(HINSTANCE module, UINT tableId, HGLOBAL* resource) {
    // Numeric resource names are 16 bits wide, so the table number is cut to its low word. The
    // output handle is set only once loading has succeeded.
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(tableId & 0xFFFF), MAKEINTRESOURCEA(4096));
    if (!found) return nullptr;
    HGLOBAL loaded = LoadResource(module, found);
    if (!loaded) return nullptr;
    if (resource) *resource = loaded;
    return static_cast<const DWORD*>(LockResource(loaded));
}

int HelpOnHelpMessage(HINSTANCE module, const char* helpFile, WPARAM, const void* helpInfo, UINT tableId) {
    HGLOBAL resource = nullptr;
    const DWORD* table = HelpLoadIdTable(module, tableId, &resource);
    if (table) {
        const auto* info = static_cast<const HELPINFO*>(helpInfo);
        // For a help request from a control, the item handle is its window; WinHelp looks up that
        // control's identifier in the table to choose the topic.
        WinHelpA(static_cast<HWND>(info->hItemHandle), helpFile, HELP_WM_HELP,
                 reinterpret_cast<ULONG_PTR>(table));
        FreeResource(resource);
    }
    return 1;
}

int HelpOnContextMenu(HINSTANCE module, const char* helpFile, HWND window, LPARAM point, UINT tableId) {
    // The point is packed as signed 16-bit screen coordinates (-1, -1 from the keyboard).
    POINT at = {static_cast<SHORT>(LOWORD(point)), static_cast<SHORT>(HIWORD(point))};
    ScreenToClient(window, &at);
    RECT client;
    GetClientRect(window, &client);
    // A click outside the client area, such as on the title bar, returns 0, so the caller can tell
    // it was not handled here.
    if (!PtInRect(&client, at)) return 0;
    HGLOBAL resource = nullptr;
    const DWORD* table = HelpLoadIdTable(module, tableId, &resource);
    if (table) {
        WinHelpA(window, helpFile, HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(table));
        FreeResource(resource);
    }
    return 1;
}

int HelpShowContext(const char* helpFile, HWND window, DWORD contextId) {
    return WinHelpA(window, helpFile, HELP_CONTEXT, contextId);
}

int HelpGetFilePath(char* output, int size) {
    // The application's help file: the program's own path with the extension .HLP.
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string help(path, n);
    size_t dot = help.find_last_of('.');
    size_t slash = help.find_last_of("\\/");
    // A dot counts as the start of an extension only after the last slash: C:\APP.DIR\PROG keeps
    // its directory name and becomes C:\APP.DIR\PROG.HLP.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) help.erase(dot);
    help += ".HLP";
    return CopyOut(output, size, help.c_str());
}

void ConfigReset() {
    // Replaces the whole state, so paths and cached values are dropped and the product and version
    // return to their defaults.
    g = State{};
}
