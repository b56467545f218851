// FSVAULT stand-in: files over the platform's kernel calls, read through a small buffer so that
// lines and characters can be found without reading the whole file.
#include "fsvault.h"

#include "win32/module_exports.h"
#include "win32/user.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

// Hands out a file's bytes from a 4096-byte block, of which those from at up to filled are still
// unread. FsOpen makes the object, and FsRead, FsReadLine and FsFindChar draw on it through Next,
// so they share one position and each goes on where the last stopped. FsClose ends the handle and
// the object together; a handle from FsOpenHandle has no such object and stays with its caller.
struct FsFile {
    HFILE handle = HFILE_ERROR;
    char buffer[4096];
    UINT filled = 0;
    UINT at = 0;
};

namespace {

// The next byte, or -1 at the end.
int Next(FsFile* file) {
    // Both are 0 in a new file, so the first call fills the block.
    if (file->at == file->filled) {
        UINT n = _lread(file->handle, file->buffer, sizeof file->buffer);
        if (n == static_cast<UINT>(HFILE_ERROR) || n == 0) return -1;
        file->filled = n;
        file->at = 0;
    }
    // Unsigned, so that a byte 0xFF comes out as 255 and not as the -1 of the end.
    return static_cast<unsigned char>(file->buffer[file->at++]);
}

} // namespace

extern "C" {

HFILE WINAPI FsOpenHandle(HWND, UINT flags, const char* path) {
    if (!path) return HFILE_ERROR;
    return _lopen(path, flags == kFsOpenFramesList ? OF_READWRITE : OF_READ);
}

FsFile* WINAPI FsOpen(HWND, const char* path, int, int, int write) {
    if (!path) return nullptr;
    HFILE handle = _lopen(path, write ? OF_READWRITE : OF_READ);
    if (handle == HFILE_ERROR) return nullptr;
    auto* file = new (std::nothrow) FsFile;
    if (!file) {
        _lclose(handle);
        return nullptr;
    }
    file->handle = handle;
    return file;
}

UINT WINAPI FsRead(FsFile* file, void* buffer, UINT count) {
    if (!file || !buffer) return 0;
    auto* out = static_cast<char*>(buffer);
    UINT done = 0;
    for (int b; done < count && (b = Next(file)) >= 0;)
        out[done++] = static_cast<char>(b);
    return done;
}

BOOL WINAPI FsReadLine(FsFile* file, char* buffer, UINT size) {
    if (!file || !buffer || size == 0) return FALSE;
    UINT n = 0;
    int b = Next(file);
    if (b < 0) return FALSE;
    // A long line is read to its end though only size - 1 characters are kept, so the next call
    // starts on the next line.
    for (; b >= 0 && b != '\n'; b = Next(file))
        if (b != '\r' && n + 1 < size) buffer[n++] = static_cast<char>(b);
    buffer[n] = 0;
    return TRUE;
}

void WINAPI FsClose(FsFile* file) {
    if (!file) return;
    _lclose(file->handle);
    delete file;
}

BOOL WINAPI FsFindChar(FsFile* file, int character) {
    if (!file) return FALSE;
    for (int b; (b = Next(file)) >= 0;) {
        if (b == (character & 0xFF)) {
            // Next has just stepped past this byte, so at is at least 1, even in a newly filled
            // block.
            --file->at; // the file stands at the character
            return TRUE;
        }
    }
    return FALSE;
}

int WINAPI FsMessage(HWND owner, HINSTANCE module, int, UINT stringId, const char* text) {
    char format[512] = "";
    LoadStringA(module, stringId, format, sizeof format);
    // One "%s" gives way to the text: "No %s" with "abc" gets 5 + 3 + 1 = 9 bytes and uses 7.
    std::string message(std::strlen(format) + (text ? std::strlen(text) : 0) + 1, '\0');
    std::snprintf(message.data(), message.size(), format, text ? text : "");
    message.resize(std::strlen(message.c_str()));
    return MessageBoxA(owner, message.c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
}

} // extern "C"

SUITE_EXPORTS_BEGIN
SUITE_EXPORT_ENTRY(FsOpenHandle, kFsOrdOpenHandle)
SUITE_EXPORT_ENTRY(FsRead, kFsOrdRead)
SUITE_EXPORT_ENTRY(FsReadLine, kFsOrdReadLine)
SUITE_EXPORT_ENTRY(FsClose, kFsOrdClose)
SUITE_EXPORT_ENTRY(FsOpen, kFsOrdOpen)
SUITE_EXPORT_ENTRY(FsFindChar, kFsOrdFindChar)
SUITE_EXPORT_ENTRY(FsMessage, kFsOrdMessage)
SUITE_EXPORTS_END
