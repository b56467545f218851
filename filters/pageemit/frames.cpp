// Frames and the import into the desktop-publishing application: CREATEFRAME notes each frame a
// run asks for in a frames list file and leaves an anchor marker in the text; after the import
// the frames are made at their markers. FltToDTPEx imports the run's text into the chosen
// chapter or a new publication, FltPrintEx imports and prints the chapter.
#include "pageemit.h"
#include "frameline.h"

#include "win32/user.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace pageemit {

char g_framesPath[MAX_PATH];
HFILE g_framesFile = HFILE_ERROR;
bool g_framesCreated = false;

namespace {

constexpr UINT kNoPublicationText = 16385;
constexpr UINT kNoPublicationCaption = 16386;
constexpr size_t kFrameTextSize = 128;
constexpr long kDefaultFrameSize = 254000;

// A ViewGotoPage in the run's chapter: 0 first page, 1 last page, 2 one page back.
bool GotoPage(long code) {
    return Call(kViewGotoPage,
                {Arg::Long(0), Arg::Text(g_chapter), Arg::Long(0), Arg::Long(code), Arg::Bool(false)},
                nullptr);
}

// The page number after a jump; -1 when a call failed.
long PageAfter(long code) {
    long page = 0;
    return GotoPage(code) && CallLong(kCurrentPageNumber, {}, page) ? page : -1;
}

// The text of frame `n` of the current page ("" when it cannot be read).
std::string FrameText(long n) {
    if (!Call(kFrameFirst, {Arg::Bool(false), Arg::Long(n), Arg::Bool(true), Arg::Bool(false)}, nullptr))
        return {};
    long places[10] = {};
    BSTR text = nullptr;
    std::vector<Arg> args;
    for (long& place : places)
        args.push_back(Arg::LongRef(&place));
    args.push_back(Arg::TextRef(&text));
    std::string out;
    if (Call(kFormatFrameGeneralGet, std::move(args), nullptr)) out = Narrow(text, kFrameTextSize);
    SysFreeString(text);
    return out;
}

// The frame texts of the current page.
std::vector<std::string> PageFrameTexts() {
    std::vector<std::string> texts;
    long count = 0;
    if (!CallLong(kFrameCount, {}, count)) return texts;
    for (long n = 1; n <= count; ++n)
        texts.push_back(FrameText(n));
    return texts;
}

// The highest number after "RCX_" among the frames of the chapter's last page with frames.
uint32_t HighestFrameNumber() {
    long first = PageAfter(0);
    long last = PageAfter(1);
    uint32_t highest = 0;
    if (first < 0 || last < first) return 0;
    for (long page = last; page >= first; --page) {
        std::vector<std::string> texts = PageFrameTexts();
        if (!texts.empty()) {
            for (const std::string& text : texts) {
                size_t at = text.find("RCX_");
                if (at != std::string::npos)
                    highest = std::max(
                        highest, static_cast<uint32_t>(std::strtoul(text.c_str() + at + 4, nullptr, 10)));
            }
            break;
        }
        if (page > first && !GotoPage(2)) break;
    }
    return highest;
}

// Whether a frame on the chapter's first page was made by a run.
bool HoldsGeneratedFrames() {
    if (!g_chapter[0] || !GotoPage(0)) return false;
    for (const std::string& text : PageFrameTexts())
        if (text.find("RCX_") != std::string::npos) return true;
    return false;
}

// Every frame of the chapter goes, and every page but the first.
void ClearChapter() {
    long first = PageAfter(0);
    long last = PageAfter(1);
    if (first < 0 || last < 0) return;
    for (long i = first; i <= last; ++i) {
        Call(kFrameSelectAll, {}, nullptr);
        Call(kEditDelete, {}, nullptr);
        GotoPage(2);
    }
    if (last > 1)
        Call(kPageDeletePages, {Arg::Long(first + 1), Arg::Long(last), Arg::Text(g_chapter)}, nullptr);
}

std::string Leaf(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasFrameTag(const std::string& tag) {
    long count = 0;
    if (!CallLong(kFrameTagCount, {}, count)) return false;
    for (long i = 1; i <= count; ++i) {
        std::string name;
        if (CallText(kFrameTagGetAt, {Arg::Long(i)}, name, kNameSize) &&
            strcasecmp(name.c_str(), tag.c_str()) == 0)
            return true;
    }
    return false;
}

// One line of the frames list: tag, width, height, path, kind, filter, text-extent flag, mark,
// frame name.
void CreateFrame(const char* line) {
    FrameLine f;
    if (!ReadFrameLine(line, f)) return;
    const std::string& name = f.name;
    std::string marker = "<$&" + name + ">";
    if (!Call(kEditInitFindText,
              {Arg::Text(marker.c_str()), Arg::Text(""), Arg::Bool(true), Arg::Bool(false), Arg::Bool(true),
               Arg::Bool(false), Arg::Bool(false), Arg::Bool(false), Arg::Bool(true)},
              nullptr))
        return;
    bool found = false;
    if (!CallFlag(kEditFindText, {}, found) || !found)
        if (!CallFlag(kEditFindText, {}, found) || !found) return;
    long width = f.width * 10;
    long height = f.height * 10;
    if (!Call(kFormatCreateFrame,
              {Arg::Long(0), Arg::Long(0), Arg::Long(width ? width : kDefaultFrameSize),
               Arg::Long(height ? height : kDefaultFrameSize), Arg::Long(0), Arg::Text(name.c_str())},
              nullptr))
        return;
    const std::string& tag = f.tag;
    if (!tag.empty()) {
        if (!HasFrameTag(tag)) Call(kFrameTagAddNew, {Arg::Text(tag.c_str()), Arg::Text("Default")}, nullptr);
        Call(kFormatSetFrameTag, {Arg::Text(tag.c_str())}, nullptr);
    }
    const std::string& mark = f.mark;
    long position = mark == "[-]" ? 1 : mark == "[v]" ? 3 : mark == "[^]" ? 2 : 9;
    Call(kFormatFrameAnchor, {Arg::Bool(true), Arg::Long(position), Arg::Long(3), Arg::Long(0)}, nullptr);
    Call(kViewRedraw, {}, nullptr);
    const std::string& path = f.path;
    if (path.empty()) return;
    int kind = f.kind;
    long filter = f.filter;
    if (kind == 0)
        Call(kFileImportText,
             {Arg::Text(path.c_str()), Arg::Long(filter), Arg::Long(1), Arg::Bool(false), Arg::Bool(true)},
             nullptr);
    else
        Call(kFileImportPicture,
             {Arg::Text(path.c_str()), Arg::Long(filter), Arg::Bool(true), Arg::Bool(kind == 2)}, nullptr);
    std::string attached = kind == 2 ? path : Leaf(path);
    Call(kind == 0 ? kFormatAttachTextFile : kFormatAttachPicture, {Arg::Text(attached.c_str())}, nullptr);
}

void ForgetFramesList() {
    if (g_framesFile != HFILE_ERROR) _lclose(g_framesFile);
    g_framesFile = HFILE_ERROR;
    if (g_framesPath[0]) DeleteFileA(g_framesPath);
    g_framesPath[0] = 0;
    g_framesCreated = false;
}

// The frames this run asked for, made at their markers; the list goes afterwards.
void CreateFrames() {
    GotoPage(0);
    std::string publication;
    CallText(kPublicationName, {}, publication, kNameSize);
    const FsVaultLibrary* fs = FsVault();
    FsFile* file = fs ? fs->open(g_owner, g_framesPath, 0, 0, 0) : nullptr;
    if (file) {
        char line[512];
        while (fs->readLine(file, line, sizeof line) && line[0]) {
            CreateFrame(line);
            std::string now;
            CallText(kPublicationName, {}, now, kNameSize);
            if (now != publication) break;
        }
        fs->close(file);
    }
    ForgetFramesList();
}

// Whether the text file is already one of the active chapter's.
bool IsChapterTextFile(const std::string& name) {
    long count = 0;
    if (!CallLong(kTextFileCount, {}, count)) return false;
    for (long i = 1; i <= count; ++i) {
        std::string file;
        if (CallText(kTextFileGetAt, {Arg::Long(i)}, file, kNameSize) &&
            strcasecmp(file.c_str(), name.c_str()) == 0)
            return true;
    }
    return false;
}

// The import of the run's text file; `given` tells whether a chapter or publication was named.
bool Import(const char* path, bool withChapter, bool given, bool& wasInChapter) {
    std::string name = Leaf(path);
    wasInChapter = IsChapterTextFile(name);
    Call(kSetVisible, {Arg::Bool(true), Arg::Bool(true)}, nullptr);
    if (!g_append && withChapter && HoldsGeneratedFrames()) ClearChapter();
    long mode = wasInChapter ? 1 : g_append && given ? 2 : 0;
    return Call(kFileImportText,
                {Arg::Text(path), Arg::Long(g_textFilter), Arg::Long(mode), Arg::Bool(false),
                 Arg::Bool(!wasInChapter)},
                nullptr);
}

} // namespace

void CloseFramesList() {
    if (g_framesFile != HFILE_ERROR) _lclose(g_framesFile);
    g_framesFile = HFILE_ERROR;
}

int32_t CreateFrameMacro(Context& c, const char* text, const char* templ, const char** result) {
    if (c.frameCounter == 0 && !g_framesPath[0]) {
        char folder[MAX_PATH];
        const FsVaultLibrary* fs = FsVault();
        if (!fs || !GetTempPathA(sizeof folder, folder) || !GetTempFileNameA(folder, "rcx", 0, g_framesPath))
            return Nothing(result);
        g_framesFile = fs->openHandle(c.owner, kFsOpenFramesList, g_framesPath);
        if (g_framesFile == HFILE_ERROR) {
            DeleteFileA(g_framesPath);
            g_framesPath[0] = 0;
            return Nothing(result);
        }
        g_framesCreated = true;
        if (g_append && Connect() && FltSetActivePubEx(c.publication) != 0)
            c.frameCounter = HighestFrameNumber();
    }
    if (g_framesFile == HFILE_ERROR) return Nothing(result);
    char name[32];
    std::snprintf(name, sizeof name, "RCX_%lu", static_cast<unsigned long>(c.frameCounter + 1));
    // One line a frame: a line end in the text would start another.
    std::string line = NameWithout(text, "") + "," + name + "\r\n";
    if (_lwrite(g_framesFile, line.data(), static_cast<UINT>(line.size())) != line.size())
        return Nothing(result);
    std::string marker = templ;
    size_t at = marker.find("RCX_%lu");
    if (at != std::string::npos) marker.replace(at, 7, name);
    ++c.frameCounter;
    return Result(result, marker);
}

} // namespace pageemit

