// The filters that lens effects push for the drawing of one lens: the distortion filter, which
// bends every path (and text, drawn as glyph curves) inside a circle, and the override filter,
// which keeps, removes or replaces fills and outlines. The distortion of points is here too.
#include "udxlens.h"

#include "udxpath.h"
#include "worldrect.h"

#include <algorithm>
#include <cmath>
#include <new>

// --- distortion -------------------------------------------------------------------------------------

namespace {

constexpr double kPi = 3.14159265358979323846;

// The points where the line from a to b (relative to the centre) crosses the circle, strictly
// inside the segment, in the order the segment reaches them.
int Crossings(POINT a, POINT b, double radius, POINT out[2]) {
    // Both points are relative to the centre, so the circle is x² + y² = radius². The results are
    // relative too, and the caller adds the centre back.
    const double x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
    double cx[2], cy[2];
    // A vertical line has no finite slope, so it is solved from x alone. With radius 100 and x =
    // 60 the crossings are at y = -80 and 80; a line that just touches the circle gives none.
    if (a.x == b.x) {
        if (std::fabs(x0) >= radius) return 0;
        const double e = std::sqrt(radius * radius - x0 * x0);
        cx[0] = cx[1] = x0;
        cy[0] = -e;
        cy[1] = e;
    } else {
        // The line y = s*x + w is put into the circle's equation, giving A*x² + B*x + (w² -
        // radius²) = 0. From (-200, 60) to (200, 60) with radius 100, s is 0, w is 60 and D is
        // 25600, so x is 80 and -80.
        const double s = (y1 - y0) / (x1 - x0);
        const double w = y0 - x0 * s;
        const double A = s * s + 1, B = 2 * s * w;
        const double D = B * B - 4 * A * (w * w - radius * radius);
        if (D < 0) return 0;
        cx[0] = (-B + std::sqrt(D)) / (2 * A);
        cx[1] = (-B - std::sqrt(D)) / (2 * A);
        cy[0] = s * cx[0] + w;
        cy[1] = s * cx[1] + w;
    }
    const bool vertical = a.x == b.x;
    const double from = vertical ? y0 : x0, to = vertical ? y1 : x1;
    int n = 0;
    for (int i = 0; i < 2; ++i) {
        // The cast cuts towards zero, that is towards the centre, before the range test. A
        // crossing that lands on an end of the segment is therefore dropped and makes no piece of
        // zero length.
        const POINT p{static_cast<LONG>(cx[i]), static_cast<LONG>(cy[i])};
        const double along = vertical ? p.y : p.x;
        if (along > std::min(from, to) && along < std::max(from, to)) out[n++] = p;
    }
    // The roots come in a fixed order, whichever way the segment runs. In the example above 80
    // comes before -80 although the segment runs left to right, so the two are swapped; otherwise
    // the path would double back on itself.
    if (n == 2) {
        const double d0 = vertical ? out[0].y : out[0].x, d1 = vertical ? out[1].y : out[1].x;
        if ((to > from) != (d1 > d0)) std::swap(out[0], out[1]);
    }
    return n;
}

} // namespace

// Moves a point along its ray from the centre by remapping its relative distance g = r / R. Both
// mappings leave 0 and 1 where they are, so the centre stays put and the bent inside meets the
// unbent outside at the rim.
POINT UdxDistortion::Point(POINT p) const {
    const double dx = double(p.x) - centreX, dy = double(p.y) - centreY;
    const double r = std::hypot(dx, dy);
    const double R = radius;
    // Points outside the circle, on it or within one unit of it stay as they are. This also keeps
    // g below 1, within the range of asin, and turns away a radius of 0 before the division.
    if (!(R - r > 1)) return p;
    const int angle = static_cast<int>(std::atan2(dy, dx) * 1000); // thousandths of a radian
    double g = r / R;
    // Each full 100 of the amount is one complete pass and the remainder a partial one: 150 gives
    // a step of 1 and then one of 0.5. At 100 a point halfway out moves from g = 0.5 to about
    // 0.71, away from the centre; at -100 it moves to about 0.33, towards it.
    for (double f = std::abs(amount) / 100.0; f > 0; f -= 1) {
        const double step = std::min(f, 1.0);
        if (amount > 0)
            g += (std::sin(g * kPi / 2) - g) * step;
        else
            g += (std::asin(g) * 2 / kPi - g) * step;
    }
    const double moved = R * g;
    const double a = angle / 1000.0;
    return POINT{static_cast<LONG>(centreX + std::lround(moved * std::cos(a))),
                 static_cast<LONG>(centreY + std::lround(moved * std::sin(a)))};
}

