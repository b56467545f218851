// Lines: plain segments as runs of one span per row or column, smooth segments through the
// line profile table, the profile tables themselves and the visibility test of a segment.
#include "draw-private.h"

#include "merge.h"
#include "rconvert.h"

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <utility>

namespace {

// The share of a unit disc beyond a line at distance a / 256 from its centre, damped.
double Filter(int a) {
    // Besides ending the filter's reach at one pixel, this keeps the root real and the arc sine
    // within its domain.
    if (a < 0 || a >= 256) return 0;
    const double d = a / 256.0;
    // The bracket is the area of a circle's segment as a share of the disc, 1/2 - (asin d + d *
    // sqrt(1 - d * d)) / pi, with the constants folded in. It is 0.5 for a line through the
    // centre; at a = 128 it is about 0.196, which the exponential damps to about 0.026.
    const double v = std::exp(-static_cast<double>(a) * a / 8192.0) *
                     (0.5 - a * std::sqrt(65536.0 - static_cast<double>(a) * a) * 4.857024420262083e-6 -
                      std::asin(d) * 0.3183099524062959);
    return v < 0 ? 0 : v;
}

// After Prepare dy is never negative and s is the sign of dx. Each skip stays with its own end, so
// startSkip belongs to p even when the ends were exchanged.
struct Segment {
    RasterPoint p, q; // p the lower end
    int startSkip, endSkip;
    int64_t dx, dy;
    int s;
};

// Equal heights are not exchanged, so a horizontal segment may still run leftwards; HorizontalRun
// deals with that.
Segment Prepare(const RasterPoint* p, const RasterPoint* q, int startSkip, int endSkip) {
    Segment g{*p, *q, startSkip, endSkip, 0, 0, 0};
    if (g.q.y < g.p.y) {
        std::swap(g.p, g.q);
        std::swap(g.startSkip, g.endSkip);
    }
    g.dx = int64_t{g.q.x} - g.p.x;
    g.dy = int64_t{g.q.y} - g.p.y;
    g.s = g.dx < 0 ? -1 : g.dx > 0;
    return g;
}

// The steps k = from .. to of a walk along an axis from `start` by `step` that land in 0 .. size - 1.
void Window(int64_t start, int step, int64_t size, int64_t& from, int64_t& to) {
    // Only narrows the range, so calls for both axes can follow one another, and from > to
    // afterwards means no step is left. Start 5, step -1 and size 4 give steps 2 to 5, which land
    // on 3 down to 0.
    int64_t lo = step > 0 ? -start : start - (size - 1), hi = step > 0 ? size - 1 - start : start;
    from = std::max(from, lo);
    to = std::min(to, hi);
}

bool Visible(const RasterImage* image, const RasterPoint* p, const RasterPoint* q) {
    RasterRect r;
    // The rectangle reaches one pixel beyond the image, since a smooth line running just outside
    // still writes its side pixels inside.
    RasterRectSet(&r, -1, image->height, image->width, -1);
    return RasterSegmentVisible(p, q, &r);
}

// A horizontal segment: the run clipped to the image first, so that only an unsupported
// drawing operation can fail it.
int HorizontalRun(DrawContext* context, RasterImage* image, const Segment& g, const ColorRecord* colour) {
    int64_t a = g.p.x, b = g.q.x;
    if (a <= b) {
        a += g.startSkip;
        b -= g.endSkip;
    } else {
        // a now holds q's end, so the skips change places as well: from x = 10 to 3 with startSkip
        // 1, the run is 3 to 9.
        std::swap(a, b);
        a += g.endSkip;
        b -= g.startSkip;
    }
    if (a > b || g.p.y < 0 || g.p.y >= image->height) return 1;
    a = std::max<int64_t>(a, 0);
    b = std::min<int64_t>(b, image->width - 1);
    if (a > b) return 1;
    return RasterHSpan(context, image, g.p.y, static_cast<int>(a), static_cast<int>(b - a + 1), colour);
}

int VerticalRun(DrawContext* context, RasterImage* image, const Segment& g, const ColorRecord* colour) {
    // Prepare has put the lower end first, so no exchange is needed; the skips are added in 64
    // bits and the result clipped before it is narrowed.
    const int64_t a = std::max<int64_t>(int64_t{g.p.y} + g.startSkip, 0),
                  b = std::min<int64_t>(int64_t{g.q.y} - g.endSkip, image->height - 1);
    if (a > b || g.p.x < 0 || g.p.x >= image->width) return 1;
    return RasterVSpan(context, image, g.p.x, static_cast<int>(a), static_cast<int>(b - a + 1), colour);
}

// Only the low byte of the opacity counts, 255 leaving the entry as it is. The division truncates:
// 200 at opacity 128 gives 100.
int Scale(int entry, uint32_t opacity) {
    return entry * static_cast<int>(opacity & 0xFF) / 255;
}

// Pixels outside the image are left out, not failures: a segment leaving the image draws its
// visible part.
void Put(DrawContext* context, RasterImage* image, int64_t x, int64_t y, const ColorRecord* colour,
         int opacity) {
    if (x < 0 || y < 0 || x >= image->width || y >= image->height) return;
    RasterSetPixel(image, static_cast<int>(x), static_cast<int>(y), colour, opacity, context->drawOp,
                   context->mergeMode);
}

// The weighted pixels of smooth lines: opaque copies onto direct images (RasterFillDirectOk)
// blend the prepared colour in place, as the copy's pixel operation does; others go through
// RasterSetPixel.
class WeightedPixels {
  public:
    // The choice of path is made once per line: bytes_ stays 0 when direct writing is not
    // possible, and Put then goes through RasterSetPixel. The context, image and colour are held
    // by pointer and must outlive this object.
    WeightedPixels(DrawContext* context, RasterImage* image, const ColorRecord* colour)
        : context_(context), image_(image), colour_(colour) {
        if (!RasterFillDirectOk(context, image)) return;
        bytes_ = image->type == RIMG_RGB24 ? 3 : image->type == RIMG_CMYK32 ? 4 : 1;
        const ColorRecord prepared = RasterPrepareColour(image, colour);
        std::memcpy(value_, prepared.value, sizeof value_);
    }
    void Put(int64_t x, int64_t y, int weight) const {
        if (!bytes_) {
            ::Put(context_, image_, x, y, colour_, weight);
            return;
        }
        // The direct path addresses memory itself, so it has to drop outside pixels first.
        if (x < 0 || y < 0 || x >= image_->width || y >= image_->height) return;
        uint8_t* p = RasterImagePixelAddress(image_, static_cast<int>(x), static_cast<int>(y));
        for (int k = 0; k < bytes_; ++k)
            p[k] = static_cast<uint8_t>(merge::Blend(p[k], value_[k], weight));
    }

