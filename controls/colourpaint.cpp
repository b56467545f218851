/*
 * Paints the colour control's cubes, hue ring with triangle, planes, disc and strips, and turns
 * mouse input on them into colour changes. ColorViewBuildImage renders the backdrop into s->view
 * and reuses it where the picture does not depend on the current colour. ColorViewDrawAll draws
 * axes, labels, the slider strip and the inverted marks straight into the DC from s->current. A
 * press either grabs a mark, storing its number in s->tracking, or sets a colour; drag and release
 * then act on that number. Drawing and hit tests use the same geometry, so a change to one has to
 * be made in the other.
 */
#include "colourpaint.h"

#include "clrcms.h"
#include "loadstr.h"
#include "rdlutils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace {

// These kinds span an RGB (1), CMY (2) or CMYK (5) cube and share the three axis handles.
bool IsCube(int kind) {
    return kind == 1 || kind == 2 || kind == 5;
}

// Here the strip is the whole picture, and its mark is the one handle.
bool IsStrip(int kind) {
    return kind == 6 || kind == 8 || kind == 15;
}

// Kind 3 is absent because its triangle and ring already cover all three components.
bool HasSideSlider(int kind) {
    return IsCube(kind) || kind == 7 || kind == 9 || kind == 10;
}

// The reference points into s->layout, so it follows later layout changes and must not outlive the
// state.
const RECT& SliderRect(const ColorCtrlState* s) {
    return IsStrip(s->kind) ? s->layout.strip : s->layout.slider;
}

// Image rows run from the bottom: the pixel at device point (x, y).
uint8_t* PixelAt(RasterImage* image, int x, int y) {
    // In an image 100 pixels high, y 0 lies in stored row 99. There is no range check here;
    // callers keep x and y inside the image.
    const int bytes = image->bitsPerPixel / 8;
    return image->pixels + size_t(image->height - 1 - y) * image->stride + size_t(x) * bytes;
}

void PutRgb(RasterImage* image, int x, int y, const ColorRecord& rgb) {
    // Points outside are dropped, which lets the ring and disc loops run past the edge of a small
    // image.
    if (x < 0 || y < 0 || x >= image->width || y >= image->height) return;
    uint8_t* p = PixelAt(image, x, y);
    // An RGB record holds blue, green and red in value[0] to value[2], the same order as the image
    // bytes, so the values are copied straight across.
    p[0] = rgb.value[0];
    p[1] = rgb.value[1];
    p[2] = rgb.value[2];
}

void FillBackground(RasterImage* image, const ColorRecord& background) {
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            // For the ink image, red sits in value[2] and turns into cyan in byte 0: a red of 192
            // gives cyan 63.
            uint8_t* p = PixelAt(image, x, y);
            if (image->type == RIMG_CMYK32) {
                // The button face as ink: its complement, no black.
                p[0] = uint8_t(255 - background.value[2]);
                p[1] = uint8_t(255 - background.value[1]);
                p[2] = uint8_t(255 - background.value[0]);
                p[3] = 0;
            } else {
                p[0] = background.value[0];
                p[1] = background.value[1];
                p[2] = background.value[2];
            }
        }
}

void ToRgb(ColorRecord* rgb, const ColorRecord& colour) {
    ClrInitRgbBlack(rgb);
    ClrConvertModel(rgb, kModelRgb, &colour);
}

// A hue of up to 359 does not fit in one byte, so it is written as a 16-bit number over the first
// two components; saturation is value[2] and brightness value[3].
ColorRecord Hsb(int hue, int saturation, int brightness) {
    ColorRecord c;
    ClrMake(&c, kModelHsb, 0, 0, saturation, brightness);
    ClrSetS16(&c, 0, int16_t(hue));
    return c;
}

// The order differs from HSB: lightness is value[2] and saturation value[3].
ColorRecord Hls(int hue, int lightness, int saturation) {
    ColorRecord c;
    ClrMake(&c, kModelHls, 0, 0, lightness, saturation);
    ClrSetS16(&c, 0, int16_t(hue));
    return c;
}

// An RGB colour with its HSB brightness replaced.
ColorRecord WithBrightness(const ColorRecord& rgb, int v) {
    // Hue and saturation survive, so the three components scale together: red 200, green 100, blue
    // 0 with v 100 becomes about 100, 50, 0.
    ColorRecord hsb = Hsb(0, 0, 0), out;
    ClrRgbToHsb(&hsb, &rgb);
    hsb.value[3] = uint8_t(v);
    ClrHsbToRgb(&out, &hsb);
    return out;
}

