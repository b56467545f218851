// The Flt* interface that the database-publishing host loads output filters through: the records
// that cross between host and filter, the entry points with their ordinals, and the answers of
// FltGetInfo. The host binds the entry points by name.
#pragma once

#include "recfmt.h"

#include "win32/kernel.h"
#include "win32/wintypes.h"

#include <cstdint>

// One output run, from FltInitEx to FltCloseEx; the host never looks inside.
typedef struct FltContextBlock* FltContext;

// FltCreateFrame's request: where the dialog's help messages go (pageemit opens its frame-tag
// palette over that window too), the field's format, and the module the dialog template is
// loaded from.
struct FltModuleRecord {
    HINSTANCE instance;
};
struct FltFrameRequest {
    HWND host;
    FieldFormat* format;
    const FltModuleRecord* module;
};

// FltGetInfo's buffers and answers.
constexpr size_t kFltLongNameSize = 32;  // 31 characters
constexpr size_t kFltShortNameSize = 16; // 15 characters
constexpr uint16_t kFltInterfaceVersion = 0x0301;
constexpr int32_t kFltKindHtml = 200;

// The keyword list is string resources kFltKeywordFirst upwards, ended by this one-character entry.
constexpr UINT kFltKeywordFirst = 128;
constexpr char kFltKeywordEnd[] = "\xA3";

// Field values cross as data (FltWriteData), never as markup: their control bytes are dropped and
// the characters the output format gives structure are written in its escaped form whatever
// state the layout's own text (FltWrite) left. What the run could not write as asked is told by
// FltGetMessages, one warning a line.
//
// webemit's entry points, each once: X(ordinal, name, result, parameters) for Flt<name>. The
// declarations, the export table and the host's record of bound functions are made from it.
#define FLT_WEB_ENTRY_POINTS(X)                                                                              \
    X(1, GetInfo, int, (char* longName, char* shortName, int32_t* kind, uint16_t* version))                  \
    X(2, TagPalInitEx, BOOL, (HWND listBox))                                                                 \
    X(3, ProcessMacro, int32_t,                                                                              \
      (FltContext context, int32_t index, const char* text, int32_t length, const char** result))            \
    X(4, InitEx, FltContext, (uint32_t handle, const char* path))                                            \
    X(5, CloseEx, void, (FltContext context))                                                                \
    X(6, PostProcessData, int, ())                                                                           \
    X(7, FileFmt, const char*, (const char* value, FieldFormat* format))                                     \
    X(8, ToDTPEx, int, (HWND owner, const char* browser, const char* path))                                  \
    X(9, Write, int, (HFILE file, const char* bytes, uint16_t count))                                        \
    X(10, CreateFrame, INT_PTR, (HWND owner, const char* fieldName, FltFrameRequest* request))               \
    X(11, ClickTint, char*, (HWND owner, const char* settingsPath, char* colour))                            \
    X(12, DrawTint, void, (HDC dc, const RECT* rect, const char* colour))                                    \
    X(13, GetTranslateState, int, ())                                                                        \
    X(14, WriteData, int, (HFILE file, const char* bytes, uint16_t count))                                   \
    X(15, GetMessages, const char*, (FltContext context))

// Export names by ordinal (index 0 unused).
#define FLT_NAME(ordinal, name, result, parameters) "Flt" #name,
inline constexpr const char* kFltWebExportNames[] = {nullptr, FLT_WEB_ENTRY_POINTS(FLT_NAME)};
#undef FLT_NAME

// Rows of a filter's export table (the SUITE_EXPORTS list of win32/module_exports.h).
#define FLT_EXPORT(ordinal, name, result, parameters) SUITE_EXPORT_ENTRY(Flt##name, ordinal)

// A host's record of webemit's entry points, bound by name.
struct FltWebFunctions {
#define FLT_MEMBER(ordinal, name, result, parameters) result(*name) parameters = nullptr;
    FLT_WEB_ENTRY_POINTS(FLT_MEMBER)
#undef FLT_MEMBER
};