  private:
    DrawContext* context_;
    RasterImage* image_;
    const ColorRecord* colour_;
    int bytes_ = 0;
    uint8_t value_[4] = {};
};

} // namespace

// Settles the easy cases first, p inside or the bounding boxes apart, and only then tests the line
// against the corners. Edges count as inside. A segment of length zero is decided by the first two
// tests.
bool RasterSegmentVisible(const RasterPoint* p, const RasterPoint* q, const RasterRect* rect) {
    const int64_t px = p->x, py = p->y, qx = q->x, qy = q->y;
    if (px >= rect->left && px <= rect->right && py >= rect->bottom && py <= rect->top) return true;
    if (std::max(px, qx) < rect->left || std::min(px, qx) > rect->right || std::max(py, qy) < rect->bottom ||
        std::min(py, qy) > rect->top)
        return false;
    // The box overlaps: the segment meets the rectangle unless all four corners lie strictly on
    // one side of its line.
    const int64_t dx = qx - px, dy = qy - py;
    const int64_t xs[2] = {rect->left, rect->right}, ys[2] = {rect->bottom, rect->top};
    int below = 0, above = 0;
    for (int64_t x : xs)
        for (int64_t y : ys) {
            // The sign tells on which side of the line the corner lies. From (-3, 1) to (1, -3)
            // against 0 to 10 both ways the boxes overlap, yet the corners give 8, 48, 48 and 88,
            // all on one side, so the segment is not visible. A corner on the line counts for
            // neither side, which makes touching visible.
            const int64_t cross = dx * (y - py) - dy * (x - px);
            below += cross < 0;
            above += cross > 0;
        }
    return below != 4 && above != 4;
}