// The ink triple of a CMY colour taken as red, green and blue (the amount of ink).
ColorRecord InkAsRgb(const ColorRecord& cmy) {
    // Cyan ends up in value[2], magenta in value[1] and yellow in value[0], which is why callers
    // read the result back in reverse order.
    ColorRecord rgb;
    ClrMakeRgb(&rgb, cmy.value[0], cmy.value[1], cmy.value[2]);
    return rgb;
}

// Degrees run counter-clockwise from the right, 0 to 359; dy is flipped because device y grows
// downwards. A point straight below the centre gives -90, which wraps to 270. The centre itself
// counts as 0.
int AngleDegrees(POINT centre, int x, int y) {
    const double dx = x - centre.x, dy = centre.y - y;
    if (dx == 0 && dy == 0) return 0;
    const int degrees = int(std::lround(std::atan2(dy, dx) * 180 / std::numbers::pi));
    return (degrees % 360 + 360) % 360;
}

// Each pixel goes through the same function as a mouse press, so the picture shows the colour a
// press there picks. Pixels that function rejects keep the background.
void BuildCube(ColorCtrlState* s) {
    const ColorViewLayout& l = s->layout;
    RasterImage* image = s->view;
    const int top = std::min(l.A1.y, l.UL.y), bottom = std::max(l.B.y, l.A2.y);
    // The bounding box is clamped to the image because PixelAt does not check its coordinates.
    for (int y = std::max(0, top); y <= std::min(bottom, image->height - 1); ++y)
        for (int x = std::max(0, int(l.A2.x)); x <= std::min(int(l.A3.x), image->width - 1); ++x) {
            ColorRecord c;
            ClrMake(&c, s->kind == 1 ? kModelRgb : s->kind == 2 ? kModelCmy : kModelCmyk255, 0, 0, 0, 0);
            if (!ColorViewCubePress(l, s->kind, {x, y}, &c)) continue;
            uint8_t* p = PixelAt(image, x, y);
            // The image for kind 5 is CMYK, so the inks are stored as they are. Black stays 0 here
            // since it has its own slider.
            if (s->kind == 5) {
                p[0] = c.value[0];
                p[1] = c.value[1];
                p[2] = c.value[2];
                p[3] = 0;
            } else if (s->kind == 2) {
                // The complement of yellow is blue, the first byte of an RGB pixel, so the inks
                // are taken in reverse order.
                p[0] = uint8_t(255 - c.value[2]);
                p[1] = uint8_t(255 - c.value[1]);
                p[2] = uint8_t(255 - c.value[0]);
            } else {
                p[0] = c.value[0];
                p[1] = c.value[1];
                p[2] = c.value[2];
            }
        }
}

void BuildHsb(ColorCtrlState* s) {
    const ColorViewLayout& l = s->layout;
    const int side = 2 * l.r;
    const int hue = ClrGetS16(&s->current, 0);
    ColorRecord rgb;
    for (int e = 0; e < side; ++e)
        for (int i = 0; side - i > 0 && i + e < side; ++i) {
            // Brightness falls from left to right and saturation from the bottom edge to the
            // slanted one. With side 200, i 100 and e 50 both come to 128. The loop condition
            // keeps side - i above 0 for the division below.
            const int brightness = int(std::lround(double(side - i) / side * 255));
            const int saturation = int(std::lround(double(side - e - i) / (side - i) * 255));
            // The cast allows taking the address of a temporary, which lives until the end of this
            // statement; the pointer must not be kept.
            ClrHsbToRgb(&rgb, &(const ColorRecord&)Hsb(hue, saturation, brightness));
            PutRgb(s->view, l.triangle.left + i, l.triangle.bottom - 1 - e, rgb);
        }
    // The hue ring: a band about 4 pixels wide inside the outer radius.
    const int outer = l.ringOuter;
    const POINT c = l.ringCentre;
    for (int y = c.y - outer; y <= c.y + outer; ++y)
        for (int x = c.x - outer; x <= c.x + outer; ++x) {
            const double d = std::hypot(double(x - c.x), double(y - c.y));
            if (d > outer + 0.5 || d < outer - 4) continue;
            // The ring shows pure hues at full saturation and brightness, independent of the
            // current colour.
            ClrHsbToRgb(&rgb, &(const ColorRecord&)Hsb(AngleDegrees(c, x, y), 255, 255));
            PutRgb(s->view, x, y, rgb);
        }
}

