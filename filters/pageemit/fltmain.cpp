// pageemit's entry points of the run: information, the run context, macro dispatch, the text of
// frame and anchor fields, and the export table.
#include "pageemit.h"
#include "fltmessages.h"
#include "frameline.h"
#include "hostlib.h"
#include "macrocall.h"

#include "win32/module_exports.h"
#include "win32/profile.h"
#include "win32/user.h"

#include <cstdio>
#include <cstring>

namespace pageemit {

HMODULE g_module = nullptr;
// The run that calls without a context argument work on. FltInitEx, FltProcessMacro and
// FltPostProcessData set it; FltCloseEx clears it if it is the run being closed.
Context* g_current = nullptr;
HWND g_owner = nullptr;
char g_chapter[MAX_PATH];
char g_publication[kPublicationSize];
int32_t g_textFilter = 52;
uint8_t g_append = 0;

// Hands out the pointer itself, so `text` must outlive the handler's return; the overload below
// copies a temporary string for that reason.
int32_t Result(const char** result, const char* text, size_t length) {
    *result = text;
    return static_cast<int32_t>(length);
}

// One buffer serves all callers: the next result given as a string overwrites this one, so the
// host must use or copy it first.
int32_t Result(const char** result, const std::string& text) {
    static std::string held;
    held = text;
    return Result(result, held.c_str(), held.size());
}

int32_t Nothing(const char** result) {
    static const char kEmpty[] = "";
    return Result(result, kEmpty, 0);
}

// The first paragraph of a run loses its two leading line ends, so "\r\n\r\nText" becomes "Text"
// and the output does not open with a blank line. Later paragraphs keep theirs, as the flag is
// cleared either way.
int32_t ParagraphResult(Context& c, std::string text, const char** result) {
    if (c.atStart && text.compare(0, 4, "\r\n\r\n") == 0) text.erase(0, 4);
    c.atStart = 0;
    return Result(result, text);
}

// Replaces the first "%s" by plain substitution, not by printf, so percent signs in `text` are
// harmless: "<%s>" with "50%" gives "<50%>". A template without the mark comes back unchanged.
std::string Fill(const char* templ, const char* text) {
    std::string out = templ;
    size_t at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, text);
    return out;
}

// Strings longer than 511 characters are cut, and a missing resource gives an empty string.
std::string Resource(UINT id) {
    char text[512];
    int n = LoadStringA(g_module, id, text, sizeof text);
    return n > 0 ? std::string(text, n) : std::string();
}

const FsVaultLibrary* FsVault() {
    return HostLibrary<FsVaultLibrary>(kFsVaultModule, FsVaultBind);
}

const RecFmtLibrary* RecFmt() {
    return HostLibrary<RecFmtLibrary>(kRecFmtModule, RecFmtBind);
}

const EmitCoreLibrary* EmitCore() {
    return HostLibrary<EmitCoreLibrary>(kEmitCoreModule, EmitCoreBind);
}

namespace {

void HeapRelease(void* p) {
    if (p) HeapFree(GetProcessHeap(), 0, p);
}

// Also takes a half-built context from FltInitEx, whose zeroed fields count as nothing to free.
// The context itself goes last because its fields are read until then.
void FreeContext(Context* c) {
    FreeTable(*c);
    FltFreeMessages(c->messages);
    StringBlockFree(c->templates);
    StringBlockFree(c->characters);
    HeapRelease(c->output);
    HeapRelease(c);
}

// Cuts to size - 1 characters and terminates the field; null is stored as an empty string.
void CopyCut(char* field, size_t size, const char* text) {
    std::snprintf(field, size, "%s", text ? text : "");
}

// The anchor mark of a position 0-3: the current run's templates, or the built-in marks before
// any run has started.
std::string AnchorMark(int32_t position) {
    static const char* const kBuiltIn[] = {"[-]", "[v]", "[^]", ""};
    // Keeps the two low bits, so any number gives a valid entry: 4 becomes 0 and -1 becomes 3. The
    // four mark templates must stay consecutive from kTplMarkInLine, in this order.
    position &= 3;
    if (g_current)
        return StringBlockAt(g_current->templates, static_cast<uint16_t>(kTplMarkInLine + position));
    return kBuiltIn[position];
}

// The import filter number of a format position in the text or the picture list.
int32_t ImportFilter(bool text, int32_t position) {
    // List positions run without gaps but filter numbers do not, so each range has its own base:
    // text position 37 gives 37 - 35 + 50 = 52, picture position 21 gives 31. Positions outside
    // the lists give 0.
    if (text) {
        if (position >= 0 && position <= 34) return position + 1;
        if (position >= 35 && position <= 41) return position - 35 + 50;
        return 0;
    }
    if (position >= 0 && position <= 20) return position + 1;
    if (position >= 21 && position <= 44) return position - 21 + 31;
    if (position >= 45 && position <= 65) return position - 45 + 71;
    if (position >= 66 && position <= 71) return position - 66 + 101;
    return 0;
}

} // namespace
} // namespace pageemit

