/*
 * Paints a shaded ring of cubes with GDI, by way of a memory bitmap that is copied to the target
 * in one step. Turning or recolouring marks a box or body stale; PreviewBody::Light brings shades
 * and face order up to date through PreviewBox::Update, and drawing returns -1 until then. There
 * is no depth buffer: parts and faces are sorted by z and painted from far to near. The ring is
 * two boxes drawn repeatedly at seven positions, so a turn rotates those two and the positions.
 */
#include "arcpreview.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// --- OffscreenSurface ---------------------------------------------------------------------------

OffscreenSurface::~OffscreenSurface() {
    if (m_dc) End();
}

int OffscreenSurface::Begin(HDC target, const RECT& rect) {
    m_dc = CreateCompatibleDC(target);
    if (!m_dc) return 0;
    // An existing bitmap is kept along with the rectangle it was made for; the rect passed in then
    // has no effect.
    if (!m_bitmap) {
        m_rect = rect;
        // Made from the target, not from m_dc: a new memory DC holds a monochrome bitmap, and a
        // bitmap compatible with it would be monochrome too.
        m_bitmap = CreateCompatibleBitmap(target, rect.right - rect.left, rect.bottom - rect.top);
        if (!m_bitmap) {
            DeleteDC(m_dc);
            m_dc = nullptr;
            return 0;
        }
    }
    m_oldBitmap = SelectObject(m_dc, m_bitmap);
    m_target = target;
    return 1;
}

// The bitmap's origin maps to the rectangle's top left corner, so drawing into the surface is
// relative to that corner.
int OffscreenSurface::Blit() {
    if (!m_target || !m_dc) return 0;
    BitBlt(m_target, m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, m_dc, 0,
           0, SRCCOPY);
    return 1;
}

// Frees the DC and bitmap and hands back the target, which it does not release. A second call
// finds nothing to free and returns null.
HDC OffscreenSurface::End() {
    HDC former = m_target;
    if (m_dc) {
        // The bitmap must leave the DC before it can be deleted.
        SelectObject(m_dc, m_oldBitmap);
        DeleteDC(m_dc);
    }
    if (m_bitmap) DeleteObject(m_bitmap);
    m_dc = nullptr;
    m_bitmap = nullptr;
    m_oldBitmap = nullptr;
    m_target = nullptr;
    m_rect = {0, 0, 1, 1};
    return former;
}

// --- PreviewLights ------------------------------------------------------------------------------

PreviewLights::PreviewLights(COLORREF ambient, COLORREF directional, const Vector3D& direction)
    : m_ambient{Held(GetRValue(ambient)), Held(GetGValue(ambient)), Held(GetBValue(ambient))},
      m_directional{Held(GetRValue(directional)), Held(GetGValue(directional)), Held(GetBValue(directional))},
      m_direction(direction) {}

// Light per channel, where 256 is full strength. The directional part scales with the cosine
// between the normal and m_direction, so faces turned away get the ambient part alone.
void PreviewLights::Sum(const Vector3D& normal, int sum[3]) const {
    double x = Dot(m_direction, normal);
    for (int c = 0; c < 3; ++c) {
        sum[c] = m_ambient[c];
        if (x > 0) sum[c] += static_cast<int>(m_directional[c] * x);
        // Without the cap, a sum of 300 would scale white to 298, which wraps to 42 in a byte.
        sum[c] = std::min(sum[c], 256);
    }
}

// The position goes unused because the light has a direction and no place, so moving a box leaves
// its shades valid.
COLORREF PreviewLights::ShadeWhite(const Vector3D&, const Vector3D& normal) const {
    int s[3];
    Sum(normal, s);
    return RGB(s[0] * 255 >> 8, s[1] * 255 >> 8, s[2] * 255 >> 8);
}

COLORREF PreviewLights::ShadeColour(COLORREF base, const Vector3D&, const Vector3D& normal) const {
    int s[3];
    Sum(normal, s);
    return RGB(s[0] * GetRValue(base) >> 8, s[1] * GetGValue(base) >> 8, s[2] * GetBValue(base) >> 8);
}

// --- PreviewBox ---------------------------------------------------------------------------------

namespace {

// Insertion sort by z, largest first; equal z keeps the index order.
template <size_t N> void SortByZ(FaceOrder (&order)[N]) {
    for (size_t i = 1; i < N; ++i) {
        FaceOrder item = order[i];
        size_t j = i;
        while (j > 0 && order[j - 1].z < item.z) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = item;
    }
}

Vector3D Add(const Vector3D& a, const Vector3D& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

} // namespace

PreviewBox::PreviewBox() {
    ResetNormals();
    std::fill(std::begin(colours), std::end(colours), RGB(128, 128, 128));
    for (int i = 0; i < 6; ++i)
        order[i] = {i, normals[i].z};
}

// Opposite faces sit in pairs (0 and 1, 2 and 3, 4 and 5). Draw depends on this order for its
// corners and face table.
void PreviewBox::ResetNormals() {
    const Vector3D axes[6] = {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}};
    std::copy(std::begin(axes), std::end(axes), normals);
}

int PreviewBox::SetSize(double size) {
    centre = {};
    half = size / 2;
    ResetNormals();
    // Bit 1 marks the face order as stale and bit 2 the shades; Update clears both.
    flags |= 3;
    return -1;
}

int PreviewBox::SetAllColours(COLORREF colour) {
    std::fill(std::begin(colours), std::end(colours), colour);
    flags |= 2;
    return -1;
}

