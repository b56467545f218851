// The arcball: a window that turns mouse drags on an embossed ball into 3-D rotations, and the
// rotate panel behind the JRX60_Arcball class that shows the orientation as a lit ring of cubes,
// with a reset button and an optional numeric view of three boxes.
#pragma once

#include "arcmath.h"
#include "arcpreview.h"

#include "classlib/controls.h"
#include "classlib/wnd.h"

// Notifications in the high word of WM_COMMAND.
enum : WORD {
    kArcballDragChanged = 512,
    kArcballDragStarted = 513,
    kArcballDragEnded = 514,
    ARBN_ROTATED = 1134,
};
// wParam 10 resets, 11 resets and applies the quaternion at lParam, 12 copies the orientation there.
constexpr UINT ARBM_ORIENTATION = 0x465;
constexpr int kArcballViewButton = 10;
constexpr int kArcballResetButton = 11;
constexpr int kArcballBoxX = 110, kArcballBoxY = 111, kArcballBoxZ = 112;

class CArcball : public CWnd {
  public:
    CArcball();
    ~CArcball() override;

    virtual COLORREF GetArcColor(int which);
    virtual void OnBeginDrag(const Vector3D& from) { (void)from; }
    virtual void OnDrag(const Quaternion& rotation) { (void)rotation; }
    virtual void OnEndDrag(const Vector3D& to, const Quaternion& rotation) {
        (void)to;
        (void)rotation;
    }
    virtual void DrawContent(OffscreenSurface& surface, const BallMapping& mapping) {
        (void)surface;
        (void)mapping;
    }

    const BallMapping& View() const { return m_view; }
    const ArcballDrag& Drag() const { return m_drag; }
    BOOL Dragging() const { return m_bDragging; }

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override { delete this; }
    void Notify(WORD code);
    void DrawBall();
    void RedrawDrag();
    static void DrawArc(HDC dc, const BallMapping& mapping, Vector3D start, const Vector3D& axis,
                        double angle);
    void DrawConstraintCircle(HDC dc, const Vector3D& axis);

    BallMapping m_view;
    OffscreenSurface m_surface;
    BOOL m_bEnabled = FALSE;
    BOOL m_bDragging = FALSE;
    ArcballDrag m_drag;
    HDC m_dragDc = nullptr;

  private:
    void KeyDuringDrag(bool control);
};

// A button that keeps Tab for itself and hands the move to its parent.
class TabButton : public CButton {
  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class WNumbox;

class CArcballRTN : public CArcball {
  public:
    CArcballRTN();
    ~CArcballRTN() override;

    void OnBeginDrag(const Vector3D& from) override;
    void OnDrag(const Quaternion& rotation) override;
    void OnEndDrag(const Vector3D& to, const Quaternion& rotation) override;
    void DrawContent(OffscreenSurface& surface, const BallMapping& mapping) override;

    const Quaternion& Orientation() const { return m_qOrientation; }
    const PreviewBody& Body() const { return m_body; }
    WNumbox* Box(int index) const { return index == 0 ? m_pBoxX : index == 1 ? m_pBoxY : m_pBoxZ; }
    int ViewMode() const { return m_nView; }

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void ResetBody();
    void ApplyRotation(const Quaternion& q);
    void UpdateAxisBoxes();
    void OnAxisBoxChange();
    void CreateNumericControls();
    void LayoutNumericControls();
    void ShowNumericControls(bool show);
    LRESULT PanelNextDlgCtl(WPARAM previous, LPARAM lParam);
    void RedrawNow();

    int m_nView = 0;
    BOOL m_bNumeric = FALSE;
    TabButton m_btnReset, m_btnView;
    PreviewBody m_savedBody, m_body;
    PreviewLights m_lights;
    Quaternion m_qSaved, m_qOrientation;
    WNumbox* m_pBoxX = nullptr;
    WNumbox* m_pBoxY = nullptr;
    WNumbox* m_pBoxZ = nullptr;
    double m_lastValues[3] = {0, 0, 0};
    CStatic m_labels[4];
    bool m_registeredNumbox = false;
    // Set while the panel writes the boxes itself: their notifications are not the user's.
    bool m_settingBoxes = false;
};
