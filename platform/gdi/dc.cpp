// Device contexts: the virtual screen and device profiles, DC creation and deletion, the
// effective clip, SaveDC/RestoreDC and GetDeviceCaps. Attributes are in dc_attrs.cpp, the
// window system's side of display DCs in display.cpp.
#include "detail/raise.h"
#include "dc.h"

#include "metafile.h"
#include "printer.h"
#include "win32/gdi.h"
#include "win32/kernel.h"

#include <cmath>
#include <cstring>
#include <strings.h>

using standin::Fail;

namespace standin::gdi {

// --- the screen ----------------------------------------------------------------------------

namespace {

// Keeps one virtual screen and builds the DC records that drawing code works on. Creation sets the
// kind and device, then InitState fills in default objects according to the kind, then NewDC hands
// the record to the handle table. Later calls find it through Enter and ask it for Target and
// EffectiveClip. Display DCs go through TheScreen each time, so SetDisplayProfile reaches DCs that
// already exist. SaveDC and RestoreDC work on the whole DCState; origin, visible region and device
// lie outside it.
bool ValidDepth(int bpp) {
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 15 || bpp == 16 || bpp == 24 || bpp == 32;
}

// A 15-bit profile gets a 16-bit surface with the masks MakeSurface gave it, while a 16-bit one is
// switched to 5-6-5. The profile itself keeps the reported depth.
std::shared_ptr<Surface> MakeScreenSurface(const DisplayProfile& p) {
    int bpp = p.bitsPerPixel == 15 ? 16 : p.bitsPerPixel;
    std::shared_ptr<Surface> s = MakeSurface(p.width, p.height, bpp);
    if (!s) return nullptr;
    if (p.bitsPerPixel == 16) SetMasks565(*s);
    SetDeviceColors(*s, true); // an 8-bit screen is a palette display
    return s;
}

} // namespace

// Built on first use. The palette reset is given the screen as an argument because calling
// TheScreen inside the initialiser would re-enter the same static.
Screen& TheScreen() {
    static Screen* screen = [] {
        auto* s = new Screen; // lives to the end: DCs may be deleted during static destruction
        ResetSystemPalette(*s);
        s->surface = MakeScreenSurface(s->profile);
        return s;
    }();
    return *screen;
}

bool PaletteDisplay() {
    return TheScreen().profile.bitsPerPixel == 8;
}

// The cache is per thread, so it needs no lock. A further profile field that affects Device must
// join the comparison below, or a stale description would be returned.
Device DisplayDevice() {
    const DisplayProfile& p = TheScreen().profile;
    // Asked for on most calls: made afresh only when the display's profile changes.
    thread_local struct {
        int width = -1, height = -1, bpp = -1, dpi = -1;
        Device device;
    } last;
    if (p.width == last.width && p.height == last.height && p.bitsPerPixel == last.bpp && p.dpi == last.dpi)
        return last.device;
    Device d;
    d.technology = DT_RASDISPLAY;
    d.horzRes = p.width;
    d.vertRes = p.height;
    d.bpp = p.bitsPerPixel;
    d.dpiX = d.dpiY = p.dpi;
    // 1280 pixels at 96 dpi give 338.67 mm, rounded to 339. SetDisplayProfile refuses a dpi of
    // zero or less, which keeps the division defined.
    d.horzSizeMM = static_cast<int>(std::lround(p.width * 25.4 / p.dpi));
    d.vertSizeMM = static_cast<int>(std::lround(p.height * 25.4 / p.dpi));
    d.palette = p.bitsPerPixel == 8;
    last = {p.width, p.height, p.bitsPerPixel, p.dpi, d};
    return d;
}

// --- DC records ----------------------------------------------------------------------------

DCObject::DCObject() = default;
DCObject::~DCObject() = default;

DWORD DCObject::Type() const {
    switch (kind) {
    case DCKind::Memory:
        return OBJ_MEMDC;
    case DCKind::Metafile:
        return OBJ_METADC;
    case DCKind::EnhMetafile:
        return OBJ_ENHMETADC;
    default:
        return OBJ_DC;
    }
}

Surface* DCObject::Target() {
    switch (kind) {
    case DCKind::Display:
        return TheScreen().surface.get();
    case DCKind::Memory:
        return st.bitmapSurface.get();
    case DCKind::Printer:
        // Made at the first request, from the device as it then is. ResetDCA relies on this: it
        // changes the device and drops the page.
        if (!page) page = NewPrinterPage(device, job.get());
        return page.get();
    default:
        return nullptr;
    }
}

// A new surface or size is noticed here, but a change to origin, visible, clip or meta is not:
// whoever makes one must call ClipChanged. The returned reference is to the cache, so a later call
// may overwrite it.
const Region& DCObject::EffectiveClip() {
    Surface* s = Target();
    if (!s) {
        clipCache_ = Region();
        return clipCache_;
    }
    if (!clipDirty_ && s == clipSurface_ && s->width == clipW_ && s->height == clipH_) return clipCache_;
    Region r = Region::FromRect(0, 0, s->width, s->height);
    if (hasVisible) r = r.Intersect(visible);
    if (st.hasClip) {
        // Moved as a copy, so the stored region stays in device coordinates. With origin (100,
        // 50), a clip of 0,0 to 20,20 becomes 100,50 to 120,70. The visible region is in screen
        // coordinates already.
        Region c = st.clip;
        c.Offset(origin.x, origin.y);
        r = r.Intersect(c);
    }
    if (st.hasMeta) {
        Region m = st.meta;
        m.Offset(origin.x, origin.y);
        r = r.Intersect(m);
    }
    clipCache_ = std::move(r);
    clipDirty_ = false;
    clipSurface_ = s;
    clipW_ = s->width;
    clipH_ = s->height;
    return clipCache_;
}

DCObject* DCFrom(const void* hdc) {
    return HandleGet<DCObject>(hdc);
}

HDC NewDC(std::unique_ptr<DCObject> dc) {
    DCObject* raw = dc.get();
    HDC h = HandleNew<HDC>(std::move(dc));
    raw->handle = h;
    return h;
}

bool Recording(DCObject* dc) {
    return dc->recorder != nullptr;
}
bool Drawable(DCObject* dc) {
    return dc->kind != DCKind::Info && !dc->recorder;
}

// Set kind before calling. A memory DC keeps a bitmap it already has and otherwise gets the
// default one; other attributes and the saved levels are lost.
void InitState(DCObject* dc) {
    DCState& st = dc->st;
    std::shared_ptr<Surface> keepSurface = st.bitmapSurface;
    HBITMAP keepBitmap = st.bitmap;
    st = DCState();
    st.pen = static_cast<HPEN>(Stock(BLACK_PEN));
    // The state holds the object's data beside its handle, so the data stays alive as long as this
    // state or a saved copy refers to it.
    st.penData = ObjectFrom<PenObject>(st.pen)->data;
    st.brush = static_cast<HBRUSH>(Stock(WHITE_BRUSH));
    st.brushData = ObjectFrom<BrushObject>(st.brush)->data;
    st.font = static_cast<HFONT>(Stock(SYSTEM_FONT));
    st.fontData = ObjectFrom<FontObject>(st.font)->logfont;
    st.palette = static_cast<HPALETTE>(Stock(DEFAULT_PALETTE));
    st.paletteData = ObjectFrom<PaletteObject>(st.palette)->data;
    if (dc->kind == DCKind::Memory) {
        if (keepBitmap) {
            st.bitmap = keepBitmap;
            st.bitmapSurface = keepSurface;
        } else {
            st.bitmap = DefaultBitmap();
            st.bitmapSurface = ObjectFrom<BitmapObject>(st.bitmap)->surface;
        }
    }
    dc->saved.clear();
    dc->ClipChanged();
}

namespace {

// Compares the last seven characters, so a prefixed name passes too: for the 11 characters of
// \\.\DISPLAY the comparison starts at offset 4.
bool IsDisplayName(LPCSTR name) {
    if (!name) return false;
    size_t n = std::strlen(name);
    return n >= 7 && strncasecmp(name + n - 7, "DISPLAY", 7) == 0;
}

// A given device name wins even when empty, and MakeDeviceDC then refuses it. The DEVMODE name may
// fill its array without a terminator, hence the bounded length.
std::string DeviceNameOf(LPCSTR device, const DEVMODEA* dm) {
    if (device) return device;
    if (dm)
        return std::string(reinterpret_cast<const char*>(dm->dmDeviceName),
                           strnlen(reinterpret_cast<const char*>(dm->dmDeviceName), CCHDEVICENAME));
    return std::string();
}

HDC MakeDeviceDC(LPCSTR driver, LPCSTR device, const DEVMODEA* dm, bool info) {
    auto dc = std::make_unique<DCObject>();
    if (IsDisplayName(driver) || IsDisplayName(device)) {
        dc->kind = info ? DCKind::Info : DCKind::Display;
        dc->device = DisplayDevice();
        dc->followsDisplay = true;
    } else {
        std::string name = DeviceNameOf(device, dm);
        if (name.empty()) return Fail(ERROR_INVALID_PARAMETER);
        dc->kind = info ? DCKind::Info : DCKind::Printer;
        dc->device = PrinterDevice(dm);
        if (!info) AttachPrinter(dc.get(), name);
    }
    InitState(dc.get());
    return NewDC(std::move(dc));
}

} // namespace

} // namespace standin::gdi

