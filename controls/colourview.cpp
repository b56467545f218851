/*
 * Translates between mouse points and colour values for the views of a colour control, without
 * drawing or keeping state. ColorViewLayoutFor turns a control's size into the geometry that the
 * other functions take, so points and marks agree only when they use the same layout. Cube axes,
 * cube faces and the slider have their own pairs or single conversions, while
 * ColorViewPointToColour and ColorViewColourToPoint serve the HSB, Lab, YIQ and HLS areas. The
 * integer divisions drop fractions, so a value sent to a point and back can change slightly.
 */
#include "colourview.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

int Round(double v) {
    return static_cast<int>(std::lround(v));
}

// Degrees counter-clockwise from the right (screen y grows downwards), 0-359.
int AngleOf(POINT centre, POINT point) {
    // A point 10 pixels straight below the centre gives dy = -10 and -90 degrees, which the final
    // modulo turns into 270.
    const double dx = point.x - centre.x, dy = centre.y - point.y;
    if (dx == 0 && dy == 0) return 0;
    const int degrees = Round(std::atan2(dy, dx) * 180 / std::numbers::pi);
    return (degrees % 360 + 360) % 360;
}

double DistanceOf(POINT a, POINT b) {
    return std::hypot(double(a.x - b.x), double(a.y - b.y));
}

POINT AxisEnd(const ColorViewLayout& l, int axis) {
    return axis == 1 ? l.A1 : axis == 2 ? l.A2 : l.A3;
}

int Clamp255(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, 0, 255));
}

} // namespace

// The RGB cube runs its axes backwards: axes 1, 2, 3 are channels 2, 1, 0. Other kinds use 0, 1,
// 2.
int ColorViewAxisChannel(int kind, int axis) {
    return kind == kViewRgbCube ? 3 - axis : axis - 1;
}

// Value 0 lands on O and 255 on the axis end. With O.y = 100 and an end at y = 12, 128 gives 100 -
// 44 = 56.
POINT ColorViewAxisPoint(const ColorViewLayout& l, int axis, int value) {
    const POINT e = AxisEnd(l, axis);
    return {l.O.x + (e.x - l.O.x) * value / 255, l.O.y + (e.y - l.O.y) * value / 255};
}

// Using the longer extent gives the finer steps, and the other coordinate is ignored, so a drag
// may stray off the line. With O.y = 100 and an end at y = 12, y = 56 gives 255 * 44 / 88 = 127.
int ColorViewAxisValue(const ColorViewLayout& l, int axis, POINT p) {
    const POINT e = AxisEnd(l, axis);
    const int dx = e.x - l.O.x, dy = e.y - l.O.y;
    // Steep lines take the value from y, the others from x.
    if (std::abs(dy) > std::abs(dx) || dx == 0)
        return dy == 0 ? 0 : Clamp255(int64_t{255} * (p.y - l.O.y) / dy);
    return Clamp255(int64_t{255} * (p.x - l.O.x) / dx);
}

// Finds the face under the point and sets its two channels, with the third 0. On a shared edge the
// earlier face wins. Outside the faces it returns false and leaves the colour alone.
bool ColorViewCubePress(const ColorViewLayout& l, int kind, POINT p, ColorRecord* colour) {
    // The faces in order: A1-A2, A1-A3, A2-A3, each spanned by two axes.
    static constexpr int kFaces[3][2] = {{1, 2}, {1, 3}, {2, 3}};
    const int64_t px = p.x - l.O.x, py = p.y - l.O.y;
    for (const auto& face : kFaces) {
        const POINT a = AxisEnd(l, face[0]), b = AxisEnd(l, face[1]);
        const int64_t ux = a.x - l.O.x, uy = a.y - l.O.y, vx = b.x - l.O.x, vy = b.y - l.O.y;
        // A zero determinant means the two axes span no area, as in a very small control, and
        // would divide by zero below.
        const int64_t det = ux * vy - uy * vx;
        if (det == 0) continue;
        // The point as O + u (A - O) + v (B - O), u and v scaled to 0-255.
        const int64_t u = 255 * (px * vy - py * vx) / det;
        // With A - O = (0, -80), B - O = (-70, 40) and the point at (-35, -20), det is -5600 and
        // both u and v come to 127.
        const int64_t v = 255 * (ux * py - uy * px) / det;
        if (u < 0 || u > 255 || v < 0 || v > 255) continue;
        colour->value[ColorViewAxisChannel(kind, 1)] = 0;
        colour->value[ColorViewAxisChannel(kind, 2)] = 0;
        colour->value[ColorViewAxisChannel(kind, 3)] = 0;
        colour->value[ColorViewAxisChannel(kind, face[0])] = uint8_t(u);
        colour->value[ColorViewAxisChannel(kind, face[1])] = uint8_t(v);
        return true;
    }
    return false;
}