// Rewrites the path in place in three stages: cut it where it crosses the circle, turn its lines
// into curves, then move every node with Point. The node count usually changes, so callers must
// take it from the vectors afterwards.
void UdxDistortion::Path(std::vector<POINT>* points, std::vector<PathNodeType>* types) const {
    const int count = static_cast<int>(std::min(points->size(), types->size()));
    const WorldRect square{centreX - radius, centreY + radius, centreX + radius, centreY - radius};
    // A cheap test that spares pieces far from the lens the cutting. Boxes one unit apart still
    // count as meeting, and the 64-bit sums keep the subtraction from overflowing at the lowest
    // coordinate.
    auto meetsSquare = [&](const POINT* p, int n) {
        WorldRect box;
        PathBounds(p, n, &box);
        return int64_t(box.left) - 1 <= square.right && square.left <= box.right &&
               int64_t(box.bottom) - 1 <= square.top && square.bottom <= box.top;
    };
    std::vector<POINT> cutPoints;
    std::vector<PathNodeType> cutTypes;
    cutPoints.reserve(count);
    cutTypes.reserve(count);
    const POINT centre{centreX, centreY};
    // A line from the current point to `end`, split where it crosses the circle.
    auto line = [&](POINT from, POINT end, PathNodeType type) {
        // Without the cuts, one curve would span both sides of the rim, and moving its inner nodes
        // would also bend the part outside the circle. The added nodes are plain line nodes; the
        // end keeps its own type, and with it a close bit.
        const POINT seg[2] = {from, end};
        if (meetsSquare(seg, 2)) {
            POINT cross[2];
            const int n = Crossings({from.x - centre.x, from.y - centre.y},
                                    {end.x - centre.x, end.y - centre.y}, radius, cross);
            for (int i = 0; i < n; ++i) {
                cutPoints.push_back({cross[i].x + centre.x, cross[i].y + centre.y});
                cutTypes.push_back(kNodeLine);
            }
        }
        cutPoints.push_back(end);
        cutTypes.push_back(type);
    };
    // The end of the last finished segment. The control points of a curve do not change it, so it
    // is still the curve's first point when the curve's end node is reached.
    POINT current{0, 0};
    for (int i = 0; i < count; ++i) {
        const POINT p = (*points)[i];
        const PathNodeType t = (*types)[i];
        if (NodeIsStart(t)) {
            cutPoints.push_back(p);
            cutTypes.push_back(t);
        } else if ((t & kNodeKindMask) == kNodeLine) {
            line(current, p, t);
        } else if ((t & kNodeKindMask) == kNodeCurve && i >= 2) {
            // A curve is handled at its end node, the last of its three, with the two nodes before
            // it as controls. This is why at least two nodes must come before it.
            const POINT controls[4] = {current, (*points)[i - 2], (*points)[i - 1], p};
            POINT pieces[9];
            // A curve near the lens is replaced by eight lines, which can then be cut at the
            // circle like other lines. A curve away from it, or one that was not split into
            // exactly eight, is copied whole with its three nodes.
            if (meetsSquare(controls, 4) && BezierSubdivide(controls, pieces, 8) == 8) {
                // The close and figure-end bits are taken off the seven inner pieces and left to
                // the eighth. Otherwise the figure would end after its first piece.
                const PathNodeType inner = kNodeLine | (t & ~(kNodeKindMask | kNodeClose | kNodeFigureEnd));
                POINT from = current;
                for (int k = 1; k <= 8; ++k) {
                    line(from, pieces[k], k < 8 ? inner : PathNodeType(kNodeLine | (t & ~kNodeKindMask)));
                    from = pieces[k];
                }
            } else {
                cutPoints.insert(cutPoints.end(), {(*points)[i - 2], (*points)[i - 1], p});
                cutTypes.insert(cutTypes.end(), {(*types)[i - 2], (*types)[i - 1], t});
            }
        } else {
            continue; // control points travel with their curve
        }
        current = p;
    }
    // Lines become curves so that they can bend.
    const int capacity = static_cast<int>(cutPoints.size()) * 3;
    // A line grows into three nodes, two controls and an end, while other nodes stay single, so
    // three times the count is enough. The vectors can be resized here because the path has
    // already been read into cutPoints and cutTypes.
    points->resize(capacity);
    types->resize(capacity);
    const int n = PathLinesToCurves(cutPoints.data(), cutTypes.data(), static_cast<int>(cutPoints.size()),
                                    points->data(), types->data(), capacity);
    points->resize(n);
    types->resize(n);
    for (POINT& p : *points)
        p = Point(p);
}