// Binds every entry point by name; false when one is missing, so the module is not this filter.
inline bool FltBindWeb(HMODULE module, FltWebFunctions& functions) {
    bool complete = true;
#define FLT_BIND(ordinal, name, result, parameters)                                                          \
    functions.name = reinterpret_cast<decltype(functions.name)>(GetProcAddress(module, "Flt" #name));        \
    complete = complete && functions.name != nullptr;
    FLT_WEB_ENTRY_POINTS(FLT_BIND)
#undef FLT_BIND
    return complete;
}

// pageemit's entry points, each once: X(ordinal, name, result, parameters) with the full export
// name (one of them is a window-enumeration callback without the prefix).
constexpr int32_t kFltKindTaggedText = 506;
#define FLT_PAGE_ENTRY_POINTS(X)                                                                             \
    X(1, FltGetInfo, int, (char* longName, char* shortName, int32_t* kind, uint16_t* version))               \
    X(2, FltTagPalInitEx, BOOL, (HWND listBox, const char* source))                                          \
    X(3, FltProcessMacro, int32_t,                                                                           \
      (FltContext context, int32_t index, const char* text, int32_t length, const char** result))            \
    X(4, FltInitEx, FltContext,                                                                              \
      (HWND owner, const char* publication, uint32_t append, const char* settingsPath))                      \
    X(5, FltCloseEx, void, (FltContext context))                                                             \
    X(6, FltPostProcessData, int, (FltContext context))                                                      \
    X(7, FltFileFmt, const char*, (const char* value, FieldFormat* format))                                  \
    X(8, FltToDTPEx, int, (HWND ignored, const char* chapter, const char* path))                             \
    X(9, FltWrite, int, (HFILE file, const char* bytes, uint16_t count))                                     \
    X(10, FltPrintEx, int, (FltContext context, HFILE file, const char* path))                               \
    X(11, FltCreateFrame, INT_PTR, (HWND owner, const char* fieldName, FltFrameRequest* request))            \
    X(12, RCXWndEnumProc, BOOL, (HWND window, LPARAM ignored))                                               \
    X(13, FltGetChapterAtEx, const char*, (int32_t index))                                                   \
    X(14, FltGetTextFileAtEx, const char*, (int32_t index))                                                  \
    X(15, FltSetActivePubEx, int, (const char* publication))                                                 \
    X(16, FltSetActiveChapterEx, int, (const char* chapter, int32_t ignored))                                \
    X(17, FltShutdown, int, ())                                                                              \
    X(18, FltSetWndEx, int, (HWND window))                                                                   \
    X(19, FltClickTint, char*, (HWND owner, const char* ignored, char* colour))                              \
    X(20, FltDrawTint, void, (HDC dc, const RECT* rect, const char* colour))                                 \
    X(21, FltSetChapter, int, (const char* chapter))                                                         \
    X(22, FltGetActivePubEx, const char*, ())                                                                \
    X(23, FltCloseDocument, int, ())                                                                         \
    X(24, FltIsPubModifiedEx, int, ())                                                                       \
    X(25, FltClosePubEx, int, (int32_t value))                                                               \
    X(26, FltWriteData, int, (HFILE file, const char* bytes, uint16_t count))                                \
    X(27, FltGetMessages, const char*, (FltContext context))

// The export name of an ordinal; null for none.
inline const char* FltPageExportName(int ordinal) {
#define FLT_PAGE_NAME(number, name, result, parameters)                                                      \
    if (ordinal == number) return #name;
    FLT_PAGE_ENTRY_POINTS(FLT_PAGE_NAME)
#undef FLT_PAGE_NAME
    return nullptr;
}

#define FLT_PAGE_EXPORT(ordinal, name, result, parameters) SUITE_EXPORT_ENTRY(name, ordinal)

// A host's record of pageemit's entry points, bound by name.
struct FltPageFunctions {
#define FLT_MEMBER(ordinal, name, result, parameters) result(*name) parameters = nullptr;
    FLT_PAGE_ENTRY_POINTS(FLT_MEMBER)
#undef FLT_MEMBER
};

inline bool FltBindPage(HMODULE module, FltPageFunctions& functions) {
    bool complete = true;
#define FLT_BIND(ordinal, name, result, parameters)                                                          \
    functions.name = reinterpret_cast<decltype(functions.name)>(GetProcAddress(module, #name));              \
    complete = complete && functions.name != nullptr;
    FLT_PAGE_ENTRY_POINTS(FLT_BIND)
#undef FLT_BIND
    return complete;
}