namespace {

// The profile tables are the same for every line and fill: computed once, copied per use. A
// zero follows the longest, so that a look past the end needs no test.
struct Profile {
    uint8_t bytes[6 * 128 + 1] = {};
    bool ok = true;
};

// Index i is the distance from the line's middle in 1/256 pixel, and h is half the width in the
// same unit. Outside the edge the share is what the filter disc still reaches; inside it is 1 less
// what spills over the edges. At width 2 the far edge is at least 256 away, where Filter gives 0,
// so its term is left out.
Profile ComputeProfile(int width) {
    Profile p;
    const int n = (width + 4) * 128, h = width * 128;
    auto value = [&](int i) {
        if (i >= h) return Filter(i - h);
        return width == 2 ? 1 - Filter(h - i) : 1 - Filter(h + i) - Filter(h - i);
    };
    const int e0 = static_cast<int>(255 * value(0));
    for (int i = 0; i < n; ++i) {
        const double v = value(i);
        // One share outside 0 to 1 makes the whole table unusable, and RasterProfileTable then
        // returns null for that width.
        if (v < 0 || v > 1) {
            p.ok = false;
            return p;
        }
        const int e = static_cast<int>(255 * v);
        // At width 1 the middle's share gives e0 = 241, so every entry is raised by 14: the middle
        // reaches 255, and entries whose share is 0 hold 14. The width 2 table is stored
        // unshifted.
        p.bytes[i] = static_cast<uint8_t>(width == 2 ? e : 255 - e0 + e);
    }
    if (width == 1) p.bytes[0] = 255;
    return p;
}

} // namespace

// The result is shared and lives as long as the program, so callers must not write to or free it.
// The first valid call computes both tables, and the function-local statics keep that to one
// thread.
const uint8_t* RasterProfileTable(int width) {
    if (width != 1 && width != 2) return nullptr;
    static const Profile line = ComputeProfile(1), edge = ComputeProfile(2);
    const Profile& p = width == 1 ? line : edge;
    return p.ok ? p.bytes : nullptr;
}

// Hands out a copy that the caller owns, 640 bytes for width 1 and 768 for width 2, without the
// extra zero that follows the shared table.
int RasterBuildProfileTable(uint8_t** out, int width) {
    *out = nullptr;
    const uint8_t* shared = RasterProfileTable(width);
    if (width != 1 && width != 2) return 0;
    const int n = (width + 4) * 128;
    auto* table = static_cast<uint8_t*>(RasterAlloc(n));
    *out = table;
    if (!table) return 0;
    if (!shared) {
        // The zeroed table stays in *out although the result is 0, so the caller still has to
        // release it.
        std::memset(table, 0, static_cast<size_t>(n));
        return 0;
    }
    std::memcpy(table, shared, static_cast<size_t>(n));
    return 1;
}