using namespace pageemit;

extern "C" {

int FltToDTPEx(HWND, const char* chapter, const char* path) {
    if (!Connect()) return 0;
    bool withChapter = chapter && *chapter;
    if (!withChapter) {
        std::string text = Resource(kNoPublicationText), caption = Resource(kNoPublicationCaption);
        if (MessageBoxA(g_owner, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) == IDNO) {
            if (g_framesCreated) ForgetFramesList();
            return 1;
        }
        if (!Call(kFileNew, {}, nullptr)) return 0;
    }
    Call(kSetVisible, {Arg::Bool(true), Arg::Bool(true)}, nullptr);
    if (withChapter) FltSetActiveChapterEx(chapter, 0);
    if (!path || !*path) return 0;
    if (!withChapter) Call(kFrameFirst, {Arg::Bool(true)}, nullptr);
    bool wasInChapter = false;
    if (!Import(path, withChapter, withChapter || g_publication[0], wasInChapter)) return 0;
    if (!wasInChapter) {
        std::string name = Leaf(path);
        if (name == path) return 0;
        Call(kFormatAttachTextFile, {Arg::Text(name.c_str())}, nullptr);
    }
    if (g_framesCreated) CreateFrames();
    return 1;
}

int FltPrintEx(FltContext context, HFILE file, const char* path) {
    Context* c = FromHandle(context);
    if (!c || !c->publication[0]) return 0;
    _lclose(file);
    if (!path || !*path) return 0;
    // The host wrote the run into the file whose last character is "~".
    std::string written = path;
    written.back() = '~';
    // In one step, so that a crash between the two never leaves neither file at the path.
    if (!MoveFileExA(written.c_str(), path, MOVEFILE_REPLACE_EXISTING)) DeleteFileA(path);
    if (!Connect()) return 0;
    bool wasInChapter = false;
    if (!Import(path, g_chapter[0] != 0, true, wasInChapter)) return 0;
    if (g_framesCreated) {
        CloseFramesList();
        CreateFrames();
    }
    long count = 0, number = 0;
    CallLong(kChapterCount, {}, count);
    for (long i = 1; i <= count && !number; ++i) {
        std::string name;
        if (CallText(kChapterGetAt, {Arg::Long(i)}, name, kNameSize) && name == g_chapter) number = i;
    }
    if (!Call(kFilePrint, {Arg::Long(2), Arg::Long(number), Arg::Long(number)}, nullptr)) return 0;
    c->atStart = 1;
    return 1;
}

int FltCloseDocument() {
    if (g_framesCreated) ForgetFramesList();
    return 1;
}

} // extern "C"

