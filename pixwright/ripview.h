// CRIPView: pixwright's view. It shows its own duplicate of the document's image, one image pixel
// per world unit with the origin at the image's centre, and carries the image commands: convert,
// flip, rotate, resample, select and crop, one-step undo, information and copy. Every command
// makes a new image that becomes current; the document's file changes only on Update.
#pragma once

#include "imageview.h"
#include "ripimage.h"

class CRIPView : public CImageView {
    DECLARE_DYNCREATE(CRIPView)
  public:
    CRIPView() = default;
    ~CRIPView() override = default;

    BOOL RotateBy(int degrees) override;
    BOOL Flip(BOOL horizontal) override;
    BOOL SaveToDocument() override;
    BOOL QueryUpdateOnClose() override;
    BOOL SetViewRect(int left, int top, int right, int bottom) override;
    void RotateCustom(int degrees) override { RotateBy(degrees); }
    BOOL UndoTransform() override;
    void OnUpdateUndo(CCmdUI* pCmdUI) override;
    void KeepState() override;
    void RestoreState(BOOL accepted) override;
    void ZoomToFit() override;
    void ZoomActualSize() override;
    void ZoomToPage() override;
    void SetZoomRect(WorldRect rect) override;
    void GetViewRect(RECT* rect) override;
    void SetBoundsFromView(int left, int top, int right, int bottom) override;

    void OnInitialUpdate() override;
    void OnDraw(CDC* pDC) override;

    // The image commands; 1 when a new image became current.
    BOOL ConvertImageKind(int kind);
    BOOL ResampleTo(double width, double height, double resolution);
    void OnInformation();
    void OnResample();
    void OnSelectArea();
    void OnCropImage();
    void OnCopy();
    // The Resample dialog's Apply: a size in pixels and a resolution in pixels per inch.
    static void ApplyResample(void* view, double width, double height, double resolution);

    RasterImage* Current() const { return m_images.current(); }
    RasterImage* Previous() const { return m_images.previous(); }
    BOOL Modified() const { return m_images.modified(); }

    RipImageSlots m_images;
    int32_t m_selection[4] = {}; // smallest x, smallest y, largest x, largest y (world)
    int m_selectArmed = 0, m_selectTracking = 0, m_selectShown = 0;
    POINT m_selectAnchor{0, 0}, m_selectCorner{0, 0};
    int m_worldPerInch = 0; // the image's resolution in pixels per inch
    // Painting without an image opens the host's file once (not on every paint).
    int m_reopenTried = 0;
    int m_reopenAttempts = 0;

  protected:
    BOOL InstallImage(RasterImage* made, bool newExtent = true);
    void ComputeImageExtent();
    void DrawImage(CDC* pDC);
    void BeginCommand();
    void EndCommand();
    void DrawSelection(CDC* pDC);
    void CancelSelection();
    void RemoveSelection();

    void OnFileUpdate();
    void OnConvertBlackWhite() { ConvertImageKind(kRipKindBlackWhite); }
    void OnConvert16() { ConvertImageKind(kRipKind16); }
    void OnConvertGrey() { ConvertImageKind(kRipKindGrey); }
    void OnConvert256() { ConvertImageKind(kRipKind256); }
    void OnConvertRgb() { ConvertImageKind(kRipKindRgb); }
    void OnUpdateConvert(CCmdUI* pCmdUI);
    void OnUpdateNeedsImage(CCmdUI* pCmdUI);
    void OnUpdateSelectArea(CCmdUI* pCmdUI);
    void OnUpdateCrop(CCmdUI* pCmdUI);
    void OnUpdateCopy(CCmdUI* pCmdUI);
    void OnUpdateFileUpdate(CCmdUI* pCmdUI);
    LRESULT OnVmResample(WPARAM, LPARAM);
    LRESULT OnVmToBlackWhite(WPARAM, LPARAM) { return ConvertImageKind(kRipKindBlackWhite), 0; }
    LRESULT OnVmTo16(WPARAM, LPARAM) { return ConvertImageKind(kRipKind16), 0; }
    LRESULT OnVmToGrey(WPARAM, LPARAM) { return ConvertImageKind(kRipKindGrey), 0; }
    LRESULT OnVmTo256(WPARAM, LPARAM) { return ConvertImageKind(kRipKind256), 0; }
    LRESULT OnVmToRgb(WPARAM, LPARAM) { return ConvertImageKind(kRipKindRgb), 0; }
    LRESULT OnVmInformation(WPARAM, LPARAM);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnKeyUp(UINT key, UINT repeat, UINT flags);

    DECLARE_MESSAGE_MAP()
};