using namespace standin::gdi;

HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR, const DEVMODEA* dm) {
    return MakeDeviceDC(driver, device, dm, false);
}

HDC CreateICA(LPCSTR driver, LPCSTR device, LPCSTR, const DEVMODEA* dm) {
    return MakeDeviceDC(driver, device, dm, true);
}

// A null hdc means the display. From another DC only the device description and followsDisplay are
// taken over; attributes and objects start at their defaults.
HDC CreateCompatibleDC(HDC hdc) {
    auto dc = std::make_unique<DCObject>();
    dc->kind = DCKind::Memory;
    if (hdc) {
        DCObject* ref = DCFrom(hdc);
        if (!ref || ref->recorder) return Fail(ERROR_INVALID_HANDLE);
        dc->device = ref->device;
        dc->followsDisplay = ref->followsDisplay;
    } else {
        dc->device = DisplayDevice();
        dc->followsDisplay = true;
    }
    InitState(dc.get());
    return NewDC(std::move(dc));
}

BOOL DeleteDC(HDC hdc) {
    DCObject* dc = Enter(hdc, "DeleteDC");
    if (!dc) return FALSE;
    // The bitmap outlives the DC, so its back reference is cleared first, or it would still count
    // as selected in a handle that is gone.
    if (dc->kind == DCKind::Memory && dc->st.bitmap) {
        if (BitmapObject* b = ObjectFrom<BitmapObject>(dc->st.bitmap); b && b->selectedIn == hdc)
            b->selectedIn = nullptr;
    }
    if (dc->job) AbortJob(dc);
    return standin::HandleDestroy(standin::HandleValue(hdc)) ? TRUE : FALSE;
}

