// pageemit's run context and the pieces its modules share: the tagged-text writer, the macro
// handlers, tables and frames.
#pragma once

#include "emitcore.h"
#include "filter.h"
#include "fsvault.h"
#include "win32/ole.h"
#include "strblock.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#define FLT_DECLARE(ordinal, name, result, parameters) result name parameters;
FLT_PAGE_ENTRY_POINTS(FLT_DECLARE)
#undef FLT_DECLARE
}

namespace pageemit {

// Bytes of the text stream.
enum Code : uint8_t {
    kTranslateOff = 1,
    kTranslateOn = 4,
    kCellEnd = 16,
    kOpenBracket = 17, // "<"
    kRowStart = 18,
    kCloseBracket = 19, // ">"
    kRowEnd = 20,
};

// Keyword indexes and templates that the code names.
enum Keyword : int {
    kKwMed = 39,
    kKwTag = 58,
    kKwTableStart = 57,
    kKeywordCount = 81,
};
enum Template : uint16_t {
    kTplBody = 81,
    kTplHead = 82,
    kTplMarkInLine = 83, // "[-]", then "[v]", "[^]" and the empty mark of the same page
    kTplMarkNone = 86,
};

constexpr uint16_t kTemplateSlots = 128;
constexpr uint16_t kTemplatesLoaded = 87;
constexpr UINT kTemplateFirst = 256;
constexpr UINT kCharacterFirst = 2048;
constexpr size_t kOutputSize = 16384;
constexpr size_t kMacroTextSize = 255;
constexpr size_t kTagSize = 32; // 31 characters
constexpr size_t kPublicationSize = 256;
constexpr UINT kInvalidFormatMessage = 16384;

// A column's settings of one row kind (0 body, 1-3 header); the paragraph tag is kept in the
// body record and in the first header record.
struct CellRecord {
    char tag[kTagSize];
    std::string colour;
    bool linkedLeft = false;
    bool linkedUp = false;
};
struct ColumnBlock {
    CellRecord cells[4];
};

// A piece of a captured cell or row: the layout's own text, field data, or one character of
// data that is written as its character code because it would be read as structure where it
// stands (a comma, "+" or "^" that ends a cell).
struct CellPiece {
    enum Kind : uint8_t { kLayout, kData, kCode };
    Kind kind;
    std::string text;
};
using CellText = std::vector<CellPiece>;

struct TableCapture {
    uint8_t rowKind = 0;
    size_t cell = 0; // current cell of the row being laid out
    CellText capture;
    std::vector<CellText> cellTexts;
    std::vector<ColumnBlock> columns;
    bool headTagsChanged = false;
    bool bodyTagsChanged = false;
};

// One run, from FltInitEx to FltCloseEx.
struct Context {
    HWND owner;
    int32_t atStart;
    int32_t inTable;
    TableCapture* table;
    StringBlock templates;
    uint16_t anchorMark; // template index
    char publication[kPublicationSize];
    char tagSuffix[kTagSize];
    char replacementTag[kTagSize];
    int32_t capturing;
    int32_t translate;
    uint32_t frameCounter;
    uint16_t attributes;
    char chapter[MAX_PATH];
    // The character table and the output buffer of the run.
    StringBlock characters;
    char* output;
    uint16_t outputCount;
    HFILE file; // the file the last write went to
    // What the run could not write as given, for FltGetMessages: control bytes of field data, and
    // characters left out of tag names, frame names, tags and paths.
    uint32_t droppedData;
    uint32_t droppedName;
    char* messages; // heap, owned; built by FltGetMessages
};

// The process-wide state of the filter.
extern HMODULE g_module;
extern Context* g_current;
extern HWND g_owner; // from FltSetWndEx
extern char g_chapter[MAX_PATH];
extern char g_publication[kPublicationSize]; // the run's, kept for the import after its end
extern int32_t g_textFilter;                 // the import filter number of text
extern uint8_t g_append;

inline Context* FromHandle(FltContext context) {
    return reinterpret_cast<Context*>(context);
}

// Handlers take the context, the macro text and the template, and leave their text in `result`.
typedef int32_t (*MacroHandler)(Context& c, const char* text, const char* templ, const char** result);
extern const MacroHandler kHandlers[kKeywordCount];

std::string Resource(UINT id);
int32_t Result(const char** result, const char* text, size_t length);
int32_t Result(const char** result, const std::string& text);
int32_t Nothing(const char** result);
// A paragraph's text: its leading blank line left out while nothing has been written yet.
int32_t ParagraphResult(Context& c, std::string text, const char** result);
// The template with its first "%s" replaced by `text`.
std::string Fill(const char* templ, const char* text);

// Writes the layout's own text; false when a write failed or a table code stood outside a table.
bool Write(Context& c, HFILE file, const uint8_t* bytes, size_t count);
// Writes field data: control bytes dropped (and counted), line breaks as the format's line-break
// code, "@" as its character code, every other character through the character table.
bool WriteData(Context& c, HFILE file, const uint8_t* bytes, size_t count);
// Writes a table row, each piece as what it is.
bool WriteRow(Context& c, const CellText& row);
// `text` without the characters `breakers` names and the control bytes, which are counted as
// dropped from a name in the current run (when there is one).
std::string NameWithout(const std::string& text, const char* breakers);

// Tables (tables.cpp).
int32_t TableStart(Context& c, const char* text, const char* templ, const char** result);
int32_t RowStart(Context& c, const char* text, const char* templ, const char** result);
int32_t CellSeparator(Context& c, const char* text, const char* templ, const char** result);
int32_t CellLinkLeft(Context& c, const char* text, const char* templ, const char** result);
int32_t CellLinkUp(Context& c, const char* text, const char* templ, const char** result);
int32_t CellTint(Context& c, const char* text, const char* templ, const char** result);
int32_t RowEnd(Context& c, const char* text, const char* templ, const char** result);
int32_t TableEnd(Context& c, const char* text, const char* templ, const char** result);
// A paragraph tag inside a table: the current column's tag of the row's kind.
void SetColumnTag(Context& c, const char* name);
void EndCell(Context& c);
bool EndRow(Context& c);
void FreeTable(Context& c);
// The seven numbers of a colour text: the application's notation "C%ld,..." as it stands; a
// tint code, six hexadecimal digits or nothing as model 2.
void ParseColour(const char* text, long v[7]);
std::string ColourNotation(const long v[7]);

// The host's libraries, bound by ordinal on first use and kept loaded; null when missing.
const FsVaultLibrary* FsVault();
const RecFmtLibrary* RecFmt();
const EmitCoreLibrary* EmitCore();

// Properties of a frame field's format.
enum Property : int {
    kPropKind = 1,
    kPropPosition = 2, // anchor mark of an anchor; import format of a frame
    kPropPathMode = 4,
    kPropFolder = 5,
    kPropExtension = 6,
    kPropFrameTag = 8,
    kPropUnit = 10,
    kPropWidth = 11,
    kPropHeight = 12,
    kPropSizeMode = 14,
    kPropAnchor = 15,
    kPropConfirmed = 16,
};
enum FrameKind : int32_t { kKindAnchor = 4, kKindText = 5, kKindPicture = 6, kKindPictureLink = 7 };
constexpr size_t kFrameTagSize = 16;

// The automation link (automation.cpp): methods in the order their names are resolved.
enum Method : int {
    kColorDialog,
    kConvertColorToRGB,
    kFileNew,
    kFileOpen,
    kCountWindows,
    kNextDocWindow,
    kPrevDocWindow,
    kFileSave,
    kFileClose,
    kFilePrintDefault,
    kFilePrint,
    kFileRemove,
    kFileExit,
    kPublicationName,
    kParaTagCount,
    kParaTagGetAt,
    kTypeText,
    kInsertParagraph,
    kFormatParaFont,
    kFormatSetParaTag,
    kTextStartOfArticle,
    kChapterCount,
    kChapterGetAt,
    kCurrentChapter,
    kTextFileCount,
    kTextFileGetAt,
    kCurrentTextFile,
    kSetVisible,
    kFileImportText,
    kFileImportPicture,
    kViewGotoPage,
    kFrameFirst,
    kFrameNext,
    kFrameCount,
    kFrameSelectAll,
    kFrameTagCount,
    kFrameTagGetAt,
    kFrameTagAddNew,
    kFormatCreateFrame,
    kFormatSetFrameTag,
    kFormatGetFrameTag,
    kFormatAttachTextFile,
    kFormatAttachPicture,
    kCurrentPageNumber,
    kEditDelete,
    kPageDeletePages,
    kPictureFileCount,
    kPictureFileGetAt,
    kEditSelectAll,
    kFormatFrameAnchor,
    kFormatFrameGeneralGet,
    kEditInitFindText,
    kEditFindText,
    kPublicationModified,
    kViewRedraw,
    kMethodCount
};
// One argument of a call; a text argument's string is freed after the call.
struct Arg {
    VARIANT v{};
    static Arg Long(long value);
    static Arg Bool(bool value);
    static Arg Text(const char* value);
    static Arg LongRef(long* value);
    static Arg TextRef(BSTR* value);
};
constexpr size_t kNameSize = 64; // names read from the application are cut to this
// An automation text in the ANSI code page, at most `limit` characters.
std::string Narrow(BSTR text, size_t limit);
// Connects when not connected; false when the application cannot be reached.
bool Connect();
// A method's call with its arguments in call order; false when it failed or no link.
bool Call(Method method, std::vector<Arg> args, VARIANT* result);
bool CallLong(Method method, std::vector<Arg> args, long& value);
bool CallText(Method method, std::vector<Arg> args, std::string& value, size_t limit);
bool CallFlag(Method method, std::vector<Arg> args, bool& value);
// The active publication's paragraph tags in order, empty ones too; false when a call failed.
bool PublicationParagraphTags(std::vector<std::string>& names);

// Frames (frames.cpp): the CREATEFRAME handler, and the frames list's handle closed at a run's end.
int32_t CreateFrameMacro(Context& c, const char* text, const char* templ, const char** result);
void CloseFramesList();

// The tag palette's source (tagpal.cpp), and whether its tags came from a flat chapter file or a
// publication.
extern char g_tagSource[MAX_PATH];
extern bool g_tagsFromPublication;

} // namespace pageemit