// Picks the cheapest walk for the direction: a single span, a pure diagonal, or one run per row or
// column. A segment that misses the image counts as success. The skips leave out that many pixels
// at p and at q.
int RasterDrawLine(DrawContext* context, RasterImage* image, const RasterPoint* p, const RasterPoint* q,
                   int startSkip, int endSkip, const ColorRecord* colour) {
    if (!context || !image || !p || !q || !colour) return 0;
    if (!RasterPointsInRange(p, 1) || !RasterPointsInRange(q, 1)) return 0;
    if (!Visible(image, p, q)) return 1;
    const Segment g = Prepare(p, q, startSkip, endSkip);
    const int64_t adx = std::abs(g.dx);
    if (g.dy == 0) return HorizontalRun(context, image, g, colour);
    if (g.dx == 0) return VerticalRun(context, image, g, colour);
    // Only the steps that land in the image are walked.
    if (adx == g.dy) {
        // A diagonal moves one column and one row per step, so the same range is narrowed by both
        // axes in turn. From (0, 0) to (3, 3) with endSkip 1, steps 0 to 2 are drawn.
        int64_t from = g.startSkip, to = adx - g.endSkip;
        Window(g.p.x, g.s, image->width, from, to);
        Window(g.p.y, 1, image->height, from, to);
        for (int64_t i = from; i <= to; ++i)
            Put(context, image, g.p.x + g.s * i, g.p.y + i, colour, static_cast<int>(context->opacity));
        return 1;
    }
    // i counts the rows of a flat line or the columns of a steep one, which is why only the minor
    // axis narrows the range here; the callbacks clip along the major one.
    int64_t from = 0, to = std::min(adx, g.dy);
    // Opaque copies onto direct images write the colour's bytes themselves.
    const int direct = RasterFillDirectOk(context, image) ? (image->type == RIMG_RGB24    ? 3
                                                             : image->type == RIMG_CMYK32 ? 4
                                                                                          : 1)
                                                          : 0;
    if (g.dy < adx) {
        Window(g.p.y, 1, image->height, from, to);
        RasterRunSlicesWithin(
            adx, g.dy, g.startSkip, g.endSkip, g.p.x, g.s, from, to,
            [&](int64_t i, int64_t start, int64_t n) {
                if (n <= 0) return;
                // A leftward run begins at its right end: start 10 with n = 4 covers 7 to 10.
                const int64_t first = g.s > 0 ? start : start - (n - 1);
                // Cut in 64 bits before narrowing to int. right is exclusive, so an empty result
                // has right <= left.
                const int64_t left = std::max<int64_t>(first, -1),
                              right = std::min<int64_t>(first + n, image->width);
                const int y = static_cast<int>(g.p.y + i);
                if (right <= left) return;
                // This path writes memory without further clipping, so the row is checked and the
                // left end raised from -1 to 0.
                if (direct && y >= 0 && y < image->height && right > 0)
                    RasterFillPixelsDirect(
                        RasterImagePixelAddress(image, static_cast<int>(std::max<int64_t>(left, 0)), y),
                        static_cast<int>(right - std::max<int64_t>(left, 0)), direct, colour);
                else if (!direct)
                    RasterHSpan(context, image, y, static_cast<int>(left), static_cast<int>(right - left),
                                colour);
            });
    } else {
        Window(g.p.x, g.s, image->width, from, to);
        // Here the major axis is y, which always rises from the lower end, so start is the run's
        // first row and needs no turning round.
        RasterRunSlicesWithin(
            g.dy, adx, g.startSkip, g.endSkip, g.p.y, 1, from, to, [&](int64_t i, int64_t start, int64_t n) {
                const int64_t top = std::min<int64_t>(start + n, image->height);
                start = std::max<int64_t>(start, -1);
                const int x = static_cast<int>(g.p.x + g.s * i);
                if (top <= start) return;
                if (!direct) {
                    RasterVSpan(context, image, x, static_cast<int>(start), static_cast<int>(top - start),
                                colour);
                    return;
                }
                if (x < 0 || x >= image->width) return;
                // Pixels of a column are not adjacent in memory, so each one is addressed for
                // itself.
                for (int64_t y = std::max<int64_t>(start, 0); y < top; ++y)
                    RasterFillPixelsDirect(RasterImagePixelAddress(image, x, static_cast<int>(y)), 1, direct,
                                           colour);
            });
    }
    // Taken from the caller's q, as g.q may be the other end after Prepare's exchange.
    context->current = *q;
    return 1;
}