using namespace pageemit;

extern "C" {

int FltGetInfo(char* longName, char* shortName, int32_t* kind, uint16_t* version) {
    int length = FilterNames(g_module, longName, shortName);
    if (kind) *kind = kFltKindTaggedText;
    if (version) *version = kFltInterfaceVersion;
    return length;
}

// Builds the whole context before touching the globals, so a failed start returns null and leaves
// an earlier run current. The zeroed allocation is what lets FreeContext clean up from any point.
FltContext FltInitEx(HWND owner, const char* publication, uint32_t append, const char* settingsPath) {
    auto* c = static_cast<Context*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(Context)));
    if (!c) return nullptr;
    c->translate = 1;
    c->atStart = 1;
    bool ok = StringBlockCreate(c->templates, kTemplateSlots) && StringBlockCreate(c->characters, 256);
    c->output = ok ? static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, kOutputSize)) : nullptr;
    ok = ok && c->output && StringBlockLoad(c->templates, g_module, kTemplateFirst, kTemplatesLoaded) &&
         StringBlockLoad(c->characters, g_module, kCharacterFirst, 256);
    if (!ok) {
        FreeContext(c);
        return nullptr;
    }
    c->owner = owner;
    c->anchorMark = kTplMarkInLine;
    // Zero from the allocation could be taken for a file handle, so "no file" is set explicitly.
    c->file = HFILE_ERROR;
    CopyCut(c->publication, sizeof c->publication, publication);
    CopyCut(g_publication, sizeof g_publication, publication);
    g_textFilter =
        settingsPath && *settingsPath
            ? static_cast<int32_t>(GetPrivateProfileIntA("dtp", "QJTextFilterID", 52, settingsPath))
            : 52;
    g_append = static_cast<uint8_t>(append & 0xFF);
    // Appending without a publication name means that text already precedes this run, so
    // ParagraphResult must keep the first paragraph's leading line ends.
    if (g_append && !c->publication[0]) c->atStart = 0;
    g_current = c;
    return reinterpret_cast<FltContext>(c);
}

void FltCloseEx(FltContext context) {
    Context* c = FromHandle(context);
    if (!c) return;
    // Cleared before the memory goes, or AnchorMark and FltSetChapter would reach a freed run.
    if (g_current == c) g_current = nullptr;
    CloseFramesList();
    FreeContext(c);
}

int32_t FltProcessMacro(FltContext context, int32_t index, const char* text, int32_t length,
                        const char** result) {
    // A null context gives 0 and an empty result. The run becomes current even when the index has
    // no handler.
    return ProcessMacro<kMacroTextSize>(FromHandle(context), g_current, kHandlers, index, text, length,
                                        result);
}

const char* FltGetMessages(FltContext context) {
    Context* c = FromHandle(context);
    if (!c) return "";
    // The list is rebuilt from the run's counters on each call, so asking twice does not repeat
    // the warnings. The pointer is good until the next call or FltCloseEx.
    FltFreeMessages(c->messages);
    if (c->droppedData)
        FltAddMessage(c->messages, FltCounted(c->droppedData, "control character of field data was",
                                              "control characters of field data were") +
                                       " dropped");
    if (c->droppedName)
        FltAddMessage(c->messages,
                      FltCounted(c->droppedName, "character that no tag, frame name or path can hold was",
                                 "characters that no tag, frame name or path can hold were") +
                          " dropped");
    return c->messages ? c->messages : "";
}

