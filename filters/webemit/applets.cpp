// Applet tables: a table's rows go into the DATA parameter of a data-viewer or chart applet
// instead of table markup; the head carries the settings of HV_SETTINGS and HC_SETTINGS.
#include "webemit.h"

#include "win32/resources.h"

#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>

namespace webemit {
namespace {

// Builds the markup of an applet that shows a table. The settings macros fill two module-wide
// records, AppletHead turns them into the opening tag and its parameters, WriteAppletRow adds row
// after row to a single DATA value, and AppletEnd closes that value and the applet. g_dataStarted
// carries the state between rows: the first row written opens the value, and AppletEnd resets the
// flag for the next table. The head also writes control bytes that switch translation off and
// suppression on, and the end writes their counterparts.
constexpr size_t kSettingTextSize = 257;
constexpr int kViewerValues = 9;
constexpr int kChartValues = 16;
constexpr int kChartStrings = 6;

struct ViewerSettings {
    int32_t count;
    int32_t values[kViewerValues];
    char codeBase[kSettingTextSize];
};

struct ChartSettings {
    int32_t count;
    int32_t values[kChartValues];
    char strings[kChartStrings][kSettingTextSize];
};

ViewerSettings g_viewer;
ChartSettings g_chart;
bool g_dataStarted = false;
bool g_skipDelimiter = false;

// By index: alignment, width, height, own frame, horizontal grid, vertical grid, 3D grid, sort,
// and whether the code base is a local path.
constexpr int32_t kViewerDefaults[kViewerValues] = {1, 640, 480, 0, 1, 1, 1, 1, 0};
// The first four match the viewer's. Then come grid, legend, printed values, stacked, shadow,
// percent, value, separate, separate biggest, separation factor (5), marks, and whether the code
// base is a local path.
constexpr int32_t kChartDefaults[kChartValues] = {1, 640, 480, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 5, 1, 0};
constexpr UINT kAlignWordFirst = 50066;
constexpr UINT kChartTypeColumn = 50071;
constexpr UINT kFileUrlPrefix = 9;

// These index ChartSettings::strings, and ParseSettings receives the buffers in the same order, so
// reordering them changes which buffer each setting lands in.
enum ChartString { kChartType = 0, kChartTitle, kCategoryTitle, kValueTitle, kChartCodeBase, kChartRange };

// Declared apart from the definition because GCC does not accept the attribute in this place on a
// definition; it makes the compiler check arguments against the format.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    // Longer results are cut at 1023 characters, so only short markup goes through here; Quoted
    // joins strings and has no such limit.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::string Flag(const char* name, bool on) {
    return Format("<PARAM NAME=%s VALUE=%s>\r\n", name, on ? "true" : "false");
}

std::string Number(const char* name, long value) {
    return Format("<PARAM NAME=%s VALUE=%ld>\r\n", name, value);
}

std::string Quoted(const char* name, const std::string& value) {
    return std::string("<PARAM NAME=") + name + " VALUE=\"" + value + "\">\r\n";
}

// Quoted writes its value as it stands, and a double quote would end the attribute early, so the
// titles come through here first.
std::string QuotesAsEntities(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p)
        out += *p == '"' ? std::string("&quot;") : std::string(1, *p);
    return out;
}

// The code base, at most 256 characters; a local path becomes a file address.
std::string CodeBase(const char* text, bool localPath) {
    std::string base(text, strnlen(text, 256));
    // An empty base stays empty, without the prefix, which tells AppletHead to leave CODEBASE out.
    if (base.empty() || !localPath) return base;
    for (char& ch : base) {
        // With localPath, C:\lib\view becomes C|/lib/view before the prefix is added.
        if (ch == ':') ch = '|';
        if (ch == '\\') ch = '/';
    }
    return Resource(kFileUrlPrefix) + base;
}