void BuildPlane(ColorCtrlState* s) {
    const ColorViewLayout& l = s->layout;
    const int H = l.H, R = l.R;
    // Both 2 * R and H - 10 are divisors below.
    if (R <= 0 || H <= 10) return;
    std::vector<uint8_t> in(size_t(2 * R) * 3), out(size_t(2 * R) * 3);
    // Rows count from the bottom and leave 5 pixels free at each end. With H 110, row 55 gives 50
    // * 255 / 100 = 127, about the middle of the range.
    for (int row = 5; row <= H - 6; ++row) {
        const int y = s->view->height - 1 - row;
        if (y < 0 || y >= s->view->height) continue;
        for (int column = 0; column < 2 * R; ++column) {
            ColorRecord rgb;
            if (s->kind == 7) {
                // For Lab, L comes from the current colour, a runs across and b upwards. Both are
                // signed bytes, so the range 0 to 255 is shifted down by 128. This loop only
                // gathers the row, which is converted in one call further down.
                in[size_t(column) * 3] = s->current.value[0];
                in[size_t(column) * 3 + 1] = uint8_t(int8_t(column * 255 / (2 * R) - 128));
                in[size_t(column) * 3 + 2] = uint8_t(int8_t((row - 5) * 255 / (H - 10) - 128));
                continue;
            }
            ColorRecord yiq;
            ClrMake(&yiq, kModelYiq, s->current.value[0], column * 255 / (2 * R), (row - 5) * 255 / (H - 10));
            ClrYiqToRgb(&rgb, &yiq);
            PutRgb(s->view, l.D.x - R + column, y, rgb);
        }
        if (s->kind != 7) continue;
        const ColorConversionContext* cms = s->conversion ? s->conversion->conversion : nullptr;
        // The out buffer is read only when this call reports success.
        const bool converted = CmsRowsLabToRgb(cms, out.data(), in.data(), 2 * R, 1) != 0;
        for (int column = 0; column < 2 * R; ++column) {
            ColorRecord rgb;
            if (converted) {
                // The converted row is in blue, green, red order, while ClrMakeRgb takes red
                // first.
                ClrMakeRgb(&rgb, out[size_t(column) * 3 + 2], out[size_t(column) * 3 + 1],
                           out[size_t(column) * 3]);
            } else {
                // Without the lookup table the plane is converted colour by colour.
                ColorRecord lab;
                ClrMake(&lab, kModelLab, in[size_t(column) * 3], in[size_t(column) * 3 + 1],
                        in[size_t(column) * 3 + 2]);
                ClrLabToRgb(&rgb, &lab);
            }
            PutRgb(s->view, l.D.x - R + column, y, rgb);
        }
    }
}

void BuildDisc(ColorCtrlState* s) {
    const ColorViewLayout& l = s->layout;
    const int lightness = s->current.value[2];
    // The radius depends on the lightness, so the disc changes size as well as colour with the
    // slider.
    const int rho = ColorViewDiscRadius(l, lightness);
    ColorRecord centre;
    // With saturation 0 the hue has no effect, so the centre is the grey of this lightness.
    ClrHlsToRgb(&centre, &(const ColorRecord&)Hls(0, lightness, 0));
    for (int y = l.D.y - rho; y <= l.D.y + rho; ++y)
        for (int x = l.D.x - rho; x <= l.D.x + rho; ++x) {
            const double d = std::hypot(double(x - l.D.x), double(y - l.D.y));
            if (d > rho) continue;
            ColorRecord rim, rgb;
            ClrHlsToRgb(&rim, &(const ColorRecord&)Hls(AngleDegrees(l.D, x, y), lightness, 255));
            const double t = d / rho;
            // Only the rim colour is converted per pixel; the rest is a straight blend in RGB from
            // the centre. Halfway out, a centre red of 128 and a rim red of 255 give 192.
            ClrMakeRgb(&rgb, int(std::lround(centre.value[2] + (rim.value[2] - centre.value[2]) * t)),
                       int(std::lround(centre.value[1] + (rim.value[1] - centre.value[1]) * t)),
                       int(std::lround(centre.value[0] + (rim.value[0] - centre.value[0]) * t)));
            PutRgb(s->view, x, y, rgb);
        }
}