// --- distortion filter ----------------------------------------------------------------------------------

int UdxDistortionLensFilter::QueryCapability(int code, const void* argument) {
    // While the lens is active these text abilities are denied, whatever the layers below can do.
    // Other questions, and these too once the lens is released, go to the next layer.
    if (active && (code == kCapTextMatrix || code == kCapOutlinedText || code == kCapTextComplexFill ||
                   code == kCapCapitals))
        return 0;
    return next->QueryCapability(code, argument);
}

// A released filter stays in the chain and passes drawing calls through. The notice goes on even
// when the key matches, because layers below may hold the same key.
void UdxDistortionLensFilter::NotifyReleased(int lensKey) {
    if (lensKey == key) active = 0;
    next->NotifyReleased(lensKey);
}

int UdxDistortionLensFilter::PolyCurve(const UdxStyle* style, int count, const WorldPoint* points,
                                       const PathNodeType* types, const WorldRect* bounds,
                                       WorldRect* extent) {
    if (!active || count <= 0) return next->PolyCurve(style, count, points, types, bounds, extent);
    // The caller's arrays are read-only and Path changes both contents and length, so it works on
    // copies.
    std::vector<POINT> p(points, points + count);
    std::vector<PathNodeType> t(types, types + count);
    distortion.Path(&p, &t);
    WorldRect box{};
    // The box is bent as well, through its corners and the middles of its sides. Corners alone
    // would miss a box whose corners lie outside the circle while its sides run through it. The
    // middles are summed in 64 bits because two large coordinates can exceed 32 bits.
    if (bounds) {
        const WorldRect& b = *bounds;
        const int32_t mx = static_cast<int32_t>((int64_t(b.left) + b.right) / 2);
        const int32_t my = static_cast<int32_t>((int64_t(b.top) + b.bottom) / 2);
        POINT outline[8] = {{b.left, b.top},     {mx, b.top},    {b.right, b.top},   {b.right, my},
                            {b.right, b.bottom}, {mx, b.bottom}, {b.left, b.bottom}, {b.left, my}};
        for (POINT& q : outline)
            q = distortion.Point(q);
        PathBounds(outline, 8, &box);
    }
    return next->PolyCurve(style, static_cast<int>(p.size()), p.data(), t.data(), bounds ? &box : nullptr,
                           extent);
}

int UdxDistortionLensFilter::BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix,
                                            const WorldRect* box) {
    // The group is held here and the next layer is not told of it. The later text calls test
    // `held` and not `active`, so a lens released in the middle of a group still ends it here, and
    // the next layer gets no end without a beginning.
    if (!active) return next->BeginTextGroup(style, matrix, box);
    text.Release();
    text = UdxTextState{};
    text.held = 1;
    if (style) text.style = *style;
    if (matrix)
        text.matrix = *matrix;
    else
        TransfoIdentity(&text.matrix);
    if (box) text.box = *box;
    return kUdxOk;
}

int UdxDistortionLensFilter::SetTextStyle(const UdxStyle* style, int font, uint32_t fontStyle, int size,
                                          int angle) {
    if (!text.held) return next->SetTextStyle(style, font, fontStyle, size, angle);
    // A style without a fill or outline leaves the one from BeginTextGroup in force. Just the
    // pointers are kept, so the records behind them must last until the group has been drawn.
    if (style && style->fill) text.style.fill = style->fill;
    if (style && style->outline) text.style.outline = style->outline;
    text.Realize(font, fontStyle, size, angle);
    text.tiny = TextIsTiny(next, &text.attributes, &text.matrix, 10);
    return kUdxOk;
}

int UdxDistortionLensFilter::DrawChar(uint32_t character, const WorldPoint* position) {
    if (!text.held) return next->DrawChar(character, position);
    // The code is cut to 16 bits, the width DrawChars takes.
    const uint16_t code = static_cast<uint16_t>(character);
    return DrawChars(1, &code, position);
}

int UdxDistortionLensFilter::DrawChars(int count, const uint16_t* characters, const WorldPoint* positions) {
    if (!text.held) return next->DrawChars(count, characters, positions);
    // Text with neither fill nor outline would leave no mark, so it counts as drawn.
    if (count <= 0 || (!text.style.fill && !text.style.outline)) return kUdxOk;
    // Passing this filter as the device, and not `next`, lets the glyph curves come back through
    // PolyCurve and be bent there.
    return text.DrawAsCurves(this, count, characters, positions);
}