// A captured cell's text for a parameter value: its data spans as data; the layout's own text
// unchanged, or (`translated`) through the character table, where the double quote writes nothing.
std::string CellText(const Context& c, const std::string& text, bool translated) {
    std::string out;
    bool data = false;
    // Pieces between marks alternate, starting with layout text: "a", mark, "b", mark, "c" gives a
    // as layout, b as data and c as layout. Without another mark the end is clamped to the text's
    // size, and start then passes it and ends the loop.
    for (size_t start = 0; start <= text.size(); data = !data) {
        size_t end = std::min(text.find(static_cast<char>(kDataMark), start), text.size());
        std::string piece = text.substr(start, end - start);
        start = end + 1;
        if (data) {
            // DataText has to move at forward; nothing else advances this loop.
            for (size_t at = 0; at < piece.size();)
                out += DataText(c, piece, at);
            continue;
        }
        for (unsigned char ch : piece) {
            // An empty entry means the character has no replacement and is kept. The double quote
            // is dropped since it would close the DATA value.
            const char* entry = translated ? StringBlockAt(c.characters, ch) : "";
            if (!*entry)
                out += static_cast<char>(ch);
            else if (std::strcmp(entry, "\"") != 0)
                out += entry;
        }
    }
    return out;
}

} // namespace

void ClearAppletSettings() {
    std::memset(&g_viewer, 0, sizeof g_viewer);
    std::memset(&g_chart, 0, sizeof g_chart);
}

int32_t ViewerSettingsMacro(Context&, const char* text, const char*, const char** result) {
    // Restored before each parse, so nothing from an earlier settings macro carries over.
    std::memcpy(g_viewer.values, kViewerDefaults, sizeof g_viewer.values);
    g_viewer.codeBase[0] = 0;
    char* strings[] = {g_viewer.codeBase};
    size_t sizes[] = {kSettingTextSize};
    g_viewer.count = ParseSettings(text, g_viewer.values, kViewerValues, strings, sizes, 1, nullptr);
    return Nothing(result);
}

int32_t ChartSettingsMacro(Context&, const char* text, const char*, const char** result) {
    std::memcpy(g_chart.values, kChartDefaults, sizeof g_chart.values);
    char* strings[kChartStrings];
    size_t sizes[kChartStrings];
    for (int i = 0; i < kChartStrings; ++i) {
        g_chart.strings[i][0] = 0;
        strings[i] = g_chart.strings[i];
        sizes[i] = kSettingTextSize;
    }
    // The chart type alone starts from a resource string; the other texts start empty.
    std::snprintf(g_chart.strings[kChartType], kSettingTextSize, "%s", Resource(kChartTypeColumn).c_str());
    g_chart.count = ParseSettings(text, g_chart.values, kChartValues, strings, sizes, kChartStrings, nullptr);
    return Nothing(result);
}