// Value 0 sits at bottom and 255 one pixel above top. For a slider from 6 to 194, 128 gives 194 -
// 94 = 100.
int ColorViewSliderMarkY(const RECT& slider, int value) {
    return slider.bottom + std::clamp(value, 0, 255) * (slider.top - slider.bottom - 1) / 255;
}

int ColorViewSliderValue(const RECT& slider, int y) {
    const int span = slider.bottom - slider.top;
    if (span <= 0) return 0;
    // Clamping y lets a drag run past either end, and makes the mark's highest position, top - 1,
    // read as 255.
    return Clamp255(int64_t{255} * (slider.bottom - std::clamp(y, int(slider.top), int(slider.bottom))) /
                    span);
}

ColorViewLayout ColorViewLayoutFor(int width, int height) {
    ColorViewLayout l;
    l.W = width + 1;
    l.H = height + 1;
    const int W = l.W, H = l.H;
    // Half the smaller free extent, never negative. A 299 x 199 control has W = 300 and H = 200,
    // so R = min(135, 95) = 95.
    const int R = std::max(0, std::min((W - 30) / 2, (H - 10) / 2));
    l.R = R;
    l.D = {R + 4, H / 2};
    l.O = {R + 4, (H - 24) / 2 + 12};
    l.q = ((H - 24) / 2) / 2;
    l.A1 = {R + 4, 12};
    l.A2 = {9, l.O.y + l.q};
    l.A3 = {2 * R - 1, l.O.y + l.q};
    // UL, UR and B complete the cube's parallelograms: UL is A1 + A2 - O, UR is A1 + A3 - O and B
    // is A2 + A3 - O.
    l.UL = {9, l.q + 12};
    l.UR = {2 * R - 1, l.q + 12};
    l.B = {R + 4, l.O.y + 2 * l.q};
    const int left = 2 * R + 12;
    // The slider is 2 * R / 7 wide if that fits, else it ends 5 pixels before the edge. With R =
    // 95 and W = 300 it runs from 202 to 229.
    const int right = W - 5 - left > 2 * R / 7 ? left + 2 * R / 7 : W - 5;
    l.slider = {left, 6, right, H - 6};
    l.viewsWidth = right + 5;
    l.r = W > H ? H / 2 - 10 : W / 2 - 8;
    l.triangle = {R + 12 - l.r, H / 2 - l.r, R + 12 + l.r, H / 2 + l.r};
    l.ringCentre = {R + 12 + l.r / 2 + 5, H / 4 + 5};
    l.ringOuter = l.r / 2;
    const int m = (right + 5) / 2;
    l.strip = {m - 40, 5, m + 40, H - 6};
    return l;
}

// Widest at middle lightness and 1 at both ends. For R = 95, lightness 64 gives 94 * 64 / 127 + 1
// = 48, and 127 or 128 gives 95.
int ColorViewDiscRadius(const ColorViewLayout& layout, int lightness) {
    lightness = std::clamp(lightness, 0, 255);
    return (layout.R - 1) * std::min(lightness, 255 - lightness) / 127 + 1;
}

