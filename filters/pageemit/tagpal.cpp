// FltTagPalInitEx: the paragraph tag names of a chapter (through the style sheet it names), of a
// style sheet, or of an open publication, into the host's tag palette. Chapter and style-sheet
// files are flat binary files or compound files with one stream each; damaged ones are refused
// with the application's messages.
#include "pageemit.h"
#include "stylefile.h"

#include "win32/ole.h"
#include "win32/ole_storage.h"
#include "win32/user.h"

#include <cstring>

namespace pageemit {

// Fills a list box with paragraph tag names and remembers where they came from. A source with no
// chapter or style-sheet extension is opened as a publication and its tags are added directly. For
// other sources the file's format decides between the compound and the flat reader; each first
// resolves a chapter to the style sheet it names, then parses that sheet into a vector before
// adding anything to the list. The two globals outlive the call and describe the last source until
// another non-empty one is given.
char g_tagSource[MAX_PATH];
// Set before the names are read, so it can be true after a call that returned 0.
bool g_tagsFromPublication = false;

namespace {

constexpr UINT kNotAStyleSheet = 13;
constexpr UINT kNotAChapter = 71;

// One UTF-16 unit per char, with no code-page conversion; the stream names passed here are plain
// ASCII.
std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

bool IsFilePath(const char* source) {
    // Matched anywhere in the string, in all-lower or all-upper case only; anything else is taken
    // for a publication.
    for (const char* extension : {".chp", ".CHP", ".sty", ".STY"})
        if (std::strstr(source, extension)) return true;
    return false;
}

int Message(UINT id, const std::string& path) {
    const FsVaultLibrary* fs = FsVault();
    return fs ? fs->message(g_owner, g_module, 0, id, path.c_str()) : 0;
}

// Names in the OEM code page as the flat files keep them, added in the ANSI code page.
int AddNames(HWND list, const std::vector<std::string>& names, bool oem) {
    int added = 0;
    for (const std::string& name : names) {
        char text[64];
        // Names longer than 63 characters are cut to fit.
        std::snprintf(text, sizeof text, "%s", name.c_str());
        // Converted in place; the length leaves out the terminator, so the text stays terminated.
        if (oem) OemToCharBuffA(text, text, static_cast<DWORD>(std::strlen(text)));
        // LB_ADDSTRING answers with a negative value on failure, so only names really added count.
        if (SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)) >= 0) ++added;
    }
    return added;
}

// The rest of a file through fsvault.
std::vector<uint8_t> ReadRest(const FsVaultLibrary& fs, FsFile* file) {
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    for (UINT n; (n = fs.read(file, buffer, sizeof buffer)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    return bytes;
}

int FlatFile(HWND list, const char* source) {
    const FsVaultLibrary* fs = FsVault();
    if (!fs) return 0;
    FsFile* file = fs->open(g_owner, source, 0, 0, 0);
    if (!file) return 0;
    char mark[2] = {};
    UINT got = fs->read(file, mark, 2);
    std::string sheet = source;
    // "#D" marks a chapter; without it the file itself is read as the style sheet.
    if (got == 2 && mark[0] == '#' && mark[1] == 'D') {
        uint8_t text[kFlatChapterText] = {};
        UINT n = fs->read(file, text, sizeof text);
        fs->close(file);
        if (!StyleSheetPathOf(text, n, sheet)) return Message(kNotAChapter, source);
        file = fs->open(g_owner, sheet.c_str(), 0, 0, 0);
        if (!file) return 0;
        // Skips the sheet's first two bytes, so that ReadRest starts at the same offset as for a
        // sheet opened directly.
        fs->read(file, mark, 2);
        g_tagsFromPublication = true;
    }
    std::vector<uint8_t> bytes = ReadRest(*fs, file);
    fs->close(file);
    std::vector<std::string> names;
    // A sheet without names is refused like a damaged one, and the message names the sheet, not
    // the chapter.
    if (!ReadFlatStyleSheet(bytes.data(), bytes.size(), names) || names.empty())
        return Message(kNotAStyleSheet, sheet);
    return AddNames(list, names, true) > 0 ? 1 : 0;
}

// One stream of a compound file, whole; false when the file or the stream cannot be opened.
bool ReadStream(const std::string& path, const char* name, std::vector<uint8_t>& bytes) {
    IStorage* storage = nullptr;
    std::u16string file = Wide(path);
    if (StgOpenStorage(reinterpret_cast<const OLECHAR*>(file.c_str()), nullptr,
                       STGM_READ | STGM_TRANSACTED | STGM_SHARE_DENY_NONE, nullptr, 0, &storage) != S_OK)
        return false;
    IStream* stream = nullptr;
    std::u16string streamName = Wide(name);
    // OLE requires streams inside a storage to be opened with exclusive sharing, whatever mode the
    // storage has.
    HRESULT hr = storage->OpenStream(reinterpret_cast<const OLECHAR*>(streamName.c_str()), nullptr,
                                     STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
    if (hr == S_OK) {
        uint8_t buffer[4096];
        ULONG got = 0;
        while (stream->Read(buffer, sizeof buffer, &got) == S_OK && got)
            bytes.insert(bytes.end(), buffer, buffer + got);
        stream->Release();
    }
    storage->Release();
    return hr == S_OK;
}

int StructuredFile(HWND list, const char* source) {
    std::string sheet = source;
    if (std::strstr(source, ".chp") || std::strstr(source, ".CHP")) {
        std::vector<uint8_t> info;
        if (!ReadStream(source, "RNQChapterInfo", info) || info.size() < kChapterInfoSize) return 0;
        if (!StyleSheetPathOf(info.data(), kChapterInfoSize, sheet)) return Message(kNotAChapter, source);
        // From here on the remembered source is the style sheet instead of the chapter.
        std::snprintf(g_tagSource, sizeof g_tagSource, "%s", sheet.c_str());
    }
    std::vector<uint8_t> bytes;
    if (!ReadStream(sheet, "RNQStyleSheet", bytes)) return 0;
    std::vector<std::string> names;
    if (!ReadStructuredStyleSheet(bytes.data(), bytes.size(), names)) return 0;
    AddNames(list, names, false);
    return 1;
}

bool IsCompoundFile(const char* path) {
    std::u16string file = Wide(path);
    // S_FALSE means "not a storage" yet passes SUCCEEDED, hence the comparison with S_OK.
    return StgIsStorageFile(reinterpret_cast<const OLECHAR*>(file.c_str())) == S_OK;
}

} // namespace
} // namespace pageemit

using namespace pageemit;

extern "C" BOOL FltTagPalInitEx(HWND listBox, const char* source) {
    // Returns before either global is touched, so the previous source stays remembered.
    if (!source || !*source) return 0;
    g_tagsFromPublication = false;
    std::snprintf(g_tagSource, sizeof g_tagSource, "%s", source);
    if (!IsFilePath(source)) {
        if (FltSetActivePubEx(source) == 0) return 0;
        g_tagsFromPublication = true;
        std::vector<std::string> names;
        if (!PublicationParagraphTags(names)) return 0;
        for (const std::string& name : names)
            if (!name.empty()) SendMessageA(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        return names.empty() ? 0 : 1;
    }
    return IsCompoundFile(source) ? StructuredFile(listBox, source) : FlatFile(listBox, source);
}