int UdxDistortionLensFilter::EndTextGroup() {
    // Read before the reset, which replaces the whole state. It decides whether the next layer has
    // a group of its own to end.
    const bool held = text.held != 0;
    text.Release();
    text = UdxTextState{};
    return held ? kUdxOk : next->EndTextGroup();
}

int UdxDistortionLensFilter::SimpleWideText(const UdxStyle* style, int font, uint32_t fontStyle, int size,
                                            int angle, const TransfoMatrix* matrix,
                                            const WorldPoint* positions, const uint16_t* characters,
                                            int length, const WorldRect* box) {
    if (!active)
        return next->SimpleWideText(style, font, fontStyle, size, angle, matrix, positions, characters,
                                    length, box);
    // The text is not handed straight to the next layer, which would draw it unbent; this filter
    // is given as the device instead.
    return UdxTextBracket(this, style, style, font, fontStyle, size, angle, matrix, positions, characters,
                          length, box);
}

int UdxDistortionLensFilter::Rectangle(const UdxStyle* style, int cx, int cy, int width, int height,
                                       int radius, int angle, const WorldRect* bounds, WorldRect* extent) {
    // Width, height and angle cannot describe a bent rectangle, so it is drawn as a path. There is
    // no test of `active`, so this form is used after a release too.
    return RectangleAsPath(style, cx, cy, width, height, radius, angle, bounds, extent);
}

int UdxDistortionLensFilter::Ellipse(const UdxStyle* style, int cx, int cy, int width, int height, int start,
                                     int end, int pie, int angle, const WorldRect* bounds,
                                     WorldRect* extent) {
    return EllipseAsPath(style, cx, cy, width, height, start, end, pie, angle, bounds, extent);
}

int UdxDistortionLensFilter::AddClippingRegion(const ClipArea* region, int mode, int allowEmulation) {
    // Polygon regions with at least one node are bent; other kinds and a null region pass
    // unchanged.
    if (!active || !region || region->kind != kClipAreaPolygon || region->polygon.count <= 0)
        return next->AddClippingRegion(region, mode, allowEmulation);
    std::vector<POINT> p(region->polygon.points, region->polygon.points + region->polygon.count);
    std::vector<PathNodeType> t(region->polygon.types, region->polygon.types + region->polygon.count);
    // The same Path that bends the shapes bends the clip, so the two still fit each other inside
    // the circle.
    distortion.Path(&p, &t);
    const ClipArea bent = UdxPathClipArea(static_cast<int>(p.size()), p.data(), t.data());
    return next->AddClippingRegion(&bent, mode, allowEmulation);
}

int UdxDistortionLensFilter::AdoptNestedDevice(UdxDevice* nested) {
    // The layers below adopt the device first, and their failure is returned before a layer is
    // added. If memory runs out afterwards, their adoption is not undone.
    const int result = next->AdoptNestedDevice(nested);
    if (result != kUdxOk || !nested || !active) return result;
    // The nested device gets a filter with its own text state. It has the same key, so a release
    // notice that reaches it switches it off as well.
    auto* copy = new (std::nothrow) UdxDistortionLensFilter(distortion, key);
    if (!copy) return kUdxNoMemory;
    nested->PushLayer(copy);
    return kUdxOk;
}

// --- override filter --------------------------------------------------------------------------------------

UdxOverrideLensFilter::UdxOverrideLensFilter(const UdxOverrideParams& p, int lensKey)
    : params(p), key(lensKey) {
    // The replacement records are built once and shared by the styles that Overridden returns. The
    // defaults are set first so that they cannot overwrite the fields chosen here.
    if (params.outlineMode == 2) {
        OutlineInitDefault(&outline, nullptr);
        outline.flags = kOutlineSolid;
        outline.width = 1;
        outline.colour = params.outlineColour;
    }
    if (params.fillMode == 2) {
        fill.kind = kFillUniform;
        fill.uniform.colour = params.fillColour;
        fill.uniform.screen.angle = 450;
        fill.uniform.screen.frequency = 60;
    }
}

