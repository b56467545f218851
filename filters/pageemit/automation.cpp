// The link to the desktop-publishing application's automation server: one dispatch interface
// per process with the 55 method names resolved once, calls by name with their arguments in
// call order, and the exports that ask the application about its publications and chapters.
#include "pageemit.h"

#include "win32/ole.h"
#include "win32/user.h"

#include <cstring>
#include <strings.h>

namespace pageemit {
namespace {

constexpr const char* kProgId = "ZeltaPavonex.Automation.7";
constexpr UINT kWaitDialog = 102;

// A name's position here is the Method value that Call uses to index g_ids, so this table and the
// Method enumeration must change together and keep the same order.
const char* const kMethodNames[kMethodCount] = {"ColorDialog",
                                                "ConvertColorToRGB",
                                                "FileNew",
                                                "FileOpen",
                                                "CountWindows",
                                                "NextDocWindow",
                                                "PrevDocWindow",
                                                "FileSave",
                                                "FileClose",
                                                "FilePrintDefault",
                                                "FilePrint",
                                                "FileRemove",
                                                "FileExit",
                                                "PublicationName",
                                                "ParaTagCount",
                                                "ParaTagGetAt",
                                                "TypeText",
                                                "InsertParagraph",
                                                "FormatParaFont",
                                                "FormatSetParaTag",
                                                "TextStartOfArticle",
                                                "ChapterCount",
                                                "ChapterGetAt",
                                                "CurrentChapter",
                                                "TextFileCount",
                                                "TextFileGetAt",
                                                "CurrentTextFile",
                                                "SetVisible",
                                                "FileImportText",
                                                "FileImportPicture",
                                                "ViewGotoPage",
                                                "FrameFirst",
                                                "FrameNext",
                                                "FrameCount",
                                                "FrameSelectAll",
                                                "FrameTagCount",
                                                "FrameTagGetAt",
                                                "FrameTagAddNew",
                                                "FormatCreateFrame",
                                                "FormatSetFrameTag",
                                                "FormatGetFrameTag",
                                                "FormatAttachTextFile",
                                                "FormatAttachPicture",
                                                "CurrentPageNumber",
                                                "EditDelete",
                                                "PageDeletePages",
                                                "PictureFileCount",
                                                "PictureFileGetAt",
                                                "EditSelectAll",
                                                "FormatFrameAnchor",
                                                "FormatFrameGeneralGet",
                                                "EditInitFindText",
                                                "EditFindText",
                                                "PublicationModified",
                                                "ViewRedraw"};

// Null while there is no link. Connect sets it after every method name has been resolved, so a
// non-null pointer also means that g_ids is filled.
IDispatch* g_dispatch = nullptr;
DISPID g_ids[kMethodCount];

// The length -1 makes the first call count the terminator too, and pop_back takes it off again:
// "abc" gives n = 4 and a string of 3. A failed conversion gives an empty string.
std::u16string Wide(const char* text) {
    std::u16string out;
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 0) return out;
    out.resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_ACP, 0, text, -1, reinterpret_cast<LPWSTR>(out.data()), n);
    out.pop_back();
    return out;
}

// Returning TRUE for WM_INITDIALOG leaves the initial focus to the system. The dialog has no way
// to close itself; Connect destroys it.
INT_PTR CALLBACK WaitProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

// Clearing the pointer lets a later Connect start a new link, and makes a second Release do
// nothing.
void Release() {
    if (g_dispatch) g_dispatch->Release();
    g_dispatch = nullptr;
}

} // namespace

// With an explicit length the conversion writes no terminator, so the zero-filled buffer and its
// spare last byte supply it. A null or empty BSTR gives an empty string.
std::string Narrow(BSTR text, size_t limit) {
    if (!text) return {};
    char out[512] = "";
    WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(text), static_cast<int>(SysStringLen(text)), out,
                        sizeof out - 1, nullptr, nullptr);
    // The limit counts bytes of the converted text, not characters, and cannot go beyond 511.
    out[std::min(limit, sizeof out - 1)] = 0;
    return out;
}

Arg Arg::Long(long value) {
    Arg a;
    a.v.vt = VT_I4;
    a.v.lVal = static_cast<LONG>(value);
    return a;
}

Arg Arg::Bool(bool value) {
    Arg a;
    a.v.vt = VT_BOOL;
    a.v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return a;
}

// Allocates a BSTR that Call frees after Invoke, so a Text argument serves for one call and must
// not be reused. A null value is sent as an empty string.
Arg Arg::Text(const char* value) {
    Arg a;
    std::u16string wide = Wide(value ? value : "");
    a.v.vt = VT_BSTR;
    a.v.bstrVal =
        SysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()), static_cast<UINT>(wide.size()));
    return a;
}