// ---- marks ----

void XorRect(HDC dc, int left, int top, int right, int bottom) {
    // The inversion comes from the DC: ColorViewDrawAll selects the XOR raster op, the white pen
    // and the null brush before the marks are drawn.
    Rectangle(dc, left, top, right, bottom);
}

// Rectangle leaves out its right and bottom edges, hence the + 1: size 7 covers p.x - 3 to p.x +
// 3.
void XorBox(HDC dc, POINT p, int size) {
    XorRect(dc, p.x - size / 2, p.y - size / 2, p.x + size / 2 + 1, p.y + size / 2 + 1);
}

// LineTo does not draw the end point itself.
void Line(HDC dc, POINT a, POINT b) {
    MoveToEx(dc, a.x, a.y, nullptr);
    LineTo(dc, b.x, b.y);
}

// Moves a by the step from o to b, which completes a parallelogram. With o (100, 100), a (150,
// 100) and b (100, 60) the result is (150, 60).
POINT Add(POINT a, POINT b, POINT o) {
    return {a.x + b.x - o.x, a.y + b.y - o.y};
}

void DrawArrowHead(HDC dc, POINT end, int axis, COLORREF colour) {
    POINT t[3];
    if (axis == 1) {
        t[0] = {end.x - 5, end.y};
        t[1] = {end.x + 5, end.y};
        t[2] = {end.x, end.y - 7};
    } else if (axis == 2) {
        t[0] = {end.x - 3, end.y - 5};
        t[1] = {end.x - 7, end.y + 4};
        t[2] = {end.x + 1, end.y + 4};
    } else {
        t[0] = {end.x + 3, end.y - 5};
        t[1] = {end.x + 7, end.y + 4};
        t[2] = {end.x - 1, end.y + 4};
    }
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    Polygon(dc, t, 3);
    // The brush has to be out of the DC before it is deleted.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
}

// This has to run before the XOR raster op is selected, or the arrow heads would not show their
// own colours.
void DrawCubeAxes(ColorCtrlState* s, HDC dc) {
    const ColorViewLayout& l = s->layout;
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(s->kind == 1 ? WHITE_PEN : BLACK_PEN));
    const POINT ends[3] = {l.A1, l.A2, l.A3};
    for (const POINT& e : ends)
        Line(dc, l.O, e);
    SelectObject(dc, oldPen);
    static constexpr COLORREF kRgb[3] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    static constexpr COLORREF kInk[3] = {RGB(0, 255, 255), RGB(255, 0, 255), RGB(255, 255, 0)};
    for (int axis = 1; axis <= 3; ++axis)
        DrawArrowHead(dc, ends[axis - 1], axis, s->kind == 1 ? kRgb[axis - 1] : kInk[axis - 1]);
}

void DrawCubeMarks(ColorCtrlState* s, HDC dc) {
    const ColorViewLayout& l = s->layout;
    POINT p[3];
    for (int axis = 1; axis <= 3; ++axis) {
        // The box size of 7 is the one ColorViewHandleAt tests, so the visible box is the area
        // that can be grabbed.
        p[axis - 1] = ColorViewAxisPoint(l, axis, s->current.value[ColorViewAxisChannel(s->kind, axis)]);
        XorBox(dc, p[axis - 1], 7);
    }
    const POINT o = l.O;
    const POINT p12 = Add(p[0], p[1], o), p13 = Add(p[0], p[2], o), p23 = Add(p[1], p[2], o);
    const POINT corner = Add(p12, p[2], o);
    // These are nine of the box's twelve edges; the other three run from the origin along the
    // axes. Each edge is drawn once, as a second XOR pass would erase it.
    Line(dc, p[0], p12);
    Line(dc, p[0], p13);
    Line(dc, p[1], p12);
    Line(dc, p[1], p23);
    Line(dc, p[2], p13);
    Line(dc, p[2], p23);
    Line(dc, corner, p12);
    Line(dc, corner, p13);
    Line(dc, corner, p23);
}

// The reverse of AngleDegrees: hue 0 lies to the right of the centre and hue 90 above it, hence
// the subtraction for y.
POINT HueMark(const ColorViewLayout& l, int hue, int radius) {
    const double a = hue * std::numbers::pi / 180;
    return {l.ringCentre.x + int(std::lround(radius * std::cos(a))),
            l.ringCentre.y - int(std::lround(radius * std::sin(a)))};
}