// --- colours ---------------------------------------------------------------------------------

namespace pageemit {
namespace {

bool g_colourDialogBusy = false;

COLORREF RgbOf(const char* text) {
    const COLORREF white = RGB(255, 255, 255);
    if (!text || !*text) return white;
    long v[7];
    ParseColour(text, v);
    if (std::strchr(text, ',') && v[0] != 5) {
        // Another model: the application converts it, unless its colour dialog is open.
        if (g_colourDialogBusy || !Connect()) return white;
        long rgb = 0;
        if (!CallLong(kConvertColorToRGB,
                      {Arg::LongRef(&v[0]), Arg::LongRef(&v[3]), Arg::LongRef(&v[4]), Arg::LongRef(&v[5]),
                       Arg::LongRef(&v[6])},
                      rgb))
            return white;
        return static_cast<COLORREF>(rgb);
    }
    return RGB(v[3] & 0xFF, v[4] & 0xFF, v[5] & 0xFF);
}

} // namespace
} // namespace pageemit

extern "C" {

char* FltClickTint(HWND owner, const char*, char* colour) {
    if (!Connect()) return colour;
    long v[7];
    ParseColour(colour, v);
    g_colourDialogBusy = true;
    bool picked = false;
    bool ok = CallFlag(kColorDialog,
                       {Arg::Long(static_cast<long>(reinterpret_cast<uintptr_t>(owner))), Arg::LongRef(&v[0]),
                        Arg::LongRef(&v[3]), Arg::LongRef(&v[4]), Arg::LongRef(&v[5]), Arg::LongRef(&v[6])},
                       picked);
    g_colourDialogBusy = false;
    if (!ok || !picked) return colour;
    std::string text = ColourNotation(v);
    auto* made = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, text.size() + 1));
    if (!made) return colour;
    std::memcpy(made, text.c_str(), text.size() + 1);
    if (colour) HeapFree(GetProcessHeap(), 0, colour);
    return made;
}

void FltDrawTint(HDC dc, const RECT* rect, const char* colour) {
    if (!dc || !rect) return;
    HBRUSH brush = CreateSolidBrush(RgbOf(colour));
    FillRect(dc, rect, brush);
    DeleteObject(brush);
}

} // extern "C"