// Returns the handle that was hit, 3 for the hue ring and 1 for the main area, or 0 with the
// colour unchanged. Only the channels of that handle are written.
int ColorViewPointToColour(const ColorViewLayout& l, int kind, int tracking, POINT p, ColorRecord* colour) {
    const int H = l.H, R = l.R;
    switch (kind) {
    case kViewHsb: {
        const double d = DistanceOf(p, l.ringCentre);
        const bool inBand = d > l.ringOuter - 8 && d <= l.ringOuter;
        // A drag begun on the ring keeps turning the hue after leaving the band, and one begun in
        // the triangle never switches to the ring.
        if ((inBand || tracking == 3) && tracking != 1) {
            ClrSetS16(colour, 0, static_cast<int16_t>(AngleOf(l.ringCentre, p)));
            return 3;
        }
        if (d <= l.ringOuter) return 0;
        const int side = 2 * l.r;
        if (side <= 0) return 0;
        const int h = std::clamp(int(p.x - (R + 12 - l.r)), 0, side);
        // The height is limited to the triangle at that column. With side 180, h = 45 and v = 90,
        // the limit is 135, so value[2] is 45 / 135 * 255 = 85 and value[3] is 191.
        const int v = std::clamp(int((H / 2 + l.r) - p.y), 0, side - h);
        // At the triangle's right corner (black) the saturation is undefined: keep it 0.
        colour->value[2] = side - h > 0 ? uint8_t(Round(double(side - h - v) / (side - h) * 255)) : 0;
        colour->value[3] = uint8_t(Round(double(side - h) / side * 255));
        return 1;
    }
    case kViewLab:
    case kViewYiq: {
        // Too small an area would divide by zero below; the press still counts as a hit.
        if (R <= 0 || H <= 10) return 1;
        const int x = std::clamp(int(p.x), int(l.D.x - R), int(l.D.x + R));
        const int y = std::clamp(int(p.y), 5, H - 5);
        if (kind == kViewLab) {
            const int halfHeight = std::max(1, (H - 10) / 2);
            // The halves scale differently so that the edges reach exactly -128 and 127.
            const int a = (x - l.D.x) * (x < l.D.x ? 128 : 127) / R;
            const int b = (l.D.y - y) * (y > l.D.y ? 128 : 127) / halfHeight;
            colour->value[1] = uint8_t(int8_t(std::clamp(a, -128, 127)));
            // Clamped before narrowing: with H = 201 the bottom row gives -96 * 128 / 95 = -129,
            // which would wrap to 127 as a signed byte.
            colour->value[2] = uint8_t(int8_t(std::clamp(b, -128, 127)));
        } else {
            const int i = (x - (l.D.x - R)) * 255 / (2 * R);
            const int q = ((H - 10) / 2 + l.D.y - y) * 255 / (H - 10);
            colour->value[1] = uint8_t(std::clamp(i, 0, 255));
            colour->value[2] = uint8_t(std::clamp(q, 0, 255));
        }
        return 1;
    }
    case kViewHls: {
        // Reads the lightness already in the colour, so that must be set beforehand. At a radius
        // of 48, a distance of 24 gives 128; points outside the disc give 255 and still set the
        // hue.
        const int rho = ColorViewDiscRadius(l, colour->value[2]);
        const int s = Round(DistanceOf(p, l.D) * 255 / rho);
        colour->value[3] = uint8_t(std::min(s, 255));
        ClrSetS16(colour, 0, static_cast<int16_t>(AngleOf(l.D, p)));
        return 1;
    }
    default:
        return 0;
    }
}

// Places the mark for a colour, undoing ColorViewPointToColour to within rounding. Kinds without
// such an area get the centre D.
POINT ColorViewColourToPoint(const ColorViewLayout& l, int kind, const ColorRecord& c) {
    const int H = l.H, R = l.R;
    switch (kind) {
    case kViewHsb: {
        const int d = c.value[3] * 2 * l.r / 255;
        return {R + 12 + l.r - d, H / 2 + l.r - d + c.value[2] * d / 255};
    }
    case kViewLab: {
        // The bytes hold signed values, so they are widened through int8_t; read as unsigned, -1
        // would become 255 and leave the area.
        const int a = int8_t(c.value[1]), b = int8_t(c.value[2]);
        return {R * (a + 128) * 2 / 255 + l.D.x - R, H - 5 + (-b - 128) * (H - 10) / 255};
    }
    case kViewYiq:
        return {R * c.value[1] * 2 / 255 + l.D.x - R, H - 5 + c.value[2] * (10 - H) / 255};
    case kViewHls: {
        const int rho = ColorViewDiscRadius(l, c.value[2]);
        const double angle = ClrGetS16(&c, 0) * std::numbers::pi / 180;
        return {l.D.x + Round(rho * std::cos(angle) * c.value[3] / 255),
                l.D.y - Round(rho * std::sin(angle) * c.value[3] / 255)};
    }
    default:
        return l.D;
    }
}