HDC ResetDCA(HDC hdc, const DEVMODEA* dm) {
    DCObject* dc = Enter(hdc, "ResetDC");
    if (!dc) return nullptr;
    if (dc->kind == DCKind::Printer && dm) {
        dc->device = PrinterDevice(dm);
        dc->page.reset();
        PlacePrinterPage(dc);
        // Fixed modes tie logical units to physical lengths, so their extents depend on the
        // resolution just changed.
        if (FixedMapMode(dc->st.mapMode)) ApplyMapModeExtents(dc);
    }
    return hdc;
}

int SaveDC(HDC hdc) {
    DCObject* dc = Enter(hdc, "SaveDC");
    if (!dc) return 0;
    if (dc->recorder) dc->recorder->Add(META_SAVEDC, {});
    dc->saved.push_back(dc->st);
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int n) {
    DCObject* dc = Enter(hdc, "RestoreDC", n);
    if (!dc) return FALSE;
    int levels = static_cast<int>(dc->saved.size());
    // A positive n names a level, a negative one counts back from the latest. With three levels
    // saved, -1 gives 3 + 1 - 1 = 3, while 2 restores saved[1] and discards level 3 too. -4 gives
    // 0 and is refused.
    int target = n < 0 ? levels + 1 + n : n;
    if (n == 0 || target < 1 || target > levels) return FALSE;
    // Recorded after the check, so a refused call leaves no record. The relative form is kept: -1
    // is written as 0xFFFF.
    if (dc->recorder) dc->recorder->Add(META_RESTOREDC, {static_cast<WORD>(n)});
    HBITMAP before = dc->st.bitmap;
    dc->st = std::move(dc->saved[target - 1]);
    dc->saved.resize(target - 1);
    // The swap of states changed the bitmap without a selection call, so the back references are
    // mended here: the outgoing bitmap is released and the incoming one marked, unless it is a
    // stock bitmap.
    if (dc->kind == DCKind::Memory && dc->st.bitmap != before) {
        if (BitmapObject* b = ObjectFrom<BitmapObject>(before); b && b->selectedIn == hdc)
            b->selectedIn = nullptr;
        if (BitmapObject* b = ObjectFrom<BitmapObject>(dc->st.bitmap); b && !b->stock) b->selectedIn = hdc;
    }
    dc->ClipChanged();
    return TRUE;
}