void DrawHsbLabels(ColorCtrlState* s, HDC dc) {
    const ColorViewLayout& l = s->layout;
    HGDIOBJ oldFont = SelectObject(dc, DlgGetFont());
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    // Labels are left out when the ring is too small for the font. With ringOuter 30 the limit is
    // 22: a height of 13 gives 19 and is drawn, 16 gives 24 and is not.
    if (3 * tm.tmHeight / 2 < l.ringOuter - 8) {
        static constexpr UINT kIds[6] = {14486, 14485, 14487, 14483, 14488, 14484};
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        SetBkMode(dc, OPAQUE);
        const int oldRop = SetROP2(dc, R2_COPYPEN);
        for (int i = 0; i < 6; ++i) {
            char text[32] = {};
            if (LoadStringA(LibResourceModule, kIds[i], text, sizeof text) <= 0) continue;
            // The labels stand 60 degrees apart, starting at hue 0, on the corners of the hexagon
            // that DrawHsbMarks draws.
            const POINT at = HueMark(l, i * 60, l.ringOuter - 6);
            SIZE size = {};
            // Only the first character of the loaded string is measured and drawn.
            GetTextExtentPoint32A(dc, text, 1, &size);
            // Beside the point, towards the ring's centre.
            const int x = at.x + (at.x > l.ringCentre.x   ? -size.cx - 3
                                  : at.x < l.ringCentre.x ? 3
                                                          : -size.cx / 2);
            const int y = at.y + (at.y > l.ringCentre.y   ? -size.cy - 1
                                  : at.y < l.ringCentre.y ? 1
                                                          : -size.cy / 2);
            TextOutA(dc, x, y, text, 1);
        }
        SetROP2(dc, oldRop);
    }
    SelectObject(dc, oldFont);
}

void DrawHsbMarks(ColorCtrlState* s, HDC dc) {
    const ColorViewLayout& l = s->layout;
    XorBox(dc, ColorViewColourToPoint(l, 3, s->current), 9);
    const int hue = ClrGetS16(&s->current, 0);
    const POINT m = HueMark(l, hue, l.ringOuter - 2);
    // The ends at 5 allow for the missing last pixel, so both diagonals reach 4 pixels from the
    // middle.
    Line(dc, {m.x - 4, m.y - 4}, {m.x + 5, m.y + 5});
    Line(dc, {m.x + 4, m.y - 4}, {m.x - 5, m.y + 5});
    XorBox(dc, m, 5);
    POINT hexagon[7];
    for (int i = 0; i < 6; ++i)
        hexagon[i] = HueMark(l, i * 60, l.ringOuter - 6);
    // Polyline does not close the figure, so the first corner is repeated.
    hexagon[6] = hexagon[0];
    Polyline(dc, hexagon, 7);
}

// One colour per row of the strip, from the bottom.
ColorRecord StripColour(const ColorCtrlState* s, int v, int row, int height) {
    // The slider's component is replaced by v and the rest taken from the current colour, matching
    // what SetSliderValue would set. A new kind needs a case in both places.
    ColorRecord rgb, c = s->current;
    ClrInitRgbBlack(&rgb);
    switch (s->kind) {
    case 1:
        rgb = WithBrightness(c, v);
        break;
    case 2: {
        // The strongest ink becomes v and the others follow. Cyan 200, magenta 100 and yellow 0
        // with v 100 become 100, 50, 0, shown as red 155, green 205, blue 255.
        const ColorRecord back = WithBrightness(InkAsRgb(c), v);
        // The ink amounts shown as CMY.
        ClrMakeRgb(&rgb, 255 - back.value[2], 255 - back.value[1], 255 - back.value[0]);
        break;
    }
    case 5:
        // The black slider shows black ink alone, from white at the bottom towards black at the
        // top.
        ClrMakeRgb(&rgb, 255 - v, 255 - v, 255 - v);
        break;
    case 7: {
        ColorRecord lab;
        ClrMake(&lab, kModelLab, v, c.value[1], c.value[2]);
        ClrLabToRgb(&rgb, &lab);
        break;
    }
    case 9: {
        ColorRecord yiq;
        ClrMake(&yiq, kModelYiq, v, c.value[1], c.value[2]);
        ClrYiqToRgb(&rgb, &yiq);
        break;
    }
    case 10:
        ClrHlsToRgb(&rgb, &(const ColorRecord&)Hls(ClrGetS16(&c, 0), v, c.value[3]));
        break;
    case 6:
    case 8: {
        const ColorRecord& a = s->gradient[0];
        const ColorRecord& b = s->gradient[1];
        // The result is gradient[0] at v 0 and moves towards gradient[1]; index 2 is red, so it is
        // passed first.
        auto mix = [&](int k) { return a.value[k] + (b.value[k] - a.value[k]) * v / 255; };
        ClrMakeRgb(&rgb, mix(2), mix(1), mix(0));
        break;
    }
    case 15:
        // The ramp has 256 entries whatever the strip's height: row 64 of 128 reads entry 128.
        // Here v is not used.
        ToRgb(&rgb, s->ramp[std::clamp(row * 256 / std::max(height, 1), 0, 255)]);
        break;
    default:
        break;
    }
    return rgb;
}

