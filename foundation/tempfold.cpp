// Temporary-file service: the folder table (system, configured and Windows folders, each
// tested by writing a file), file numbers and their claim, and the removal of files that an
// earlier run left behind.
//
// A file number is live while some process holds a named semaphore of that number (created
// before the file, closed after it is gone; the kernel drops it with a killed process). Files
// are created exclusively, so two processes whose join numbers meet never share a file, and the
// clean-up deletes only numbers that nobody holds.
#include "tempfile-private.h"

#include "config.h"
#include "utils.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tempfile {
namespace {

Service& g = State();

bool SamePath(const char* a, const char* b) {
    return lstrcmpiA(a, b) == 0;
}

void AddFolder(const char* folderPath) {
    Folder record;
    UtilMakePath(record.path, folderPath, kPatternName);
    record.digits = static_cast<int>(std::strlen(record.path)) - 8;
    if (record.digits < 0) record.path[0] = '\0';
    g.folders.push_back(record);
}

void AddSystem() {
    char path[MAX_PATH];
    DWORD n = GetTempPathA(sizeof path, path);
    if (n == 0 || n >= sizeof path) return;
    AddFolder(path);
}

void AddConfigured() {
    for (int key = 0;; ++key) {
        char path[MAX_PATH] = "";
        if (ConfigGetTempPath(key, path, sizeof path) <= 0 || !path[0]) return;
        size_t earlier = g.folders.size();
        AddFolder(path);
        Folder& added = g.folders.back();
        for (size_t i = 0; i < earlier; ++i)
            if (SamePath(g.folders[i].path, added.path)) added.path[0] = '\0';
    }
}

// The Windows folder keeps the last place: an earlier record of the same folder is emptied.
void AddWindows() {
    char path[MAX_PATH];
    UINT n = GetWindowsDirectoryA(path, sizeof path);
    if (n == 0 || n >= sizeof path) return;
    AddFolder(path);
    const Folder& added = g.folders.back();
    for (size_t i = 0; i + 1 < g.folders.size(); ++i)
        if (SamePath(g.folders[i].path, added.path)) g.folders[i].path[0] = '\0';
}

// Creates the pattern file, writes 'A', reads it back, closes and deletes it.
bool TestWrite(const Folder& folder) {
    if (!folder.path[0]) return false;
    char path[MAX_PATH];
    std::strcpy(path, folder.path);
    HMMIO h = mmioOpenA(path, nullptr, MMIO_CREATE | MMIO_READWRITE);
    if (!h) return false;
    char byte = 'A', back = 0;
    bool same = mmioWrite(h, &byte, 1) == 1 && mmioSeek(h, 0, SEEK_SET) == 0 && mmioRead(h, &back, 1) == 1 &&
                back == 'A';
    bool closed = mmioClose(h, 0) == 0;
    bool deleted = MmioDeleteFile(path) != 0;
    return same && closed && deleted;
}

std::string HolderName(unsigned number) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%04x", kHolderPrefix, number & 0xFFFFu);
    return name;
}

void Digits(unsigned number, char out[kPatternDigits]) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", number & 0xFFFFu);
    std::memcpy(out, text, kPatternDigits);
}

// "0000" is the pattern itself (the folder test's file); numbers run 1..0xFFFF and wrap.
unsigned NextNumber(unsigned number) {
    number = (number + 1) & 0xFFFFu;
    return number == 0 ? 1 : number;
}

// A new handle on the number's semaphore; null with `taken` set when another holder exists.
HANDLE TakeHolder(unsigned number, bool& taken) {
    taken = false;
    HANDLE h = CreateSemaphoreA(nullptr, 0, 1, HolderName(number).c_str());
    if (h && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(h);
        taken = true;
        return nullptr;
    }
    return h;
}

