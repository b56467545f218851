// Device-context records: the device a DC talks to, the state SaveDC keeps, and the helpers
// every drawing file uses (lookup with journalling, mapping, colours, inks, clipping).
#pragma once

#include "objects.h"
#include "raster.h"
#include "win32/gdi_standin.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace standin::gdi {

class MetaRecorder;
struct PrintJob;

enum class DCKind { Display, Memory, Info, Printer, Metafile, EnhMetafile };

// What GetDeviceCaps answers.
struct Device {
    int technology = DT_RASDISPLAY;
    int horzRes = 1280, vertRes = 1024; // printable pixels
    int bpp = 32;                       // as reported (15 for a 5-5-5 display)
    int dpiX = 96, dpiY = 96;
    int physWidth = 0, physHeight = 0, offsetX = 0, offsetY = 0; // printers
    int horzSizeMM = 0, vertSizeMM = 0;
    bool palette = false;
};
Device DisplayDevice();
Device PrinterDevice(const DEVMODEA* dm);

// --- the virtual screen and the system palette --------------------------------------------
struct Screen {
    DisplayProfile profile;
    std::shared_ptr<Surface> surface;
    std::vector<RGBQUAD> systemPalette;   // 256 entries on palette displays
    std::vector<RGBQUAD> previousPalette; // before the last realisation (UpdateColors)
    std::vector<uint8_t> reservedBy;      // per entry: 0 free, 1 static, 2 taken by a realisation
    UINT use = SYSPAL_STATIC;
};
Screen& TheScreen();
bool PaletteDisplay();
int StaticCount(); // static colours at each end of the system palette (10, or 1 for NOSTATIC)
void ResetSystemPalette();
void ResetSystemPalette(Screen& screen);

// --- paths ---------------------------------------------------------------------------------
struct PathData {
    enum Phase { None, Open, Closed } phase = None;
    std::vector<POINT> points; // device coordinates
    std::vector<BYTE> types;   // PT_ values
    bool Recording() const { return phase == Open; }
};

// --- state ---------------------------------------------------------------------------------
struct DCState {
    int mapMode = MM_TEXT;
    POINT winOrg{0, 0}, vpOrg{0, 0};
    SIZE winExt{1, 1}, vpExt{1, 1};
    POINT brushOrg{0, 0};
    POINT cur{0, 0}; // logical

    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HFONT font = nullptr;
    HPALETTE palette = nullptr;
    HBITMAP bitmap = nullptr;
    std::shared_ptr<const PenData> penData;
    std::shared_ptr<const BrushData> brushData;
    std::shared_ptr<const LOGFONTA> fontData;
    std::shared_ptr<PaletteData> paletteData;
    std::shared_ptr<Surface> bitmapSurface; // memory DCs

    COLORREF bkColor = RGB(255, 255, 255);
    COLORREF textColor = RGB(0, 0, 0);
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN; // as stored; see Rop2Table
    int polyFill = ALTERNATE;
    int stretchMode = BLACKONWHITE;
    int arcDirection = AD_COUNTERCLOCKWISE;
    int graphicsMode = GM_COMPATIBLE;
    int relAbs = 1;
    UINT textAlign = 0;
    int charExtra = 0;
    int breakExtra = 0, breakCount = 0;
    DWORD mapperFlags = 0;
    bool backgroundPalette = false;

    bool hasClip = false;
    Region clip; // device coordinates
    bool hasMeta = false;
    Region meta;
    PathData path;
};

struct DCObject : GdiObject {
    DCKind kind = DCKind::Memory;
    HDC handle = nullptr; // this DC's own handle
    Device device;
    DCState st;
    std::vector<DCState> saved;

    std::shared_ptr<Surface> page; // printer DCs: the page being drawn
    POINT origin{0, 0};            // display DCs: device (0,0) on the screen
    bool hasVisible = false;
    Region visible; // display DCs: screen coordinates
    HWND window = nullptr;
    bool fromGetDC = false;
    bool followsDisplay = false; // capabilities follow the current display profile
    int stylePos = 0;            // where a styled pen's pattern continues (MoveToEx resets)

    bool journal = false;
    std::unique_ptr<MetaRecorder> recorder;
    std::unique_ptr<PrintJob> job;

    DCObject();
    ~DCObject() override;
    DWORD Type() const override;

    // The surface drawing goes to; null for information and metafile DCs.
    Surface* Target();
    // The clip in surface coordinates (surface bounds, visible region, clip and meta regions).
    const Region& EffectiveClip();
    void ClipChanged() { clipDirty_ = true; }

  private:
    Region clipCache_;
    bool clipDirty_ = true;
    const Surface* clipSurface_ = nullptr;
    int clipW_ = -1, clipH_ = -1;
};

DCObject* DCFrom(const void* hdc);
HDC NewDC(std::unique_ptr<DCObject> dc);
void InitState(DCObject* dc); // default objects and attributes
bool Recording(DCObject* dc); // a metafile DC: record, don't draw
bool Drawable(DCObject* dc);  // a DC with pixels (not an information or metafile DC)

