// webemit's run context and the pieces its modules share: the HTML writer, the macro handlers,
// tables, applets and pictures.
#pragma once

#include "filter.h"
#include "strblock.h"

#include <cstdint>
#include <string>

extern "C" {
#define FLT_DECLARE(ordinal, name, result, parameters) result Flt##name parameters;
FLT_WEB_ENTRY_POINTS(FLT_DECLARE)
#undef FLT_DECLARE
}

namespace webemit {

// Bytes of the text stream.
enum Code : uint8_t {
    kTranslateOff = 1,
    kTranslateOn = 4,
    kSuppressOn = 5,
    kSuppressOff = 6,
    kRowEnd = 15,
    kCellEnd = 16,
    kOpenBracket = 17, // "<"
    kRowStart = 18,
    kCloseBracket = 19, // ">"
    kQuote = 20,        // the double quote
    kAmpersand = 21,
};

// In a captured cell, data spans stand between two of these: the byte that starts a row is
// obeyed, never captured, so it cannot stand in a cell otherwise.
constexpr uint8_t kDataMark = kRowStart;

// Keyword indexes that the handlers or the table writer name.
enum Keyword : int {
    kKwCellSeparator = 10,
    kKwRowEnd = 46,
    kKwRowStart = 47,
    kKwTableEnd = 56,
    kKwTableStart = 57,
    kKeywordCount = 84,
};

// Markup state of a link or image that spans fields.
enum MarkupState : uint8_t {
    kMarkupNone = 0,
    kMarkupLinkAddress = 1,
    kMarkupLinkText = 2,
    kMarkupAltPending = 10,
    kMarkupAltOpen = 11,
};

enum AppletMode : int32_t {
    kAppletNone = 0,
    kAppletViewer = 8,
    kAppletChart = 9,
    kAppletAnalyzer = 10,
};

constexpr uint16_t kTemplateSlots = 128;
constexpr uint16_t kTemplatesLoaded = 87;
constexpr UINT kTemplateFirst = 256;
constexpr UINT kCharacterFirst = 2048;
constexpr size_t kOutputSize = 16384;
constexpr size_t kMacroTextSize = 4191;
constexpr size_t kTagTextSize = 1024;

// A cell's settings from COL_SETTINGS.
struct CellSettings {
    int32_t given = 0; // values given
    int32_t align = 0; // 0 none, 1 LEFT ... 5 CHAR
    int32_t width = 0;
    int32_t widthUnit = 8;
    int32_t valign = 0; // 0 none, 1 TOP ... 4 BASELINE
    int32_t offset = 0;
    int32_t offsetUnit = 0;
    int32_t wrap = 1;
    int32_t strings = 0; // strings given
    char alignChar = '.';
};

constexpr size_t kColourSize = 128; // 127 characters
constexpr int kRowKinds = 6;
constexpr uint16_t kMaxColumns = 128;
constexpr size_t kCaptureSize = 32768;

struct CellRecord {
    char colour[kColourSize];
    uint8_t linkedLeft;
    uint8_t linkedUp;
    CellSettings settings;
};

struct ColumnBlock {
    CellRecord cells[kRowKinds];
    uint8_t merged;
};

struct TableCapture {
    uint16_t columns; // column blocks made
    uint16_t cell;    // current cell of the row being laid out
    uint8_t rowKind;  // 0-5 (6 and 7 are taken as body rows)
    uint16_t cellCount;
    size_t writePos;
    uint8_t cellCut; // the current cell did not fit
    char buffer[kCaptureSize];
    ColumnBlock* blocks[kMaxColumns];
    StringBlock cellTexts;
};

struct RowCell {
    bool linkedUp = false;
    bool linkedLeft = false;
    CellSettings settings;
    std::string text;
    std::string colour;
};

struct RowRecord {
    bool header = false;
    bool footer = false;
    bool columnRow = false;
    uint16_t cellCount = 0;
    RowCell* cells = nullptr;
    RowRecord* next = nullptr;
};

// One run, from FltInitEx to FltCloseEx.
struct Context {
    uint32_t handle; // stored, never read
    StringBlock templates;
    int32_t translate;
    char* closingTags; // heap, owned
    int32_t appletMode;
    char tagSuffix[kTagTextSize];
    char replacementTag[kTagTextSize];
    uint8_t markup;
    uint8_t addressOpen; // the link address's opening quote is written: raw bytes are the field's
    int32_t inTable;
    TableCapture* table;
    int32_t capturing;
    RowRecord* firstRow;
    RowRecord* lastRow;
    HFILE rowFile;
    int32_t suppress;
    char* path; // heap copy, stored, never read
    uint8_t rowGroup;
    int32_t flushRows;
    int32_t* mergedColumns; // heap, one per declared column
    uint16_t declaredColumns;
    // The character table and the output buffer of the run.
    StringBlock characters;
    char* output;
    uint16_t outputCount;
    // What the run could not write as asked, told to the host at its end.
    char* messages; // heap, owned; one warning a line
    uint32_t cutCells;
    uint32_t strayTableCodes;
    uint32_t droppedTail; // bytes dropped outside a table since suppress was last switched on
    int32_t fileGiven;
    // The page's HTML and BODY elements as the output opened and closed them, from the last bytes.
    uint8_t pageElements;
    char recent[8];
};

// The process-wide state of the filter.
extern HMODULE g_module;
extern Context* g_current;

// The current context of FltContext handles.
inline Context* FromHandle(FltContext context) {
    return reinterpret_cast<Context*>(context);
}

// Handlers take the context, the macro text and the template, and leave their text in `result`.
typedef int32_t (*MacroHandler)(Context& c, const char* text, const char* templ, const char** result);
extern const MacroHandler kHandlers[kKeywordCount];

// While an applet is built, the text handlers write nothing.
bool InApplet(const Context& c);
// A string resource of the filter ("" when absent).
std::string Resource(UINT id);

// A handler's text: `text` of `length` bytes, or nothing.
int32_t Result(const char** result, const char* text, size_t length);
int32_t Result(const char** result, const std::string& text);
int32_t Nothing(const char** result);

// Writes `count` bytes of the layout's own text to `file`; false when a write failed.
bool Write(Context& c, HFILE file, const uint8_t* bytes, size_t count);
// Writes field data: control bytes dropped, markup characters as entities in any state.
bool WriteData(Context& c, HFILE file, const uint8_t* bytes, size_t count);
// The table writer's rows (layout text with the captured data spans) written with suppress off,
// then suppress on again. False when a write failed.
bool WriteUnsuppressed(Context& c, const std::string& bytes);
// The HTML text of one byte of data.
std::string DataText(const Context& c, const std::string& data, size_t& at);
// Ends the run's page: an unended row or table is closed, the page's open BODY and HTML
// elements are closed, and what was dropped is told in the run's messages. False when a write
// failed.
bool FinishPage(Context& c);
void AddMessage(Context& c, const std::string& text);

// Handlers of tables and applets.
int32_t TableStart(Context& c, const char* text, const char* templ, const char** result);
int32_t RowStart(Context& c, const char* text, const char* templ, const char** result);
int32_t CellSeparator(Context& c, const char* text, const char* templ, const char** result);
int32_t CellLinkLeft(Context& c, const char* text, const char* templ, const char** result);
int32_t CellLinkUp(Context& c, const char* text, const char* templ, const char** result);
int32_t CellTint(Context& c, const char* text, const char* templ, const char** result);
int32_t RowEnd(Context& c, const char* text, const char* templ, const char** result);
int32_t TableEnd(Context& c, const char* text, const char* templ, const char** result);
int32_t TableSettingsMacro(Context& c, const char* text, const char* templ, const char** result);
int32_t ColumnSettings(Context& c, const char* text, const char* templ, const char** result);
int32_t ViewerSettingsMacro(Context& c, const char* text, const char* templ, const char** result);
int32_t ChartSettingsMacro(Context& c, const char* text, const char* templ, const char** result);

// Tables (tables.cpp): the cell and row ends of the capture.
void StoreCell(Context& c);
bool StoreRow(Context& c);
// Writes every queued row; false when a write failed.
bool FlushAllRows(Context& c);
void FreeTable(Context& c);
// Parses a settings text into `count` integers and `strings` of `stringSize` bytes; returns how
// many integers were given (the strings given in `stringsGiven`).
int ParseSettings(const char* text, int32_t* values, int count, char* const* strings,
                  const size_t* stringSizes, int stringCount, int* stringsGiven);
// Two tint digits as six hexadecimal digits, other texts unchanged (at most `size` - 1 bytes).
void TintToHex(const char* text, char* out, size_t size);

// Applets (applets.cpp).
std::string AppletHead(Context& c);
std::string AppletEnd(Context& c);
bool WriteAppletRow(Context& c, const RowRecord& row);
void ClearAppletSettings();

} // namespace webemit