void DrawStrip(ColorCtrlState* s, HDC dc) {
    const RECT& r = SliderRect(s);
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0 || !s->screen) return;
    RasterImage* strip = RasterImageCreate(RIMG_RGB24, width, height, 0, 0);
    if (!strip) return;
    for (int row = 0; row < height; ++row) {
        // Row 0 is the bottom of the image, so the smallest value lies at the bottom. The division
        // keeps v below 255: with height 100 the top row gets 252.
        const ColorRecord rgb = StripColour(s, row * 255 / height, row, height);
        uint8_t* p = strip->pixels + size_t(row) * strip->stride;
        for (int x = 0; x < width; ++x) {
            p[3 * x] = rgb.value[0];
            p[3 * x + 1] = rgb.value[1];
            p[3 * x + 2] = rgb.value[2];
        }
    }
    const RasterRect window = {r.left, r.top, r.right - 1, r.bottom - 1};
    RasterDrawToWindow(s->screen, dc, strip, &window, nullptr);
    RasterImageFree(strip);
}

// The box is 7 pixels high and sticks out 2 pixels on either side of the strip. It serves both
// drawing and hit testing.
RECT SliderMarkBox(const ColorCtrlState* s, int value) {
    const RECT& r = SliderRect(s);
    const int y = ColorViewSliderMarkY(r, value);
    return {r.left - 2, y - 4, r.right + 2, y + 3};
}

void DrawSliderMark(ColorCtrlState* s, HDC dc, int value) {
    const RECT m = SliderMarkBox(s, value);
    XorRect(dc, m.left, m.top, m.right, m.bottom);
    // The second outline lies just inside the first, making a frame two pixels thick without
    // overlap, which XOR would cancel.
    XorRect(dc, m.left + 1, m.top + 1, m.right - 1, m.bottom - 1);
}

bool InBox(POINT p, POINT centre, int size) {
    return std::abs(p.x - centre.x) <= size / 2 && std::abs(p.y - centre.y) <= size / 2;
}

void SetWithNotify(ColorCtrlState* s, const ColorRecord& c, int keys) {
    ColorCtrlSetColor(s, &c, 1, keys, 1, 0);
}

// Kinds 1 and 2 scale all three components together; the others change one component and leave the
// rest.
void SetSliderValue(ColorCtrlState* s, int v, int keys) {
    ColorRecord c = s->current;
    switch (s->kind) {
    case 1:
        c = WithBrightness(c, v);
        break;
    case 2: {
        const ColorRecord back = WithBrightness(InkAsRgb(c), v);
        // InkAsRgb put cyan in value[2], so reading backwards restores the order cyan, magenta,
        // yellow.
        ClrMake(&c, kModelCmy, back.value[2], back.value[1], back.value[0]);
        break;
    }
    case 5:
        c.value[3] = uint8_t(v);
        break;
    case 10:
        c.value[2] = uint8_t(v);
        break;
    default: // grey strips, Lab L, YIQ Y
        c.value[0] = uint8_t(v);
        break;
    }
    SetWithNotify(s, c, keys);
}

} // namespace

