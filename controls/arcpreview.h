// What the arcball panel shows inside its ball: an off-screen surface to draw through without
// flicker, and a ring of seven lit cubes with a gap, drawn back to front as filled polygons.
#pragma once

#include "arcmath.h"

#include "win32/win32.h"

// A memory device context and bitmap for one paint or drag, copied to the target in one block.
class OffscreenSurface {
  public:
    ~OffscreenSurface();
    // 1 when the memory context and bitmap were made for the target's area.
    int Begin(HDC target, const RECT& rect);
    int Blit();
    HDC End();
    HDC Dc() const { return m_dc; }
    const RECT& Area() const { return m_rect; }

  private:
    HDC m_dc = nullptr;
    HDC m_target = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_oldBitmap = nullptr;
    RECT m_rect = {0, 0, 1, 1};
};

// One ambient and one directional light; channels are held as 0-256.
class PreviewLights {
  public:
    PreviewLights(COLORREF ambient, COLORREF directional, const Vector3D& direction);
    COLORREF ShadeWhite(const Vector3D& centre, const Vector3D& normal) const;
    COLORREF ShadeColour(COLORREF base, const Vector3D& centre, const Vector3D& normal) const;
    // A channel of 0-255 as it is held.
    static int Held(int channel) { return channel * 256 / 255; }

  private:
    void Sum(const Vector3D& normal, int sum[3]) const;
    int m_ambient[3];
    int m_directional[3];
    Vector3D m_direction;
};

struct FaceOrder {
    int index;
    double z;
};

class PreviewBox {
  public:
    PreviewBox();
    int SetSize(double size);
    int SetAllColours(COLORREF colour);
    int SetColour(COLORREF colour, int face);
    int Translate(const Vector3D& v);
    int Rotate(const Quaternion& q);
    int Update(const PreviewLights& lights);
    int Draw(HDC dc, const BallMapping& mapping) const;

    unsigned flags = 3; // bit 0: order to rebuild; bit 1: shades to recompute
    Vector3D normals[6];
    Vector3D centre;
    double half = 0;
    FaceOrder order[6];
    COLORREF shades[6] = {};
    COLORREF colours[6];

  private:
    void ResetNormals();
    void RebuildOrder();
};

class PreviewBody {
  public:
    int Build(double size);
    int Rotate(const Quaternion& q);
    int Light(const PreviewLights& lights);
    int Draw(HDC dc, const BallMapping& mapping) const;
    int TranslateAll(const Vector3D& v);
    void SetColours(COLORREF all, COLORREF face1);
    const PreviewBox& BoxOf(int part) const { return part % 2 == 0 ? boxB : boxA; }

    unsigned flags = 1;
    Vector3D positions[7];
    FaceOrder order[7] = {};
    PreviewBox boxA, boxB;

  private:
    void RebuildOrder();
};