int PreviewBox::SetColour(COLORREF colour, int face) {
    colours[face] = colour;
    flags |= 2;
    return -1;
}

// Refuses to move a stale box. A move changes no normal, so order and shades survive it.
int PreviewBox::Translate(const Vector3D& v) {
    if (flags) return -1;
    centre = Add(centre, v);
    return 1;
}

// Turns about the origin, not the box's own centre, so a translated box also swings round.
int PreviewBox::Rotate(const Quaternion& q) {
    for (Vector3D& n : normals)
        n = RotateVector(q, n);
    centre = RotateVector(q, centre);
    flags |= 3;
    return -1;
}

void PreviewBox::RebuildOrder() {
    for (int i = 0; i < 6; ++i)
        order[i] = {i, normals[i].z};
    SortByZ(order);
}

int PreviewBox::Update(const PreviewLights& lights) {
    if (flags & 2)
        for (int i = 0; i < 6; ++i)
            shades[i] = lights.ShadeColour(colours[i], centre, normals[i]);
    if (flags & 1) RebuildOrder();
    flags = 0;
    return 1;
}

int PreviewBox::Draw(HDC dc, const BallMapping& mapping) const {
    if (flags) return -1;
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Vector3D corners[8];
    for (int k = 0; k < 8; ++k) {
        // Each bit of k picks one side of a normal pair: bit 0 for faces 0 and 1, bit 1 for 2 and
        // 3, bit 2 for 4 and 5. Corner 5 thus adds normals 1, 2 and 5.
        Vector3D sum = Add(Add(normals[(k & 1) ? 1 : 0], normals[(k & 2) ? 3 : 2]), normals[(k & 4) ? 5 : 4]);
        corners[k] = {centre.x + half * sum.x, centre.y + half * sum.y, centre.z + half * sum.z};
    }
    // Corners run round the face, neighbours differing in one bit; another order would make
    // Polygon cross itself.
    static const int kFaces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                     {2, 3, 7, 6}, {0, 2, 3, 1}, {4, 6, 7, 5}};
    // Opposite normals have opposite z, so the first three in the order are the sides towards the
    // viewer.
    for (int position = 2; position >= 0; --position) {
        int face = order[position].index;
        POINT points[4];
        for (int c = 0; c < 4; ++c) {
            int x, y;
            mapping.ToClient(corners[kFaces[face][c]], &x, &y);
            points[c] = {x, y};
        }
        HBRUSH brush = CreateSolidBrush(shades[face]);
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        Polygon(dc, points, 4);
        SelectObject(dc, oldBrush);
        DeleteObject(brush);
    }
    SelectObject(dc, oldPen);
    return 1;
}

// --- PreviewBody --------------------------------------------------------------------------------

void PreviewBody::RebuildOrder() {
    for (int i = 0; i < 7; ++i)
        order[i] = {i, positions[i].z};
    SortByZ(order);
}

int PreviewBody::Build(double s) {
    const double pi = 3.14159265358979323846;
    // A quaternion holds half the angle: pi / 8 here turns the box by 45 degrees about z.
    Quaternion q45 = {0, 0, std::sin(pi / 8), std::cos(pi / 8)};
    boxA.SetSize(s);
    boxB.SetSize(s);
    boxB.Rotate(q45);
    // Puts the centres on a circle of radius R at 45-degree steps. For s = 1, d is 1.207 and R is
    // 1.707, which is d times the root of 2. The place at (R, 0, 0) stays empty, leaving a gap in
    // the ring.
    double c = std::sqrt(s * s / 2), d = s / 2 + c, R = s + c;
    const Vector3D places[7] = {{d, d, 0},   {0, R, 0},  {-d, d, 0}, {-R, 0, 0},
                                {-d, -d, 0}, {0, -R, 0}, {d, -d, 0}};
    std::copy(std::begin(places), std::end(places), positions);
    flags = 1;
    RebuildOrder();
    return -1;
}

// The shared boxes stay centred on the origin, so this changes just their normals, while the
// positions travel round the ring.
int PreviewBody::Rotate(const Quaternion& q) {
    boxA.Rotate(q);
    boxB.Rotate(q);
    for (Vector3D& p : positions)
        p = RotateVector(q, p);
    RebuildOrder();
    flags = 1;
    return -1;
}

int PreviewBody::Light(const PreviewLights& lights) {
    boxA.Update(lights);
    boxB.Update(lights);
    flags = 0;
    return 1;
}

// A common shift keeps the differences in z, so the order needs no rebuild.
int PreviewBody::TranslateAll(const Vector3D& v) {
    if (flags) return -1;
    for (Vector3D& p : positions)
        p = Add(p, v);
    return 1;
}

void PreviewBody::SetColours(COLORREF all, COLORREF face1) {
    for (PreviewBox* box : {&boxA, &boxB}) {
        // The general colour goes first, since it would overwrite face 1.
        box->SetAllColours(all);
        box->SetColour(face1, 1);
    }
    flags = 1;
}

int PreviewBody::Draw(HDC dc, const BallMapping& mapping) const {
    if (flags) return -1;
    for (int position = 6; position >= 0; --position) {
        int part = order[position].index;
        // Works on a copy so that the shared box stays at the origin for the next position.
        PreviewBox copy = BoxOf(part);
        copy.Translate(positions[part]);
        copy.Draw(dc, mapping);
    }
    return 1;
}