BOOL CancelDC(HDC hdc) {
    return Enter(hdc, "CancelDC") ? TRUE : FALSE;
}

BOOL GdiFlush() {
    return TRUE;
}

// DCs that follow the display answer from the current profile, even if made before it was set; the
// others use their stored device. A bad handle and an unknown index both give 0.
int GetDeviceCaps(HDC hdc, int index) {
    DCObject* dc = Enter(hdc, "GetDeviceCaps", index);
    if (!dc) return 0;
    bool meta = dc->kind == DCKind::Metafile || dc->kind == DCKind::EnhMetafile;
    // Asked before most drawing: answered without making the device description.
    if (index == TECHNOLOGY)
        return meta ? DT_METAFILE : dc->followsDisplay ? DT_RASDISPLAY : dc->device.technology;
    const Device d = dc->followsDisplay ? DisplayDevice() : dc->device;
    bool printer = d.technology == DT_RASPRINTER;
    int bitsForColours = d.bpp == 15 ? 16 : d.bpp;
    switch (index) {
    case DRIVERVERSION:
        return 0x4000;
    case TECHNOLOGY:
        return meta ? DT_METAFILE : d.technology;
    case HORZSIZE:
        return d.horzSizeMM;
    case VERTSIZE:
        return d.vertSizeMM;
    case HORZRES:
    case DESKTOPHORZRES:
        return d.horzRes;
    case VERTRES:
    case DESKTOPVERTRES:
        return d.vertRes;
    case BITSPIXEL:
        return d.bpp;
    case PLANES:
        return 1;
    case NUMBRUSHES:
    case NUMPENS:
        return -1;
    case NUMFONTS:
    case NUMMARKERS:
    case PDEVICESIZE:
    case BLTALIGNMENT:
        return 0;
    case NUMCOLORS:
        // With 10 static colours at each end a palette display reports 20. Without a palette, 4
        // bits give 1 << 4 = 16, and depths above 8 give -1.
        if (d.palette) return StaticCount() * 2;
        return bitsForColours <= 8 ? (1 << bitsForColours) : -1;
    case CURVECAPS:
        return CC_CIRCLES | CC_PIE | CC_CHORD | CC_ELLIPSES | CC_WIDE | CC_STYLED | CC_WIDESTYLED |
               CC_INTERIORS | CC_ROUNDRECT;
    case LINECAPS:
        return LC_POLYLINE | LC_MARKER | LC_POLYMARKER | LC_WIDE | LC_STYLED | LC_WIDESTYLED | LC_INTERIORS;
    case POLYGONALCAPS:
        return PC_POLYGON | PC_RECTANGLE | PC_WINDPOLYGON | PC_SCANLINE | PC_WIDE | PC_STYLED |
               PC_WIDESTYLED | PC_INTERIORS | PC_POLYPOLYGON | PC_PATHS;
    case TEXTCAPS:
        return TC_OP_CHARACTER | TC_OP_STROKE | TC_CP_STROKE | TC_CR_ANY | TC_SF_X_YINDEP | TC_SA_DOUBLE |
               TC_SA_INTEGER | TC_SA_CONTIN | TC_EA_DOUBLE | TC_IA_ABLE | TC_UA_ABLE | TC_SO_ABLE |
               TC_RA_ABLE;
    case CLIPCAPS:
        return CP_RECTANGLE;
    case RASTERCAPS: {
        int caps = RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_BIGFONT |
                   RC_STRETCHBLT | RC_FLOODFILL | RC_STRETCHDIB | RC_OP_DX_OUTPUT;
        if (d.palette) caps |= RC_PALETTE;
        if (!printer) caps |= RC_SAVEBITMAP;
        return caps;
    }
    case ASPECTX:
    case ASPECTY:
        return 36;
    case ASPECTXY:
        // The diagonal of the 36 by 36 aspect: the square root of 2592 is about 50.9.
        return 51;
    case LOGPIXELSX:
        return d.dpiX;
    case LOGPIXELSY:
        return d.dpiY;
    case SIZEPALETTE:
        return d.palette ? 256 : 0;
    case NUMRESERVED:
        return d.palette ? StaticCount() * 2 : 0;
    case COLORRES:
        return d.palette ? 18 : (bitsForColours > 24 ? 24 : bitsForColours);
    case PHYSICALWIDTH:
        return printer ? d.physWidth : 0;
    case PHYSICALHEIGHT:
        return printer ? d.physHeight : 0;
    case PHYSICALOFFSETX:
        return printer ? d.offsetX : 0;
    case PHYSICALOFFSETY:
        return printer ? d.offsetY : 0;
    case SCALINGFACTORX:
    case SCALINGFACTORY:
        return 0;
    case VREFRESH:
        return printer ? 0 : 60;
    default:
        return 0;
    }
}

// --- test controls of the screen -----------------------------------------------------------

namespace standin {

// What can be refused is dealt with before the screen is touched, so false leaves the old display
// in place. The old picture is not carried over; display DCs find the new surface at their next
// Target call.
bool SetDisplayProfile(const DisplayProfile& profile) {
    if (!ValidDepth(profile.bitsPerPixel) || profile.width <= 0 || profile.height <= 0 || profile.dpi <= 0)
        return false;
    std::shared_ptr<Surface> s = MakeScreenSurface(profile);
    if (!s) return false;
    Screen& screen = TheScreen();
    screen.profile = profile;
    screen.surface = std::move(s);
    ResetSystemPalette();
    return true;
}

// Refers to the live profile, so a later SetDisplayProfile changes what the caller sees.
const DisplayProfile& GetDisplayProfile() {
    return TheScreen().profile;
}

COLORREF ScreenPixel(int x, int y) {
    Surface& s = *TheScreen().surface;
    if (!s.Contains(x, y)) return CLR_INVALID;
    return s.ColorOf(s.Get(x, y));
}

} // namespace standin