// Draws three pixels per step, the nearest and one on each side along the minor axis, each
// weighted by its distance from the ideal line. Horizontal and vertical segments need no weighting
// and are drawn as plain runs. It fails when the profile table is unusable.
int RasterDrawLineSmooth(DrawContext* context, RasterImage* image, const RasterPoint* p, const RasterPoint* q,
                         int startSkip, int endSkip, const ColorRecord* colour) {
    if (!context || !image || !p || !q || !colour) return 0;
    if (!RasterPointsInRange(p, 1) || !RasterPointsInRange(q, 1)) return 0;
    if (!Visible(image, p, q)) return 1;
    const Segment g = Prepare(p, q, startSkip, endSkip);
    if (g.dy == 0) return HorizontalRun(context, image, g, colour);
    if (g.dx == 0) return VerticalRun(context, image, g, colour);
    const uint8_t* table = RasterProfileTable(1);
    if (!table) return 0;
    const int64_t adx = std::abs(g.dx);
    const uint32_t opacity = context->opacity;
    const WeightedPixels pixels(context, image, colour);
    if (adx == g.dy) {
        // The pixels beside a diagonal lie 1 / sqrt(2) from it, which is 181 in units of 1/256
        // pixel.
        const int centre = Scale(table[0], opacity), side = Scale(table[181], opacity);
        const int64_t end = adx - g.endSkip;
        // Each step writes its pixel and the two beside it, one column or row further.
        const int64_t from = std::max<int64_t>(g.startSkip, -1 - int64_t{g.p.y}),
                      to = std::min<int64_t>(end, image->height - 1 - int64_t{g.p.y});
        for (int64_t i = from; i <= to; ++i) {
            const int64_t x = g.p.x + g.s * i, y = g.p.y + i;
            pixels.Put(x, y, centre);
            // The last step writes its middle pixel only, as side pixels there would reach past
            // the end.
            if (i == end) break;
            pixels.Put(x + g.s, y, side);
            pixels.Put(x, y + 1, side);
        }
        return 1;
    }
    const bool horizontal = g.dy < adx;
    const int64_t major = horizontal ? adx : g.dy, minor = horizontal ? g.dy : adx;
    // u turns the walk's doubled integer offset into a distance in pixels, and k is the distance
    // that one minor step adds. For dx = 4 and dy = 3 the length is 5, so u is 0.1 and k is 0.8; a
    // pixel exactly on the line then has both neighbours at table[204].
    const double u = 1 / (2 * std::sqrt(static_cast<double>(g.dx) * g.dx + static_cast<double>(g.dy) * g.dy));
    const double k = 2 * major * u;
    const int64_t tableSize = 5 * 128;
    auto entry = [&](double distance) -> int {
        const int64_t i = static_cast<int64_t>(distance * 256);
        return i < 0 || i >= tableSize ? 0 : table[i];
    };
    // The steps whose pixels (and the one beside on each side) can land in the image.
    const RasterMidpointWalk walk{major, minor};
    const int majorStep = horizontal ? g.s : 1, minorStep = horizontal ? 1 : g.s;
    const int64_t majorStart = horizontal ? g.p.x : g.p.y, minorStart = horizontal ? g.p.y : g.p.x;
    const int64_t majorSize = horizontal ? image->width : image->height,
                  minorSize = horizontal ? image->height : image->width;
    int64_t from = g.startSkip ? 1 : 0, to = major - g.endSkip;
    Window(majorStart, majorStep, majorSize, from, to);
    // Minor offsets whose neighbours reach the image: minorStart + minorStep * offset in -1 .. size.
    const int64_t low = minorStep > 0 ? -1 - minorStart : minorStart - minorSize,
                  high = minorStep > 0 ? minorSize - minorStart : minorStart + 1;
    from = std::max(from, walk.FirstAtLeast(low));
    to = std::min(to, walk.LastAtMost(high));
    auto write = [&](int64_t px, int64_t py, int e) {
        if (e) pixels.Put(px, py, Scale(e, opacity));
    };
    if (from <= to) {
        // The state is taken at the first step kept, not at 0, so cutting the range does not shift
        // the pixels or weights of the rest.
        int64_t d = walk.DecisionAt(from), v = walk.DistanceAt(from);
        int64_t x = horizontal ? g.p.x + g.s * from : g.p.x + g.s * walk.MinorAt(from);
        int64_t y = horizontal ? g.p.y + walk.MinorAt(from) : g.p.y + from;
        for (int64_t step = from; step <= to; ++step) {
            // D is signed, positive when the line passes on the side the minor axis advances to.
            // That neighbour is then nearer, at k - D, and the opposite one farther, at k + D.
            const double D = static_cast<double>(v) * u;
            write(x, y, entry(std::fabs(D)));
            const int toward = entry(k - D), away = entry(k + D);
            if (horizontal) {
                write(x, y + 1, toward);
                write(x, y - 1, away);
            } else {
                write(x + g.s, y, toward);
                write(x - g.s, y, away);
            }
            // The sign of d decides whether the minor axis advances. v has to be taken from d
            // before d moves on: with major 4, minor 3 and d = 2 it becomes -2, so the next pixel
            // lies 0.2 past the line, and d becomes 0.
            if (d < 0) {
                v = d + major;
                d += 2 * minor;
            } else {
                v = d - major;
                d += 2 * (minor - major);
                if (horizontal)
                    ++y;
                else
                    x += g.s;
            }
            if (horizontal)
                x += g.s;
            else
                ++y;
        }
    }
    context->current = *q;
    return 1;
}