// Returns the style itself when there is nothing to override, else `out`, filled in. The result
// may point to `out` and to this filter's own `fill` and `outline`, so both must outlive its use.
const UdxStyle* UdxOverrideLensFilter::Overridden(const UdxStyle* style, UdxStyle* out) {
    if (!active || !style) return style;
    *out = *style;
    // A replacement needs something to replace: a shape without a fill stays unfilled even in mode
    // 2. With fillMode 2 and outlineMode 1, a filled and outlined shape keeps just a fill in the
    // new colour, and a bare line loses its outline and disappears.
    if (style->fill && style->fill->kind != kFillNone) {
        if (params.fillMode == 1) out->fill = nullptr;
        if (params.fillMode == 2) out->fill = &fill;
    }
    if (style->outline && !(style->outline->flags & kOutlineNone)) {
        if (params.outlineMode == 1) out->outline = nullptr;
        if (params.outlineMode == 2) out->outline = &outline;
    }
    return out;
}

void UdxOverrideLensFilter::NotifyReleased(int lensKey) {
    if (lensKey == key) active = 0;
    next->NotifyReleased(lensKey);
}

int UdxOverrideLensFilter::PolyCurve(const UdxStyle* style, int count, const WorldPoint* points,
                                     const PathNodeType* types, const WorldRect* bounds, WorldRect* extent) {
    // `current` is scratch storage that the next PolyCurve or DrawImage overwrites.
    return next->PolyCurve(Overridden(style, &current), count, points, types, bounds, extent);
}

int UdxOverrideLensFilter::DrawImage(const UdxStyle* style, void* image, int kind, const WorldRect* rect,
                                     const TransfoMatrix* placement, const WorldRect* bounds, UdxWord word1,
                                     UdxWord word2) {
    // Without a rectangle there is no place to paint, so the image itself goes on to the next
    // layer, as it does after a release.
    if (!active || !rect) return next->DrawImage(style, image, kind, rect, placement, bounds, word1, word2);
    // The image's place, painted as the override paints shapes.
    UdxImagePlace place(*rect, placement, bounds);
    // The image is not drawn; the closed five-node path of its place takes its position, with the
    // style's fill and outline overridden. `place` owns the arrays and the box, so it has to live
    // through the call.
    return next->PolyCurve(Overridden(style, &current), kUdxSquareRectNodes, place.points, place.types,
                           &place.box, nullptr);
}

int UdxOverrideLensFilter::BeginTextGroup(const UdxStyle* style, const TransfoMatrix* matrix,
                                          const WorldRect* box) {
    // `text` is kept apart from `current` and `textStyle`, so a shape or a style change inside the
    // group does not overwrite the style the group began with.
    return next->BeginTextGroup(Overridden(style, &text), matrix, box);
}

int UdxOverrideLensFilter::SetTextStyle(const UdxStyle* style, int font, uint32_t fontStyle, int size,
                                        int angle) {
    return next->SetTextStyle(Overridden(style, &textStyle), font, fontStyle, size, angle);
}

int UdxOverrideLensFilter::SimpleWideText(const UdxStyle* style, int font, uint32_t fontStyle, int size,
                                          int angle, const TransfoMatrix* matrix, const WorldPoint* positions,
                                          const uint16_t* characters, int length, const WorldRect* box) {
    // A local record leaves the stored styles of an open text group untouched.
    UdxStyle overridden;
    return next->SimpleWideText(Overridden(style, &overridden), font, fontStyle, size, angle, matrix,
                                positions, characters, length, box);
}

int UdxOverrideLensFilter::Rectangle(const UdxStyle* style, int cx, int cy, int width, int height, int radius,
                                     int angle, const WorldRect* bounds, WorldRect* extent) {
    // The style is passed as given; the override is applied when the path arrives at PolyCurve.
    return RectangleAsPath(style, cx, cy, width, height, radius, angle, bounds, extent);
}

int UdxOverrideLensFilter::Ellipse(const UdxStyle* style, int cx, int cy, int width, int height, int start,
                                   int end, int pie, int angle, const WorldRect* bounds, WorldRect* extent) {
    return EllipseAsPath(style, cx, cy, width, height, start, end, pie, angle, bounds, extent);
}

int UdxOverrideLensFilter::AdoptNestedDevice(UdxDevice* nested) {
    const int result = next->AdoptNestedDevice(nested);
    if (result != kUdxOk || !nested || !active) return result;
    // The copy is made from the parameters and builds its own fill and outline, so its styles do
    // not point into this filter.
    auto* copy = new (std::nothrow) UdxOverrideLensFilter(params, key);
    if (!copy) return kUdxNoMemory;
    nested->PushLayer(copy);
    return kUdxOk;
}