int FltPostProcessData(FltContext context) {
    Context* c = FromHandle(context);
    if (!c) return 0;
    g_current = c;
    return 1;
}

// Turns a field value into text that the host then reads for macros: an anchor mark for anchor
// fields, a CREATEFRAME macro for text and picture fields, and nothing for other kinds. The static
// string is overwritten by the next call.
const char* FltFileFmt(const char* value, FieldFormat* format) {
    static std::string text;
    text.clear();
    const RecFmtLibrary* fmt = RecFmt();
    if (!fmt || !format) return text.c_str();
    if (!value) value = "";
    int32_t kind = fmt->number(kPropKind, format);
    // The host reads the text for macros, so no name or path may hold their braces either.
    if (kind == kKindAnchor) {
        std::string name = NameWithout(std::string(value, strnlen(value, 16)), "<>{}");
        text = std::string(1, static_cast<char>(kOpenBracket)) + "$&" + name +
               AnchorMark(fmt->number(kPropPosition, format)) + static_cast<char>(kCloseBracket);
        return text.c_str();
    }
    if (kind < kKindText || kind > kKindPictureLink) return text.c_str();
    // The file's path as the picture fields build it, without an address's conversion.
    std::string path;
    // Mode 2 takes the value as the full path. Otherwise the folder goes in front, and mode 0 also
    // adds the extension: folder "C:\art", value "cat" and extension "tif" give "C:\art\cat.tif".
    int32_t mode = fmt->number(kPropPathMode, format);
    if (mode == 2) {
        path = value;
    } else {
        path = fmt->text(kPropFolder, format);
        if (!path.empty() && path.back() != '\\') path += '\\';
        path += value;
        if (mode == 0) path += std::string(".") + fmt->text(kPropExtension, format);
    }
    int32_t width = 0, height = 0, extent = 0;
    switch (fmt->character(kPropSizeMode, format)) {
    case 'C':
        width = fmt->number(kPropWidth, format);
        height = fmt->number(kPropHeight, format);
        break;
    case 'X':
        // The dialog offers only a width in this mode: the frame's width is the one entered.
        extent = 1;
        width = fmt->number(kPropWidth, format);
        height = fmt->number(kPropHeight, format);
        break;
    default:
        break;
    }
    FrameLine frame;
    frame.tag = NameWithout(fmt->text(kPropFrameTag, format), ",{}");
    frame.width = width;
    frame.height = height;
    frame.path = NameWithout(path, "{}");
    frame.kind = kind - kKindText;
    // For text and picture fields kPropPosition is a place in the import format list and
    // kPropAnchor selects the mark; for anchor fields kPropPosition selects the mark itself.
    frame.filter = ImportFilter(kind == kKindText, fmt->number(kPropPosition, format));
    frame.extent = extent;
    frame.mark = AnchorMark(fmt->number(kPropAnchor, format));
    text = "{CREATEFRAME:" + FrameMacroText(frame) + "}";
    return text.c_str();
}

// The window becomes the parent of Connect's wait dialog, so it has to be set before the first
// connection for that dialog to appear.
int FltSetWndEx(HWND window) {
    g_owner = window;
    return 1;
}

// Kept globally even when no run is open, and copied into the current run if there is one.
int FltSetChapter(const char* chapter) {
    CopyCut(g_chapter, sizeof g_chapter, chapter);
    if (g_current) CopyCut(g_current->chapter, sizeof g_current->chapter, chapter);
    return 1;
}

} // extern "C"

namespace {

// Keeps the module handle for every resource load; the automation link goes with the library.
BOOL WINAPI PageEmitMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_module = instance;
    if (reason == DLL_PROCESS_DETACH) FltShutdown();
    return TRUE;
}

} // namespace

// The rows come from the same list as the host's FltPageFunctions record, so an entry point added
// there reaches both sides.
SUITE_EXPORTS_BEGIN
FLT_PAGE_ENTRY_POINTS(FLT_PAGE_EXPORT)
SUITE_EXPORTS_END
SUITE_MODULE_ENTRY(PageEmitMain)