// The reverse of SetSliderValue, giving the place of the mark. For kinds 1 and 2 the largest
// component is the brightness: 200, 100, 0 puts the mark at 200.
int ColorViewSliderValueOf(int kind, const ColorRecord& c) {
    switch (kind) {
    case 5:
        return c.value[3];
    case 1:
        return std::max({c.value[0], c.value[1], c.value[2]});
    case 2:
        return std::max({c.value[0], c.value[1], c.value[2]});
    case 10:
        return c.value[2];
    default:
        return c.value[0];
    }
}

void ColorViewBuildImage(ColorCtrlState* s) {
    const ColorViewLayout& l = s->layout;
    const int type = s->kind == 5 ? RIMG_CMYK32 : RIMG_RGB24;
    // The picture of these kinds depends on the current colour, such as its hue or lightness, so
    // it is rendered again each time. A cube depends on size, kind and background alone.
    const bool everyPaint = s->kind == 3 || s->kind == 7 || s->kind == 9 || s->kind == 10;
    bool rebuild = !s->view || s->view->width != l.W || s->view->height != l.H || s->view->type != type ||
                   s->kindDrawn != s->kind || everyPaint;
    if (!ClrEqual(&s->builtBackground, &s->background)) rebuild = true;
    if (!rebuild) return;
    // The existing image is reused while its size and type still fit.
    if (!s->view || s->view->width != l.W || s->view->height != l.H || s->view->type != type) {
        RasterImageFree(s->view);
        s->view = RasterImageCreate(type, l.W, l.H, 0, 0);
        // With s->view null, the next call tries again.
        if (!s->view) return;
    }
    s->offscreenWidth = l.W;
    s->offscreenHeight = l.H;
    // The background has to be filled first, since the builders below leave pixels outside their
    // shape untouched. The strip kinds get nothing but this background.
    FillBackground(s->view, s->background);
    s->builtBackground = s->background;
    if (IsCube(s->kind))
        BuildCube(s);
    else if (s->kind == 3)
        BuildHsb(s);
    else if (s->kind == 7 || s->kind == 9)
        BuildPlane(s);
    else if (s->kind == 10)
        BuildDisc(s);
    s->kindDrawn = s->kind;
}