// --- journal -------------------------------------------------------------------------------
struct Hex {
    uint32_t v;
};
struct Pts {
    const POINT* p;
    long n;
};
struct Str {
    const char* s;
};
extern bool gJournalAll; // every DC is journalled
void JournalAdd(DCObject* dc, const char* name, std::string args, bool drawing);
void AppendArg(std::string& out, long long v);
void AppendArg(std::string& out, Hex v);
void AppendArg(std::string& out, Pts v);
void AppendArg(std::string& out, Str v);
void AppendArg(std::string& out, const RECT* r);
void AppendArg(std::string& out, const void* handle);
inline void AppendArg(std::string& out, int v) {
    AppendArg(out, static_cast<long long>(v));
}
inline void AppendArg(std::string& out, unsigned v) {
    AppendArg(out, static_cast<long long>(v));
}
inline void AppendArg(std::string& out, long v) {
    AppendArg(out, static_cast<long long>(v));
}
void AppendArg(std::string& out, double v);

template <class... A> std::string JoinArgs(const A&... a) {
    std::string s;
    ((s.empty() ? void() : void(s += ", "), AppendArg(s, a)), ...);
    return s;
}
// Looks the DC up and journals the call when the DC is journalled.
template <class... A> DCObject* Enter(const void* hdc, const char* name, const A&... a) {
    DCObject* dc = DCFrom(hdc);
    if (dc && (dc->journal || gJournalAll)) JournalAdd(dc, name, JoinArgs(a...), false);
    return dc;
}
extern uint64_t gDisplayDrawings; // drawing calls on display DCs, for DisplayDrawings()
// The same for drawing calls: the journal entry also carries the drawing state.
template <class... A> DCObject* EnterDraw(const void* hdc, const char* name, const A&... a) {
    DCObject* dc = DCFrom(hdc);
    if (dc && dc->kind == DCKind::Display) ++gDisplayDrawings;
    if (dc && (dc->journal || gJournalAll)) JournalAdd(dc, name, JoinArgs(a...), true);
    return dc;
}
std::string DescribeState(DCObject* dc);

// --- mapping (mapping.cpp) -----------------------------------------------------------------
POINT ToDevice(const DCState& st, int x, int y);
POINT ToLogical(const DCState& st, int x, int y);
void ToDevice(const DCState& st, double x, double y, double& dx, double& dy);
// A logical length along x as a device length (absolute value, rounded).
int LengthToDevice(const DCState& st, int length);
// Device rectangle of two logical corners, ordered so that left <= right and top <= bottom.
RECT RectToDevice(const DCState& st, int left, int top, int right, int bottom);
bool FixedMapMode(int mode);
void ApplyMapModeExtents(DCObject* dc);

// --- colours and inks (colors.cpp) ---------------------------------------------------------
// A COLORREF (RGB, PALETTEINDEX or PALETTERGB) as a pixel value of surface s drawn through dc.
uint32_t PixelFor(DCObject* dc, const Surface& s, COLORREF color);
// A COLORREF as the plain RGB colour it stands for in dc.
COLORREF PlainColor(DCObject* dc, COLORREF color);
Ink SolidInk(uint32_t value);
Ink PenInk(DCObject* dc, const Surface& s);
Ink BrushInk(DCObject* dc, const Surface& s, const BrushData* brush);
// The pattern origin of dc's brushes in surface coordinates.
void BrushOrigin(DCObject* dc, int& x, int& y);
// Sets up a canvas for dc (surface, clip, offset, ROP2); false when there is nothing to draw on.
bool PrepareCanvas(DCObject* dc, Canvas& canvas);

// --- drawing shared between files ----------------------------------------------------------
// Strokes device-space polylines with the DC's pen (thin, styled or wide).
void StrokeLines(DCObject* dc, const Canvas& canvas, const std::vector<std::vector<POINT>>& lines,
                 const std::vector<bool>& closed);
// Fills a device-space shape with a brush through the canvas.
void FillShape(DCObject* dc, const Canvas& canvas, const Region& shape, const BrushData* brush);
// Pen width in device pixels (1 for cosmetic pens).
int PenDeviceWidth(DCObject* dc);
bool PenIsNull(DCObject* dc);
bool BrushIsNull(const BrushData* brush);
// Approximates a cubic Bezier (device coordinates) by points appended to out (start excluded).
void FlattenBezier(const double p[8], std::vector<std::pair<double, double>>& out);

// Device points of an elliptic arc in the box [l, r) x [t, b), from the radial through the start
// point to the radial through the end point, counter-clockwise on the screen unless clockwise.
std::vector<std::pair<double, double>> ArcPoints(double l, double t, double r, double b, double xs, double ys,
                                                 double xe, double ye, bool clockwise);
std::vector<std::pair<double, double>> LogicalArc(DCObject* dc, int l, int t, int r, int b, int xs, int ys,
                                                  int xe, int ye);
std::vector<POINT> RoundPoints(const std::vector<std::pair<double, double>>& pts);
std::vector<POINT> DevicePoints(DCObject* dc, const POINT* pts, size_t n);
void DevicePoints(DCObject* dc, const POINT* pts, size_t n, POINT* out);

// --- paths (path.cpp) ----------------------------------------------------------------------
void PathMoveTo(DCObject* dc, POINT device);
void PathLineTo(DCObject* dc, POINT device);
void PathBezierTo(DCObject* dc, POINT c1, POINT c2, POINT end);
void PathClose(DCObject* dc);
void PathPolygon(DCObject* dc, const std::vector<POINT>& device); // a closed figure

// --- clipping (clip.cpp) -------------------------------------------------------------------
int CombineClip(DCObject* dc, const Region* region, int mode); // region in device coordinates

} // namespace standin::gdi
