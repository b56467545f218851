// The album host's session: the product configuration, the album file, the host window and its
// three messages, the editor's process.
#include "albumhost.h"

#include "bmpfile.h"
#include "bytestream.h"
#include "config.h"
#include "kvxplayer.h"
#include "loadstr.h"

#include "win32/kernel_save.h"

#include <cstdio>
#include <cstring>

namespace albumhost {

namespace {

Session* g_session = nullptr; // the session whose window answers the editor

// The product whose configuration the host and its editors share.
constexpr const char* kProduct = "Quillon";
constexpr const char* kVersion = "6.0";

// Reads pictures with the picture library as the editors do: its texts from the host's own
// resources, its configuration (the custom folder of the PostScript fill procedures, the font
// settings) under the product's key.
void UsePictureLibrary() {
    LibResourceModule = GetModuleHandleA(nullptr);
    ConfigSetProduct(kProduct);
    ConfigSetVersion(kVersion);
}

LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Session* s = g_session;
    switch (message) {
    case kViewerReady:
        if (s) s->journal.push_back("ready");
        return 0;
    case kUpdated: {
        if (!s) return 0;
        ++s->updates;
        std::string read = ReadPictureBack(s->albumFile);
        if (read.empty()) ++s->unreadUpdates;
        s->journal.push_back(read.empty() ? "updated: the picture does not read" : "updated: " + read);
        return read.empty() ? 0 : 1;
    }
    case kViewerClosed:
        if (s) s->journal.push_back("closed");
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

std::string BaseName(const std::string& path) {
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Each folder of the path in turn (the platform makes one level at a time).
void MakeFolders(const std::string& path) {
    for (size_t at = path.find_first_of("\\/", 3); at != std::string::npos;
         at = path.find_first_of("\\/", at + 1))
        CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    CreateDirectoryA(path.c_str(), nullptr);
}

// A file saved whole, as the suite saves files: a second host starting at the same time or a
// crash never leaves half a file, and no link planted in the folder is followed.
bool WriteAside(const std::string& path, const std::string& bytes) {
    return SaveWholeFile(path.c_str(), "alb", bytes.data(), static_cast<DWORD>(bytes.size()));
}

// The folder a configuration key names, or the configuration folder when it names none.
std::string ConfiguredFolder(const std::string& ini, const char* key, const std::string& config) {
    char value[MAX_PATH] = "";
    GetPrivateProfileStringA("Config", key, "", value, sizeof value, ini.c_str());
    std::string folder = value[0] ? std::string(value) : config;
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    return folder;
}

// The ink table of an installation: process black and a few spot inks.
const char kInks[] = "; Spot inks: number, red, green, blue, name\r\n"
                     "1 0 0 0 \"Black\"\r\n"
                     "2 255 0 0 \"Red\"\r\n"
                     "3 0 128 0 \"Green\"\r\n"
                     "4 0 0 255 \"Blue\"\r\n"
                     "5 255 255 0 \"Yellow\"\r\n";

// The custom palette of an installation, a palette file of named entries (0xDCCC): each a
// colour record (RGB model 5, custom kind 5, blue, green, red) and a counted name.
std::string CustomPalette() {
    const struct {
        uint8_t red, green, blue;
        const char* name;
    } colours[] = {{0, 0, 0, "Black"},       {255, 255, 255, "White"}, {255, 0, 0, "Red"},
                   {0, 255, 0, "Green"},     {0, 0, 255, "Blue"},      {0, 255, 255, "Cyan"},
                   {255, 0, 255, "Magenta"}, {255, 255, 0, "Yellow"}};
    std::string bytes;
    auto u16 = [&](unsigned v) {
        bytes += static_cast<char>(v & 0xFF);
        bytes += static_cast<char>((v >> 8) & 0xFF);
    };
    u16(0xDCCC);
    u16(sizeof colours / sizeof colours[0]);
    for (const auto& c : colours) {
        u16(5);
        u16(5);
        bytes.append(4, '\0');
        bytes += static_cast<char>(c.blue);
        bytes += static_cast<char>(c.green);
        bytes += static_cast<char>(c.red);
        bytes += '\0';
        bytes += static_cast<char>(std::strlen(c.name));
        bytes += c.name;
    }
    return bytes;
}

// What an installation of the host puts beside the configuration: the colour system's ink table
// in the data folder and the custom palette in the custom folder, each unless it is there.
bool InstallColourFiles(const std::string& ini, const std::string& config) {
    std::string inks = ConfiguredFolder(ini, "DataDir", config) + "\\INKS.TXT";
    std::string palette = ConfiguredFolder(ini, "CustomDir", config) + "\\QUILLEX.CPL";
    bool ok = true;
    if (GetFileAttributesA(inks.c_str()) == INVALID_FILE_ATTRIBUTES) ok = WriteAside(inks, kInks) && ok;
    if (GetFileAttributesA(palette.c_str()) == INVALID_FILE_ATTRIBUTES)
        ok = WriteAside(palette, CustomPalette()) && ok;
    return ok;
}

} // namespace

bool EnsureConfiguration(const Options& options) {
    HKEY key = nullptr;
    const std::string product = std::string("SOFTWARE\\Zelta\\") + kProduct + "\\" + kVersion;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, product.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    char folder[MAX_PATH] = "";
    DWORD type = 0, size = sizeof folder - 1;
    bool present = RegQueryValueExA(key, "ConfigDir", nullptr, &type, reinterpret_cast<BYTE*>(folder),
                                    &size) == ERROR_SUCCESS;
    std::string config = present ? std::string(folder) : options.configFolder + "\\config";
    if (!present && RegSetValueExA(key, "ConfigDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(config.c_str()),
                                   static_cast<DWORD>(config.size() + 1)) != ERROR_SUCCESS) {
        RegCloseKey(key);
        return false;
    }
    RegCloseKey(key);
    MakeFolders(config);
    MakeFolders(options.albumFolder);
    std::string ini = config + "\\dizizare.ini";
    if (GetFileAttributesA(ini.c_str()) == INVALID_FILE_ATTRIBUTES &&
        !(WritePrivateProfileStringA("Config", "PixfolioDir", options.albumFolder.c_str(), ini.c_str()) &&
          WritePrivateProfileStringA("Config", "ProgramsDir", options.configFolder.c_str(), ini.c_str())))
        return false;
    return InstallColourFiles(ini, config);
}

std::string FullPath(const std::string& name) {
    char full[4096];
    DWORD n = GetFullPathNameA(name.c_str(), sizeof full, full, nullptr);
    return n > 0 && n < sizeof full ? std::string(full) : name;
}

std::string KeepPicture(const Options& options) {
    MakeFolders(options.albumFolder);
    std::string target = options.albumFolder + "\\" + BaseName(options.picture);
    if (!CopyFileA(options.picture.c_str(), target.c_str(), FALSE)) return "";
    return target;
}

std::string HostCommandLine(HWND window, int updateAllowed, const std::string& path, const std::string& title,
                            int conversions) {
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%u %d %d ",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(window)), updateAllowed, conversions);
    return numbers + ("\"" + path + "\" \"" + title + "\"");
}

namespace {

// A growing memory file.
HMMIO MemoryFile() {
    MMIOINFO growing{};
    growing.fccIOProc = FOURCC_MEM;
    growing.cchBuffer = 4096;
    growing.adwInfo[0] = 65536;
    return mmioOpenA(nullptr, &growing, MMIO_CREATE | MMIO_READWRITE);
}

// One bitmap file converted into a new memory file, positioned at its start; null on failure.
HMMIO ConvertInto(HMMIO from, uint16_t fromKind, uint16_t toKind) {
    LONG size = mmioSeek(from, 0, SEEK_END);
    mmioSeek(from, 0, SEEK_SET);
    HMMIO to = MemoryFile();
    BitmapStream source{fromKind, from, size}, target{toKind, to, 0};
    if (to && BitmapFileConvert(&source, &target, kBitmapSourceHeader) == kBitmapConvertOk &&
        mmioSeek(to, 0, SEEK_SET) == 0)
        return to;
    if (to) mmioClose(to, 0);
    return nullptr;
}

// A raster image file read as the album reads it for its thumbnail: as a bitmap file (the two
// meet through the pixel map).
std::string ReadImageBack(const std::string& path) {
    std::string name = path;
    HMMIO file = mmioOpenA(name.data(), nullptr, MMIO_READ);
    if (!file) return "";
    LONG size = mmioSeek(file, 0, SEEK_END);
    HMMIO map = ConvertInto(file, kBitmapSignatureRi, kBitmapSignaturePm);
    HMMIO bitmap = map ? ConvertInto(map, kBitmapSignaturePm, kBitmapSignatureBm) : nullptr;
    std::string text;
    uint8_t head[54] = {};
    if (bitmap && mmioRead(bitmap, reinterpret_cast<HPSTR>(head), sizeof head) == sizeof head) {
        auto field = [&](int at, int bytes) {
            uint32_t v = 0;
            for (int i = bytes - 1; i >= 0; --i)
                v = (v << 8) | head[at + i];
            return static_cast<int32_t>(v);
        };
        char line[160];
        std::snprintf(line, sizeof line, "image %d x %d, %d bits, %ld bytes", field(18, 4), field(22, 4),
                      field(28, 2), static_cast<long>(size));
        text = line;
    }
    for (HMMIO h : {bitmap, map, file})
        if (h) mmioClose(h, 0);
    return text;
}

} // namespace

std::string ReadPictureBack(const std::string& path) {
    ByteStream stream{};
    if (!StreamOpen(path.c_str(), kStreamMmio, 1, &stream)) return "";
    std::string text;
    if (KvxPlayerHandle* player = KvxPlayerOpen(&stream)) {
        WorldRect b{};
        if (KvxPlayerGetBounds(player, &b) == 0) {
            LONG size = stream.seek(stream.handle, 2, 0);
            char line[160];
            std::snprintf(line, sizeof line, "bounds %d %d %d %d, %ld bytes", b.left, b.top, b.right,
                          b.bottom, static_cast<long>(size));
            text = line;
        }
        KvxPlayerDestroy(player);
    }
    StreamClose(&stream);
    // Not a KVX picture: a raster image file, perhaps.
    return text.empty() ? ReadImageBack(path) : text;
}

int Run(const Options& options, Session& session) {
    UsePictureLibrary();
    session.albumFile = KeepPicture(options);
    if (session.albumFile.empty()) {
        session.journal.push_back("cannot keep " + options.picture);
        return -1;
    }
    WNDCLASSA wc{};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "AlbumHostWindow";
    RegisterClassA(&wc);
    session.window = CreateWindowExA(0, wc.lpszClassName, "Album", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                     wc.hInstance, nullptr);
    if (!session.window) return -1;
    g_session = &session;

    std::string title = options.title.empty() ? session.albumFile : options.title;
    std::string line =
        HostCommandLine(session.window, options.updateAllowed, session.albumFile, title, options.conversions);
    std::string command = options.editor + " " + line;
    session.journal.push_back("start " + line);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        session.journal.push_back("cannot start " + options.editor);
        DestroyWindow(session.window);
        g_session = nullptr;
        return -1;
    }
    // The editor's messages are answered while it runs.
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        if (WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0) break;
    }
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    session.journal.push_back("editor ended " + std::to_string(code));
    DestroyWindow(session.window);
    session.window = nullptr;
    g_session = nullptr;
    return static_cast<int>(code);
}

} // namespace albumhost