void ColorViewDrawAll(ColorCtrlState* s, HDC dc) {
    if (IsCube(s->kind)) DrawCubeAxes(s, dc);
    if (HasSideSlider(s->kind) || IsStrip(s->kind)) DrawStrip(s, dc);
    if (s->kind == 3) DrawHsbLabels(s, dc);
    // XOR with white inverts what lies below. Everything drawn in its own colours therefore comes
    // before this line, and the DC is put back afterwards.
    const int oldRop = SetROP2(dc, R2_XORPEN);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(WHITE_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    if (IsCube(s->kind)) DrawCubeMarks(s, dc);
    if (s->kind == 3) DrawHsbMarks(s, dc);
    if (s->kind == 7 || s->kind == 9 || s->kind == 10) {
        const POINT p = ColorViewColourToPoint(s->layout, s->kind, s->current);
        XorBox(dc, p, 9);
        if (s->kind == 10) Line(dc, s->layout.D, p);
    }
    if (HasSideSlider(s->kind) || IsStrip(s->kind))
        DrawSliderMark(s, dc, ColorViewSliderValueOf(s->kind, s->current));
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    SetROP2(dc, oldRop);
    // Sent after the marks are drawn and the DC is restored; the parent handles it before this
    // function returns.
    if (s->kind == 7) SendMessageA(GetParent(s->window), kColorCtrlLabMarked, 0, 0);
}

// The numbers are those kept in s->tracking. Cubes use 1 to 3 for the axes and 4 for the slider,
// strips use 4. The rest use 1 for the mark in the picture, 2 for the slider and 3 for the hue
// mark. Where handles overlap, the one tested first wins.
int ColorViewHandleAt(const ColorCtrlState* s, POINT p) {
    const ColorViewLayout& l = s->layout;
    const RECT mark = SliderMarkBox(s, ColorViewSliderValueOf(s->kind, s->current));
    const bool onMark = PtInRect(&mark, p) != 0;
    if (IsCube(s->kind)) {
        for (int axis = 1; axis <= 3; ++axis)
            if (InBox(p, ColorViewAxisPoint(l, axis, s->current.value[ColorViewAxisChannel(s->kind, axis)]),
                      7))
                return axis;
        return onMark ? 4 : 0;
    }
    if (IsStrip(s->kind)) return onMark ? 4 : 0;
    if (InBox(p, ColorViewColourToPoint(l, s->kind, s->current), 9)) return 1;
    // The slider box is worked out for each kind, but kind 3 has no slider and must not match it.
    if (s->kind != 3 && onMark) return 2;
    if (s->kind == 3 && InBox(p, HueMark(l, ClrGetS16(&s->current, 0), l.ringOuter - 2), 9)) return 3;
    return 0;
}

void ColorViewPress(ColorCtrlState* s, POINT p, int keys) {
    const int handle = ColorViewHandleAt(s, p);
    if (IsCube(s->kind)) {
        // Grabbing a handle leaves the colour as it is until the first drag.
        if (handle) {
            s->tracking = handle;
            return;
        }
        ColorRecord c = s->current;
        if (ColorViewCubePress(s->layout, s->kind, p, &c)) SetWithNotify(s, c, keys);
        return;
    }
    if (IsStrip(s->kind)) {
        // A press beside the mark does nothing on a strip.
        if (handle == 4) s->tracking = 4;
        return;
    }
    if (handle) {
        s->tracking = handle;
        return;
    }
    const RECT& slider = s->layout.slider;
    if (s->kind != 3 && PtInRect(&slider, p)) {
        // The number has to be set first, because ColorViewDrag reads it to see that the slider is
        // meant. The mark then jumps to the pointer.
        s->tracking = 2;
        ColorViewDrag(s, p, keys);
        return;
    }
    ColorRecord c = s->current;
    // Presses outside the disc are ignored; its radius is that of the current lightness.
    if (s->kind == 10 && std::hypot(double(p.x - s->layout.D.x), double(p.y - s->layout.D.y)) >
                             ColorViewDiscRadius(s->layout, c.value[2]))
        return;
    const int tracking = ColorViewPointToColour(s->layout, s->kind, 0, p, &c);
    // For kind 3 a result of 0 means the press hit nothing usable. Any other result becomes the
    // tracked handle, so the drag can go on from this press.
    if (s->kind == 3 && tracking == 0) return;
    if (s->kind == 3) s->tracking = tracking;
    SetWithNotify(s, c, keys);
}

void ColorViewDrag(ColorCtrlState* s, POINT p, int keys) {
    const ColorViewLayout& l = s->layout;
    if (IsCube(s->kind) && s->tracking >= 1 && s->tracking <= 3) {
        ColorRecord c = s->current;
        // One component changes; the other two axes keep their values.
        c.value[ColorViewAxisChannel(s->kind, s->tracking)] = uint8_t(ColorViewAxisValue(l, s->tracking, p));
        SetWithNotify(s, c, keys);
        return;
    }
    // The slider is number 4 for cubes and strips but 2 for the other kinds.
    const bool slider = (IsCube(s->kind) || IsStrip(s->kind)) ? s->tracking == 4 : s->tracking == 2;
    if (slider) {
        const int v = ColorViewSliderValue(SliderRect(s), p.y);
        if (s->kind == 10) {
            // Only the preview of the new lightness until the release.
            s->previewRadius = ColorViewDiscRadius(l, v);
            // The colour in s->current stays unchanged during the drag, so the disc image and the
            // slider's mark still show the old lightness.
            s->third.value[2] = uint8_t(v);
            InvalidateRect(s->window, nullptr, FALSE);
            return;
        }
        SetSliderValue(s, v, keys);
        return;
    }
    if (s->tracking == 1 || s->tracking == 3) {
        ColorRecord c = s->current;
        ColorViewPointToColour(l, s->kind, s->tracking, p, &c);
        SetWithNotify(s, c, keys);
    }
}

// Must run while s->tracking still holds the handle of the drag; it is not cleared here.
void ColorViewRelease(ColorCtrlState* s, POINT p) {
    if (s->kind == 10 && s->tracking == 2) {
        // The preview ends before the colour is set. The final lightness comes from the release
        // point, not from the last preview.
        s->previewRadius = 0;
        ColorRecord c = s->current;
        c.value[2] = uint8_t(ColorViewSliderValue(s->layout.slider, p.y));
        SetWithNotify(s, c, 0);
        InvalidateRect(s->window, nullptr, FALSE);
    } else if ((s->kind == 7 || s->kind == 9) && s->tracking == 2) {
        // The slider changed L or Y, on which the whole plane depends, so the view is repainted
        // for the final value.
        InvalidateRect(s->window, nullptr, FALSE);
    }
}