std::string AppletHead(Context& c) {
    bool viewer = c.appletMode == kAppletViewer;
    // Indexes 0 to 3 mean the same in both records, so the code for alignment, size and frame
    // serves either kind.
    const int32_t* v = viewer ? g_viewer.values : g_chart.values;
    std::string out(1, static_cast<char>(kTranslateOff));
    int32_t align = v[0];
    // Alignments 0 to 2 select three consecutive strings, so 1 loads 50067; other values give an
    // empty word instead of loading an unrelated resource.
    std::string word = align >= 0 && align <= 2 ? Resource(kAlignWordFirst + align) : std::string();
    out += Format("<P ALIGN=%s>\r\n", word.c_str());

    std::string base = viewer ? CodeBase(g_viewer.codeBase, v[8] != 0)
                              : CodeBase(g_chart.strings[kChartCodeBase], v[15] != 0);
    bool ownFrame = v[3] != 0;
    // An applet with its own frame takes no room in the page: 640 by 480 is then written as
    // WIDTH=0 HEIGHT=0, and the real size follows in the Width and Height parameters.
    int width = ownFrame ? 0 : v[1];
    int height = ownFrame ? 0 : v[2];
    if (viewer) {
        out += base.empty()
                   ? Format("<APPLET CODE=\"ViewApplet.class\" WIDTH=%d HEIGHT=%d NAME=\"ViewApplet\">\r\n",
                            width, height)
                   : Format("<APPLET CODE=\"ViewApplet.class\" CODEBASE=\"%s\" WIDTH=%d HEIGHT=%d "
                            "NAME=\"ViewApplet\">\r\n",
                            base.c_str(), width, height);
    } else {
        // Chart and analyzer run the same class; the name, ChartOnly and the extra flags below set
        // them apart.
        const char* name = c.appletMode == kAppletChart ? "Chart" : "Analyzer";
        out += base.empty()
                   ? Format("<APPLET CODE=\"%s\" WIDTH=%d HEIGHT=%d NAME=\"%s\">\r\n", "AnalyzerApplet.class",
                            width, height, name)
                   : Format("<APPLET CODE=\"%s\" CODEBASE=\"%s\" WIDTH=%d HEIGHT=%d NAME=\"%s\">\r\n",
                            "AnalyzerApplet.class", base.c_str(), width, height, name);
    }
    if (ownFrame) out += Number("Width", v[1]) + Number("Height", v[2]) + Flag("Frame", true);

    if (viewer) {
        out += Flag("HorGrid", v[4]) + Flag("VertGrid", v[5]) + Flag("3DGrid", v[6]) + Flag("Sort", v[7]);
    } else {
        out += Flag("ChartOnly", c.appletMode == kAppletChart);
        out += Flag("Grid", v[4]) + Flag("Legend", v[5]) + Flag("PrintValues", v[6]) + Flag("Shadow", v[8]);
        out += Quoted("Range", g_chart.strings[kChartRange]);
        out += Flag("Stacked", v[7]) + Flag("ShowPercent", v[9]) + Flag("ShowValue", v[10]) +
               Flag("Separate", v[11]) + Flag("SeparateBiggest", v[12]);
        out += Number("SeparationFactor", v[13]) + Flag("Marks", v[14]);
        out += Quoted("Type", g_chart.strings[kChartType]);
        out += Quoted("Title", QuotesAsEntities(g_chart.strings[kChartTitle]));
        out += Quoted("CategoryTitle", QuotesAsEntities(g_chart.strings[kCategoryTitle]));
        out += Quoted("ValueTitle", QuotesAsEntities(g_chart.strings[kValueTitle]));
        if (c.appletMode == kAppletAnalyzer) {
            // The analyzer also shows the data grid, so it takes the grid flags from the viewer's
            // record and depends on both settings macros.
            const int32_t* w = g_viewer.values;
            out += Flag("HorGrid", w[4]) + Flag("VertGrid", w[5]) + Flag("3DGrid", w[6]);
            out += Flag("Sort", false) + Flag("Select", true);
        }
    }
    out += "<PARAM NAME=FIELDDELIM VALUE=\"\">\r\n";
    out += "<PARAM NAME=RECORDDELIM VALUE=\"<BR>\">\r\n";
    out += "<PARAM NAME=MEMOLINEDELIM VALUE=\"<P>\">\r\n\r\n";
    out += Number("NumberOfColumns", c.declaredColumns);
    out += static_cast<char>(kSuppressOn); // the host's text between rows stays out of the data
    return out;
}

std::string AppletEnd(Context&) {
    g_dataStarted = false;
    g_skipDelimiter = false;
    std::string out(1, static_cast<char>(kSuppressOff));
    // The leading quote and bracket close the DATA value that WriteAppletRow left open.
    out += "\">\r\n</APPLET>\r\n</P>\r\n";
    out += static_cast<char>(kTranslateOn);
    return out;
}

bool WriteAppletRow(Context& c, const RowRecord& row) {
    static const char kDataOpening[] = "<PARAM NAME=DATA VALUE=\"";
    if (row.columnRow) return true;
    std::string out;
    bool headOrFoot = row.header || row.footer;
    bool skip = false;
    if (!g_dataStarted) {
        // Parameters of their own must be written before DATA opens, because whatever follows
        // becomes part of its value.
        out += Flag("RowHeader", true) + "\r\n";
        if (row.header) {
            for (uint16_t i = 0; i < row.cellCount; ++i)
                out += Quoted(("COL_" + std::to_string(i)).c_str(), CellText(c, row.cells[i].text, false));
            // The header's cells are already written as COL_0, COL_1 and so on; a record delimiter
            // here would start the data with an empty record.
            skip = true;
        }
        out += kDataOpening;
        g_dataStarted = true;
    }
    if (!headOrFoot) {
        for (uint16_t i = 0; i < row.cellCount; ++i) {
            const RowCell& cell = row.cells[i];
            if (!cell.colour.empty()) out += "&lt;BGCOLOR=" + cell.colour + "&gt;";
            out += CellText(c, cell.text, true);
            // Separators stand only between cells: plain cells Ant and 27 give Ant||27 and then
            // the record delimiter.
            if (i + 1 < row.cellCount) out += "||";
        }
    }
    // Written as entities inside the attribute; once decoded it equals the <BR> that the head
    // declares as RECORDDELIM.
    if (!skip) out += "&lt;BR&gt;";
    // The head switched suppression on, so the row needs this way past it to reach the output.
    return WriteUnsuppressed(c, out);
}

} // namespace webemit