// The server writes through this pointer during the call, so the variable must outlive it.
Arg Arg::LongRef(long* value) {
    Arg a;
    a.v.vt = VT_I4 | VT_BYREF;
    a.v.plVal = reinterpret_cast<LONG*>(value);
    return a;
}

// Call frees plain VT_BSTR arguments but not by-reference ones, so whatever string the server
// leaves in `value` is the caller's to free.
Arg Arg::TextRef(BSTR* value) {
    Arg a;
    a.v.vt = VT_BSTR | VT_BYREF;
    a.v.pbstrVal = value;
    return a;
}

// Returns at once when the link exists; otherwise it starts the server and resolves the method
// names behind a wait dialog, which is shown if FltSetWndEx has given an owner window. COM must
// already be initialised on the calling thread, as this function does not do it.
bool Connect() {
    if (g_dispatch) return true;
    HWND wait =
        g_owner ? CreateDialogParamA(g_module, MAKEINTRESOURCEA(kWaitDialog), g_owner, WaitProc, 0) : nullptr;
    bool ok = false;
    CLSID cls;
    std::u16string progId = Wide(kProgId);
    IDispatch* dispatch = nullptr;
    if (CLSIDFromProgID(reinterpret_cast<LPCOLESTR>(progId.c_str()), &cls) == S_OK &&
        CoCreateInstance(cls, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                         reinterpret_cast<void**>(&dispatch)) == S_OK) {
        ok = true;
        // One unresolved name fails the whole connection, so Call need not check single entries of
        // g_ids.
        for (int i = 0; i < kMethodCount && ok; ++i) {
            std::u16string name = Wide(kMethodNames[i]);
            LPOLESTR names[] = {reinterpret_cast<LPOLESTR>(name.data())};
            ok = dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &g_ids[i]) == S_OK;
        }
        // On success the reference passes to g_dispatch and is kept until Release; on failure it
        // is given back here and the next call tries again from the start.
        if (ok)
            g_dispatch = dispatch;
        else
            dispatch->Release();
    }
    if (wait) DestroyWindow(wait);
    return ok;
}

// Connects on demand, so the first call by any route may start the application. Arguments come in
// the order of the method's signature. A `result` must be initialised by the caller, who also
// clears it.
bool Call(Method method, std::vector<Arg> args, VARIANT* result) {
    if (!Connect()) return false;
    std::vector<VARIANTARG> reversed;
    // Invoke expects the last argument first: FileClose(value, false) is passed as {false, value}.
    // The copies are shallow, so their strings still belong to `args`.
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        reversed.push_back(it->v);
    DISPPARAMS params = {reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    VARIANT ignored;
    VariantInit(&ignored);
    EXCEPINFO error{};
    HRESULT hr = g_dispatch->Invoke(g_ids[method], IID_NULL, 0, DISPATCH_METHOD, &params,
                                    result ? result : &ignored, &error, nullptr);
    VariantClear(&ignored);
    // Freed through `args` alone; freeing them through `reversed` as well would release the same
    // strings twice.
    for (Arg& a : args)
        if (a.v.vt == VT_BSTR) SysFreeString(a.v.bstrVal);
    // The receiver of an EXCEPINFO owns its three strings. SysFreeString accepts null, so they
    // need no test after a call that succeeded.
    SysFreeString(error.bstrSource);
    SysFreeString(error.bstrDescription);
    SysFreeString(error.bstrHelpFile);
    return hr == S_OK;
}

// Converts the result in place, so a server that answers with a short or a boolean still gives a
// number. Failure of the call or of the conversion sets `value` to 0.
bool CallLong(Method method, std::vector<Arg> args, long& value) {
    VARIANT result;
    VariantInit(&result);
    bool ok = Call(method, std::move(args), &result) && VariantChangeType(&result, &result, 0, VT_I4) == S_OK;
    value = ok ? result.lVal : 0;
    VariantClear(&result);
    return ok;
}

// Unlike CallLong this converts nothing: a result that is not a string counts as failure and
// leaves `value` empty.
bool CallText(Method method, std::vector<Arg> args, std::string& value, size_t limit) {
    VARIANT result;
    VariantInit(&result);
    bool ok = Call(method, std::move(args), &result) && result.vt == VT_BSTR;
    value = ok ? Narrow(result.bstrVal, limit) : std::string();
    VariantClear(&result);
    return ok;
}

// Tests for nonzero rather than 1, because a VARIANT_TRUE converted to VT_I4 becomes -1.
bool CallFlag(Method method, std::vector<Arg> args, bool& value) {
    long n = 0;
    bool ok = CallLong(method, std::move(args), n);
    value = ok && n != 0;
    return ok;
}

// Appends to `names` without clearing it, and a failure midway leaves the tags read so far in
// place. The application counts tags from 1.
bool PublicationParagraphTags(std::vector<std::string>& names) {
    long count = 0;
    if (!CallLong(kParaTagCount, {}, count)) return false;
    for (long i = 1; i <= count; ++i) {
        std::string name;
        if (!CallText(kParaTagGetAt, {Arg::Long(i)}, name, kNameSize)) return false;
        names.push_back(name);
    }
    return true;
}

// The host counts from 0 and the application from 1: with a count of 3, indexes 0 to 2 ask for
// items 1 to 3. Index 3 leaves `name` empty and returns false, so a host can list names until it
// gets an empty one.
bool NameAt(Method countMethod, Method nameMethod, long index, std::string& name) {
    long count = 0;
    name.clear();
    return CallLong(countMethod, {}, count) && index >= 0 && index < count &&
           CallText(nameMethod, {Arg::Long(index + 1)}, name, kNameSize);
}

} // namespace pageemit