bool HexDigits(const char* text) {
    for (int i = 0; i < kPatternDigits; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

int RemoveStaleIn(int folder) {
    const Folder& record = g.folders[static_cast<size_t>(folder)];
    if (!record.path[0]) return 0;
    std::string pattern = FolderFile(folder, "????");
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return 0;
    std::vector<std::string> names;
    const DWORD notReadWrite =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    do {
        if (found.dwFileAttributes & notReadWrite) continue;
        if (std::strlen(found.cFileName) != std::strlen(kPatternName)) continue;
        if (!HexDigits(found.cFileName + 4)) continue;
        names.emplace_back(found.cFileName);
    } while (FindNextFileA(find, &found));
    FindClose(find);

    int deleted = 0;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        char digits[kPatternDigits + 1] = {};
        std::memcpy(digits, it->c_str() + 4, kPatternDigits);
        unsigned number = static_cast<unsigned>(std::strtoul(digits, nullptr, 16));
        bool taken = false;
        HANDLE holder = TakeHolder(number, taken);
        if (taken) continue; // a live process's file
        if (MmioDeleteFile(FolderFile(folder, digits).c_str())) ++deleted;
        if (holder) CloseHandle(holder);
    }
    return deleted;
}

} // namespace

std::string FolderFile(int folder, const char* digits) {
    if (folder < 0 || static_cast<size_t>(folder) >= g.folders.size()) return std::string();
    const Folder& record = g.folders[static_cast<size_t>(folder)];
    std::string path = record.path;
    if (record.digits < 0 || path.size() < static_cast<size_t>(record.digits + kPatternDigits)) return path;
    path.replace(static_cast<size_t>(record.digits), kPatternDigits, digits, kPatternDigits);
    return path;
}

std::string FolderPart(int folder) {
    if (folder < 0 || static_cast<size_t>(folder) >= g.folders.size()) return std::string();
    char part[MAX_PATH];
    UtilSplitPath(g.folders[static_cast<size_t>(folder)].path, part, nullptr);
    return part;
}

void FolderBuildTable() {
    g.folders.clear();
    AddSystem();
    AddConfigured();
    AddWindows();
}

void FolderValidate() {
    size_t former = g.folders.size();
    std::vector<Folder> kept;
    for (Folder& record : g.folders) {
        if (record.digits >= 0 && record.path[0])
            std::memcpy(record.path + record.digits, "0000", kPatternDigits); // the pattern again
        if (TestWrite(record)) kept.push_back(record);
    }
    if (kept.size() == former) return;
    g.folders.swap(kept);
    for (size_t n = 0; n < g.folders.size(); ++n)
        ConfigSetTempPath(static_cast<int>(n), FolderPart(static_cast<int>(n)).c_str());
    for (size_t n = g.folders.size(); n < former; ++n)
        ConfigSetTempPath(static_cast<int>(n), nullptr);
}

int RemoveStale() {
    int deleted = 0;
    for (size_t folder = 0; folder < g.folders.size(); ++folder)
        deleted += RemoveStaleIn(static_cast<int>(folder));
    return deleted;
}

unsigned FirstFileNumber(LONG join, TempStreamId id) {
    char text[32];
    std::snprintf(
        text, sizeof text, "%04llx",
        static_cast<unsigned long long>((static_cast<uint64_t>(static_cast<ULONG>(join)) << 12) | id));
    text[kPatternDigits] = '\0';
    unsigned number = static_cast<unsigned>(std::strtoul(text, nullptr, 16));
    return number == 0 ? 1 : number;
}

bool ClaimFileNumber(Storage& storage, int folder, unsigned& number) {
    for (unsigned attempt = 0; attempt < 0xFFFFu; ++attempt) {
        if (!storage.holder) {
            bool taken = false;
            storage.holder = TakeHolder(number, taken);
            if (taken) {
                number = NextNumber(number);
                continue;
            }
        }
        char digits[kPatternDigits];
        Digits(number, digits);
        std::string path = FolderFile(folder, digits);
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            std::memcpy(storage.digits, digits, kPatternDigits);
            return true;
        }
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return false; // the folder takes no file
        // A file of that number is there (another program's, or left behind): the next number.
        ReleaseHolder(storage);
        number = NextNumber(number);
    }
    return false;
}

void ReleaseHolder(Storage& storage) {
    if (storage.holder) CloseHandle(storage.holder);
    storage.holder = nullptr;
}

} // namespace tempfile

int TempRemoveStale() {
    tempfile::Guard lock;
    return tempfile::RemoveStale();
}
