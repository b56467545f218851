// webemit's entry points of the run: information, tag palette, the run context, macro dispatch
// and the export table.
#include "webemit.h"
#include "fltmessages.h"
#include "hostlib.h"
#include "macrocall.h"

#include "win32/module_exports.h"
#include "win32/user.h"

#include <cstring>

namespace webemit {

// Implements the calls through which a host runs the filter: FltInitEx builds a context,
// FltProcessMacro passes each macro to the handler table, FltPostProcessData finishes the page and
// FltCloseEx releases everything. The newest context is also kept in g_current, because some calls
// take no context argument and work on that one. g_module is set when the library is attached and
// must be there before any resource is loaded, which FltInitEx already does. The helpers at the
// top hand result texts back to the caller.
HMODULE g_module = nullptr;
Context* g_current = nullptr;

// Passes on the pointer without copying, so the text must outlive the call.
int32_t Result(const char** result, const char* text, size_t length) {
    *result = text;
    return static_cast<int32_t>(length);
}

int32_t Result(const char** result, const std::string& text) {
    // Static, so the pointer given out stays valid after return, but only until the next string
    // result replaces it.
    static std::string held;
    held = text;
    return Result(result, held.c_str(), held.size());
}

bool InApplet(const Context& c) {
    return c.appletMode == kAppletViewer || c.appletMode == kAppletChart || c.appletMode == kAppletAnalyzer;
}

std::string Resource(UINT id) {
    char text[256];
    int n = LoadStringA(g_module, id, text, sizeof text);
    return n > 0 ? std::string(text, n) : std::string();
}

int32_t Nothing(const char** result) {
    static const char kEmpty[] = "";
    return Result(result, kEmpty, 0);
}

namespace {

char* HeapCopy(const char* text) {
    size_t n = std::strlen(text) + 1;
    char* p = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, n));
    if (p) std::memcpy(p, text, n);
    return p;
}

void HeapRelease(void* p) {
    if (p) HeapFree(GetProcessHeap(), 0, p);
}

// Also clears up after a failed FltInitEx, when some members are still null; the context itself
// goes last because the other pointers are read from it.
void FreeContext(Context* c) {
    FreeTable(*c);
    StringBlockFree(c->templates);
    StringBlockFree(c->characters);
    HeapRelease(c->closingTags);
    HeapRelease(c->output);
    HeapRelease(c->path);
    FltFreeMessages(c->messages);
    HeapRelease(c);
}

} // namespace
} // namespace webemit

using namespace webemit;

extern "C" {

int FltGetInfo(char* longName, char* shortName, int32_t* kind, uint16_t* version) {
    int length = FilterNames(g_module, longName, shortName);
    if (kind) *kind = kFltKindHtml;
    if (version) *version = kFltInterfaceVersion;
    return length;
}

BOOL FltTagPalInitEx(HWND listBox) {
    static const char* const kTags[] = {"P", "H1", "H2", "H3", "H4", "H5", "H6"};
    BOOL added = FALSE;
    // One tag added is enough for success; the list box reports errors as negative values.
    for (const char* tag : kTags)
        if (SendMessageA(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(tag)) >= 0) added = TRUE;
    return added;
}

FltContext FltInitEx(uint32_t handle, const char* path) {
    // Zeroed so that buffers not yet allocated are null, which HeapRelease skips if a later step
    // fails.
    auto* c = static_cast<Context*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(Context)));
    if (!c) return nullptr;
    c->translate = 1;
    bool ok = StringBlockCreate(c->templates, kTemplateSlots) && StringBlockCreate(c->characters, 256);
    c->output = ok ? static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, kOutputSize)) : nullptr;
    ok = ok && c->output && StringBlockLoad(c->templates, g_module, kTemplateFirst, kTemplatesLoaded) &&
         StringBlockLoad(c->characters, g_module, kCharacterFirst, 256);
    // A null path is allowed and stays null; only a failed copy counts as an error.
    if (ok && path) ok = (c->path = HeapCopy(path)) != nullptr;
    if (!ok) {
        FreeContext(c);
        return nullptr;
    }
    c->handle = handle;
    // The applet settings live outside the context, so those of an earlier run would otherwise
    // remain.
    ClearAppletSettings();
    // Set only after every step has succeeded, so a failed start leaves the previous context
    // current.
    g_current = c;
    return reinterpret_cast<FltContext>(c);
}

void FltCloseEx(FltContext context) {
    Context* c = FromHandle(context);
    if (!c) return;
    // Without this the calls that take no context would use freed memory; closing an older context
    // leaves the newer one current.
    if (g_current == c) g_current = nullptr;
    FreeContext(c);
}

int32_t FltProcessMacro(FltContext context, int32_t index, const char* text, int32_t length,
                        const char** result) {
    return ProcessMacro<kMacroTextSize>(FromHandle(context), g_current, kHandlers, index, text, length,
                                        result);
}

// The end of the run's text: the page is closed, whatever the layout left open.
int FltPostProcessData() {
    // Answers 1 when no context is open, and 0 only when FinishPage fails.
    return !g_current || FinishPage(*g_current) ? 1 : 0;
}

const char* FltGetMessages(FltContext context) {
    Context* c = FromHandle(context);
    return c && c->messages ? c->messages : "";
}

int FltGetTranslateState() {
    return g_current ? g_current->translate : 0;
}

} // extern "C"

namespace {

// Keeps the module handle for every resource load.
BOOL WINAPI WebEmitMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_module = instance;
    return TRUE;
}

} // namespace

SUITE_EXPORTS_BEGIN
FLT_WEB_ENTRY_POINTS(FLT_EXPORT)
SUITE_EXPORTS_END
SUITE_MODULE_ENTRY(WebEmitMain)