using namespace pageemit;

extern "C" {

// Answers 0 for failure, 1 when the publication is already open (or no name was given and the link
// works), and 3 when it had to be opened. Names are compared without regard to case.
int FltSetActivePubEx(const char* name) {
    if (!Connect()) return 0;
    std::string active;
    if (!name || !*name) return 1;
    if (CallText(kPublicationName, {}, active, kNameSize) && strcasecmp(active.c_str(), name) == 0) return 1;
    long windows = 0;
    CallLong(kCountWindows, {}, windows);
    // The active window was checked above, so 3 windows need 2 steps. Each step really switches
    // the window, which leaves a match active; an error ends the search and falls through to
    // FileOpen.
    for (long i = 1; i < windows; ++i) {
        if (!Call(kNextDocWindow, {}, nullptr) || !CallText(kPublicationName, {}, active, kNameSize)) break;
        if (strcasecmp(active.c_str(), name) == 0) return 1;
    }
    return Call(kFileOpen, {Arg::Text(name)}, nullptr) ? 3 : 0;
}

// The text lives in a static string, so the pointer is good until the next call of this function.
// Without a link the answer is an empty string.
const char* FltGetActivePubEx() {
    static std::string name;
    name.clear();
    if (Connect()) CallText(kPublicationName, {}, name, kNameSize);
    return name.c_str();
}

const char* FltGetChapterAtEx(int32_t index) {
    static std::string name;
    if (!Connect())
        name.clear();
    else
        NameAt(kChapterCount, kChapterGetAt, index, name);
    return name.c_str();
}

const char* FltGetTextFileAtEx(int32_t index) {
    static std::string name;
    if (!Connect())
        name.clear();
    else
        NameAt(kTextFileCount, kTextFileGetAt, index, name);
    return name.c_str();
}

// Looks the name up in the chapter list before going to its page, so an unknown chapter gives 0
// without moving the view. Any failed query on the way also gives 0.
int FltSetActiveChapterEx(const char* name, int32_t) {
    if (!name || !*name || !Connect()) return 0;
    long count = 0;
    if (!CallLong(kChapterCount, {}, count)) return 0;
    for (long i = 1; i <= count; ++i) {
        std::string chapter;
        if (!CallText(kChapterGetAt, {Arg::Long(i)}, chapter, kNameSize)) return 0;
        if (strcasecmp(chapter.c_str(), name) == 0)
            return Call(kViewGotoPage,
                        {Arg::Long(1), Arg::Text(name), Arg::Long(0), Arg::Long(4), Arg::Bool(false)},
                        nullptr)
                       ? 1
                       : 0;
    }
    return 0;
}

int FltIsPubModifiedEx() {
    if (!Connect()) return 0;
    bool modified = false;
    // A failed query counts as modified, so the host is not told that there is nothing to save
    // when the state is unknown.
    return !CallFlag(kPublicationModified, {}, modified) || modified ? 1 : 0;
}

// Answers 1 whatever the application replied. Going through Call, it connects first if there is no
// link yet.
int FltClosePubEx(int32_t value) {
    Call(kFileClose, {Arg::Long(value), Arg::Bool(false)}, nullptr);
    return 1;
}

// Also run by PageEmitMain when the library is unloaded, by which time the host may have called it
// already.
int FltShutdown() {
    Release();
    return 1;
}

// Stops at the first window whose title starts with the application's name.
BOOL RCXWndEnumProc(HWND window, LPARAM) {
    // Holds 30 characters, more than the 13 compared. FALSE ends the enumeration, which is how the
    // caller learns that a window was found.
    char title[31] = "";
    GetWindowTextA(window, title, sizeof title);
    return std::strlen(title) >= 13 && std::strncmp(title, "Zelta Pavonex", 13) == 0 ? FALSE : TRUE;
}

} // extern "C"
